#pragma once

// The one owner of the launcher's layout: the root pages, the hidden applications and an index of every item
// by id. It builds the layout when it is created (state file, earlier-format files, the system's Launchpad
// database, the shipped default database, or the installed applications alone), saves it to its state file,
// hides, unhides and re-imports, merges the installed applications in, and announces every change.
//
// The layout belongs to the main thread: every operation but saveCurrentState runs there, and notifications are
// always delivered there. Each change publishes an immutable snapshot of both lists; a save (from any thread)
// writes the snapshot through one serial writer, which never writes a snapshot older than one it has written.

#include "model/ApplicationDiscovery.h"
#include "model/LauchpadItem.h"
#include "model/LaunchpadDatabase.h"
#include "platform/OutsideFile.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quill {

class NotificationCenter;
class DispatchQueue;
class DispatchWorkItem;

// Posted with the store as sender, on the main thread, after every change of the root pages and of the hidden
// applications.
inline const QString LaunchpadRootPagesDidChange = QStringLiteral("LaunchpadRootPagesDidChange");
inline const QString LaunchpadHiddenAppsDidChange = QStringLiteral("LaunchpadHiddenAppsDidChange");
// Posted with the store as sender, on the main thread, when saves of the state file start to fail, when the reason
// they fail changes, when one succeeds again (saveFailure and saveFailedToWrite tell which), and when a state file
// is kept aside or the layout is read from the state file again (keptStateFile).
inline const QString LaunchpadSaveStatusDidChange = QStringLiteral("LaunchpadSaveStatusDidChange");
// Posted with no sender by the settings window after it reset the layout or imported one.
inline const QString LaunchpadLayoutDidReset = QStringLiteral("LaunchpadLayoutDidReset");

class LauchpadItemManager {
public:
    // A state file that could not be written (or a storage folder that could not be made, or a state file that the
    // load could not use and that could not be read or kept aside, so that nothing may write over it yet).
    class StateFileError : public std::runtime_error {
    public:
        explicit StateFileError(const QString& message);
        QString message() const { return QString::fromUtf8(what()); }
    };

    // The content of the state file.
    struct SavedState {
        std::vector<LauchpadItem> rootPages;
        std::vector<LauchpadItem> hiddenApps;
        bool operator==(const SavedState&) const = default;
    };

    // Where the layout was read from when the store was created.
    enum class Source { savedState, savedFile, nativeDatabase, bundledDatabase, appsOnly };
    // The text printed for a source: "saved state", "saved file", "macOS native database + apps",
    // "database + apps", "apps only".
    static QString sourceName(Source source);

    using MigrationError = quill::MigrationError;
    // The database functions of the import, under the store's name.
    static std::optional<QString> systemLaunchpadDatabaseURL() { return quill::systemLaunchpadDatabaseURL(); }
    static std::vector<LauchpadItem> readLaunchpadDatabase(const QString& path)
    {
        return quill::readLaunchpadDatabase(path);
    }

    // Which database an import read: the one asked for, or (when that could not be read) the shipped default.
    enum class ImportedFrom { requestedDatabase, bundledDatabase };

    // Everything the store reaches outside itself, so tests can run many stores over temporary folders.
    struct Environment {
        // The folder of the state file and of the earlier-format files; made (with its parents) on every use.
        QString storageDirectory;
        // The user's preferred languages, most preferred first (for the shipped database's language).
        QStringList preferredLanguages;
        // The path of a main-bundle resource file by name, or empty when there is none.
        std::function<QString(const QString& name)> resourcePath;
        // The location of the system's Launchpad database, if known; may throw.
        std::function<std::optional<QString>()> systemDatabaseLocation;
        // The root pages of a Launchpad database file; throws when it cannot be read.
        std::function<std::vector<LauchpadItem>(const QString& path)> readDatabase;
        // The scan of installed applications; called on the main thread or on a utility queue.
        std::function<DiscoveredApps()> discoverApps;
        // Replaces the file at `path` with `bytes` atomically; throws StateFileError. Called on the writer's
        // own thread, one call at a time.
        std::function<void(const QString& path, const QByteArray& bytes)> writeFile;
        // Where the notifications go (the default centre when null).
        NotificationCenter* notificationCenter = nullptr;
        // Debug lines (standard output by default).
        std::function<void(const QString& line)> printLine;
        // What the user must read when no window may say it (standard error by default).
        std::function<void(const QString& line)> printError;

        // The real system: Application Support's "Quillspan", the main bundle, the Applications folders.
        static Environment standard();
    };

    // The store of the process, made from the standard environment on first use (from any thread, once). Its
    // creation loads the layout before it returns. Code that runs during that load (observers of its
    // notifications) may call shared() again and gets the store being made.
    static LauchpadItemManager& shared();

    // A store over `environment`; runs the load chain at once. Main thread.
    explicit LauchpadItemManager(Environment environment);
    ~LauchpadItemManager();
    LauchpadItemManager(const LauchpadItemManager&) = delete;
    LauchpadItemManager& operator=(const LauchpadItemManager&) = delete;

    // The layout, read on the main thread.
    const std::vector<LauchpadItem>& rootPages() const { return m_rootPages; }
    const std::vector<LauchpadItem>& hiddenApps() const { return m_hiddenApps; }
    // The item with this id anywhere in the layout (the last one in pre-order when ids repeat), or null. Valid
    // until the next change of the store. The index is made on the first look-up after a change, so a change costs
    // nothing for it.
    const LauchpadItem* itemWithID(const QString& id) const;
    Source loadedFrom() const { return m_source; }
    // Why the last save that tried to write the state file failed (the encoder's or the file system's message),
    // or none when it wrote it or none was tried. Every save reports here, whoever made it and on whatever thread,
    // in the order the writer ran them, on the main thread a turn of its queue later. Main thread.
    const std::optional<QString>& saveFailure() const { return m_saveFailure; }
    // Whether that failure is the file system's (StateFileError: a full disk, a folder that cannot be written, a
    // state file that could not be read or kept aside), which a later try may get past once the disk recovers;
    // false when no save failed, or when the layout could not be encoded (one over the state file's cap), which
    // trying again cannot change, or after the final save, which no save follows. Main thread.
    bool saveFailedToWrite() const { return m_saveFailedToWrite; }
    // A state file kept aside so that the layout could be saved: where it was kept, and whether it holds a layout
    // (one put in place from outside while the layout here changed too, or a copy that was kept while it did not
    // decode yet and has ended whole since) rather than one that could not be used.
    struct KeptStateFile {
        QString path;
        bool heldALayout = false;
        bool operator==(const KeptStateFile&) const = default;
    };
    // The state file kept aside last (one that did not decode or was no file, moved there, or copied when the state
    // file is a link; or a layout put there from outside while the layout here changed too); none when nothing was
    // kept, or once a layout was read from the state file again. A file moved there while it did not decode is looked
    // at again every saveRetryDelay while it changes: once it decodes (a copy under way that went on into it and
    // ended), it is told as a layout (heldALayout). Main thread.
    const std::optional<KeptStateFile>& keptStateFile() const { return m_keptStateFile; }

    // Takes edited root pages (repeated and hidden applications removed), drops the index, posts
    // LaunchpadRootPagesDidChange. Does not save. An edit of the user's, as are hides, unhides and imports.
    void updateRootPages(std::vector<LauchpadItem> pages);
    // Writes both lists to the state file now and returns when it is written (or known to be superseded by a
    // newer state already written, or by a layout the state file holds again). A write with nothing new does not
    // happen: when the state file holds what the store last read or wrote there (whatever became of its times, mode,
    // links or inode) and that was this layout, nothing is written.
    // A state file that holds something else (one the load could not use, or one replaced from outside since) is read
    // first. One that decodes is whole: it is the layout, taken in and announced as at a load, with nothing written
    // over it, unless the layout here changed too: since the store last read or wrote the file, or, when the load
    // could not use it, by an edit of the user's since the load (the layout the load built instead is nothing the
    // user made; an edit made before the store took the file in counts too). Then it is kept aside under a free name
    // at once, told, and the layout written. One that does not decode or is no file is kept aside (moved there, so a
    // copy still under way goes on into the kept file; copied when the state file is a link, which the layout is
    // written through), told, and the layout written, whether or not the layout here changed: at the final save at
    // once, at other saves once it holds still, found the same by two looks saveRetryDelay apart (the load is no
    // look); until then the save fails, to be tried again. A file removed is not written again unless the layout
    // here changed. One that could not be read at all is not written over: until it can be read, every save writes
    // nothing, fails with the reason and tries it again. Any thread. Throws the encoder's error (LayoutJson::Error)
    // or StateFileError.
    void saveCurrentState();
    // How far apart two looks at a state file must be to find it holding still; the launcher tries a failed save
    // again after as long.
    static constexpr double saveRetryDelay = 5.0;
    // The quit's save: saveCurrentState, after which the state file is written no more (later saves write nothing
    // and report nothing), so that what the quit tells of this save stays true. Throws as saveCurrentState.
    void saveFinalState();
    // Hides an application item (others are ignored): it leaves the layout and joins the end of the hidden
    // list, replacing earlier entries of its bundle identifier. Saves first. A save that fails to write (StateFileError)
    // keeps the change, as any edit: the failure is reported (saveFailure) for saves to be tried again. A layout that
    // cannot be encoded is refused: the encoder's error is thrown, and nothing is changed or posted.
    void hideApp(const LauchpadItem& item);
    // Unhides every hidden entry of the bundle identifier; the first goes back onto the last page unless the
    // application is already in the layout. Nothing happens for an identifier that is not hidden. Saves first, and
    // keeps or refuses the change as hideApp does.
    void unhideApp(const QString& bundleID);
    // Replaces the layout with one read from a Launchpad database, merged with a scan of the installed
    // applications. Without a path: the shipped default. A path that cannot be read falls back to the shipped
    // default (unless that is the same file or missing: then the first error is thrown); the result says which
    // one was read, so a caller never reports the fallback as an import of the database it asked for. Saves
    // first. Throws MigrationError, the reader's error, or the save's error.
    ImportedFrom importLayout(const std::optional<QString>& databasePath = std::nullopt);

    // The scan of the installed applications in this store's environment (the standard options in the real
    // system). Any thread; touches no layout.
    DiscoveredApps discoverInstalledApps() const;
    // Merges a scan into the layout, removes hidden applications, drops the index, posts
    // LaunchpadRootPagesDidChange. Does not save.
    void applyDiscoveredApps(const DiscoveredApps& scan);
    // (Re)arms the delayed refresh: a scan on a utility queue 5 s after the last call, applied on the main
    // thread. A refresh whose scan lists the same applications (at the same bundles) as the last scan merged, into
    // the layout that merge left, changes nothing (merging a scan twice gives what merging it once gave): it skips
    // the merge and only posts LaunchpadRootPagesDidChange.
    void scheduleInstalledAppsRefresh();
    static constexpr double installedAppsRefreshDelay = 5.0;

    // The pure rules of the layout (any thread).
    // The root pages without hidden and repeated applications, nor those the scan shows uninstalled, and with the
    // applications the scan found that they lack on the last page. A kept application keeps its item but takes
    // the bookmark of the bundle the scan found for it.
    static std::vector<LauchpadItem> mergeLayout(const std::vector<LauchpadItem>& rootPages,
                                                 const std::vector<LauchpadItem>& hiddenApps,
                                                 const DiscoveredApps& scan);
    // (Pages handed over by value: with nothing hidden they come back as they are, without a copy.)
    static std::vector<LauchpadItem> removingHiddenApps(const QSet<QString>& hidden,
                                                        std::vector<LauchpadItem> rootPages);
    // The root pages with each application (by canonical bundle identifier) and each folder (by canonical id) in
    // its first place only, in pre-order; what a later copy of a folder holds that is nowhere before takes that
    // copy's place, and pages and folders left empty go. Unchanged when nothing repeats. What was dropped is
    // described in `dropped`.
    static std::vector<LauchpadItem> removingDuplicates(std::vector<LauchpadItem> rootPages,
                                                        QStringList* dropped = nullptr);
    // Canonical bundle identifiers of the application items of `items`.
    static QSet<QString> hiddenBundleIDs(const std::vector<LauchpadItem>& items);
    static bool layoutContainsApp(const QString& bundleID, const std::vector<LauchpadItem>& rootPages);
    static std::vector<LauchpadItem> appendingToLastPage(const LauchpadItem& item,
                                                         std::vector<LauchpadItem> rootPages);
    // Stable, localized and case-insensitive by name.
    static void sortDiscoveredAppsByName(std::vector<DiscoveredApp>& apps);

    // The state file's text with sorted keys: pretty-printed, or compact when that would pass the state file's
    // read cap (or the layout is very large); throws LayoutJson::Error, also for a layout whose compact text passes
    // the cap.
    static QByteArray encodeState(const SavedState& state);
    // Both keys required; throws LayoutJson::Error.
    static SavedState decodeState(const QByteArray& bytes);

    // The language code of the first preferred language ("zh" for "zh-Hant-TW"), "en" when there is none.
    static QString preferredLanguageCode(const QStringList& preferredLanguages);
    // The storage folder, made when missing (a failure is left to the write that follows).
    QString storageDirectoryURL() const;
    // The shipped default database for the preferred language: "db" for Chinese, else "db-en".
    std::optional<QString> bundledDatabaseURL() const;

    // Where a write of the state file goes: `path`; or none, when the file holds a state newer than the one to write
    // (the write is skipped and not reported) or that very state (`upToDate`: it counts as written, and succeeded).
    struct Destination {
        std::optional<QString> path;
        bool upToDate = false;
    };
    // The serial writer of the state file. A snapshot carries a generation; a write of a generation older
    // than the newest one written is skipped, so an older state never replaces a newer one.
    class StateWriter;

private:
    // One published state of both lists; immutable, so any thread may read it.
    struct Snapshot {
        SavedState state;
        std::uint64_t generation = 0;
        // How many edits of the user's (updateRootPages, hides, unhides, imports) the store had taken when it made
        // this state, its own included.
        std::uint64_t userEdits = 0;
    };
    // What work handed to other threads holds (the refresh, the writer's reports): the store while it lives. Read
    // on the main thread only.
    struct LifeToken {
        LauchpadItemManager* store;
    };
    struct DeferLoad {};
    LauchpadItemManager(Environment environment, DeferLoad);

    void load();
    // The root pages the store takes in: without repeated applications and folders (removingDuplicates), each
    // dropped copy logged.
    std::vector<LauchpadItem> accepted(std::vector<LauchpadItem> rootPages, bool* droppedAny = nullptr) const;
    std::optional<QString> systemDatabaseLocation() const;
    // decodeState's layout, or none when the bytes do not decode (the decoder's reason then goes to `refusal`).
    static std::optional<SavedState> decodedState(const QByteArray& bytes, QString* refusal = nullptr);
    // Why saves write nothing over a state file that could not be read: "Could not read "<path>": <reason>".
    static QString unreadableStateFile(const QString& path, const QString& reason);
    // Takes in a layout read from the state file: hidden and repeated applications left out (see accepted); whether
    // any repeated.
    bool takeIn(SavedState state);
    // Where a save of `snapshot` writes, or why nowhere (see Destination): the state file, once what
    // it holds may be written over (see saveCurrentState). Throws StateFileError when nothing may be written yet.
    // Writer's thread.
    // `last`: the final save's, which looks once.
    Destination stateFileToWrite(const std::shared_ptr<const Snapshot>& snapshot, bool last);
    // Whether the state file at `path`, which is not as the store last read or wrote it, may be written over with
    // `snapshot` now: once it is kept aside (see saveCurrentState), when there is nothing there, or when it holds what
    // the store last read or wrote there after all. False when it holds a layout to take in, which goes to the main
    // thread (takeBackStateFile), and when there is nothing new to write (`upToDate`). Throws StateFileError when it
    // could not be read or kept, or while it has not held still (it is looked at again at the next try). Writer's
    // thread.
    bool mayWriteOverChangedStateFile(const QString& path, const Snapshot& snapshot, bool last, bool* upToDate);
    // Tells, on the main thread, that the state file was kept (keptStateFile), and why (`reason`: the decoder's, or
    // what it is; none for a layout kept because the layout here changed too). `moved`: a file that did not decode
    // was moved there, and is looked at again while it changes (see keptStateFile). `last`: kept by the final save,
    // whose line is printed at once, on the writer's thread.
    void tellStateFileKept(const std::optional<QString>& reason, const QString& keptAs, bool moved, bool last);
    // Looks at the file kept as `keptAs` saveRetryDelay from now, while it is the one told and does not decode:
    // `seen` is what the last look found, `stillLooks` how many looks in a row found it so.
    void lookAgainAtKeptFile(const QString& keptAs, std::optional<OutsideFile::Identity> seen, int stillLooks);
    // Takes in the layout the writer found in the state file, unless the user edited the layout since the state it
    // saved then (`userEdits`, its count): then the file counts as found while the layout here changed too.
    void takeBackStateFile(SavedState state, std::uint64_t userEdits);
    // Removes the temporary files of saves that a crash interrupted ("launchpad_state.json." and a random suffix).
    void removeInterruptedSaves() const;
    // A save whose failure is dropped (during loading).
    void trySave();
    // Sets both lists (rootPages as given), drops the index and publishes the snapshot.
    void assign(std::vector<LauchpadItem> rootPages, std::vector<LauchpadItem> hiddenApps,
                std::shared_ptr<const Snapshot> snapshot = nullptr);
    // `byUser`: the state is an edit of the user's.
    std::shared_ptr<const Snapshot> makeSnapshot(std::vector<LauchpadItem> rootPages,
                                                 std::vector<LauchpadItem> hiddenApps, bool byUser = false);
    // Takes an edit of the user's that saves at once (hide, unhide): saves it, and takes it (and posts) unless
    // the save refused it (the encoder's error, thrown); a save that failed to write is reported and keeps it.
    void takeSavedEdit(std::vector<LauchpadItem> rootPages, std::vector<LauchpadItem> hiddenApps);
    // The snapshot published last; any thread.
    std::shared_ptr<const Snapshot> publishedSnapshot() const;
    void write(const std::shared_ptr<const Snapshot>& snapshot, bool last = false);
    void rebuildIndex() const;
    // Merges the refresh's scan, unless it would change nothing (see scheduleInstalledAppsRefresh).
    void applyRefreshScan(const DiscoveredApps& scan);
    void postRootPagesDidChange();
    void postHiddenAppsDidChange();
    void post(const QString& name);
    void setSaveFailure(std::optional<QString> failure, bool failedToWrite);

    Environment m_env;
    std::vector<LauchpadItem> m_rootPages;
    std::vector<LauchpadItem> m_hiddenApps;
    // Made by itemWithID when absent; dropped by every change of m_rootPages.
    mutable std::optional<QHash<QString, const LauchpadItem*>> m_byID;
    Source m_source = Source::appsOnly;

    mutable std::mutex m_snapshotMutex;
    std::shared_ptr<const Snapshot> m_snapshot; // guarded by m_snapshotMutex
    std::uint64_t m_lastGeneration = 0;         // main thread
    std::uint64_t m_userEdits = 0;              // main thread: that of the snapshot published last
    // The state file as the store last read or wrote it: its identity then, and the layout it held. None until the
    // store has read or written it (the load could not use it). Set by the load before any save; from then on the
    // writer's thread's.
    struct StateOnDisk {
        std::optional<OutsideFile::Identity> identity;
        std::shared_ptr<const SavedState> state;
    };
    std::optional<StateOnDisk> m_stateOnDisk;
    // The store moved the state file aside to write the layout in its place and has not written it yet (the disk was
    // full): the place is empty because of the store, not because someone removed the file, so the layout is still
    // owed there. Cleared whenever the state file holds what the store knows again. Writer's thread's.
    bool m_layoutOwed = false;
    // The first of the looks in a row that found the state file (not as the store last read or wrote it) as it is
    // now: what it found, and when (dispatchNow). A file found the same by a look saveRetryDelay later holds still.
    // Writer's thread's.
    struct Look {
        std::optional<OutsideFile::Identity> identity;
        double at = 0;
    };
    std::optional<Look> m_firstLook;
    // The state a save is writing now, for the record of what the state file holds. Writer's thread's.
    std::shared_ptr<const SavedState> m_writing;
    // A layout found in the state file again is on its way to the main thread: no save writes until the store has
    // taken it in, nor then one of a state that the file holds or that is older. Writer's thread's, as is the file
    // found (which the store has read once it took it in); the generation of the first state that may be written (0
    // until the store has taken the layout in; declinedStateFile when it did not, as the user edited meanwhile) is
    // set on the main thread.
    bool m_takingBackStateFile = false;
    std::optional<StateOnDisk> m_stateFileFound;
    static constexpr std::uint64_t declinedStateFile = UINT64_MAX;
    std::atomic<std::uint64_t> m_stateFileNewerFrom{0};
    std::shared_ptr<StateWriter> m_writer;
    std::optional<QString> m_saveFailure; // main thread
    bool m_saveFailedToWrite = false;     // main thread
    std::optional<KeptStateFile> m_keptStateFile; // main thread

    // The last scan merged (the applications it listed, in its order, and the bundles it could not read) and the
    // generation of the layout it left; none when that scan may have missed applications in folders it could not
    // read (the merge then depends on more than the scan).
    struct MergedScan {
        std::vector<DiscoveredApp> apps;
        QStringList unreadBundles;
        std::uint64_t generation = 0;
    };
    std::optional<MergedScan> m_lastMergedScan; // main thread

    std::shared_ptr<LifeToken> m_lifeToken;
    std::shared_ptr<DispatchWorkItem> m_pendingRefresh;
};

class LauchpadItemManager::StateWriter {
public:
    // `reported`, when set, gets the outcome of every write tried, on the writer's thread and in the order they
    // ran: the error's message, or none when it was written, and whether the error was the write's
    // (StateFileError) rather than the encoder's.
    using Report = std::function<void(const std::optional<QString>& failure, bool failedToWrite)>;
    explicit StateWriter(std::function<void(const QString&, const QByteArray&)> writeFile, Report reported = nullptr);
    ~StateWriter();
    // Encodes and writes `state` to `destination` on the writer's thread and waits for it; throws its error.
    // Returns false when the write was skipped because a newer generation had been written, because `destination`
    // gave no path and the file is not up to date, which is not reported, or because the writes have ended.
    // `destination` is asked for only once the state is encoded. `last` ends the writes after this one: every
    // later write is skipped and reports nothing, and this one's failure is reported as none that a later try could
    // get past (failedToWrite false).
    bool write(std::uint64_t generation, const SavedState& state, const std::function<Destination()>& destination,
               bool last = false);
    std::uint64_t newestWritten() const { return m_newestWritten.load(); }

private:
    std::function<void(const QString&, const QByteArray&)> m_writeFile;
    Report m_reported;
    std::shared_ptr<DispatchQueue> m_queue;
    std::atomic<std::uint64_t> m_newestWritten{0};
    bool m_ended = false; // the writer's thread's
};

// Replaces the file at `path` atomically (OutsideFile::replaceWhole); throws StateFileError with the system's reason.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace quill

#pragma once

// Typed user settings, persisted as an XML property list and written atomically. Reads see the stored value
// first, then the registered defaults. A value of another kind than the reader asks for reads as what it is
// (`objectForKey`) or as the kind's zero value (the typed readers); callers decide. Thread-safe.
//
// Other processes write the same file (an installer records its tracking code while the program runs). A write
// therefore takes the writers' lock, which every writer of the file takes, reads what the file holds now, applies
// the keys set here since the last write and writes the result, which it then holds as its own: no writer drops a
// key that another wrote. A key set here is written as set, also to the value held, once; after that write it
// follows the file again until it is set again, and a key not set here is never written. A write whose result the
// file holds already does not happen. A write that finds the file refused (damaged in the meantime) sets it aside
// and writes all that this object holds, and so does every write after it until one has gone through, each over the
// file as it stands then: what another writer stored since stays, but for the keys set here. Every write looks at
// the file, with nothing to write too (the quit's included), so that a file damaged in its place is never what
// stays of what is held. But a writer that holds only a few keys of its own (Holding::ownKeys: every start of the
// program but the running launcher) never sets a file aside: it leaves it as it is and writes nothing over it, as
// over a file that cannot be read.
//
// The thread of a graphical application's windows draws and takes input: there a write never waits for another
// process. It only tries the writers' lock and, while another process holds it, tries again a few seconds later,
// telling it from the second try on. Elsewhere (a worker, a process without windows) a write waits a few seconds
// for the lock, once: after such a wait has run out, later writes only try, until one gets through.
//
// A write of the file that fails is told (saveFailure, and UserDefaultsSaveStatusDidChange when that changes) and,
// while the file system refuses it (a full disk, a folder that cannot be written, a file that cannot be read now),
// tried again every few seconds from the main queue until one succeeds, so no change is lost for a failure that
// passes. A file that could not be read is read again on the same schedule, changes or none.

#include <QDateTime>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>

namespace quill {

// Posted on the default notification centre with the defaults as sender, on the main thread, when writes of the
// file start to fail, when the reason they fail changes, when one succeeds again, and when the first one after a
// damaged file was kept aside (keptDamagedFile) has been written.
inline const QString UserDefaultsSaveStatusDidChange = QStringLiteral("UserDefaultsSaveStatusDidChange");
// Posted on the default notification centre with the defaults as sender, on the main thread, when the values held
// became what the file holds and that differs from what was held before: a file that could not be read was read, or
// a write found values that another writer had put there. Whatever reads the values only at times of its own (a
// binding made at the start) reads them again then.
inline const QString UserDefaultsDidChange = QStringLiteral("UserDefaultsDidChange");

class UserDefaults {
public:
    // What a writer holds of the settings, which decides what it does with a file it finds damaged.
    enum class Holding {
        everything, // the running launcher: it sets such a file aside and replaces it by all it holds
        ownKeys,    // a writer of a few keys of its own: it leaves such a file as it is and writes nothing
    };

    // The user's defaults: "$XDG_CONFIG_HOME/Quillspan/com.zentrova.Quillspan.plist", holding what
    // setStandardHolding said before their first use (their own keys when nothing was said: only the running
    // launcher, which holds every setting, asks for everything).
    static UserDefaults& standard();
    static QString standardFilePath();
    static void setStandardHolding(Holding holding);

    // `filePath` empty: kept in memory only. A file that was read but is no property list with a dictionary at
    // its root, or whose settings could not be written back within the cap the file is read with, is moved aside
    // (to the same name with ".damaged" appended, or "-1", "-2", ... after that when taken; standard output says
    // where; a link stays, and a whole copy of what it leads to is kept so) and the defaults start empty, unless
    // they hold only their own keys. A file that cannot be opened or
    // read (another owner's permissions, an I/O error), or that is not moved aside, stays as it is: the defaults
    // start empty, standard error says why, and it is read again every few seconds until it can be (readFailure,
    // saveFailure); nothing is written over it meanwhile. What the writer of a save interrupted earlier left beside
    // the file is removed (a save under way in another process keeps its file).
    explicit UserDefaults(const QString& filePath = {}, Holding holding = Holding::everything);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The stored value, else the registered default, else an invalid QVariant.
    QVariant objectForKey(const QString& key) const;
    // An invalid value removes the key. Either is written as set, also when the value is the one held.
    void setObject(const QString& key, const QVariant& value);
    void removeObject(const QString& key);
    // Sets what this process knows for sure though nobody chose it now: what a start that found its file damaged
    // knows the lost file held (that this is no first start). Written as a set value is, at once; but writing it is
    // no change of settings, so the damaged file stays told (keptDamagedFile).
    void setKnownValue(const QString& key, const QVariant& value);

    // Absent: false. Numbers: non-zero. Texts: "YES", "true" (any case) or a non-zero number.
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;
    QDateTime dateForKey(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);

    // Defaults that are read when nothing is stored; never persisted.
    void registerDefaults(const QVariantMap& defaults);
    QVariantMap dictionaryRepresentation() const;

    // Writes pending changes now; false when they are not written: the file could not be read or written, the
    // settings would not fit under the cap the file is read with (the file then stays as it was), or another
    // process writes it (the thread of a graphical application's windows only tries; elsewhere this waits a few
    // seconds, as the class comment says). Changes are otherwise written shortly after, from the main queue, and
    // when the object is destroyed.
    bool synchronize();
    // The quit's write: waits for other writes, this process's and another's, at most briefly in all (quitWaitMs),
    // on any thread; after it nothing is written any more (no retry, nothing when the object goes; later changes
    // stay in memory), so that what the quit tells of this write stays true. A failure is then no longer retried
    // (isRetryingSaves is false).
    bool synchronizeFinally();
    static constexpr int quitWaitMs = 3'000;
    QString filePath() const { return m_filePath; }

    // Why the file could not be read when this object was made (the system's reason, e.g. "Permission denied"),
    // until it has been read; none when it was read or there was none. Meanwhile the values are only those set
    // here; once it is read, they are the file's with those set here over them. It is read again as at the start,
    // without waiting for another process that writes it.
    std::optional<QString> readFailure() const;
    // Why the last write of the file failed ("Could not write "<path>": <reason>", or "Could not read ..." when the
    // file could not be read to write over it), or none when it was written or none was tried. A file that could
    // not be read when this object was made counts as such a failure from the start, until it has been read. The
    // reason names the file in the way: the writers' lock file when that cannot be used or another process holds
    // it.
    std::optional<QString> saveFailure() const;
    // Where a file that was refused (damaged) was kept aside, when this object was made or at a later write, until a
    // change of settings (not only known values) has been written in its place; none otherwise. Until the
    // replacement is written the values are only those held here. A start that finds no file but one kept aside
    // beside it (whose replacement was never written) tells that one, unless it holds only its own keys.
    std::optional<QString> keptDamagedFile() const;
    // The last file kept aside beside this one (a damaged file that the launcher set aside, at this start or an
    // earlier one); none when there is none. Settings were there before it, so a start that finds one is no first
    // start, whatever the file holds now (a replacement never written, what another writer wrote since).
    std::optional<QString> keptFileBeside() const;
    // Whether the values are those of the file, with those set here over them: not while it has not been read
    // (readFailure), nor while one found damaged is told (keptDamagedFile). Values that are not known tell nothing of
    // earlier starts: such a start is no first start.
    bool knowsStoredSettings() const;
    // Whether writes are tried again while they fail: true when the file system refused the last one; false when
    // none failed, or when the settings do not fit a settings file, which no retry changes (a later change may).
    bool isRetryingSaves() const;
    // How long after a failed write the next one is tried.
    static constexpr double saveRetryDelay = 5.0;

    static bool isNumber(const QVariant& value);
    static bool isText(const QVariant& value);
    static bool isDate(const QVariant& value);

private:
    void load();
    // `known`: the value is only known (setKnownValue).
    void set(const QString& key, const QVariant& value, bool known);
    void markDirty();
    struct SaveStatus {
        std::optional<QString> failure;
        bool retrying = false;
        bool operator==(const SaveStatus&) const = default;
    };
    enum class WriteResult {
        nothingPending, // nothing to write or read, or the writes have ended
        deferred,       // another process writes the file now: the changes stay pending, nothing is told yet
        tried,          // the status tells how it went
    };
    // Writes pending changes, if any (or reads a file that could not be read), with m_writeMutex held, waiting at
    // most `waitMs` for another process's write. `last` ends the writes after this one. `tookFile`: the values
    // became the file's.
    WriteResult write(int waitMs, SaveStatus& status, bool& tookFile, bool last = false);
    // Holds what the file holds, with the changes not written yet over it. m_mutex held.
    void takeFile(QVariantMap stored);
    // Writes pending changes and keeps the outcome as the save status; whether nothing is left unwritten.
    bool flush(int waitMs, bool last = false);
    // Posts the notification with this object as sender, on the main thread.
    void post(const QString& notification);
    void armRetry();

    QString m_filePath;
    Holding m_holding;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    QVariantMap m_registered;
    // The keys set or removed here and not written yet: what a write applies over what the file holds.
    QSet<QString> m_changed;
    // Those of them that are only known (setKnownValue).
    QSet<QString> m_known;
    std::optional<QString> m_readFailure; // guarded by m_mutex
    // A file was set aside and no replacement has been written yet. Guarded by m_mutex.
    bool m_replacingSetAside = false;
    std::optional<QString> m_keptDamaged; // guarded by m_mutex
    // The last write took values that differ from those held: UserDefaultsDidChange is due. Guarded by m_mutex.
    bool m_tookOtherValues = false;
    SaveStatus m_saveStatus; // guarded by m_mutex
    std::atomic<bool> m_flushQueued{false};
    std::atomic<bool> m_retryArmed{false};
    QMutex m_writeMutex;
    // The quit's write has run: nothing is written any more.
    std::atomic<bool> m_writesEnded{false};
    // A wait for another process's write ran out: writes only try until one gets the lock. Guarded by m_writeMutex.
    bool m_lockStuck = false;
    // Tries in a row that found another process writing without waiting for it. Guarded by m_writeMutex.
    int m_busyTries = 0;
    // Lets a queued flush notice that this object is gone.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace quill

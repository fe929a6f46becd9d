// The state file: its JSON form, the published snapshots and the one serial writer.

#include "model/LauchpadItemManager.h"

#include "model/LayoutJson.h"
#include "model/LocalizedStrings.h"
#include "platform/Dispatch.h"
#include "platform/NativePath.h"
#include "platform/OutsideFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include <utility>

namespace quill {

namespace {

const QString kStateFileName = QStringLiteral("launchpad_state.json");

// The items of `items` at every depth.
std::size_t itemCount(const std::vector<LauchpadItem>& items)
{
    std::size_t count = 0;
    std::vector<const std::vector<LauchpadItem>*> pending{&items};
    while (!pending.empty()) {
        const auto* list = pending.back();
        pending.pop_back();
        count += list->size();
        for (const LauchpadItem& item : *list) {
            if (const auto* children = item.children())
                pending.push_back(children);
        }
    }
    return count;
}

} // namespace

LauchpadItemManager::StateFileError::StateFileError(const QString& message) : std::runtime_error(message.toStdString())
{
}

QByteArray LauchpadItemManager::encodeState(const SavedState& state)
{
    QJsonObject root;
    root.insert(QStringLiteral("hiddenApps"), LayoutJson::encode(state.hiddenApps));
    root.insert(QStringLiteral("rootPages"), LayoutJson::encode(state.rootPages));
    // The state file is read only up to its cap, so none is written over it: the text is pretty-printed when that
    // fits, else compact, and a layout whose compact text passes the cap too is refused (the file on disk stays as
    // it is). Indentation grows with depth, so the pretty form of a large layout can be several times its compact
    // form: one of more items than anyone arranges by hand is written compact without building the pretty form.
    constexpr std::size_t compactFromItems = 50000;
    const qint64 cap = OutsideFile::sizeCap(OutsideFile::Kind::layout);
    if (itemCount(state.rootPages) + itemCount(state.hiddenApps) <= compactFromItems) {
        if (QByteArray pretty = LayoutJson::toDocument(root); pretty.size() <= cap)
            return pretty;
    }
    QByteArray compact = LayoutJson::toDocument(root, LayoutJson::Form::compact);
    if (compact.size() > cap)
        throw LayoutJson::Error(LayoutJson::Error::Kind::invalidValue, {},
                                QStringLiteral("The layout takes %1 bytes, more than the %2 a state file may hold.")
                                    .arg(compact.size())
                                    .arg(cap));
    return compact;
}

LauchpadItemManager::SavedState LauchpadItemManager::decodeState(const QByteArray& bytes)
{
    if (auto lists = LayoutJson::quickRead(bytes, {QLatin1String("rootPages"), QLatin1String("hiddenApps")}))
        return SavedState{std::move((*lists)[0]), std::move((*lists)[1])};
    const QJsonValue root = LayoutJson::fromDocument(bytes);
    if (!root.isObject())
        throw LayoutJson::Error(LayoutJson::Error::Kind::typeMismatch, {},
                                QStringLiteral("Expected to decode a dictionary but found an array instead."));
    const QJsonObject object = root.toObject();
    const auto member = [&object](const QString& key) {
        const auto it = object.constFind(key);
        if (it == object.constEnd())
            throw LayoutJson::Error(LayoutJson::Error::Kind::keyNotFound, {},
                                    QStringLiteral("No value associated with key \"%1\".").arg(key));
        return LayoutJson::decodeItems(*it, {key});
    };
    SavedState state;
    state.hiddenApps = member(QStringLiteral("hiddenApps"));
    state.rootPages = member(QStringLiteral("rootPages"));
    return state;
}

std::optional<LauchpadItemManager::SavedState> LauchpadItemManager::decodedState(const QByteArray& bytes,
                                                                                QString* refusal)
{
    try {
        return decodeState(bytes);
    } catch (const std::exception& error) {
        if (refusal)
            *refusal = QString::fromUtf8(error.what());
        return std::nullopt;
    }
}

QString LauchpadItemManager::unreadableStateFile(const QString& path, const QString& reason)
{
    return QStringLiteral("Could not read \"%1\": %2").arg(path, reason);
}

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    if (const auto reason = OutsideFile::replaceWhole(path, bytes))
        throw LauchpadItemManager::StateFileError(QStringLiteral("Could not write \"%1\": %2").arg(path, *reason));
}

LauchpadItemManager::StateWriter::StateWriter(std::function<void(const QString&, const QByteArray&)> writeFile,
                                              Report reported)
    : m_writeFile(std::move(writeFile)), m_reported(std::move(reported)),
      m_queue(DispatchQueue::makeSerial("quillspan.layout-writer"))
{
}

// The queue's own destructor runs whatever is still queued before its thread ends.
LauchpadItemManager::StateWriter::~StateWriter() = default;

bool LauchpadItemManager::StateWriter::write(std::uint64_t generation, const SavedState& state,
                                             const std::function<Destination()>& destination, bool last)
{
    std::exception_ptr error;
    bool written = false;
    m_queue->sync([&] {
        if (m_ended)
            return;
        m_ended = last;
        if (generation < m_newestWritten.load())
            return; // a newer state is on disk already; writing this one would take the user back in time
        std::optional<QString> failure;
        bool failedToWrite = false;
        try {
            const QByteArray bytes = encodeState(state);
            const Destination target = destination();
            if (!target.path && !target.upToDate)
                return;
            if (target.path)
                m_writeFile(*target.path, bytes);
            m_newestWritten.store(generation);
            written = true;
        } catch (const StateFileError& thrown) {
            error = std::current_exception();
            failure = thrown.message();
            failedToWrite = !last;
        } catch (const std::exception& thrown) {
            error = std::current_exception();
            failure = QString::fromUtf8(thrown.what());
        } catch (...) {
            // No message to show; the user is still told that the layout was not saved.
            error = std::current_exception();
            failure = LocalizedStrings::unknown();
        }
        if (m_reported)
            m_reported(failure, failedToWrite);
    });
    if (error)
        std::rethrow_exception(error);
    return written;
}

void LauchpadItemManager::removeInterruptedSaves() const
{
    // A save writes a temporary file and renames it over the state file; a crash between the two leaves the
    // temporary file behind, under a name of the writer's own. Only those go, and only when no living writer holds
    // them: a file the writer cannot have made (a user's copy of the state file, whatever its name) stays.
    OutsideFile::removeInterruptedReplacements(storageDirectoryURL() + QLatin1Char('/') + kStateFileName);
}

QString LauchpadItemManager::storageDirectoryURL() const
{
    const QString folder = QDir::cleanPath(m_env.storageDirectory);
    QDir().mkpath(folder); // a failure shows in the write that follows
    return folder;
}

std::shared_ptr<const LauchpadItemManager::Snapshot>
LauchpadItemManager::makeSnapshot(std::vector<LauchpadItem> rootPages, std::vector<LauchpadItem> hiddenApps, bool byUser)
{
    return std::make_shared<const Snapshot>(Snapshot{SavedState{std::move(rootPages), std::move(hiddenApps)},
                                                     ++m_lastGeneration, m_userEdits + (byUser ? 1 : 0)});
}

void LauchpadItemManager::write(const std::shared_ptr<const Snapshot>& snapshot, bool last)
{
    m_writer->write(
        snapshot->generation, snapshot->state, [this, &snapshot, last] { return stateFileToWrite(snapshot, last); },
        last);
}

LauchpadItemManager::Destination LauchpadItemManager::stateFileToWrite(const std::shared_ptr<const Snapshot>& snapshot,
                                                                       bool last)
{
    // The layout the state file holds again is newer than any state made before the store took it in, and the state
    // it took in is there already. Once the store took it in, the file holds what it read there; when it did not (the
    // user edited the layout meanwhile), the file is one the store has not read.
    if (m_takingBackStateFile) {
        const std::uint64_t newer = m_stateFileNewerFrom.load();
        if (newer == 0 || (newer != declinedStateFile && snapshot->generation < newer))
            return {};
        m_takingBackStateFile = false;
        if (newer != declinedStateFile) {
            m_stateOnDisk = m_stateFileFound;
            m_layoutOwed = false;
        }
        m_stateFileFound.reset();
    }
    const QString path = storageDirectoryURL() + QLatin1Char('/') + kStateFileName;
    if (m_stateOnDisk && OutsideFile::identityOf(path) == m_stateOnDisk->identity) {
        // As the store last read or wrote it: a save with nothing new (a quit after no change, a retry of a save
        // that wrote meanwhile) writes nothing.
        m_firstLook.reset();
        if (snapshot->state == *m_stateOnDisk->state)
            return {std::nullopt, true};
    } else {
        bool upToDate = false;
        if (!mayWriteOverChangedStateFile(path, *snapshot, last, &upToDate))
            return {std::nullopt, upToDate};
    }
    m_writing = std::shared_ptr<const SavedState>(snapshot, &snapshot->state);
    return {path};
}

bool LauchpadItemManager::mayWriteOverChangedStateFile(const QString& path, const Snapshot& snapshot, bool last,
                                                       bool* upToDate)
{
    // The state file is not as the store last read or wrote it: the load could not use it, someone put another
    // file there since (a backup copied over it or renamed into place, maybe still being copied), or only its times,
    // mode or links changed (a touch, a chmod, a backup's hard link). What it holds is looked at before anything is
    // written over it: nothing the user put there is lost untold.
    using Failure = OutsideFile::ReadOutcome::Failure;
    const SavedState& state = snapshot.state;
    OutsideFile::ReadOutcome found = OutsideFile::readTelling(path, OutsideFile::Kind::layout);
    // One that cannot be read now (another owner's permissions, an I/O error) may well hold the user's layout: it
    // is not written over, and each save fails with the reason (so it is told, and tried again).
    if (found.failure == Failure::unreadable)
        throw StateFileError(unreadableStateFile(path, found.reason));
    const NativePath::Kind kind = NativePath::kindOf(path, NativePath::Links::notFollowed);
    // The layout here changed since the store last read or wrote the file; or, when the load could not use it, the
    // user changed it since the load (the layout the load built instead is nothing the user made, but an edit made
    // while the file could not be used is).
    const bool changedHere = m_stateOnDisk ? !(state == *m_stateOnDisk->state) : snapshot.userEdits > 0;
    if (kind == NativePath::Kind::missing) {
        // Nothing there (removed, or never made): nothing to take in or keep, and nothing to write unless the layout
        // here changed, or the store itself moved the file away and owes the layout there.
        m_firstLook.reset();
        *upToDate = m_stateOnDisk && !changedHere && !m_layoutOwed;
        return !*upToDate;
    }
    QString refusal = found.failure == Failure::missing ? QStringLiteral("it is a link that leads nowhere") : found.reason;
    std::optional<SavedState> layout = found.bytes ? decodedState(*found.bytes, &refusal) : std::nullopt;
    if (layout)
        m_firstLook.reset();
    // What it holds is what the store last read or wrote there: only its times, mode or links changed.
    if (layout && m_stateOnDisk && *layout == *m_stateOnDisk->state) {
        m_stateOnDisk->identity = found.identity;
        m_layoutOwed = false;
        *upToDate = !changedHere;
        return changedHere;
    }
    // A layout put there is taken in (shown, and written over no more than one the store wrote), unless the layout
    // here changed too: then the user's layout is written and the file found there kept aside.
    if (layout && !changedHere) {
        m_takingBackStateFile = true;
        m_stateFileNewerFrom.store(0);
        m_stateFileFound = StateOnDisk{found.identity, std::make_shared<const SavedState>(*layout)};
        DispatchQueue::main().async([weak = std::weak_ptr<LifeToken>(m_lifeToken), layout = std::move(*layout),
                                     userEdits = snapshot.userEdits] {
            if (const auto token = weak.lock())
                token->store->takeBackStateFile(layout, userEdits);
        });
        return false;
    }
    // One that decodes is whole, and is kept at once. One that does not may be a copy under way, a piece at a time (a
    // backup copied in on a slow disk): it is kept once it holds still, found the same by two looks a retry apart (the
    // load is no look), so that a copy that ends meanwhile is taken in; but at the final save, after which nothing
    // is looked at, at once: what the store holds is not lost for a file that does not decode.
    if (!layout && !last) {
        const std::optional<OutsideFile::Identity> identity = found.bytes ? found.identity : OutsideFile::identityOf(path);
        const double now = dispatchNow();
        if (!m_firstLook || m_firstLook->identity != identity)
            m_firstLook = Look{identity, now};
        if (now - m_firstLook->at < saveRetryDelay)
            throw StateFileError(QStringLiteral("\"%1\" holds no layout that can be read (%2); unless it changes, it is "
                                                "kept aside at the next try, and the layout written")
                                     .arg(path, refusal));
    }
    // Each file kept takes the first free name of ".unreadable" (".kept" for a layout), "-1", "-2", ...: a file kept
    // earlier, or anything else, is never replaced. It is moved there as it is, so a copy still under way through
    // an open file goes on into the kept file, whole. A link is left in place (the layout is written through it, as
    // the user set it up) and what it leads to is copied, and the copy checked whole before it takes its name
    // (unless the same bytes are kept already).
    const QString aside = QFileInfo(path).fileName() + (layout ? QStringLiteral(".kept") : QStringLiteral(".unreadable"));
    QString keptAs;
    const bool copied = kind == NativePath::Kind::link && found.bytes;
    const std::optional<QString> failed =
        copied ? OutsideFile::copyAside(path, *found.bytes, aside, &keptAs) : OutsideFile::moveAside(path, aside, &keptAs);
    if (failed)
        throw StateFileError(QStringLiteral("Could not keep \"%1\" aside: %2").arg(path, *failed));
    m_layoutOwed = !copied;
    tellStateFileKept(layout ? std::nullopt : std::optional<QString>(refusal), keptAs,
                      !copied && kind == NativePath::Kind::file, last);
    return true;
}

void LauchpadItemManager::tellStateFileKept(const std::optional<QString>& reason, const QString& keptAs, bool moved,
                                            bool last)
{
    const QString told =
        reason ? QStringLiteral("❌ The saved layout could not be read (%1); it was kept as %2").arg(*reason, keptAs)
               : QStringLiteral("❌ The layout file was replaced while the layout was changed here too; the file found "
                                "there was kept as %1")
                     .arg(keptAs);
    // The final save's caller waits for it, and the process may end before the main thread's next turn: told now.
    if (last)
        m_env.printLine(told);
    DispatchQueue::main().async([weak = std::weak_ptr<LifeToken>(m_lifeToken), reason, keptAs, moved, last, told] {
        const auto token = weak.lock();
        if (!token || (token->store->m_keptStateFile && token->store->m_keptStateFile->path == keptAs))
            return;
        LauchpadItemManager& store = *token->store;
        store.m_keptStateFile = KeptStateFile{keptAs, !reason};
        if (!last)
            store.m_env.printLine(told);
        store.post(LaunchpadSaveStatusDidChange);
        if (reason && moved)
            store.lookAgainAtKeptFile(keptAs, OutsideFile::identityOf(keptAs), 0);
    });
}

void LauchpadItemManager::lookAgainAtKeptFile(const QString& keptAs, std::optional<OutsideFile::Identity> seen,
                                              int stillLooks)
{
    // A copy under way may have paused longer than a retry: what it writes after goes on into the kept file. Once
    // that decodes, the file kept is a whole layout, and is told as one. A look reads it only when it changed; a file
    // that held still for a minute is looked at no more.
    constexpr int lastStillLook = 12;
    const std::weak_ptr<LifeToken> weak(m_lifeToken);
    DispatchQueue::global(QualityOfService::Utility).asyncAfter(saveRetryDelay, [weak, keptAs, seen, stillLooks] {
        const std::optional<OutsideFile::Identity> now = OutsideFile::identityOf(keptAs);
        const std::optional<QByteArray> bytes =
            now && now != seen ? OutsideFile::read(keptAs, OutsideFile::Kind::layout) : std::nullopt;
        const bool whole = bytes && decodedState(*bytes);
        DispatchQueue::main().async([weak, keptAs, now, seen, whole, stillLooks] {
            const auto token = weak.lock();
            if (!token || token->store->m_keptStateFile != KeptStateFile{keptAs, false})
                return;
            LauchpadItemManager& store = *token->store;
            if (whole) {
                store.m_keptStateFile = KeptStateFile{keptAs, true};
                store.m_env.printLine(QStringLiteral("❌ The file kept as %1 has ended whole since: it holds a layout, "
                                                     "which can be put back in place of the saved one")
                                          .arg(keptAs));
                store.post(LaunchpadSaveStatusDidChange);
                return;
            }
            const int still = now == seen ? stillLooks + 1 : 0;
            if (now && still < lastStillLook)
                store.lookAgainAtKeptFile(keptAs, now, still);
        });
    });
}

void LauchpadItemManager::takeBackStateFile(SavedState state, std::uint64_t userEdits)
{
    // The user edited the layout after the state the writer compared with the file: the file was found while the
    // layout here changed too, and the next save keeps it aside and writes the user's layout.
    if (m_userEdits != userEdits) {
        m_stateFileNewerFrom.store(declinedStateFile);
        trySave();
        return;
    }
    const bool repeated = takeIn(std::move(state));
    m_source = Source::savedState;
    // From the state just made on, saves look at the file again as they do at any time: one of that state finds it
    // up to date while it holds what was read there (and writes what the store left out of it, repeated items).
    m_stateFileNewerFrom.store(m_lastGeneration);
    // What was told of the file kept aside is no longer what the launcher shows; saves are the store's own again.
    if (std::exchange(m_keptStateFile, std::nullopt) && !m_saveFailure)
        post(LaunchpadSaveStatusDidChange);
    setSaveFailure(std::nullopt, false);
    postRootPagesDidChange();
    postHiddenAppsDidChange();
    m_env.printLine(QStringLiteral("LauchpadItemManager read again from: ") + sourceName(m_source));
    // As at a load: a state file that repeated an item is replaced at once.
    if (repeated)
        trySave();
}

void LauchpadItemManager::saveCurrentState()
{
    write(publishedSnapshot());
}

void LauchpadItemManager::saveFinalState()
{
    write(publishedSnapshot(), true);
}

std::shared_ptr<const LauchpadItemManager::Snapshot> LauchpadItemManager::publishedSnapshot() const
{
    std::lock_guard lock(m_snapshotMutex);
    return m_snapshot;
}

} // namespace quill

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
                                             const std::function<std::optional<QString>()>& path, bool last)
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
            const std::optional<QString> target = path();
            if (!target)
                return;
            m_writeFile(*target, bytes);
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
LauchpadItemManager::makeSnapshot(std::vector<LauchpadItem> rootPages, std::vector<LauchpadItem> hiddenApps)
{
    return std::make_shared<const Snapshot>(
        Snapshot{SavedState{std::move(rootPages), std::move(hiddenApps)}, ++m_lastGeneration});
}

void LauchpadItemManager::write(const std::shared_ptr<const Snapshot>& snapshot, bool last)
{
    m_writer->write(
        snapshot->generation, snapshot->state,
        [this, generation = snapshot->generation] { return stateFileToWrite(generation); }, last);
}

std::optional<QString> LauchpadItemManager::stateFileToWrite(std::uint64_t generation)
{
    // The layout the state file holds again is newer than any state made before the store took it in, and the state
    // it took in is there already.
    if (m_takingBackStateFile) {
        const std::uint64_t newer = m_stateFileNewerFrom.load();
        if (newer == 0 || generation < newer)
            return std::nullopt;
        m_takingBackStateFile = false;
    }
    const QString path = storageDirectoryURL() + QLatin1Char('/') + kStateFileName;
    if (m_unusedStateFile && !mayWriteOverUnusedStateFile(path))
        return std::nullopt;
    return path;
}

bool LauchpadItemManager::mayWriteOverUnusedStateFile(const QString& path)
{
    // The layout built instead replaces the state file; one that is there but could not be used is kept beside it
    // first, so it is not lost with that write. Until a save has written over it, each save looks at it again, since
    // the user may have put a layout back meanwhile: a file that changed since it was kept (or found) is read again.
    UnusedStateFile& unused = *m_unusedStateFile;
    if (unused.keptAside && OutsideFile::identityOf(path) == unused.identity)
        return true;
    using Failure = OutsideFile::ReadOutcome::Failure;
    OutsideFile::ReadOutcome found = OutsideFile::readTelling(path, OutsideFile::Kind::layout);
    // One that cannot be read now (another owner's permissions, an I/O error) may well hold the user's layout: it
    // is not written over, and each save fails with the reason (so it is told, and tried again).
    if (found.failure == Failure::unreadable)
        throw StateFileError(unreadableStateFile(path, found.reason));
    // Each file kept takes the first free name of ".unreadable", ".unreadable-1", "-2", ...: a file kept earlier, or
    // anything else, is never replaced.
    const QString aside = QFileInfo(path).fileName() + QStringLiteral(".unreadable");
    // A file that changed since it was last looked at and does not decode may be one being written (a backup
    // copied in on a slow disk): it is neither kept aside nor written over now, but looked at again at the next try.
    // Only one that holds still between two looks is kept aside.
    const auto lookAgainIfChanged = [&path, &unused](const std::optional<OutsideFile::Identity>& identity,
                                                     const QString& refusal = {}) {
        if (identity == unused.identity)
            return;
        unused = UnusedStateFile{identity, false, refusal};
        throw StateFileError(
            QStringLiteral("\"%1\" is being changed; it is read again before anything is written over it").arg(path));
    };
    QString keptAs;
    if (found.failure == Failure::none) {
        if (found.identity != unused.identity) {
            QString refusal;
            if (std::optional<SavedState> state = decodedState(*found.bytes, &refusal)) {
                m_takingBackStateFile = true;
                m_stateFileNewerFrom.store(0);
                m_unusedStateFile.reset();
                DispatchQueue::main().async([weak = std::weak_ptr<LifeToken>(m_lifeToken), state = std::move(*state)] {
                    if (const auto token = weak.lock())
                        token->store->takeBackStateFile(state);
                });
                return false;
            }
            lookAgainIfChanged(found.identity, refusal);
        }
        // One that does not decode (damaged, or written in a form this version does not read) is copied, and the
        // copy is checked whole before it takes its name (unless the same bytes are kept already).
        if (const auto reason = OutsideFile::copyAside(path, *found.bytes, aside, &keptAs))
            throw StateFileError(
                QStringLiteral("Could not keep a copy of the unreadable \"%1\": %2").arg(path, *reason));
        tellStateFileKept(unused.refusal, keptAs);
    } else {
        // One refused unread (larger than the read cap, not a regular file, a link that leads nowhere) is moved, as
        // it is, without reading it. Nothing is left at the path either way.
        if (NativePath::kindOf(path, NativePath::Links::notFollowed) != NativePath::Kind::missing) {
            lookAgainIfChanged(OutsideFile::identityOf(path));
            if (const auto reason = OutsideFile::moveAside(path, aside, &keptAs))
                throw StateFileError(
                    QStringLiteral("Could not move the unreadable \"%1\" aside: %2").arg(path, *reason));
            tellStateFileKept(found.failure == Failure::missing ? QStringLiteral("it is a link that leads nowhere")
                                                                : found.reason,
                              keptAs);
        }
        unused.identity.reset();
    }
    unused.keptAside = true;
    return true;
}

void LauchpadItemManager::tellStateFileKept(const QString& reason, const QString& keptAs)
{
    DispatchQueue::main().async([weak = std::weak_ptr<LifeToken>(m_lifeToken), reason, keptAs] {
        const auto token = weak.lock();
        if (!token || token->store->m_keptStateFile == keptAs)
            return;
        LauchpadItemManager& store = *token->store;
        store.m_keptStateFile = keptAs;
        store.m_env.printLine(
            QStringLiteral("❌ The saved layout could not be read (%1); it was kept as %2").arg(reason, keptAs));
        store.post(LaunchpadSaveStatusDidChange);
    });
}

void LauchpadItemManager::takeBackStateFile(SavedState state)
{
    const bool repeated = takeIn(std::move(state));
    m_source = Source::savedState;
    // The file holds the state just made, unless the store left repeated items out of it.
    m_stateFileNewerFrom.store(repeated ? m_lastGeneration : m_lastGeneration + 1);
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

// The state file: its JSON form, the published snapshots and the one serial writer.

#include "model/LauchpadItemManager.h"

#include "model/LayoutJson.h"
#include "model/LocalizedStrings.h"
#include "platform/Dispatch.h"
#include "platform/OutsideFile.h"

#include <QDir>
#include <QJsonObject>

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
                                             const std::function<QString()>& path, bool last)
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
            m_writeFile(path(), bytes);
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
    m_writer->write(snapshot->generation, snapshot->state, [this] {
        const QString path = storageDirectoryURL() + QLatin1Char('/') + kStateFileName;
        // A state file the load could not use is written over only once it is kept aside: until then each save
        // fails with the reason (so it is told, and tried again) and leaves the file as it is.
        if (m_unreadableStateFileToKeep) {
            if (const auto reason = keepUnreadableStateFile(path))
                throw StateFileError(*reason);
            m_unreadableStateFileToKeep = false;
        }
        return path;
    }, last);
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

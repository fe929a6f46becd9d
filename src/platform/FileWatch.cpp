/*
 * Watches paths recursively through one inotify descriptor, which is read when a QSocketNotifier
 * on the main thread reports it readable. Each root and each folder beneath it gets its own watch,
 * kept in m_watches with its path. New or moved-in folders are watched as they appear, and folders
 * moved out are dropped together with their subtrees. Raw events become path-and-flag records,
 * merged per path in m_pending, and flush delivers them as a batch, either at once or after the
 * latency on the main queue. m_alive, a shared pointer to this, lets deferred blocks and the
 * delivery loop notice that the watcher has been destroyed.
 */
#include "platform/FileWatch.h"

#include "platform/Dispatch.h"
#include "platform/NativePath.h"

#include <QFileInfo>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace quill {

namespace {

constexpr quint32 watchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                              IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK;

// Shared by every FileWatch, so event IDs keep rising across all watchers.
std::atomic<quint64> lastEventID{0};

FileWatch::EventFlag itemKind(const QString& path, bool isDir)
{
    if (isDir)
        return FileWatch::EventFlag::itemIsDir;
    // A path that no longer exists is not a link, so it is reported as a file.
    if (NativePath::kindOf(path, NativePath::Links::notFollowed) == NativePath::Kind::link)
        return FileWatch::EventFlag::itemIsSymlink;
    return FileWatch::EventFlag::itemIsFile;
}

FileWatch::EventFlag changeFlags(quint32 mask)
{
    FileWatch::EventFlag flag;
    if (mask & IN_CREATE)
        flag.insert(FileWatch::EventFlag::itemCreated);
    if (mask & IN_DELETE)
        flag.insert(FileWatch::EventFlag::itemRemoved);
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE))
        flag.insert(FileWatch::EventFlag::itemModified);
    if (mask & IN_ATTRIB)
        flag.insert(FileWatch::EventFlag::itemInodeMetaMod);
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO))
        flag.insert(FileWatch::EventFlag::itemRenamed);
    return flag;
}

// The folder itself or anything below it.
bool isWithin(const QString& path, const QString& folder)
{
    // The '/' check keeps "/a/bc" from counting as inside "/a/b". at() stays in range because a
    // path that starts with the folder and differs from it must be longer.
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
}

} // namespace

FileWatch::FileWatch(const QStringList& paths, CreateFlag createFlags, double latency,
                     std::function<void(const Event&)> handler)
    : m_eventHandler(std::move(handler)), m_createFlags(createFlags), m_latency(std::max(latency, 0.0)),
      m_alive(std::make_shared<FileWatch*>(this))
{
    // This throws before the descriptor is opened, so there is nothing to close.
    if (!createFlags.contains(CreateFlag::useCFTypes))
        throw Error::notContainUseCFTypes;
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        throw Error::streamCreateFailed;
    for (const QString& path : paths) {
        const auto found = NativePath::canonical(path);
        if (!found)
            continue;
        const QString& root = *found;
        const std::size_t before = m_watches.size();
        // Existing contents get watches but report no events at start.
        watchTree(root, true, false);
        // A path counts as a root only if at least one watch was added for it.
        if (m_watches.size() > before)
            m_roots << root;
    }
    // A constructor that throws runs no destructor, so the descriptor is closed here.
    if (m_roots.isEmpty()) {
        ::close(m_fd);
        throw Error::startFailed;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
}

FileWatch::~FileWatch()
{
    // The notifier goes first, so it cannot fire on a closed descriptor.
    m_notifier.reset();
    ::close(m_fd);
}

void FileWatch::watchTree(const QString& path, bool isRoot, bool reportContents)
{
    const auto native = NativePath::systemPath(path);
    // IN_DONT_FOLLOW watches a symlink as itself, and kindOf does not follow it either, so its
    // target is never walked.
    const int wd = native ? inotify_add_watch(m_fd, native->constData(), watchMask | IN_DONT_FOLLOW) : -1;
    if (wd < 0)
        return;
    // inotify returns the same wd for an inode it already watches, so adding it again rewrites the
    // path; that is how a folder moved within the tree keeps its watch under the new name.
    m_watches[wd] = Watch{path, isRoot};
    if (NativePath::kindOf(path, NativePath::Links::notFollowed) != NativePath::Kind::directory)
        return;
    // Whatever the folder held before its watch began would go unnoticed otherwise.
    for (const QString& name : NativePath::entries(path)) {
        const QString entry = path + QLatin1Char('/') + name;
        const bool isDir = NativePath::kindOf(entry, NativePath::Links::notFollowed) == NativePath::Kind::directory;
        // For folders created or moved in, whatever they already hold is reported as created.
        if (reportContents)
            add(entry, EventFlag::itemCreated | itemKind(entry, isDir));
        if (isDir)
            watchTree(entry, false, reportContents);
    }
}

void FileWatch::markDeparting(const QString& path)
{
    for (auto& [wd, watch] : m_watches) {
        if (!watch.isRoot && isWithin(watch.path, path))
            watch.departing = true;
    }
}

void FileWatch::forgetDeparted(int wd, const QString& path)
{
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        // Removes the moved watch and every departing watch below its old path.
        if (it->first == wd || (it->second.departing && isWithin(it->second.path, path))) {
            inotify_rm_watch(m_fd, it->first);
            it = m_watches.erase(it);
        } else {
            ++it;
        }
    }
}

void FileWatch::readEvents()
{
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        // The descriptor is non-blocking, so reading stops once it is drained (-1) or returns
        // nothing.
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Each record is the fixed header plus len bytes of padded name. The offset moves on
            // first, so every `continue` below is safe.
            offset += ssize_t(sizeof(inotify_event) + event->len);
            // An overflow means events were lost and carries no usable wd, so every root is
            // flagged for a rescan before any lookup.
            if (event->mask & IN_Q_OVERFLOW) {
                for (const QString& root : m_roots)
                    add(root, EventFlag::mustScanSubDirs | EventFlag::kernelDropped);
                continue;
            }
            const auto watch = m_watches.find(event->wd);
            if (watch == m_watches.end())
                continue;
            // Copied because the calls below change m_watches.
            const Watch w = watch->second;
            // The kernel has dropped this watch, so the entry is erased without reporting
            // anything.
            if (event->mask & IN_IGNORED) {
                m_watches.erase(watch);
                continue;
            }
            if (event->mask & IN_UNMOUNT) {
                add(w.path, EventFlag::unmount);
                continue;
            }
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                // A folder below a root is reported by its parent; only a root itself changes here.
                if (w.isRoot && m_createFlags.contains(CreateFlag::watchRoot))
                    add(w.path, EventFlag::rootChanged);
                // A folder moved within the tree was watched again under its new name (the same watch), and
                // keeps it; one moved out of the tree takes its subtree along.
                if ((event->mask & IN_MOVE_SELF) && (w.isRoot || w.departing))
                    forgetDeparted(event->wd, w.path);
                continue;
            }
            // The name is NUL-padded, and QByteArray(const char*) stops at the first NUL.
            const QString path = event->len > 0 ? w.path + QLatin1Char('/') + NativePath::decode(QByteArray(event->name)) : w.path;
            const bool isDir = event->mask & IN_ISDIR;
            add(path, changeFlags(event->mask) | itemKind(path, isDir));
            // Marks the folder's subtree, so the IN_MOVE_SELF that follows drops it if the folder
            // left the tree.
            if (isDir && (event->mask & IN_MOVED_FROM))
                markDeparting(path);
            if (isDir && (event->mask & (IN_CREATE | IN_MOVED_TO)))
                watchTree(path, false, true);
        }
    }
    if (!m_pending.empty())
        scheduleFlush();
}

void FileWatch::add(const QString& itemPath, EventFlag flag)
{
    // Example: without fileEvents, a change to /r/a/f.txt is recorded as /r/a with no flags.
    // Overflow, root and unmount records keep their own path.
    const bool itemLevel = m_createFlags.contains(CreateFlag::fileEvents) ||
                           flag.contains(EventFlag::mustScanSubDirs) || flag.contains(EventFlag::rootChanged) ||
                           flag.contains(EventFlag::unmount);
    QString path = itemPath;
    if (!itemLevel) {
        // Folder-level watching names the folder the change happened in.
        path = QFileInfo(itemPath).path();
        flag = EventFlag::none;
    }
    // One record per path per batch; flags of later events are merged into it.
    for (Event& pending : m_pending) {
        if (pending.path == path) {
            pending.flag.insert(flag);
            return;
        }
    }
    m_pending.push_back({path, flag, 0});
}

void FileWatch::scheduleFlush()
{
    if (m_flushScheduled)
        return;
    // Example: with a latency of 0.5, if the last delivery was 2 s ago the batch goes out now; if
    // it was 0.2 s ago, it waits the full latency.
    if (m_createFlags.contains(CreateFlag::noDefer) && dispatchNow() - m_lastDelivery >= m_latency) {
        flush();
        return;
    }
    m_flushScheduled = true;
    // The weak pointer makes a block that fires after the watcher is destroyed do nothing.
    DispatchQueue::main().asyncAfter(m_latency, [alive = std::weak_ptr<FileWatch*>(m_alive)] {
        if (const auto watch = alive.lock())
            (*watch)->flush();
    });
}

void FileWatch::flush()
{
    m_flushScheduled = false;
    m_lastDelivery = dispatchNow();
    // The flag is cleared and the batch swapped out before delivery, so events the handler causes
    // go into a fresh batch.
    const std::vector<Event> batch = std::exchange(m_pending, {});
    const std::weak_ptr<FileWatch*> alive = m_alive;
    // Copied so the handler stays alive even if it destroys the watcher.
    const auto handler = m_eventHandler;
    for (Event event : batch) {
        // Pre-increment, so the first ID is 1.
        event.eventID = ++lastEventID;
        handler(event);
        // The handler may have let go of the watcher.
        if (alive.expired())
            return;
    }
}

} // namespace quill

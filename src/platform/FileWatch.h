#pragma once

// Watches files and folders through inotify and hands each change to a handler as a plain record, one call per
// path, in the order the changes happened. Folders are watched with everything below them; a folder that
// appears later is watched too, and what it already holds is reported as created. Changes are collected for
// `latency` seconds and handed over together, the same path once per batch with its flags combined; with
// `noDefer` the first change after a quiet spell goes out at once. Watching stops when the object goes.
//
// inotify cannot tell some things apart, so these flags never come: mount, itemFinderInfoMod, ownEvent and
// the hard-link flags; ownership and extended-attribute changes come as itemInodeMetaMod; ignoreSelf and
// markSelf change nothing. A path that does not exist is skipped; only when no path can be watched at all
// does creation fail with `startFailed`. Main thread only: batches are timed on the main queue.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

namespace quill {

// A set of flag bits with named members.
template <typename Derived>
struct OptionSet {
    quint32 rawValue = 0;

    constexpr bool contains(Derived other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr Derived operator|(Derived other) const { return Derived{{rawValue | other.rawValue}}; }
    constexpr void insert(Derived other) { rawValue |= other.rawValue; }
    constexpr bool operator==(const OptionSet&) const = default;
};

class FileWatch {
public:
    struct EventFlag : OptionSet<EventFlag> {
        static const EventFlag none, mustScanSubDirs, userDropped, kernelDropped, eventIdsWrapped, historyDone,
            rootChanged, mount, unmount, itemCreated, itemRemoved, itemInodeMetaMod, itemRenamed, itemModified,
            itemFinderInfoMod, itemChangeOwner, itemXattrMod, itemIsFile, itemIsDir, itemIsSymlink, ownEvent,
            itemIsHardlink, itemIsLastHardlink;
    };
    struct CreateFlag : OptionSet<CreateFlag> {
        static const CreateFlag none, useCFTypes, noDefer, watchRoot, ignoreSelf, fileEvents, markSelf;
    };
    enum class Error { startFailed, streamCreateFailed, notContainUseCFTypes };

    struct Event {
        QString path;
        EventFlag flag;
        quint64 eventID = 0;
    };

    // Starts watching; throws Error. `createFlags` must hold useCFTypes. With fileEvents each changed item is
    // reported with its item flags; without, the folder the change happened in, with no item flags.
    FileWatch(const QStringList& paths, CreateFlag createFlags, double latency, std::function<void(const Event&)> handler);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Reads what inotify has queued now (for tests that must not wait for the event loop).
    void readEvents();

private:
    struct Watch {
        QString path;
        bool isRoot = false;
        // Moved away from its path; a move back into the tree watches it again under the new path.
        bool departing = false;
    };
    void watchTree(const QString& path, bool isRoot, bool reportContents);
    void markDeparting(const QString& path);
    void forgetDeparted(int wd, const QString& path);
    void add(const QString& path, EventFlag flag);
    void scheduleFlush();
    void flush();

    std::function<void(const Event&)> m_eventHandler;
    CreateFlag m_createFlags;
    double m_latency;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unordered_map<int, Watch> m_watches;
    QStringList m_roots;
    std::vector<Event> m_pending;
    bool m_flushScheduled = false;
    double m_lastDelivery = -1e9;
    std::shared_ptr<FileWatch*> m_alive;
};

inline constexpr FileWatch::EventFlag FileWatch::EventFlag::none{{0}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::mustScanSubDirs{{0x1}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::userDropped{{0x2}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::kernelDropped{{0x4}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::eventIdsWrapped{{0x8}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::historyDone{{0x10}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::rootChanged{{0x20}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::mount{{0x40}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::unmount{{0x80}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::itemCreated{{0x100}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::itemRemoved{{0x200}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::itemInodeMetaMod{{0x400}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::itemRenamed{{0x800}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::itemModified{{0x1000}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::itemFinderInfoMod{{0x2000}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::itemChangeOwner{{0x4000}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::itemXattrMod{{0x8000}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::itemIsFile{{0x10000}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::itemIsDir{{0x20000}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::itemIsSymlink{{0x40000}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::ownEvent{{0x80000}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::itemIsHardlink{{0x100000}};
inline constexpr FileWatch::EventFlag FileWatch::EventFlag::itemIsLastHardlink{{0x200000}};

inline constexpr FileWatch::CreateFlag FileWatch::CreateFlag::none{{0}};
inline constexpr FileWatch::CreateFlag FileWatch::CreateFlag::useCFTypes{{0x1}};
inline constexpr FileWatch::CreateFlag FileWatch::CreateFlag::noDefer{{0x2}};
inline constexpr FileWatch::CreateFlag FileWatch::CreateFlag::watchRoot{{0x4}};
inline constexpr FileWatch::CreateFlag FileWatch::CreateFlag::ignoreSelf{{0x8}};
inline constexpr FileWatch::CreateFlag FileWatch::CreateFlag::fileEvents{{0x10}};
inline constexpr FileWatch::CreateFlag FileWatch::CreateFlag::markSelf{{0x20}};

} // namespace quill

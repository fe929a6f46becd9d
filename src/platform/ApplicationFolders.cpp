#include "platform/ApplicationFolders.h"

#include "platform/NativePath.h"
#include "platform/Paths.h"

#include <QByteArray>
#include <QDir>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace quill::ApplicationFolders {

QStringList standardRoots()
{
    return {Paths::systemPath(QStringLiteral("/Applications")),
            QDir::cleanPath(Paths::home() + QStringLiteral("/Applications")),
            Paths::systemPath(QStringLiteral("/System/Applications"))};
}

namespace {

// Folder kinds that the walk treats as opaque packages, besides application bundles.
bool isPackageExtension(const QByteArray& lowerExtension)
{
    static const QList<QByteArray> kinds = {"app", "bundle", "framework", "plugin", "appex", "kext", "xpc"};
    return kinds.contains(lowerExtension);
}

QByteArray lowerExtension(const QByteArray& name)
{
    const qsizetype dot = name.lastIndexOf('.');
    return dot <= 0 ? QByteArray() : name.mid(dot + 1).toLower();
}

struct Entry {
    QByteArray name;
    bool isDirectory = false; // a real folder, not a link to one
};

// The visible entries of a folder in byte order of their names; nullopt when it cannot be listed.
std::optional<std::vector<Entry>> listFolder(const QByteArray& path)
{
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return std::nullopt;
    std::vector<Entry> entries;
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue; // hidden entries, "." and ".."
        Entry entry{QByteArray(e->d_name), e->d_type == DT_DIR};
        if (e->d_type == DT_UNKNOWN) {
            struct stat info {};
            entry.isDirectory = ::lstat((path + '/' + entry.name).constData(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        entries.push_back(std::move(entry));
        errno = 0;
    }
    const bool failed = errno != 0;
    ::closedir(dir);
    if (failed)
        return std::nullopt;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

void walkRoot(const QString& rootPath, const FolderObserver& aboutToList, Contents& result)
{
    if (aboutToList)
        aboutToList(rootPath);
    const QByteArray root = NativePath::encode(rootPath);
    struct stat info {};
    if (::stat(root.constData(), &info) != 0)
        return; // nothing there: nothing installed there either
    // Depth-first in pre-order, with an explicit stack so that no folder depth can exhaust the call stack.
    struct Level {
        QByteArray path;
        std::vector<Entry> entries;
        std::size_t next = 0;
    };
    std::vector<Level> stack;
    const auto list = [&](const QByteArray& path) {
        if (auto entries = listFolder(path))
            stack.push_back({path, std::move(*entries), 0});
        else
            result.unreadFolders << NativePath::decode(path);
    };
    list(root);
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.entries.size()) {
            stack.pop_back();
            continue;
        }
        const Entry& entry = level.entries[level.next++];
        const QByteArray path = level.path + '/' + entry.name;
        const QByteArray extension = lowerExtension(entry.name);
        if (extension == "app")
            result.bundlePaths << NativePath::decode(path);
        else if (entry.isDirectory && !isPackageExtension(extension)) {
            if (aboutToList)
                aboutToList(NativePath::decode(path));
            list(path); // may reallocate the stack; `level` is not used after this
        }
    }
}

} // namespace

Contents walk(const QStringList& roots, const FolderObserver& aboutToList)
{
    Contents result;
    for (const QString& root : roots)
        walkRoot(QDir::cleanPath(root), aboutToList, result);
    return result;
}

} // namespace quill::ApplicationFolders

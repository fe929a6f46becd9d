#include "model/ApplicationDiscovery.h"

#include "platform/Bookmark.h"
#include "platform/Bundle.h"
#include "platform/Locale.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace quill {

LauchpadItem DiscoveredApp::toItem() const
{
    return LauchpadItem(bundleID, name, LauchpadItem::AppInfo{bundleID, modificationDate, bookmark});
}

bool DiscoveredApps::mayHaveMissed(const QString& bundlePath) const
{
    if (apps.empty())
        return true;
    if (unreadFolders.isEmpty())
        return false;
    if (bundlePath.isEmpty())
        return true;
    return std::any_of(unreadFolders.cbegin(), unreadFolders.cend(), [&bundlePath](const QString& folder) {
        return bundlePath == folder || bundlePath.startsWith(folder.endsWith(QLatin1Char('/')) ? folder
                                                                                           : folder + QLatin1Char('/'));
    });
}

DiscoveryOptions DiscoveryOptions::standard()
{
    DiscoveryOptions options;
    options.roots = {Paths::systemPath(QStringLiteral("/Applications")),
                     QDir::cleanPath(Paths::home() + QStringLiteral("/Applications")),
                     Paths::systemPath(QStringLiteral("/System/Applications"))};
    options.preferredLanguages = quill::preferredLanguages();
    const QString own = Bundle::main().bundleIdentifier();
    if (!own.isEmpty())
        options.excludedBundleIDs << own;
    options.excludedBundleIDs << QStringLiteral("com.apple.apps.launcher");
    return options;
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

double secondsSinceReferenceDate(const struct timespec& time)
{
    return double(time.tv_sec) - LauchpadItem::AppInfo::referenceDateSince1970 + double(time.tv_nsec) / 1e9;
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

class Scanner {
public:
    explicit Scanner(const DiscoveryOptions& options) : m_options(options)
    {
        for (const QString& id : options.excludedBundleIDs)
            m_excluded.insert(canonicalText(id));
    }

    DiscoveredApps run()
    {
        for (const QString& root : m_options.roots)
            scanRoot(QFile::encodeName(QDir::cleanPath(root)));
        return std::move(m_result);
    }

private:
    void scanRoot(const QByteArray& root)
    {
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
        const auto enter = [&](const QByteArray& path) {
            if (auto entries = listFolder(path))
                stack.push_back({path, std::move(*entries), 0});
            else
                m_result.unreadFolders << QFile::decodeName(path);
        };
        enter(root);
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
                consider(QFile::decodeName(path));
            else if (entry.isDirectory && !isPackageExtension(extension))
                enter(path); // may reallocate the stack; `level` is not used after this
        }
    }

    static QString nonEmptyText(const QVariantMap& localized, const QVariantMap& info, const QString& key)
    {
        const auto it = localized.constFind(key);
        const QVariant value = it != localized.constEnd() ? *it : info.value(key);
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    }

    void consider(const QString& path)
    {
        const auto bundle = Bundle::open(path);
        if (!bundle)
            return;
        const QString bundleID = bundle->bundleIdentifier();
        if (bundleID.isEmpty() || m_excluded.contains(canonicalText(bundleID)))
            return;

        DiscoveredApp app;
        app.bundleID = bundleID;
        app.url = path;
        const QVariantMap localized = bundle->localizedInfoDictionary(m_options.preferredLanguages);
        app.name = nonEmptyText(localized, bundle->infoDictionary(), QStringLiteral("CFBundleDisplayName"));
        if (app.name.isEmpty())
            app.name = nonEmptyText(localized, bundle->infoDictionary(), QStringLiteral("CFBundleName"));
        if (app.name.isEmpty())
            app.name = QFileInfo(path).completeBaseName();
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) == 0)
            app.modificationDate = secondsSinceReferenceDate(info.st_mtim);
        const auto bookmark = Bookmark::create(path);
        if (!bookmark)
            return;
        app.bookmark = *bookmark;

        const QString key = canonicalText(bundleID);
        const auto found = m_indexByID.constFind(key);
        if (found == m_indexByID.constEnd()) {
            m_indexByID.insert(key, m_result.apps.size());
            m_result.apps.push_back(std::move(app));
        } else if (app.modificationDate > m_result.apps[*found].modificationDate) {
            m_result.apps[*found] = std::move(app);
        }
    }

    const DiscoveryOptions& m_options;
    QSet<QString> m_excluded;
    QHash<QString, std::size_t> m_indexByID;
    DiscoveredApps m_result;
};

} // namespace

DiscoveredApps discoverInstalledApps(const DiscoveryOptions& options)
{
    return Scanner(options).run();
}

} // namespace quill

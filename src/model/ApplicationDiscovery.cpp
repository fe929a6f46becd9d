#include "model/ApplicationDiscovery.h"

#include "platform/ApplicationFolders.h"
#include "platform/Bookmark.h"
#include "platform/Bundle.h"
#include "platform/Locale.h"
#include "platform/NativePath.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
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
    options.roots = ApplicationFolders::standardRoots();
    options.preferredLanguages = quill::preferredLanguages();
    const QString own = Bundle::main().bundleIdentifier();
    if (!own.isEmpty())
        options.excludedBundleIDs << own;
    options.excludedBundleIDs << QStringLiteral("com.apple.apps.launcher");
    return options;
}

namespace {

double secondsSinceReferenceDate(const struct timespec& time)
{
    return double(time.tv_sec) - LauchpadItem::AppInfo::referenceDateSince1970 + double(time.tv_nsec) / 1e9;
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
        ApplicationFolders::Contents found = ApplicationFolders::walk(m_options.roots);
        for (const QString& path : std::as_const(found.bundlePaths))
            consider(path);
        m_result.unreadFolders = std::move(found.unreadFolders);
        return std::move(m_result);
    }

private:
    static QString localizedText(const QVariantMap& localized, const Bundle& bundle, const QString& key)
    {
        const auto it = localized.constFind(key);
        return it != localized.constEnd() ? it->toString() : bundle.stringValue(key);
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
        app.name = localizedText(localized, *bundle, QStringLiteral("CFBundleDisplayName"));
        if (app.name.isEmpty())
            app.name = localizedText(localized, *bundle, QStringLiteral("CFBundleName"));
        if (app.name.isEmpty())
            app.name = NativePath::forDisplay(QFileInfo(path).completeBaseName());
        const auto native = NativePath::systemPath(path);
        struct stat info {};
        if (native && ::stat(native->constData(), &info) == 0)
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

#include "model/ApplicationDiscovery.h"

#include "platform/ApplicationFolders.h"
#include "platform/Bookmark.h"
#include "platform/Bundle.h"
#include "platform/Locale.h"
#include "platform/NativePath.h"
#include "platform/NotificationCenter.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <mutex>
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

// What a file's stat says that a change of the file changes: its identity, times and size (all zero when there is
// no file).
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modified = 0; // nanoseconds
    qint64 changed = 0;
    qint64 size = -1;
    quint32 mode = 0;

    bool isFile() const { return S_ISREG(mode); }

    static FileStamp of(const QString& path)
    {
        FileStamp stamp;
        const auto native = NativePath::systemPath(path);
        struct stat info {};
        if (!native || ::stat(native->constData(), &info) != 0)
            return stamp;
        stamp.device = quint64(info.st_dev);
        stamp.inode = quint64(info.st_ino);
        stamp.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        stamp.changed = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
        stamp.size = qint64(info.st_size);
        stamp.mode = quint32(info.st_mode);
        return stamp;
    }
    bool operator==(const FileStamp&) const = default;
};

// One bundle as a scan read it.
struct BundleReading {
    // Nothing when the bundle is not listed (it cannot be opened, has no or an excluded identifier, or no bookmark).
    std::optional<DiscoveredApp> app;
    // Where its localizations are, and their names; the files read depend on these.
    QString resourcePath;
    QStringList localizations;
    // The stamps of the files the reading depended on, in the order of stampsOf below.
    std::vector<FileStamp> stamps;
};

// The stamps of the files that do not depend on what the bundle holds: its folder (its time is the modification
// date and changes when an entry comes or goes; its identity is the bookmark's) and Info.plist in Contents. With
// that Info.plist the resources are in Contents/Resources, whose time changes when a localization comes or goes;
// without it, Info.plist and the resources are in the bundle folder itself.
std::vector<FileStamp> folderStamps(const QString& path)
{
    std::vector<FileStamp> stamps{FileStamp::of(path), FileStamp::of(path + QStringLiteral("/Contents/Info.plist"))};
    stamps.push_back(FileStamp::of(path + (stamps.back().isFile() ? QStringLiteral("/Contents/Resources")
                                                                 : QStringLiteral("/Info.plist"))));
    return stamps;
}

// The strings file of each localization (a localization folder that comes, goes or changes kind changes the
// resources folder's time).
void appendLocalizationStamps(std::vector<FileStamp>& stamps, const QString& resourcePath,
                              const QStringList& localizations)
{
    for (const QString& localization : localizations)
        stamps.push_back(FileStamp::of(resourcePath + QLatin1Char('/') + localization +
                                       QStringLiteral(".lproj/InfoPlist.strings")));
}

class Scanner {
public:
    explicit Scanner(const DiscoveryOptions& options) : m_options(options)
    {
        for (const QString& id : options.excludedBundleIDs)
            m_excluded.insert(canonicalText(id));
    }

    // Reads the bundle at `path`. Each file is stamped before it is read, so a change made during the reading
    // shows in the next scan.
    BundleReading read(const QString& path) const
    {
        BundleReading reading;
        reading.stamps = folderStamps(path);
        const auto bundle = Bundle::open(path);
        if (!bundle)
            return reading;
        reading.resourcePath = bundle->resourcePath();
        reading.localizations = bundle->localizations();
        appendLocalizationStamps(reading.stamps, reading.resourcePath, reading.localizations);
        const QString bundleID = bundle->bundleIdentifier();
        if (bundleID.isEmpty() || m_excluded.contains(canonicalText(bundleID)))
            return reading;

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
            return reading;
        app.bookmark = *bookmark;
        reading.app = std::move(app);
        return reading;
    }

    // Whether the files `reading` depended on are as they were when it was made.
    static bool unchanged(const QString& path, const BundleReading& reading)
    {
        std::vector<FileStamp> now = folderStamps(path);
        appendLocalizationStamps(now, reading.resourcePath, reading.localizations);
        return now == reading.stamps;
    }

    // One application per identifier: the strictly later modification date wins, else the one found first.
    void take(const DiscoveredApp& app)
    {
        const QString key = canonicalText(app.bundleID);
        const auto found = m_indexByID.constFind(key);
        if (found == m_indexByID.constEnd()) {
            m_indexByID.insert(key, m_result.apps.size());
            m_result.apps.push_back(app);
        } else if (app.modificationDate > m_result.apps[*found].modificationDate) {
            m_result.apps[*found] = app;
        }
    }

    DiscoveredApps& result() { return m_result; }

private:
    static QString localizedText(const QVariantMap& localized, const Bundle& bundle, const QString& key)
    {
        const auto it = localized.constFind(key);
        return it != localized.constEnd() ? it->toString() : bundle.stringValue(key);
    }

    const DiscoveryOptions& m_options;
    QSet<QString> m_excluded;
    QHash<QString, std::size_t> m_indexByID;
    DiscoveredApps m_result;
};

} // namespace

struct DiscoveryCache::State {
    std::mutex mutex;
    // What the readings depend on besides the files; other options read everything anew.
    QStringList languages;
    QStringList excluded;
    QHash<QString, BundleReading> byPath;
    std::atomic<std::size_t> bundlesRead{0};
};

DiscoveryCache::DiscoveryCache() : m_state(std::make_unique<State>()) {}
DiscoveryCache::~DiscoveryCache() = default;

DiscoveryCache& DiscoveryCache::shared()
{
    static DiscoveryCache cache;
    return cache;
}

std::size_t DiscoveryCache::bundlesRead() const { return m_state->bundlesRead.load(); }

DiscoveredApps discoverInstalledApps(const DiscoveryOptions& options, DiscoveryCache* cache)
{
    Scanner scanner(options);
    ApplicationFolders::Contents found = ApplicationFolders::walk(options.roots);
    if (!cache) {
        for (const QString& path : std::as_const(found.bundlePaths))
            if (const BundleReading reading = scanner.read(path); reading.app)
                scanner.take(*reading.app);
    } else {
        DiscoveryCache::State& state = *cache->m_state;
        std::lock_guard lock(state.mutex);
        if (state.languages != options.preferredLanguages || state.excluded != options.excludedBundleIDs) {
            state.byPath.clear();
            state.languages = options.preferredLanguages;
            state.excluded = options.excludedBundleIDs;
        }
        QStringList& changed = scanner.result().changedBundleIDs;
        QSet<QString> noted;
        auto noteChange = [&](const BundleReading& reading) {
            if (reading.app && !noted.contains(reading.app->bundleID)) {
                noted.insert(reading.app->bundleID);
                changed << reading.app->bundleID;
            }
        };
        QHash<QString, BundleReading> readings;
        readings.reserve(found.bundlePaths.size());
        for (const QString& path : std::as_const(found.bundlePaths)) {
            BundleReading reading;
            const auto earlier = state.byPath.find(path);
            if (earlier != state.byPath.end() && Scanner::unchanged(path, *earlier)) {
                reading = std::move(*earlier);
            } else {
                reading = scanner.read(path);
                ++state.bundlesRead;
                if (earlier != state.byPath.end())
                    noteChange(*earlier);
                noteChange(reading);
            }
            if (earlier != state.byPath.end())
                state.byPath.erase(earlier);
            if (reading.app)
                scanner.take(*reading.app);
            readings.insert(path, std::move(reading));
        }
        // What is left was not found again: those bundles are gone.
        for (const BundleReading& gone : std::as_const(state.byPath))
            noteChange(gone);
        state.byPath = std::move(readings);
    }
    DiscoveredApps result = std::move(scanner.result());
    result.unreadFolders = std::move(found.unreadFolders);
    if (!result.changedBundleIDs.isEmpty())
        NotificationCenter::defaultCenter().post(InstalledApplicationsDidChange, nullptr,
                                                 {{QStringLiteral("bundleIDs"), result.changedBundleIDs}});
    return result;
}

} // namespace quill

#include "model/ApplicationDiscovery.h"

#include "platform/ApplicationFolders.h"
#include "platform/Bookmark.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/FileStamp.h"
#include "platform/Locale.h"
#include "platform/NativePath.h"
#include "platform/NotificationCenter.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace quill {

LauchpadItem DiscoveredApp::toItem() const
{
    return LauchpadItem(bundleID, name, LauchpadItem::AppInfo{bundleID, modificationDate, bookmark});
}

bool DiscoveredApps::mayHaveMissed(const QString& bundlePath) const
{
    if (apps.empty())
        return true;
    if (bundlePath.isEmpty())
        return !unreadFolders.isEmpty();
    if (unreadBundles.contains(bundlePath))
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

// One bundle as a scan read it.
struct BundleReading {
    // Nothing when the bundle is not listed (it cannot be opened, has no or an excluded identifier, or no bookmark).
    std::optional<DiscoveredApp> app;
    // The bundle folder is there but its Info.plist could not be read (missing, cut short, being rewritten): what
    // it holds is unknown until it reads again, and it is listed in `unreadBundles`. In a cache, such a reading
    // keeps the application the bundle held when it last read, so that its change is told once it reads again (as
    // something else, perhaps), and not while nothing is known.
    bool unreadable = false;
    // Whether every file was settled (FileStamp::isSettled) when stamped, so that any later change of it gives
    // another stamp. An unreadable reading is taken from a cache only then: a file rewritten in place just before
    // its stamp may be rewritten again, readable, with the same stamp; it is read again until it has settled.
    bool settled = false;
    // The files the reading depended on, as native paths below the bundle's (`suffixes`), with their stamps:
    // the bundle folder itself (its time is the modification date and changes when an entry comes or goes; its
    // identity is the bookmark's), Info.plist in Contents, then the resources folder (with that Info.plist,
    // Contents/Resources, whose time changes when a localization comes or goes; without it, Info.plist and the
    // resources are in the bundle folder itself), then the strings file of each localization read.
    QByteArray nativePath;
    QByteArrayList suffixes;
    std::vector<FileStamp> stamps;

    void stamp(const QByteArray& suffix, const struct timespec& now)
    {
        suffixes << suffix;
        stamps.push_back(FileStamp::of(nativePath + suffix));
        settled = settled && stamps.back().isSettled(now);
    }
    // Whether every file the reading depended on is as it was when it was made.
    bool unchanged() const
    {
        for (qsizetype i = 0; i < suffixes.size(); ++i)
            if (!(FileStamp::of(nativePath + suffixes[i]) == stamps[std::size_t(i)]))
                return false;
        return true;
    }
};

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
        const auto native = NativePath::systemPath(path);
        if (!native)
            return reading;
        reading.nativePath = *native;
        const struct timespec now = FileStamp::currentTime();
        reading.settled = true;
        reading.stamp(QByteArray(), now);
        reading.stamp(QByteArrayLiteral("/Contents/Info.plist"), now);
        const bool contents = reading.stamps.back().isFile();
        reading.stamp(contents ? QByteArrayLiteral("/Contents/Resources") : QByteArrayLiteral("/Info.plist"), now);
        const auto bundle = Bundle::open(path);
        if (!bundle) {
            reading.unreadable = S_ISDIR(FileStamp::of(reading.nativePath).mode);
            return reading;
        }
        // Only the strings files of these localizations are read; one that comes or goes changes the resources
        // folder's time.
        const QStringList localizations = bundle->infoLocalizations(m_options.preferredLanguages);
        for (const QString& localization : localizations)
            reading.stamp((contents ? QByteArrayLiteral("/Contents/Resources/") : QByteArrayLiteral("/")) +
                              NativePath::encode(localization) + QByteArrayLiteral(".lproj/InfoPlist.strings"),
                          now);
        const QString bundleID = bundle->bundleIdentifier();
        if (bundleID.isEmpty() || m_excluded.contains(canonicalText(bundleID)))
            return reading;

        DiscoveredApp app;
        app.bundleID = bundleID;
        app.url = path;
        const QVariantMap localized = bundle->infoPlistStrings(localizations);
        app.name = localizedText(localized, *bundle, QStringLiteral("CFBundleDisplayName"));
        if (app.name.isEmpty())
            app.name = localizedText(localized, *bundle, QStringLiteral("CFBundleName"));
        if (app.name.isEmpty())
            app.name = NativePath::forDisplay(QFileInfo(path).completeBaseName());
        // The bundle folder's stamp holds its date and its identity for the bookmark; without it, no bookmark.
        const FileStamp& folder = reading.stamps.front();
        if (!folder.exists())
            return reading;
        app.modificationDate = secondsSinceReferenceDate(folder.modified);
        app.bookmark = Bookmark::create(path, folder.device, folder.inode);
        reading.app = std::move(app);
        return reading;
    }

    // What the reading of the bundle at `path` adds to the result.
    void take(const QString& path, const BundleReading& reading)
    {
        if (reading.unreadable)
            m_result.unreadBundles << path;
        else if (reading.app)
            take(*reading.app);
    }

    DiscoveredApps& result() { return m_result; }

private:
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
    // The bundles of the last scan in the order it found them, what it read of each, and the applications and
    // unread bundles it found.
    QStringList paths;
    std::vector<BundleReading> readings;
    std::vector<DiscoveredApp> apps;
    QStringList unreadBundles;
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
        for (const QString& path : std::as_const(found.bundlePaths)) {
            scanner.take(path, scanner.read(path));
            if (globalQueuesEnding())
                return {};
        }
    } else {
        DiscoveryCache::State& state = *cache->m_state;
        std::lock_guard lock(state.mutex);
        if (state.languages != options.preferredLanguages || state.excluded != options.excludedBundleIDs) {
            state.paths.clear();
            state.readings.clear();
            state.apps.clear();
            state.unreadBundles.clear();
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
        // Usually the same bundles are found in the same order; otherwise each is looked up by its path.
        const bool samePaths = found.bundlePaths == state.paths;
        QHash<QString, std::size_t> earlierIndex;
        if (!samePaths) {
            earlierIndex.reserve(state.paths.size());
            for (qsizetype i = 0; i < state.paths.size(); ++i)
                earlierIndex.insert(state.paths[i], std::size_t(i));
        }
        std::vector<bool> foundAgain(state.readings.size(), false);
        std::vector<BundleReading> readings(std::size_t(found.bundlePaths.size()));
        bool anyRead = false;
        for (qsizetype i = 0; i < found.bundlePaths.size(); ++i) {
            const QString& path = found.bundlePaths[i];
            std::optional<std::size_t> earlier;
            if (samePaths)
                earlier = std::size_t(i);
            else if (const auto at = earlierIndex.constFind(path); at != earlierIndex.cend())
                earlier = *at;
            // A path listed twice (two roots that are one folder) takes its earlier reading once; the second is
            // read anew.
            if (earlier && foundAgain[*earlier])
                earlier.reset();
            BundleReading& reading = readings[std::size_t(i)];
            const BundleReading* cached = earlier ? &state.readings[*earlier] : nullptr;
            if (cached && (!cached->unreadable || cached->settled) && cached->unchanged()) {
                reading = std::move(state.readings[*earlier]);
            } else {
                reading = scanner.read(path);
                if (globalQueuesEnding()) {
                    // Some earlier readings are moved out by now: the next scan reads everything anew.
                    state.paths.clear();
                    state.readings.clear();
                    state.apps.clear();
                    state.unreadBundles.clear();
                    return {};
                }
                ++state.bundlesRead;
                anyRead = true;
                if (reading.unreadable) {
                    if (earlier)
                        reading.app = std::move(state.readings[*earlier].app);
                } else {
                    if (earlier)
                        noteChange(state.readings[*earlier]);
                    noteChange(reading);
                }
            }
            if (earlier)
                foundAgain[*earlier] = true;
        }
        // What was not found again is gone.
        for (std::size_t i = 0; i < state.readings.size(); ++i)
            if (!foundAgain[i])
                noteChange(state.readings[i]);
        // The applications follow from the readings in their order: with neither changed, they are the last ones.
        if (samePaths && !anyRead) {
            scanner.result().apps = state.apps;
            scanner.result().unreadBundles = state.unreadBundles;
        } else {
            for (std::size_t i = 0; i < readings.size(); ++i)
                scanner.take(found.bundlePaths[qsizetype(i)], readings[i]);
            state.apps = scanner.result().apps;
            state.unreadBundles = scanner.result().unreadBundles;
        }
        state.paths = found.bundlePaths;
        state.readings = std::move(readings);
    }
    DiscoveredApps result = std::move(scanner.result());
    result.unreadFolders = std::move(found.unreadFolders);
    if (!result.changedBundleIDs.isEmpty())
        NotificationCenter::defaultCenter().post(InstalledApplicationsDidChange, nullptr,
                                                 {{QStringLiteral("bundleIDs"), result.changedBundleIDs}});
    return result;
}

} // namespace quill

#pragma once

// The scan of installed applications: every application bundle ("*.app", any letter case) below the
// Applications folders, one per bundle identifier.

#include "model/LauchpadItem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace quill {

// One installed application found by the scan.
struct DiscoveredApp {
    // The localized CFBundleDisplayName, else the localized CFBundleName, else the bundle's file name without
    // its extension.
    QString name;
    QString bundleID;
    // The bundle's path as the scan found it.
    QString url;
    // Modification time of the bundle folder in seconds since the reference date (2001), or distantPast.
    double modificationDate = LauchpadItem::AppInfo::distantPast;
    QByteArray bookmark;

    // The layout item of this application: id = bundle identifier, title = name.
    LauchpadItem toItem() const;
};

// Posted on the scanning thread by a scan over a cache that found bundles changed since the previous scan over it
// (new, gone, or any file their identifier and name come from); userInfo "bundleIDs" (a QStringList) holds the
// identifiers before and after the change.
inline const QString InstalledApplicationsDidChange = QStringLiteral("InstalledApplicationsDidChange");

// What one scan found. A folder that exists but could not be listed is named in `unreadFolders`, and a bundle
// folder that is there but whose Info.plist could not be read (missing, cut short, or being rewritten in place) in
// `unreadBundles`: the applications stored there are unknown, so the merge must not take their absence as an
// uninstall.
struct DiscoveredApps {
    std::vector<DiscoveredApp> apps;
    QStringList unreadFolders;
    QStringList unreadBundles;
    // With a cache: the identifiers of the bundles that changed since the previous scan over it (every bundle
    // found, on its first scan). Without one: empty.
    QStringList changedBundleIDs;

    // Whether the scan read everything it found: no unread folder and no unread bundle.
    bool readEverything() const { return unreadFolders.isEmpty() && unreadBundles.isEmpty(); }
    // Whether the scan may have missed an installed application whose bundle was at `bundlePath` (empty when
    // it is not known): true for an empty scan, for an unread bundle's path and for a path below an unread folder
    // (any path, when the path is unknown and some folder could not be read; an unread bundle holds only the
    // application at its own path).
    bool mayHaveMissed(const QString& bundlePath) const;
};

struct DiscoveryOptions {
    // The folders to scan, in order of precedence for equal modification dates.
    QStringList roots;
    // For the localized names.
    QStringList preferredLanguages;
    // Bundle identifiers never listed: the launcher's own and the system's launcher.
    QStringList excludedBundleIDs;

    // "/Applications" and "/System/Applications" under the system root, "~/Applications" in the home
    // folder, the user's languages, the main bundle's identifier and "com.apple.apps.launcher".
    static DiscoveryOptions standard();
};

// What the scans over it read of each bundle, with the times, sizes and identities of the files that reading
// depended on (the bundle folder, Info.plist, the resources folder and the InfoPlist.strings of each localization
// the name was looked up in), so that the next scan reads again only the bundles where one of them changed and
// gives the result a full scan would. Scans over one cache run one at a time, from any thread.
class DiscoveryCache {
public:
    DiscoveryCache();
    ~DiscoveryCache();
    DiscoveryCache(const DiscoveryCache&) = delete;
    DiscoveryCache& operator=(const DiscoveryCache&) = delete;

    // The cache of the process's scans of the standard folders.
    static DiscoveryCache& shared();

    // Bundles read from their files (not taken from the cache) by the scans over it so far.
    std::size_t bundlesRead() const;

private:
    friend DiscoveredApps discoverInstalledApps(const DiscoveryOptions&, DiscoveryCache*);
    struct State;
    std::unique_ptr<State> m_state;
};

// Walks the root folders as ApplicationFolders::walk does (any depth; not into packages, hidden entries or links to
// folders; names in byte order, so the first-found copy of an identifier is well defined). When two bundles report the
// same identifier, the strictly later modification date wins, else the one found first. With a cache, an unchanged
// bundle is taken from it, and changes are reported (changedBundleIDs, and when there are any,
// InstalledApplicationsDidChange on the default notification centre); an unread bundle is read again once one of its
// files changes (at every scan while they changed within the file system's time granularity), and its change is
// reported when it reads again. Once the program's end has begun (globalQueuesEnding), the scan stops after the bundle
// it reads (whose reading ends early too) and gives an empty result: what it found so far would be taken for all there
// is, and an empty scan proves nothing to the merge.
DiscoveredApps discoverInstalledApps(const DiscoveryOptions& options, DiscoveryCache* cache = nullptr);

} // namespace quill

#pragma once

// The scan of installed applications: every application bundle ("*.app", any letter case) below the
// Applications folders, one per bundle identifier.

#include "model/LauchpadItem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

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

// What one scan found. A folder that exists but could not be listed is named in `unreadFolders`: the
// applications stored there are unknown, so the merge must not take their absence as an uninstall.
struct DiscoveredApps {
    std::vector<DiscoveredApp> apps;
    QStringList unreadFolders;

    // Whether the scan may have missed an installed application whose bundle was at `bundlePath` (empty when
    // it is not known): true for an empty scan, and for a path below an unread folder (any path, when the
    // path is unknown and some folder could not be read).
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

// Walks the root folders as ApplicationFolders::walk does (any depth; not into packages, hidden entries or links
// to folders; names in byte order, so the first-found copy of an identifier is well defined). When two bundles
// report the same identifier, the strictly later modification date wins, else the one found first.
DiscoveredApps discoverInstalledApps(const DiscoveryOptions& options);

} // namespace quill

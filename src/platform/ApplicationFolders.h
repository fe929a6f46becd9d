#pragma once

// The Applications folders and the one walk that finds the application bundles in them. The installed-application
// scan and the workspace's lookup by bundle identifier both use it, so that both see the same applications.

#include <QString>
#include <QStringList>

#include <functional>

namespace quill::ApplicationFolders {

// "/Applications" under the system root, "Applications" in the home folder and "/System/Applications" under the
// system root, in this order.
QStringList standardRoots();

struct Contents {
    // The entries named "*.app" (any letter case), in the order of the walk; whether each is a usable bundle is
    // for the caller to find out.
    QStringList bundlePaths;
    // Folders that exist but could not be listed: what they hold is unknown, which is not the same as empty.
    QStringList unreadFolders;
};

// Called with each folder the walk is about to look at: every root (also a missing one), then every sub-folder
// just before it is listed. It lets a caller note the state of the folders that its result depends on.
using FolderObserver = std::function<void(const QString& folder)>;

// Walks the roots in order. A root that does not exist is skipped. Each folder's entries are visited in byte
// order of their names, depth first and at any depth, so the order of the result is well defined. Hidden (dot)
// entries are skipped, links to folders are not followed, and packages (application bundles and the other
// bundle kinds: bundle, framework, plugin, appex, kext, xpc) are not entered.
Contents walk(const QStringList& roots, const FolderObserver& aboutToList = {});

} // namespace quill::ApplicationFolders

#pragma once

// Where an application of the layout is on disk, by the one rule that launching, the icons and deleting share.

#include "model/LauchpadItem.h"

#include <QString>

#include <optional>

namespace quill {

class Workspace;

// True when `path` is an existing directory whose extension is "app" in any letter case and whose bundle reports
// exactly `bundleID`.
bool verifyAppBundle(const QString& path, const QString& bundleID);

// How a bookmark's location is taken: only when it holds the application's own bundle (the layout file is the
// user's to edit, so an item never opens some other file), or as it resolves (showing it in the file manager).
enum class BookmarkCheck { verified, asResolved };

// Where an application of the layout is: its bookmark's location, taken as `check` says, else the workspace's
// application for its bundle identifier; absent when neither finds it. The verification of a bookmark's bundle
// is remembered per bundle identifier and location until a scan reports a change of that bundle
// (InstalledApplicationsDidChange).
std::optional<QString> applicationLocation(const LauchpadItem::AppInfo& app, Workspace& workspace,
                                           BookmarkCheck check = BookmarkCheck::verified);

} // namespace quill

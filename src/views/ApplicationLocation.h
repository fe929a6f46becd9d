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

// Where an application of the layout is: its bookmark's location when that holds the application's own bundle
// (the layout file is the user's to edit, so an item never opens or shows some other file), else the workspace's
// application for its bundle identifier; absent when neither finds it.
std::optional<QString> applicationLocation(const LauchpadItem::AppInfo& app, Workspace& workspace);

} // namespace quill

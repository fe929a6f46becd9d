#pragma once

// The rules of opening an application from the layout: the debug line printed for a launch, the test that a
// location holds the expected application bundle, and where an application is opened from.

#include "model/LauchpadItem.h"

#include <QString>

#include <functional>
#include <optional>

namespace quill {

class Workspace;

// "Launch app: AppInfo(bundleID: "<id>", modificationDate: <yyyy-MM-dd HH:mm:ss +0000>, bookmark: <n> bytes)",
// the date in UTC with its fraction dropped.
QString launchLine(const LauchpadItem::AppInfo& app);

// Writes a debug line to `sink`, or to standard output when there is none.
void printDebugLine(const std::function<void(const QString&)>& sink, const QString& line);

// True when `path` is an existing directory whose extension is "app" in any letter case and whose bundle reports
// exactly `bundleID`.
bool verifyAppBundle(const QString& path, const QString& bundleID);

// Where an application of the layout is: its bookmark's location when that holds the application's own bundle
// (the layout file is the user's to edit, so an item never opens or shows some other file), else the workspace's
// application for its bundle identifier; absent when neither finds it.
std::optional<QString> applicationLocation(const LauchpadItem::AppInfo& app, Workspace& workspace);

} // namespace quill

#pragma once

// The rules of opening an application from the layout: the debug line printed for a launch, the test that a
// location holds the expected application bundle, and where an application is opened from (the last two shared
// with the folder icons, in views/ApplicationLocation.h).

#include "model/LauchpadItem.h"
#include "views/ApplicationLocation.h"

#include <QString>

#include <functional>
#include <optional>

namespace quill {

// "Launch app: AppInfo(bundleID: "<id>", modificationDate: <yyyy-MM-dd HH:mm:ss +0000>, bookmark: <n> bytes)",
// the date in UTC with its fraction dropped.
QString launchLine(const LauchpadItem::AppInfo& app);

// Writes a debug line to `sink`, or to standard output when there is none.
void printDebugLine(const std::function<void(const QString&)>& sink, const QString& line);

} // namespace quill

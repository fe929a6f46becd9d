#pragma once

// What the launcher controller reaches outside the layout and settings stores; a null service is the system's own.

#include "launcher/AppRemoval.h"

#include <QString>

#include <functional>
#include <memory>

namespace quill {

class AlertPresenter;
class SwipeSource;
class WallpaperSource;

struct LauncherEnvironment {
    std::shared_ptr<WallpaperSource> wallpaperSource; // the desktop picture behind the launcher
    // Debug lines ("Launch app: ..."), standard output when empty; a failed save reports from a worker thread.
    std::function<void(const QString& line)> printLine;
    std::shared_ptr<SwipeSource> swipeSource; // two-finger swipes (the touchpad's swipe detector)
    std::shared_ptr<AlertPresenter> alerts;   // alerts (dialogs)
    AppRemovalTools appRemoval;               // how application bundles are removed
};

} // namespace quill

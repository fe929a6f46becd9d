#pragma once

// The unblurred desktop picture of one screen, for windows that show the desktop behind themselves (onboarding).

#include <QImage>

class QScreen;

namespace quill {

class WallpaperSource;

class ScreenCapture {
public:
    // The picture of the screen's desktop, as large as that screen (its device pixels, with the screen's device
    // pixel ratio), or a null image when there is no screen or no picture. Main thread; it waits for the capture.
    static QImage desktopPictureForScreen(const QScreen* screen);
    static QImage desktopPictureForScreen(const QScreen* screen, WallpaperSource& source);
};

} // namespace quill

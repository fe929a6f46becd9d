#include "platform/ui/ScreenCapture.h"

#include "platform/ui/WallpaperSource.h"

namespace quill {

QImage ScreenCapture::desktopPictureForScreen(const QScreen* screen)
{
    if (!screen)
        return {};
    return desktopPictureForScreen(screen, *WallpaperSource::systemDefault());
}

QImage ScreenCapture::desktopPictureForScreen(const QScreen* screen, WallpaperSource& source)
{
    if (!screen)
        return {};
    const WallpaperDisplay display = wallpaperDisplayForScreen(screen);
    QImage picture = source.capture(display);
    if (picture.isNull() || display.nativeGeometry.isEmpty())
        return {};
    // Each screen gets a picture of its own size, so a secondary screen's desktop is never stretched to another.
    if (picture.size() != display.nativeGeometry.size())
        picture = picture.scaled(display.nativeGeometry.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    picture.setDevicePixelRatio(display.devicePixelRatio);
    return picture;
}

} // namespace quill

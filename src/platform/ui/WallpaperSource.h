#pragma once

// Where the desktop picture comes from. On X11 the picture of a screen is, in this order: the image of a
// desktop-type window (_NET_WM_WINDOW_TYPE_DESKTOP) that covers the screen, else the part of the root window's
// background pixmap (_XROOTPMAP_ID, else ESETROOT_PMAP_ID) under the screen, else nothing. Neither ever holds the
// launcher's own windows: a desktop window is only read when a compositor keeps every window's picture apart or
// when none of the launcher's windows is mapped, since without a compositor the image of a covered window is
// whatever covers it.
//
// Captures run on worker threads with a connection of their own; every reply from the X server is checked,
// because the pixmap and windows belong to other programs and may vanish or have any shape.

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <memory>
#include <mutex>

class QScreen;

namespace quill {

// A screen as a capture sees it: plain values, safe to hand to another thread.
struct WallpaperDisplay {
    QString name;         // the screen's name; empty when it has none
    QRect nativeGeometry; // the screen's rectangle on the root window, in device pixels
    qreal devicePixelRatio = 1;

    friend bool operator==(const WallpaperDisplay&, const WallpaperDisplay&) = default;
};

// Main thread: the values of a screen.
WallpaperDisplay wallpaperDisplayForScreen(const QScreen* screen);

class WallpaperSource {
public:
    virtual ~WallpaperSource() = default;
    // The unblurred desktop picture of the display, as large as the display in device pixels, or a null image.
    // May take a while; called on worker threads, one capture at a time per caller.
    virtual QImage capture(const WallpaperDisplay& display) = 0;
    // Windows of this program that must never show in a capture (the launcher's). Any thread.
    virtual void setExcludedWindows(const QList<quint32>& windows);

    // The source of this session: X11 when an X display can be reached, else one that never finds a picture.
    static std::shared_ptr<WallpaperSource> systemDefault();
};

class NoWallpaperSource final : public WallpaperSource {
public:
    QImage capture(const WallpaperDisplay&) override { return {}; }
};

class X11WallpaperSource final : public WallpaperSource {
public:
    enum class Origin { none, desktopWindow, rootPixmap };
    struct Capture {
        QImage image;
        Origin origin = Origin::none;
    };

    // The X display to read (empty: $DISPLAY).
    explicit X11WallpaperSource(QByteArray displayName = {});

    QImage capture(const WallpaperDisplay& display) override;
    void setExcludedWindows(const QList<quint32>& windows) override;
    // Like `capture`, telling where the picture came from.
    Capture captureWithOrigin(const WallpaperDisplay& display);

    // Largest side of a picture read from the server; larger drawables are refused.
    static constexpr int kMaximumSide = 16384;

private:
    QByteArray m_displayName;
    mutable std::mutex m_mutex;
    QList<quint32> m_excluded;
};

} // namespace quill

#pragma once

// One picture zoomed and faded over a window by the X server, with the RENDER extension: the picture goes to a
// server pixmap once, and each frame is one request that has the server scale it (bilinear) about its centre,
// multiply it by an opacity and put the result in the window's place. On a machine with a GPU the server does
// this there; the program's own share of a frame is a few requests. It talks over Qt's own connection, so its
// requests keep their order with Qt's own drawing of the window; the window's owner keeps Qt from painting over
// it while it draws.

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWindow>

#include <cstdint>
#include <memory>

namespace quill {

class XRenderZoom : public QObject {
public:
    // `picture` (device pixels) placed with its top-left corner at `origin` (device pixels) in `window`'s
    // client area, at scale 1. Null when the window has no X11 window, the server lacks RENDER 0.10, or the
    // window's visual has no picture format.
    static std::unique_ptr<XRenderZoom> create(QWindow* window, const QImage& picture, QPoint origin);
    ~XRenderZoom() override;
    XRenderZoom(const XRenderZoom&) = delete;
    XRenderZoom& operator=(const XRenderZoom&) = delete;

    // Replaces the whole window with the picture scaled by `scale` about its centre and multiplied by `opacity`
    // (0...1; what the picture does not cover becomes transparent), and sends it. Does nothing once the window's
    // X11 window has gone.
    void draw(double scale, double opacity);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    XRenderZoom() = default;
    // Frees the server's resources; the window's picture only while the window is there (the server frees it
    // with the window).
    void release();

    QPointer<QWindow> m_window;
    uint32_t m_pixmap = 0;
    uint32_t m_source = 0;
    uint32_t m_destination = 0;
    QSize m_pictureSize;
    QPoint m_origin;
};

} // namespace quill

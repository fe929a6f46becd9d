#include "platform/ui/XRenderZoom.h"

#include "platform/ui/XConnection.h"

#include <QPlatformSurfaceEvent>

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace quill {

namespace {

xcb_render_fixed_t fixed(double value) { return xcb_render_fixed_t(std::lround(value * 65536)); }

bool isArgb32(const xcb_render_pictforminfo_t& format)
{
    const xcb_render_directformat_t& direct = format.direct;
    return format.type == XCB_RENDER_PICT_TYPE_DIRECT && format.depth == 32 && direct.alpha_shift == 24 &&
           direct.alpha_mask == 0xff && direct.red_shift == 16 && direct.red_mask == 0xff &&
           direct.green_shift == 8 && direct.green_mask == 0xff && direct.blue_shift == 0 && direct.blue_mask == 0xff;
}

// The server's formats for a premultiplied ARGB32 pixmap and for the window's visual (0 when it has none).
struct Formats {
    xcb_render_pictformat_t argb32 = 0;
    xcb_render_pictformat_t window = 0;
};

Formats formatsFor(const xcb_render_query_pict_formats_reply_t& reply, xcb_visualid_t visual)
{
    Formats formats;
    for (auto it = xcb_render_query_pict_formats_formats_iterator(&reply); it.rem; xcb_render_pictforminfo_next(&it))
        if (isArgb32(*it.data))
            formats.argb32 = it.data->id;
    for (auto screen = xcb_render_query_pict_formats_screens_iterator(&reply); screen.rem;
         xcb_render_pictscreen_next(&screen))
        for (auto depth = xcb_render_pictscreen_depths_iterator(screen.data); depth.rem;
             xcb_render_pictdepth_next(&depth))
            for (auto it = xcb_render_pictdepth_visuals_iterator(depth.data); it.rem;
                 xcb_render_pictvisual_next(&it))
                if (it.data->visual == visual)
                    formats.window = it.data->format;
    return formats;
}

// The formats for a visual of the server behind Qt's connection, asked once for the program; nothing without
// RENDER 0.10 (solid fills came with it; transforms and filters before) or a format for each.
std::optional<Formats> serverFormats(xcb_connection_t* connection, xcb_visualid_t visual)
{
    static const XReply<xcb_render_query_pict_formats_reply_t> known = [connection] {
        const auto version = xReply<xcb_render_query_version_reply_t>(
            connection, xcb_render_query_version(connection, 0, 11), xcb_render_query_version_reply);
        if (!version || (version->major_version == 0 && version->minor_version < 10))
            return XReply<xcb_render_query_pict_formats_reply_t>();
        return xReply<xcb_render_query_pict_formats_reply_t>(connection, xcb_render_query_pict_formats(connection),
                                                             xcb_render_query_pict_formats_reply);
    }();
    if (!known)
        return std::nullopt;
    const Formats formats = formatsFor(*known, visual);
    if (!formats.argb32 || !formats.window)
        return std::nullopt;
    return formats;
}

// Sends the picture's rows to the pixmap in strips that each fit in one request.
void upload(xcb_connection_t* connection, xcb_pixmap_t pixmap, const QImage& picture)
{
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, pixmap, 0, nullptr);
    const auto stride = uint32_t(picture.bytesPerLine());
    // The request's length is counted in words, with room for its header.
    const uint64_t maximum = uint64_t(xcb_get_maximum_request_length(connection)) * 4 - 64;
    const int rowsPerStrip = int(std::clamp<uint64_t>(maximum / stride, 1, uint64_t(picture.height())));
    for (int y = 0; y < picture.height(); y += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, picture.height() - y);
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(picture.width()), uint16_t(rows),
                      0, int16_t(y), 0, 32, stride * uint32_t(rows), picture.constScanLine(y));
    }
    xcb_free_gc(connection, gc);
}

} // namespace

std::unique_ptr<XRenderZoom> XRenderZoom::create(QWindow* window, const QImage& picture, QPoint origin)
{
    xcb_connection_t* connection = qtConnection();
    if (!connection || !window || !window->handle() || picture.isNull() || picture.width() > 0x7fff ||
        picture.height() > 0x7fff)
        return nullptr;
    // The picture's bytes go to the server as they lie in memory: premultiplied ARGB in the server's byte order.
    if (xcb_get_setup(connection)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST ||
        QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        return nullptr;
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(connection, &xcb_render_id);
    if (!render || !render->present)
        return nullptr;
    const auto xWindow = xcb_window_t(window->winId());
    const auto attributes = xReply<xcb_get_window_attributes_reply_t>(
        connection, xcb_get_window_attributes(connection, xWindow), xcb_get_window_attributes_reply);
    const std::optional<Formats> formats = attributes ? serverFormats(connection, attributes->visual) : std::nullopt;
    if (!formats)
        return nullptr;
    const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::unique_ptr<XRenderZoom> zoom(new XRenderZoom);
    zoom->m_window = window;
    zoom->m_pictureSize = pixels.size();
    zoom->m_origin = origin;
    zoom->m_pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, 32, zoom->m_pixmap, xWindow, uint16_t(pixels.width()), uint16_t(pixels.height()));
    upload(connection, zoom->m_pixmap, pixels);
    zoom->m_source = xcb_generate_id(connection);
    xcb_render_create_picture(connection, zoom->m_source, zoom->m_pixmap, formats->argb32, 0, nullptr);
    static constexpr char kBilinear[] = "bilinear";
    xcb_render_set_picture_filter(connection, zoom->m_source, sizeof kBilinear - 1, kBilinear, 0, nullptr);
    zoom->m_destination = xcb_generate_id(connection);
    xcb_render_create_picture(connection, zoom->m_destination, xWindow, formats->window, 0, nullptr);
    window->installEventFilter(zoom.get());
    return zoom;
}

XRenderZoom::~XRenderZoom() { release(); }

void XRenderZoom::release()
{
    xcb_connection_t* connection = qtConnection();
    if (!connection || !m_pixmap)
        return;
    if (m_window)
        xcb_render_free_picture(connection, m_destination);
    xcb_render_free_picture(connection, m_source);
    xcb_free_pixmap(connection, m_pixmap);
    xcb_flush(connection);
    m_pixmap = m_source = m_destination = 0;
    m_window = nullptr;
}

bool XRenderZoom::eventFilter(QObject* watched, QEvent* event)
{
    // The X11 window goes after this event, and the picture drawn into it with it.
    if (watched == m_window && event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
        release();
    return false;
}

void XRenderZoom::draw(double scale, double opacity)
{
    xcb_connection_t* connection = qtConnection();
    if (!connection || !m_window || !m_pixmap || !(scale > 0))
        return;
    // From the window to the picture: the inverse of the scale about the picture's centre.
    const double inverse = 1 / scale;
    const double halfWidth = m_pictureSize.width() / 2.0;
    const double halfHeight = m_pictureSize.height() / 2.0;
    const double centreX = m_origin.x() + halfWidth;
    const double centreY = m_origin.y() + halfHeight;
    const xcb_render_transform_t transform{fixed(inverse), 0, fixed(halfWidth - centreX * inverse),
                                           0, fixed(inverse), fixed(halfHeight - centreY * inverse),
                                           0, 0, fixed(1)};
    xcb_render_set_picture_transform(connection, m_source, transform);
    // The fade is a mask of one alpha over everything; at full opacity the picture goes as it is.
    const double alpha = std::clamp(std::isfinite(opacity) ? opacity : 1.0, 0.0, 1.0);
    const QSize area = m_window->size() * m_window->devicePixelRatio();
    const auto width = uint16_t(std::clamp(area.width(), 0, 0xffff));
    const auto height = uint16_t(std::clamp(area.height(), 0, 0xffff));
    if (std::lround(alpha * 0xffff) == 0) {
        // Nothing of the picture shows: the window is cleared, without the scaling.
        const xcb_rectangle_t all{0, 0, width, height};
        xcb_render_fill_rectangles(connection, XCB_RENDER_PICT_OP_SRC, m_destination, {0, 0, 0, 0}, 1, &all);
        xcb_flush(connection);
        return;
    }
    xcb_render_picture_t mask = XCB_RENDER_PICTURE_NONE;
    if (alpha < 1) {
        mask = xcb_generate_id(connection);
        xcb_render_create_solid_fill(connection, mask, {0, 0, 0, uint16_t(std::lround(alpha * 0xffff))});
    }
    xcb_render_composite(connection, XCB_RENDER_PICT_OP_SRC, m_source, mask, m_destination, 0, 0, 0, 0, 0, 0,
                         width, height);
    if (mask != XCB_RENDER_PICTURE_NONE)
        xcb_render_free_picture(connection, mask);
    xcb_flush(connection);
}

} // namespace quill

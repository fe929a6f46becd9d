/*
 * Reads a screen's desktop picture from an X server. X11WallpaperSource::captureWithOrigin opens a
 * new connection for each capture, copies the excluded window list under the mutex, then tries
 * captureDesktopWindow and falls back to captureRootPixmap. Both find a drawable, get its pixel
 * layout from the server's setup and visuals with pixelLayout, and pass it to readImage. readImage
 * fetches rows in strips with GetImage and turns each 32-bit pixel into RGB through the channel
 * masks. systemDefault chooses this source only on the xcb platform with DISPLAY set.
 */
#include "platform/ui/WallpaperSource.h"

#include "platform/ui/XConnection.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace quill {

// A null screen gives a default WallpaperDisplay with an empty rectangle, which captureWithOrigin
// refuses.
WallpaperDisplay wallpaperDisplayForScreen(const QScreen* screen)
{
    if (!screen)
        return {};
    const qreal ratio = screen->devicePixelRatio();
    const QRect geometry = screen->geometry();
    // Qt keeps a screen's top-left corner in device pixels and divides only its size by the scale factor.
    const QSize size = (QSizeF(geometry.size()) * ratio).toSize();
    // For example, a geometry of size 1280x720 at ratio 1.5 becomes 1920x1080 (toSize rounds), and
    // the top-left corner is kept as it is.
    return {screen->name(), QRect(geometry.topLeft(), size), ratio};
}

// The base class ignores exclusions; only X11WallpaperSource stores them.
void WallpaperSource::setExcludedWindows(const QList<quint32>&) {}

std::shared_ptr<WallpaperSource> WallpaperSource::systemDefault()
{
    // Only a launcher that is itself on X11 sits on the desktop that X11 can show.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        return std::make_shared<X11WallpaperSource>();
    // Any other platform, or an empty DISPLAY, gets a source whose captures are always null.
    return std::make_shared<NoWallpaperSource>();
}

namespace {

// How pixels of one depth are laid out in a Z-format image.
struct PixelLayout {
    // Compared with each GetImage reply's depth. A drawable whose depth differs from the one
    // looked up yields no image.
    uint8_t depth = 0;
    // The number of bits to which each row of a reply is padded. The default is replaced by the
    // server's value for the depth.
    int scanlinePad = 32;
    // The byte order of each 32-bit pixel in reply data, taken from the server's setup.
    bool msbFirst = false;
    // pixelLayout only returns a layout whose three masks are non-zero. channel relies on this,
    // because it counts the mask's trailing zeros.
    uint32_t masks[3] = {0, 0, 0}; // red, green, blue
};

// First looks up the server's pixmap format for the depth, then a TrueColor or DirectColor visual
// of that depth on the screen. Returns nullopt when the depth has no format, its format is not 32
// bits per pixel, or no such visual with three masks exists.
std::optional<PixelLayout> pixelLayout(const XConnection& x, uint8_t depth, xcb_visualid_t visual)
{
    const xcb_setup_t* setup = xcb_get_setup(x.get());
    PixelLayout layout;
    layout.depth = depth;
    layout.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    bool found = false;
    // If the depth is listed more than once, any entry that is not 32 bits per pixel rejects it,
    // and the last entry's pad is kept.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth) {
            // Only 32 bits per pixel (depths 24 and 32, what every current server uses) are read.
            if (it.data->bits_per_pixel != 32)
                return std::nullopt;
            layout.scanlinePad = it.data->scanline_pad;
            found = true;
        }
    }
    if (!found)
        return std::nullopt;
    const xcb_visualtype_t* chosen = nullptr;
    // The outer loop stops once a visual is chosen, so only the first allowed-depth entry that
    // yields one is used.
    for (auto d = xcb_screen_allowed_depths_iterator(x.screen()); d.rem && !chosen; xcb_depth_next(&d)) {
        if (d.data->depth != depth)
            continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            const bool trueColour = v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR
                                    || v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR;
            if (!trueColour)
                continue;
            // With a requested visual id, only that exact visual is taken. With 0 (the root pixmap
            // case), the first true-colour visual is taken, and the root visual replaces it if it
            // appears later in the same depth entry.
            if (visual ? v.data->visual_id == visual : (!chosen || v.data->visual_id == x.screen()->root_visual))
                chosen = v.data;
            if (visual && chosen)
                break;
        }
    }
    if (!chosen || !chosen->red_mask || !chosen->green_mask || !chosen->blue_mask)
        return std::nullopt;
    layout.masks[0] = chosen->red_mask;
    layout.masks[1] = chosen->green_mask;
    layout.masks[2] = chosen->blue_mask;
    return layout;
}

// One colour channel of a pixel value scaled to 8 bits.
int channel(uint32_t value, uint32_t mask)
{
    // The mask is non-zero here, so __builtin_ctz is defined.
    const int shift = __builtin_ctz(mask);
    const uint32_t maximum = mask >> shift;
    const uint32_t raw = (value & mask) >> shift;
    // For example, mask 0xF800 gives shift 11 and maximum 31; raw 16 becomes (16*255+15)/31 = 132,
    // which rounds to the nearest value. An 8-bit channel takes the value as it is.
    return maximum == 255 ? int(raw) : int((raw * 255 + maximum / 2) / maximum);
}

// GetImage carries x and y as signed 16-bit values and the size as unsigned 16-bit values. This
// keeps the rectangle within those types and within kMaximumSide, and rejects empty rectangles.
bool fitsRequest(const QRect& rect)
{
    return !rect.isEmpty() && rect.width() <= X11WallpaperSource::kMaximumSide
           && rect.height() <= X11WallpaperSource::kMaximumSide && rect.x() >= INT16_MIN && rect.y() >= INT16_MIN
           && rect.x() <= INT16_MAX && rect.y() <= INT16_MAX;
}

// The pixels of `rect` of a drawable, read in strips that stay well below what one request may carry.
QImage readImage(const XConnection& x, xcb_drawable_t drawable, const QRect& rect, const PixelLayout& layout)
{
    if (!fitsRequest(rect))
        return {};
    // Format_RGB32 matches the qRgb values written below, which are 0xffRRGGBB for each pixel.
    QImage image(rect.size(), QImage::Format_RGB32);
    // A null image here means the allocation failed.
    if (image.isNull())
        return {};
    const int width = rect.width();
    // Each reply row is width*32 bits rounded up to scanlinePad bits, expressed in bytes. For
    // width 3, pad 32 gives 12 bytes and pad 64 gives 16.
    const qsizetype stride = ((qsizetype(width) * 32 + layout.scanlinePad - 1) / layout.scanlinePad)
                             * (layout.scanlinePad / 8);
    // The maximum request length is counted in 4-byte units, so multiplying by 4 gives bytes. The
    // result is capped at 16 MiB per strip.
    const quint64 budget = std::min<quint64>(quint64(xcb_get_maximum_request_length(x.get())) * 4, 16u << 20);
    // For example, a 4 MiB budget with stride 15360 (width 3840) gives strips of 273 rows. The
    // value is clamped to at least one row and at most the whole height.
    const int rowsPerStrip = int(std::clamp<quint64>(budget / quint64(stride), 1, quint64(rect.height())));
    for (int y = 0; y < rect.height(); y += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, rect.height() - y);
        // A plane mask of all ones asks for every plane of the drawable.
        const auto r = xReply<xcb_get_image_reply_t>(
            x.get(),
            xcb_get_image(x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(rect.x()), int16_t(rect.y() + y),
                          uint16_t(width), uint16_t(rows), ~0u),
            xcb_get_image_reply);
        // A reply of another depth, or one too short for rows full strides, ends the whole read
        // instead of reading past the reply's data.
        if (!r || r->depth != layout.depth || xcb_get_image_data_length(r.get()) < stride * rows)
            return {};
        const uint8_t* data = xcb_get_image_data(r.get());
        for (int row = 0; row < rows; ++row) {
            const uint8_t* source = data + stride * row;
            auto* target = reinterpret_cast<QRgb*>(image.scanLine(y + row));
            for (int column = 0; column < width; ++column) {
                const uint8_t* p = source + column * 4;
                // Assembles the pixel big-endian when msbFirst is set and little-endian otherwise,
                // so the masks apply to the server's own value.
                const uint32_t value = layout.msbFirst ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16
                                                          | uint32_t(p[2]) << 8 | p[3])
                                                       : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16
                                                          | uint32_t(p[1]) << 8 | p[0]);
                target[column] = qRgb(channel(value, layout.masks[0]), channel(value, layout.masks[1]),
                                      channel(value, layout.masks[2]));
            }
        }
    }
    return image;
}

// A window that no longer exists gives no reply and is treated as not viewable.
bool isViewable(const XConnection& x, xcb_window_t window)
{
    const auto attributes = xReply<xcb_get_window_attributes_reply_t>(
        x.get(), xcb_get_window_attributes(x.get(), window), xcb_get_window_attributes_reply);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Windows that may be desktop windows: the window manager's client list, then the root's children.
std::vector<xcb_window_t> candidateWindows(const XConnection& x)
{
    // Limits the client list that is read. Root children are then added until the total reaches
    // twice this number.
    constexpr uint32_t kMaximumCandidates = 4096;
    const xcb_window_t root = x.screen()->root;
    std::vector<xcb_window_t> windows;
    for (uint32_t w : x.property32(root, x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, kMaximumCandidates))
        windows.push_back(w);
    if (const auto tree = xReply<xcb_query_tree_reply_t>(x.get(), xcb_query_tree(x.get(), root),
                                                        xcb_query_tree_reply)) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < count && windows.size() < 2 * kMaximumCandidates; ++i) {
            // The linear search keeps each window only once, so a client that is also a root child
            // is queried once. Managed clients come first.
            if (std::find(windows.begin(), windows.end(), children[i]) == windows.end())
                windows.push_back(children[i]);
        }
    }
    return windows;
}

// Returns the first viewable InputOutput window of desktop type that is not excluded and whose
// root-relative bounds exactly equal rect. Its pixels are read from its own origin.
QImage captureDesktopWindow(const XConnection& x, const QRect& rect, const QList<quint32>& excluded)
{
    const xcb_atom_t desktopType = x.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    const xcb_atom_t typeProperty = x.atom("_NET_WM_WINDOW_TYPE");
    // When either atom is NONE, no window can be matched by type.
    if (desktopType == XCB_ATOM_NONE || typeProperty == XCB_ATOM_NONE)
        return {};
    // Without a compositor a covered window's image shows what covers it: the launcher, when it is up.
    if (!x.hasCompositor() && std::any_of(excluded.begin(), excluded.end(),
                                         [&](quint32 w) { return isViewable(x, w); }))
        return {};

    const std::vector<xcb_window_t> windows = candidateWindows(x);
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.size());
    // Every property request is sent before any reply is read, so the round trips overlap instead
    // of adding up window by window.
    for (xcb_window_t w : windows)
        cookies.push_back(xcb_get_property(x.get(), 0, w, typeProperty, XCB_ATOM_ATOM, 0, 32));
    std::vector<xcb_window_t> desktops;
    for (size_t i = 0; i < windows.size(); ++i) {
        const auto types = x.values(cookies[i], XCB_ATOM_ATOM);
        // A window counts when its type list (up to 32 atoms read) contains the desktop type and
        // it is not one of the launcher's windows.
        if (std::find(types.begin(), types.end(), desktopType) != types.end() && !excluded.contains(windows[i]))
            desktops.push_back(windows[i]);
    }
    for (xcb_window_t w : desktops) {
        const auto attributes = xReply<xcb_get_window_attributes_reply_t>(
            x.get(), xcb_get_window_attributes(x.get(), w), xcb_get_window_attributes_reply);
        // An InputOnly window has no pixels to read.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE
            || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        const auto geometry = xReply<xcb_get_geometry_reply_t>(x.get(), xcb_get_geometry(x.get(), w),
                                                              xcb_get_geometry_reply);
        // The geometry's x and y are relative to the parent, so the window's origin is translated
        // to root coordinates for comparison with the screen rectangle.
        const auto origin = xReply<xcb_translate_coordinates_reply_t>(
            x.get(), xcb_translate_coordinates(x.get(), w, x.screen()->root, 0, 0), xcb_translate_coordinates_reply);
        if (!geometry || !origin)
            continue;
        const QRect bounds(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        // Only a window at exactly the screen's place and size is accepted; a desktop spanning
        // several screens is skipped.
        if (bounds != rect)
            continue;
        const auto layout = pixelLayout(x, geometry->depth, attributes->visual);
        if (!layout)
            continue;
        // GetImage on a window takes the window's own coordinates, so reading starts at (0, 0).
        QImage image = readImage(x, w, QRect(QPoint(0, 0), rect.size()), *layout);
        if (!image.isNull())
            return image;
    }
    return {};
}

// The background pixmap tiles the root from its origin; the screen's part of it.
QImage captureRootPixmap(const XConnection& x, const QRect& rect)
{
    const xcb_window_t root = x.screen()->root;
    // _XROOTPMAP_ID is tried first. If its pixmap is missing or cannot be read, the loop falls
    // through to ESETROOT_PMAP_ID.
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        const auto ids = x.property32(root, x.atom(name), XCB_ATOM_PIXMAP, 1);
        if (ids.empty() || ids.front() == XCB_PIXMAP_NONE)
            continue;
        const xcb_pixmap_t pixmap = ids.front();
        const auto geometry = xReply<xcb_get_geometry_reply_t>(x.get(), xcb_get_geometry(x.get(), pixmap),
                                                              xcb_get_geometry_reply);
        // A pixmap that vanished or has an empty size is skipped.
        if (!geometry || geometry->width == 0 || geometry->height == 0)
            continue;
        // A pixmap has no visual of its own, so visual 0 lets pixelLayout pick the screen's
        // true-colour visual of the pixmap's depth for the masks.
        const auto layout = pixelLayout(x, geometry->depth, 0);
        if (!layout)
            continue;
        const QRect tile(0, 0, geometry->width, geometry->height);
        // When the pixmap covers the whole screen rectangle, only that part is read.
        if (tile.contains(rect)) {
            QImage image = readImage(x, pixmap, rect, *layout);
            if (!image.isNull())
                return image;
            continue;
        }
        // Otherwise the whole tile is read and repeated. The size checks repeat those in
        // fitsRequest because rect itself is never passed to readImage on this path.
        const QImage whole = readImage(x, pixmap, tile, *layout);
        if (whole.isNull() || rect.isEmpty() || rect.width() > X11WallpaperSource::kMaximumSide
            || rect.height() > X11WallpaperSource::kMaximumSide)
            continue;
        QImage image(rect.size(), QImage::Format_RGB32);
        if (image.isNull())
            continue;
        QPainter painter(&image);
        // Rounds down to a multiple of step, negatives included: floorTo(-5, 4) is -8 and
        // floorTo(5, 4) is 4.
        const auto floorTo = [](int value, int step) { return value - (((value % step) + step) % step); };
        // For example, a tile 1000 wide with rect x 1500 and width 1920 is drawn at 1000, 2000 and
        // 3000, which are offsets -500, 500 and 1500 in the image.
        for (int y = floorTo(rect.y(), tile.height()); y < rect.y() + rect.height(); y += tile.height()) {
            for (int x0 = floorTo(rect.x(), tile.width()); x0 < rect.x() + rect.width(); x0 += tile.width())
                painter.drawImage(QPoint(x0 - rect.x(), y - rect.y()), whole);
        }
        // The painter is ended before the image is returned, so it no longer paints on it.
        painter.end();
        return image;
    }
    return {};
}

} // namespace

X11WallpaperSource::X11WallpaperSource(QByteArray displayName) : m_displayName(std::move(displayName)) {}

void X11WallpaperSource::setExcludedWindows(const QList<quint32>& windows)
{
    // The lock pairs with the copy in captureWithOrigin: exclusions are set from any thread while
    // captures run on workers.
    std::lock_guard lock(m_mutex);
    m_excluded = windows;
}

// The origin of the picture is dropped here.
QImage X11WallpaperSource::capture(const WallpaperDisplay& display) { return captureWithOrigin(display).image; }

X11WallpaperSource::Capture X11WallpaperSource::captureWithOrigin(const WallpaperDisplay& display)
{
    const QRect rect = display.nativeGeometry;
    // Checked before connecting, so an empty or oversized screen costs no connection.
    if (rect.isEmpty() || rect.width() > kMaximumSide || rect.height() > kMaximumSide)
        return {};
    // Each capture uses its own connection, so worker threads never use Qt's connection.
    XConnection x(m_displayName);
    if (!x.isValid())
        return {};
    QList<quint32> excluded;
    {
        std::lock_guard lock(m_mutex);
        // The list is copied under the lock and then used unlocked, so a long capture does not
        // hold the mutex.
        excluded = m_excluded;
    }
    // A desktop window is preferred over the root pixmap.
    if (QImage image = captureDesktopWindow(x, rect, excluded); !image.isNull())
        return {image, Origin::desktopWindow};
    if (QImage image = captureRootPixmap(x, rect); !image.isNull())
        return {image, Origin::rootPixmap};
    return {};
}

} // namespace quill

/*
 * Tests X11WallpaperSource against a real X server, and ScreenCapture and
 * wallpaperDisplayForScreen against FixedSource. XDesktop opens the test's own connection and
 * draws what the source should find: root pixmaps named by _XROOTPMAP_ID or ESETROOT_PMAP_ID, and
 * override-redirect windows, some typed as desktop windows. init creates an XDesktop for every
 * test not named screen..., skipping when no usable display exists. cleanup destroys it, which
 * deletes both root properties and every tracked window and pixmap, so each test starts from a
 * bare root. The X tests check a capture's Origin, size and sample pixels.
 */
#include "TestMain.h"

#include "platform/ui/ScreenCapture.h"
#include "platform/ui/WallpaperSource.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace quill;

namespace {

// A source that answers with a fixed picture and remembers what it was asked for.
class FixedSource final : public WallpaperSource {
public:
    explicit FixedSource(QImage image) : m_image(std::move(image)) {}
    QImage capture(const WallpaperDisplay& display) override
    {
        // Remembers the display of the latest call, so a test can check which display the screen
        // helper asked for.
        asked = display;
        return m_image;
    }
    WallpaperDisplay asked;

private:
    QImage m_image;
};

// The test's own X connection, which draws the desktop that the source then reads.
class XDesktop {
public:
    XDesktop()
    {
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c))
            return;
        screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    }
    // Deletes both root pixmap properties, whichever one a test set, then destroys the tracked
    // windows and frees the tracked pixmaps. sync waits until the server has handled all of this
    // before the connection closes, so the next test's XDesktop sees a bare root.
    ~XDesktop()
    {
        for (xcb_atom_t property : {atom("_XROOTPMAP_ID"), atom("ESETROOT_PMAP_ID")})
            xcb_delete_property(c, screen ? screen->root : 0, property);
        for (xcb_window_t w : windows)
            xcb_destroy_window(c, w);
        for (xcb_pixmap_t p : pixmaps)
            xcb_free_pixmap(c, p);
        sync();
        xcb_disconnect(c);
    }
    // Requires a root of at least 24 bits, so that 24-bit pixel values such as kRed fit its
    // pixels.
    bool isValid() const { return !xcb_connection_has_error(c) && screen && screen->root_depth >= 24; }
    QSize rootSize() const { return {screen->width_in_pixels, screen->height_in_pixels}; }

    // Interns the atom and creates it if it is absent, because only_if_exists is 0. The reply is
    // released with free, as xcb requires, and 0 is returned when no reply comes.
    xcb_atom_t atom(const char* name)
    {
        auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }
    // A round trip: once the input focus reply arrives, the server has processed every earlier
    // request, so another connection such as the source's sees the drawing.
    void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    void fill(xcb_drawable_t drawable, QRect rect, uint32_t pixel)
    {
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, drawable, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t r{int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
                                uint16_t(rect.height())};
        xcb_poly_fill_rectangle(c, drawable, gc, 1, &r);
        xcb_free_gc(c, gc);
    }
    xcb_pixmap_t pixmap(QSize size)
    {
        const xcb_pixmap_t p = xcb_generate_id(c);
        xcb_create_pixmap(c, screen->root_depth, p, screen->root, uint16_t(size.width()), uint16_t(size.height()));
        pixmaps << p;
        return p;
    }
    // Points the root property at p as one 32-bit PIXMAP value, replacing any earlier value, then
    // syncs so the source reads the new one.
    void setRootPixmap(const char* property, xcb_pixmap_t p)
    {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom(property), XCB_ATOM_PIXMAP, 32, 1, &p);
        sync();
    }
    // Creates a mapped, override-redirect child of the root filled with pixel, so no window
    // manager moves or decorates it. With desktopType it is also marked
    // _NET_WM_WINDOW_TYPE_DESKTOP.
    xcb_window_t desktopWindow(QRect rect, uint32_t pixel, bool desktopType = true)
    {
        const xcb_window_t w = xcb_generate_id(c);
        // Values go in the order of their mask bits, back pixel before override redirect, as
        // xcb_create_window expects.
        const uint32_t values[] = {pixel, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, int16_t(rect.x()), int16_t(rect.y()),
                          uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        if (desktopType) {
            const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                                &type);
        }
        xcb_map_window(c, w);
        windows << w;
        sync();
        return w;
    }

    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
    QList<xcb_window_t> windows;
    QList<xcb_pixmap_t> pixmaps;
};

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kGreen = 0x00C000;

WallpaperDisplay displayAt(QRect rect) { return {QStringLiteral("test"), rect, 1}; }

} // namespace

class TestWallpaperSource : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<XDesktop> desktop;

private slots:
    void init()
    {
        // Every test but the ones named "screen..." draws on an X display (xvfb-run gives one).
        if (QByteArray(QTest::currentTestFunction()).startsWith("screen"))
            return;
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (run under xvfb-run)");
        desktop = std::make_unique<XDesktop>();
        if (!desktop->isValid())
            QSKIP("no usable X display");
    }
    void cleanup() { desktop.reset(); }

    // The left half is red and the right half blue. For an odd width the right half gets the extra
    // column: a width of 1025 gives 512 red columns, then 513 blue ones starting at x = 512.
    void rootPixmapSetByTheTestIsFound()
    {
        const QSize root = desktop->rootSize();
        const xcb_pixmap_t p = desktop->pixmap(root);
        desktop->fill(p, QRect(0, 0, root.width() / 2, root.height()), kRed);
        desktop->fill(p, QRect(root.width() / 2, 0, root.width() - root.width() / 2, root.height()), kBlue);
        desktop->setRootPixmap("_XROOTPMAP_ID", p);

        X11WallpaperSource source;
        const auto whole = source.captureWithOrigin(displayAt(QRect(QPoint(), root)));
        QCOMPARE(int(whole.origin), int(X11WallpaperSource::Origin::rootPixmap));
        QCOMPARE(whole.image.size(), root);
        QCOMPARE(whole.image.pixel(5, 5), qRgb(255, 0, 0));
        QCOMPARE(whole.image.pixel(root.width() - 5, root.height() - 5), qRgb(0, 0, 255));

        // A screen covering the right half gets only its own part, at its own size.
        const QRect right(root.width() / 2, 0, root.width() - root.width() / 2, root.height());
        const QImage half = source.capture(displayAt(right));
        QCOMPARE(half.size(), right.size());
        QCOMPARE(half.pixel(0, 0), qRgb(0, 0, 255));
    }

    // A 64 x 64 tile, red in its top-left quarter and blue elsewhere, set as a root pixmap smaller
    // than the root, which the source repeats across the root.
    void smallPixmapTilesTheRoot()
    {
        const xcb_pixmap_t p = desktop->pixmap(QSize(64, 64));
        desktop->fill(p, QRect(0, 0, 64, 64), kBlue);
        desktop->fill(p, QRect(0, 0, 32, 32), kRed);
        desktop->setRootPixmap("_XROOTPMAP_ID", p);

        X11WallpaperSource source;
        // Capture pixel (x, y) comes from root point (32 + x, 32 + y), which reads the tile at
        // ((32 + x) mod 64, (32 + y) mod 64).
        const QImage image = source.capture(displayAt(QRect(32, 32, 100, 100)));
        QCOMPARE(image.size(), QSize(100, 100));
        QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 255));   // root (32, 32): tile (32, 32)
        QCOMPARE(image.pixel(32, 32), qRgb(255, 0, 0)); // root (64, 64): tile (0, 0)
        QCOMPARE(image.pixel(31, 32), qRgb(0, 0, 255)); // root (63, 64): tile (63, 0)
    }

    void stalePixmapFallsBackToTheOtherProperty()
    {
        const QSize root = desktop->rootSize();
        // A pixmap id the server has already freed. It is taken out of pixmaps so the destructor
        // does not free it a second time, while the property still names it.
        const xcb_pixmap_t gone = desktop->pixmap(QSize(8, 8));
        xcb_free_pixmap(desktop->c, gone);
        desktop->pixmaps.removeAll(gone);
        desktop->setRootPixmap("_XROOTPMAP_ID", gone);
        X11WallpaperSource source;
        QVERIFY(source.capture(displayAt(QRect(QPoint(), root))).isNull());

        const xcb_pixmap_t valid = desktop->pixmap(root);
        desktop->fill(valid, QRect(QPoint(), root), kGreen);
        // _XROOTPMAP_ID still names the freed pixmap, so the green picture can only come from
        // falling back to ESETROOT_PMAP_ID.
        desktop->setRootPixmap("ESETROOT_PMAP_ID", valid);
        const QImage image = source.capture(displayAt(QRect(QPoint(), root)));
        QCOMPARE(image.pixel(1, 1), qRgb(0, 0xC0, 0));
    }

    void desktopWindowOfTheScreensSizeComesFirst()
    {
        const QSize root = desktop->rootSize();
        const QRect screenRect(0, 0, root.width() / 2, root.height() / 2);
        const xcb_pixmap_t p = desktop->pixmap(root);
        desktop->fill(p, QRect(QPoint(), root), kRed);
        desktop->setRootPixmap("_XROOTPMAP_ID", p);

        // Off by a pixel, or not of the desktop type: not taken.
        desktop->desktopWindow(screenRect.adjusted(0, 0, 1, 0), kBlue);
        desktop->desktopWindow(screenRect, kBlue, false);
        X11WallpaperSource source;
        QCOMPARE(int(source.captureWithOrigin(displayAt(screenRect)).origin),
                 int(X11WallpaperSource::Origin::rootPixmap));

        // A desktop-type window of exactly the screen's rectangle, mapped after the blue windows
        // and so lying above them. It is chosen over the root pixmap, and the picture is its green
        // background.
        desktop->desktopWindow(screenRect, kGreen);
        const auto found = source.captureWithOrigin(displayAt(screenRect));
        QCOMPARE(int(found.origin), int(X11WallpaperSource::Origin::desktopWindow));
        QCOMPARE(found.image.size(), screenRect.size());
        QCOMPARE(found.image.pixel(10, 10), qRgb(0, 0xC0, 0));
    }

    void launcherWindowNeverShowsInTheCapture()
    {
        const QSize root = desktop->rootSize();
        const xcb_pixmap_t p = desktop->pixmap(root);
        desktop->fill(p, QRect(QPoint(), root), kRed);
        desktop->setRootPixmap("_XROOTPMAP_ID", p);
        const QRect screenRect(QPoint(), root);
        desktop->desktopWindow(screenRect, kGreen);
        // The launcher covers the desktop window; with no compositor its picture would be the launcher's.
        const xcb_window_t launcher = desktop->desktopWindow(screenRect, kBlue, false);

        X11WallpaperSource source;
        // The launcher's id is excluded, so while it covers the desktop window, that window is not
        // read and the root pixmap's red comes back instead.
        source.setExcludedWindows({launcher});
        const auto capture = source.captureWithOrigin(displayAt(screenRect));
        QCOMPARE(int(capture.origin), int(X11WallpaperSource::Origin::rootPixmap));
        QCOMPARE(capture.image.pixel(3, 3), qRgb(255, 0, 0));

        // Once the launcher is unmapped the desktop window can be read.
        xcb_unmap_window(desktop->c, launcher);
        desktop->sync();
        QCOMPARE(int(source.captureWithOrigin(displayAt(screenRect)).origin),
                 int(X11WallpaperSource::Origin::desktopWindow));
    }

    // Earlier tests leave no root property or desktop window behind. Here the whole root, an empty
    // rectangle, a 20000-pixel-wide rectangle and a source on display ":987" each give a null
    // image rather than an error.
    void nothingToFind()
    {
        X11WallpaperSource source;
        QVERIFY(source.capture(displayAt(QRect(QPoint(), desktop->rootSize()))).isNull());
        QVERIFY(source.capture(displayAt(QRect())).isNull());
        QVERIFY(source.capture(displayAt(QRect(0, 0, 20000, 10))).isNull());
        X11WallpaperSource unreachable(":987");
        QVERIFY(unreachable.capture(displayAt(QRect(0, 0, 10, 10))).isNull());
    }

    // --- the parts that need no X display ---

    void screenMissingGivesNoPicture()
    {
        FixedSource source(QImage(4, 4, QImage::Format_RGB32));
        QVERIFY(ScreenCapture::desktopPictureForScreen(nullptr, source).isNull());
        QCOMPARE(wallpaperDisplayForScreen(nullptr), WallpaperDisplay{});
    }

    // FixedSource answers with a 10 x 5 picture. The helper asks for the primary screen's display,
    // then returns the picture resized to that display's nativeGeometry size and tagged with the
    // screen's device pixel ratio.
    void screenPictureIsSizedToItsOwnScreen()
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        QImage small(10, 5, QImage::Format_RGB32);
        small.fill(Qt::darkCyan);
        FixedSource source(small);
        const QImage picture = ScreenCapture::desktopPictureForScreen(screen, source);
        const WallpaperDisplay display = wallpaperDisplayForScreen(screen);
        QCOMPARE(source.asked, display);
        QCOMPARE(picture.size(), display.nativeGeometry.size());
        QCOMPARE(picture.devicePixelRatio(), screen->devicePixelRatio());
    }

    void screenWithoutPictureGivesNone()
    {
        FixedSource source{QImage()};
        QVERIFY(ScreenCapture::desktopPictureForScreen(QGuiApplication::primaryScreen(), source).isNull());
    }

    void screensOffX11HaveNoCaptureSupport()
    {
        // The offscreen platform's screens are no X11 desktop, even with an X display around.
        const bool onX11 = QGuiApplication::platformName() == QLatin1String("xcb");
        // systemDefault gives an X11WallpaperSource only under the xcb platform plugin, and a
        // NoWallpaperSource otherwise; each call's result is checked by its dynamic type.
        QCOMPARE(bool(dynamic_cast<X11WallpaperSource*>(WallpaperSource::systemDefault().get())), onX11);
        QCOMPARE(bool(dynamic_cast<NoWallpaperSource*>(WallpaperSource::systemDefault().get())), !onX11);
    }
};

QUILLSPAN_TEST_MAIN(TestWallpaperSource)
#include "tst_WallpaperSource.moc"

// The built program end to end, on an X display of the test's own with an EWMH window manager (openbox) and a
// fixture system root: a second start toggles the launcher, the window covers the screen, a click beside the icons
// or Escape closes it and the focus returns to the window that had it, a click on an application starts that
// bundle's executable, a SIGTERM right after a change of the layout leaves the change in the state file, and one
// while the icons of the whole layout are still being drawn ends the program cleanly.

#include "AppBundleFixture.h"
#include "IcnsFixture.h"
#include "TestMain.h"
#include "VirtualDisplay.h"

#include "platform/UserDefaults.h"
#include "platform/ui/RunningApplications.h"
#include "platform/ui/XConnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <csignal>
#include <cstdlib>

using namespace quill;
using quill::test::AppBundleFixture;
using quill::test::VirtualDisplay;

namespace {

const QColor kAlphaColor(255, 0, 255);
const QColor kGammaColor(0, 255, 255);

QString markerPath() { return quill::test::isolatedDirectory() + QStringLiteral("/started.txt"); }

AppBundleFixture bundle(const QString& name, const QColor& color)
{
    AppBundleFixture fixture;
    fixture.fileName = name;
    fixture.bundleIdentifier = QStringLiteral("com.example.") + name.toLower();
    fixture.bundleName = name;
    fixture.iconFile = QStringLiteral("AppIcon.png");
    fixture.iconColor = color;
    fixture.iconSize = 256;
    fixture.executable = name;
    fixture.script = QStringLiteral("#!/bin/sh\necho \"$0\" >> '%1'\n").arg(markerPath()).toUtf8();
    return fixture;
}

bool waitUntil(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        if (condition())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return condition();
}

// The test's own client of the display: it reads the window manager's state, plays the user (XTest) and the
// editor that had the focus before the launcher.
class Desktop {
public:
    explicit Desktop(const QByteArray& display) : x(display), applications(display) {}

    quint32 activeWindow()
    {
        const auto values = x.property32(x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
        return values.empty() ? 0 : values.front();
    }

    // The mapped managed window of a process, or 0.
    quint32 shownWindowOf(qint64 pid)
    {
        for (uint32_t window : x.property32(x.root(), x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 1024)) {
            const auto pids = x.property32(window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
            if (pids.empty() || pids.front() != pid)
                continue;
            const auto attributes = xReply<xcb_get_window_attributes_reply_t>(
                x.get(), xcb_get_window_attributes(x.get(), window), xcb_get_window_attributes_reply);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                return window;
        }
        return 0;
    }

    QRect frameOf(quint32 window)
    {
        const auto geometry =
            xReply<xcb_get_geometry_reply_t>(x.get(), xcb_get_geometry(x.get(), window), xcb_get_geometry_reply);
        const auto origin = xReply<xcb_translate_coordinates_reply_t>(
            x.get(), xcb_translate_coordinates(x.get(), window, x.root(), 0, 0), xcb_translate_coordinates_reply);
        if (!geometry || !origin)
            return {};
        return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    }

    void click(QPoint point)
    {
        xcb_test_fake_input(x.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x.root(), int16_t(point.x()),
                            int16_t(point.y()), 0);
        xcb_test_fake_input(x.get(), XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(x.get(), XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(x.get());
    }

    void pressKey(xcb_keysym_t symbol)
    {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(x.get());
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, symbol);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        xcb_test_fake_input(x.get(), XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(x.get(), XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(x.get());
    }

    // The centre of the pixels of exactly this colour on the screen, if any.
    std::optional<QPoint> findColour(const QColor& colour)
    {
        const xcb_screen_t* screen = x.screen();
        const int width = screen->width_in_pixels;
        const int height = screen->height_in_pixels;
        qint64 sx = 0, sy = 0, n = 0;
        for (int top = 0; top < height; top += 120) {
            const int rows = std::min(120, height - top);
            const auto image = xReply<xcb_get_image_reply_t>(
                x.get(), xcb_get_image(x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), 0, int16_t(top), uint16_t(width),
                                       uint16_t(rows), ~0u),
                xcb_get_image_reply);
            if (!image || image->depth != 24)
                return std::nullopt;
            const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
            const uint32_t wanted = colour.rgb() & 0xffffff;
            for (int y = 0; y < rows; ++y)
                for (int x0 = 0; x0 < width; ++x0)
                    if ((pixels[y * width + x0] & 0xffffff) == wanted) {
                        sx += x0;
                        sy += top + y;
                        ++n;
                    }
        }
        if (n < 100)
            return std::nullopt;
        return QPoint(int(sx / n), int(sy / n));
    }

    XConnection x;
    X11RunningApplications applications;
};

} // namespace

class QuillspanProgramTest : public QObject {
    Q_OBJECT

    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<Desktop> desktop;
    QProcess editorProcess;
    quint32 editor = 0;
    QProcessEnvironment environment;
    QProcess program;

    QString systemRoot() const { return quill::test::systemRoot(); }
    QString stateFile() const
    {
        return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quillspan/launchpad_state.json");
    }

    int runSecondStart(const QProcessEnvironment& secondEnvironment)
    {
        QProcess second;
        second.setProcessEnvironment(secondEnvironment);
        second.start(QString::fromLocal8Bit(qgetenv("QUILLSPAN_PROGRAM")));
        if (!second.waitForFinished(20000))
            return -1;
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }
    int runSecondStart() { return runSecondStart(environment); }
    quint32 launcherWindow() { return desktop->shownWindowOf(program.processId()); }

    // A second start opens the launcher; once it has the focus and shows its icons, Escape closes it.
    void openAndCloseWithEscape()
    {
        QCOMPARE(runSecondStart(), 0);
        QVERIFY(waitUntil([&] { return launcherWindow() != 0; }));
        const quint32 window = launcherWindow();
        QVERIFY(waitUntil([&] { return desktop->activeWindow() == window; }));
        QVERIFY(waitUntil([&] { return desktop->findColour(kAlphaColor).has_value(); }));
        desktop->pressKey(0xff1b); // Escape
        QVERIFY(waitUntil([&] { return launcherWindow() == 0; }));
    }

private slots:
    void initTestCase()
    {
        display = std::make_unique<VirtualDisplay>();
        if (!display->problem().isEmpty())
            QSKIP(qPrintable(display->problem()));
        desktop = std::make_unique<Desktop>(display->name());

        QVERIFY(!bundle(QStringLiteral("Alpha"), kAlphaColor).writeTo(systemRoot() + "/Applications").isEmpty());
        QVERIFY(!bundle(QStringLiteral("Beta"), QColor(20, 120, 40)).writeTo(systemRoot() + "/Applications").isEmpty());
        {
            UserDefaults defaults(UserDefaults::standardFilePath());
            defaults.setBool(QStringLiteral("launchpad.hasCompletedOnboarding"), true);
            QVERIFY(defaults.synchronize());
        }

        // The editor had the focus before the launcher.
        editorProcess.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        QVERIFY(editorProcess.waitForStarted());
        editor = quill::test::mapClientWindow(desktop->x, editorProcess.processId(), "Editor");
        QVERIFY(waitUntil([&] {
            desktop->applications.activate(RunningApplication{0, editor, {}});
            return desktop->activeWindow() == editor;
        }));

        environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display->name()));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.start(QString::fromLocal8Bit(qgetenv("QUILLSPAN_PROGRAM")));
        QVERIFY(program.waitForStarted());
        // It shows itself a second after the start.
        QVERIFY(waitUntil([&] { return launcherWindow() != 0; }, 20000));
    }

    void cleanupTestCase()
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
        editorProcess.kill();
        editorProcess.waitForFinished();
    }

    void theWindowCoversTheScreenAndHasTheFocus()
    {
        const quint32 window = launcherWindow();
        QVERIFY(window);
        QCOMPARE(desktop->frameOf(window), QRect(0, 0, 1920, 1080));
        QVERIFY(waitUntil([&] { return desktop->activeWindow() == window; }));
    }

    void aClickBesideTheIconsClosesAndTheFocusReturns()
    {
        QVERIFY(launcherWindow());
        QVERIFY(waitUntil([&] { return desktop->findColour(kAlphaColor).has_value(); }));
        desktop->click(QPoint(60, 1000));
        QVERIFY(waitUntil([&] { return launcherWindow() == 0; }));
        QVERIFY(waitUntil([&] { return desktop->activeWindow() == editor; }));
    }

    void aSecondStartToggles()
    {
        QCOMPARE(runSecondStart(), 0);
        QVERIFY(waitUntil([&] { return launcherWindow() != 0; }));
        QCOMPARE(runSecondStart(), 0);
        QVERIFY(waitUntil([&] { return launcherWindow() == 0; }));
        QVERIFY(waitUntil([&] { return desktop->activeWindow() == editor; }));
        QCOMPARE(program.state(), QProcess::Running);
    }

    // A second start hands over before it opens the display: it needs none.
    void aSecondStartNeedsNoDisplay()
    {
        QProcessEnvironment withoutDisplay = environment;
        withoutDisplay.remove(QStringLiteral("DISPLAY"));
        QCOMPARE(runSecondStart(withoutDisplay), 0);
        QVERIFY(waitUntil([&] { return launcherWindow() != 0; }));
        QCOMPARE(runSecondStart(withoutDisplay), 0);
        QVERIFY(waitUntil([&] { return launcherWindow() == 0; }));
        QVERIFY(waitUntil([&] { return desktop->activeWindow() == editor; }));
    }

    void escapeClosesAndTheFocusReturns()
    {
        openAndCloseWithEscape();
        QVERIFY(waitUntil([&] { return desktop->activeWindow() == editor; }));
    }

    void aClickStartsTheBundlesExecutable()
    {
        QCOMPARE(runSecondStart(), 0);
        std::optional<QPoint> alpha;
        QVERIFY(waitUntil([&] { return (alpha = desktop->findColour(kAlphaColor)).has_value(); }));
        // Once the zoom has settled the icon stays where it is.
        QThread::msleep(400);
        alpha = desktop->findColour(kAlphaColor);
        QVERIFY(alpha);
        desktop->click(*alpha);
        // The script may have made its file without having written it yet.
        QVERIFY(waitUntil([&] {
            QFile marker(markerPath());
            return marker.open(QIODevice::ReadOnly) &&
                marker.readAll().trimmed().endsWith("/Alpha.app/Contents/MacOS/Alpha");
        }));
        // Launching closes the launcher.
        QVERIFY(waitUntil([&] { return launcherWindow() == 0; }));
    }

    void aWindowWithoutAProcessIdComesToTheFrontAndGetsTheFocusBack()
    {
        // Tk and some Java programs set no _NET_WM_PID; their windows are other applications all the same.
        const quint32 tool = quill::test::mapClientWindow(desktop->x, 0, "Wish");
        QVERIFY(waitUntil([&] {
            desktop->applications.activate(RunningApplication{0, tool, {}});
            return desktop->activeWindow() == tool;
        }));
        openAndCloseWithEscape();
        QVERIFY(waitUntil([&] { return desktop->activeWindow() == tool; }));

        // Coming to the front while the launcher shows hides it.
        QCOMPARE(runSecondStart(), 0);
        QVERIFY(waitUntil([&] { return desktop->activeWindow() == launcherWindow() && launcherWindow() != 0; }));
        // Asked again until it takes: on a loaded machine the first request can come while the launcher still
        // takes the focus for its show.
        QVERIFY(waitUntil([&] {
            desktop->applications.activate(RunningApplication{0, tool, {}});
            return launcherWindow() == 0;
        }));
        QCOMPARE(desktop->activeWindow(), tool);
        xcb_destroy_window(desktop->x.get(), tool);
        xcb_flush(desktop->x.get());
    }

    void sigtermKeepsTheLatestLayout()
    {
        // A newly installed application joins the layout a few seconds after the launcher shows; it is not saved
        // until the program ends.
        QVERIFY(!bundle(QStringLiteral("Gamma"), kGammaColor).writeTo(systemRoot() + "/Applications").isEmpty());
        QCOMPARE(runSecondStart(), 0);
        QVERIFY(waitUntil([&] { return desktop->findColour(kGammaColor).has_value(); }, 30000));
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QFile state(stateFile());
        QVERIFY(state.open(QIODevice::ReadOnly));
        QVERIFY(state.readAll().contains("com.example.gamma"));
    }

    // A fresh start imports a layout of a few hundred applications and draws all their icons on workers; quitting
    // meanwhile stops and waits for them before the application object (and what they paint with) goes.
    void quitDuringTheWholeLayoutPreloadEndsCleanly()
    {
        // Large pictures, so that drawing them all takes a while; written as they are, since encoding so many
        // would take longer than the program's drawing.
        const QByteArray icon = test::pngFile(1024, QColor(90, 90, 200));
        for (int i = 0; i < 250; ++i) {
            AppBundleFixture fixture;
            fixture.fileName = QStringLiteral("Many%1").arg(i);
            fixture.bundleIdentifier = QStringLiteral("com.example.many%1").arg(i);
            fixture.bundleName = fixture.fileName;
            fixture.extraInfo.insert(QStringLiteral("CFBundleIconFile"), QStringLiteral("AppIcon.png"));
            const QString path = fixture.writeTo(systemRoot() + "/Applications");
            QVERIFY(!path.isEmpty());
            QDir().mkpath(path + "/Contents/Resources");
            QFile file(path + "/Contents/Resources/AppIcon.png");
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(icon) == icon.size());
        }
        for (const int delay : {0, 200, 500}) {
            QFile::remove(stateFile()); // so that the whole layout is imported, and drawn, at the start
            QProcess quitting;
            quitting.setProcessEnvironment(environment);
            quitting.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            quitting.setStandardOutputFile(QProcess::nullDevice());
            quitting.start(QString::fromLocal8Bit(qgetenv("QUILLSPAN_PROGRAM")));
            QVERIFY(quitting.waitForStarted());
            QVERIFY(waitUntil([&] { return desktop->shownWindowOf(quitting.processId()) != 0; }, 20000));
            QThread::msleep(delay);
            ::kill(pid_t(quitting.processId()), SIGTERM);
            QVERIFY(quitting.waitForFinished(20000));
            QCOMPARE(quitting.exitStatus(), QProcess::NormalExit);
            QCOMPARE(quitting.exitCode(), 0);
        }
    }
};

QUILLSPAN_TEST_MAIN(QuillspanProgramTest)
#include "tst_QuillspanProgram.moc"

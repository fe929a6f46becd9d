// The built program end to end, on an X display of the test's own with an EWMH window manager (openbox) and a
// fixture system root: a second start toggles the launcher, the window covers the screen, a click beside the icons
// or Escape closes it and the focus returns to the window that had it, a click on an application starts that
// bundle's executable, a quitting signal (TERM, INT or HUP) right after a change of the layout leaves the change in
// the state file, a SIGTERM when the data or the settings folder cannot be written says so on standard error (a quit
// from the launcher's menu in an alert, before which the program's work ends: no launcher, no more writes),
// a quit's alert that the user minimised comes back at a second start, by the shortcut or at the hot corner, and a
// first start's onboarding at a second start, settings that
// could not be written reach their file once their folder is back, a SIGTERM while the icons of the whole layout
// are still being drawn ends the program cleanly, a pinch chosen where no touchpad can be read is said
// to be off, an application of the layout that the first start imported keeps its place while an update leaves
// its Info.plist unreadable, an installer's "-install" beside the running program drops none of its settings nor
// has any of its own dropped, a settings file that cannot be opened is told and left for the next start, settings
// damaged before the start make no first start, a shortcut in settings read late is bound then, a damaged layout is
// kept aside once whatever the starts, files in folders that cannot be flushed are saved all the same, a layout that
// cannot be opened for one start stays and is back at the next, a layout that cannot be read is told with the name
// it was kept under, a layout copied in slowly while saves are tried again is taken in, not undone, a layout
// restored while the program runs is what the file holds after the quit, a restore under way as the program
// starts ends whole under the name it was kept under and is then told as a layout, and whatever a second process
// does to the layout file around a hide (a touch, a chmod, a hard link, a cut copy or a restore copied over it, a
// file that could not be opened at the start) neither the hide nor the layout held is lost at the quit; and a
// settings file damaged while the program runs is replaced by all it holds at the quit (a link staying a link),
// where no other start of the program sets it aside, and an installer's code stored while a replacement is tried
// again stays.

#include "AppBundleFixture.h"
#include "HostileFiles.h"
#include "IcnsFixture.h"
#include "LaunchpadDatabaseBuilder.h"
#include "TestMain.h"
#include "VirtualDisplay.h"

#include "launcher/GridMetrics.h"
#include "model/LauchpadItemManager.h"
#include "platform/OutsideFile.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/ui/RunningApplications.h"
#include "platform/ui/XConnection.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QTimeZone>

#include <csignal>
#include <optional>
#include <cstring>
#include <unistd.h>

using namespace quill;
using quill::test::AppBundleFixture;
using quill::test::VirtualDisplay;

namespace {

const QColor kAlphaColor(255, 0, 255);
const QColor kGammaColor(0, 255, 255);
// The caution sign of the launcher's notice of saves that fail.
const QColor kCautionColor(255, 196, 0);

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

// A saved layout as a short outline: pages in [], folders as Title{pages}, applications by the last part of
// their bundle identifier.
QString outlineOf(const std::vector<LauchpadItem>& items)
{
    QStringList words;
    for (const LauchpadItem& item : items) {
        if (const auto* app = item.appInfo())
            words << app->bundleID.section(QLatin1Char('.'), -1);
        else if (const auto* page = std::get_if<LauchpadItem::Page>(&item.content()))
            words << QLatin1Char('[') + outlineOf(page->items) + QLatin1Char(']');
        else if (const auto* folder = std::get_if<LauchpadItem::Folder>(&item.content()))
            words << item.title().value_or(QString()) + QLatin1Char('{') + outlineOf(folder->pages) + QLatin1Char('}');
    }
    return words.join(QLatin1Char(' '));
}

// The ways into the program that the user has.
enum class WayIn { secondStart, shortcut, hotCorner };

// The keys of Ctrl+Alt+L, and that shortcut as the settings hold it.
constexpr std::uint32_t controlKey = 0xffe3, altKey = 0xffe9;
QVariantMap controlAltL()
{
    return {{QStringLiteral("key"), qint64(Qt::Key_L)},
            {QStringLiteral("modifiers"), qint64((Qt::ControlModifier | Qt::AltModifier).toInt())}};
}

// Called on every turn of a wait (the test notes what it sees there).
std::function<void()> g_observe;

// Waits at most `milliseconds` of a plain build, longer under the sanitizers: the program under test starts, reads
// and writes as much slower as the test does.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds * quill::test::slowdown) {
        if (g_observe)
            g_observe();
        if (condition())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return condition();
}

// A started program that is ended, whatever happens, when its owner goes: a test that fails half-way leaves
// nothing running that the next test would find (a second start would only toggle it).
class OwnedProgram {
public:
    // `channels`: the program's standard error goes to the test's (forwarded) and its standard output nowhere, or
    // both are kept to be read.
    // `heldToPermissionBits`: the program obeys files' permission bits even as root (see
    // holdProgramsStartedHereToPermissionBits); where the system refuses that, it ends with status 126 at once.
    explicit OwnedProgram(const QProcessEnvironment& environment,
                          QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel,
                          bool heldToPermissionBits = false)
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(channels);
        if (channels == QProcess::ForwardedErrorChannel)
            process.setStandardOutputFile(QProcess::nullDevice());
        if (heldToPermissionBits)
            process.setChildProcessModifier([] {
                if (!quill::test::holdProgramsStartedHereToPermissionBits())
                    ::_exit(126);
            });
        process.start(QString::fromLocal8Bit(qgetenv("QUILLSPAN_PROGRAM")));
    }
    ~OwnedProgram()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    OwnedProgram(const OwnedProgram&) = delete;
    OwnedProgram& operator=(const OwnedProgram&) = delete;

    QProcess process;
};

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

    // The mapped managed windows of a process.
    QList<quint32> shownWindowsOf(qint64 pid)
    {
        QList<quint32> shown;
        for (uint32_t window : x.property32(x.root(), x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 1024)) {
            const auto pids = x.property32(window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
            if (pids.empty() || pids.front() != pid)
                continue;
            const auto attributes = xReply<xcb_get_window_attributes_reply_t>(
                x.get(), xcb_get_window_attributes(x.get(), window), xcb_get_window_attributes_reply);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                shown << window;
        }
        return shown;
    }
    // The first of them, or 0.
    quint32 shownWindowOf(qint64 pid)
    {
        const QList<quint32> shown = shownWindowsOf(pid);
        return shown.isEmpty() ? 0 : shown.front();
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

    void click(QPoint point) { quill::test::fakeClick(x, point); }
    void pressKey(xcb_keysym_t symbol) { quill::test::fakeKeyTap(x, symbol); }

    // The screen as it shows now; null when it cannot be read.
    QImage screenshot()
    {
        const xcb_screen_t* screen = x.screen();
        const int width = screen->width_in_pixels;
        const int height = screen->height_in_pixels;
        QImage picture(width, height, QImage::Format_RGB32);
        for (int top = 0; top < height; top += 120) {
            const int rows = std::min(120, height - top);
            const auto image = xReply<xcb_get_image_reply_t>(
                x.get(), xcb_get_image(x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), 0, int16_t(top), uint16_t(width),
                                       uint16_t(rows), ~0u),
                xcb_get_image_reply);
            if (!image || image->depth != 24)
                return {};
            const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
            for (int y = 0; y < rows; ++y)
                std::memcpy(picture.scanLine(top + y), pixels + std::size_t(y) * std::size_t(width),
                            std::size_t(width) * sizeof(uint32_t));
        }
        return picture;
    }

    // The centre of the pixels of exactly this colour on the screen, if any.
    std::optional<QPoint> findColour(const QColor& colour)
    {
        const QImage picture = screenshot();
        if (picture.isNull())
            return std::nullopt;
        const uint32_t wanted = colour.rgb() & 0xffffff;
        qint64 sx = 0, sy = 0, n = 0;
        for (int y = 0; y < picture.height(); ++y) {
            const auto* line = reinterpret_cast<const uint32_t*>(picture.constScanLine(y));
            for (int x0 = 0; x0 < picture.width(); ++x0)
                if ((line[x0] & 0xffffff) == wanted) {
                    sx += x0;
                    sy += y;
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
    std::unique_ptr<OwnedProgram> program;
    // What the waits saw of the windows, as it changed, for a failure's report.
    QElapsedTimer clock;
    QStringList seen;
    QString lastSeen;
    quint32 tool = 0;

    QString systemRoot() const { return quill::test::systemRoot(); }
    QString stateFile() const
    {
        return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quillspan/launchpad_state.json");
    }
    // Where the program listens without a runtime folder.
    QString socketFile() const
    {
        return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quillspan/com.zentrova.Quillspan.socket");
    }

    QString nameOf(quint32 window) const
    {
        if (window == 0)
            return QStringLiteral("none");
        if (window == editor)
            return QStringLiteral("the editor");
        if (window == tool && tool != 0)
            return QStringLiteral("the tool");
        return QStringLiteral("0x") + QString::number(window, 16);
    }
    void noteWindowStates()
    {
        const quint32 shown = program ? launcherWindow() : 0;
        const quint32 front = desktop->activeWindow();
        const QString now = QStringLiteral("launcher %1, in front: %2")
                                .arg(shown ? QStringLiteral("shown (0x%1)").arg(shown, 0, 16) : QStringLiteral("hidden"),
                                     front != 0 && front == shown ? QStringLiteral("the launcher") : nameOf(front));
        if (now != lastSeen)
            seen << QStringLiteral("%1 ms: %2").arg(clock.elapsed(), 6).arg(lastSeen = now);
    }

    // The environment of a start under `home`, with a data folder of its own either way (the running program's lock
    // is in the test's) and, for `settings`, a settings folder of its own.
    QProcessEnvironment environmentOfItsOwn(const QString& home, bool settings) const
    {
        QProcessEnvironment own = environment;
        own.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        if (settings)
            own.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        return own;
    }
    // The settings file of such an environment with a settings folder of its own, holding those of a user who went
    // through the onboarding and `values`; empty when it could not be written.
    static QString settingsOfItsOwn(const QString& home, const QVariantMap& values)
    {
        const QString path = programFolder(home, true) + QStringLiteral("/com.zentrova.Quillspan.plist");
        UserDefaults defaults(path);
        defaults.setBool(QStringLiteral("launchpad.hasCompletedOnboarding"), true);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            defaults.setObject(it.key(), *it);
        return defaults.synchronize() ? path : QString();
    }
    // The program's folder in such an environment: its settings', or its data's (the layout's).
    static QString programFolder(const QString& home, bool settings)
    {
        return home + (settings ? QStringLiteral("/config/Quillspan") : QStringLiteral("/data/Quillspan"));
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

    // Goes through the onboarding window of a first start with Return, to its end; whether it ended.
    bool finishOnboarding(qint64 pid)
    {
        quint32 onboarding = 0;
        if (!waitUntil([&] { return (onboarding = desktop->shownWindowOf(pid)) != 0; }, 20000)
            || !waitUntil([&] { return desktop->activeWindow() == onboarding; }))
            return false;
        for (int step = 0; step < 3; ++step) {
            QThread::msleep(700);
            desktop->pressKey(0xff0d); // Return
        }
        return waitUntil([&] { return desktop->shownWindowOf(pid) != onboarding; }, 20000);
    }
    quint32 launcherWindow() { return desktop->shownWindowOf(program->process.processId()); }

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

    // A program of its own over a data folder (and a settings folder) of this test's, held to permission bits; its
    // standard output and error are kept. Its settings are those of a user who went through the onboarding, from
    // before the program kept its first start's date: a start writes them.
    struct Start {
        QString data;     // the data folder: launchpad_state.json
        QString settings; // the settings file
        std::unique_ptr<OwnedProgram> owned;
        QString output, errors;
    };
    Start startIn(const QString& name)
    {
        const QString home = quill::test::isolatedDirectory() + QLatin1Char('/') + name;
        Start start{home + QStringLiteral("/data/Quillspan"),
                    home + QStringLiteral("/config/Quillspan/com.zentrova.Quillspan.plist"), nullptr, {}, {}};
        QDir().mkpath(start.data);
        UserDefaults defaults(start.settings);
        defaults.setBool(QStringLiteral("launchpad.hasCompletedOnboarding"), true);
        if (!defaults.synchronize())
            start.errors = QStringLiteral("cannot write ") + start.settings;
        return start;
    }
    // The environment of its starts: a second start with it reaches the running one.
    QProcessEnvironment environmentOf(const Start& start) const
    {
        QProcessEnvironment own = environment;
        own.insert(QStringLiteral("XDG_DATA_HOME"), QFileInfo(start.data).absolutePath());
        own.insert(QStringLiteral("XDG_CONFIG_HOME"), QFileInfo(start.settings).absolutePath() + QStringLiteral("/.."));
        return own;
    }
    // Starts it; whether its launcher showed.
    bool run(Start& start)
    {
        start.owned = std::make_unique<OwnedProgram>(environmentOf(start), QProcess::SeparateChannels, true);
        QProcess& process = start.owned->process;
        return process.waitForStarted()
            && waitUntil([&] { return desktop->shownWindowOf(process.processId()) != 0; }, 20000);
    }
    // Ends it as a SIGTERM does (its quit saves); whether it ended so.
    bool end(Start& start)
    {
        QProcess& process = start.owned->process;
        ::kill(pid_t(process.processId()), SIGTERM);
        const bool ended = process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit;
        start.output += QString::fromUtf8(process.readAllStandardOutput());
        start.errors += QString::fromLocal8Bit(process.readAllStandardError());
        start.owned.reset();
        return ended;
    }
    // Starts a second process that puts `backup` (of `size` bytes) at `state` as a restore on a slow disk does: what
    // is there goes (a link is not written through), and the copy comes through one open file, in `pieces` pieces,
    // each followed by a pause of `pause` seconds.
    static void restoreInPieces(QProcess& restore, const QString& backup, qint64 size, const QString& state, int pieces,
                                const QString& pause)
    {
        restore.start(QStringLiteral("sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("rm -f \"$1\" && exec 3>\"$1\" && for i in $(seq 0 %1); do "
                                      "dd if=\"$2\" bs=%2 skip=$i count=1 status=none >&3; sleep %3; done")
                           .arg(pieces - 1)
                           .arg((size + pieces - 1) / pieces)
                           .arg(pause),
                       QStringLiteral("restore"), state, backup});
    }
    // What the data folder holds besides the program's lock and its socket.
    static QStringList entriesOf(const QString& folder)
    {
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeIf([](const QString& name) { return name.startsWith(QStringLiteral("com.zentrova.Quillspan.")); });
        return names;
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
        // No runtime folder, and another user has taken the name of a folder in the temporary folder that the
        // program might use (a link to a folder open to all): every second start below still reaches the first.
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        const QString temp = quill::test::isolatedDirectory() + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(temp + QStringLiteral("/open")));
        QVERIFY(QFile::setPermissions(temp + QStringLiteral("/open"), QFileDevice::Permissions(0x7777)));
        QVERIFY(QFile::link(temp + QStringLiteral("/open"),
                            temp + QStringLiteral("/com.zentrova.Quillspan.") + QString::number(::geteuid())));
        environment.insert(QStringLiteral("TMPDIR"), temp);
        program = std::make_unique<OwnedProgram>(environment);
        QVERIFY(program->process.waitForStarted());
        // It shows itself a second after the start.
        QVERIFY(waitUntil([&] { return launcherWindow() != 0; }, 20000));
    }

    void cleanupTestCase()
    {
        program.reset();
        editorProcess.kill();
        editorProcess.waitForFinished();
    }

    void init()
    {
        g_observe = [this] { noteWindowStates(); };
        seen.clear();
        lastSeen.clear();
        clock.start();
    }

    // A failure tells what the test saw: the windows' states as they changed, and the screen at the end (the
    // program's own output is in the test's, forwarded as it came).
    void cleanup()
    {
        g_observe = nullptr;
        if (!QTest::currentTestFailed() || !desktop)
            return;
        noteWindowStates();
        const QString picture = QDir::current().absoluteFilePath(
            QStringLiteral("tst_QuillspanProgram-%1.png").arg(QString::fromLatin1(QTest::currentTestFunction())));
        const bool saved = desktop->screenshot().save(picture);
        qWarning().noquote() << "The windows as the test saw them:\n " << seen.join(QStringLiteral("\n  "))
                             << "\nThe screen at the end:" << (saved ? picture : QStringLiteral("(not saved)"));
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
        QCOMPARE(program->process.state(), QProcess::Running);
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

    // A start that finds the user's lock taken but nobody answering (here: the socket moved away) never runs beside
    // the first: it ends with status 1, and the running one goes on.
    void aStartThatCannotReachTheRunningOneEnds()
    {
        QVERIFY(QFileInfo(socketFile()).exists());
        const QString away = socketFile() + QStringLiteral(".away");
        QVERIFY(QFile::rename(socketFile(), away));
        const auto putBack = qScopeGuard([&] { QFile::rename(away, socketFile()); });
        QCOMPARE(runSecondStart(), 1);
        QCOMPARE(program->process.state(), QProcess::Running);
        QCOMPARE(launcherWindow(), quint32(0));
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
        tool = quill::test::mapClientWindow(desktop->x, 0, "Wish");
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

    // The window manager hands the front on (here: from a window that goes away) only after the launcher was asked
    // to show: that change was under way before the show, it is no other application coming to the front, and the
    // launcher stays.
    void aShowDuringTheWindowManagersEarlierChangeStays()
    {
        const qint64 windowManager = display->windowManagerProcessId();
        QVERIFY(windowManager > 0);
        tool = quill::test::mapClientWindow(desktop->x, 0, "Wish");
        QVERIFY(waitUntil([&] {
            desktop->applications.activate(RunningApplication{0, tool, {}});
            return desktop->activeWindow() == tool;
        }));
        QCOMPARE(::kill(pid_t(windowManager), SIGSTOP), 0);
        auto resume = qScopeGuard([windowManager] { ::kill(pid_t(windowManager), SIGCONT); });
        xcb_destroy_window(desktop->x.get(), tool);
        xcb_flush(desktop->x.get());
        QCOMPARE(runSecondStart(), 0);
        // The launcher asks for its window while the window manager is held up.
        QThread::msleep(500);
        resume.dismiss();
        ::kill(pid_t(windowManager), SIGCONT);
        QVERIFY(waitUntil([&] { return launcherWindow() != 0 && desktop->activeWindow() == launcherWindow(); }));
        QVERIFY(!waitUntil([&] { return launcherWindow() == 0; }, 1500));
        desktop->pressKey(0xff1b); // Escape
        QVERIFY(waitUntil([&] { return launcherWindow() == 0; }));
    }

    // Whichever signal ends the program (a hangup: its terminal or session closed), it ends through its event loop
    // and saves as a quit does.
    void aQuittingSignalKeepsTheLatestLayout_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("application");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("TERM") << int(SIGTERM) << "Gamma" << kGammaColor;
        QTest::newRow("INT") << int(SIGINT) << "Delta" << QColor(255, 160, 0);
        QTest::newRow("HUP") << int(SIGHUP) << "Epsilon" << QColor(120, 0, 255);
    }
    void aQuittingSignalKeepsTheLatestLayout()
    {
        QFETCH(int, signal);
        QFETCH(QString, application);
        QFETCH(QColor, colour);
        // A newly installed application joins the layout a few seconds after the launcher shows; it is not saved
        // until the program ends.
        // The program ends here whatever happens, or the next test's starts would only toggle it.
        const auto end = qScopeGuard([this] { program.reset(); });
        QVERIFY(!bundle(application, colour).writeTo(systemRoot() + "/Applications").isEmpty());
        if (program) {
            QCOMPARE(runSecondStart(), 0);
        } else {
            // The first row ended the program the earlier tests ran.
            program = std::make_unique<OwnedProgram>(environment);
            QVERIFY(program->process.waitForStarted());
            // It shows itself a second after the start.
            QVERIFY(waitUntil([&] { return launcherWindow() != 0; }, 20000));
        }
        QVERIFY(waitUntil([&] { return desktop->findColour(colour).has_value(); }, 30000));
        ::kill(pid_t(program->process.processId()), signal);
        QVERIFY(program->process.waitForFinished(10000));
        QCOMPARE(program->process.exitStatus(), QProcess::NormalExit);
        QFile state(stateFile());
        QVERIFY(state.open(QIODevice::ReadOnly));
        QVERIFY(state.readAll().contains("com.example." + application.toLower().toUtf8()));
    }

    // A data folder or a settings folder where nothing can be written (a file took its name): the launcher tells it,
    // and a signal's quit, which cannot ask anyone, says on standard error what was not saved (the layout; the
    // settings, where the finished onboarding was recorded), that the changes since the last save are lost, and why.
    void aQuitBySignalThatCannotSaveSaysSoOnStandardError_data()
    {
        QTest::addColumn<QString>("blocked");
        QTest::newRow("layout") << "layout";
        QTest::newRow("settings") << "settings";
    }
    void aQuitBySignalThatCannotSaveSaysSoOnStandardError()
    {
        QFETCH(QString, blocked);
        const QString home = quill::test::isolatedDirectory() + QStringLiteral("/blocked-") + blocked;
        const bool settings = blocked == QLatin1String("settings");
        const QProcessEnvironment blockedEnvironment = environmentOfItsOwn(home, settings);
        const quill::test::FolderTakenByFile folder(programFolder(home, settings));
        QVERIFY(folder.isTaken());
        OwnedProgram owned(blockedEnvironment, QProcess::SeparateChannels);
        QProcess& quitting = owned.process;
        QVERIFY(quitting.waitForStarted());
        if (settings)
            QVERIFY(finishOnboarding(quitting.processId()));
        QVERIFY(waitUntil([&] { return desktop->shownWindowOf(quitting.processId()) != 0; }, 20000));
        ::kill(pid_t(quitting.processId()), SIGTERM);
        QVERIFY(quitting.waitForFinished(20000));
        QCOMPARE(quitting.exitStatus(), QProcess::NormalExit);
        const QString errors = QString::fromLocal8Bit(quitting.readAllStandardError());
        const QString told = QStringLiteral("Quillspan: the %1 could not be saved as the program ended").arg(blocked);
        QVERIFY2(errors.contains(told) && errors.contains(QStringLiteral("Not a directory")),
                 qPrintable(errors));
    }

    // A quit chosen in the launcher's menu where the layout or the settings cannot be saved (a file took the data
    // or the settings folder's name): its alert tells it, and while the alert waits for the user the program's work
    // has ended: a way in (a second start, the shortcut, the pointer pushed into the hot corner) opens no launcher but
    // brings the alert back that the user minimised, and nothing is written, not even once the folder is back, so the
    // alert is still true when it is answered; the answer ends the program.
    void aQuitFromTheMenuThatCannotSaveEndsWithItsAlert_data()
    {
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<WayIn>("wayIn");
        QTest::newRow("layout, a second start") << "layout" << WayIn::secondStart;
        QTest::newRow("settings, a second start") << "settings" << WayIn::secondStart;
        QTest::newRow("layout, the shortcut") << "layout" << WayIn::shortcut;
        QTest::newRow("layout, the hot corner") << "layout" << WayIn::hotCorner;
    }
    void aQuitFromTheMenuThatCannotSaveEndsWithItsAlert()
    {
        QFETCH(QString, blocked);
        QFETCH(WayIn, wayIn);
        // The launcher of the program the other tests run stays out of the way.
        if (program && launcherWindow() != 0) {
            QCOMPARE(runSecondStart(), 0);
            QVERIFY(waitUntil([&] { return launcherWindow() == 0; }));
        }
        const QString home =
            quill::test::isolatedDirectory() + QStringLiteral("/quit-%1-%2").arg(blocked).arg(int(wayIn));
        const bool settings = blocked == QLatin1String("settings");
        // Where the settings can be written, they open the launcher with Ctrl+Alt+L and the bottom right corner.
        if (!settings)
            QVERIFY(!settingsOfItsOwn(home, {{QStringLiteral("launchpad.hotCorners"), qint64(8)},
                                             {QStringLiteral("KeyboardShortcuts_toggleLaunchpad"), controlAltL()}})
                         .isEmpty());
        QProcessEnvironment blockedEnvironment = environmentOfItsOwn(home, true);
        // A runtime folder, where a second start reaches it whatever became of its data folder.
        QVERIFY(QDir().mkpath(home + QStringLiteral("/runtime")));
        QVERIFY(QFile::setPermissions(home + QStringLiteral("/runtime"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        blockedEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        quill::test::FolderTakenByFile folder(programFolder(home, settings));
        QVERIFY(folder.isTaken());
        const QString file = programFolder(home, settings) + (settings ? QStringLiteral("/com.zentrova.Quillspan.plist")
                                                                       : QStringLiteral("/launchpad_state.json"));
        OwnedProgram owned(blockedEnvironment);
        QProcess& quitting = owned.process;
        QVERIFY(quitting.waitForStarted());
        const qint64 pid = quitting.processId();
        if (settings)
            QVERIFY(finishOnboarding(pid));
        quint32 launcher = 0;
        QVERIFY(waitUntil([&] { return (launcher = desktop->shownWindowOf(pid)) != 0; }, 20000));
        QVERIFY(waitUntil([&] { return desktop->activeWindow() == launcher; }));
        QVERIFY(waitUntil([&] { return desktop->findColour(kAlphaColor).has_value(); }));

        // The gear, then the last entry of its menu: Quit.
        const QRect frame = desktop->frameOf(launcher);
        const QPointF gear = ChromeLayout::forViewSize(frame.size(), 0).menuButtonContainer.center();
        desktop->click(frame.topLeft() + gear.toPoint());
        QThread::msleep(500);
        desktop->pressKey(0xff52); // Up
        desktop->pressKey(0xff0d); // Return
        quint32 alert = 0;
        QVERIFY(waitUntil([&] {
            const QList<quint32> shown = desktop->shownWindowsOf(pid);
            return shown.size() == 1 && desktop->frameOf(alert = shown.front()).width() < frame.width() / 2;
        }));
        QVERIFY(waitUntil([&] { return desktop->activeWindow() == alert; }));

        // Minimised by the user, the alert comes back by the way in, restored and in front; nothing else shows.
        quill::test::minimiseWindow(desktop->x, alert);
        QVERIFY(waitUntil([&] { return quill::test::isMinimised(desktop->x, alert); }));
        QVERIFY(folder.restore());
        switch (wayIn) {
        case WayIn::secondStart:
            QCOMPARE(runSecondStart(blockedEnvironment), 0);
            break;
        case WayIn::shortcut:
            quill::test::fakeKeyTap(desktop->x, 'l', {controlKey, altKey});
            break;
        case WayIn::hotCorner:
            quill::test::fakeMotion(desktop->x, QPoint(960, 540));
            QThread::msleep(200);
            quill::test::fakeMotion(desktop->x, QPoint(1919, 1079));
            break;
        }
        QVERIFY(waitUntil([&] {
            return !quill::test::isMinimised(desktop->x, alert) && desktop->activeWindow() == alert;
        }));
        QVERIFY(!waitUntil([&] { return desktop->shownWindowsOf(pid) != QList<quint32>{alert}; },
                           int(UserDefaults::saveRetryDelay * 1000) + 2000));
        QVERIFY(!QFile::exists(file));

        desktop->pressKey(0xff0d); // Return
        QVERIFY(quitting.waitForFinished(20000));
        QCOMPARE(quitting.exitStatus(), QProcess::NormalExit);
        QCOMPARE(quitting.exitCode(), 0);
        QVERIFY(!QFile::exists(file));
    }

    // A first start's onboarding, minimised with the window manager's own minimise: a second start brings it back,
    // restored and in front with the keyboard, and no launcher; Return then goes on through it to the launcher.
    void aMinimisedOnboardingComesBackAtASecondStart()
    {
        // The launcher of the program the other tests run stays out of the way.
        if (program && launcherWindow() != 0) {
            QCOMPARE(runSecondStart(), 0);
            QVERIFY(waitUntil([&] { return launcherWindow() == 0; }));
        }
        const QProcessEnvironment firstStart =
            environmentOfItsOwn(quill::test::isolatedDirectory() + QStringLiteral("/onboarding"), true);
        OwnedProgram owned(firstStart);
        QVERIFY(owned.process.waitForStarted());
        const qint64 pid = owned.process.processId();
        quint32 onboarding = 0;
        QVERIFY(waitUntil([&] { return (onboarding = desktop->shownWindowOf(pid)) != 0; }, 20000));
        QVERIFY(waitUntil([&] { return desktop->activeWindow() == onboarding; }));

        // The program's own activation of its new window can still be on its way to the window manager, which
        // restores a minimised window that it is asked to activate: the window is minimised until it stays so.
        const auto minimised = [&] { return quill::test::isMinimised(desktop->x, onboarding); };
        QVERIFY(waitUntil([&] {
            quill::test::minimiseWindow(desktop->x, onboarding);
            return waitUntil(minimised, 1000) && !waitUntil([&] { return !minimised(); }, 500);
        }));
        QCOMPARE(runSecondStart(firstStart), 0);
        QVERIFY(waitUntil([&] {
            return !quill::test::isMinimised(desktop->x, onboarding) && desktop->activeWindow() == onboarding;
        }));
        QVERIFY(!waitUntil([&] { return desktop->shownWindowsOf(pid) != QList<quint32>{onboarding}; }, 2000));
        QVERIFY(finishOnboarding(pid));
    }

    // A settings folder where nothing can be written (a file took its name) when the user changes a setting (here:
    // the onboarding finished, which is recorded in the settings): the program tries again, and once the folder is
    // back the file holds the change within a retry, with nothing said at the quit.
    void settingsThatCannotBeSavedAreWrittenOnceTheFolderIsBack()
    {
        const QString home = quill::test::isolatedDirectory() + QStringLiteral("/settings-back");
        QProcessEnvironment blockedEnvironment = environment;
        blockedEnvironment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        blockedEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        quill::test::FolderTakenByFile folder(home + QStringLiteral("/config/Quillspan"));
        QVERIFY(folder.isTaken());
        OwnedProgram owned(blockedEnvironment, QProcess::SeparateChannels);
        QProcess& running = owned.process;
        QVERIFY(running.waitForStarted());
        QVERIFY(finishOnboarding(running.processId()));
        // The launcher that follows tells that the settings are not saved: its notice's caution sign shows.
        QVERIFY(waitUntil([&] { return desktop->shownWindowOf(running.processId()) != 0; }, 20000));
        QVERIFY(waitUntil([&] { return desktop->findColour(kCautionColor).has_value(); }));

        QVERIFY(folder.restore());
        const QString file = home + QStringLiteral("/config/Quillspan/com.zentrova.Quillspan.plist");
        const auto onboardingRecorded = [&] {
            const auto settings = PropertyList::readFile(file, PropertyList::Kind::userDefaults);
            return settings && settings->toMap().value(QStringLiteral("launchpad.hasCompletedOnboarding")).toBool();
        };
        QElapsedTimer sinceBack;
        sinceBack.start();
        QVERIFY(waitUntil(onboardingRecorded, 15000));
        QVERIFY2(sinceBack.elapsed() < qint64(UserDefaults::saveRetryDelay * 1000) + 3000,
                 qPrintable(QString::number(sinceBack.elapsed())));
        QVERIFY(waitUntil([&] { return !desktop->findColour(kCautionColor).has_value(); }));
        ::kill(pid_t(running.processId()), SIGTERM);
        QVERIFY(running.waitForFinished(20000));
        const QString errors = QString::fromLocal8Bit(running.readAllStandardError());
        QVERIFY2(!errors.contains(QStringLiteral("could not be saved")), qPrintable(errors));
    }

    // An installer records its tracking code in the settings ("-install CODE", a second process) while the
    // program runs: before the program's next save of the settings (here: the onboarding finished), or in the
    // middle of it, its write held as on a slow disk while the program saves. Either way the file ends with both
    // the code and the finished onboarding.
    void anInstallBesideTheRunningProgramKeepsBothSettings_data()
    {
        QTest::addColumn<bool>("installStillWriting");
        QTest::newRow("installed before the program saves") << false;
        QTest::newRow("the program saves while the install writes") << true;
    }
    void anInstallBesideTheRunningProgramKeepsBothSettings()
    {
        QFETCH(bool, installStillWriting);
        const QString home =
            quill::test::isolatedDirectory() + QStringLiteral("/install-beside-%1").arg(installStillWriting);
        QProcessEnvironment installing = environment;
        installing.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        installing.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        const QString file = home + QStringLiteral("/config/Quillspan/com.zentrova.Quillspan.plist");
        {
            // Large, so that each write of the file takes a while.
            UserDefaults defaults(file);
            defaults.setObject(QStringLiteral("padding"), QByteArray(4 << 20, 'x'));
            QVERIFY(defaults.synchronize());
        }
        const auto stored = [&] {
            return PropertyList::readFile(file, PropertyList::Kind::userDefaults).value_or(QVariant()).toMap();
        };
        OwnedProgram owned(installing);
        QProcess& running = owned.process;
        QVERIFY(running.waitForStarted());
        // The start has recorded its first-start date, and shows the onboarding.
        QVERIFY(waitUntil([&] { return stored().contains(QStringLiteral("launchpad.installedDate")); }, 20000));

        // The installer, made ready to start before it forks: stopped in the middle of its write of the settings.
        QByteArray program = qgetenv("QUILLSPAN_PROGRAM");
        QByteArray option("-install"), code("ab12");
        char* arguments[] = {program.data(), option.data(), code.data(), nullptr};
        QByteArrayList variables;
        for (const QString& variable : installing.toStringList())
            variables << variable.toLocal8Bit();
        std::vector<char*> variablePointers;
        for (QByteArray& variable : variables)
            variablePointers.push_back(variable.data());
        variablePointers.push_back(nullptr);
        quill::test::SaveStoppedMidWrite installer(file, [&] {
            ::execve(arguments[0], arguments, variablePointers.data());
            return false;
        });
        QVERIFY(!installer.temporaryName().isEmpty());
        if (!installStillWriting) {
            QVERIFY(installer.finish());
            QCOMPARE(stored().value(QStringLiteral("Code")).toString(), QStringLiteral("ab12"));
        }

        QVERIFY(finishOnboarding(running.processId()));
        if (installStillWriting) {
            // The program does not wait for the installer: its launcher shows.
            QVERIFY(waitUntil([&] { return desktop->shownWindowOf(running.processId()) != 0; }, 20000));
            QVERIFY(installer.finish());
        }
        const bool both = waitUntil([&] {
            const QVariantMap settings = stored();
            return settings.value(QStringLiteral("Code")).toString() == QStringLiteral("ab12")
                && settings.value(QStringLiteral("launchpad.hasCompletedOnboarding")).toBool();
        }, 20000);
        QVERIFY2(both, qPrintable(QStringList(stored().keys()).join(QLatin1Char(' '))));
    }

    // A settings file that this user may not open (mode 000, as another owner's file) for a while at a start: the
    // program, held to permission bits, says on standard error what it could not read and why, shows the launcher
    // (such a start is no first start: no onboarding) with its notice that the settings could not be read, and
    // leaves the file where and as it is. Once the file can be read, the notice goes within a retry, with nothing
    // written. The next start reads it, its first-start date included, and has nothing to tell.
    void aSettingsFileThatCannotBeOpenedStaysForTheNextStart()
    {
        const QString home = quill::test::isolatedDirectory() + QStringLiteral("/unreadable-settings");
        QProcessEnvironment ownHome = environment;
        ownHome.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        ownHome.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        const QString path = home + QStringLiteral("/config/Quillspan/com.zentrova.Quillspan.plist");
        const QDateTime installed(QDate(2020, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
        {
            UserDefaults defaults(path);
            defaults.setBool(QStringLiteral("launchpad.hasCompletedOnboarding"), true);
            defaults.setObject(QStringLiteral("launchpad.installedDate"), installed);
            QVERIFY(defaults.synchronize());
        }
        quill::test::FileNobodyMayOpen unreadable(path);
        QVERIFY(unreadable.isSet());
        {
            OwnedProgram owned(ownHome, QProcess::SeparateChannels, true);
            QProcess& started = owned.process;
            QVERIFY(started.waitForStarted());
            if (started.waitForFinished(500) && started.exitCode() == 126)
                QSKIP("the system does not let the program be held to permission bits");
            QVERIFY(waitUntil([&] { return desktop->shownWindowOf(started.processId()) != 0; }, 20000));
            QVERIFY(waitUntil([&] { return desktop->findColour(kCautionColor).has_value(); }));
            QVERIFY(unreadable.restore());
            QVERIFY(waitUntil([&] { return !desktop->findColour(kCautionColor).has_value(); },
                              int(UserDefaults::saveRetryDelay * 1000) + 3000));
            ::kill(pid_t(started.processId()), SIGTERM);
            QVERIFY(started.waitForFinished(20000));
            const QString errors = QString::fromLocal8Bit(started.readAllStandardError());
            const QString output = QString::fromUtf8(started.readAllStandardOutput());
            const QString told =
                QStringLiteral("the settings in \"%1\" could not be read (Permission denied)").arg(path);
            QVERIFY2(errors.contains(told), qPrintable(errors));
            // Nothing was changed, so nothing is lost.
            QVERIFY2(!errors.contains(QStringLiteral("could not be saved")), qPrintable(errors));
            QVERIFY2(!output.contains(QStringLiteral("no property list")), qPrintable(output));
        }
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".damaged")));

        OwnedProgram owned(ownHome, QProcess::SeparateChannels);
        QProcess& next = owned.process;
        QVERIFY(next.waitForStarted());
        QVERIFY(waitUntil([&] { return desktop->shownWindowOf(next.processId()) != 0; }, 20000));
        QVERIFY(!waitUntil([&] { return desktop->findColour(kCautionColor).has_value(); }, 1500));
        ::kill(pid_t(next.processId()), SIGTERM);
        QVERIFY(next.waitForFinished(20000));
        const QByteArray nextErrors = next.readAllStandardError();
        QVERIFY2(!nextErrors.contains("could not be read"), nextErrors.constData());
        QCOMPARE(UserDefaults(path).dateForKey(QStringLiteral("launchpad.installedDate")), installed);
    }

    // The settings file was cut short before the start (to 60 %, as a copy from a disk that filled up): the program
    // keeps it as ".damaged" and the start is no first start: the launcher shows at once, not the onboarding, with
    // its notice that the settings were not read; no installation is counted and no first-start date recorded. What
    // the start knows for sure is written in the file's place at once: the onboarding was completed and the
    // installation counted. So the next start is no first start either: the launcher, no onboarding, no
    // installation to be counted and no first-start date.
    void settingsDamagedBeforeTheStartMakeNoFirstStart()
    {
        const QString home = quill::test::isolatedDirectory() + QStringLiteral("/damaged-settings");
        const QString path = settingsOfItsOwn(
            home, {{QStringLiteral("launchpad.installedDate"),
                    QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), QTimeZone::utc())},
                   {QStringLiteral("quillspan.installAnalyticsSent"), true}});
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(file.size() * 6 / 10));
        }
        const QVariantMap known{{QStringLiteral("launchpad.hasCompletedOnboarding"), true},
                                {QStringLiteral("quillspan.installAnalyticsSent"), true}};
        const auto stored = [&] {
            return PropertyList::readFile(path, PropertyList::Kind::userDefaults).value_or(QVariant()).toMap();
        };
        for (const bool damagedStart : {true, false}) {
            OwnedProgram owned(environmentOfItsOwn(home, true), QProcess::SeparateChannels);
            QProcess& started = owned.process;
            QVERIFY(started.waitForStarted());
            quint32 shown = 0;
            QVERIFY(waitUntil([&] { return (shown = desktop->shownWindowOf(started.processId())) != 0; }, 20000));
            QCOMPARE(desktop->frameOf(shown), QRect(0, 0, 1920, 1080));
            if (damagedStart) {
                QVERIFY(waitUntil([&] { return desktop->findColour(kCautionColor).has_value(); }));
                QVERIFY2(waitUntil([&] { return stored() == known; }),
                         qPrintable(QStringList(stored().keys()).join(QLatin1Char(' '))));
                // Still told: no change of settings has been written.
                QVERIFY(desktop->findColour(kCautionColor).has_value());
            }
            ::kill(pid_t(started.processId()), SIGTERM);
            QVERIFY(started.waitForFinished(20000));
            const QString output = QString::fromUtf8(started.readAllStandardOutput());
            QCOMPARE(output.contains(QStringLiteral("the file was moved to %1.damaged").arg(path)), damagedStart);
        }
        QVERIFY(stored().value(QStringLiteral("launchpad.hasCompletedOnboarding")).toBool());
        QVERIFY(!stored().contains(QStringLiteral("quillspan.installAnalyticsPending")));
        QVERIFY(!stored().contains(QStringLiteral("launchpad.installedDate")));
        QVERIFY(QFileInfo::exists(path + QStringLiteral(".damaged")));
    }

    // The settings file holds Ctrl+Alt+L for the launcher and cannot be read at the start (mode 000 for a while, as
    // another owner's file). Once the program has read it, the shortcut is bound as at a start that read it: it
    // opens the launcher and closes it again.
    void aShortcutInSettingsReadLateIsBound()
    {
        const QString home = quill::test::isolatedDirectory() + QStringLiteral("/late-shortcut");
        const QString path =
            settingsOfItsOwn(home, {{QStringLiteral("KeyboardShortcuts_toggleLaunchpad"), controlAltL()}});
        quill::test::FileNobodyMayOpen unreadable(path);
        QVERIFY(unreadable.isSet());
        OwnedProgram owned(environmentOfItsOwn(home, true), QProcess::SeparateChannels, true);
        QProcess& started = owned.process;
        QVERIFY(started.waitForStarted());
        if (started.waitForFinished(500) && started.exitCode() == 126)
            QSKIP("the system does not let the program be held to permission bits");
        const qint64 pid = started.processId();
        QVERIFY(waitUntil([&] { return desktop->shownWindowOf(pid) != 0; }, 20000));
        QVERIFY(waitUntil([&] { return desktop->findColour(kCautionColor).has_value(); }));
        QVERIFY(unreadable.restore());
        QVERIFY(waitUntil([&] { return !desktop->findColour(kCautionColor).has_value(); },
                          int(UserDefaults::saveRetryDelay * 1000) + 3000));

        // Closed, the launcher has no keys of its own: only the shortcut bound system-wide opens it.
        desktop->pressKey(0xff1b); // Escape
        QVERIFY(waitUntil([&] { return desktop->shownWindowOf(pid) == 0; }));
        quill::test::fakeKeyTap(desktop->x, 'l', {controlKey, altKey});
        QVERIFY(waitUntil([&] { return desktop->shownWindowOf(pid) != 0; }));
        quill::test::fakeKeyTap(desktop->x, 'l', {controlKey, altKey});
        QVERIFY(waitUntil([&] { return desktop->shownWindowOf(pid) == 0; }));
    }

    // Another process holds the lock that every writer of the settings takes (an installer that is stopped or
    // stuck) from before the start, which records its first-start date in the settings. The launcher never waits
    // for it: over the retries of that write, every second start opens or closes it at once. A SIGTERM then ends
    // the program after a brief wait, telling on standard error that the settings could not be saved and which file
    // is in the way.
    void aStuckWriterOfTheSettingsFreezesNothing()
    {
        Start start = startIn(QStringLiteral("stuck-writer"));
        QVERIFY2(start.errors.isEmpty(), qPrintable(start.errors));
        quill::test::SettingsWritersLockHolder holder(start.settings);
        QVERIFY(holder.isHeld());
        QVERIFY(run(start));
        const qint64 pid = start.owned->process.processId();
        QElapsedTimer span;
        span.start();
        bool shown = true;
        int toggles = 0;
        while (span.elapsed() < qint64(3 * UserDefaults::saveRetryDelay * 1000) + 1000) {
            QCOMPARE(runSecondStart(environmentOf(start)), 0);
            shown = !shown;
            QElapsedTimer answer;
            answer.start();
            QVERIFY2(waitUntil([&] { return (desktop->shownWindowOf(pid) != 0) == shown; }, 3000),
                     qPrintable(QStringLiteral("toggle %1 at %2 ms, waited %3 ms")
                                    .arg(toggles).arg(span.elapsed()).arg(answer.elapsed())));
            ++toggles;
            QThread::msleep(300);
        }
        QElapsedTimer quit;
        quit.start();
        QVERIFY(end(start));
        QVERIFY2(quit.elapsed() < (UserDefaults::quitWaitMs + 4000) * quill::test::slowdown,
                 qPrintable(QString::number(quit.elapsed())));
        QVERIFY2(start.errors.contains(QStringLiteral("the settings could not be saved as the program ended"))
                     && start.errors.contains(quill::test::SettingsWritersLockHolder::lockPathOf(start.settings)),
                 qPrintable(start.errors));
    }

    // "-install CODE" where the code cannot reach the settings file: another process holds the writers' lock (it
    // waits a few seconds for it, once), a folder stands where the lock file should be, or the settings folder is
    // a file; or with a code the program does not keep (empty, or longer than it keeps), which records nothing. The
    // installer says why on standard error, naming what is in the way, and ends with status 1; where nothing is in
    // the way it ends with 0 and the code is in the file.
    void anInstallThatCannotRecordItsCodeFails_data()
    {
        QTest::addColumn<QString>("inTheWay");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("told");
        const QString code = QStringLiteral("ab12");
        QTest::newRow("nothing") << "" << code << "";
        QTest::newRow("lock held") << "held" << code << "is held by another process that is writing it";
        QTest::newRow("lock file a folder") << "folder" << code << "it is a folder";
        QTest::newRow("settings folder a file") << "file" << code << "Not a directory";
        QTest::newRow("empty code") << "" << "" << "the tracking code is empty";
        QTest::newRow("code too long") << "" << QString(4096, QLatin1Char('a'))
                                       << "the tracking code takes 4096 bytes, more than the 4095 kept";
    }
    void anInstallThatCannotRecordItsCodeFails()
    {
        QFETCH(QString, inTheWay);
        QFETCH(QString, code);
        QFETCH(QString, told);
        const QString home = quill::test::isolatedDirectory() + QStringLiteral("/install-fails-") + QTest::currentDataTag();
        const QString folder = programFolder(home, true);
        const QString file = folder + QStringLiteral("/com.zentrova.Quillspan.plist");
        const QString lock = quill::test::SettingsWritersLockHolder::lockPathOf(file);
        std::optional<quill::test::SettingsWritersLockHolder> holder;
        std::optional<quill::test::FolderTakenByFile> taken;
        if (inTheWay == QLatin1String("held")) {
            holder.emplace(file);
            QVERIFY(holder->isHeld());
        } else if (inTheWay == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(lock));
        } else if (inTheWay == QLatin1String("file")) {
            taken.emplace(folder);
            QVERIFY(taken->isTaken());
        }
        QProcess installer;
        installer.setProcessEnvironment(environmentOfItsOwn(home, true));
        QElapsedTimer took;
        took.start();
        installer.start(QString::fromLocal8Bit(qgetenv("QUILLSPAN_PROGRAM")), {QStringLiteral("-install"), code});
        const auto ended = qScopeGuard([&] {
            installer.kill();
            installer.waitForFinished();
        });
        QVERIFY(installer.waitForFinished(60000));
        const QString errors = QString::fromLocal8Bit(installer.readAllStandardError());
        if (told.isEmpty()) {
            QCOMPARE(installer.exitCode(), 0);
            QVERIFY2(!errors.contains(QStringLiteral("could not be recorded")), qPrintable(errors));
            QCOMPARE(UserDefaults(file).stringForKey(QStringLiteral("Code")), QStringLiteral("ab12"));
            return;
        }
        QCOMPARE(installer.exitCode(), 1);
        const QString named = inTheWay == QLatin1String("file") ? file : inTheWay.isEmpty() ? QString() : lock;
        QVERIFY2(errors.contains(QStringLiteral("the installation could not be recorded: ")) && errors.contains(told)
                     && errors.contains(named),
                 qPrintable(errors));
        if (inTheWay.isEmpty())
            QVERIFY(!QFile::exists(file));
        // It waits for the other process once, a few seconds, not for each of its writes.
        QVERIFY2(took.elapsed() < 20000 * quill::test::slowdown, qPrintable(QString::number(took.elapsed())));
    }

    // The settings file is damaged in place while the program runs (a hand edit). On a full disk, the user's next
    // change (the onboarding finished) sets it aside, and its replacement cannot be written: the retries write all
    // the program holds, so once there is room the file holds every setting again, not only the change. Or an
    // installer ("-install CODE", a second process) comes first: it holds only its own keys, so it leaves the file
    // as it is, records nothing and says why, ending with a status other than 0; the program's next change then
    // sets the file aside and replaces it by all it holds. Or an installer comes once there is room on the full
    // disk, before the program's next try: it stores its code in the file that is missing now and ends with 0; the
    // program's retry goes over the file as it stands, so the installer's code stays.
    void aDamagedSettingsFileIsReplacedByAllTheProgramHolds_data()
    {
        QTest::addColumn<bool>("installer");
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("on a full disk") << false << true;
        QTest::newRow("after an installer") << true << false;
        QTest::newRow("an installer once there is room") << true << true;
    }
    void aDamagedSettingsFileIsReplacedByAllTheProgramHolds()
    {
        QFETCH(bool, installer);
        QFETCH(bool, fullDisk);
        const QString home = quill::test::isolatedDirectory()
            + QStringLiteral("/damaged-settings-%1-%2").arg(installer).arg(fullDisk);
        const QString folder = programFolder(home, true);
        const QString file = folder + QStringLiteral("/com.zentrova.Quillspan.plist");
        std::optional<quill::test::SmallFileSystem> disk;
        if (fullDisk) {
            disk.emplace(folder, 1 << 20);
            if (!disk->problem().isEmpty())
                QSKIP(qPrintable(disk->problem()));
        }
        const QDateTime installed(QDate(2020, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
        {
            UserDefaults defaults(file);
            defaults.setObject(QStringLiteral("Code"), QStringLiteral("ab12"));
            defaults.setObject(QStringLiteral("launchpad.installedDate"), installed);
            defaults.setDouble(QStringLiteral("launchpad.rows"), 6);
            QVERIFY(defaults.synchronize());
        }
        const QProcessEnvironment own = environmentOfItsOwn(home, true);
        OwnedProgram owned(own);
        QProcess& running = owned.process;
        QVERIFY(running.waitForStarted());
        QVERIFY(waitUntil([&] { return desktop->shownWindowOf(running.processId()) != 0; }, 20000));
        const QByteArray typo = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>launchpad.rows</key><reel>";
        {
            QFile damaged(file);
            QVERIFY(damaged.open(QIODevice::ReadWrite | QIODevice::Truncate));
            QCOMPARE(damaged.write(typo), typo.size());
        }
        const QString filler = folder + QStringLiteral("/filler");
        // The installer, a second process; what it told on standard error.
        const auto install = [&](int status) {
            QProcess installing;
            installing.setProcessEnvironment(own);
            installing.start(QString::fromLocal8Bit(qgetenv("QUILLSPAN_PROGRAM")),
                             {QStringLiteral("-install"), QStringLiteral("zz99")});
            const auto ended = qScopeGuard([&] {
                installing.kill();
                installing.waitForFinished();
            });
            const bool ran = installing.waitForFinished(60000) && installing.exitCode() == status;
            const QString errors = QString::fromLocal8Bit(installing.readAllStandardError());
            return ran ? errors : QStringLiteral("ended otherwise: ") + errors;
        };
        if (!fullDisk) {
            const QString errors = install(1);
            QVERIFY2(errors.contains(QStringLiteral("the installation could not be recorded: Could not read \"%1\": it "
                                                    "is no property list").arg(file)),
                     qPrintable(errors));
            QCOMPARE(OutsideFile::read(file, OutsideFile::Kind::propertyList).value_or(QByteArray()), typo);
            QVERIFY(!QFileInfo::exists(file + QStringLiteral(".damaged")));
        } else {
            QFile fill(filler);
            QVERIFY(fill.open(QIODevice::WriteOnly));
            const QByteArray block(64 * 1024, 'x');
            while (fill.write(block) == block.size() && fill.flush()) {
            }
        }

        QVERIFY(finishOnboarding(running.processId()));
        QVERIFY(waitUntil([&] { return QFileInfo::exists(file + QStringLiteral(".damaged")); }));
        if (fullDisk) {
            QVERIFY(!waitUntil([&] { return QFileInfo::exists(file); }, 1000));
            // Stopped, the program makes no try before the installer has ended.
            if (installer)
                ::kill(pid_t(running.processId()), SIGSTOP);
            const auto resumed = qScopeGuard([&] { ::kill(pid_t(running.processId()), SIGCONT); });
            QVERIFY(QFile::remove(filler));
            if (installer) {
                const QString errors = install(0);
                QVERIFY2(!errors.contains(QStringLiteral("could not be recorded")), qPrintable(errors));
            }
        }
        const QString code = installer && fullDisk ? QStringLiteral("zz99") : QStringLiteral("ab12");
        const auto whole = [&] {
            const UserDefaults stored(file);
            return stored.stringForKey(QStringLiteral("Code")) == code
                && stored.dateForKey(QStringLiteral("launchpad.installedDate")) == installed
                && stored.doubleForKey(QStringLiteral("launchpad.rows")) == 6.0
                && stored.boolForKey(QStringLiteral("launchpad.hasCompletedOnboarding"));
        };
        QVERIFY2(waitUntil(whole, int(UserDefaults::saveRetryDelay * 1000) + 5000),
                 qPrintable(QStringList(UserDefaults(file).dictionaryRepresentation().keys()).join(QLatin1Char(' '))));
        QCOMPARE(OutsideFile::read(file + QStringLiteral(".damaged"), OutsideFile::Kind::propertyList)
                     .value_or(QByteArray()),
                 typo);
    }

    // The program runs with the user's settings, and their file is cut short (300 bytes, as a copy from a disk that
    // filled up); the user changes nothing. The quit finds it damaged, keeps it aside and writes all the program
    // holds in its place. Before that, "-feedback" (a second process, as every start but the running launcher) holds
    // its own keys only: it leaves the file as it is. A settings file that is a link into the user's dotfiles stays
    // a link: a copy of what it leads to is kept aside and the settings are written through the link.
    void aSettingsFileDamagedWhileRunningIsReplacedAtTheQuit_data()
    {
        QTest::addColumn<bool>("feedback");
        QTest::addColumn<bool>("linked");
        QTest::newRow("alone") << false << false;
        QTest::newRow("after -feedback") << true << false;
        QTest::newRow("through a link") << false << true;
    }
    void aSettingsFileDamagedWhileRunningIsReplacedAtTheQuit()
    {
        QFETCH(bool, feedback);
        QFETCH(bool, linked);
        const QString home =
            quill::test::isolatedDirectory() + QStringLiteral("/damaged-running-") + QTest::currentDataTag();
        const QVariantMap users{{QStringLiteral("launchpad.rows"), 6.0},
                                {QStringLiteral("launchpad.columns"), 9.0},
                                {QStringLiteral("launchpad.pageGestureThreshold"), 220.0},
                                {QStringLiteral("launchpad.fullscreen"), true},
                                {QStringLiteral("launchpad.hotCorners"), qint64(5)},
                                {QStringLiteral("Code"), QStringLiteral("ab12")},
                                {QStringLiteral("padding"), QByteArray(600, 'x')}};
        const QString path = settingsOfItsOwn(home, users);
        QVERIFY(!path.isEmpty());
        const QString target = linked ? home + QStringLiteral("/dotfiles/quillspan.plist") : path;
        if (linked)
            QVERIFY(QDir().mkpath(home + QStringLiteral("/dotfiles")) && QFile::rename(path, target)
                    && QFile::link(target, path));
        const QProcessEnvironment own = environmentOfItsOwn(home, true);
        OwnedProgram owned(own, QProcess::SeparateChannels);
        QProcess& running = owned.process;
        QVERIFY(running.waitForStarted());
        QVERIFY(waitUntil([&] { return desktop->shownWindowOf(running.processId()) != 0; }, 20000));
        // The start has recorded its first-start date.
        QVERIFY(waitUntil([&] {
            return PropertyList::readFile(path, PropertyList::Kind::userDefaults)
                .value_or(QVariant())
                .toMap()
                .contains(QStringLiteral("launchpad.installedDate"));
        }));
        QByteArray damaged;
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(300));
            damaged = file.readAll();
        }
        if (feedback) {
            QProcess second;
            second.setProcessEnvironment(own);
            second.start(QString::fromLocal8Bit(qgetenv("QUILLSPAN_PROGRAM")), {QStringLiteral("-feedback")});
            const auto ended = qScopeGuard([&] {
                second.kill();
                second.waitForFinished();
            });
            QVERIFY(second.waitForFinished(30000));
            QCOMPARE(second.exitCode(), 0);
            QVERIFY(!QFileInfo::exists(path + QStringLiteral(".damaged")));
            QCOMPARE(OutsideFile::read(path, OutsideFile::Kind::propertyList).value_or(QByteArray()), damaged);
        }
        ::kill(pid_t(running.processId()), SIGTERM);
        QVERIFY(running.waitForFinished(20000));
        const QString errors = QString::fromLocal8Bit(running.readAllStandardError());
        QVERIFY2(!errors.contains(QStringLiteral("could not be saved")), qPrintable(errors));

        QCOMPARE(QFileInfo(path).symLinkTarget(), linked ? target : QString());
        const UserDefaults next(path);
        for (auto it = users.cbegin(); it != users.cend(); ++it)
            QVERIFY2(next.objectForKey(it.key()) == *it, qPrintable(it.key()));
        QVERIFY(next.boolForKey(QStringLiteral("launchpad.hasCompletedOnboarding")));
        QCOMPARE(OutsideFile::read(path + QStringLiteral(".damaged"), OutsideFile::Kind::propertyList)
                     .value_or(QByteArray()),
                 damaged);
    }

    // The state file is a link to a damaged layout on a read-only disk: every save fails after a copy of it is kept,
    // which the launcher tells, and every start finds the same file again. Three starts keep one copy.
    void anUnreadableLayoutIsKeptOnceWhateverTheStarts()
    {
        Start start = startIn(QStringLiteral("kept-once"));
        QVERIFY2(start.errors.isEmpty(), qPrintable(start.errors));
        quill::test::SmallFileSystem disk(quill::test::isolatedDirectory() + QStringLiteral("/kept-once-disk"), 4 << 20);
        if (!disk.problem().isEmpty())
            QSKIP(qPrintable(disk.problem()));
        const QByteArray damaged = "{\"rootPages\": [" + QByteArray(1200 * 1024, ' ');
        {
            QFile target(quill::test::isolatedDirectory() + QStringLiteral("/kept-once-disk/state.json"));
            QVERIFY(target.open(QIODevice::WriteOnly) && target.write(damaged) == damaged.size());
        }
        QVERIFY(disk.makeReadOnly());
        QVERIFY(QFile::link(quill::test::isolatedDirectory() + QStringLiteral("/kept-once-disk/state.json"),
                            start.data + QStringLiteral("/launchpad_state.json")));
        for (int time = 0; time < 3; ++time) {
            QVERIFY(run(start));
            QVERIFY(waitUntil([&] { return desktop->findColour(kCautionColor).has_value(); }));
            // The first save's look, and the retry that finds it held still and keeps it.
            QThread::msleep(ulong((LauchpadItemManager::saveRetryDelay + 1.5) * 1000 * quill::test::slowdown));
            QVERIFY(end(start));
        }
        QVERIFY2(start.errors.contains(QStringLiteral("Read-only file system")), qPrintable(start.errors));
        QCOMPARE(entriesOf(start.data), QStringList({"launchpad_state.json", "launchpad_state.json.unreadable"}));
        const auto copy = OutsideFile::read(start.data + QStringLiteral("/launchpad_state.json.unreadable"),
                                            OutsideFile::Kind::layout);
        QVERIFY(copy == damaged);
    }

    // Data and settings folders that the user may write in and enter, but not list (mode 0300), cannot be flushed
    // after a file takes its name there: the files are saved all the same. No save fails, nothing is
    // written again and again, the damaged layout found there is kept once, the quit says nothing is lost, and the
    // folders that could not be flushed are said once each in the log.
    void filesSavedInFoldersThatCannotBeFlushedAreSaved()
    {
        Start start = startIn(QStringLiteral("unlisted"));
        QVERIFY2(start.errors.isEmpty(), qPrintable(start.errors));
        const QByteArray damaged = "{\"rootPages\": [" + QByteArray(1 << 20, ' ');
        {
            QFile state(start.data + QStringLiteral("/launchpad_state.json"));
            QVERIFY(state.open(QIODevice::WriteOnly) && state.write(damaged) == damaged.size());
        }
        const QStringList folders{start.data, QFileInfo(start.settings).absolutePath()};
        const auto listable = [&folders](bool listed) {
            bool all = true;
            for (const QString& folder : folders)
                all = QFile::setPermissions(folder, QFile::WriteOwner | QFile::ExeOwner
                                                        | (listed ? QFile::ReadOwner : QFile::Permissions()))
                    && all;
            return all;
        };
        const auto listedAtTheEnd = qScopeGuard([&] { listable(true); });
        QVERIFY(listable(false));
        QVERIFY(run(start));
        // Longer than a retry of a failed save takes to come.
        QThread::msleep(8000);
        QVERIFY(end(start));
        QVERIFY(listable(true));

        QVERIFY2(!start.output.contains(QStringLiteral("Failed to save")), qPrintable(start.output));
        QVERIFY2(!start.errors.contains(QStringLiteral("could not be saved")), qPrintable(start.errors));
        QCOMPARE(entriesOf(start.data), QStringList({"launchpad_state.json", "launchpad_state.json.unreadable"}));
        QVERIFY(OutsideFile::read(start.data + QStringLiteral("/launchpad_state.json.unreadable"),
                                  OutsideFile::Kind::layout) == damaged);
        const auto state = OutsideFile::read(start.data + QStringLiteral("/launchpad_state.json"), OutsideFile::Kind::layout);
        QVERIFY(state);
        QVERIFY(outlineOf(LauchpadItemManager::decodeState(*state).rootPages).contains(QStringLiteral("alpha")));
        const auto settings = PropertyList::readFile(start.settings, PropertyList::Kind::userDefaults);
        QVERIFY(settings && settings->toMap().contains(QStringLiteral("launchpad.installedDate")));
        const QStringList said = start.output.split(QLatin1Char('\n')).filter(QStringLiteral("Could not flush"));
        QCOMPARE(said.size(), 2);
        for (const QString& folder : folders)
            QVERIFY2(!said.filter(QStringLiteral("\"%1\"").arg(folder)).isEmpty(), qPrintable(said.join('\n')));
    }

    // A layout that cannot be opened for one start (another owner's file): the start tells it (the launcher's notice,
    // standard error) and runs on the layout it could build, moves it nowhere and writes nothing over it; the next
    // start that can read it shows it again.
    void aLayoutThatCannotBeOpenedForOneStartIsBackAtTheNext()
    {
        Start start = startIn(QStringLiteral("closed"));
        QVERIFY2(start.errors.isEmpty(), qPrintable(start.errors));
        const QString state = start.data + QStringLiteral("/launchpad_state.json");
        const auto app = [](const QString& name) {
            return LauchpadItem(QStringLiteral("com.example.") + name, name,
                                LauchpadItem::AppInfo{QStringLiteral("com.example.") + name, 0.0, {}});
        };
        const QByteArray saved = LauchpadItemManager::encodeState(
            {{LauchpadItem(QStringLiteral("page-0"), std::nullopt, LauchpadItem::Page{{app("beta"), app("alpha")}})}, {}});
        {
            QFile file(state);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(saved) == saved.size());
            QVERIFY(file.setPermissions(QFileDevice::Permissions()));
        }
        QVERIFY(run(start));
        QVERIFY(waitUntil([&] { return desktop->findColour(kCautionColor).has_value(); }));
        QVERIFY(end(start));
        const QString told = QStringLiteral("Quillspan: Could not read \"%1\": Permission denied. It stays as it is").arg(state);
        QVERIFY2(start.errors.count(told) == 1, qPrintable(start.errors));
        QVERIFY2(start.output.contains(QStringLiteral("LauchpadItemManager initialized from: ")) &&
                     !start.output.contains(QStringLiteral("initialized from: saved state")),
                 qPrintable(start.output));
        QCOMPARE(entriesOf(start.data), QStringList{"launchpad_state.json"});
        QCOMPARE(QFileInfo(state).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther),
                 QFileDevice::Permissions());
        QVERIFY(OutsideFile::read(state, OutsideFile::Kind::layout) == saved);

        QVERIFY(QFile::setPermissions(state, QFile::ReadOwner | QFile::WriteOwner));
        start.output.clear();
        QVERIFY(run(start));
        QVERIFY(end(start));
        QVERIFY2(start.output.contains(QStringLiteral("LauchpadItemManager initialized from: saved state")),
                 qPrintable(start.output));
        const auto again = OutsideFile::read(state, OutsideFile::Kind::layout);
        QVERIFY(again);
        QVERIFY2(outlineOf(LauchpadItemManager::decodeState(*again).rootPages).startsWith(QStringLiteral("[beta alpha")),
                 again->constData());
    }

    // A saved layout that cannot be read (a damaged file, or a folder in its place) is kept aside before the layout
    // built instead is saved over it: the start says so on standard output, with why and under which name, and the
    // launcher's notice tells it too, while nothing fails to save.
    void anUnreadableLayoutIsToldWithTheNameItWasKeptUnder_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("why");
        QTest::newRow("damaged") << false << "The given data was not valid JSON: ";
        QTest::newRow("a folder in its place") << true << "it is not a regular file)";
    }
    void anUnreadableLayoutIsToldWithTheNameItWasKeptUnder()
    {
        QFETCH(bool, folder);
        QFETCH(QString, why);
        Start start = startIn(QStringLiteral("told-%1").arg(folder));
        QVERIFY2(start.errors.isEmpty(), qPrintable(start.errors));
        const QString state = start.data + QStringLiteral("/launchpad_state.json");
        if (folder) {
            QVERIFY(QDir().mkpath(state + QStringLiteral("/inside")));
        } else {
            QFile file(state);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("{\"rootPages\": [") > 0);
        }
        QVERIFY(run(start));
        QVERIFY(waitUntil([&] { return desktop->findColour(kCautionColor).has_value(); }));
        // Kept at the retry that finds it held still.
        QVERIFY(waitUntil(
            [&] {
                return entriesOf(start.data) == QStringList({"launchpad_state.json", "launchpad_state.json.unreadable"});
            },
            15000));
        QVERIFY(end(start));
        const QStringList told = start.output.split(QLatin1Char('\n')).filter(QStringLiteral("saved layout"));
        QVERIFY2(told.size() == 1
                     && told.front().startsWith(QStringLiteral("❌ The saved layout could not be read (") + why)
                     && told.front().endsWith(QStringLiteral("); it was kept as %1.unreadable").arg(state)),
                 qPrintable(start.output));
        QVERIFY2(!start.output.contains(QStringLiteral("Failed to save")), qPrintable(start.output));
        QCOMPARE(entriesOf(start.data), QStringList({"launchpad_state.json", "launchpad_state.json.unreadable"}));
        QCOMPARE(QFileInfo(state + QStringLiteral(".unreadable")).isDir(), folder);
    }

    // A backup put in place of a state file that could not be read, while saves of the layout built instead fail (the
    // state file is a link into a folder the program may not write in): a second process copies it in slowly, a
    // piece at a time, while the program tries its save again. No try keeps the half-copied file aside or writes
    // over it; once whole it is the layout, and the program writes nothing over it.
    void aLayoutRestoredSlowlyWhileSavesAreTriedAgainIsTakenIn()
    {
        Start start = startIn(QStringLiteral("restored-slowly"));
        QVERIFY2(start.errors.isEmpty(), qPrintable(start.errors));
        const QString state = start.data + QStringLiteral("/launchpad_state.json");
        const QString elsewhere = QFileInfo(start.data).absolutePath() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        {
            QFile damaged(elsewhere + QStringLiteral("/state.json"));
            QVERIFY(damaged.open(QIODevice::WriteOnly) && damaged.write("{\"rootPages\": [") > 0);
        }
        QVERIFY(QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::ExeOwner));
        const auto writableAtTheEnd = qScopeGuard(
            [&] { QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/state.json"), state));
        const auto app = [](const QString& name) {
            return LauchpadItem(QStringLiteral("com.example.") + name, name,
                                LauchpadItem::AppInfo{QStringLiteral("com.example.") + name, 0.0, {}});
        };
        const QString backup = QFileInfo(start.data).absolutePath() + QStringLiteral("/backup.json");
        const QByteArray saved = LauchpadItemManager::encodeState(
            {{LauchpadItem(QStringLiteral("page-0"), std::nullopt, LauchpadItem::Page{{app("beta"), app("alpha")}})}, {}});
        {
            QFile file(backup);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(saved) == saved.size());
        }

        QVERIFY(run(start));
        QVERIFY(waitUntil([&] { return desktop->findColour(kCautionColor).has_value(); }));
        QVERIFY(waitUntil(
            [&] {
                return entriesOf(start.data) == QStringList({"launchpad_state.json", "launchpad_state.json.unreadable"});
            },
            15000));
        QCOMPARE(entriesOf(start.data), QStringList({"launchpad_state.json", "launchpad_state.json.unreadable"}));

        // The restore: the link goes, and the backup comes in six pieces over 9 s, more than a retry's 5 s.
        QProcess restore;
        restoreInPieces(restore, backup, saved.size(), state, 6, QStringLiteral("1.5"));
        const auto restoreEnds = qScopeGuard([&restore] {
            restore.kill();
            restore.waitForFinished();
        });
        QVERIFY(restore.waitForFinished(30000));
        QCOMPARE(restore.exitCode(), 0);
        QVERIFY(OutsideFile::read(state, OutsideFile::Kind::layout) == saved);
        // Taken in at the next try: nothing fails any more.
        QVERIFY(waitUntil([&] { return !desktop->findColour(kCautionColor).has_value(); }, 15000));
        QVERIFY(end(start));
        // A try came while the copy was under way.
        QVERIFY2(start.output.contains(QStringLiteral("\"%1\" holds no layout that can be read").arg(state))
                     && start.output.contains(QStringLiteral("LauchpadItemManager read again from: saved state")),
                 qPrintable(start.output));
        QCOMPARE(entriesOf(start.data), QStringList({"launchpad_state.json", "launchpad_state.json.unreadable"}));
        const auto restored = OutsideFile::read(state, OutsideFile::Kind::layout);
        QVERIFY(restored);
        QVERIFY2(outlineOf(LauchpadItemManager::decodeState(*restored).rootPages).startsWith(QStringLiteral("[beta alpha")),
                 restored->constData());
    }

    // The program runs on its own layout, saved by an earlier start, and a second process puts a backup in its place
    // (copied over it, or a copy renamed into place). Nothing else changes, and the program quits (SIGTERM, as at a
    // logout): the quit writes nothing, so the file holds the backup, nothing was kept aside or told, and the next
    // start reads it.
    void aLayoutRestoredWhileTheProgramRunsOutlivesTheQuit_data()
    {
        QTest::addColumn<QString>("restore");
        QTest::newRow("copied over it") << R"(cp "$1" "$2")";
        QTest::newRow("a copy renamed into place") << R"(cp "$1" "$2.new" && mv "$2.new" "$2")";
    }
    void aLayoutRestoredWhileTheProgramRunsOutlivesTheQuit()
    {
        QFETCH(QString, restore);
        Start start = startIn(QStringLiteral("restored-running-") + QString::fromLatin1(QTest::currentDataTag()).left(6));
        QVERIFY2(start.errors.isEmpty(), qPrintable(start.errors));
        const QString state = start.data + QStringLiteral("/launchpad_state.json");
        // The first start makes the layout; the second runs on it.
        QVERIFY(run(start));
        QVERIFY(end(start));
        const auto own = OutsideFile::read(state, OutsideFile::Kind::layout);
        QVERIFY(own);
        LauchpadItemManager::SavedState backup = LauchpadItemManager::decodeState(*own);
        QVERIFY(!backup.rootPages.empty());
        auto* page = std::get_if<LauchpadItem::Page>(&backup.rootPages.front().content());
        QVERIFY(page && page->items.size() > 1);
        std::vector<LauchpadItem> reversed(page->items.rbegin(), page->items.rend());
        backup.rootPages.front() =
            LauchpadItem(backup.rootPages.front().id(), backup.rootPages.front().title(), LauchpadItem::Page{reversed});
        const QByteArray restored = LauchpadItemManager::encodeState(backup);
        const QString backupFile = QFileInfo(start.data).absolutePath() + QStringLiteral("/backup.json");
        {
            QFile file(backupFile);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(restored) == restored.size());
        }
        start.output.clear();
        QVERIFY(run(start));
        // Past the launcher's delayed refresh of the installed applications.
        QThread::msleep(7000);
        QCOMPARE(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), restore, QStringLiteral("restore"),
                                                          backupFile, state}),
                 0);
        QThread::msleep(1000);
        QVERIFY(end(start));
        QVERIFY(OutsideFile::read(state, OutsideFile::Kind::layout) == restored);
        QCOMPARE(entriesOf(start.data), QStringList{"launchpad_state.json"});
        QVERIFY2(!start.output.contains(QStringLiteral("kept as")) && !start.errors.contains(QStringLiteral("could not be saved")),
                 qPrintable(start.output + start.errors));

        start.output.clear();
        QVERIFY(run(start));
        QVERIFY(end(start));
        QVERIFY2(start.output.contains(QStringLiteral("LauchpadItemManager initialized from: saved state")),
                 qPrintable(start.output));
        QVERIFY(OutsideFile::read(state, OutsideFile::Kind::layout) == restored);
    }

    // A backup of about 20 kB is being copied into place through one open file, a piece every 7 s, and the program
    // starts after the first piece. Its first look finds a file it cannot read, which it keeps aside only once a
    // retry later finds it the same (the load is no look); it is moved aside, so the pieces that come after go into
    // the kept file: the whole backup ends under the name the program tells, and the layout it built instead is in
    // the state file.
    void aLayoutBeingRestoredAsTheProgramStartsEndsWholeUnderTheKeptName()
    {
        Start start = startIn(QStringLiteral("restored-at-start"));
        QVERIFY2(start.errors.isEmpty(), qPrintable(start.errors));
        const QString state = start.data + QStringLiteral("/launchpad_state.json");
        std::vector<LauchpadItem> items;
        for (int i = 0; i < 100; ++i) {
            const QString id = QStringLiteral("com.example.restored%1").arg(i);
            items.emplace_back(id, QStringLiteral("Restored %1").arg(i), LauchpadItem::AppInfo{id, 0.0, {}});
        }
        const QByteArray saved =
            LauchpadItemManager::encodeState({{LauchpadItem(QStringLiteral("page-0"), std::nullopt, LauchpadItem::Page{items})}, {}});
        QVERIFY(saved.size() > 15000);
        const QString backup = QFileInfo(start.data).absolutePath() + QStringLiteral("/backup.json");
        {
            QFile file(backup);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(saved) == saved.size());
        }
        QProcess restore;
        restoreInPieces(restore, backup, saved.size(), state, 4, QStringLiteral("7"));
        const auto restoreEnds = qScopeGuard([&restore] {
            restore.kill();
            restore.waitForFinished();
        });
        QVERIFY(waitUntil([&] { return QFileInfo(state).size() > 0; }));
        QVERIFY(run(start));
        QVERIFY(restore.waitForFinished(60000));
        QCOMPARE(restore.exitCode(), 0);
        // The program's next look at the kept file finds it whole.
        QThread::msleep(ulong((LauchpadItemManager::saveRetryDelay + 1) * 1000 * quill::test::slowdown));
        QVERIFY(end(start));
        const QString kept = state + QStringLiteral(".unreadable");
        QVERIFY(OutsideFile::read(kept, OutsideFile::Kind::layout) == saved);
        QVERIFY2(start.output.contains(QStringLiteral("; it was kept as ") + kept)
                     && start.output.contains(QStringLiteral("The file kept as %1 has ended whole since: it holds a layout")
                                                  .arg(kept)),
                 qPrintable(start.output));
        QCOMPARE(entriesOf(start.data), QStringList({"launchpad_state.json", "launchpad_state.json.unreadable"}));
        const auto written = OutsideFile::read(state, OutsideFile::Kind::layout);
        QVERIFY(written);
        QVERIFY2(outlineOf(LauchpadItemManager::decodeState(*written).rootPages).contains(QStringLiteral("alpha")),
                 written->constData());
    }

    // The program runs on its own layout, saved by an earlier start; a second process acts on the file, the user hides
    // Alpha from its menu (or changes nothing) and the program quits (SIGTERM, as at a logout) a moment later. A file
    // whose times, mode or links alone changed is the program's own still: the hide is written, nothing kept. A
    // restore copied over it is whole: it is kept aside at once and told, and the hide written. A cut copy copied over
    // it is moved aside at the quit and the layout held written. A file that could not be opened at the start and can
    // be once the user hid Alpha is kept aside by the retry, and the hide written.
    void aChangeOfTheLayoutFileFromOutsideLosesNothing_data()
    {
        QTest::addColumn<QString>("before"); // the second process, before the start: $1 the layout file
        QTest::addColumn<QString>("during"); // and while it runs; $2 a restore, $3 a cut copy of the layout
        QTest::addColumn<bool>("hide");
        QTest::addColumn<QString>("after"); // after the hide
        QTest::addColumn<int>("wait");      // milliseconds to the quit
        QTest::addColumn<QString>("kept");  // the name the file found there was kept under, if any
        QTest::addColumn<QString>("holds"); // what that kept file holds: "restore", "cut" or "own"
        QTest::newRow("touched") << "" << R"(touch "$1")" << true << "" << 1000 << "" << "";
        QTest::newRow("chmod-ed") << "" << R"(chmod 640 "$1")" << true << "" << 1000 << "" << "";
        QTest::newRow("hard-linked") << "" << R"(ln "$1" "$(dirname "$1")/../snapshot")" << true << "" << 1000 << "" << "";
        QTest::newRow("a restore copied over it") << "" << R"(cp "$2" "$1")" << true << "" << 1000 << ".kept" << "restore";
        QTest::newRow("a cut copy copied over it") << "" << R"(cp "$3" "$1")" << false << "" << 1000 << ".unreadable"
                                                   << "cut";
        QTest::newRow("closed at the start") << R"(chmod 000 "$1")" << "" << true << R"(chmod 600 "$1")"
                                             << int(LauchpadItemManager::saveRetryDelay * 1000) + 2000 << ".kept" << "own";
    }
    void aChangeOfTheLayoutFileFromOutsideLosesNothing()
    {
        QFETCH(QString, before);
        QFETCH(QString, during);
        QFETCH(bool, hide);
        QFETCH(QString, after);
        QFETCH(int, wait);
        QFETCH(QString, kept);
        QFETCH(QString, holds);
        Start start = startIn(QStringLiteral("outside-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY2(start.errors.isEmpty(), qPrintable(start.errors));
        const QString state = start.data + QStringLiteral("/launchpad_state.json");
        QVERIFY(run(start));
        QVERIFY(end(start));
        const auto own = OutsideFile::read(state, OutsideFile::Kind::layout);
        QVERIFY(own);
        LauchpadItemManager::SavedState restore = LauchpadItemManager::decodeState(*own);
        QVERIFY(!restore.rootPages.empty());
        restore.rootPages.front() = LauchpadItem(restore.rootPages.front().id(), QStringLiteral("Restored"),
                                                 std::get<LauchpadItem::Page>(restore.rootPages.front().content()));
        const QMap<QString, QByteArray> files{
            {QStringLiteral("restore"), LauchpadItemManager::encodeState(restore)},
            {QStringLiteral("cut"), own->left(own->size() / 2)},
            {QStringLiteral("own"), *own}};
        const QString folder = QFileInfo(start.data).absolutePath();
        for (const QString& name : {QStringLiteral("restore"), QStringLiteral("cut")}) {
            QFile file(folder + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(files[name]) == files[name].size());
        }
        const auto act = [&](const QString& script) {
            return script.isEmpty()
                || QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral("outside"), state,
                                                            folder + QStringLiteral("/restore"),
                                                            folder + QStringLiteral("/cut")})
                == 0;
        };
        const auto openAtTheEnd = qScopeGuard([&] { QFile::setPermissions(state, QFile::ReadOwner | QFile::WriteOwner); });

        QVERIFY(act(before));
        start.output.clear();
        QVERIFY(run(start));
        QVERIFY(waitUntil([&] { return desktop->findColour(kAlphaColor).has_value(); }));
        QVERIFY(act(during));
        if (hide) {
            quill::test::fakeClick(desktop->x, *desktop->findColour(kAlphaColor), 3);
            QThread::msleep(500);
            desktop->pressKey(0xff54); // Down: Open
            desktop->pressKey(0xff54); // Down: Hide
            desktop->pressKey(0xff0d); // Return
            QVERIFY(waitUntil([&] { return !desktop->findColour(kAlphaColor).has_value(); }));
        }
        QVERIFY(act(after));
        QThread::msleep(ulong(wait * quill::test::slowdown));
        QVERIFY(end(start));

        QVERIFY2(!start.errors.contains(QStringLiteral("could not be saved"))
                     && !start.output.contains(QStringLiteral("Failed to hide app")),
                 qPrintable(start.output + start.errors));
        const auto saved = OutsideFile::read(state, OutsideFile::Kind::layout);
        QVERIFY(saved);
        LauchpadItemManager::SavedState written;
        try {
            written = LauchpadItemManager::decodeState(*saved);
        } catch (const std::exception& error) {
            QFAIL(error.what());
        }
        QCOMPARE(outlineOf(written.hiddenApps), hide ? QStringLiteral("alpha") : QString());
        QVERIFY2(outlineOf(written.rootPages).contains(QStringLiteral("alpha")) != hide, saved->constData());
        if (kept.isEmpty()) {
            QCOMPARE(entriesOf(start.data), QStringList{"launchpad_state.json"});
            QVERIFY2(!start.output.contains(QStringLiteral("kept as")), qPrintable(start.output));
            return;
        }
        QCOMPARE(entriesOf(start.data), QStringList({"launchpad_state.json", "launchpad_state.json" + kept}));
        QVERIFY(OutsideFile::read(state + kept, OutsideFile::Kind::layout) == files[holds]);
        QVERIFY2(start.output.contains(QStringLiteral("kept as ") + state + kept), qPrintable(start.output));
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
            OwnedProgram owned(environment);
            QProcess& quitting = owned.process;
            QVERIFY(quitting.waitForStarted());
            QVERIFY(waitUntil([&] { return desktop->shownWindowOf(quitting.processId()) != 0; }, 20000));
            QThread::msleep(delay);
            ::kill(pid_t(quitting.processId()), SIGTERM);
            QVERIFY(quitting.waitForFinished(20000));
            QCOMPARE(quitting.exitStatus(), QProcess::NormalExit);
            QCOMPARE(quitting.exitCode(), 0);
        }
    }

    // A SIGTERM while workers read Info.plist files padded to just under the read cap (the scan of the installed
    // applications, the lookup of an application by identifier) ends the program at once, as the workers stop
    // between files and within a file, and the quit still saves the layout as it was: the scan cut short is not
    // taken for a result. Reading them all takes the workers minutes, far longer than the wait below.
    void sigtermWhileWorkersReadLargeInfoPlistsEndsAtOnceAndSaves()
    {
        const QString padded = systemRoot() + "/Applications/Padded";
        // Declared before the program, so it goes after the program has ended, whatever happens.
        const auto removePadded = qScopeGuard([padded] { QDir(padded).removeRecursively(); });
        QVERIFY(QDir().mkpath(padded + "/First.app/Contents"));
        {
            const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                    "<key>CFBundleIdentifier</key><string>com.example.padded</string>"
                                    "<key>CFBundleName</key><string>Padded</string><key>Padding</key><string>";
            const QByteArray tail = "</string></dict></plist>\n";
            QFile file(padded + "/First.app/Contents/Info.plist");
            QVERIFY(file.open(QIODevice::WriteOnly));
            const qint64 size = OutsideFile::sizeCap(OutsideFile::Kind::propertyList) - 64;
            QVERIFY(file.write(head + QByteArray(size - head.size() - tail.size(), 'x') + tail) == size);
        }
        // The same file in many bundles (links take no room), each read on its own.
        for (int i = 0; i < 200; ++i) {
            const QString contents = padded + QStringLiteral("/Copy%1.app/Contents").arg(i);
            QVERIFY(QDir().mkpath(contents));
            QCOMPARE(::link(QFile::encodeName(padded + "/First.app/Contents/Info.plist").constData(),
                            QFile::encodeName(contents + "/Info.plist").constData()),
                     0);
        }
        QVERIFY(QFileInfo::exists(stateFile())); // the layout is read from it, not built by a scan at the start

        OwnedProgram owned(environment);
        QProcess& quitting = owned.process;
        QVERIFY(quitting.waitForStarted());
        QVERIFY(waitUntil([&] { return desktop->shownWindowOf(quitting.processId()) != 0; }, 20000));
        // Workers are reading the padded files once the program has read several of them.
        const auto bytesRead = [&] {
            QFile io(QStringLiteral("/proc/%1/io").arg(quitting.processId()));
            if (!io.open(QIODevice::ReadOnly))
                return qint64(0);
            const QByteArray text = io.readAll();
            const qsizetype at = text.indexOf("rchar: ");
            return at < 0 ? qint64(0) : text.mid(at + 7, text.indexOf('\n', at) - at - 7).toLongLong();
        };
        const qint64 shownAfter = bytesRead();
        QVERIFY(waitUntil([&] { return bytesRead() - shownAfter > 4 * OutsideFile::sizeCap(OutsideFile::Kind::propertyList); },
                          60000));
        // The layout as it was: the quit has nothing new to write over it.
        const auto before = OutsideFile::read(stateFile(), OutsideFile::Kind::layout);
        QVERIFY(before);
        ::kill(pid_t(quitting.processId()), SIGTERM);
        QVERIFY(quitting.waitForFinished(10000));
        QCOMPARE(quitting.exitStatus(), QProcess::NormalExit);
        QCOMPARE(quitting.exitCode(), 0);
        const auto saved = OutsideFile::read(stateFile(), OutsideFile::Kind::layout).value_or(QByteArray());
        QVERIFY(saved == *before);
        QVERIFY(saved.contains("com.example.alpha"));
        QVERIFY(saved.contains("com.example.many249"));
    }

    // A pinch chosen on a machine without any input devices (the fixture root has no /dev/input at all): the start
    // says on standard output that no touchpad can be read, and why, rather than calling the pinch enabled.
    void aPinchWithoutATouchpadSaysSoAtTheStart()
    {
        const QString home = quill::test::isolatedDirectory() + QStringLiteral("/pinch");
        QProcessEnvironment pinching = environment;
        pinching.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        pinching.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        {
            UserDefaults defaults(home + QStringLiteral("/config/Quillspan/com.zentrova.Quillspan.plist"));
            defaults.setBool(QStringLiteral("launchpad.hasCompletedOnboarding"), true);
            defaults.setInteger(QStringLiteral("launchpad.pinchFingerCount"), 3);
            QVERIFY(defaults.synchronize());
        }
        QVERIFY(!QFileInfo::exists(systemRoot() + QStringLiteral("/dev/input")));
        OwnedProgram owned(pinching, QProcess::SeparateChannels);
        QProcess& started = owned.process;
        QVERIFY(started.waitForStarted());
        // The whole lines the program printed about the pinch and the touchpad so far.
        QByteArray output;
        QStringList said;
        const bool settled = waitUntil([&] {
            output += started.readAllStandardOutput();
            said = QString::fromUtf8(output.left(output.lastIndexOf('\n')))
                       .split(QLatin1Char('\n'))
                       .filter(QRegularExpression(QStringLiteral("GestureDetector|multitouch|touchpad")));
            return !said.filter(QStringLiteral("[GestureDetector] Pinch gesture")).isEmpty();
        }, 20000);
        QVERIFY2(settled, qPrintable(said.join(QLatin1Char('\n'))));
        QCOMPARE(said.join(QLatin1Char('\n')),
                 QStringLiteral("❌ No multitouch devices found\n"
                                "[GestureDetector] Pinch gesture for 3 fingers is off: no touchpad can be read"));
    }

    // The first start on a system with a Launchpad database imports its layout, whose items carry no bookmark of
    // their bundles. An update that empties an application's Info.plist in place over a later start (the one on a
    // page and the one in a folder) costs it neither its page slot nor its folder, then or once it reads again.
    void anImportedApplicationBrieflyUnreadableKeepsItsPlace()
    {
        const QString base = quill::test::isolatedDirectory() + QStringLiteral("/first-start");
        const QString root = base + QStringLiteral("/root");
        const QString applications = root + QStringLiteral("/Applications");
        const QString kappa = bundle(QStringLiteral("Kappa"), QColor(200, 30, 90)).writeTo(applications);
        const QString lambda = bundle(QStringLiteral("Lambda"), QColor(30, 200, 90)).writeTo(applications);
        QVERIFY(!kappa.isEmpty() && !lambda.isEmpty());
        QVERIFY(!bundle(QStringLiteral("Mu"), QColor(90, 30, 200)).writeTo(applications).isEmpty());
        // The system's location tool and the database it points at.
        const QString userFolder = QStringLiteral("/var/folders/qs/first/0/");
        {
            QDir().mkpath(root + QStringLiteral("/usr/bin"));
            QFile getconf(root + QStringLiteral("/usr/bin/getconf"));
            QVERIFY(getconf.open(QIODevice::WriteOnly));
            getconf.write("#!/bin/sh\n[ \"$1\" = DARWIN_USER_DIR ] || exit 1\necho " + userFolder.toUtf8() + "\n");
            getconf.close();
            QVERIFY(getconf.setPermissions(getconf.permissions() | QFile::ExeOwner));
        }
        const QString built =
            quill::test::LaunchpadDatabaseBuilder()
                .outline(QStringLiteral("root @ROOTPAGE\n"
                                        "  page \"Page 1\"\n"
                                        "    app com.example.kappa \"Kappa\"\n"
                                        "    folder @tools \"Tools\"\n"
                                        "      page\n"
                                        "        app com.example.lambda \"Lambda\"\n"
                                        "    app com.example.mu \"Mu\"\n"))
                .write(root + QStringLiteral("/private") + userFolder + QStringLiteral("com.apple.dock.launchpad/db/db"));
        QVERIFY2(built.isEmpty(), qPrintable(built));
        QProcessEnvironment firstStart = environment;
        firstStart.insert(QStringLiteral("QUILLSPAN_SYSTEM_ROOT"), root);
        firstStart.insert(QStringLiteral("XDG_DATA_HOME"), base + QStringLiteral("/data"));
        const QString state = base + QStringLiteral("/data/Quillspan/launchpad_state.json");

        // A start that lasts until the launcher shows an application the scan has newly found, then a quit; the
        // layout it saved.
        const auto startUntilShown = [&](const QString& added, const QColor& colour) -> QString {
            if (!added.isEmpty() && bundle(added, colour).writeTo(applications).isEmpty())
                return QStringLiteral("cannot write ") + added;
            OwnedProgram owned(firstStart);
            QProcess& started = owned.process;
            if (!started.waitForStarted() || !waitUntil([&] { return desktop->findColour(colour).has_value(); }, 30000))
                return QStringLiteral("not shown");
            ::kill(pid_t(started.processId()), SIGTERM);
            if (!started.waitForFinished(10000) || started.exitStatus() != QProcess::NormalExit)
                return QStringLiteral("no quit");
            const auto bytes = OutsideFile::read(state, OutsideFile::Kind::layout);
            return bytes ? outlineOf(LauchpadItemManager::decodeState(*bytes).rootPages) : QStringLiteral("no state");
        };

        QCOMPARE(startUntilShown({}, QColor(200, 30, 90)), QStringLiteral("[kappa Tools{[lambda]} mu]"));
        quill::test::DamagedInfoPlist kappaInfo(kappa);
        quill::test::DamagedInfoPlist lambdaInfo(lambda);
        QVERIFY(kappaInfo.damage(QStringLiteral("empty")));
        QVERIFY(lambdaInfo.damage(QStringLiteral("empty")));
        QCOMPARE(startUntilShown(QStringLiteral("Nu"), QColor(30, 90, 200)),
                 QStringLiteral("[kappa Tools{[lambda]} mu nu]"));
        QVERIFY(kappaInfo.restore());
        QVERIFY(lambdaInfo.restore());
        QCOMPARE(startUntilShown(QStringLiteral("Xi"), QColor(200, 200, 30)),
                 QStringLiteral("[kappa Tools{[lambda]} mu nu xi]"));
    }
};

QUILLSPAN_TEST_MAIN(QuillspanProgramTest)
#include "tst_QuillspanProgram.moc"

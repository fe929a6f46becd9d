// The frontmost application as an EWMH window manager (openbox, on a display of the test's own) reports it.

#include "TestMain.h"
#include "VirtualDisplay.h"

#include "platform/ui/RunningApplications.h"
#include "platform/ui/XConnection.h"

#include <QSignalSpy>
#include <QThread>

using namespace quill;
using quill::test::VirtualDisplay;

namespace {

// A client of the display that plays other programs' windows.
struct Windows {
    explicit Windows(const QByteArray& display) : x(display) {}
    quint32 make(qint64 pid, const QByteArray& wmClass, bool desktop = false)
    {
        return quill::test::mapClientWindow(x, pid, wmClass, desktop);
    }
    quint32 activeWindow()
    {
        const auto values = x.property32(x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
        return values.empty() ? 0 : values.front();
    }
    XConnection x;
};

// A display of the test's own, the launcher's view of it and the other programs' windows on it.
struct Desktop {
    VirtualDisplay display;
    X11RunningApplications applications{display.name()};
    QSignalSpy activated{&applications, &RunningApplications::didActivateApplication};
    Windows windows{display.name()};
};

} // namespace

class RunningApplicationsTest : public QObject {
    Q_OBJECT

private slots:
    void followsTheWindowManager()
    {
        Desktop desktop;
        if (!desktop.display.problem().isEmpty())
            QSKIP(qPrintable(desktop.display.problem()));
        QProcess editorProcess;
        editorProcess.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(editorProcess.waitForStarted());

        auto& [display, applications, activated, windows] = desktop;
        QVERIFY(applications.isAvailable());

        // Activating like a pager brings a window to the front (asked again until the window manager has taken
        // the new window in).
        const xcb_window_t editor = windows.make(editorProcess.processId(), "Editor");
        QTRY_VERIFY(applications.activate(RunningApplication{0, editor, {}}) && windows.activeWindow() == editor);
        QTRY_VERIFY(!activated.isEmpty());
        const auto editorApp = activated.last().at(0).value<RunningApplication>();
        QCOMPARE(editorApp.processIdentifier, editorProcess.processId());
        QCOMPARE(editorApp.window, editor);
        QCOMPARE(editorApp.bundleIdentifier, QStringLiteral("Editor"));
        QCOMPARE(applications.activeApplication(), std::optional(editorApp));

        // A window of this process is this application; its activations are announced like any other.
        const xcb_window_t own = windows.make(QCoreApplication::applicationPid(), "Whatever");
        QTRY_VERIFY(applications.activate(RunningApplication{0, own, {}}) && windows.activeWindow() == own);
        QTRY_COMPARE(activated.last().at(0).value<RunningApplication>().bundleIdentifier,
                     QStringLiteral("com.zentrova.Quillspan"));
        // The input focus, as the display server has it, is on a window of this program.
        QTRY_VERIFY(applications.isThisProgramFocused());

        QVERIFY(applications.activate(editorApp));
        QTRY_COMPARE(windows.activeWindow(), editor);
        QTRY_VERIFY(!applications.isThisProgramFocused());
        QVERIFY(!applications.isTerminated(editorApp));

        // The desktop's application.
        windows.make(editorProcess.processId(), "Desktop", true);
        QTRY_VERIFY(applications.desktopApplication().has_value());
        QCOMPARE(applications.desktopApplication()->bundleIdentifier, QStringLiteral("Desktop"));

        editorProcess.kill();
        editorProcess.waitForFinished();
        QVERIFY(applications.isTerminated(editorApp));
    }

    // A busy main thread reads the changes of the front window in batches; one in which the focus went elsewhere
    // and came back is still an activation of the window that has it now.
    void aBatchThatLeavesAndComesBackIsAnActivation()
    {
        Desktop desktop;
        if (!desktop.display.problem().isEmpty())
            QSKIP(qPrintable(desktop.display.problem()));
        auto& [display, applications, activated, windows] = desktop;
        const xcb_window_t editor = windows.make(0, "Editor");
        const xcb_window_t other = windows.make(0, "Other");
        QTRY_VERIFY(applications.activate(RunningApplication{0, editor, {}}) && windows.activeWindow() == editor);
        QTRY_VERIFY(!activated.isEmpty());
        // (Asked more than once, the window manager may have announced the editor more than once.)
        applications.sync();
        const qsizetype before = activated.size();

        // No events handled from here until the focus is back on the editor.
        const auto activateAndWait = [&](xcb_window_t window) {
            for (int attempt = 0; attempt < 250 && windows.activeWindow() != window; ++attempt) {
                applications.activate(RunningApplication{0, window, {}});
                QThread::msleep(20);
            }
            return windows.activeWindow() == window;
        };
        QVERIFY(activateAndWait(other));
        QVERIFY(activateAndWait(editor));
        applications.sync();
        QCOMPARE(activated.size(), before + 1);
        QCOMPARE(activated.last().at(0).value<RunningApplication>().window, editor);
    }

    void aWindowWithoutAProcess_data()
    {
        QTest::addColumn<QByteArray>("wmClass");
        QTest::addColumn<QByteArray>("leaderClass"); // empty: no client leader
        QTest::addColumn<QString>("identifier");     // empty: no application
        QTest::newRow("known by its class") << QByteArray("Wish") << QByteArray() << "Wish";
        QTest::newRow("known by its leader's class") << QByteArray() << QByteArray("Java") << "Java";
        QTest::newRow("its own class before its leader's") << QByteArray("Dialog") << QByteArray("Java") << "Dialog";
        QTest::newRow("nothing tells it") << QByteArray() << QByteArray() << "";
    }

    void aWindowWithoutAProcess()
    {
        QFETCH(QByteArray, wmClass);
        QFETCH(QByteArray, leaderClass);
        QFETCH(QString, identifier);
        Desktop desktop;
        if (!desktop.display.problem().isEmpty())
            QSKIP(qPrintable(desktop.display.problem()));
        auto& [display, applications, activated, windows] = desktop;

        const quint32 leader = leaderClass.isEmpty() ? 0 : quill::test::makeClientWindow(windows.x, 0, leaderClass);
        const xcb_window_t window = quill::test::mapClientWindow(windows.x, 0, wmClass, false, leader);
        QTRY_VERIFY(applications.activate(RunningApplication{0, window, {}}) && windows.activeWindow() == window);
        if (identifier.isEmpty()) {
            applications.sync();
            QVERIFY(activated.isEmpty());
            QVERIFY(!applications.activeApplication());
            return;
        }
        QTRY_VERIFY(!activated.isEmpty());
        const auto application = activated.last().at(0).value<RunningApplication>();
        QCOMPARE(application, (RunningApplication{0, window, identifier}));
        QCOMPARE(applications.activeApplication(), std::optional(application));
        // Only its window tells whether it is still there.
        QVERIFY(!applications.isTerminated(application));
        xcb_destroy_window(windows.x.get(), window);
        xcb_flush(windows.x.get());
        QTRY_VERIFY(applications.isTerminated(application));
    }

    void withoutADisplayNothingIsInFront()
    {
        X11RunningApplications applications(":99999");
        QVERIFY(!applications.isAvailable());
        QVERIFY(!applications.activeApplication());
        QVERIFY(!applications.activate(RunningApplication{1, 1, {}}));
    }
};

QUILLSPAN_TEST_MAIN(RunningApplicationsTest)
#include "tst_RunningApplications.moc"

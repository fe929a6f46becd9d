// The frontmost application as an EWMH window manager (openbox, on a display of the test's own) reports it.

#include "TestMain.h"
#include "VirtualDisplay.h"

#include "platform/ui/RunningApplications.h"
#include "platform/ui/XConnection.h"

#include <QSignalSpy>

using namespace quill;
using quill::test::VirtualDisplay;

namespace {

// A client of the display that plays other programs' windows.
class Windows {
public:
    explicit Windows(const QByteArray& display) : x(display) {}

    xcb_window_t make(qint64 pid, const QByteArray& wmClass, bool desktop = false)
    {
        const xcb_window_t window = xcb_generate_id(x.get());
        xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, window, x.root(), 100, 100, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const uint32_t pid32 = uint32_t(pid);
        xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &pid32);
        if (!wmClass.isEmpty()) {
            const QByteArray value = wmClass.toLower() + '\0' + wmClass + '\0';
            xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                uint32_t(value.size()), value.constData());
        }
        if (desktop) {
            const xcb_atom_t type = x.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
            xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                                32, 1, &type);
        }
        xcb_map_window(x.get(), window);
        xcb_flush(x.get());
        return window;
    }

    quint32 activeWindow()
    {
        const auto values = x.property32(x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
        return values.empty() ? 0 : values.front();
    }

    XConnection x;
};

} // namespace

class RunningApplicationsTest : public QObject {
    Q_OBJECT

private slots:
    void followsTheWindowManager()
    {
        VirtualDisplay display;
        if (!display.problem().isEmpty())
            QSKIP(qPrintable(display.problem()));
        QProcess editorProcess;
        editorProcess.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(editorProcess.waitForStarted());

        X11RunningApplications applications(display.name());
        QVERIFY(applications.isAvailable());
        QSignalSpy activated(&applications, &RunningApplications::didActivateApplication);
        Windows windows(display.name());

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

        QVERIFY(applications.activate(editorApp));
        QTRY_COMPARE(windows.activeWindow(), editor);
        QVERIFY(!applications.isTerminated(editorApp));

        // The desktop's application.
        windows.make(editorProcess.processId(), "Desktop", true);
        QTRY_VERIFY(applications.desktopApplication().has_value());
        QCOMPARE(applications.desktopApplication()->bundleIdentifier, QStringLiteral("Desktop"));

        editorProcess.kill();
        editorProcess.waitForFinished();
        QVERIFY(applications.isTerminated(editorApp));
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

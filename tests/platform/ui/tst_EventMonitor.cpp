#include "TestMain.h"

#include "platform/ui/EventMonitor.h"

#include <QKeyEvent>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

using namespace quill;

namespace {

class KeyCountingWidget : public QWidget {
public:
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

} // namespace

class TestEventMonitor : public QObject {
    Q_OBJECT

private slots:
    // Runs first: no window of ours has been active yet.
    void aGlobalMonitorSeesTheDisplaysInput()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X11 display (the test suite runs under xvfb-run)");
        QList<std::uint32_t> buttons;
        auto monitor = EventMonitor::global(X11RawInput::buttonPress | X11RawInput::buttonRelease,
                                            [&](const X11RawInput::Event& event) { buttons << event.detail; });
        monitor->start();
        QVERIFY(monitor->isStarted());

        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // A right click through XTest, handled by the server before the monitor looks.
        const auto click = [&] {
            for (const std::uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE})
                xcb_test_fake_input(connection, type, 3, XCB_CURRENT_TIME, root, 0, 0, 0);
            std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
            monitor->sync();
        };
        click();
        QCOMPARE(buttons, (QList<std::uint32_t>{3, 3}));

        monitor->stop();
        click();
        QCOMPARE(buttons.size(), 2);

        // While the application is active the raw events are its own input: passed over.
        QWidget widget;
        widget.show();
        widget.activateWindow();
        QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
        monitor->start();
        click();
        QCOMPARE(buttons.size(), 2);
        xcb_disconnect(connection);
    }
    void aLocalMonitorSeesEachEventOnceAndMaySwallowIt()
    {
        KeyCountingWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        bool swallow = false;
        QList<int> seen;
        auto monitor = EventMonitor::local(X11RawInput::keyPress, [&](QEvent* event) -> QEvent* {
            seen << static_cast<QKeyEvent*>(event)->key();
            return swallow ? nullptr : event;
        });
        monitor->stop(); // stopping a stopped monitor does nothing
        QVERIFY(!monitor->isStarted());
        monitor->start();
        monitor->start(); // installs afresh, never twice

        QTest::keyClick(widget.windowHandle(), Qt::Key_A);
        QCOMPARE(seen, QList<int>{Qt::Key_A});
        QCOMPARE(widget.presses, 1);

        swallow = true;
        QTest::keyClick(widget.windowHandle(), Qt::Key_B);
        QCOMPARE(seen, (QList<int>{Qt::Key_A, Qt::Key_B}));
        QCOMPARE(widget.presses, 1);

        monitor.reset();
        QTest::keyClick(widget.windowHandle(), Qt::Key_C);
        QCOMPARE(seen.size(), 2);
        QCOMPARE(widget.presses, 2);
    }

};

QUILLSPAN_TEST_MAIN(TestEventMonitor)
#include "tst_EventMonitor.moc"

// The launcher shown (as its shortcut, a hot corner or a second start show it) while an alert of the settings
// window is open, on an X display of the test's own with a window manager: the launcher takes the user's key and
// click, typed and clicked through the X server, and the alert stays open for when the user comes back to the
// settings.

#include "MainWindowFixture.h"
#include "VirtualDisplay.h"

#include "app/MainWindowController.h"
#include "model/LocalizedStrings.h"
#include "platform/ui/Alert.h"
#include "platform/ui/XConnection.h"
#include "settings/SettingsWindowController.h"
#include "views/LaunchpadWindow.h"

#include <QDialog>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>

using namespace quill;

namespace {

constexpr std::uint32_t keysymEscape = 0xff1b;

// Lets Qt and the virtual clock run until `condition` holds or 5 s have passed.
bool waitUntil(test::MainWindowFixture& f, const std::function<bool()>& condition)
{
    for (int turn = 0; turn < 250 && !condition(); ++turn) {
        QTest::qWait(20);
        f.clock.runPending();
    }
    return condition();
}

} // namespace

class LauncherAboveAlertTest : public QObject {
    Q_OBJECT

private slots:
    void theLauncherTakesKeysAndClicksAboveAnOpenAlert_data()
    {
        QTest::addColumn<bool>("byClick");
        QTest::newRow("Escape") << false;
        QTest::newRow("a click beside the icons") << true;
    }

    void theLauncherTakesKeysAndClicksAboveAnOpenAlert()
    {
        QFETCH(bool, byClick);
        test::MainWindowFixture f;
        SettingsWindowController settings(f.config);
        settings.showWindow();
        QVERIFY(QTest::qWaitForWindowActive(&settings));

        // What the alert's run sees, from inside it.
        QPointer<QWidget> alert;
        bool alertShown = false;
        bool launcherClosed = false;
        bool alertStayed = false;
        QTimer::singleShot(0, [&] {
            waitUntil(f, [&] {
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    if (qobject_cast<QDialog*>(window) && window->isVisible())
                        alert = window;
                }
                return alert;
            });
            alertShown = alert;
            const auto endAlert = qScopeGuard([&] {
                if (alert)
                    alert->close();
            });
            f.controller->showWindow();
            f.run(0.4);
            QWindow* launcher = f.controller->window()->windowHandle();
            waitUntil(f, [&] { return QGuiApplication::focusWindow() == launcher; });
            const XConnection user;
            if (byClick)
                test::fakeClick(user, QPoint(60, 1000));
            else
                test::fakeKeyTap(user, keysymEscape);
            launcherClosed = waitUntil(f, 
                [&] { return f.controller->isClosingWithAnimation() || !f.controller->isWindowVisible(); });
            alertStayed = alert && alert->isVisible();
        });
        const int answer = DialogAlertPresenter().runModal({Alert::Style::informational,
                                                            LocalizedStrings::resetSuccessful(),
                                                            LocalizedStrings::layoutReinitialized(),
                                                            {LocalizedStrings::ok()}});
        QVERIFY(alertShown);
        QVERIFY(launcherClosed);
        QVERIFY(alertStayed);
        QCOMPARE(answer, -1);
        f.run(0.4);
    }
};

int main(int argc, char** argv)
{
    test::ProgramDisplay display(true);
    if (!display.ready())
        return 1;
    QUILLSPAN_RUN_TESTS(LauncherAboveAlertTest)
}

#include "tst_LauncherAboveAlert.moc"

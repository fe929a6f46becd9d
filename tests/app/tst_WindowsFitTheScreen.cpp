// The settings and the onboarding window on a screen smaller than they are (1920 x 1080 at a scale of 2: 960 x 540),
// on an X display of the test's own with a window manager: each fits the screen's available area, its frame and
// its close button included, keeps its designed width where that fits, and keeps its button within itself, also
// when it is resized later.

#include "TestMain.h"
#include "VirtualDisplay.h"

#include "app/OnboardingWindowController.h"
#include "model/ConfigurationManager.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsWindowController.h"

#include <QPushButton>
#include <QScreen>
#include <QToolButton>

using namespace quill;

namespace {

QRect globalRect(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

} // namespace

class WindowsFitTheScreenTest : public QObject {
    Q_OBJECT

    TestClock clock;
    UserDefaults defaults;
    ConfigurationManager config{defaults};

private slots:
    void initTestCase() { installDispatchClock(&clock); }
    void cleanupTestCase() { installDispatchClock(nullptr); }

    void theWindowFitsTheAvailableArea_data()
    {
        QTest::addColumn<bool>("onboarding");
        QTest::newRow("settings") << false;
        QTest::newRow("onboarding") << true;
    }

    void theWindowFitsTheAvailableArea()
    {
        QFETCH(bool, onboarding);
        std::unique_ptr<SettingsWindowController> settings;
        std::unique_ptr<OnboardingWindowController> steps;
        QWidget* window = nullptr;
        QWidget* closeButton = nullptr;
        int designedWidth = 0;
        if (onboarding) {
            steps = std::make_unique<OnboardingWindowController>(config, [] {});
            steps->makeKeyAndOrderFront();
            window = steps->window();
            closeButton = steps->closeButton();
            designedWidth = 800;
        } else {
            settings = std::make_unique<SettingsWindowController>(config);
            settings->showWindow();
            window = settings.get();
            designedWidth = 700;
        }
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect area = window->screen()->availableGeometry();
        QVERIFY2(area.height() < 600, "the screen is as small as a 1080-line screen at a scale of 2");
        // The window manager's frame (the settings window's title bar, with its close button) is on screen too.
        QTRY_VERIFY2(area.contains(window->frameGeometry()),
                     qPrintable(QStringLiteral("frame %1,%2 %3x%4 in %5x%6")
                                    .arg(window->frameGeometry().x())
                                    .arg(window->frameGeometry().y())
                                    .arg(window->frameGeometry().width())
                                    .arg(window->frameGeometry().height())
                                    .arg(area.width())
                                    .arg(area.height())));
        QCOMPARE(window->width(), designedWidth);
        if (closeButton)
            QVERIFY(area.contains(globalRect(closeButton)));
        if (steps) {
            for (int step = 0; step < OnboardingWindowController::totalSteps; ++step) {
                QVERIFY(globalRect(window).contains(globalRect(steps->continueButton())));
                if (step + 1 < OnboardingWindowController::totalSteps)
                    steps->continueButtonClicked();
            }
        }
    }

    // The onboarding window resized after it was made and shown (as the fitting does once the window manager has
    // framed it) lays its views out at its new size: the button stays within it, in the middle.
    void theOnboardingFollowsALaterResize()
    {
        OnboardingWindowController steps(config, [] {});
        steps.makeKeyAndOrderFront();
        QWidget* window = steps.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QSize smaller(640, 400);
        window->setMinimumSize(smaller);
        window->resize(smaller);
        QTRY_COMPARE(window->size(), smaller);
        const QRect button = globalRect(steps.continueButton());
        QVERIFY2(globalRect(window).contains(button),
                 qPrintable(QStringLiteral("button at %1,%2 in a window of %3x%4")
                                .arg(steps.continueButton()->mapTo(window, QPoint(0, 0)).x())
                                .arg(steps.continueButton()->mapTo(window, QPoint(0, 0)).y())
                                .arg(window->width())
                                .arg(window->height())));
        QVERIFY(qAbs(button.center().x() - globalRect(window).center().x()) <= 1);
    }
};

int main(int argc, char** argv)
{
    test::ProgramDisplay display(true);
    if (!display.ready())
        return 1;
    qputenv("QT_SCALE_FACTOR", "2");
    QUILLSPAN_RUN_TESTS(WindowsFitTheScreenTest)
}

#include "tst_WindowsFitTheScreen.moc"

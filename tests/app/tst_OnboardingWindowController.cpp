// The onboarding window: three steps by the button or Return, the page dots, finishing (the flag, the close and
// one show of the launcher about 0.8 s later, in virtual time), and the close button that records nothing. Each
// step is rendered into onboarding_step<N>.png (and onboarding_step<N>_dark.png in the dark appearance) beside
// the test program, for people to look at.

#include "TestMain.h"

#include "app/OnboardingWindowController.h"
#include "model/ConfigurationManager.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "views/Auxiliary.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>

using namespace quill;

namespace {

struct Fixture {
    // The clock first: the window schedules its entrance as it is made.
    Fixture()
    {
        installDispatchClock(&clock);
        controller = std::make_unique<OnboardingWindowController>(config, [this] { ++launcherShown; });
    }
    ~Fixture()
    {
        controller.reset();
        clock.runPending();
        installDispatchClock(nullptr);
    }

    // Runs the delayed steps of the entrance animations, then brings every running tween to its end.
    void settle()
    {
        clock.advance(2);
        for (QPropertyAnimation* animation : controller->window()->findChildren<QPropertyAnimation*>())
            animation->setCurrentTime(animation->totalDuration());
        QCoreApplication::processEvents();
    }
    void pressReturn() { QTest::keyClick(controller->window(), Qt::Key_Return); }

    TestClock clock;
    UserDefaults defaults;
    ConfigurationManager config{defaults};
    int launcherShown = 0;
    std::unique_ptr<OnboardingWindowController> controller;
};

QColor inactiveDot() { return OnboardingWindowController::inactivePageDotColor(QApplication::palette()); }

QPalette darkPalette() { return paletteForAppearance(QApplication::palette(), true); }

// What a colour looks like over the window's fill (the window colour at alpha 0.8 over the black under the
// dimmed desktop picture).
int lightnessOverWindow(const QColor& colour, const QPalette& palette)
{
    const int window = qRound(palette.color(QPalette::Window).lightness() * 0.8);
    return qRound(colour.lightness() * colour.alphaF() + window * (1 - colour.alphaF()));
}

} // namespace

class TestOnboardingWindowController : public QObject {
    Q_OBJECT

private slots:
    void stepsByTheButtonAndByReturn()
    {
        Fixture f;
        f.controller->makeKeyAndOrderFront();
        QCOMPARE(f.controller->window()->size(), QSize(800, 600));
        QCOMPARE(f.controller->titleLabel()->text(), QString("Welcome to VarkoQuillspan"));
        QCOMPARE(f.controller->continueButton()->text(), QString("Start"));
        const QColor accent = QApplication::palette().color(QPalette::Highlight);
        QCOMPARE(f.controller->pageDotColors(), (QList<QColor>{accent, inactiveDot(), inactiveDot()}));

        f.pressReturn();
        QCOMPARE(f.controller->currentStep(), 1);
        QCOMPARE(f.controller->titleLabel()->text(), QString("Powerful Features"));
        QCOMPARE(f.controller->continueButton()->text(), QString("Continue"));
        QCOMPARE(f.controller->pageDotColors(), (QList<QColor>{inactiveDot(), accent, inactiveDot()}));

        QTest::keyClick(f.controller->window(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(f.controller->currentStep(), 2);
        QCOMPARE(f.controller->titleLabel()->text(), QString("All Set!"));
        QCOMPARE(f.controller->continueButton()->text(), QString("Start Using"));
        QVERIFY(!f.config.hasCompletedOnboarding.value());
    }

    void finishingShowsTheLauncherOnceAboutAMomentLater()
    {
        Fixture f;
        f.controller->makeKeyAndOrderFront();
        f.pressReturn();
        f.pressReturn();
        QTest::mouseClick(f.controller->continueButton(), Qt::LeftButton);
        QVERIFY(f.config.hasCompletedOnboarding.value());
        QVERIFY(f.defaults.boolForKey("launchpad.hasCompletedOnboarding"));
        // A second press during the fade does nothing.
        QVERIFY(!f.controller->continueButton()->isEnabled());
        f.pressReturn();
        QTest::mouseClick(f.controller->continueButton(), Qt::LeftButton);

        f.clock.advance(0.29);
        QVERIFY(f.controller->window()->isVisible());
        f.clock.advance(0.02);
        QVERIFY(!f.controller->window()->isVisible());
        f.clock.advance(0.47);
        QCOMPARE(f.launcherShown, 0);
        f.clock.advance(0.02);
        QCOMPARE(f.launcherShown, 1);
        f.clock.advance(5);
        QCOMPARE(f.launcherShown, 1);
        QCOMPARE(f.controller->currentStep(), 2);
    }

    void theCloseButtonRecordsNothing()
    {
        Fixture f;
        f.controller->makeKeyAndOrderFront();
        f.pressReturn();
        QTest::mouseClick(f.controller->closeButton(), Qt::LeftButton);
        QVERIFY(!f.controller->window()->isVisible());
        f.clock.advance(5);
        QCOMPARE(f.launcherShown, 0);
        QVERIFY(!f.config.hasCompletedOnboarding.value());
        QVERIFY(!f.defaults.objectForKey("launchpad.hasCompletedOnboarding").toBool());
    }

    void anAppearanceChangeRecoloursTheDots()
    {
        Fixture f;
        f.controller->makeKeyAndOrderFront();
        const QPalette original = QApplication::palette();
        QPalette changed = original;
        changed.setColor(QPalette::Highlight, QColor(0xFF, 0x3B, 0x30));
        QApplication::setPalette(changed);
        QCoreApplication::processEvents();
        QCOMPARE(f.controller->pageDotColors(), (QList<QColor>{QColor(0xFF, 0x3B, 0x30), inactiveDot(), inactiveDot()}));
        QCOMPARE(f.controller->currentStep(), 0);
        QApplication::setPalette(original);
    }

    // The dots that are not the current step's stand out from the window in both appearances: white at alpha 0.4
    // in the dark one, the text colour at alpha 0.25 in the light one.
    void inactiveDotsStandOutInBothAppearances_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void inactiveDotsStandOutInBothAppearances()
    {
        QFETCH(bool, dark);
        const QPalette palette = dark ? darkPalette() : QApplication::palette();
        const QColor dot = OnboardingWindowController::inactivePageDotColor(palette);
        if (dark)
            QCOMPARE(dot, QColor(255, 255, 255, 102));
        else
            QCOMPARE(dot.alpha(), 64);
        const int contrast = qAbs(lightnessOverWindow(dot, palette) - lightnessOverWindow(Qt::transparent, palette));
        QVERIFY2(contrast >= 40, qPrintable(QString::number(contrast)));
    }

    void picturesOfEachStep_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void picturesOfEachStep()
    {
        QFETCH(bool, dark);
        const QPalette original = QApplication::palette();
        if (dark)
            QApplication::setPalette(darkPalette());
        Fixture f;
        f.controller->makeKeyAndOrderFront();
        QVERIFY(QTest::qWaitForWindowExposed(f.controller->window()));
        for (int step = 0; step < OnboardingWindowController::totalSteps; ++step) {
            if (step > 0)
                f.pressReturn();
            f.settle();
            const QImage picture = f.controller->window()->grab().toImage();
            QCOMPARE(picture.size(), QSize(800, 600) * f.controller->window()->devicePixelRatioF());
            QVERIFY(picture.save(QCoreApplication::applicationDirPath() +
                                 QStringLiteral("/onboarding_step%1%2.png").arg(step).arg(dark ? "_dark" : "")));
            // Everything has come in: the title is painted where the layout put it.
            QVERIFY(f.controller->titleLabel()->isVisible());
        }
        QApplication::setPalette(original);
    }
};

QUILLSPAN_TEST_MAIN(TestOnboardingWindowController)
#include "tst_OnboardingWindowController.moc"

// Alerts as dialogs on an X display of the test's own: shown without waiting for their answer, so that alerts open
// together are answered in any order, each answer at once; an alert modal for a window ends as Cancel, once, when
// that window is hidden or destroyed, and its dialog goes, once. Where a new alert goes beside those open.

#include "AlertDialogs.h"
#include "VirtualDisplay.h"

#include "platform/ui/Alert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

using namespace quill;
using quill::test::visibleAlert;

namespace {

Alert question(const QString& title) { return {Alert::Style::warning, title, {}, {"Go", "Cancel"}, {}}; }

} // namespace

class AlertTest : public QObject {
    Q_OBJECT

private slots:
    // A new alert of 400 x 150 (with its frame) beside the frames of alerts open; title bars are 24 px high.
    void aNewAlertLeavesEveryTitleBarInSight_data()
    {
        QTest::addColumn<QPoint>("preferred");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QList<QRect>>("openFrames");
        QTest::addColumn<QPoint>("place");
        const QRect screen(0, 0, 1920, 1080);
        const QRect middle(760, 400, 400, 150);
        QTest::newRow("no alert open") << QPoint(760, 465) << screen << QList<QRect>{} << QPoint(760, 465);
        QTest::newRow("apart from another") << QPoint(200, 400) << screen << QList<QRect>{middle} << QPoint(200, 400);
        QTest::newRow("exactly over another: below it")
            << QPoint(760, 400) << screen << QList<QRect>{middle} << QPoint(760, 550);
        QTest::newRow("1 px off another's corner")
            << QPoint(761, 401) << screen << QList<QRect>{middle} << QPoint(761, 550);
        QTest::newRow("its own title bar over another")
            << QPoint(760, 500) << screen << QList<QRect>{middle} << QPoint(760, 550);
        QTest::newRow("a title bar just beside: moved aside")
            << QPoint(340, 390) << screen << QList<QRect>{QRect(720, 400, 400, 150)} << QPoint(320, 390);
        QTest::newRow("several open: above them, nearer")
            << QPoint(760, 400) << screen << QList<QRect>{middle, QRect(792, 432, 400, 150)} << QPoint(760, 250);
        QTest::newRow("at the bottom edge: above")
            << QPoint(760, 890) << screen << QList<QRect>{QRect(760, 900, 400, 150)} << QPoint(760, 750);
        QTest::newRow("off the screen: back on it") << QPoint(1700, -40) << screen << QList<QRect>{} << QPoint(1520, 0);
        QTest::newRow("on a second screen, at its right edge")
            << QPoint(2900, 300) << QRect(1920, 0, 1280, 1024) << QList<QRect>{QRect(2800, 300, 400, 150)}
            << QPoint(2800, 450);
        QTest::newRow("a small screen: the fewest met, nearest")
            << QPoint(0, 25) << QRect(0, 0, 640, 200) << QList<QRect>{QRect(0, 0, 640, 30), QRect(0, 170, 640, 30)}
            << QPoint(0, 30);
        QTest::newRow("a screen smaller than the alert: its top left on it")
            << QPoint(-80, -50) << QRect(0, 0, 320, 120) << QList<QRect>{QRect(0, 0, 320, 120)} << QPoint(0, 0);
    }
    void aNewAlertLeavesEveryTitleBarInSight()
    {
        QFETCH(QPoint, preferred);
        QFETCH(QRect, screen);
        QFETCH(QList<QRect>, openFrames);
        QTEST(placeAlert(QSize(400, 150), 24, preferred, screen, {openFrames.begin(), openFrames.end()}), "place");
    }

    void alertsAreAnsweredInAnyOrder()
    {
        DialogAlertPresenter alerts;
        QStringList answered;
        for (const QString title : {"First", "Second"})
            alerts.show(question(title), nullptr,
                        [&answered, title](int answer) { answered << QStringLiteral("%1 %2").arg(title).arg(answer); });
        const QPointer<QDialog> first = visibleAlert("First");
        const QPointer<QDialog> second = visibleAlert("Second");
        QVERIFY(first && second);
        QCOMPARE(first->windowModality(), Qt::NonModal);

        // The first one is answered while the later one is still open, and its answer comes at once.
        for (auto* button : first->findChildren<QAbstractButton*>()) {
            if (button->text() == "Go")
                button->click();
        }
        QCOMPARE(answered, QStringList{"First 0"});
        QVERIFY(second->isVisible());
        QTest::keyClick(second, Qt::Key_Escape);
        QCOMPARE(answered, (QStringList{"First 0", "Second -1"}));
        QTRY_VERIFY(!first && !second);
    }

    void anAlertEndsAsCancelWhenItsWindowGoes_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("hidden") << false;
        QTest::newRow("destroyed") << true;
    }
    void anAlertEndsAsCancelWhenItsWindowGoes()
    {
        QFETCH(bool, destroyed);
        auto window = std::make_unique<QWidget>();
        auto* content = new QWidget(window.get());
        window->resize(600, 400);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QList<int> answers;
        // The alert is given a widget inside the window: it is modal for that widget's window.
        DialogAlertPresenter().show(question("Sure?"), content, [&answers](int answer) { answers << answer; });
        const QPointer<QDialog> dialog = visibleAlert("Sure?");
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), window.get());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));

        if (destroyed)
            window.reset();
        else
            window->hide();
        QCOMPARE(answers, QList<int>{-1});
        QTRY_VERIFY(!dialog);
        if (!destroyed) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            QVERIFY(!visibleAlert("Sure?"));
        }
        QTest::qWait(50);
        QCOMPARE(answers, QList<int>{-1});
    }
};

QUILLSPAN_DISPLAY_TEST_MAIN(AlertTest)
#include "tst_Alert.moc"

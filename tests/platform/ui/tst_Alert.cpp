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
    // A new alert of 400 x 150 (with its frame) over the title bars (24 px high) of alerts open.
    void aNewAlertLeavesEveryTitleBarInSight_data()
    {
        QTest::addColumn<QPoint>("preferred");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QList<QRect>>("titleBars");
        QTest::addColumn<QPoint>("place");
        const QRect screen(0, 0, 1920, 1080);
        const QRect middle(760, 400, 400, 24);
        QTest::newRow("no alert open") << QPoint(760, 465) << screen << QList<QRect>{} << QPoint(760, 465);
        QTest::newRow("over another's body, not its title bar")
            << QPoint(760, 430) << screen << QList<QRect>{middle} << QPoint(760, 430);
        QTest::newRow("exactly over another") << QPoint(760, 400) << screen << QList<QRect>{middle} << QPoint(760, 424);
        QTest::newRow("1 px off another's corner")
            << QPoint(761, 401) << screen << QList<QRect>{middle} << QPoint(761, 424);
        QTest::newRow("over the lower part of a title bar")
            << QPoint(760, 415) << screen << QList<QRect>{middle} << QPoint(760, 424);
        QTest::newRow("a title bar just beside: moved aside")
            << QPoint(340, 390) << screen << QList<QRect>{QRect(720, 400, 400, 24)} << QPoint(320, 390);
        QTest::newRow("several open, cascaded")
            << QPoint(760, 400) << screen << QList<QRect>{middle, QRect(760, 424, 400, 24), QRect(792, 448, 400, 24)}
            << QPoint(760, 472);
        QTest::newRow("at the bottom edge: above the title bar")
            << QPoint(760, 990) << screen << QList<QRect>{QRect(760, 1000, 400, 24)} << QPoint(760, 850);
        QTest::newRow("off the screen: back on it") << QPoint(1700, -40) << screen << QList<QRect>{} << QPoint(1520, 0);
        QTest::newRow("on a second screen, at its right edge")
            << QPoint(2900, 300) << QRect(1920, 0, 1280, 1024) << QList<QRect>{QRect(2800, 300, 400, 24)}
            << QPoint(2800, 324);
        QTest::newRow("a screen with room for it below the title bar only")
            << QPoint(0, 0) << QRect(0, 0, 400, 174) << QList<QRect>{QRect(0, 0, 400, 24)} << QPoint(0, 24);
        QTest::newRow("a small screen: the fewest title bars covered, nearest")
            << QPoint(0, 10) << QRect(0, 0, 640, 200) << QList<QRect>{QRect(0, 0, 640, 24), QRect(0, 150, 640, 24)}
            << QPoint(0, 0);
        QTest::newRow("a screen smaller than the alert: its top left on it")
            << QPoint(-80, -50) << QRect(0, 0, 320, 120) << QList<QRect>{QRect(0, 0, 320, 24)} << QPoint(0, 0);
    }
    void aNewAlertLeavesEveryTitleBarInSight()
    {
        QFETCH(QPoint, preferred);
        QFETCH(QRect, screen);
        QFETCH(QList<QRect>, titleBars);
        QTEST(placeAlert(QSize(400, 150), preferred, screen, {titleBars.begin(), titleBars.end()}), "place");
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

// Alerts as dialogs on an X display of the test's own: shown without waiting for their answer, so that alerts open
// together are answered in any order, each answer at once; an alert modal for a window ends as Cancel, once, when
// that window is hidden or destroyed, and its dialog goes, once.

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

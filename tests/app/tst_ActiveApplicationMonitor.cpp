// The frontmost-application monitor and the choice of the screen under the pointer.

#include "FakeRunningApplications.h"
#include "TestMain.h"

#include "app/ActiveApplicationMonitor.h"

using namespace quill;
using quill::test::FakeRunningApplications;

namespace {
const QString kOwn = QStringLiteral("com.zentrova.Quillspan");
}

// Tests ActiveApplicationMonitor against a fake list of running applications, and tests
// screenIndexWithPoint against fixed screen frames.
class ActiveApplicationMonitorTest : public QObject {
    Q_OBJECT

private slots:
    void remembersTheLastOtherApplication()
    {
        FakeRunningApplications apps;
        const auto terminal = FakeRunningApplications::application(10, "XTerm");
        const auto editor = FakeRunningApplications::application(11, "Gedit");
        const auto self = FakeRunningApplications::application(12, kOwn);
        apps.active = terminal;
        // The monitor reads the frontmost application at construction, so the terminal counts as
        // both current and active without any switch.
        ActiveApplicationMonitor monitor(apps, kOwn);
        QCOMPARE(monitor.currentApplication(), std::optional(terminal));
        QCOMPARE(monitor.activeApplication(), std::optional(terminal));

        // The editor comes to the front, then the launcher opens and closes twice: the editor stays current.
        apps.bringToFront(editor);
        apps.bringToFront(self);
        apps.bringToFront(self);
        QCOMPARE(monitor.currentApplication(), std::optional(editor));
        // currentApplication skips the application named kOwn, while activeApplication reports
        // whatever is frontmost.
        QCOMPARE(monitor.activeApplication(), std::optional(self));
        QCOMPARE(monitor.previousApp(), std::optional(editor));
    }

    void createdWhileThisOneIsInFrontItIsCurrent()
    {
        FakeRunningApplications apps;
        apps.active = FakeRunningApplications::application(12, kOwn);
        ActiveApplicationMonitor monitor(apps, kOwn);
        // When the monitor is created with kOwn in front, the current application is kOwn itself,
        // but activeApplication is empty.
        QCOMPARE(monitor.currentApplication(), apps.active);
        QVERIFY(!monitor.activeApplication());
    }

    void anApplicationWithoutIdentifierBecomesCurrent()
    {
        FakeRunningApplications apps;
        ActiveApplicationMonitor monitor(apps, kOwn);
        const auto anonymous = FakeRunningApplications::application(20, QString());
        apps.bringToFront(anonymous);
        QCOMPARE(monitor.currentApplication(), std::optional(anonymous));
        // Two applications without identifier count as the same: the earlier one is not remembered as previous.
        apps.bringToFront(FakeRunningApplications::application(21, QString()));
        QVERIFY(!monitor.previousApp());
    }

    void screenUnderThePointer_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<int>("main");
        QTest::addColumn<int>("expected");
        // Two 1920 x 1080 screens side by side; the second is the main one.
        QTest::newRow("on the first") << QPointF(100, 100) << 1 << 0;
        QTest::newRow("on the second") << QPointF(2000, 500) << 0 << 1;
        // Frames act as half-open: x = 1920 belongs to the second screen, while x = 1919.5 still
        // lies in the first.
        QTest::newRow("left edge of the second") << QPointF(1920, 0) << 0 << 1;
        QTest::newRow("just inside the first") << QPointF(1919.5, 1079.5) << 1 << 0;
        // y = 1080 is below both frames, so the main screen (index 1) is chosen. With no main
        // screen, a point outside every frame falls back to index 0.
        QTest::newRow("below both: the main") << QPointF(100, 1080) << 1 << 1;
        QTest::newRow("outside, no main: the first") << QPointF(-5, -5) << -1 << 0;
    }
    void screenUnderThePointer()
    {
        QFETCH(QPointF, point);
        QFETCH(int, main);
        QFETCH(int, expected);
        const QList<QRectF> frames{QRectF(0, 0, 1920, 1080), QRectF(1920, 0, 1920, 1080)};
        QCOMPARE(screenIndexWithPoint(point, frames, main), std::optional(expected));
    }

    // With no frames there is no answer, even though 0 is given as the main screen.
    void noScreensNoAnswer() { QVERIFY(!screenIndexWithPoint(QPointF(0, 0), {}, 0)); }
};

QUILLSPAN_TEST_MAIN(ActiveApplicationMonitorTest)
#include "tst_ActiveApplicationMonitor.moc"

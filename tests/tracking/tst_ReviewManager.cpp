// The review date gate: limited until 18 September 2025, 15:00:00 on the local clock, in whatever zone that is.

#include "TestMain.h"

#include "tracking/ReviewManager.h"

using namespace quill;

class TestReviewManager : public QObject {
    Q_OBJECT

private slots:
    void dateGate_data()
    {
        QTest::addColumn<QTimeZone>("zone");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("limited");
        const QTimeZone shanghai(8 * 3600);
        const QTimeZone newYork(-4 * 3600);
        const QDate day(2025, 9, 18);
        for (const auto& [name, zone] : {std::pair{"UTC+8", shanghai}, std::pair{"UTC-4", newYork}}) {
            const QByteArray prefix(name);
            QTest::newRow(prefix + ", one second before") << zone << QDateTime(day, QTime(14, 59, 59), zone) << true;
            QTest::newRow(prefix + ", at the end") << zone << QDateTime(day, QTime(15, 0), zone) << false;
            QTest::newRow(prefix + ", a year later") << zone << QDateTime(day.addYears(1), QTime(0, 0), zone) << false;
        }
        // One moment, two answers: 15:00 in Shanghai is still 03:00 in New York.
        const QDateTime moment(day, QTime(15, 0), shanghai);
        QTest::newRow("15:00 UTC+8 seen from UTC+8") << shanghai << moment << false;
        QTest::newRow("15:00 UTC+8 seen from UTC-4") << newYork << moment << true;
        QTest::newRow("14:00 UTC read in UTC-4 (10:00)") << newYork << QDateTime(day, QTime(14, 0), QTimeZone::utc())
                                                          << true;
        QTest::newRow("no zone") << QTimeZone() << QDateTime(day.addYears(5), QTime(0, 0), QTimeZone::utc()) << true;
    }
    void dateGate()
    {
        QFETCH(QTimeZone, zone);
        QFETCH(QDateTime, now);
        QFETCH(bool, limited);
        QCOMPARE(ReviewManager::limitedAt(now, zone), limited);
    }

    void theLimitedPeriodIsOver() { QVERIFY(!ReviewManager::shared().limited()); }
};

QUILLSPAN_TEST_MAIN(TestReviewManager)
#include "tst_ReviewManager.moc"

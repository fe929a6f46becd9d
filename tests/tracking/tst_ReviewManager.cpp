// The review date gate: limited until 18 September 2025, 15:00:00 on the local clock, in whatever zone that is.

#include "TestMain.h"

#include "tracking/ReviewManager.h"

#include <ctime>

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
        // No zone Qt knows: the local clock (whatever it is, 2030 is past the end and 2020 before it).
        QTest::newRow("no zone, 2030") << QTimeZone() << QDateTime(day.addYears(5), QTime(0, 0), QTimeZone::utc())
                                       << false;
        QTest::newRow("no zone, 2020") << QTimeZone() << QDateTime(day.addYears(-5), QTime(0, 0), QTimeZone::utc())
                                       << true;
    }
    void dateGate()
    {
        QFETCH(QTimeZone, zone);
        QFETCH(QDateTime, now);
        QFETCH(bool, limited);
        QCOMPARE(ReviewManager::limitedAt(now, zone), limited);
    }

    void theLimitedPeriodIsOver() { QVERIFY(!ReviewManager::shared().limited()); }

    // TZ in forms the C library takes but Qt cannot name: the end is formed on the process's local clock.
    void zonesGivenAsPathsOrUnknownNamesUseTheLocalClock_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("limited");
        const QDate day(2025, 9, 18);
        const auto utc = [&](int hour, int minute, int second) {
            return QDateTime(day, QTime(hour, minute, second), QTimeZone::utc());
        };
        // 15:00 in Tokyo (UTC+9) is 06:00 UTC; in New York (daylight time, UTC-4) 19:00 UTC.
        QTest::newRow("Tokyo as a path with a colon, before") << QByteArray(":/usr/share/zoneinfo/Asia/Tokyo")
                                                              << utc(5, 59, 59) << true;
        QTest::newRow("Tokyo as a path with a colon, at the end") << QByteArray(":/usr/share/zoneinfo/Asia/Tokyo")
                                                                  << utc(6, 0, 0) << false;
        QTest::newRow("New York as a path, before") << QByteArray("/usr/share/zoneinfo/America/New_York")
                                                    << utc(18, 59, 59) << true;
        QTest::newRow("New York as a path, at the end") << QByteArray("/usr/share/zoneinfo/America/New_York")
                                                        << utc(19, 0, 0) << false;
        QTest::newRow("/etc/localtime, a year later") << QByteArray("/etc/localtime")
                                                      << QDateTime(day.addYears(1), QTime(0, 0), QTimeZone::utc())
                                                      << false;
        QTest::newRow("/etc/localtime, a year before") << QByteArray("/etc/localtime")
                                                       << QDateTime(day.addYears(-1), QTime(0, 0), QTimeZone::utc())
                                                       << true;
        // The C library reads a name it does not know as UTC.
        QTest::newRow("unknown name, before") << QByteArray("Nowhere/Unknown") << utc(14, 59, 59) << true;
        QTest::newRow("unknown name, at the end") << QByteArray("Nowhere/Unknown") << utc(15, 0, 0) << false;
    }
    void zonesGivenAsPathsOrUnknownNamesUseTheLocalClock()
    {
        QFETCH(QByteArray, tz);
        QFETCH(QDateTime, now);
        QFETCH(bool, limited);
        const QByteArray saved = qgetenv("TZ");
        const bool hadTz = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", tz);
        tzset();
        const bool limitedThen = ReviewManager::limitedAt(now, QTimeZone::systemTimeZone());
        const bool limitedNow = ReviewManager::shared().limited();
        if (hadTz)
            qputenv("TZ", saved);
        else
            qunsetenv("TZ");
        tzset();
        QCOMPARE(limitedThen, limited);
        QVERIFY(!limitedNow);
    }
};

QUILLSPAN_TEST_MAIN(TestReviewManager)
#include "tst_ReviewManager.moc"

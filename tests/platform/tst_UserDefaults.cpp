#include "TestMain.h"

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

using namespace quill;

class TestUserDefaults : public QObject {
    Q_OBJECT

    QString path() const { return quill::test::isolatedDirectory() + "/defaults.plist"; }

private slots:
    void cleanup()
    {
        QFile::remove(path());
        QFile::remove(path() + ".damaged");
    }

    void everyKindRoundTripsThroughTheFile()
    {
        const QDateTime date(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
        const QVariantMap nested{{"inner", QVariantList{1, "two", 3.5}}, {"flag", false}};
        {
            UserDefaults defaults(path());
            defaults.setBool("bool", true);
            defaults.setInteger("int", -42);
            defaults.setDouble("real", 150.5);
            defaults.setObject("text", QStringLiteral("héllo <&> \"quoted\""));
            defaults.setObject("date", date);
            defaults.setObject("data", QByteArray("\x00\x01\xff", 3));
            defaults.setObject("array", QVariantList{1, "a", true});
            defaults.setObject("dict", nested);
            QVERIFY(defaults.synchronize());
        }
        UserDefaults reread(path());
        QCOMPARE(reread.objectForKey("bool").typeId(), int(QMetaType::Bool));
        QCOMPARE(reread.boolForKey("bool"), true);
        QCOMPARE(reread.integerForKey("int"), -42);
        QCOMPARE(reread.objectForKey("real").typeId(), int(QMetaType::Double));
        QCOMPARE(reread.doubleForKey("real"), 150.5);
        QCOMPARE(reread.stringForKey("text"), QStringLiteral("héllo <&> \"quoted\""));
        QCOMPARE(reread.dateForKey("date"), date);
        QCOMPARE(reread.dataForKey("data"), QByteArray("\x00\x01\xff", 3));
        QCOMPARE(reread.arrayForKey("array"), (QVariantList{1LL, "a", true}));
        QCOMPARE(reread.dictionaryForKey("dict").value("inner").toList().value(1).toString(), QString("two"));
    }

    void changesReachTheFileWithoutAnExplicitFlush()
    {
        {
            UserDefaults defaults(path());
            defaults.setInteger("a", 1);
            defaults.setInteger("b", 2);
            QTRY_VERIFY(QFile::exists(path()));
        }
        QCOMPARE(UserDefaults(path()).integerForKey("b"), 2);
    }

    void typedReadsOfOtherKinds_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<qint64>("asInteger");
        QTest::addColumn<double>("asDouble");
        QTest::addColumn<bool>("isNumber");
        QTest::newRow("absent") << QVariant() << false << qint64(0) << 0.0 << false;
        QTest::newRow("text YES") << QVariant("YES") << true << qint64(0) << 0.0 << false;
        QTest::newRow("text number") << QVariant(" 12 ") << true << qint64(12) << 12.0 << false;
        QTest::newRow("fraction") << QVariant(2.75) << true << qint64(2) << 2.75 << true;
        QTest::newRow("zero") << QVariant(0) << false << qint64(0) << 0.0 << true;
        QTest::newRow("date") << QVariant(QDateTime::currentDateTimeUtc()) << false << qint64(0) << 0.0 << false;
        QTest::newRow("nan") << QVariant(qQNaN()) << true << qint64(0) << qQNaN() << true;
    }
    void typedReadsOfOtherKinds()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, asBool);
        QFETCH(qint64, asInteger);
        QFETCH(double, asDouble);
        QFETCH(bool, isNumber);
        UserDefaults defaults;
        defaults.setObject("k", stored);
        QCOMPARE(defaults.boolForKey("k"), asBool);
        QCOMPARE(defaults.integerForKey("k"), asInteger);
        if (qIsNaN(asDouble))
            QVERIFY(qIsNaN(defaults.doubleForKey("k")));
        else
            QCOMPARE(defaults.doubleForKey("k"), asDouble);
        QCOMPARE(UserDefaults::isNumber(defaults.objectForKey("k")), isNumber);
    }

    void registeredDefaultsAreReadButNeverWritten()
    {
        {
            UserDefaults defaults(path());
            defaults.registerDefaults({{"NSApplicationCrashOnExceptions", true}});
            QVERIFY(defaults.boolForKey("NSApplicationCrashOnExceptions"));
            defaults.setInteger("stored", 1);
        }
        UserDefaults reread(path());
        QVERIFY(!reread.objectForKey("NSApplicationCrashOnExceptions").isValid());
        reread.removeObject("stored");
        QVERIFY(!reread.objectForKey("stored").isValid());
    }

    void damagedFilesAreKeptAsideAndTheDefaultsStartEmpty_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QByteArray xml = PropertyList::toXml(QVariantMap{{"launchpad.rows", 6}, {"text", "abc"}});
        QTest::newRow("truncated xml") << xml.left(xml.size() / 2);
        QByteArray binary = PropertyList::toBinary(QVariantMap{{"launchpad.rows", 6}});
        QTest::newRow("truncated binary") << binary.left(binary.size() - 5);
        QTest::newRow("array at root") << PropertyList::toXml(QVariantList{1, 2});
        QTest::newRow("garbage") << QByteArray("\x00\x01garbage", 9);
    }
    void damagedFilesAreKeptAsideAndTheDefaultsStartEmpty()
    {
        QFETCH(QByteArray, contents);
        {
            QFile file(path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        UserDefaults defaults(path());
        QVERIFY(defaults.dictionaryRepresentation().isEmpty());
        QFile aside(path() + ".damaged");
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), contents);
        defaults.setInteger("after", 3);
        QVERIFY(defaults.synchronize());
        QCOMPARE(UserDefaults(path()).integerForKey("after"), 3);
    }

    void propertyListNestingIsLimitedWithoutCrashing_data()
    {
        QTest::addColumn<bool>("binary");
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("parses");
        for (const bool binary : {false, true}) {
            const char* form = binary ? "binary" : "xml";
            QTest::addRow("%s, 257 arrays", form) << binary << 257 << true;
            QTest::addRow("%s, 258 arrays", form) << binary << 258 << false;
            // Deep enough to overflow the stack of a recursive parser (the file stays below 3 MB).
            QTest::addRow("%s, 300000 arrays", form) << binary << 300000 << false;
        }
    }
    void propertyListNestingIsLimitedWithoutCrashing()
    {
        QFETCH(bool, binary);
        QFETCH(int, depth);
        QFETCH(bool, parses);
        QByteArray bytes;
        if (binary) {
            // Object i is an array holding a reference to object i + 1; the last one is empty. References and
            // offsets are 4 bytes wide.
            const auto bigEndian = [](quint64 value, int width) {
                QByteArray out;
                for (int i = width - 1; i >= 0; --i)
                    out.append(char((value >> (8 * i)) & 0xFF));
                return out;
            };
            bytes = "bplist00";
            QByteArray table;
            for (int i = 0; i < depth; ++i) {
                table += bigEndian(quint64(bytes.size()), 4);
                bytes += i + 1 < depth ? '\xA1' + bigEndian(quint64(i + 1), 4) : QByteArray("\xA0", 1);
            }
            const quint64 tableOffset = quint64(bytes.size());
            bytes += table + QByteArray(6, '\0') + char(4) + char(4) + bigEndian(quint64(depth), 8) + bigEndian(0, 8)
                + bigEndian(tableOffset, 8);
        } else {
            bytes = "<?xml version=\"1.0\"?><plist version=\"1.0\">" + QByteArray("<array>").repeated(depth)
                + QByteArray("</array>").repeated(depth) + "</plist>";
        }
        const auto parsed = PropertyList::parse(bytes);
        QCOMPARE(bool(parsed), parses);
        if (parsed) {
            int levels = 0;
            for (QVariant value = *parsed; value.typeId() == QMetaType::QVariantList; ++levels) {
                const QVariantList list = value.toList();
                value = list.isEmpty() ? QVariant() : list.first();
            }
            QCOMPARE(levels, depth);
        }
    }

    void propertyListDatesCountFromTheReferenceDate()
    {
        const QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>d</key>"
                               "<date>2001-01-01T00:01:40Z</date></dict></plist>";
        const auto parsed = PropertyList::parse(xml);
        QVERIFY(parsed);
        QCOMPARE(parsed->toMap().value("d").toDateTime(),
                 QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40), QTimeZone::utc()));
    }
};

QUILLSPAN_TEST_MAIN(TestUserDefaults)
#include "tst_UserDefaults.moc"

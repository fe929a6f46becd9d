#include "TestMain.h"
#include "TrackingFixture.h"

#include "tracking/OCBridging.h"
#include "tracking/TrackingEndpoints.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace quill;
using quill::test::writeFile;

class TestOCBridging : public QObject {
    Q_OBJECT

private slots:
    void hardwareIdentifierIsAnApplicationHashOfTheMachineId()
    {
        const QString machineId = quill::test::systemRoot() + "/etc/machine-id";
        writeFile(machineId, "0123456789abcdef0123456789abcdef\n");
        const QString id = OCBridging::HardwareID();
        QCOMPARE(id.size(), 32);
        QVERIFY(!id.contains("0123456789abcdef"));
        QCOMPARE(id, OCBridging::hardwareIDForMachineID("0123456789ABCDEF0123456789ABCDEF"));
        QVERIFY(id != OCBridging::hardwareIDForMachineID("fedcba9876543210fedcba9876543210"));
        // Already 32 characters: lengthening and normalising leave it as it is.
        QCOMPARE(OCBridging::getHardWareId(true), id);
        QCOMPARE(OCBridging::formatString(id), id);

        for (const QByteArray& bad : {QByteArray(), QByteArray("uninitialized\n"), QByteArray(32, '0'),
                                      QByteArray("0123456789abcdef0123456789abcdeg")})
            QVERIFY2(OCBridging::hardwareIDForMachineID(bad).isEmpty(), bad.constData());
        QFile::remove(machineId);
        QCOMPARE(OCBridging::HardwareID(), QString());
        QCOMPARE(OCBridging::getHardWareId(false), QString());
    }

    void lengthening_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("lengthen");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short, lengthened") << "C02XYZ" << true << "C02XYZ" + QString(26, 'X');
        QTest::newRow("short, as read") << "C02XYZ" << false << "C02XYZ";
        QTest::newRow("long, cut") << QString(40, 'a') << true << QString(32, 'a');
        QTest::newRow("empty") << "" << true << QString(32, 'X');
    }
    void lengthening()
    {
        QFETCH(QString, id);
        QFETCH(bool, lengthen);
        QFETCH(QString, expected);
        QCOMPARE(OCBridging::lengthenedHardwareID(id, lengthen), expected);
    }

    void systemVersion_data()
    {
        QTest::addColumn<QByteArray>("osRelease");
        QTest::addColumn<QByteArray>("kernel");
        QTest::addColumn<QString>("expected");
        QTest::newRow("debian") << QByteArray("NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n") << QByteArray("6.1.0-18-amd64") << "12.0.0";
        QTest::newRow("three numbers") << QByteArray("VERSION_ID=24.04.1\n") << QByteArray() << "24.4.1";
        QTest::newRow("single quotes") << QByteArray("VERSION_ID='39'") << QByteArray() << "39.0.0";
        QTest::newRow("rolling, kernel") << QByteArray("NAME=Arch\n") << QByteArray("6.1.0-18-amd64") << "6.1.0";
        QTest::newRow("nothing") << QByteArray() << QByteArray("unknown") << "";
    }
    void systemVersion()
    {
        QFETCH(QByteArray, osRelease);
        QFETCH(QByteArray, kernel);
        QFETCH(QString, expected);
        QCOMPARE(OCBridging::systemVersionFrom(osRelease, kernel), expected);
    }

    void systemVersionReadsTheSystemRoot()
    {
        writeFile(quill::test::systemRoot() + "/etc/os-release", "ID=debian\nVERSION_ID=\"12\"\n");
        QCOMPARE(OCBridging::systemVersion(), QString("12.0.0"));
    }

    void processorKind()
    {
        QVERIFY(OCBridging::cpuInfoNamesApple("processor\t: 0\nmodel name\t: Apple M2\n"));
        QVERIFY(OCBridging::cpuInfoNamesApple("processor\t: 0\nCPU implementer\t: 0x61\n"));
        QVERIFY(!OCBridging::cpuInfoNamesApple("model name\t: Intel(R) Core(TM) i7\nCPU implementer\t: 0x41\n"));
    }

    void categoryAndFormatting_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "1.2.0" << "45" << "quillspan_cn_v1_2_0_45";
        QTest::newRow("beta") << "1.2.0 (beta)" << "45" << "quillspan_cn_v1_2_0__beta__45";
        QTest::newRow("one for one, outside the basic plane too") << "1.0\u00e9\U0001F680" << "" << "quillspan_cn_v1_0___";
    }
    void categoryAndFormatting()
    {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, expected);
        QCOMPARE(OCBridging::categoryFor(version, build), expected);
        QCOMPARE(OCBridging::formatString(""), QString());
    }

    void namesAndSandbox()
    {
        QCOMPARE(OCBridging::appName(), QString("VarkoQuillspan"));
        QVERIFY(!OCBridging::isSandboxed());
        qputenv("APP_SANDBOX_CONTAINER_ID", "");
        QVERIFY(OCBridging::isSandboxed());
        qunsetenv("APP_SANDBOX_CONTAINER_ID");
    }

    void processCheck()
    {
        QVERIFY(!OCBridging::ProcessIsRunning(""));
        // Only this process has this name.
        QVERIFY(!OCBridging::ProcessIsRunning(QCoreApplication::applicationName().left(15)));
        QProcess sleeper;
        sleeper.start("sleep", {"30"});
        QVERIFY(sleeper.waitForStarted());
        QVERIFY(OCBridging::ProcessIsRunning("sleep"));
        sleeper.kill();
        sleeper.waitForFinished();
    }

    void endpointsAcceptOnlySafeAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://www.example.com" << true;
        QTest::newRow("https with path") << "https://www.example.com/cn/" << true;
        QTest::newRow("loopback http") << "http://127.0.0.1:8080" << true;
        QTest::newRow("remote http") << "http://www.example.com" << false;
        QTest::newRow("password") << "https://user:secret@www.example.com" << false;
        QTest::newRow("query") << "https://www.example.com/?a=1" << false;
        QTest::newRow("relative") << "www.example.com" << false;
        QTest::newRow("other scheme") << "ftp://www.example.com" << false;
        QTest::newRow("empty") << "" << false;
    }
    void endpointsAcceptOnlySafeAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(!TrackingEndpoints::acceptedAddress(text).isEmpty(), accepted);
    }

    void endpointsFile()
    {
        // The shipped file configures nothing.
        const TrackingEndpoints shipped = TrackingEndpoints::main();
        QVERIFY(shipped.mainlandWebsite.isEmpty() && shipped.internationalWebsite.isEmpty() && shipped.analytics.isEmpty());

        const QString path = quill::test::isolatedDirectory() + "/TrackingEndpoints.plist";
        writeFile(path, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                        "<key>MainlandWebsite</key><string>https://cn.example.com/</string>"
                        "<key>InternationalWebsite</key><integer>3</integer>"
                        "<key>AnalyticsEndpoint</key><string>http://analytics.example.com/e</string>"
                        "</dict></plist>");
        const TrackingEndpoints read = TrackingEndpoints::fromFile(path);
        QCOMPARE(read.mainlandWebsite, QUrl("https://cn.example.com/"));
        QVERIFY(read.internationalWebsite.isEmpty());
        QVERIFY(read.analytics.isEmpty());
        QCOMPARE(read.editionWebsite(), read.mainlandWebsite);
        QCOMPARE(TrackingEndpoints::pageOnSite(read.mainlandWebsite, "/support/"), QUrl("https://cn.example.com/support/"));
        QVERIFY(TrackingEndpoints::pageOnSite(QUrl(), "/support/").isEmpty());
        QVERIFY(TrackingEndpoints::fromFile(quill::test::isolatedDirectory()).mainlandWebsite.isEmpty());
    }

};

QUILLSPAN_TEST_MAIN(TestOCBridging)
#include "tst_OCBridging.moc"

#include "TestMain.h"
#include "TrackingFixture.h"

#include "tracking/AppURLBuilderBase.h"
#include "tracking/OCBridging.h"
#include "tracking/QuillspanTracking.h"

#include <QDir>
#include <QFile>

using namespace quill;
using quill::test::LoopbackHttpServer;
using quill::test::TrackingFixture;

namespace {

QByteArray b64(const QByteArray& text)
{
    return QUrl::toPercentEncoding(QString::fromLatin1(text.toBase64()));
}

} // namespace

class TestPageAddresses : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { quill::test::writeMachineId(); }

    void languageParameter_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("lang");
        QTest::newRow("zh-Hant-TW") << "zh-Hant-TW" << "zh-Hant";
        QTest::newRow("zh-HK") << "zh-HK" << "zh-Hant";
        QTest::newRow("zh_MO.UTF-8") << "zh_MO.UTF-8" << "zh-Hant";
        QTest::newRow("zh-CN") << "zh-CN" << "zh-Hans";
        QTest::newRow("zh") << "zh" << "zh-Hans";
        QTest::newRow("zh-Hans-HK") << "zh-Hans-HK" << "zh-Hans";
        QTest::newRow("zh_TW.UTF-8") << "zh_TW.UTF-8" << "zh-Hant";
        QTest::newRow("pt-BR") << "pt-BR" << "pt";
        QTest::newRow("de_DE@euro") << "de_DE@euro" << "de";
        QTest::newRow("empty") << "" << "en";
        QTest::newRow("C") << "C" << "en";
        QTest::newRow("POSIX") << "POSIX" << "en";
    }
    void languageParameter()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, lang);
        QCOMPARE(AppTrackingBase::normalizedLanguageCodeForLanguageIdentifier(identifier), lang);
    }

    void noPreferredLanguageGivesEnglish()
    {
        TrackingFixture fixture;
        TrackingEnvironment environment = fixture.environment();
        environment.preferredLanguages = [] { return QStringList(); };
        QCOMPARE(QuillspanTracking("", environment).normalizedLanguageCode(), QString("en"));
    }

    void helpAddressCarriesEveryParameterInOrder()
    {
        LoopbackHttpServer server;
        TrackingFixture fixture;
        const QDateTime installed = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
        fixture.defaults.setObject("launchpad.installedDate", installed);
        QuillspanTracking tracking("", fixture.environment(&server));
        const QByteArray affiliateCode = QByteArray(R"({"affid":"77"})").toBase64().replace('=', '.');
        tracking.saveTrackingCode(QString::fromLatin1(affiliateCode));
        QuillspanURLBuilder builder(tracking);

        QByteArray expected = server.url("/support/").toEncoded() + "?cat=" + b64("quillspan_cn_v1_2_0_45") +
                                    "&lang=zh-Hans&version=1.2.0&date=20260307&uid=" +
                                    b64(OCBridging::HardwareID().toLatin1()) + "&indate=1767225600&code=" +
                                    QUrl::toPercentEncoding(QString::fromLatin1(affiliateCode)) +
                                    "&ref=app&affiliate=77&bid=" + b64("com.zentrova.Quillspan") + "&build=45";
        QCOMPARE(builder.helpURL().toEncoded(), expected);
        QCOMPARE(builder.feedbackURL().toEncoded(), expected.replace("/support/", "/launchpad/install.html"));
        QCOMPARE(builder.homeURL(), server.url());
        QVERIFY(!builder.homeURL().hasQuery());
    }

    void valuesAreEncodedOneByOne()
    {
        LoopbackHttpServer server;
        TrackingFixture fixture;
        QuillspanTracking tracking("", fixture.environment(&server));
        tracking.saveTrackingCode("a+b&c=d e");
        const QByteArray query = QuillspanURLBuilder(tracking).helpURL().query(QUrl::FullyEncoded).toLatin1();
        QVERIFY2(query.contains("&code=a%2Bb%26c%3Dd%20e&ref=app&bid="), query.constData());
        QVERIFY(query.contains("&indate=0&")); // no first-start date anywhere
    }

    void withoutCodeThereIsNoCodeOrAffiliate()
    {
        LoopbackHttpServer server;
        TrackingFixture fixture;
        QuillspanTracking tracking(quill::test::isolatedDirectory() + "/none.plist", fixture.environment(&server));
        const QString query = QuillspanURLBuilder(tracking).helpURL().query();
        QVERIFY(!query.contains("code=") && !query.contains("affiliate="));
        QVERIFY(query.contains("&ref=app&"));
    }

    void installedDateSources_data()
    {
        QTest::addColumn<QVariant>("firstStart");
        QTest::addColumn<QVariant>("versionKey");
        QTest::addColumn<QString>("indate");
        const QVariant none;
        QTest::newRow("neither") << none << none << "0";
        QTest::newRow("first-start date") << QVariant(QDateTime::fromSecsSinceEpoch(1000, Qt::UTC)) << none << "1000";
        QTest::newRow("version key, a date") << none << QVariant(QDateTime::fromSecsSinceEpoch(2000, Qt::UTC)) << "2000";
        QTest::newRow("version key, a number") << none << QVariant(3000.75) << "3000";
        QTest::newRow("version key, zero") << none << QVariant(0) << "0";
        QTest::newRow("version key, too far out") << none << QVariant(1e300) << "0";
        QTest::newRow("both: the first-start date wins")
            << QVariant(QDateTime::fromSecsSinceEpoch(1000, Qt::UTC)) << QVariant(3000) << "1000";
        QTest::newRow("first-start date as a number") << QVariant(1000) << none << "0";
    }
    void installedDateSources()
    {
        QFETCH(QVariant, firstStart);
        QFETCH(QVariant, versionKey);
        QFETCH(QString, indate);
        TrackingFixture fixture;
        fixture.defaults.setObject("launchpad.installedDate", firstStart);
        fixture.defaults.setObject("1.2.0_InstalledDate", versionKey);
        QuillspanTracking tracking("", fixture.environment());
        QCOMPARE(tracking.commonParameters().value("indate"), indate);
    }

    void queryStringOrder()
    {
        const TrackingParameters parameters{{"zeta", "z"}, {"ref", "app"},      {"affiliate", "9"}, {"lang", "en"},
                                            {"alpha", "a"}, {"empty", ""},      {"code", "c d"},    {"date", "20260307"}};
        QCOMPARE(AppTrackingBase::queryStringFromParameters(parameters),
                 QString("lang=en&date=20260307&code=c%20d&affiliate=9&ref=app&alpha=a&zeta=z"));
        QCOMPARE(AppTrackingBase::queryStringFromParameters({}), QString());
    }

    void builderKeepsTheBaseQueryAndDuplicates()
    {
        TrackingFixture fixture;
        QuillspanTracking tracking("", fixture.environment());
        AppURLBuilderBase builder(tracking);
        const QUrl url = builder.URLWithBaseURL(QUrl("https://www.example.com/p?lang=fr&x=1"), AppURLBuilderBase::CommonParameters,
                                                "top", {{"lang", "de"}});
        QVERIFY2(url.toEncoded().startsWith("https://www.example.com/p?lang=fr&x=1&lang=de&lang=zh-Hans&version=1.2.0&date=20260307"),
                 url.toEncoded().constData());
        QCOMPARE(url.fragment(), QString("top"));
        QVERIFY(builder.URLWithBaseURL(QUrl("https://www.example.com/"), 7).toEncoded() == "https://www.example.com/");
        QVERIFY(builder.URLWithBaseURL(QUrl(), 1).isEmpty());
        QVERIFY(builder.helpURL().isEmpty() && builder.feedbackURL().isEmpty());
        QCOMPARE(tracking.AppTrackingBase::category(), QString("app_v1.2.0_45"));
    }

    void noSiteMeansNoAddresses()
    {
        TrackingFixture fixture;
        QuillspanTracking tracking("", fixture.environment());
        QuillspanURLBuilder builder(tracking);
        QVERIFY(builder.helpURL().isEmpty());
        QVERIFY(builder.feedbackURL().isEmpty());
        QVERIFY(builder.homeURL().isEmpty());
    }
};

QUILLSPAN_TEST_MAIN(TestPageAddresses)
#include "tst_PageAddresses.moc"

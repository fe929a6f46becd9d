#include "TestMain.h"
#include "TrackingFixture.h"

#include "tracking/AppAnalytics.h"
#include "tracking/GALogging.h"
#include "tracking/OCBridging.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace quill;
using quill::test::LoopbackHttpServer;
using quill::test::TrackingFixture;

namespace {

constexpr char eventPath[] = "/php/page-events.php";

// Sends one tracking event and waits for its outcome.
std::optional<bool> sendTrackingEvent(GALogging& logging, const QString& label, double waitSeconds = 5)
{
    SharedWait<bool> outcome;
    logging.logTrackingEventWithCategory("quillspan_cn_v1_2_0_45", "install_success", label, outcome.deliverer());
    return outcome.wait(waitSeconds);
}

} // namespace

class TestGALogging : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { quill::test::writeMachineId(); }

    void pageEventRequestIsExactAndEveryValueEncodedOnItsOwn()
    {
        LoopbackHttpServer server;
        server.setReply(eventPath, LoopbackHttpServer::Reply::answer(200));
        TrackingFixture fixture;
        GALogging logging(fixture.environment(&server));

        logging.logEvent(logging.eventName(), "start", "12.0.0 a&b=c+d/é");
        QVERIFY(server.waitForRequests(1));
        const auto request = server.requests().first();
        const QString id = OCBridging::HardwareID();
        QCOMPARE(id.size(), 32);
        QCOMPARE(request.requestLine,
                 "POST /php/page-events.php?id=" + id.toLatin1() +
                     "&name=quillspan_cn_v1_2_0_45&action=start&label=12.0.0%20a%26b%3Dc%2Bd%2F%C3%A9 HTTP/1.1");
        QCOMPARE(request.header("Content-Length"), QByteArray("0"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QVERIFY(request.body.isEmpty());
        QCOMPARE(logging.hardWareId(), id);
    }

    void onlyAnAnswerOf200CountsAsDelivered_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("neverAnswer");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("200 with a body") << 200 << false << false << true;
        QTest::newRow("204") << 204 << false << false << false;
        QTest::newRow("302 to a page that answers 200") << 302 << false << false << false;
        QTest::newRow("500") << 500 << false << false << false;
        QTest::newRow("never answers") << 0 << true << false << false;
        QTest::newRow("refused") << 0 << false << true << false;
    }
    void onlyAnAnswerOf200CountsAsDelivered()
    {
        QFETCH(int, status);
        QFETCH(bool, neverAnswer);
        QFETCH(bool, refused);
        QFETCH(bool, delivered);
        LoopbackHttpServer server;
        LoopbackHttpServer::Reply reply = neverAnswer ? LoopbackHttpServer::Reply::never()
                                                      : LoopbackHttpServer::Reply::answer(status, "ok");
        if (status == 302)
            reply.extraHeaders = "Location: " + server.url("/landing").toEncoded() + "\r\n";
        server.setReply(eventPath, reply);
        server.setReply("/landing", LoopbackHttpServer::Reply::answer(200, "ok"));
        TrackingFixture fixture;
        TrackingEnvironment environment = fixture.environment(&server);
        environment.timeouts.trackingEvent = 0.3;
        if (refused)
            environment.endpoints.mainlandWebsite =
                QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpServer::refusedPort()));
        GALogging logging(environment);

        QCOMPARE(sendTrackingEvent(logging, "label"), std::optional<bool>(delivered));
        if (!refused)
            QCOMPARE(server.requests().size(), 1); // the redirect was not followed
    }

    void nothingIsSentWithoutAnEndpointOrInsideASandbox()
    {
        LoopbackHttpServer server;
        server.setReply(eventPath, LoopbackHttpServer::Reply::answer(200));
        TrackingFixture fixture;
        GALogging unconfigured(fixture.environment());
        QVERIFY(unconfigured.eventURL("name", "start", "label").isEmpty());
        unconfigured.logEvent("name", "start", "label");
        QCOMPARE(sendTrackingEvent(unconfigured, "label", 0), std::optional<bool>(false)); // reported at once

        GALogging configured(fixture.environment(&server));
        qputenv("APP_SANDBOX_CONTAINER_ID", "com.zentrova.Quillspan");
        configured.logEvent("name", "start", "label");
        QCOMPARE(sendTrackingEvent(configured, "label", 0), std::optional<bool>(false));
        qunsetenv("APP_SANDBOX_CONTAINER_ID");
        QTest::qWait(100);
        QCOMPARE(server.requests().size(), 0);
    }

    void aMachineWithoutIdentifierSendsAnEmptyId()
    {
        QFile::rename(quill::test::systemRoot() + "/etc/machine-id", quill::test::systemRoot() + "/etc/machine-id.off");
        LoopbackHttpServer server;
        TrackingFixture fixture;
        GALogging logging(fixture.environment(&server));
        QVERIFY(logging.eventURL("n", "a", "l").toEncoded().contains("?id=&name=n&action=a&label=l"));
        QFile::rename(quill::test::systemRoot() + "/etc/machine-id.off", quill::test::systemRoot() + "/etc/machine-id");
    }

    void aLateAnswerAfterShutdownTouchesNothing()
    {
        LoopbackHttpServer server;
        server.setReply(eventPath, LoopbackHttpServer::Reply::late(0.4, 200, "late"));
        TrackingFixture fixture;
        GALogging logging(fixture.environment(&server));
        SharedWait<bool> outcome;
        logging.logTrackingEventWithCategory("c", "a", "l", outcome.deliverer());
        QCOMPARE(outcome.wait(0.05), std::nullopt); // the waiter gives up first
        QVERIFY(server.waitForRequests(1));
        fixture.network->shutdown(); // aborts the request; its completion reports failure to the shared state
        QCOMPARE(outcome.wait(0), std::optional<bool>(false));
        // Later requests fail at once.
        QCOMPARE(sendTrackingEvent(logging, "after", 0), std::optional<bool>(false));
    }

    void analyticsEventsCarryTheCommonParameters()
    {
        quill::test::RecordingAnalyticsClient client;
        AppAnalytics::analyticsLaunchEventWithLabel("by_user");
        AppAnalytics::analyticsNewUserEventWithLabel("abc");
        QCOMPARE(client.events.size(), 2);
        QCOMPARE(client.events[0].first, QString("launch"));
        QCOMPARE(client.events[1].first, QString("new_user"));
        const QVariantMap parameters = AppAnalytics::analyticsParameters("by_user", QDate(2026, 3, 7));
        QCOMPARE(parameters.keys(), QStringList({"date", "item_category", "label", "osVersion", "userID", "userLocale"}));
        QCOMPARE(parameters["date"].toString(), QString("2026-03-07"));
        QCOMPARE(parameters["userID"].toString(), OCBridging::HardwareID());
        QCOMPARE(parameters["item_category"].toString(), OCBridging::category());
        QCOMPARE(parameters["label"].toString(), QString("by_user"));
        QVERIFY(!parameters["userLocale"].toString().isEmpty());
    }

    void theAnalyticsClientPostsOnlyToAConfiguredEndpoint()
    {
        LoopbackHttpServer server;
        server.setReply("/events", LoopbackHttpServer::Reply::answer(200));
        TrackingNetwork network;
        NetworkAnalyticsClient(QUrl(), network).logEvent("launch", {{"label", "by_user"}});
        NetworkAnalyticsClient(server.url("/events"), network).logEvent("launch", {{"label", "by_user"}});
        QVERIFY(server.waitForRequests(1));
        QTest::qWait(50);
        QCOMPARE(server.requests().size(), 1);
        const auto event = QJsonDocument::fromJson(server.requests().first().body).object();
        QCOMPARE(event["name"].toString(), QString("launch"));
        QCOMPARE(event["parameters"].toObject()["label"].toString(), QString("by_user"));
    }
};

QUILLSPAN_TEST_MAIN(TestGALogging)
#include "tst_GALogging.moc"

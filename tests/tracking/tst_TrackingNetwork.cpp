// The tracking layer's HTTP client against hostile and broken servers on 127.0.0.1: bodies that never end or are
// far too big, answers that trickle, waits that give up, and name lookups that never answer.

#include "TestMain.h"
#include "TrackingFixture.h"

#include "tracking/AppTrackingBase.h"
#include "tracking/TrackingNetwork.h"

using namespace quill;
using quill::test::HangingResolver;
using quill::test::LoopbackHttpServer;

namespace {

constexpr qint64 megabyte = 1024 * 1024;
// More than the socket buffers on both ends of a loopback connection hold, far less than the bodies sent.
constexpr qint64 boundedBytes = 32 * megabyte;

TrackingNetwork::Request get(const QUrl& url, qsizetype maxBodyBytes, double timeoutSeconds = 30)
{
    return {TrackingNetwork::Method::Get, url, timeoutSeconds, true, {}, {}, maxBodyBytes};
}

// Resolves `name` to 127.0.0.1, at once, on the caller's thread.
TrackingNetwork::Resolver resolving(const QString& name)
{
    return [name](const QString& host, std::function<void(const QList<QHostAddress>&)> found) {
        found(host == name ? QList<QHostAddress>{QHostAddress::LocalHost} : QList<QHostAddress>());
    };
}

} // namespace

Q_DECLARE_METATYPE(LoopbackHttpServer::Reply)

class TestTrackingNetwork : public QObject {
    Q_OBJECT

private slots:
    // Page events read nothing of a body (the status settles them); the lookup reads its few kilobytes. Either
    // way the reply is aborted as soon as the body is not wanted, long before any deadline.
    void bodiesAreReadOnlyUpToTheirLimit_data()
    {
        QTest::addColumn<LoopbackHttpServer::Reply>("reply");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<qsizetype>("bodySize");
        QTest::addColumn<bool>("abortedEarly");
        const qsizetype lookup = AppTrackingBase::lookupAnswerMaxBytes;
        QTest::newRow("event, endless body") << LoopbackHttpServer::Reply::made(-1) << qsizetype(0) << true
                                             << qsizetype(0) << true;
        QTest::newRow("event, 100 MB body") << LoopbackHttpServer::Reply::made(100 * megabyte) << qsizetype(0)
                                            << true << qsizetype(0) << true;
        QTest::newRow("event, no body") << LoopbackHttpServer::Reply::answer(200) << qsizetype(0) << true
                                        << qsizetype(0) << false;
        QTest::newRow("lookup, endless body") << LoopbackHttpServer::Reply::made(-1) << lookup << false
                                              << qsizetype(0) << true;
        QTest::newRow("lookup, 100 MB body") << LoopbackHttpServer::Reply::made(100 * megabyte) << lookup << false
                                             << qsizetype(0) << true;
        QTest::newRow("lookup, endless body in small chunks")
            << LoopbackHttpServer::Reply::made(-1, 100) << lookup << false << qsizetype(0) << true;
        QTest::newRow("lookup, a body of the limit") << LoopbackHttpServer::Reply::made(lookup, 1000) << lookup
                                                     << true << lookup << false;
        QTest::newRow("lookup, one byte over") << LoopbackHttpServer::Reply::made(lookup + 1, 1000) << lookup
                                               << false << qsizetype(0) << false;
    }
    void bodiesAreReadOnlyUpToTheirLimit()
    {
        QFETCH(LoopbackHttpServer::Reply, reply);
        QFETCH(qsizetype, limit);
        QFETCH(bool, completed);
        QFETCH(qsizetype, bodySize);
        QFETCH(bool, abortedEarly);
        LoopbackHttpServer server;
        server.setReply("/answer", reply);
        TrackingNetwork network;

        const auto response = network.sendAndWait(get(server.url("/answer"), limit), 10);
        QVERIFY(response);
        QCOMPARE(response->completed, completed);
        QCOMPARE(response->body.size(), bodySize);
        if (completed)
            QCOMPARE(response->statusCode, 200);
        if (abortedEarly) {
            QVERIFY(server.waitForHangUp(0));
            QVERIFY2(server.answer(0).bytesSent < boundedBytes, QByteArray::number(server.answer(0).bytesSent));
        }
    }

    // A body that trickles in under every limit keeps the connection busy; the deadline still ends it.
    void theDeadlineCoversTheWholeAnswer_data()
    {
        QTest::addColumn<LoopbackHttpServer::Reply>("reply");
        QTest::addColumn<qsizetype>("limit");
        QTest::newRow("trickling body") << LoopbackHttpServer::Reply::made(-1, 1, 0.02)
                                        << AppTrackingBase::lookupAnswerMaxBytes;
        QTest::newRow("no answer") << LoopbackHttpServer::Reply::never() << qsizetype(0);
        QTest::newRow("late answer") << LoopbackHttpServer::Reply::late(3, 200, {}) << qsizetype(0);
    }
    void theDeadlineCoversTheWholeAnswer()
    {
        QFETCH(LoopbackHttpServer::Reply, reply);
        QFETCH(qsizetype, limit);
        LoopbackHttpServer server;
        server.setReply("/answer", reply);
        TrackingNetwork network;

        const auto response = network.sendAndWait(get(server.url("/answer"), limit, 0.3), 10);
        QVERIFY(response);
        QVERIFY(!response->completed);
        QVERIFY(server.waitForHangUp(0));
    }

    void aRequestIsAbortedWhenItsWaitGivesUp()
    {
        LoopbackHttpServer server;
        server.setReply("/answer", LoopbackHttpServer::Reply::never());
        TrackingNetwork network;
        QCOMPARE(network.sendAndWait(get(server.url("/answer"), 0), 0.2), std::nullopt);
        QVERIFY(server.waitForHangUp(0));
    }

    // The client looks names up itself and sends to the address found, the name in the Host header.
    void namesAreLookedUpByTheClient()
    {
        LoopbackHttpServer server;
        server.setReply("/answer", LoopbackHttpServer::Reply::answer(200, "ok"));
        QUrl url = server.url("/answer");
        url.setHost("tracking.test");
        {
            TrackingNetwork network(resolving("tracking.test"));
            const auto response = network.sendAndWait(get(url, 16), 10);
            QVERIFY(response && response->completed);
            QCOMPARE(response->body, QByteArray("ok"));
            QCOMPARE(server.requests().last().header("Host"), "tracking.test:" + QByteArray::number(server.port()));
        }
        {
            TrackingNetwork network(resolving("elsewhere.test"));
            const auto response = network.sendAndWait(get(url, 16), 10);
            QVERIFY(response && !response->completed);
            QCOMPARE(server.requests().size(), 1);
        }
        // The system's lookup; "localhost" may give ::1 first, where nothing listens: the next address is tried.
        url.setHost("localhost");
        TrackingNetwork network;
        const auto response = network.sendAndWait(get(url, 16), 10);
        QVERIFY(response && response->completed);
        QCOMPARE(server.requests().last().header("Host"), "localhost:" + QByteArray::number(server.port()));
    }

    // Shutting down fails a request whose name is still being looked up, at once; the lookup's late answer
    // touches nothing. A deadline ends such a request as well.
    void aHangingNameLookupHoldsNothing()
    {
        HangingResolver lookups;
        const QUrl url("http://tracking.test:1/answer");
        auto network = std::make_unique<TrackingNetwork>(lookups.resolver());
        const auto timedOut = network->sendAndWait(get(url, 0, 0.2), 10);
        QVERIFY(timedOut && !timedOut->completed);

        SharedWait<TrackingNetwork::Response> outcome;
        network->send(get(url, 0), outcome.deliverer());
        QVERIFY(lookups.waitForLookups(2));
        QCOMPARE(lookups.hosts(), QStringList({"tracking.test", "tracking.test"}));
        network->shutdown();
        const auto response = outcome.wait(0);
        QVERIFY(response && !response->completed);
        network.reset();
        lookups.answerAll({QHostAddress::LocalHost});
    }
};

QUILLSPAN_TEST_MAIN(TestTrackingNetwork)
#include "tst_TrackingNetwork.moc"

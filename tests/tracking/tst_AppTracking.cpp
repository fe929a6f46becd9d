/*
 * Tests the install analytics of AppTracking against a loopback HTTP server. Each test builds a
 * TrackingFixture, whose defaults stand for the settings store, starts one or more Launch objects
 * over it, then checks the actions the server received and the flags left in the defaults. Every
 * Launch on one fixture shares its defaults, so a later launch sees what an earlier one wrote;
 * this is how resuming and sending only once are tested. A Launch flushes on destruction, so a
 * closing brace ends a launch. First-install detection, generated addresses and locale labels are
 * covered too.
 */
#include "HostileFiles.h"
#include "TestMain.h"
#include "TrackingFixture.h"

#include "platform/PropertyList.h"
#include "tracking/AppTracking.h"
#include "tracking/GALogging.h"
#include "tracking/OCBridging.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QUrlQuery>

#include <optional>

using namespace quill;
using quill::test::HangingResolver;
using quill::test::LoopbackHttpServer;
using quill::test::TrackingFixture;

namespace {

// Defaults keys the tests read: pending means the install events are still owed, sent means the
// series is done. Per-event marks use AppTracking::installEventSentKey instead.
const QString pendingKey = "quillspan.installAnalyticsPending";
const QString sentKey = "quillspan.installAnalyticsSent";

// Reads the "action" item of the request's raw target, or an empty string if it is absent.
// Example: "/php/page-events.php?action=new_user&label=x" gives "new_user".
QString actionOf(const LoopbackHttpServer::Request& request)
{
    return QUrlQuery(QUrl::fromEncoded(request.target).query()).queryItemValue("action");
}

// Keeps the order of arrival, so comparing with a list also checks the order the events were sent
// in.
QStringList actionsOf(const QList<LoopbackHttpServer::Request>& requests)
{
    QStringList actions;
    for (const auto& request : requests)
        actions.append(actionOf(request));
    return actions;
}

// One launch's tracking: its own network client and logger over the fixture's defaults. With `lookups`, the
// maker's site is known by a name that they look up.
struct Launch {
    // waitSeconds becomes installEventWait, how long the series waits on one event; the default 2
    // matches the fixture's other time-outs.
    Launch(TrackingFixture& fixture, const LoopbackHttpServer* server, double waitSeconds = 2,
           const HangingResolver* lookups = nullptr)
    {
        // Replaces any network client left by an earlier Launch on this fixture; it must come
        // before fixture.environment(), which takes the current client's pointer.
        fixture.network = lookups ? std::make_unique<TrackingNetwork>(lookups->resolver())
                                  : std::make_unique<TrackingNetwork>();
        TrackingEnvironment environment = fixture.environment(server);
        // With a resolver the host becomes a name, so each request first needs a lookup that
        // HangingResolver holds; scheme, port and path stay those of the server's address.
        if (lookups)
            environment.endpoints.mainlandWebsite.setHost("tracking.test");
        environment.timeouts.installEventWait = waitSeconds;
        logging = std::make_unique<GALogging>(environment);
        tracking = std::make_unique<AppTracking>(quill::test::isolatedDirectory() + "/none.plist", environment, *logging);
    }
    // Flushing here makes the end of a Launch's scope the end of the launch, after which the tests
    // read the stored flags.
    ~Launch() { tracking->flushAnalyticsEventsIfNeeded(); }
    // Sends what is pending and waits for the series to end.
    void run()
    {
        tracking->sendInstallAnalyticsIfNeeded();
        // Must follow sendInstallAnalyticsIfNeeded: it returns once the series started there has
        // ended.
        tracking->waitForInstallQueue();
    }
    std::unique_ptr<GALogging> logging;
    std::unique_ptr<AppTracking> tracking;
};

} // namespace

class TestAppTracking : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The machine id gives a hardware id, which becomes the new_user label; the Chinese/China
        // locale gives the "zh" and "CN" labels checked in the first test.
        quill::test::writeMachineId();
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    }

    void firstLaunchSendsTheFourEventsInOrderThenIsDone()
    {
        LoopbackHttpServer server;
        // Every event request gets 200, so all four events succeed.
        server.setReply("/php/page-events.php", LoopbackHttpServer::Reply::answer(200));
        TrackingFixture fixture;
        // Records the events logged to the shared analytics client while it exists; only new_user
        // is expected there.
        quill::test::RecordingAnalyticsClient analytics;
        {
            Launch launch(fixture, &server);
            launch.run();
            QCOMPARE(actionsOf(server.requests()),
                     QStringList({"new_user", "install_success", "install_language", "install_country"}));
            const auto labels = [&](int i) {
                return QUrlQuery(QUrl::fromEncoded(server.requests()[i].target).query()).queryItemValue("label");
            };
            QCOMPARE(labels(0), OCBridging::HardwareID());
            QCOMPARE(labels(1), OCBridging::formatString(launch.tracking->osVersionLabel()));
            QCOMPARE(labels(2), QString("zh"));
            QCOMPARE(labels(3), QString("CN"));
            const QString name = QUrlQuery(QUrl::fromEncoded(server.requests()[0].target).query()).queryItemValue("name");
            // Built from the fixture's bundle values "1.2.0" and "45", with the dots written as
            // underscores.
            QCOMPARE(name, QString("quillspan_cn_v1_2_0_45"));
        }
        // After success the state collapses to the one sent flag: pending and every per-event mark
        // are removed.
        QVERIFY(fixture.defaults.boolForKey(sentKey));
        QVERIFY(!fixture.defaults.objectForKey(pendingKey).isValid());
        for (const QString& action : AppTracking::installEventActions())
            QVERIFY(!fixture.defaults.objectForKey(AppTracking::installEventSentKey(action)).isValid());
        QCOMPARE(analytics.events.size(), 1);
        QCOMPARE(analytics.events[0].first, QString("new_user"));
        QCOMPARE(analytics.events[0].second["label"].toString(), OCBridging::HardwareID());

        // The next launch sends nothing.
        Launch second(fixture, &server);
        // The same defaults already hold the sent flag, so the request count stays at the first
        // launch's four.
        second.run();
        QCOMPARE(server.requests().size(), 4);
    }

    // Settings that cannot be read now (mode 000, as another owner's file), or that were damaged before the launch
    // (cut short: they are kept aside), tell nothing of an installation: the launch counts none. One that cannot
    // read them writes nothing; a launch that reads them decides. Damaged ones were written by an earlier launch,
    // which counted the installation: their replacement marks it done, and nothing else.
    void settingsNotKnownCountNoInstallation_data()
    {
        // One row reads a file of mode 000, the other a file cut short before the launch.
        QTest::addColumn<bool>("damaged");
        QTest::newRow("cannot be read") << false;
        QTest::newRow("damaged") << true;
    }
    void settingsNotKnownCountNoInstallation()
    {
        QFETCH(bool, damaged);
        LoopbackHttpServer server;
        server.setReply("/php/page-events.php", LoopbackHttpServer::Reply::answer(200));
        const QString path = quill::test::isolatedDirectory() + "/unreadable.plist";
        // Removes the file and its kept-aside copy on every exit, including a failed check or
        // QSKIP.
        const auto remove = qScopeGuard([&] {
            QFile::remove(path);
            QFile::remove(path + ".damaged");
        });
        const QByteArray stored = PropertyList::toXml(QVariantMap{{pendingKey, true}});
        // The damaged row keeps only 60 % of the bytes, e.g. 1000 of XML become 600, which cannot
        // be parsed.
        quill::test::writeFile(path, damaged ? stored.left(stored.size() * 6 / 10) : stored);
        // Optional so that the permission guards exist only in the unreadable row.
        std::optional<quill::test::FileNobodyMayOpen> unreadable;
        std::optional<quill::test::PermissionBitsHold> hold;
        if (!damaged) {
            unreadable.emplace(path);
            QVERIFY(unreadable->isSet());
            hold.emplace();
            // Without this hold a mode 000 file may still be readable, so the row would not test
            // what it claims; it is skipped.
            if (!hold->isSet())
                QSKIP("the system does not let this thread be held to permission bits");
        }
        TrackingFixture fixture(path);
        {
            Launch launch(fixture, &server);
            launch.run();
        }
        QVERIFY(server.requests().isEmpty());
        // Damaged: only the sent flag; unreadable: nothing at all, as the launch wrote nothing.
        const QVariantMap known = damaged ? QVariantMap{{sentKey, true}} : QVariantMap();
        QCOMPARE(fixture.defaults.dictionaryRepresentation(), known);
        if (damaged) {
            // Writing the replacement must succeed, leave the damaged copy aside, and a fresh
            // store reading the path must see the same single flag.
            QVERIFY(fixture.defaults.synchronize());
            QVERIFY(QFile::exists(path + ".damaged"));
            QCOMPARE(UserDefaults(path).dictionaryRepresentation(), known);
        } else {
            // The permission bits must be put back; a failure is reported here.
            QVERIFY(unreadable->restore());
        }
    }

    // A damaged settings file was kept aside and its replacement never written (a full disk, a kill); then another
    // writer (an installer) wrote its own keys in its place. They were an earlier installation's settings: the
    // launch counts none, and marks it done.
    void settingsKeptAsideBesideTheFileCountNoInstallation()
    {
        LoopbackHttpServer server;
        server.setReply("/php/page-events.php", LoopbackHttpServer::Reply::answer(200));
        const QString path = quill::test::isolatedDirectory() + "/kept-beside.plist";
        const auto remove = qScopeGuard([&] {
            QFile::remove(path);
            QFile::remove(path + ".damaged");
        });
        // The kept-aside copy is written first, then a file holding only a "Code" key, as another
        // writer would leave it.
        quill::test::writeFile(path + ".damaged", "damaged");
        quill::test::writeFile(path, PropertyList::toXml(QVariantMap{{"Code", "ab12"}}));
        TrackingFixture fixture(path);
        {
            Launch launch(fixture, &server);
            launch.run();
        }
        QVERIFY(server.requests().isEmpty());
        // Counted as an earlier installation: marked sent, with no pending flag and no request.
        QVERIFY(fixture.defaults.boolForKey(sentKey));
        QVERIFY(!fixture.defaults.boolForKey(pendingKey));
    }

    void aFailedSeriesResumesAtTheFirstUnmarkedEvent()
    {
        LoopbackHttpServer server;
        bool failSecond = true;
        // Fails install_success with 500 while failSecond is true; every other request gets 200.
        server.setHandler([&](const LoopbackHttpServer::Request& request) {
            const bool fail = failSecond && actionOf(request) == "install_success";
            return LoopbackHttpServer::Reply::answer(fail ? 500 : 200);
        });
        TrackingFixture fixture;
        {
            Launch launch(fixture, &server);
            launch.run();
        }
        // The series stops at the failed event; the two later events are not tried.
        QCOMPARE(actionsOf(server.requests()), QStringList({"new_user", "install_success"}));
        QVERIFY(fixture.defaults.boolForKey(pendingKey));
        QVERIFY(!fixture.defaults.boolForKey(sentKey));
        // The event that succeeded is marked on its own, so a later launch does not send it again.
        QVERIFY(fixture.defaults.boolForKey(AppTracking::installEventSentKey("new_user")));

        // The handler captured failSecond by reference, so this changes the server's replies for
        // the next launch.
        failSecond = false;
        {
            Launch launch(fixture, &server);
            launch.run();
        }
        // mid(2) skips the first launch's requests; new_user is absent because it was marked.
        QCOMPARE(actionsOf(server.requests().mid(2)), QStringList({"install_success", "install_language", "install_country"}));
        QVERIFY(fixture.defaults.boolForKey(sentKey));
    }

    void anInstallationThatIsNotTheFirstSendsNothing()
    {
        LoopbackHttpServer server;
        TrackingFixture fixture;
        // Any stored install date makes this not a first installation.
        fixture.defaults.setObject("launchpad.installedDate", QDateTime::currentDateTimeUtc());
        Launch launch(fixture, &server);
        QVERIFY(!launch.tracking->isTrueFirstAppInstall());
        launch.run();
        // Not a first installation: marked sent at once, with no request.
        QVERIFY(fixture.defaults.boolForKey(sentKey));
        QCOMPARE(server.requests().size(), 0);
    }

    void firstInstallTest_data()
    {
        QTest::addColumn<QVariant>("installedDate");
        QTest::addColumn<QVariant>("launchedBefore");
        QTest::addColumn<bool>("first");
        // Only an absent or false hasLaunchedBefore with no install date counts as a first
        // installation.
        QTest::newRow("nothing") << QVariant() << QVariant() << true;
        QTest::newRow("launched before: false") << QVariant() << QVariant(false) << true;
        QTest::newRow("launched before: true") << QVariant() << QVariant(true) << false;
        QTest::newRow("first-start date") << QVariant(QDateTime::currentDateTimeUtc()) << QVariant() << false;
        QTest::newRow("any value under the date's key") << QVariant("x") << QVariant() << false;
    }
    void firstInstallTest()
    {
        QFETCH(QVariant, installedDate);
        QFETCH(QVariant, launchedBefore);
        QFETCH(bool, first);
        TrackingFixture fixture;
        fixture.defaults.setObject("launchpad.installedDate", installedDate);
        fixture.defaults.setObject("hasLaunchedBefore", launchedBefore);
        // No server: the check reads only the defaults.
        Launch launch(fixture, nullptr);
        QCOMPARE(launch.tracking->isTrueFirstAppInstall(), first);
    }

    void theInstallOptionMarksPendingOnce()
    {
        LoopbackHttpServer server;
        server.setReply("/php/page-events.php", LoopbackHttpServer::Reply::answer(200));
        TrackingFixture fixture;
        {
            Launch install(fixture, &server);
            // The code is stored as given, "+" and "&" included, under the "Code" key checked
            // after the block.
            install.tracking->updateTrackingCode("a+b&c");
            install.tracking->markInstallAnalyticsPendingIfNeeded();
            QVERIFY(fixture.defaults.boolForKey(pendingKey));
            // Given twice: the flags stay as the first call set them.
            fixture.defaults.setObject("launchpad.installedDate", QDateTime::currentDateTimeUtc());
            // Marking sends nothing; the second call, now with a date stored, leaves the flags as
            // the first set them.
            install.tracking->markInstallAnalyticsPendingIfNeeded();
            QVERIFY(fixture.defaults.boolForKey(pendingKey));
            QVERIFY(!fixture.defaults.boolForKey(sentKey));
            QCOMPARE(server.requests().size(), 0);
        }
        QCOMPARE(fixture.defaults.stringForKey("Code"), QString("a+b&c"));
        // The events go out at the first normal launch (its settings store already wrote the date: still pending).
        Launch launch(fixture, &server);
        launch.run();
        // All four events go out although a date is stored: the pending flag decides, not the
        // date.
        QCOMPARE(server.requests().size(), 4);
        QVERIFY(fixture.defaults.boolForKey(sentKey));

        TrackingFixture other;
        other.defaults.setObject("launchpad.installedDate", QDateTime::currentDateTimeUtc());
        Launch notFirst(other, &server);
        notFirst.tracking->markInstallAnalyticsPendingIfNeeded();
        // With a date and no pending flag, marking sets sent directly.
        QVERIFY(other.defaults.boolForKey(sentKey));
        QVERIFY(!other.defaults.boolForKey(pendingKey));
    }

    void noEndpointKeepsTheEventsPending()
    {
        TrackingFixture fixture;
        // No server means no endpoints: nothing is sent, pending stays and new_user stays
        // unmarked.
        Launch launch(fixture, nullptr);
        launch.run();
        QVERIFY(fixture.defaults.boolForKey(pendingKey));
        QVERIFY(!fixture.defaults.boolForKey(AppTracking::installEventSentKey("new_user")));
    }

    // The endpoint never answers, or its name is never found: quitting waits for neither.
    void quittingDuringAStalledSeriesDoesNotWaitForTheNetwork_data()
    {
        QTest::addColumn<bool>("hangingLookup");
        QTest::newRow("server never answers") << false;
        QTest::newRow("name lookup never answers") << true;
    }
    void quittingDuringAStalledSeriesDoesNotWaitForTheNetwork()
    {
        QFETCH(bool, hangingLookup);
        LoopbackHttpServer server;
        server.setReply("/php/page-events.php", LoopbackHttpServer::Reply::never());
        HangingResolver lookups;
        TrackingFixture fixture;
        // A 12 s event wait, so returning within 5 s shows quitting did not wait on it.
        Launch launch(fixture, &server, 12, hangingLookup ? &lookups : nullptr);
        launch.tracking->sendInstallAnalyticsIfNeeded();
        // Quits only once the first event is in flight: its lookup asked for, or its request
        // received.
        if (hangingLookup)
            QVERIFY(lookups.waitForLookups(1));
        else
            QVERIFY(server.waitForRequests(1));
        QElapsedTimer timer;
        timer.start();
        launch.tracking->flushAnalyticsEventsIfNeeded();
        launch.tracking->waitForInstallQueue();
        // Far below the 12 s the series would otherwise wait for its first answer.
        QVERIFY2(timer.elapsed() < 5000, QByteArray::number(timer.elapsed()).constData());
        // With the lookup hanging, no request ever reaches the server.
        QCOMPARE(server.requests().size(), hangingLookup ? 0 : 1);
        // A quit series sends nothing more and marks nothing: the events stay owed for a later
        // launch.
        QVERIFY(fixture.defaults.boolForKey(pendingKey));
        QVERIFY(!fixture.defaults.boolForKey(AppTracking::installEventSentKey("new_user")));
        launch.tracking->flushAnalyticsEventsIfNeeded(); // once only; a second call does nothing
        lookups.answerAll({QHostAddress::LocalHost}); // too late: touches nothing
        QCOMPARE(server.requests().size(), hangingLookup ? 0 : 1);
    }

    // The series gives up on an event after its wait; the event's request goes with it, not at its own time-out.
    void anEventGivenUpIsAborted()
    {
        LoopbackHttpServer server;
        server.setReply("/php/page-events.php", LoopbackHttpServer::Reply::never());
        TrackingFixture fixture;
        // A 0.2 s event wait, well below the fixture's 2 s request time-outs.
        Launch launch(fixture, &server, 0.2);
        launch.run();
        // Only the first event was tried; giving up on it ends the series.
        QCOMPARE(server.requests().size(), 1);
        // Well before the request's own 2 s time-out.
        QVERIFY(server.waitForHangUp(0, 1000));
        QVERIFY(fixture.defaults.boolForKey(pendingKey));
    }

    void helpAndFeedbackAddressesAreLoggedWithoutTheirQuery()
    {
        LoopbackHttpServer server;
        TrackingFixture fixture;
        Launch launch(fixture, &server);
        const QUrl help = launch.tracking->generateHelpURL();
        // The help address carries a uid item in its query.
        QVERIFY(help.query().contains("uid="));
        const QUrl feedback = launch.tracking->generateInstallFeedbackURL();
        QCOMPARE(feedback.path(), QString("/launchpad/install.html"));
        QCOMPARE(launch.tracking->generateHomeURL(), server.url());
        // Only the help and feedback addresses are logged, in the order they were made, each
        // without its query and ending in a newline; the home address is not logged.
        QCOMPARE(fixture.logged, QStringList({server.url("/support/").toString() + "\n",
                                              server.url("/launchpad/install.html").toString() + "\n"}));

        TrackingFixture unconfigured;
        Launch nowhere(unconfigured, nullptr);
        // With no endpoints every address is empty and nothing is logged.
        QVERIFY(nowhere.tracking->generateHelpURL().isEmpty());
        QVERIFY(nowhere.tracking->generateInstallFeedbackURL().isEmpty());
        QVERIFY(nowhere.tracking->generateHomeURL().isEmpty());
        QVERIFY(unconfigured.logged.isEmpty());
    }

    void labels()
    {
        TrackingFixture fixture;
        Launch launch(fixture, nullptr);
        QLocale::setDefault(QLocale::c());
        // The C locale has no language or country to report, so both labels read "Unknown".
        QCOMPARE(launch.tracking->currentLanguageLabel(), QString("Unknown"));
        QCOMPARE(launch.tracking->currentCountryLabel(), QString("Unknown"));
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        QCOMPARE(launch.tracking->currentLanguageLabel(), QString("pt"));
        QCOMPARE(launch.tracking->currentCountryLabel(), QString("BR"));
        // Puts back the default set in initTestCase, since QLocale::setDefault is process-wide.
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        QVERIFY(!launch.tracking->osVersionLabel().isEmpty());
    }
};

QUILLSPAN_TEST_MAIN(TestAppTracking)
#include "tst_AppTracking.moc"

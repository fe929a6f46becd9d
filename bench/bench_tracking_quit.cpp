// Quitting while the install series waits for an endpoint that never answers: the time from the termination call
// (the analytics flush) until the series has stopped and the tracking object is gone, beside the same quit with
// nothing in flight. Goal: under 0.5 s (the series would otherwise wait 12 s for its first answer).

#include "BenchMain.h"
#include "LoopbackHttpServer.h"

#include "platform/UserDefaults.h"
#include "tracking/AppTracking.h"
#include "tracking/GALogging.h"
#include "tracking/TrackingNetwork.h"

#include <QTemporaryDir>

#include <memory>

using namespace quill;
using quill::test::LoopbackHttpServer;

namespace {

// One launch's tracking over a first installation, with the test server as the maker's website.
struct Launch {
    explicit Launch(const LoopbackHttpServer* server)
    {
        TrackingEnvironment environment;
        environment.defaults = &defaults;
        environment.network = network.get();
        if (server)
            environment.endpoints.mainlandWebsite = server->url();
        environment.mountInfoPath = QStringLiteral("/nonexistent/mountinfo");
        environment.sysfsRoot = QStringLiteral("/nonexistent/sys");
        environment.preferredLanguages = [] { return QStringList{QStringLiteral("en-US")}; };
        environment.today = [] { return QDate(2026, 3, 7); };
        environment.errorLog = [](const QString&) {};
        logging = std::make_unique<GALogging>(environment);
        tracking = std::make_unique<AppTracking>(folder.filePath(QStringLiteral("none.plist")), environment, *logging);
    }
    // What quitting does: the flush, then nothing else waits for the tracking layer.
    void quit()
    {
        tracking->flushAnalyticsEventsIfNeeded();
        tracking->waitForInstallQueue();
        tracking.reset();
    }

    QTemporaryDir folder;
    UserDefaults defaults;
    std::unique_ptr<TrackingNetwork> network = std::make_unique<TrackingNetwork>();
    std::unique_ptr<GALogging> logging;
    std::unique_ptr<AppTracking> tracking;
};

void BM_QuitWithAStalledInstallSeries(benchmark::State& state)
{
    LoopbackHttpServer server;
    server.setReply("/php/page-events.php", LoopbackHttpServer::Reply::never());
    bench::Paired paired(bench::Timing::wall);
    int requests = 0;
    for (auto _ : state) {
        Launch stalled(&server);
        stalled.tracking->sendInstallAnalyticsIfNeeded();
        if (!server.waitForRequests(++requests)) {
            state.SkipWithError("the install series sent nothing");
            return;
        }
        paired.work(state, [&] { stalled.quit(); });

        Launch idle(nullptr);
        paired.baseline([&] { idle.quit(); });
    }
    paired.report(state, bench::Statistic::p99);
    bench::goalUnderMs(state, 500);
}
BENCHMARK(BM_QuitWithAStalledInstallSeries)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

QUILLSPAN_BENCH_MAIN()

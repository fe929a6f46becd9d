// Quitting while the install series waits for an endpoint that never answers, or for a name lookup that never
// ends: the time from the termination call (the analytics flush) until the series has stopped, the network
// client is shut down and the tracking object is gone, beside the same quit with nothing in flight. Goal: under
// 0.5 s (the series would otherwise wait 12 s for its first answer, and a lookup as long as the resolver takes).

#include "BenchMain.h"
#include "LoopbackHttpServer.h"

#include "platform/UserDefaults.h"
#include "tracking/AppTracking.h"
#include "tracking/GALogging.h"
#include "tracking/TrackingNetwork.h"

#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace quill;
using quill::test::LoopbackHttpServer;

namespace {

// A resolver whose lookups hang like the C library's when no name server answers: each blocks a thread of its
// own for a minute. It tells when a lookup was asked for.
class HangingLookups {
public:
    TrackingNetwork::Resolver resolver()
    {
        return [this](const QString&, std::function<void(const QList<QHostAddress>&)> found) {
            std::thread([found = std::move(found)] {
                std::this_thread::sleep_for(std::chrono::minutes(1));
                found({});
            }).detach();
            {
                std::lock_guard lock(m_mutex);
                ++m_asked;
            }
            m_changed.notify_all();
        };
    }
    bool waitForLookups(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_asked >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_asked = 0;
};

// One launch's tracking over a first installation, with the test server as the maker's website; with `lookups`,
// the site is known by a name that they look up.
struct Launch {
    explicit Launch(const LoopbackHttpServer* server, HangingLookups* lookups = nullptr)
        : network(lookups ? std::make_unique<TrackingNetwork>(lookups->resolver()) : std::make_unique<TrackingNetwork>())
    {
        TrackingEnvironment environment;
        environment.defaults = &defaults;
        environment.network = network.get();
        if (server)
            environment.endpoints.mainlandWebsite = server->url();
        if (lookups)
            environment.endpoints.mainlandWebsite.setHost(QStringLiteral("tracking.test"));
        environment.mountInfoPath = QStringLiteral("/nonexistent/mountinfo");
        environment.sysfsRoot = QStringLiteral("/nonexistent/sys");
        environment.preferredLanguages = [] { return QStringList{QStringLiteral("en-US")}; };
        environment.today = [] { return QDate(2026, 3, 7); };
        environment.errorLog = [](const QString&) {};
        logging = std::make_unique<GALogging>(environment);
        tracking = std::make_unique<AppTracking>(folder.filePath(QStringLiteral("none.plist")), environment, *logging);
    }
    // What quitting does: the flush (which shuts the network client down), then nothing else waits for the
    // tracking layer.
    void quit()
    {
        tracking->flushAnalyticsEventsIfNeeded();
        tracking->waitForInstallQueue();
        tracking.reset();
        network.reset();
    }

    QTemporaryDir folder;
    UserDefaults defaults;
    std::unique_ptr<TrackingNetwork> network;
    std::unique_ptr<GALogging> logging;
    std::unique_ptr<AppTracking> tracking;
};

// Times quitting while the install series waits for its first event (an answer from `server`, or with
// `lookups` the server's name), beside quitting an idle launch.
void measureQuit(benchmark::State& state, const LoopbackHttpServer& server, HangingLookups* lookups)
{
    bench::Paired paired(bench::Timing::wall);
    int waiting = 0;
    for (auto _ : state) {
        Launch stalled(&server, lookups);
        stalled.tracking->sendInstallAnalyticsIfNeeded();
        ++waiting;
        if (!(lookups ? lookups->waitForLookups(waiting) : server.waitForRequests(waiting))) {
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

void BM_QuitWithAStalledInstallSeries(benchmark::State& state)
{
    LoopbackHttpServer server;
    server.setReply("/php/page-events.php", LoopbackHttpServer::Reply::never());
    measureQuit(state, server, nullptr);
}
BENCHMARK(BM_QuitWithAStalledInstallSeries)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_QuitWithAHangingNameLookup(benchmark::State& state)
{
    LoopbackHttpServer server;
    HangingLookups lookups;
    measureQuit(state, server, &lookups);
}
BENCHMARK(BM_QuitWithAHangingNameLookup)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

QUILLSPAN_BENCH_MAIN()

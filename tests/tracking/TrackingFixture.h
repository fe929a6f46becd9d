#pragma once

// A tracking world for one test: in-memory defaults, a network client of its own, the endpoints of a loopback
// test server (or none), short time-outs, fixed bundle values, languages and date.

#include "LoopbackHttpServer.h"
#include "platform/UserDefaults.h"
#include "tracking/AppAnalytics.h"
#include "tracking/TrackingEnvironment.h"
#include "tracking/TrackingNetwork.h"

#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace quill::test {

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A machine id under the test's system root, so the machine has a hardware identifier.
inline void writeMachineId()
{
    writeFile(systemRoot() + QStringLiteral("/etc/machine-id"), "00112233445566778899aabbccddeeff\n");
}

// Installed as the shared analytics client while it exists; records every event.
class RecordingAnalyticsClient final : public AnalyticsClient {
public:
    RecordingAnalyticsClient() { AnalyticsClient::setShared(this); }
    ~RecordingAnalyticsClient() override { AnalyticsClient::setShared(nullptr); }
    void logEvent(const QString& name, const QVariantMap& parameters) override
    {
        std::lock_guard lock(mutex);
        events.append({name, parameters});
    }
    std::mutex mutex;
    QList<QPair<QString, QVariantMap>> events;
};

// A name lookup that never answers: it keeps each lookup's callback, so a test can answer late, after the client
// has gone.
class HangingResolver {
public:
    TrackingNetwork::Resolver resolver() const
    {
        return [state = m_state](const QString& host, std::function<void(const QList<QHostAddress>&)> found) {
            {
                std::lock_guard lock(state->mutex);
                state->hosts.append(host);
                state->callbacks.push_back(std::move(found));
            }
            state->asked.notify_all();
        };
    }
    // Waits until `count` lookups were asked for; false after five seconds.
    bool waitForLookups(int count) const
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->asked.wait_for(lock, std::chrono::seconds(5),
                                       [&] { return m_state->callbacks.size() >= std::size_t(count); });
    }
    QStringList hosts() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->hosts;
    }
    // Answers every lookup asked for so far with `addresses`.
    void answerAll(const QList<QHostAddress>& addresses) const
    {
        std::vector<std::function<void(const QList<QHostAddress>&)>> callbacks;
        {
            std::lock_guard lock(m_state->mutex);
            callbacks.swap(m_state->callbacks);
        }
        for (const auto& found : callbacks)
            found(addresses);
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable asked;
        QStringList hosts;
        std::vector<std::function<void(const QList<QHostAddress>&)>> callbacks;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

struct TrackingFixture {
    // `settingsPath` empty: the defaults are kept in memory only.
    explicit TrackingFixture(const QString& settingsPath = {}) : defaults(settingsPath) {}

    UserDefaults defaults;
    std::unique_ptr<TrackingNetwork> network = std::make_unique<TrackingNetwork>();
    QStringList logged;

    // With `server`, its address is the maker's website for both editions; without, nothing is configured.
    TrackingEnvironment environment(const LoopbackHttpServer* server = nullptr)
    {
        TrackingEnvironment environment;
        environment.defaults = &defaults;
        environment.network = network.get();
        if (server) {
            environment.endpoints.mainlandWebsite = server->url();
            environment.endpoints.internationalWebsite = server->url(QStringLiteral("/intl"));
        }
        environment.timeouts = {2, 2, 2, 2, 2.5};
        environment.mountInfoPath = QStringLiteral("/nonexistent/mountinfo");
        environment.sysfsRoot = QStringLiteral("/nonexistent/sys");
        environment.bundleInfo = {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.2.0")},
                                  {QStringLiteral("CFBundleVersion"), QStringLiteral("45")},
                                  {QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.zentrova.Quillspan")}};
        environment.preferredLanguages = [] { return QStringList{QStringLiteral("zh-Hans-CN")}; };
        environment.today = [] { return QDate(2026, 3, 7); };
        environment.errorLog = [this](const QString& line) { logged.append(line); };
        return environment;
    }
};

} // namespace quill::test

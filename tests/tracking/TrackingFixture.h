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

#include <memory>
#include <mutex>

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

struct TrackingFixture {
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

#include "app/UsageTracking.h"

#include "platform/UserDefaults.h"
#include "tracking/AppAnalytics.h"
#include "tracking/AppTracking.h"
#include "tracking/GALogging.h"
#include "tracking/OCBridging.h"
#include "tracking/TrackingNetwork.h"

#include <QCoreApplication>

namespace quill {

namespace {

// The command-line options run before the program makes its application object, but the tracking layer needs
// one: to find the main bundle where it is installed (and with it the endpoints) and to run its network thread.
// This makes a windowless one for the length of one call when there is none, and ends the network work before it
// goes.
class WindowlessApplicationScope {
public:
    WindowlessApplicationScope()
    {
        if (!QCoreApplication::instance())
            m_application = std::make_unique<QCoreApplication>(m_argc, m_argv);
    }
    ~WindowlessApplicationScope()
    {
        if (m_application)
            TrackingNetwork::shared().shutdown();
    }
    WindowlessApplicationScope(const WindowlessApplicationScope&) = delete;
    WindowlessApplicationScope& operator=(const WindowlessApplicationScope&) = delete;

private:
    char m_name[10] = "quillspan";
    char* m_argv[2] = {m_name, nullptr};
    int m_argc = 1;
    std::unique_ptr<QCoreApplication> m_application;
};

class AppUsageTracking final : public UsageTracking {
public:
    void updateTrackingCode(const std::optional<QString>& code) override
    {
        WindowlessApplicationScope scope;
        AppTracking::sharedInstance().updateTrackingCode(code.value_or(QString()));
    }
    void markInstallAnalyticsPendingIfNeeded() override
    {
        WindowlessApplicationScope scope;
        AppTracking::sharedInstance().markInstallAnalyticsPendingIfNeeded();
    }
    std::optional<QString> saveInstall() override
    {
        UserDefaults& defaults = UserDefaults::standard();
        if (defaults.synchronize())
            return std::nullopt;
        return defaults.saveFailure().value_or(QStringLiteral("the settings could not be written"));
    }
    QUrl generateInstallFeedbackURL() override
    {
        WindowlessApplicationScope scope;
        return AppTracking::sharedInstance().generateInstallFeedbackURL();
    }
    QUrl generateHelpURL() override { return AppTracking::sharedInstance().generateHelpURL(); }
    void sendStartPageEvent() override
    {
        GALogging& logging = GALogging::standard();
        logging.logEvent(logging.eventName(), QStringLiteral("start"), OCBridging::systemVersion());
    }
    void sendInstallAnalyticsIfNeeded() override
    {
        AppTracking::sharedInstance().sendInstallAnalyticsIfNeeded();
    }
    void analyticsLaunchEventWithLabel(const QString& label) override
    {
        AppAnalytics::analyticsLaunchEventWithLabel(label);
    }
    void flushAnalyticsEventsIfNeeded() override { AppTracking::sharedInstance().flushAnalyticsEventsIfNeeded(); }
};

} // namespace

std::unique_ptr<UsageTracking> UsageTracking::makeStandard() { return std::make_unique<AppUsageTracking>(); }

} // namespace quill

#pragma once

// What the application shell asks of usage tracking: the install options of the command line, the events sent at
// launch and the flush at the end. The standard one is the tracking layer's (AppTracking and its loggers); it
// sends nothing while no endpoint is configured. An address built from a tracking code carries the code
// percent-encoded as one query value.

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace quill {

class UsageTracking {
public:
    virtual ~UsageTracking() = default;

    // The program's own. Made before any application object exists; the command-line operations work without one
    // (each makes a windowless application for its own length when there is none).
    static std::unique_ptr<UsageTracking> makeStandard();

    // "-install": records the code, or looks one up when there is none.
    virtual void updateTrackingCode(const std::optional<QString>& code) = 0;
    virtual void markInstallAnalyticsPendingIfNeeded() = 0;
    // Writes what "-install" recorded to the settings file now; why it could not be written, or none.
    virtual std::optional<QString> saveInstall() = 0;
    // "-feedback": the install-feedback page; an empty address when there is none.
    virtual QUrl generateInstallFeedbackURL() = 0;
    // The help page of the launcher's menu; an empty address when there is none.
    virtual QUrl generateHelpURL() = 0;

    // At launch, in this order, before the settings store exists.
    virtual void sendStartPageEvent() = 0;
    virtual void sendInstallAnalyticsIfNeeded() = 0;
    virtual void analyticsLaunchEventWithLabel(const QString& label) = 0;
    // At termination; returns at once.
    virtual void flushAnalyticsEventsIfNeeded() = 0;
};

} // namespace quill

#include "app/UsageTracking.h"

namespace quill {

namespace {

class NoUsageTracking final : public UsageTracking {
public:
    void updateTrackingCode(const std::optional<QString>&) override {}
    void markInstallAnalyticsPendingIfNeeded() override {}
    QUrl generateInstallFeedbackURL() override { return {}; }
    void sendStartPageEvent() override {}
    void sendInstallAnalyticsIfNeeded() override {}
    void analyticsLaunchEventWithLabel(const QString&) override {}
    void flushAnalyticsEventsIfNeeded() override {}
};

} // namespace

std::unique_ptr<UsageTracking> UsageTracking::makeStandard() { return std::make_unique<NoUsageTracking>(); }

} // namespace quill

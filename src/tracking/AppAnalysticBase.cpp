/*
 * Sends analytics events and waits for their delivery. AppAnalysticBase supplies the category from
 * its tracking object. QuillspanAnalystic hands each event to GALogging, blocks on a SharedWait
 * for at most m_waitSeconds, and cancels the event when no answer came.
 */
#include "tracking/AppAnalysticBase.h"

#include "tracking/AppAnalytics.h"
#include "tracking/GALogging.h"
#include "tracking/OCBridging.h"

namespace quill {

QString AppAnalysticBase::category()
{
    const QString category = m_tracking.category();
    // An empty category is sent as "UNKNOWN" so the event keeps one.
    return category.isEmpty() ? QStringLiteral("UNKNOWN") : category;
}

QuillspanAnalystic::QuillspanAnalystic(AppTrackingBase& tracking, GALogging& logging, double waitSeconds)
    : AppAnalysticBase(tracking), m_logging(logging), m_waitSeconds(waitSeconds)
{
}

bool QuillspanAnalystic::eventLoggingSynchronouslyWithAction(const QString& action, const QString& label)
{
    return logEventAndWaitWithCategory(OCBridging::formatString(category()), OCBridging::formatString(action),
                                       OCBridging::formatString(label));
}

bool QuillspanAnalystic::logEventAndWaitWithCategory(const QString& category, const QString& action,
                                                     const QString& label)
{
    SharedWait<bool> delivered;
    const auto ticket = m_logging.logTrackingEventWithCategory(category, action, label, delivered.deliverer());
    // No answer within m_waitSeconds yields no value.
    const std::optional<bool> outcome = delivered.wait(m_waitSeconds);
    if (!outcome)
        m_logging.cancelTrackingEvent(ticket);
    const bool success = outcome.value_or(false);
    // The new-user event is forwarded only once its delivery was confirmed.
    if (success && action == QLatin1String("new_user"))
        AppAnalytics::analyticsNewUserEventWithLabel(label);
    return success;
}

void QuillspanAnalystic::flushEvents()
{
    m_logging.flushTrackingEvents();
}

} // namespace quill

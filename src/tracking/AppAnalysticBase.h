#pragma once

// The install-event logger: page events named after the tracking category, with action and label normalised to
// letters, digits and "_". The application's logger sends each event and waits a limited time for its answer.

#include "tracking/AppTrackingBase.h"

namespace quill {

class GALogging;

class AppAnalysticBase {
public:
    explicit AppAnalysticBase(AppTrackingBase& tracking) : m_tracking(tracking) {}
    virtual ~AppAnalysticBase() = default;

    AppTrackingBase& tracking() const { return m_tracking; }
    // The tracking object's category, or "UNKNOWN".
    QString category();
    void eventFlushing() { flushEvents(); }

protected:
    virtual void flushEvents() {}

private:
    AppTrackingBase& m_tracking;
};

class QuillspanAnalystic final : public AppAnalysticBase {
public:
    QuillspanAnalystic(AppTrackingBase& tracking, GALogging& logging, double waitSeconds);

    // Normalises the category, the action and the label, then sends and waits.
    bool eventLoggingSynchronouslyWithAction(const QString& action, const QString& label);
    // True only when the endpoint answered 200 within the wait. A delivered "new_user" is also logged as the
    // analytics event "new_user" with the same label. When the wait gives up, the request is aborted.
    bool logEventAndWaitWithCategory(const QString& category, const QString& action, const QString& label);

protected:
    // The page-event sender keeps nothing to flush.
    void flushEvents() override;

private:
    GALogging& m_logging;
    double m_waitSeconds;
};

} // namespace quill

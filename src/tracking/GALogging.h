#pragma once

// Page events to the maker's event endpoint: one POST with an empty form per event, the hardware identifier, the
// event's name, action and label in the query. Each value is percent-encoded on its own, so a label can never add
// or change a query item. Nothing is sent inside an app sandbox or when no event endpoint is configured. No queue,
// no retry.

#include "tracking/TrackingEnvironment.h"
#include "tracking/TrackingNetwork.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <mutex>

namespace quill {

class GALogging {
public:
    // Over the application's own environment; made once.
    static GALogging& standard();

    explicit GALogging(TrackingEnvironment environment);

    // Fire and forget (60 s time-out): the launch event.
    void logEvent(const QString& name, const QString& action, const QString& label);
    // Sends with `category` as the name (30 s time-out) and reports once whether the endpoint answered 200. The
    // completion runs on the network thread, or at once on the caller's when nothing could be sent (ticket 0).
    TrackingNetwork::Ticket logTrackingEventWithCategory(const QString& category, const QString& action,
                                                         const QString& label, std::function<void(bool)> completion);
    // Aborts the event's request when nobody waits for its outcome any more; the completion reports false.
    void cancelTrackingEvent(TrackingNetwork::Ticket ticket);
    // Nothing is kept, so there is nothing to flush.
    void flushTrackingEvents() {}

    // The hardware identifier as read (not lengthened), and the tracking category, each computed once.
    QString hardWareId();
    QString eventName();

    // The event's address, or an empty one when no event endpoint is configured.
    QUrl eventURL(const QString& name, const QString& action, const QString& label);
    static bool isSuccessfulEventResponse(const TrackingNetwork::Response& response);

private:
    static TrackingNetwork::Request eventRequest(const QUrl& url, double timeoutSeconds);

    TrackingEnvironment m_environment;
    std::once_flag m_hardWareIdOnce;
    std::once_flag m_eventNameOnce;
    QString m_hardWareId;
    QString m_eventName;
};

} // namespace quill

#pragma once

// Usage events for the outside analytics service: "new_user" after the first install event was delivered, and
// "launch" at every start, each with the common parameter set. They go to the shared analytics client.

#include <QDate>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace quill {

class TrackingNetwork;

// The analytics service's client: logs an event by name with its parameters. The application's client posts the
// event as JSON to the configured analytics endpoint (TrackingEndpoints), and sends nothing without one or inside
// an app sandbox; tests install a client that records.
class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;
    virtual void logEvent(const QString& name, const QVariantMap& parameters) = 0;

    static AnalyticsClient& shared();
    // The caller keeps an installed client alive while it is installed; null restores the application's.
    static void setShared(AnalyticsClient* client);
};

class NetworkAnalyticsClient final : public AnalyticsClient {
public:
    NetworkAnalyticsClient(QUrl endpoint, TrackingNetwork& network);
    void logEvent(const QString& name, const QVariantMap& parameters) override;

private:
    QUrl m_endpoint;
    TrackingNetwork& m_network;
};

class AppAnalytics {
public:
    static void analyticsNewUserEventWithLabel(const QString& label);
    static void analyticsLaunchEventWithLabel(const QString& label);

    // "date" (yyyy-MM-dd of `today`), "item_category", "userID", "userLocale" (the region of the current locale,
    // else "unknown"), "osVersion" (with "-ARM" on Apple silicon) and "label".
    static QVariantMap analyticsParameters(const QString& label, const QDate& today = QDate::currentDate());
};

} // namespace quill

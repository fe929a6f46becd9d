/*
 * Sends usage events through one process-wide analytics client. shared() returns the client
 * installed with setShared when there is one, and otherwise a network client made on first use
 * that posts each event as compact JSON. The AppAnalytics helpers build the common parameter map
 * and log "new_user" or "launch" through whichever client is current at the time of the call.
 */
#include "tracking/AppAnalytics.h"

#include "tracking/OCBridging.h"
#include "tracking/TrackingEndpoints.h"
#include "tracking/TrackingNetwork.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <atomic>

namespace quill {

namespace {

// Atomic so that setShared on one thread and shared on another never race on the pointer; null
// means the network client is used.
std::atomic<AnalyticsClient*> g_installedClient{nullptr};

} // namespace

AnalyticsClient& AnalyticsClient::shared()
{
    // Checked on every call, so installing a client takes effect at once and setShared(nullptr)
    // brings back the network client.
    if (AnalyticsClient* installed = g_installedClient.load())
        return *installed;
    // A function-local static: built once, even when several threads arrive first together, and
    // never deleted, so it outlives every caller.
    static auto* client = new NetworkAnalyticsClient(TrackingEndpoints::main().analytics, TrackingNetwork::shared());
    return *client;
}

void AnalyticsClient::setShared(AnalyticsClient* client)
{
    g_installedClient.store(client);
}

NetworkAnalyticsClient::NetworkAnalyticsClient(QUrl endpoint, TrackingNetwork& network)
    : m_endpoint(std::move(endpoint)), m_network(network)
{
}

void NetworkAnalyticsClient::logEvent(const QString& name, const QVariantMap& parameters)
{
    // With no endpoint, or inside a sandbox, the event is dropped without any network work.
    if (m_endpoint.isEmpty() || OCBridging::isSandboxed())
        return;
    const QJsonObject event{{QStringLiteral("name"), name},
                            {QStringLiteral("parameters"), QJsonObject::fromVariantMap(parameters)}};
    // Fire and forget: the answer's status line ends the request, its body is never read.
    m_network.send({TrackingNetwork::Method::Post, m_endpoint, 60, false,
                    QJsonDocument(event).toJson(QJsonDocument::Compact), QByteArrayLiteral("application/json"), 0},
                   [](const TrackingNetwork::Response&) {});
}

QVariantMap AppAnalytics::analyticsParameters(const QString& label, const QDate& today)
{
    const QLocale::Territory territory = QLocale().territory();
    // AnyTerritory yields an empty region, which becomes "unknown" below; a locale such as en_US
    // gives "US".
    const QString region = territory == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(territory);
    return {
        {QStringLiteral("date"), today.toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("item_category"), OCBridging::category()},
        {QStringLiteral("userID"), OCBridging::HardwareID()},
        {QStringLiteral("userLocale"), region.isEmpty() ? QStringLiteral("unknown") : region},
        {QStringLiteral("osVersion"),
         OCBridging::systemVersion() + (OCBridging::runningOnAppleSilicon() ? QStringLiteral("-ARM") : QString())},
        {QStringLiteral("label"), label},
    };
}

void AppAnalytics::analyticsNewUserEventWithLabel(const QString& label)
{
    AnalyticsClient::shared().logEvent(QStringLiteral("new_user"), analyticsParameters(label));
}

void AppAnalytics::analyticsLaunchEventWithLabel(const QString& label)
{
    AnalyticsClient::shared().logEvent(QStringLiteral("launch"), analyticsParameters(label));
}

} // namespace quill

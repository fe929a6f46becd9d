#include "tracking/GALogging.h"

#include "tracking/OCBridging.h"

namespace quill {

GALogging& GALogging::standard()
{
    static auto* logging = new GALogging(TrackingEnvironment::standard());
    return *logging;
}

GALogging::GALogging(TrackingEnvironment environment) : m_environment(std::move(environment)) {}

QString GALogging::hardWareId()
{
    std::call_once(m_hardWareIdOnce, [this] { m_hardWareId = OCBridging::getHardWareId(false); });
    return m_hardWareId;
}

QString GALogging::eventName()
{
    std::call_once(m_eventNameOnce, [this] {
        const QVariantMap& info = m_environment.bundleInfo;
        m_eventName = OCBridging::categoryFor(info.value(QStringLiteral("CFBundleShortVersionString")).toString(),
                                              info.value(QStringLiteral("CFBundleVersion")).toString());
    });
    return m_eventName;
}

QUrl GALogging::eventURL(const QString& name, const QString& action, const QString& label)
{
    const QUrl endpoint =
        TrackingEndpoints::pageOnSite(m_environment.endpoints.mainlandWebsite, QStringLiteral("/php/page-events.php"));
    if (endpoint.isEmpty())
        return {};
    const auto item = [](const char* key, const QString& value) {
        return QByteArray(key) + '=' + QUrl::toPercentEncoding(value);
    };
    const QByteArray query = item("id", hardWareId()) + '&' + item("name", name) + '&' + item("action", action) +
                             '&' + item("label", label);
    return QUrl::fromEncoded(endpoint.toEncoded() + '?' + query, QUrl::StrictMode);
}

bool GALogging::isSuccessfulEventResponse(const TrackingNetwork::Response& response)
{
    return response.completed && response.statusCode == 200;
}

void GALogging::logEvent(const QString& name, const QString& action, const QString& label)
{
    if (OCBridging::isSandboxed())
        return;
    const QUrl url = eventURL(name, action, label);
    if (url.isEmpty() || !url.isValid())
        return;
    m_environment.network->send({TrackingNetwork::Method::Post, url, m_environment.timeouts.launchEvent, false, {}, {}},
                                [](const TrackingNetwork::Response&) {});
}

void GALogging::logTrackingEventWithCategory(const QString& category, const QString& action, const QString& label,
                                             std::function<void(bool)> completion)
{
    const QUrl url = OCBridging::isSandboxed() ? QUrl() : eventURL(category, action, label);
    if (url.isEmpty() || !url.isValid()) {
        completion(false);
        return;
    }
    m_environment.network->send(
        {TrackingNetwork::Method::Post, url, m_environment.timeouts.trackingEvent, false, {}, {}},
        [completion = std::move(completion)](const TrackingNetwork::Response& response) {
            completion(isSuccessfulEventResponse(response));
        });
}

} // namespace quill

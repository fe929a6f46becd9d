/*
 * Sends page events to the tracking environment's event endpoint and reports their outcome.
 * eventURL builds the address from the hardware identifier and the caller's strings, eventRequest
 * wraps it in a POST, and the environment's network sends it. The hardware id and event name are
 * computed lazily, once per instance, under std::call_once, so concurrent callers share one
 * result.
 */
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
    // The identifier is read without lengthening, so it stays empty when no machine id can be
    // read.
    std::call_once(m_hardWareIdOnce, [this] { m_hardWareId = OCBridging::getHardWareId(false); });
    return m_hardWareId;
}

QString GALogging::eventName()
{
    std::call_once(m_eventNameOnce, [this] {
        const QVariantMap& info = m_environment.bundleInfo;
        // The short version and build number come from the environment's bundle info rather than
        // from the main bundle.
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
    // Each value is encoded on its own, so a label "a&b" is sent as "a%26b" and cannot start a new
    // item.
    const QByteArray query = item("id", hardWareId()) + '&' + item("name", name) + '&' + item("action", action) +
                             '&' + item("label", label);
    return QUrl::fromEncoded(endpoint.toEncoded() + '?' + query, QUrl::StrictMode);
}

TrackingNetwork::Request GALogging::eventRequest(const QUrl& url, double timeoutSeconds)
{
    // An empty form: without a type the server is left to guess what the body is. The answer's status is all
    // that counts, so its body is never read.
    return {TrackingNetwork::Method::Post, url, timeoutSeconds, false, {},
            QByteArrayLiteral("application/x-www-form-urlencoded"), 0};
}

bool GALogging::isSuccessfulEventResponse(const TrackingNetwork::Response& response)
{
    // A request that did not complete, or any status other than 200 (201 and redirects included),
    // counts as failure.
    return response.completed && response.statusCode == 200;
}

void GALogging::logEvent(const QString& name, const QString& action, const QString& label)
{
    if (OCBridging::isSandboxed())
        return;
    const QUrl url = eventURL(name, action, label);
    if (url.isEmpty() || !url.isValid())
        return;
    m_environment.network->send(eventRequest(url, m_environment.timeouts.launchEvent),
                                [](const TrackingNetwork::Response&) {});
}

TrackingNetwork::Ticket GALogging::logTrackingEventWithCategory(const QString& category, const QString& action,
                                                                const QString& label,
                                                                std::function<void(bool)> completion)
{
    // Being inside a sandbox and having no endpoint both end in an empty address, which the branch
    // below handles alike.
    const QUrl url = OCBridging::isSandboxed() ? QUrl() : eventURL(category, action, label);
    if (url.isEmpty() || !url.isValid()) {
        // The completion is called before returning, so a caller must be ready for it to run
        // inside this very call.
        completion(false);
        return 0;
    }
    return m_environment.network->send(eventRequest(url, m_environment.timeouts.trackingEvent),
                                       [completion = std::move(completion)](const TrackingNetwork::Response& response) {
                                           completion(isSuccessfulEventResponse(response));
                                       });
}

void GALogging::cancelTrackingEvent(TrackingNetwork::Ticket ticket)
{
    m_environment.network->cancel(ticket);
}

} // namespace quill

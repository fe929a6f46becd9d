/*
 * Builds page addresses by taking a base address's own query items and appending the extra and
 * tracking-object parameters as pre-encoded "name=value" byte items. It then rejoins them with the
 * base's scheme, host and path. URLWithBaseURL does the assembly, appendParameters fixes the item
 * order, and the QuillspanURLBuilder pages pick a path on the edition website and pass the base64
 * category as the extra parameter. The tracking object given to the constructor is held by
 * reference for the builder's whole life.
 */
#include "tracking/AppURLBuilderBase.h"

#include "tracking/OCBridging.h"

namespace quill {

AppURLBuilderBase::AppURLBuilderBase(AppTrackingBase& tracking) : m_tracking(tracking) {}

AppURLBuilderBase::~AppURLBuilderBase() = default;

QUrl AppURLBuilderBase::URLWithBaseURL(const QUrl& base, int mode, const QString& anchor,
                                       const TrackingParameters& additional)
{
    if (base.isEmpty() || !base.isValid())
        return {};
    QList<QByteArray> items;
    // Kept as already-encoded bytes, so existing items pass through unchanged; splitting on '&'
    // turns "a=1&b=2" into two items.
    const QByteArray ownQuery = base.query(QUrl::FullyEncoded).toLatin1();
    if (!ownQuery.isEmpty())
        items = ownQuery.split('&');
    appendParameters(additional, items);
    // Any other mode value, NoParameters included, adds nothing beyond the base's items and the
    // additional ones.
    if (mode == CommonParameters)
        appendParameters(m_tracking.commonParameters(), items);
    else if (mode == TrackingParametersMode)
        appendParameters(m_tracking.trackingParameters(), items);

    QUrl url = base;
    url.setQuery(QString());
    url.setFragment(QString());
    QByteArray text = url.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!items.isEmpty())
        text += '?' + items.join('&');
    if (!anchor.isEmpty())
        text += '#' + QUrl::toPercentEncoding(anchor);
    // Strict parsing of the assembled text gives an invalid address rather than repairing a
    // malformed one.
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

QUrl AppURLBuilderBase::commonURLWithBaseURL(const QUrl& base)
{
    return URLWithBaseURL(base, CommonParameters);
}

QUrl AppURLBuilderBase::trackingURLWithBaseURL(const QUrl& base)
{
    return URLWithBaseURL(base, TrackingParametersMode);
}

void AppURLBuilderBase::appendParameters(const TrackingParameters& parameters, QList<QByteArray>& queryItems)
{
    static const QStringList leading = {QStringLiteral("cat"),  QStringLiteral("lang"),   QStringLiteral("version"),
                                        QStringLiteral("date"), QStringLiteral("uid"),    QStringLiteral("indate"),
                                        QStringLiteral("code"), QStringLiteral("ref")};
    const auto append = [&](const QString& name) {
        queryItems.append(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(parameters.value(name)));
    };
    // The fixed names go first in the listed order, then the rest in the container's iteration
    // order, skipping those already emitted.
    for (const QString& name : leading) {
        if (!parameters.value(name).isEmpty())
            append(name);
    }
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        if (!leading.contains(it.key()) && !it.value().isEmpty())
            append(it.key());
    }
}

QUrl QuillspanURLBuilder::helpURL()
{
    const QUrl site = tracking().environment().endpoints.editionWebsite();
    return URLWithBaseURL(TrackingEndpoints::pageOnSite(site, QStringLiteral("/support/")), TrackingParametersMode,
                          {}, categoryParameters());
}

QUrl QuillspanURLBuilder::feedbackURL()
{
    const QUrl site = tracking().environment().endpoints.editionWebsite();
    // Edition switch 0 leads to the install page; any other value leads to the feedback form.
    const QString path = editionSwitch == 0 ? QStringLiteral("/launchpad/install.html")
                                            : QStringLiteral("/feedback/launchpad-install-feedback.html");
    return URLWithBaseURL(TrackingEndpoints::pageOnSite(site, path), TrackingParametersMode, {}, categoryParameters());
}

QUrl QuillspanURLBuilder::homeURL()
{
    return tracking().environment().endpoints.editionWebsite();
}

TrackingParameters QuillspanURLBuilder::categoryParameters()
{
    const QString category = tracking().category();
    if (category.isEmpty())
        return {};
    // Base64 of the UTF-8 bytes, so "f" becomes "Zg==", which appendParameters later
    // percent-encodes.
    return {{QStringLiteral("cat"), QString::fromLatin1(category.toUtf8().toBase64())}};
}

} // namespace quill

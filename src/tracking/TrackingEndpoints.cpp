/*
 * Reads the tracking addresses from a property list and passes each one through acceptedAddress. A
 * missing file, a root that is not a dictionary, a value that is not text or a rejected address
 * each leave that endpoint empty. editionWebsite picks the site by editionSwitch, and pageOnSite
 * builds page addresses on that site.
 */
#include "tracking/TrackingEndpoints.h"

#include "platform/Bundle.h"
#include "tracking/OCBridging.h"
#include "platform/PropertyList.h"

#include <QHostAddress>

namespace quill {

const TrackingEndpoints& TrackingEndpoints::main()
{
    // A function-local static, so the file is read on the first call and later changes to it are
    // not seen.
    static const TrackingEndpoints endpoints =
        fromFile(Bundle::main().pathForResource(QString::fromLatin1(fileName)));
    return endpoints;
}

TrackingEndpoints TrackingEndpoints::fromFile(const QString& path)
{
    const auto root = PropertyList::readFile(path, PropertyList::Kind::infoPlist);
    return fromDictionary(root && root->typeId() == QMetaType::QVariantMap ? root->toMap() : QVariantMap());
}

TrackingEndpoints TrackingEndpoints::fromDictionary(const QVariantMap& dictionary)
{
    const auto address = [&](const char* key) {
        const QVariant value = dictionary.value(QString::fromLatin1(key));
        // Values of any type other than text, such as numbers, count as not configured.
        return value.typeId() == QMetaType::QString ? acceptedAddress(value.toString()) : QUrl();
    };
    TrackingEndpoints endpoints;
    endpoints.mainlandWebsite = address("MainlandWebsite");
    endpoints.internationalWebsite = address("InternationalWebsite");
    endpoints.analytics = address("AnalyticsEndpoint");
    return endpoints;
}

QUrl TrackingEndpoints::acceptedAddress(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // The text is trimmed before parsing, and strict mode rejects malformed addresses instead of
    // repairing them.
    if (text.trimmed().isEmpty() || !url.isValid() || url.isRelative() || url.host().isEmpty() ||
        !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return url;
    // The host must parse as a loopback IP literal; the name "localhost" gives a null QHostAddress
    // and is rejected.
    if (scheme == QLatin1String("http") && QHostAddress(url.host()).isLoopback())
        return url;
    return {};
}

QUrl TrackingEndpoints::editionWebsite() const
{
    // Because editionSwitch is the constant 0, this always selects the mainland site.
    return editionSwitch == 0 ? mainlandWebsite : internationalWebsite;
}

QUrl TrackingEndpoints::pageOnSite(const QUrl& site, const QString& path)
{
    if (site.isEmpty())
        return {};
    QUrl page = site;
    QString base = site.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    page.setPath(base + path);
    return page;
}

} // namespace quill

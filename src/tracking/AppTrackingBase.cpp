/*
 * Derives an installation's tracking code and the parameters for the maker's pages from a
 * TrackingEnvironment. A code is given by the caller or found on a mounted disk image (a network
 * lookup of the file name, the trailer, then the first tag) and saved in the defaults under
 * "Code". code() reads it back and checks it again on every call, and codeInfo and affiliateID
 * decode it on demand. commonParameters and trackingParameters assemble maps from the bundle info,
 * the defaults, the locale and the date, and queryStringFromParameters orders and encodes them.
 * Virtual hooks let subclasses add parameters or change the category and the identifiers.
 */
#include "tracking/AppTrackingBase.h"

#include "platform/UserDefaults.h"
#include "tracking/DiskImages.h"
#include "tracking/OCBridging.h"
#include "tracking/TrackingNetwork.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

const QString codeKey = QStringLiteral("Code");

// The names that lead a query, in this order.
const QStringList leadingQueryNames = {QStringLiteral("lang"),   QStringLiteral("version"), QStringLiteral("date"),
                                       QStringLiteral("uid"),    QStringLiteral("indate"),  QStringLiteral("code"),
                                       QStringLiteral("affiliate"), QStringLiteral("ref")};

QString base64OfUTF8String(const QString& text)
{
    // Base64 of the UTF-8 bytes, which is ASCII, so Latin-1 is exact: "ab" gives "YWI=", whose "="
    // is percent-encoded later.
    return QString::fromLatin1(text.toUtf8().toBase64());
}

} // namespace

AppTrackingBase::AppTrackingBase(TrackingEnvironment environment) : m_environment(std::move(environment)) {}

AppTrackingBase::~AppTrackingBase() = default;

// --- Tracking codes ---

QString AppTrackingBase::code()
{
    const QVariant value = m_environment.defaults->objectForKey(codeKey);
    // A stored value that is not text, or no longer usable, reads as empty, just like a missing
    // one.
    return UserDefaults::isText(value) && DiskImages::isUsableCode(value.toString()) ? value.toString() : QString();
}

void AppTrackingBase::saveTrackingCode(const QString& code)
{
    m_environment.defaults->setObject(codeKey, code);
    // Synchronized at once so the code is on disk before anything else depends on it.
    m_environment.defaults->synchronize();
}

void AppTrackingBase::updateTrackingCode(const QString& code)
{
    // An empty argument starts the disk-image search, which can block on a network lookup.
    // Unusable results, empty ones included, are not saved, so an earlier code stays.
    const QString found = code.isEmpty() ? trackingCodeFromMountedDMG() : code;
    if (DiskImages::isUsableCode(found))
        saveTrackingCode(found);
}

QString AppTrackingBase::base64StringFromTrackingCode(const QString& code)
{
    QString text = code;
    // Turns the substitute characters back into standard base64: "ab*c-d." becomes "ab+c/d=".
    text.replace(QLatin1Char('*'), QLatin1Char('+'));
    text.replace(QLatin1Char('-'), QLatin1Char('/'));
    text.replace(QLatin1Char('.'), QLatin1Char('='));
    return text;
}

std::optional<QVariantMap> AppTrackingBase::codeInfoForCode(const QString& code)
{
    if (!DiskImages::isUsableCode(code))
        return std::nullopt;
    // Characters outside the base64 alphabet are skipped.
    const QByteArray decoded = QByteArray::fromBase64(base64StringFromTrackingCode(code).toUtf8());
    const QJsonDocument document = QJsonDocument::fromJson(decoded);
    // Arrays, scalars and text that is not JSON all give nullopt.
    if (!document.isObject())
        return std::nullopt;
    return document.object().toVariantMap();
}

std::optional<QVariantMap> AppTrackingBase::codeInfo()
{
    return codeInfoForCode(code());
}

QVariantMap AppTrackingBase::trackingInfo()
{
    // Without a code, or with one that does not decode, the map is empty and every key lookup
    // yields an invalid QVariant.
    return codeInfo().value_or(QVariantMap());
}

QVariant AppTrackingBase::trackingValueForKey(const QString& key)
{
    return key.isEmpty() ? QVariant() : trackingInfo().value(key);
}

QString AppTrackingBase::affiliateID()
{
    const QVariant value = trackingValueForKey(QStringLiteral("affid"));
    // Only a string "affid" counts; a number or any other type gives an empty identifier.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QString AppTrackingBase::hardwareID()
{
    return OCBridging::HardwareID();
}

QUrl AppTrackingBase::trackingCodeLookupBaseURL()
{
    return TrackingEndpoints::pageOnSite(m_environment.endpoints.internationalWebsite,
                                         QStringLiteral("/download/getref.php"));
}

QUrl AppTrackingBase::lookupURLForFileID(const QString& fileID)
{
    const QUrl base = trackingCodeLookupBaseURL();
    // Without a file ID or a site the URL is empty, and callers then skip the network.
    if (fileID.isEmpty() || base.isEmpty())
        return {};
    // The base query is kept in its encoded form, and fileId is appended after "&". fileID is
    // encoded on its own so its characters cannot split the query: "?x=1" with "a b" becomes
    // "?x=1&fileId=a%20b".
    QByteArray query = base.query(QUrl::FullyEncoded).toLatin1();
    if (!query.isEmpty())
        query += '&';
    query += "fileId=" + QUrl::toPercentEncoding(fileID);
    QUrl url = base;
    // The text is already encoded, so it is set in strict mode, where malformed text makes the URL
    // invalid instead of being altered.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QString AppTrackingBase::trackingCodeFromMountedDMG()
{
    // Volumes without a backing file, meaning anything that is not a disk image, are skipped; the
    // first volume that yields any code wins.
    for (const DiskImages::MountedVolume& volume : DiskImages::mountedVolumes(m_environment.mountInfoPath)) {
        const QString image = DiskImages::backingFileForDevice(m_environment.sysfsRoot, volume.device);
        if (image.isEmpty())
            continue;
        // The braced list is built before the loop, so all three sources are read for each image,
        // the network lookup included; then the first non-empty one, in this order, is returned.
        for (const QString& code : {trackingCodeFromDMGFilename(image), DiskImages::codeFromTrailerOfFile(image),
                                    DiskImages::codeFromFirstTag(image)}) {
            if (!code.isEmpty())
                return code;
        }
    }
    return {};
}

QString AppTrackingBase::trackingCodeFromDMGFilename(const QString& path)
{
    const QString fileID = DiskImages::fileIDFromImageName(QFileInfo(path).fileName());
    const QUrl url = lookupURLForFileID(fileID);
    // An image name without a file ID, or no lookup site, means no request is made.
    return url.isEmpty() ? QString() : trackingCodeFromLookupURL(url);
}

QString AppTrackingBase::trackingCodeFromLookupURL(const QUrl& url)
{
    // Ignores caches, caps the body at lookupAnswerMaxBytes, and gives up after lookupWait even if
    // the request timeout is longer.
    const auto response = m_environment.network->sendAndWait(
        {TrackingNetwork::Method::Get, url, m_environment.timeouts.lookupRequest, true, {}, {}, lookupAnswerMaxBytes},
        m_environment.timeouts.lookupWait);
    // No answer in time, or an answer that did not complete, gives no code.
    if (!response || !response->completed)
        return {};
    return codeFromLookupAnswer(response->body);
}

QString AppTrackingBase::codeFromLookupAnswer(const QByteArray& body)
{
    if (body.isEmpty())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return {};
    const QJsonObject answer = document.object();
    const QJsonValue ref = answer.value(QStringLiteral("ref"));
    // "success" must be the JSON value true; the string "true" or the number 1 fails, as does a
    // "ref" that is not a string.
    if (answer.value(QStringLiteral("success")) != QJsonValue(true) || !ref.isString())
        return {};
    // An unusable "ref" gives empty, so updateTrackingCode saves nothing.
    return DiskImages::isUsableCode(ref.toString()) ? ref.toString() : QString();
}

// --- Parameters of the maker's pages ---

TrackingParameters AppTrackingBase::commonParameters()
{
    TrackingParameters parameters;
    const QString language = normalizedLanguageCode();
    if (!language.isEmpty())
        parameters.insert(QStringLiteral("lang"), language);
    const QString version = resolvedAppVersion();
    if (!version.isEmpty())
        parameters.insert(QStringLiteral("version"), version);
    // "date" and "indate" are always present; the other common parameters only when they have a
    // value.
    parameters.insert(QStringLiteral("date"), formattedToday());
    const QString hardware = hardwareID();
    if (!hardware.isEmpty())
        parameters.insert(QStringLiteral("uid"), base64OfUTF8String(hardware));
    const auto installed = resolvedInstalledDate();
    // Seconds since 1970, or "0" when no install date is recorded.
    parameters.insert(QStringLiteral("indate"),
                      installed ? QString::number(installed->toSecsSinceEpoch()) : QStringLiteral("0"));
    // Extras go in last and replace common values of the same name; an empty extra never replaces
    // anything.
    addParametersFromDictionary(extraCommonParameters(), parameters);
    return parameters;
}

TrackingParameters AppTrackingBase::trackingParameters()
{
    TrackingParameters parameters = commonParameters();
    const QString trackingCode = code();
    if (!trackingCode.isEmpty())
        parameters.insert(QStringLiteral("code"), trackingCode);
    const QString affiliate = affiliateID();
    if (!affiliate.isEmpty())
        parameters.insert(QStringLiteral("affiliate"), affiliate);
    // "ref" is always "app" unless an extra tracking parameter replaces it.
    parameters.insert(QStringLiteral("ref"), QStringLiteral("app"));
    addParametersFromDictionary(extraTrackingParameters(), parameters);
    return parameters;
}

QString AppTrackingBase::commonParams()
{
    return queryStringFromParameters(commonParameters());
}

QString AppTrackingBase::trackingParams()
{
    return queryStringFromParameters(trackingParameters());
}

QString AppTrackingBase::queryStringFromParameters(const TrackingParameters& parameters)
{
    QStringList names;
    // Leading names come first in their fixed order, and only when their value is non-empty.
    for (const QString& name : leadingQueryNames) {
        if (!parameters.value(name).isEmpty())
            names.append(name);
    }
    // QMap iterates in ascending key order, so {"z":"1","lang":"en","a":"2"} gives
    // "lang=en&a=2&z=1".
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        if (!leadingQueryNames.contains(it.key()) && !it.value().isEmpty())
            names.append(it.key());
    }
    QByteArray query;
    for (const QString& name : names) {
        if (!query.isEmpty())
            query += '&';
        // Name and value are encoded separately, so "=" and "&" inside them cannot break the
        // pairs: "a b&c" becomes "a%20b%26c".
        query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(parameters.value(name));
    }
    return QString::fromLatin1(query);
}

void AppTrackingBase::addParametersFromDictionary(const TrackingParameters& source, TrackingParameters& target)
{
    for (auto it = source.cbegin(); it != source.cend(); ++it) {
        // Pairs with an empty name or value are skipped, so they never overwrite a target value.
        if (!it.key().isEmpty() && !it.value().isEmpty())
            target.insert(it.key(), it.value());
    }
}

QString AppTrackingBase::normalizedLanguageCode()
{
    // Without a provider, or with an empty list, value(0) is empty and the result is "en".
    const QStringList languages = m_environment.preferredLanguages ? m_environment.preferredLanguages() : QStringList();
    return normalizedLanguageCodeForLanguageIdentifier(languages.value(0));
}

QString AppTrackingBase::normalizedLanguageCodeForLanguageIdentifier(const QString& identifier)
{
    QString text = identifier;
    // "zh_TW.UTF-8@euro": the encoding and the modifier are not part of the language.
    text = text.left(text.indexOf(QLatin1Char('.')) < 0 ? text.size() : text.indexOf(QLatin1Char('.')));
    text = text.left(text.indexOf(QLatin1Char('@')) < 0 ? text.size() : text.indexOf(QLatin1Char('@')));
    // Split on "-" or "_": "zh_TW" becomes "zh" and "TW".
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[-_]")));
    const QString language = parts.value(0).toLower();
    const bool alphabetic = std::all_of(language.begin(), language.end(),
                                        [](QChar c) { return c >= u'a' && c <= u'z'; });
    // Empty, one-letter, longer than three, or non a-z first parts all fall back to "en": "C" and
    // "POSIX" both give "en".
    if (language.size() < 2 || language.size() > 3 || !alphabetic)
        return QStringLiteral("en");
    // Only Chinese carries a script; "pt-BR" gives "pt".
    if (language != QLatin1String("zh"))
        return language;
    QString script;
    QString region;
    for (const QString& part : parts.mid(1)) {
        // The first four-letter part is the script, recased as "hant" to "Hant"; the first two- or
        // three-letter part is the region.
        if (part.size() == 4 && script.isEmpty())
            script = part.left(1).toUpper() + part.mid(1).toLower();
        else if ((part.size() == 2 || part.size() == 3) && region.isEmpty())
            region = part.toUpper();
    }
    if (script.isEmpty()) {
        static const QStringList traditional = {QStringLiteral("TW"), QStringLiteral("HK"), QStringLiteral("MO")};
        // An explicit script wins; otherwise the region decides: "zh_TW" gives "zh-Hant", and
        // "zh-CN" or no region gives "zh-Hans".
        script = traditional.contains(region) ? QStringLiteral("Hant") : QStringLiteral("Hans");
    }
    return language + QLatin1Char('-') + script;
}

QString AppTrackingBase::bundleText(const char* key) const
{
    const QVariant value = m_environment.bundleInfo.value(QString::fromLatin1(key));
    // A bundle value that is missing or not a string gives empty.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QString AppTrackingBase::resolvedAppVersion()
{
    return bundleText("CFBundleShortVersionString");
}

QString AppTrackingBase::resolvedBundleVersion()
{
    return bundleText("CFBundleVersion");
}

QString AppTrackingBase::installedDateUserDefaultsKey()
{
    const QString version = resolvedAppVersion();
    // One key per version, such as "2.1_InstalledDate"; without a version there is no key and
    // "indate" becomes "0".
    return version.isEmpty() ? QString() : version + QStringLiteral("_InstalledDate");
}

std::optional<qint64> AppTrackingBase::secondsOfDateValue(const QVariant& value, bool numbersCount)
{
    if (UserDefaults::isDate(value)) {
        const QDateTime date = value.toDateTime();
        // Milliseconds divided by 1000, truncated toward zero; an invalid date gives nullopt.
        return date.isValid() ? std::optional<qint64>(date.toMSecsSinceEpoch() / 1000) : std::nullopt;
    }
    // Numbers count only when the caller asks; resolvedInstalledDate does.
    if (numbersCount && UserDefaults::isNumber(value)) {
        const double seconds = value.toDouble();
        // Further out, the date's milliseconds would no longer fit.
        if (std::isfinite(seconds) && seconds > 0 && seconds < 9.2e12)
            return qint64(seconds);
    }
    return std::nullopt;
}

std::optional<QDateTime> AppTrackingBase::resolvedInstalledDate()
{
    const QString key = installedDateUserDefaultsKey();
    if (key.isEmpty())
        return std::nullopt;
    const auto seconds = secondsOfDateValue(m_environment.defaults->objectForKey(key), true);
    if (!seconds)
        return std::nullopt;
    // Built in UTC, so "indate" does not depend on the time zone.
    return QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
}

QString AppTrackingBase::formattedToday()
{
    // The environment's today function, when set, replaces the clock; the result is eight digits
    // without separators.
    const QDate today = m_environment.today ? m_environment.today() : QDate::currentDate();
    return today.toString(QStringLiteral("yyyyMMdd"));
}

QString AppTrackingBase::categoryName()
{
    return QStringLiteral("app");
}

QString AppTrackingBase::category()
{
    const auto orUnknown = [](const QString& text) { return text.isEmpty() ? QStringLiteral("UNKNOWN") : text; };
    // An empty categoryName from a subclass falls back to "app". Version "2.1" with build "345"
    // gives "app_v2.1_345"; a missing build gives "app_v2.1_UNKNOWN".
    const QString name = categoryName().isEmpty() ? QStringLiteral("app") : categoryName();
    return name + QStringLiteral("_v") + orUnknown(resolvedAppVersion()) + QLatin1Char('_') +
           orUnknown(resolvedBundleVersion());
}

TrackingParameters AppTrackingBase::extraCommonParameters()
{
    // Empty here; subclasses override it to add parameters, which are merged after the built-in
    // ones.
    return {};
}

TrackingParameters AppTrackingBase::extraTrackingParameters()
{
    return {};
}

} // namespace quill

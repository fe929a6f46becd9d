#pragma once

// The tracking code and the parameters that identify an installation on the maker's pages.
//
// A tracking code is an opaque text from outside: the "-install" argument, an older installer's file, or the disk
// image the application was installed from (its file name through the lookup endpoint, a trailer block at its end,
// or its first tag). Once found it is kept in the user defaults under "Code". Decoded (base64 with "*", "-" and "."
// standing for "+", "/" and "="), it is a JSON object whose "affid" is the affiliate identifier.
//
// The parameters go on the maker's pages in a fixed order, each name and value percent-encoded on its own.

#include "tracking/TrackingEnvironment.h"

#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace quill {

// Parameter names to values.
using TrackingParameters = QMap<QString, QString>;

class AppTrackingBase {
public:
    explicit AppTrackingBase(TrackingEnvironment environment);
    virtual ~AppTrackingBase();
    AppTrackingBase(const AppTrackingBase&) = delete;
    AppTrackingBase& operator=(const AppTrackingBase&) = delete;

    const TrackingEnvironment& environment() const { return m_environment; }

    // --- Tracking codes ---

    // The saved code, or empty.
    virtual QString code();
    void saveTrackingCode(const QString& code);
    // Saves a usable `code`; with an empty one, searches the mounted disk images and saves what they give.
    void updateTrackingCode(const QString& code = {});
    static QString base64StringFromTrackingCode(const QString& code);
    // The JSON object a code decodes to; nullopt for anything else.
    static std::optional<QVariantMap> codeInfoForCode(const QString& code);
    std::optional<QVariantMap> codeInfo();
    QVariantMap trackingInfo();
    QVariant trackingValueForKey(const QString& key);
    QString affiliateID();
    // The hardware identifier (OCBridging::HardwareID), or empty.
    virtual QString hardwareID();

    // The lookup endpoint: the international site's "/download/getref.php"; empty without that site.
    virtual QUrl trackingCodeLookupBaseURL();
    QUrl lookupURLForFileID(const QString& fileID);
    // The first code found on a mounted disk image: through its file name, its trailer, then its first tag.
    QString trackingCodeFromMountedDMG();
    QString trackingCodeFromDMGFilename(const QString& path);
    // The most of a lookup answer that is read: room for the longest usable code and the JSON around it. A longer
    // answer is no lookup answer; its request is aborted.
    static constexpr qsizetype lookupAnswerMaxBytes = 8 * 1024;
    // GET (ignoring caches), waited for a limited time: the "ref" of a JSON answer whose "success" is true.
    QString trackingCodeFromLookupURL(const QUrl& url);
    static QString codeFromLookupAnswer(const QByteArray& body);

    // --- Parameters of the maker's pages ---

    // "lang", "version", "date", "uid", "indate", then the extra common parameters.
    TrackingParameters commonParameters();
    // The common parameters, "code", "affiliate", "ref" = "app", then the extra tracking parameters.
    TrackingParameters trackingParameters();
    QString commonParams();
    QString trackingParams();
    // The percent-encoded query (without "?"): "lang", "version", "date", "uid", "indate", "code", "affiliate",
    // "ref" first, then every other name in ascending order; empty values are left out.
    static QString queryStringFromParameters(const TrackingParameters& parameters);
    // Copies every pair whose name and value are both non-empty, replacing what the target held.
    static void addParametersFromDictionary(const TrackingParameters& source, TrackingParameters& target);
    QString normalizedLanguageCode();
    // "en" without a language; "zh" with its script ("Hant" for TW, HK and MO, else "Hans"); else the language.
    // Accepts "zh-Hant-TW" and "zh_TW.UTF-8" forms.
    static QString normalizedLanguageCodeForLanguageIdentifier(const QString& identifier);
    QString resolvedAppVersion();
    QString resolvedBundleVersion();
    QString installedDateUserDefaultsKey();
    std::optional<QDateTime> resolvedInstalledDate();
    QString formattedToday();
    // The tracking category; the base's is categoryName + "_v" + version + "_" + build.
    virtual QString category();
    virtual QString categoryName();

protected:
    virtual TrackingParameters extraCommonParameters();
    virtual TrackingParameters extraTrackingParameters();
    QString bundleText(const char* key) const;
    // Seconds since 1970 of `value` when it is a date, or a finite number above 0 within range; else nullopt.
    static std::optional<qint64> secondsOfDateValue(const QVariant& value, bool numbersCount);

private:
    TrackingEnvironment m_environment;
};

} // namespace quill

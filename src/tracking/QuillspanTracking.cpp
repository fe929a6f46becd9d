/*
 * Adds the application's own tracking sources on top of AppTrackingBase. code() prefers a code the
 * base already holds; otherwise it reads the older installer's property list and saves any usable
 * code from it with updateTrackingCode, so later calls find it saved. The lookup address, category
 * and extra parameters come from the environment and bundle values given at construction.
 */
#include "tracking/QuillspanTracking.h"

#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "tracking/DiskImages.h"
#include "tracking/OCBridging.h"
#include "platform/PropertyList.h"

namespace quill {

QString QuillspanTracking::defaultLegacyTrackingPath()
{
    return Paths::systemPath(QStringLiteral("/Library/Application Support/Quillspan/tracking.plist"));
}

// An empty path falls back to the default, so the object always has a file to read.
QuillspanTracking::QuillspanTracking(const QString& legacyTrackingPath, TrackingEnvironment environment)
    : AppTrackingBase(std::move(environment)),
      m_legacyTrackingPath(legacyTrackingPath.isEmpty() ? defaultLegacyTrackingPath() : legacyTrackingPath)
{
}

QString QuillspanTracking::legacyTrackingCode()
{
    // A missing or unreadable file, or a root that is not a dictionary, yields an empty QVariant,
    // which then fails the checks below.
    const auto root = PropertyList::readFile(m_legacyTrackingPath, PropertyList::Kind::infoPlist);
    const QVariant value = root && root->typeId() == QMetaType::QVariantMap ? root->toMap().value(QStringLiteral("Code"))
                                                                            : QVariant();
    // The code must be text and pass DiskImages::isUsableCode; anything else gives an empty
    // string.
    return UserDefaults::isText(value) && DiskImages::isUsableCode(value.toString()) ? value.toString() : QString();
}

QString QuillspanTracking::code()
{
    const QString saved = AppTrackingBase::code();
    // A saved code wins, and the older installer's file is read only when none is saved.
    if (!saved.isEmpty())
        return saved;
    const QString legacy = legacyTrackingCode();
    // Only a non-empty code is saved, so a missing legacy code leaves the saved value untouched.
    if (!legacy.isEmpty())
        updateTrackingCode(legacy);
    return legacy;
}

QUrl QuillspanTracking::trackingCodeLookupBaseURL()
{
    // When the endpoints name no site for this edition, pageOnSite returns an empty address.
    return TrackingEndpoints::pageOnSite(environment().endpoints.editionWebsite(),
                                         QStringLiteral("/download/getref.php"));
}

QString QuillspanTracking::category()
{
    return OCBridging::categoryFor(resolvedAppVersion(), resolvedBundleVersion());
}

TrackingParameters QuillspanTracking::extraCommonParameters()
{
    TrackingParameters parameters;
    const QString build = resolvedBundleVersion();
    if (!build.isEmpty())
        parameters.insert(QStringLiteral("build"), build);
    const QString identifier = bundleText("CFBundleIdentifier");
    if (!identifier.isEmpty())
        parameters.insert(QStringLiteral("bid"), QString::fromLatin1(identifier.toUtf8().toBase64()));
    const auto installed =
        secondsOfDateValue(environment().defaults->objectForKey(QStringLiteral("launchpad.installedDate")), false);
    // "indate" is added only when the stored value yields a number of seconds.
    if (installed)
        parameters.insert(QStringLiteral("indate"), QString::number(*installed));
    return parameters;
}

} // namespace quill

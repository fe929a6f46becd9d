#pragma once

// The application's own tracking source: the older installer's file, the lookup on the site of this edition, the
// application's tracking category, and the build, the bundle identifier and the first-start date as parameters.

#include "tracking/AppTrackingBase.h"

namespace quill {

class QuillspanTracking : public AppTrackingBase {
public:
    // The older installer's file, resolved under the system root.
    static QString defaultLegacyTrackingPath();

    // An empty path means the default one.
    QuillspanTracking(const QString& legacyTrackingPath, TrackingEnvironment environment);

    QString legacyTrackingPath() const { return m_legacyTrackingPath; }
    // "Code" of the older installer's property list, when usable.
    QString legacyTrackingCode();
    // The saved code; else the older installer's, which is saved first.
    QString code() override;
    QUrl trackingCodeLookupBaseURL() override;
    // "quillspan_cn_v<version>_<build>" (OCBridging::categoryFor).
    QString category() override;

protected:
    // "build", "bid" (base64 of the bundle identifier) and "indate" from "launchpad.installedDate".
    TrackingParameters extraCommonParameters() override;

private:
    QString m_legacyTrackingPath;
};

} // namespace quill

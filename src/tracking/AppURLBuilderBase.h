#pragma once

// The maker's page addresses: a base address with the installation's parameters appended in a fixed order, each
// name and value percent-encoded on its own.

#include "tracking/AppTrackingBase.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

namespace quill {

class AppURLBuilderBase {
public:
    // Which of the tracking object's parameters an address carries.
    enum ParameterMode { NoParameters = 0, CommonParameters = 1, TrackingParametersMode = 2 };

    explicit AppURLBuilderBase(AppTrackingBase& tracking);
    virtual ~AppURLBuilderBase();

    AppTrackingBase& tracking() const { return m_tracking; }

    // The base's own query items, then `additional`, then the mode's parameters (a name present in more than one
    // of them occurs more than once); the anchor as fragment. Empty for an empty or unusable base.
    QUrl URLWithBaseURL(const QUrl& base, int mode, const QString& anchor = {},
                        const TrackingParameters& additional = {});
    QUrl commonURLWithBaseURL(const QUrl& base);
    QUrl trackingURLWithBaseURL(const QUrl& base);
    // Appends the encoded items: "cat", "lang", "version", "date", "uid", "indate", "code", "ref" first, then
    // every other name in ascending order; empty values are left out.
    static void appendParameters(const TrackingParameters& parameters, QList<QByteArray>& queryItems);

    // The base builder has no pages.
    virtual QUrl helpURL() { return {}; }
    virtual QUrl feedbackURL() { return {}; }

private:
    AppTrackingBase& m_tracking;
};

// The application's pages on the maker's site of this edition; all empty when no site is configured.
class QuillspanURLBuilder final : public AppURLBuilderBase {
public:
    using AppURLBuilderBase::AppURLBuilderBase;
    QUrl helpURL() override;
    QUrl feedbackURL() override;
    QUrl homeURL();
    // {"cat": base64 of the tracking category}, or nothing without a category.
    TrackingParameters categoryParameters();
};

} // namespace quill

#pragma once

// The one object through which the application reaches usage tracking: the download tracking code, the install
// events (sent once per installation, in the background, resumed at the next launch when a run stops short), the
// flush at termination, and the help, install-feedback and home addresses.
//
// Install state in the user defaults: "quillspan.installAnalyticsPending" (the events still have to go out),
// "quillspan.installAnalyticsSent" (done, or not a first installation) and one
// "quillspan.installAnalyticsEventSent.<action>" per delivered event while a series is under way.

#include "tracking/AppAnalysticBase.h"
#include "tracking/AppURLBuilderBase.h"
#include "tracking/QuillspanTracking.h"

#include <QUrl>

#include <memory>
#include <mutex>

namespace quill {

class DispatchQueue;
class GALogging;

class AppTracking {
public:
    // Made on first use (from any thread) over the application's environment and the older installer's file
    // "/Library/Application Support/Quillspan/tracking.plist" under the system root; never destroyed, so quitting
    // never waits for its install queue.
    static AppTracking& sharedInstance();

    AppTracking(const QString& legacyTrackingPath, TrackingEnvironment environment, GALogging& logging);
    ~AppTracking();
    AppTracking(const AppTracking&) = delete;
    AppTracking& operator=(const AppTracking&) = delete;

    // A usable code is saved; without one the mounted disk images are searched.
    void updateTrackingCode(const QString& code = {});
    QString code();
    QString affiliateID();

    // The "-install" option: unless the install events are pending or done, marks them pending on a first
    // installation and done otherwise.
    void markInstallAnalyticsPendingIfNeeded();
    // At launch, on the main thread, before the settings store is first made: decides, and sends what is pending
    // on the install queue. Nothing while the settings cannot be read, nor when they were damaged.
    void sendInstallAnalyticsIfNeeded();
    // At termination: the first call flushes the logger and ends the network work in flight, so a series waiting
    // for an answer stops at once (what it did not deliver goes out at the next launch).
    void flushAnalyticsEventsIfNeeded();
    // No first-start date yet, no settings kept aside beside their file, and "hasLaunchedBefore" absent or false.
    bool isTrueFirstAppInstall();
    // Sends the install events not yet marked, in order, stopping at the first that fails. Install queue.
    bool logInstallAnalytics();

    // The help and install-feedback addresses are written to the system log (without their query, which
    // identifies the installation); the home address is not. All empty when no site is configured.
    QUrl generateHelpURL();
    QUrl generateInstallFeedbackURL();
    QUrl generateHomeURL();
    QUrl logAndReturnURL(const QUrl& url);

    QString osVersionLabel();
    QString currentLanguageLabel();
    QString currentCountryLabel();

    static QString installEventSentKey(const QString& action);
    static const QStringList& installEventActions();
    // Runs after everything queued on the install queue so far (for tests).
    void waitForInstallQueue();

private:
    void removeInstallEventSentKeys();
    DispatchQueue& installQueue();

    TrackingEnvironment m_environment;
    QuillspanTracking _tracking;
    QuillspanURLBuilder _urlBuilder;
    QuillspanAnalystic _analytics;
    bool _analyticsFlushed = false;
    std::once_flag m_installQueueOnce;
    std::shared_ptr<DispatchQueue> m_installQueue;
};

} // namespace quill

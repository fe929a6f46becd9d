/*
 * Runs the install-event flow over three kinds of user-defaults key: pending, sent, and one marker
 * per delivered action. sendInstallAnalyticsIfNeeded decides on the calling thread and records
 * pending, then hands the sending to a serial queue that is made on first use. The queued work
 * checks the keys again, looks up a tracking code when none is saved, and calls
 * logInstallAnalytics, which sends each action with its label through the QuillspanAnalystic
 * member. Only a complete series sets sent and clears the markers; a failed one stays pending for
 * the next launch. The remaining methods forward to QuillspanTracking and the URL builder.
 */
#include "tracking/AppTracking.h"

#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "tracking/GALogging.h"
#include "tracking/OCBridging.h"
#include "tracking/TrackingNetwork.h"

#include <QLocale>

namespace quill {

namespace {

const QString pendingKey = QStringLiteral("quillspan.installAnalyticsPending");
const QString sentKey = QStringLiteral("quillspan.installAnalyticsSent");

} // namespace

AppTracking& AppTracking::sharedInstance()
{
    static auto* tracking = new AppTracking(QuillspanTracking::defaultLegacyTrackingPath(),
                                            TrackingEnvironment::standard(), GALogging::standard());
    return *tracking;
}

// Members are built in declaration order, so _tracking exists before _urlBuilder and _analytics
// take references to it.
AppTracking::AppTracking(const QString& legacyTrackingPath, TrackingEnvironment environment, GALogging& logging)
    : m_environment(environment),
      _tracking(legacyTrackingPath, environment),
      _urlBuilder(_tracking),
      _analytics(_tracking, logging, environment.timeouts.installEventWait)
{
}

AppTracking::~AppTracking() = default;

void AppTracking::updateTrackingCode(const QString& code)
{
    _tracking.updateTrackingCode(code);
}

QString AppTracking::code()
{
    return _tracking.code();
}

QString AppTracking::affiliateID()
{
    return _tracking.affiliateID();
}

const QStringList& AppTracking::installEventActions()
{
    // The order matters: logInstallAnalytics pairs each action with the label at the same index,
    // so a new action needs a label at the same position.
    static const QStringList actions = {QStringLiteral("new_user"), QStringLiteral("install_success"),
                                        QStringLiteral("install_language"), QStringLiteral("install_country")};
    return actions;
}

QString AppTracking::installEventSentKey(const QString& action)
{
    return QStringLiteral("quillspan.installAnalyticsEventSent.") + action;
}

void AppTracking::removeInstallEventSentKeys()
{
    // Called once a series is settled, so per-action markers never outlive it.
    for (const QString& action : installEventActions())
        m_environment.defaults->removeObject(installEventSentKey(action));
}

bool AppTracking::isTrueFirstAppInstall()
{
    UserDefaults& defaults = *m_environment.defaults;
    // Settings kept aside beside the file were an earlier installation's, whatever the file holds now.
    if (defaults.objectForKey(QStringLiteral("launchpad.installedDate")).isValid() || defaults.keptFileBeside())
        return false;
    const QVariant launchedBefore = defaults.objectForKey(QStringLiteral("hasLaunchedBefore"));
    // An absent key and a stored false both count as a first launch.
    return !launchedBefore.isValid() || !defaults.boolForKey(QStringLiteral("hasLaunchedBefore"));
}

void AppTracking::markInstallAnalyticsPendingIfNeeded()
{
    UserDefaults& defaults = *m_environment.defaults;
    // Either key means a decision was already made, and it is never overturned here.
    if (defaults.boolForKey(sentKey) || defaults.boolForKey(pendingKey))
        return;
    if (isTrueFirstAppInstall()) {
        defaults.setBool(pendingKey, true);
    } else {
        // A later installation is recorded as sent, so sendInstallAnalyticsIfNeeded returns early
        // from then on.
        defaults.removeObject(pendingKey);
        defaults.setBool(sentKey, true);
        removeInstallEventSentKeys();
    }
    defaults.synchronize();
}

DispatchQueue& AppTracking::installQueue()
{
    // call_once makes exactly one queue even when threads race on the first call; a serial queue
    // keeps two series from overlapping.
    std::call_once(m_installQueueOnce,
                   [this] { m_installQueue = DispatchQueue::makeSerial("com.zentrova.Quillspan.installAnalytics"); });
    return *m_installQueue;
}

void AppTracking::sendInstallAnalyticsIfNeeded()
{
    UserDefaults& defaults = *m_environment.defaults;
    // Settings that cannot be read, or were damaged, tell nothing of an installation: a later start that reads them
    // decides. Damaged ones were written by an earlier start, which counted the installation: their replacement
    // says so, so that no later start counts it again.
    if (!defaults.knowsStoredSettings()) {
        if (defaults.keptDamagedFile())
            defaults.setKnownValue(sentKey, true);
        return;
    }
    const bool pending = defaults.boolForKey(pendingKey);
    const bool sent = defaults.boolForKey(sentKey);
    // Sent without pending: the series is complete, or this was never a first installation.
    if (!pending && sent)
        return;
    // An existing pending mark is not judged again, so a series cut short resumes without
    // re-checking the installation.
    if (!pending) {
        if (!isTrueFirstAppInstall()) {
            defaults.setBool(sentKey, true);
            defaults.removeObject(pendingKey);
            removeInstallEventSentKeys();
            defaults.synchronize();
            return;
        }
        defaults.setBool(pendingKey, true);
        // Written to disk before queueing, so the pending mark survives if the process stops while
        // sending.
        defaults.synchronize();
    }
    installQueue().async([this] {
        UserDefaults& defaults = *m_environment.defaults;
        // Checked again on the queue, because state can change after enqueueing: when two runs are
        // queued, the second finds sent set and stops.
        if (!defaults.boolForKey(pendingKey) || defaults.boolForKey(sentKey))
            return;
        // A missing code is looked up first; this may search the disk images and wait on the
        // network.
        if (_tracking.code().isEmpty())
            _tracking.updateTrackingCode();
        if (!logInstallAnalytics())
            return; // still pending: the next launch goes on from the first event not delivered
        defaults.removeObject(pendingKey);
        defaults.setBool(sentKey, true);
        removeInstallEventSentKeys();
        defaults.synchronize();
    });
}

bool AppTracking::logInstallAnalytics()
{
    const auto orUnknown = [](const QString& label) { return label.isEmpty() ? QStringLiteral("Unknown") : label; };
    // Labels by index: the hardware ID (or "Unknown") for new_user, then the OS version, the
    // language and the country for the three install_ actions.
    const QStringList labels = {orUnknown(_tracking.hardwareID()), osVersionLabel(), currentLanguageLabel(),
                                currentCountryLabel()};
    UserDefaults& defaults = *m_environment.defaults;
    for (int i = 0; i < installEventActions().size(); ++i) {
        const QString& action = installEventActions()[i];
        // Delivered in an earlier run, so it is skipped; a resumed series never sends an action
        // twice.
        if (defaults.boolForKey(installEventSentKey(action)))
            continue;
        if (!_analytics.eventLoggingSynchronouslyWithAction(action, labels[i]))
            return false;
        defaults.setBool(installEventSentKey(action), true);
        // Saved after every action, so a stop in mid-series keeps what was delivered.
        defaults.synchronize();
    }
    return true;
}

void AppTracking::flushAnalyticsEventsIfNeeded()
{
    // Only the first call acts; later ones return at once.
    if (_analyticsFlushed)
        return;
    _analyticsFlushed = true;
    _analytics.eventFlushing();
    m_environment.network->shutdown();
}

void AppTracking::waitForInstallQueue()
{
    // The empty block runs only after everything queued before it, because the queue is serial.
    installQueue().sync([] {});
}

QUrl AppTracking::logAndReturnURL(const QUrl& url)
{
    // Empty URLs, and a missing log function, log nothing. Query, fragment and user info are
    // stripped before writing.
    if (!url.isEmpty() && m_environment.errorLog)
        m_environment.errorLog(url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo) +
                               QLatin1Char('\n'));
    return url;
}

QUrl AppTracking::generateHelpURL()
{
    return logAndReturnURL(_urlBuilder.helpURL());
}

QUrl AppTracking::generateInstallFeedbackURL()
{
    return logAndReturnURL(_urlBuilder.feedbackURL());
}

QUrl AppTracking::generateHomeURL()
{
    return _urlBuilder.homeURL();
}

QString AppTracking::osVersionLabel()
{
    const QString version = OCBridging::systemVersion();
    return (version.isEmpty() ? QStringLiteral("Unknown") : version) +
           (OCBridging::runningOnAppleSilicon() ? QStringLiteral("-ARM") : QString());
}

QString AppTracking::currentLanguageLabel()
{
    const QLocale::Language language = QLocale().language();
    // C and AnyLanguage carry no usable code; a de_DE locale gives "de".
    if (language == QLocale::C || language == QLocale::AnyLanguage)
        return QStringLiteral("Unknown");
    return QLocale::languageToCode(language);
}

QString AppTracking::currentCountryLabel()
{
    const QLocale::Territory territory = QLocale().territory();
    // With no territory the label is "Unknown"; fr_CA gives "CA".
    if (territory == QLocale::AnyTerritory)
        return QStringLiteral("Unknown");
    return QLocale::territoryToCode(territory);
}

} // namespace quill

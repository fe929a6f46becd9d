#include "model/ConfigurationManager.h"

#include "model/ApplicationDelegate.h"
#include "model/ShortcutNames.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quill {

namespace {

const QString rowsKey = QStringLiteral("launchpad.rows");
const QString columnsKey = QStringLiteral("launchpad.columns");
const QString fullscreenKey = QStringLiteral("launchpad.fullscreen");
const QString onboardingKey = QStringLiteral("launchpad.hasCompletedOnboarding");
const QString pinchFingerCountKey = QStringLiteral("launchpad.pinchFingerCount");
const QString hotCornersKey = QStringLiteral("launchpad.hotCorners");
const QString pageGestureThresholdKey = QStringLiteral("launchpad.pageGestureThreshold");
const QString showHiddenAppsKey = QStringLiteral("launchpad.showHiddenAppsInSearch");
const QString installedDateKey = QStringLiteral("launchpad.installedDate");

// A stored number; anything else, and a number that is not finite, reads as the default.
double readNumber(const UserDefaults& defaults, const QString& key, double fallback)
{
    const QVariant stored = defaults.objectForKey(key);
    if (!UserDefaults::isNumber(stored))
        return fallback;
    const double value = stored.toDouble();
    return std::isfinite(value) ? value : fallback;
}

// A stored number with an exact integer value; anything else reads as the default.
qint64 readInteger(const UserDefaults& defaults, const QString& key, qint64 fallback)
{
    const QVariant stored = defaults.objectForKey(key);
    switch (stored.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // 2^63 is the first double above the integer range.
        const double value = stored.toDouble();
        const bool exact = std::isfinite(value) && std::trunc(value) == value && value >= -0x1p63 && value < 0x1p63;
        return exact ? qint64(value) : fallback;
    }
    case QMetaType::ULongLong:
        return stored.toULongLong() <= quint64(std::numeric_limits<qint64>::max()) ? stored.toLongLong() : fallback;
    default:
        return UserDefaults::isNumber(stored) ? stored.toLongLong() : fallback;
    }
}

// The corrections of out-of-range values. A value that is not a number takes the lower bound: it has no place in
// the range, and correcting it must end (NaN differs from every value, so a NaN kept by the clamp would be assigned
// again forever).
double clamped(double value, double low, double high)
{
    return std::isnan(value) ? low : std::clamp(value, low, high);
}

double correctedRows(double value)
{
    return clamped(value, ConfigurationManager::minimumRows, ConfigurationManager::maximumRows);
}
double correctedColumns(double value)
{
    return clamped(value, ConfigurationManager::minimumColumns, ConfigurationManager::maximumColumns);
}
double correctedThreshold(double value) { return clamped(std::round(value), 40, 400); }

// The settings as the defaults store holds them, each read as its key's table says.
double storedRows(const UserDefaults& defaults) { return readNumber(defaults, rowsKey, 5); }
double storedColumns(const UserDefaults& defaults) { return readNumber(defaults, columnsKey, 7); }
qint64 storedPinchFingerCount(const UserDefaults& defaults) { return readInteger(defaults, pinchFingerCountKey, 0); }
HotCornerOptions storedHotCorners(const UserDefaults& defaults)
{
    return HotCornerOptions{readInteger(defaults, hotCornersKey, 0)};
}
double storedThreshold(const UserDefaults& defaults) { return readNumber(defaults, pageGestureThresholdKey, 150); }

} // namespace

ConfigurationManager& ConfigurationManager::shared()
{
    static ConfigurationManager store(UserDefaults::standard());
    return store;
}

ConfigurationManager::ConfigurationManager(UserDefaults& defaults, QObject* parent)
    : QObject(parent),
      rows(*this, rowsKey, storedRows(defaults), &correctedRows),
      columns(*this, columnsKey, storedColumns(defaults), &correctedColumns),
      isLaunchpadFullscreen(*this, fullscreenKey, defaults.boolForKey(fullscreenKey)),
      // Settings that cannot be read, or were damaged, are no first start's: the onboarding waits for a start that
      // reads them. Nor is a start beside settings kept aside.
      hasCompletedOnboarding(*this, onboardingKey,
                             defaults.boolForKey(onboardingKey) || !defaults.knowsStoredSettings()
                                 || defaults.keptFileBeside()),
      pinchFingerCount(*this, pinchFingerCountKey, storedPinchFingerCount(defaults)),
      hotCorners(*this, hotCornersKey, storedHotCorners(defaults)),
      pageGestureThreshold(*this, pageGestureThresholdKey, storedThreshold(defaults), &correctedThreshold),
      showHiddenAppsInSearch(*this, showHiddenAppsKey, defaults.boolForKey(showHiddenAppsKey)),
      m_defaults(defaults)
{
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(UserDefaultsDidChange, &m_defaults, this,
                       [this](const Notification&) { takeStoredSettings(); });
    center.addObserver(UserDefaultsSaveStatusDidChange, &m_defaults, this,
                       [this](const Notification&) { emit saveStatusDidChange(); });
    // Not while the settings cannot be read, nor when they were damaged, now or at an earlier start (kept aside
    // beside the file): the date they hold would be written over once they can be read, or was lost with them, and
    // this start is not the first.
    if (m_defaults.knowsStoredSettings() && !m_defaults.objectForKey(installedDateKey).isValid()
        && !m_defaults.keptFileBeside())
        m_defaults.setObject(installedDateKey, QDateTime::currentDateTimeUtc());
    // Settings kept aside were written by an earlier start, which went through the onboarding: the file in their
    // place (their replacement, or what another writer wrote since) says so, so that no later start is a first start
    // either. Not over a file that was not read.
    if (!m_defaults.readFailure() && !m_defaults.boolForKey(onboardingKey) && m_defaults.keptFileBeside())
        m_defaults.setKnownValue(onboardingKey, true);
}

std::optional<QString> ConfigurationManager::synchronizeFinally()
{
    if (m_defaults.synchronizeFinally())
        return std::nullopt;
    return m_defaults.saveFailure();
}

// Each kind of setting as the defaults store takes it.
void ConfigurationManager::store(const QString& key, double value) { m_defaults.setDouble(key, value); }
void ConfigurationManager::store(const QString& key, bool value) { m_defaults.setBool(key, value); }
void ConfigurationManager::store(const QString& key, qint64 value) { m_defaults.setInteger(key, value); }
void ConfigurationManager::store(const QString& key, HotCornerOptions value)
{
    m_defaults.setInteger(key, value.rawValue);
}

void ConfigurationManager::takeStoredSettings()
{
    // The defaults hold the file's values with those assigned here and not written yet over them, so the user's
    // changes stay.
    rows.take(storedRows(m_defaults));
    columns.take(storedColumns(m_defaults));
    isLaunchpadFullscreen.take(m_defaults.boolForKey(fullscreenKey));
    hasCompletedOnboarding.take(m_defaults.boolForKey(onboardingKey));
    pinchFingerCount.take(storedPinchFingerCount(m_defaults));
    hotCorners.take(storedHotCorners(m_defaults));
    pageGestureThreshold.take(storedThreshold(m_defaults));
    showHiddenAppsInSearch.take(m_defaults.boolForKey(showHiddenAppsKey));
}

double pageGestureThresholdFromSetting(double threshold)
{
    return std::isfinite(threshold) && threshold > 0 ? threshold : 150;
}

std::optional<QDateTime> ConfigurationManager::installedDate() const
{
    const QVariant stored = m_defaults.objectForKey(installedDateKey);
    if (!UserDefaults::isDate(stored))
        return std::nullopt;
    return stored.toDateTime();
}

void ConfigurationManager::registerKeyboardShortcutHandlers(KeyboardShortcuts& service)
{
    const std::pair<const KeyboardShortcuts::Name&, void (ApplicationDelegate::*)()> actions[] = {
        {ShortcutNames::toggleLaunchpad(), &ApplicationDelegate::toggleMainWindow},
        {ShortcutNames::nextPage(), &ApplicationDelegate::goToNextPage},
        {ShortcutNames::previousPage(), &ApplicationDelegate::goToPreviousPage},
    };
    for (const auto& entry : actions) {
        const auto action = entry.second;
        service.onKeyUp(entry.first, [store = QPointer(this), action] {
            if (!store)
                return;
            DispatchQueue::main().async([action] {
                if (ApplicationDelegate* delegate = ApplicationDelegate::current())
                    (delegate->*action)();
            });
        });
    }
}

} // namespace quill

#pragma once

// The application's one settings store: eight settings backed by user-defaults keys that begin with "launchpad.".
// Each setting is observable and every assignment is published, also one that keeps the value. An assignment is
// the user's choice: the setting is written as assigned (corrected), also when it keeps the value, over what the
// file holds, once; no other setting is written with it, so the values of another writer of the file (an editor, an
// installer) and values that could not be read are never written over with what this process merely holds. The
// grid size and the page-gesture threshold correct an out-of-range value by assigning the corrected one, so
// subscribers see such an assignment twice: as assigned, then as corrected. The first store ever created over a
// defaults store records the first-start date there. Assignments come from the main thread.
//
// The settings reach their file through the defaults store, which tells when that fails and tries again until it
// succeeds; the store passes its save status on, for the launcher's notice, the settings window and the quit. After
// each read or write of the file that went through (the first read of a file that could not be read at the start
// included) the settings follow the file again: they are taken from the defaults, which hold the file's values
// with the assignments not written yet over them.

#include "model/HotCornerOptions.h"
#include "platform/KeyboardShortcuts.h"
#include "platform/Publisher.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QObject>

#include <optional>

namespace quill {

class ConfigurationManager : public QObject {
    Q_OBJECT

public:
    template <typename T>
    class Setting {
    public:
        Setting(const Setting&) = delete;
        Setting& operator=(const Setting&) = delete;

        const T& value() const { return m_published.value(); }

        // Announces the change, publishes the value and stores it; then a value out of range is replaced by an
        // assignment of the corrected one. The value that results is written as it is, whatever was held.
        void assign(const T& newValue)
        {
            publish(newValue);
            m_owner.store(m_key, value());
        }

        // The handler gets the current value at once, then every assigned value before it is stored.
        [[nodiscard]] Subscription subscribe(std::function<void(const T&)> handler)
        {
            return m_published.subscribe(std::move(handler));
        }

    private:
        friend class ConfigurationManager;
        using Correction = T (*)(T);
        Setting(ConfigurationManager& owner, const QString& key, T initial, Correction correct = nullptr)
            : m_owner(owner), m_key(key), m_published(std::move(initial)), m_correct(correct)
        {
        }

        void publish(const T& newValue)
        {
            emit m_owner.objectWillChange();
            m_published.assign(newValue);
            if (m_correct) {
                const T corrected = m_correct(newValue);
                if (corrected != value())
                    publish(corrected);
            }
        }
        // Takes the value stored in the file, as read (not corrected, not written); published when it differs.
        void take(const T& stored)
        {
            if (stored == value())
                return;
            emit m_owner.objectWillChange();
            m_published.assign(stored);
        }

        ConfigurationManager& m_owner;
        const QString m_key;
        Published<T> m_published;
        Correction m_correct;
    };

    // The store over the user's defaults, made on first use.
    static ConfigurationManager& shared();

    // Reads the settings as stored (nothing is corrected or written back) and records the first-start date when
    // none is stored. Settings that could not be read, or that were damaged and kept aside, are no first start: the
    // onboarding counts as completed and no first-start date is recorded (a later start that reads them decides).
    // Nor is a start that finds settings kept aside beside the file (UserDefaults::keptFileBeside): it records no
    // first-start date, and the onboarding as completed in the file's place, so that no later start is a first start
    // either.
    explicit ConfigurationManager(UserDefaults& defaults, QObject* parent = nullptr);

    // The first-start date, when a date is stored under "launchpad.installedDate".
    std::optional<QDateTime> installedDate() const;

    // Why the settings file could not be written the last time it was tried, or none (the defaults store's save
    // status: every write of the file reports there, whatever changed).
    std::optional<QString> saveFailure() const { return m_defaults.saveFailure(); }
    // Whether the settings file has not been read yet because it could not be: the settings are the defaults and
    // those changed here, and nothing is written over the file until it is read.
    bool isUnread() const { return m_defaults.readFailure().has_value(); }
    // Where the settings file, found damaged at the start, was kept, until settings have been written in its place
    // (the defaults store's keptDamagedFile); none otherwise.
    std::optional<QString> keptSettingsFile() const { return m_defaults.keptDamagedFile(); }
    // Whether writes are tried again while saveFailure is set (false when the settings do not fit their file).
    bool isRetryingSaves() const { return m_defaults.isRetryingSaves(); }
    // The quit's write: writes what is not written yet now, and nothing after it (UserDefaults::synchronizeFinally);
    // why it could not be written, or none.
    std::optional<QString> synchronizeFinally();

    // Registers the key-release handlers of the three global shortcuts; each one, while this store exists, asks the
    // application's delegate (from the main queue) to toggle the launcher or turn its page. Called once at launch.
    void registerKeyboardShortcutHandlers(KeyboardShortcuts& service = KeyboardShortcuts::shared());

signals:
    // Sent before each assignment of any setting.
    void objectWillChange();
    // Sent on the main thread when saveFailure, isRetryingSaves or keptSettingsFile change.
    void saveStatusDidChange();

public:
    // The launcher grid's size in icons, within the sizes the settings offer.
    static constexpr double minimumRows = 5, maximumRows = 9, minimumColumns = 6, maximumColumns = 9;
    Setting<double> rows;
    Setting<double> columns;
    Setting<bool> isLaunchpadFullscreen;
    Setting<bool> hasCompletedOnboarding;
    // 0: the pinch gesture is off; otherwise the number of fingers of the pinch that shows and hides the launcher.
    Setting<qint64> pinchFingerCount;
    Setting<HotCornerOptions> hotCorners;
    // The distance in points that a swipe or a drag of the grid must cover to turn a page: whole numbers, 40...400.
    Setting<double> pageGestureThreshold;
    Setting<bool> showHiddenAppsInSearch;

private:
    // Writes an assigned value to the defaults store.
    void store(const QString& key, double value);
    void store(const QString& key, bool value);
    void store(const QString& key, qint64 value);
    void store(const QString& key, HotCornerOptions value);
    // Takes the settings from the defaults store after it has read or written the file.
    void takeStoredSettings();

    UserDefaults& m_defaults;
};

// The page-gesture threshold in points that a stored `pageGestureThreshold` puts in effect: the launcher pages at
// it and the settings show it. Values loaded at start are not corrected, so this is the value itself, except that
// one that is not finite, or not above 0, reads as 150.
double pageGestureThresholdFromSetting(double threshold);

} // namespace quill

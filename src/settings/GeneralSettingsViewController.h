#pragma once

// The General pane: starting at login, full-screen mode, the page-swipe threshold, "Check for Updates", the pinch
// finger count and the hot corners, with a row under the pinch and under the hot corners that shows, while the
// input-watching permission is missing, that it is missing. That permission is checked every second while the
// pane is on screen. Store changes from anywhere reach the controls from the main queue; the controls write only
// what the user did, never a value the store just sent them.
//
// Controls carry object names for tests and tools: "launchAtLoginToggle", "fullscreenToggle",
// "pageGestureThresholdSlider", "pageGestureThresholdValueLabel", "checkForUpdatesButton", "pinchPopup",
// "hotCornerSelector", "accessibilityStatusLabel" and "openAccessibilitySettingsButton" (one of each per row).

#include "platform/Dispatch.h"
#include "platform/Publisher.h"
#include "settings/SettingsPane.h"
#include "settings/SettingsServices.h"

#include <optional>
#include <vector>

class QComboBox;
class QSlider;

namespace quill {

class ConfigurationManager;
class HotCornerSelectionView;
class SettingsSwitch;

class GeneralSettingsViewController : public SettingsPane {
    Q_OBJECT

public:
    GeneralSettingsViewController(ConfigurationManager& configManager, SettingsServices services,
                                  QWidget* parent = nullptr);
    ~GeneralSettingsViewController() override;

    // "%d px" of the threshold a stored value puts in effect (the one the launcher pages at), rounded to a whole
    // number, halves away from zero.
    static QString thresholdText(double stored);
    // The slider works in elevenths of a point, so its twelve ticks fall on even steps of 40...400.
    static constexpr int sliderScale = 11;

    // The poll's interval in seconds.
    static constexpr double accessibilityPollInterval = 1.0;
    bool isPollingAccessibility() const { return m_pollTimer && m_pollTimer->isValid(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct PermissionRow {
        FormContainer::Row presentation;
        QLabel* status;
        QWidget* openButton;
        QWidget* indicator;
    };

    void buildInterface();
    QWidget* makeAccessibilityPermissionRow();
    void recordPermissionRow(FormContainer* box);
    void bindConfiguration();
    void startAccessibilityPolling();
    void stopAccessibilityPolling();
    void checkAccessibility();
    void updateAccessibilityPermissionRows(bool trusted);
    void updatePageGestureThresholdControls();

    ConfigurationManager& m_configManager;
    SettingsServices m_services;
    std::vector<Subscription> m_cancellables;
    SettingsSwitch* m_launchAtLoginToggle = nullptr;
    SettingsSwitch* m_fullscreenToggle = nullptr;
    QSlider* m_thresholdSlider = nullptr;
    QLabel* m_thresholdLabel = nullptr;
    QComboBox* m_pinchPopup = nullptr;
    HotCornerSelectionView* m_hotCornerSelector = nullptr;
    std::vector<PermissionRow> m_permissionRows;
    TimerPtr m_pollTimer;
    std::optional<bool> m_lastTrusted;
};

} // namespace quill

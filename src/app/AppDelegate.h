#pragma once

// The running application's composition root. At launch it sends the start events, takes the layout store and the
// settings store, builds the launcher window, connects the three ways of opening it (global shortcut, trackpad
// pinch, screen hot corner) to the settings, and then opens the onboarding or shows the launcher a second later
// (or stays hidden after a start at login). A second start of the program toggles the launcher. While the onboarding
// is up, every way in brings it to the front instead, and while the quit's alert is up, that alert. At the end it
// flushes the events, ends a drag still running (its item back where it was picked up), saves the layout and the
// settings (telling the user what could not be saved) and stops the detectors. Everything else reaches it as the
// current ApplicationDelegate. Main thread only.

#include "app/HotCorners.h"
#include "app/OnboardingWindow.h"
#include "app/PinchGesture.h"
#include "app/SettingsWindow.h"
#include "app/UsageTracking.h"
#include "model/ApplicationDelegate.h"
#include "model/LauchpadItem.h"
#include "platform/Publisher.h"
#include "platform/ui/Alert.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quill {

class ConfigurationManager;
class KeyboardShortcuts;
class LauchpadItemManager;
class MainWindowController;
class UpdaterController;

class AppDelegate : public QObject, public ApplicationDelegate {
    Q_OBJECT

public:
    // The parts the delegate is built from; tests put recording ones in.
    struct Services {
        std::unique_ptr<UsageTracking> tracking;
        std::unique_ptr<PinchGesture> pinchGesture;
        std::unique_ptr<HotCorners> hotCorners;
        std::function<std::unique_ptr<OnboardingWindow>(std::function<void()> showLauncher)> makeOnboardingWindow;
        std::function<std::unique_ptr<SettingsWindow>(ConfigurationManager&)> makeSettingsWindow;
        // Taken at launch, in this order (the settings store's first use records the first-start date, which
        // the install events must not see yet).
        std::function<LauchpadItemManager&()> itemManager;
        std::function<ConfigurationManager&()> configManager;
        KeyboardShortcuts* keyboardShortcuts = nullptr;
        // Whether input may be watched, asking the user when it may not.
        std::function<bool()> isAccessibilityTrustedWithPrompt;
        // Prints the layout loaded at launch.
        std::function<void(const std::vector<LauchpadItem>&)> dumpItemTree;
        // Tell the user what the save at quit could not save (the layout, the settings): a quit asked for from the
        // launcher's menu with an alert (the program ends when it is answered), a quit by a signal, where nobody can
        // be asked, on standard error. The standard ones: dialogs, and standard error.
        std::shared_ptr<AlertPresenter> alerts;
        std::function<void(const QString& line)> printError;
        // Ends the event loop for `terminate` (when not set: ApplicationDelegate's end).
        std::function<void()> endEventLoop;

        static Services standard(std::unique_ptr<UsageTracking> tracking);
    };

    AppDelegate(Services services, bool isLoginStart, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The installed delegate when it is an AppDelegate.
    static AppDelegate* current();

    void applicationDidFinishLaunching();
    // The end of the event loop: for a quit by a signal, the final saves, and what they could not save on standard
    // error (a quit of the user's did that before the loop ended); then the detectors stop.
    void applicationWillTerminate();
    // A second start of the program: toggles the launcher.
    void applicationShouldHandleReopen();

    // The quit of the launcher's menu: from here on nothing opens the launcher; the final saves run, then the
    // application ends as the base ends it, at once, or once the user has answered the alert that tells what could
    // not be saved (it blocks every window meanwhile). Once only.
    void terminate() override;
    void toggleMainWindow() override;
    void goToNextPage() override;
    void goToPreviousPage() override;
    // Opens the settings window, made the first time and kept.
    void showSettingsWindow() override;
    void checkForUpdates() override;
    QUrl helpURL() override;

    MainWindowController* mainWindowController() const { return m_mainWindowController.get(); }
    // Answers "Check for Updates" of the launcher's menu and of the settings window.
    UpdaterController& updaterController() const { return *m_updaterController; }
    LauchpadItemManager* itemManager() const { return m_itemManager; }

    void applyPinchFingerCount(qint64 fingers);
    void applyHotCorners(HotCornerOptions corners);

private:
    void configurePinchGesture();
    void configureHotCorners();
    void handlePinch(GestureState state);
    void showMainWindowAfterLaunch();
    // Every opening of the launcher (a way in, the first show, the onboarding's end): while the program is quitting,
    // its alert comes to the front instead, and while the onboarding is up, the onboarding.
    void showLauncher();
    // Why the final saves could not save the layout and the settings.
    struct LostAtQuit {
        std::optional<QString> layout;
        std::optional<QString> settings;
    };
    // The end of the program's work, once: the launcher opens no more, the events are flushed, a drag ends and the
    // final saves run (nothing is written after them).
    LostAtQuit endForQuit();
    void endEventLoop();

    Services m_services;
    const bool m_isLoginStart;
    // The program is ending (endForQuit has run).
    bool m_quitting = false;
    // The quit's alert while it is up.
    std::optional<Alert> m_quitAlert;
    const std::unique_ptr<UpdaterController> m_updaterController;
    LauchpadItemManager* m_itemManager = nullptr;
    ConfigurationManager* m_configManager = nullptr;
    std::unique_ptr<MainWindowController> m_mainWindowController;
    std::unique_ptr<SettingsWindow> m_settingsWindowController;
    std::unique_ptr<OnboardingWindow> m_onboardingWindowController;
    std::vector<Subscription> m_gestureCancellables;
};

} // namespace quill

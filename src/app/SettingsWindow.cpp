#include "app/SettingsWindow.h"

#include "app/AppDelegate.h"
#include "app/MainWindowController.h"
#include "settings/SettingsWindowController.h"
#include "settings/UpdaterController.h"

namespace quill {

namespace {

// The settings window of the running program: the standard services, with the update check (its alert modal for
// this window) and the focus hand-back of the application delegate (nothing when the delegate is not this
// program's).
class StandardSettingsWindow final : public SettingsWindow {
public:
    explicit StandardSettingsWindow(ConfigurationManager& configManager) : m_controller(configManager, services()) {}

    void showWindow() override { m_controller.showWindow(); }

private:
    SettingsServices services()
    {
        SettingsServices services = SettingsServices::standard();
        services.checkForUpdates = [this] {
            if (AppDelegate* delegate = AppDelegate::current())
                delegate->updaterController().checkForUpdates(&m_controller);
        };
        services.restorePreviousApplicationFocus = [] {
            if (AppDelegate* delegate = AppDelegate::current(); delegate && delegate->mainWindowController())
                restorePreviousApplicationFocus();
        };
        return services;
    }

    SettingsWindowController m_controller;
};

} // namespace

std::unique_ptr<SettingsWindow> SettingsWindow::makeStandard(ConfigurationManager& configManager)
{
    return std::make_unique<StandardSettingsWindow>(configManager);
}

} // namespace quill

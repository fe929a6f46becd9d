/*
 * Builds the settings window's services from the process-wide singletons and the main bundle. It
 * fills every member, so a window made with this set has no null service.
 */
#include "settings/SettingsServices.h"

#include "model/LauchpadItemManager.h"
#include "platform/Bundle.h"
#include "platform/KeyboardShortcuts.h"
#include "platform/LoginItem.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Workspace.h"
#include "tracking/AppTracking.h"
#include "tracking/OCBridging.h"

namespace quill {

SettingsServices SettingsServices::standard()
{
    SettingsServices services;
    // The lambda defers LauchpadItemManager::shared() until a pane first calls it, rather than at
    // construction.
    services.itemManager = []() -> LauchpadItemManager& { return LauchpadItemManager::shared(); };
    services.notificationCenter = &NotificationCenter::defaultCenter();
    services.keyboardShortcuts = &KeyboardShortcuts::shared();
    services.loginItem = std::make_shared<LoginItem>();
    services.alerts = std::make_shared<DialogAlertPresenter>();
    services.openUrl = [](const QUrl& url) { return Workspace::shared().openUrl(url); };
    // Read once here; later changes to the bundle are not seen by the copy.
    services.infoDictionary = Bundle::main().infoDictionary();
    services.checkForUpdates = [] {};
    services.homeURL = [] { return AppTracking::sharedInstance().generateHomeURL(); };
    services.restorePreviousApplicationFocus = [] {};
    services.applicationName = OCBridging::appName();
    return services;
}

} // namespace quill

#pragma once

// What the settings window reaches outside itself. The standard set is the running system's; tests swap single
// members for fakes or stores over temporary files.

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace quill {

class AlertPresenter;
class KeyboardShortcuts;
class LauchpadItemManager;
class LoginItem;
class NotificationCenter;

struct SettingsServices {
    // The layout store that the Hidden Apps and Layout panes edit; asked for when a pane first needs it.
    std::function<LauchpadItemManager&()> itemManager;
    NotificationCenter* notificationCenter = nullptr;
    KeyboardShortcuts* keyboardShortcuts = nullptr;
    std::shared_ptr<LoginItem> loginItem;
    std::shared_ptr<AlertPresenter> alerts;
    // Opens an address with the user's default handler; false when nothing could open it.
    std::function<bool(const QUrl&)> openUrl;
    // The check for updates of "Check for Updates".
    std::function<void()> checkForUpdates;
    // The maker's home page; empty while none is configured (nothing opens then).
    std::function<QUrl()> homeURL;
    // Hands the focus back to the application that had it before the settings window, unless a window of this
    // application is active. Run 0.1 s after the window closes.
    std::function<void()> restorePreviousApplicationFocus;
    // The main bundle's info dictionary (version and build of the About pane).
    QVariantMap infoDictionary;
    // The application's name on the About pane.
    QString applicationName;

    // The running system: the shared stores and services, the user's autostart entry, dialogs, the workspace, the
    // main bundle and the tracking object's home page. The update check and the hand-back belong to the
    // application delegate and the launcher window, which the application wires in; here they do nothing.
    static SettingsServices standard();
};

} // namespace quill

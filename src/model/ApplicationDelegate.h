#pragma once

// What the model reaches of the running application: its delegate, which the application shell installs when
// launching has finished and removes before it goes away. Until then there is none, and whoever would call it does
// nothing. Main thread only.

#include <QUrl>

namespace quill {

class ApplicationDelegate {
public:
    // The installed delegate, or null.
    static ApplicationDelegate* current();
    static void setCurrent(ApplicationDelegate* delegate);

    // Shows the launcher when it is hidden, closes it with its animation when it is shown.
    virtual void toggleMainWindow() = 0;
    // Turn the launcher's page through its view controller; nothing while there is no launcher window yet.
    virtual void goToNextPage() = 0;
    virtual void goToPreviousPage() = 0;

    // The launcher menu's commands. A delegate without a settings window, an updater or a help address does
    // nothing for them (and gives an empty address).
    virtual void showSettingsWindow() {}
    virtual void checkForUpdates() {}
    virtual QUrl helpURL() { return {}; }
    // Ends the application: its event loop stops, and the shell's termination handling (which saves the layout)
    // runs as it ends. Not `quit`, which first asks every window to close, and the launcher's window refuses.
    virtual void terminate();
    // `terminate` of the installed delegate, or the same end without one.
    static void terminateApplication();

protected:
    ~ApplicationDelegate() = default;
};

} // namespace quill

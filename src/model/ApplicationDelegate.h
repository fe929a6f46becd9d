#pragma once

// What the model reaches of the running application: its delegate, which the application shell installs when
// launching has finished and removes before it goes away. Until then there is none, and whoever would call it does
// nothing. Main thread only.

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

protected:
    ~ApplicationDelegate() = default;
};

} // namespace quill

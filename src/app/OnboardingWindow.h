#pragma once

// What the application delegate asks of the onboarding window: to come up key and in front, and to go away. It
// finishes by showing the launcher through the delegate. The standard one is OnboardingWindowController.

#include <functional>
#include <memory>

namespace quill {

class OnboardingWindow {
public:
    virtual ~OnboardingWindow() = default;

    // `showLauncher` shows the launcher window (what finishing the onboarding does).
    static std::unique_ptr<OnboardingWindow> makeStandard(std::function<void()> showLauncher);

    // Shows the window key and in front, restored when it was minimised.
    virtual void makeKeyAndOrderFront() = 0;
    // Orders the window out and closes it.
    virtual void close() = 0;
    // Whether the window is up (minimised too): the onboarding is neither finished nor closed.
    virtual bool isOpen() const = 0;
};

} // namespace quill

/*
 * An onboarding window that shows nothing: bringing it to the front runs the given launcher
 * callback at once when there is one, and closing it does nothing.
 */
#include "app/OnboardingWindow.h"

namespace quill {

namespace {

class FinishedOnboarding final : public OnboardingWindow {
public:
    explicit FinishedOnboarding(std::function<void()> showLauncher) : m_showLauncher(std::move(showLauncher)) {}
    void makeKeyAndOrderFront() override
    {
        if (m_showLauncher)
            m_showLauncher();
    }
    void close() override {}

private:
    std::function<void()> m_showLauncher;
};

} // namespace

std::unique_ptr<OnboardingWindow> OnboardingWindow::makeStandard(std::function<void()> showLauncher)
{
    return std::make_unique<FinishedOnboarding>(std::move(showLauncher));
}

} // namespace quill

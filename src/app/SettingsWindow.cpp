#include "app/SettingsWindow.h"

namespace quill {

namespace {

class NoSettingsWindow final : public SettingsWindow {
public:
    void showWindow() override {}
};

} // namespace

std::unique_ptr<SettingsWindow> SettingsWindow::makeStandard(ConfigurationManager&)
{
    return std::make_unique<NoSettingsWindow>();
}

} // namespace quill

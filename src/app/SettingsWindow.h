#pragma once

// What the application delegate asks of the settings window: one window over the settings store, made the first
// time the settings are opened and kept, shown key and in front of the active application. The settings window
// is the standard one; tests put recording ones in.

#include <memory>

namespace quill {

class ConfigurationManager;

class SettingsWindow {
public:
    virtual ~SettingsWindow() = default;

    static std::unique_ptr<SettingsWindow> makeStandard(ConfigurationManager& configManager);

    virtual void showWindow() = 0;
};

} // namespace quill

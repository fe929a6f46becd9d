#pragma once

// The settings window: a sidebar of five sections beside the pane of the selected one. One window serves the
// whole run: closing hides it (and hands the focus back 0.1 s later), reopening shows it with its frame, its
// section and every pane as the user left them. A pane is made the first time its section is shown (General with
// the window) and then kept. While the settings cannot be saved, a banner above the pane says so.

#include "settings/SettingsServices.h"

#include <QWidget>

#include <array>

class QSplitter;
class QStackedWidget;

namespace quill {

class ConfigurationManager;
class SettingsSidebar;

enum class SettingsSection { general, layout, hiddenApps, keyboardShortcuts, about };
inline constexpr std::array<SettingsSection, 5> allSettingsSections = {
    SettingsSection::general, SettingsSection::layout, SettingsSection::hiddenApps,
    SettingsSection::keyboardShortcuts, SettingsSection::about};

class SettingsWindowController : public QWidget {
    Q_OBJECT

public:
    explicit SettingsWindowController(ConfigurationManager& configManager,
                                      SettingsServices services = SettingsServices::standard());
    ~SettingsWindowController() override;

    static QString title(SettingsSection section);

    // Shows the window, in front and active, restored when it was minimised.
    void showWindow();
    // Shows the section's pane, making it on first use, and selects its sidebar row.
    void showSection(SettingsSection section);
    SettingsSection currentSection() const { return m_currentSection; }
    // The section's pane, or null while it has not been made.
    QWidget* pane(SettingsSection section) const { return m_panes.at(std::size_t(section)); }

    static constexpr double focusHandBackDelay = 0.1;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* makePane(SettingsSection section);

    ConfigurationManager& m_configManager;
    SettingsServices m_services;
    std::array<QWidget*, allSettingsSections.size()> m_panes{};
    SettingsSidebar* m_sidebar = nullptr;
    QStackedWidget* m_contentHost = nullptr;
    QSplitter* m_splitter = nullptr;
    SettingsSection m_currentSection = SettingsSection::general;
};

} // namespace quill

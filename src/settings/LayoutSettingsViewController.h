#pragma once

// The Layout pane: the grid size from twenty presets (5 to 9 rows by 6 to 9 columns), and the two operations on
// the whole layout, "Reset" to the shipped default layout and "Import" of the system's Launchpad layout, each
// confirmed first and reported after. Only a successful one posts LaunchpadLayoutDidReset, before its report. An
// import that could not read the system's database and fell back to the default layout says so.
//
// Controls carry object names: "layoutPopup", "resetButton", "importButton".

#include "platform/Publisher.h"
#include "settings/SettingsPane.h"
#include "settings/SettingsServices.h"

#include <array>
#include <vector>

class QComboBox;

namespace quill {

class ConfigurationManager;

class LayoutSettingsViewController : public SettingsPane {
    Q_OBJECT

public:
    struct LayoutOption {
        double rows;
        double columns;
        QString title;
    };
    // The presets in pop-up order; an option's index is its tag.
    static const std::array<LayoutOption, 20>& layoutOptions();
    // The tag of the preset of exactly this grid size, or -1.
    static int tagOfLayout(double rows, double columns);

    LayoutSettingsViewController(ConfigurationManager& configManager, SettingsServices services,
                                 QWidget* parent = nullptr);

    // The actions of the pop-up (with the chosen tag) and of the two buttons; a button's operation runs when its
    // confirmation is answered with it.
    void layoutOptionChanged(int tag);
    void resetLayout();
    void importSystemLayout();

private:
    void bindConfiguration();
    // Shows the confirmation, modal for the pane's window, and runs `action` when its first button answers it.
    void confirmThen(const Alert& confirmation, void (LayoutSettingsViewController::*action)());
    void performReset();
    void performImport();
    void selectCurrentLayoutOption(double rows, double columns);

    ConfigurationManager& m_configManager;
    SettingsServices m_services;
    std::vector<Subscription> m_cancellables;
    QComboBox* m_layoutPopup = nullptr;
};

} // namespace quill

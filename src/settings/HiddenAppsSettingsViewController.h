#pragma once

// The Hidden Apps pane: the applications hidden from the launcher, sorted by title, each with its icon, name,
// bundle identifier and a "Show" button that puts it back on the launcher's last page; "No hidden apps" when
// there are none; and the switch that lets hidden applications show among search results. The list follows every
// change of the hidden applications, wherever it comes from. Title, description, switch and list scroll together.
//
// Object names: "showHiddenAppsInSearchToggle", "hiddenAppRow" (one per application, its "bundleID" property the
// application's), "showButton" inside it, "emptyLabel".

#include "model/LauchpadItem.h"
#include "platform/Publisher.h"
#include "settings/SettingsPane.h"
#include "settings/SettingsServices.h"

#include <QHash>
#include <QImage>

#include <vector>

class QCollator;
class QVBoxLayout;

namespace quill {

class ConfigurationManager;
class SettingsSwitch;

class HiddenAppsSettingsViewController : public SettingsPane {
    Q_OBJECT

public:
    HiddenAppsSettingsViewController(ConfigurationManager& configManager, LauchpadItemManager& itemManager,
                                     SettingsServices services, QWidget* parent = nullptr);

    // A stable sort by title with `collator`; an item without a title sorts as the empty text.
    static std::vector<LauchpadItem> sortHiddenAppsByTitle(std::vector<LauchpadItem> items,
                                                           const QCollator& collator);

    // Rebuilds the list from the layout store.
    void reloadHiddenApps();
    // The action of a row's "Show" button: unhides the application; an empty identifier does nothing, a failure
    // is shown in an alert and changes nothing.
    void showHiddenApp(const QString& bundleID);

private:
    void buildInterface();
    QWidget* makeHiddenAppRow(const LauchpadItem& item);
    QImage hiddenAppIcon(const LauchpadItem& item);

    ConfigurationManager& m_configManager;
    LauchpadItemManager& m_itemManager;
    SettingsServices m_services;
    std::vector<Subscription> m_cancellables;
    SettingsSwitch* m_showInSearchToggle = nullptr;
    QVBoxLayout* m_listStack = nullptr;
    // Icons by bundle location ("" for the generic icon), so the rebuilds after each change decode nothing twice.
    QHash<QString, QImage> m_icons;
};

} // namespace quill

#pragma once

// The Shortcuts pane: one recorder for each of the three global shortcuts (show or hide the launcher, next page,
// previous page). A recorded shortcut is stored and takes effect at once; why a recorder refused a chord (one
// that another row has among them) shows under the boxes, naming that row, and so does each stored shortcut that
// does nothing because another application holds it, whose row also shows a caution sign before its box; both
// follow every binding of the shortcuts. The pane reads no setting.

#include "settings/SettingsPane.h"

namespace quill {

class KeyboardShortcuts;

class KeyboardShortcutsSettingsViewController : public SettingsPane {
    Q_OBJECT

public:
    explicit KeyboardShortcutsSettingsViewController(KeyboardShortcuts& shortcuts, QWidget* parent = nullptr);
};

} // namespace quill

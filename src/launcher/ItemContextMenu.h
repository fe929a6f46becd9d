#pragma once

// The item context menu as plain values: which entries an item's menu holds, in which order and which are enabled,
// and where "Reveal in Finder" looks for an application.

#include "model/LauchpadItem.h"

#include <QString>

#include <optional>
#include <vector>

class QMenu;
class QWidget;

namespace quill {

class Workspace;

struct ItemContextMenuEntry {
    enum Action { separator, open, hide, deleteItem, reveal };
    Action action = separator;
    QString title;
    bool enabled = true;
    friend bool operator==(const ItemContextMenuEntry&, const ItemContextMenuEntry&) = default;
};

// "Open" for every item; an application adds a separator, "Hide", "Delete" (enabled when `canDelete`), a
// separator and "Reveal in Finder". Titles come from the text table.
std::vector<ItemContextMenuEntry> itemContextMenuEntries(const LauchpadItem& item, bool canDelete);

// Where an application is shown in the file manager: its bookmark's location as it resolves, else the
// workspace's application for its bundle identifier; none when neither finds it.
std::optional<QString> revealLocation(const LauchpadItem::AppInfo& app, Workspace& workspace);

} // namespace quill

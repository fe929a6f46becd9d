#pragma once

// The item context menu as plain values: which entries an item's menu holds, in which order and which are
// enabled.

#include "model/LauchpadItem.h"

#include <QString>

#include <vector>


namespace quill {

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

} // namespace quill

/*
 * Builds an item's context menu as an ordered list of entries.
 */
#include "launcher/ItemContextMenu.h"

#include "model/LocalizedStrings.h"

namespace quill {

std::vector<ItemContextMenuEntry> itemContextMenuEntries(const LauchpadItem& item, bool canDelete)
{
    std::vector<ItemContextMenuEntry> entries{{ItemContextMenuEntry::open, LocalizedStrings::open()}};
    // Items other than applications get only Open.
    if (!item.appInfo())
        return entries;
    // A default entry is a separator: separator action, empty title, enabled.
    entries.push_back({});
    entries.push_back({ItemContextMenuEntry::hide, LocalizedStrings::hide()});
    entries.push_back({ItemContextMenuEntry::deleteItem, LocalizedStrings::deleteItem(), canDelete});
    entries.push_back({});
    entries.push_back({ItemContextMenuEntry::reveal, LocalizedStrings::revealInFinder()});
    return entries;
}

} // namespace quill

#include "launcher/ItemContextMenu.h"

#include "model/LocalizedStrings.h"
#include "platform/Bookmark.h"
#include "platform/ui/Workspace.h"

namespace quill {

std::vector<ItemContextMenuEntry> itemContextMenuEntries(const LauchpadItem& item, bool canDelete)
{
    std::vector<ItemContextMenuEntry> entries{{ItemContextMenuEntry::open, LocalizedStrings::open()}};
    if (!item.appInfo())
        return entries;
    entries.push_back({});
    entries.push_back({ItemContextMenuEntry::hide, LocalizedStrings::hide()});
    entries.push_back({ItemContextMenuEntry::deleteItem, LocalizedStrings::deleteItem(), canDelete});
    entries.push_back({});
    entries.push_back({ItemContextMenuEntry::reveal, LocalizedStrings::revealInFinder()});
    return entries;
}

std::optional<QString> revealLocation(const LauchpadItem::AppInfo& app, Workspace& workspace)
{
    if (const auto resolved = Bookmark::resolve(app.bookmark))
        return resolved->path;
    const QString located = workspace.urlForApplication(app.bundleID);
    if (located.isEmpty())
        return std::nullopt;
    return located;
}

} // namespace quill

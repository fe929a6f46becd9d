/*
 * Reads and rewrites folders held in the root pages' item tree. A folder's content is a list of
 * page entries that hold items, and root pages are page entries too. The readers flatten or list
 * those pages. The writers copy the root pages, rebuild only the one page that holds the folder
 * through rootPagesChangingFolder, and return the copy, or none when no folder with the id is
 * found. The input is never modified.
 */
#include "launcher/FolderPages.h"

#include <algorithm>
#include <functional>

namespace quill {

namespace {

bool isGapMarker(const LauchpadItem& item)
{
    // Either test alone makes an item a gap marker: the reserved id or placeholder content.
    return item.id() == placeholderItemID || std::holds_alternative<LauchpadItem::Placeholder>(item.content());
}

// The root pages with the first folder with `folderID` replaced by what `change` makes of it (none: removed).
std::optional<std::vector<LauchpadItem>>
rootPagesChangingFolder(const std::vector<LauchpadItem>& rootPages, const QString& folderID,
                        const std::function<std::optional<LauchpadItem>(const LauchpadItem&)>& change)
{
    // Pages are searched in order and only the first matching folder is changed. Entries that are
    // not pages are skipped, and an item with the id that is not a folder is passed over.
    for (std::size_t p = 0; p < rootPages.size(); ++p) {
        const auto* page = std::get_if<LauchpadItem::Page>(&rootPages[p].content());
        if (!page)
            continue;
        const auto found = std::find_if(page->items.begin(), page->items.end(), [&](const LauchpadItem& item) {
            return item.id() == folderID && std::holds_alternative<LauchpadItem::Folder>(item.content());
        });
        if (found == page->items.end())
            continue;
        std::vector<LauchpadItem> items = page->items;
        // found points into the original page, so the same offset in the copy gives the slot to
        // change.
        const auto at = items.begin() + (found - page->items.begin());
        if (auto changed = change(*found))
            *at = std::move(*changed);
        else
            items.erase(at);
        std::vector<LauchpadItem> result = rootPages;
        // The rebuilt page keeps the old page's id and title; every other root page is copied as
        // it was.
        result[p] = LauchpadItem(rootPages[p].id(), rootPages[p].title(), LauchpadItem::Page{std::move(items)});
        return result;
    }
    return std::nullopt;
}

} // namespace

QString displayedFolderTitle(const LauchpadItem& folder)
{
    return folder.title().value_or(fallbackFolderTitle);
}

std::vector<LauchpadItem> folderItems(const LauchpadItem& folder)
{
    std::vector<LauchpadItem> items;
    const auto* content = std::get_if<LauchpadItem::Folder>(&folder.content());
    // An item that is not a folder gives an empty list.
    if (!content)
        return items;
    for (const LauchpadItem& entry : content->pages)
        if (const auto* page = std::get_if<LauchpadItem::Page>(&entry.content()))
            items.insert(items.end(), page->items.begin(), page->items.end());
    return items;
}

PageList storedFolderPages(const LauchpadItem& folder)
{
    PageList pages;
    if (const auto* content = std::get_if<LauchpadItem::Folder>(&folder.content()))
        for (const LauchpadItem& entry : content->pages)
            if (const auto* page = std::get_if<LauchpadItem::Page>(&entry.content()))
                pages.push_back(page->items);
    // A folder with no page entries, or an item that is not a folder, still yields one page to
    // edit.
    if (pages.empty())
        pages.emplace_back();
    return pages;
}

const LauchpadItem* findRootPageItem(const std::vector<LauchpadItem>& rootPages, const QString& id)
{
    for (const LauchpadItem& root : rootPages)
        if (const auto* page = std::get_if<LauchpadItem::Page>(&root.content()))
            for (const LauchpadItem& item : page->items)
                if (item.id() == id)
                    return &item;
    return nullptr;
}

std::vector<LauchpadItem> folderPageEntries(const QString& folderID, const std::vector<LauchpadItem>& oldEntries,
                                            const PageList& pages)
{
    std::vector<LauchpadItem> entries;
    entries.reserve(pages.size());
    for (std::size_t n = 0; n < pages.size(); ++n) {
        // For example, with folderID "f1", one old entry and three pages: page 0 keeps the old id
        // and title (or gets "Page 1" if untitled), and pages 1 and 2 get "f1-page-1"/"Page 2" and
        // "f1-page-2"/"Page 3". Old entries beyond the number of pages are dropped.
        const LauchpadItem* old = n < oldEntries.size() ? &oldEntries[n] : nullptr;
        QString id = old ? old->id() : folderID + QStringLiteral("-page-") + QString::number(n);
        QString title = old && old->title() ? *old->title() : QStringLiteral("Page ") + QString::number(n + 1);
        std::vector<LauchpadItem> items;
        items.reserve(pages[n].size());
        std::copy_if(pages[n].begin(), pages[n].end(), std::back_inserter(items),
                     [](const LauchpadItem& item) { return !isGapMarker(item); });
        entries.emplace_back(std::move(id), std::move(title), LauchpadItem::Page{std::move(items)});
    }
    return entries;
}

std::optional<std::vector<LauchpadItem>> rootPagesWritingFolder(const std::vector<LauchpadItem>& rootPages,
                                                                const LauchpadItem& folder,
                                                                const std::vector<LauchpadItem>& entries)
{
    // This is decided once, before the search. An entry without a children list counts as empty,
    // and an empty entries list also removes the folder, since all_of over nothing is true.
    const bool empty = std::all_of(entries.begin(), entries.end(), [](const LauchpadItem& entry) {
        const auto* items = entry.children();
        return !items || items->empty();
    });
    return rootPagesChangingFolder(rootPages, folder.id(), [&](const LauchpadItem& stored) -> std::optional<LauchpadItem> {
        if (empty)
            return std::nullopt;
        // The stored title wins; folder's title is used only when the stored one is missing.
        return LauchpadItem(stored.id(), stored.title() ? stored.title() : folder.title(),
                            LauchpadItem::Folder{entries});
    });
}

std::optional<std::vector<LauchpadItem>> rootPagesRenamingFolder(const std::vector<LauchpadItem>& rootPages,
                                                                 const QString& folderID, const QString& title)
{
    return rootPagesChangingFolder(rootPages, folderID, [&](const LauchpadItem& stored) {
        LauchpadItem renamed = stored;
        // The title is stored exactly as given; no trimming or blank check happens here.
        renamed.setTitle(title);
        return std::optional(renamed);
    });
}

FolderTitleEdit folderTitleEdit(const std::optional<QString>& currentTitle, const QString& text)
{
    // For example, with current "Games": text " Games " is unchanged, text "   " restores, and
    // text " Fun " renames to "Fun". A missing current title never counts as unchanged.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {FolderTitleEdit::restore, {}};
    if (currentTitle && *currentTitle == trimmed)
        return {FolderTitleEdit::unchanged, {}};
    return {FolderTitleEdit::rename, trimmed};
}

} // namespace quill

#pragma once

// The pages the launcher's grid shows and their one owner: the pages (the root pages, or the open folder's), the
// index shown among them, the items on screen, one per cell, and what those items are (a root page, a folder's
// page, or search results). Everything that changes what the grid shows (the controller, paging, the folder
// presenter, the search and item drags) does it through the named edits below, so the pages, the index and the
// items on screen never drift apart behind one writer's back.

#include "launcher/PageModel.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace quill {

class ShownPages {
public:
    // What the items on screen are.
    enum class Source { rootPage, folderPage, searchResults };

    const PageList& pages() const { return m_pages; }
    int pageIndex() const { return m_pageIndex; }
    const std::vector<LauchpadItem>& items() const { return m_items; }
    Source source() const { return m_source; }

    // Replaces the pages and the index shown among them; the items on screen stay until shown anew.
    void replacePages(PageList pages, int index);
    // Turns to page `index` of the pages; the items on screen stay until shown anew.
    void setPageIndex(int index) { m_pageIndex = index; }
    // Adds an empty page at the end.
    void appendPage() { m_pages.emplace_back(); }
    // Replaces the page at `index` (a page past the end is added, with empty pages between).
    void replacePage(std::size_t index, std::vector<LauchpadItem> items);
    // Takes every copy of the item with `id` off the page at `index` (nothing for an index outside the pages).
    void removeFromPage(int index, const QString& id);

    // Shows `items` as the grid's cells, and says what they are.
    void showItems(std::vector<LauchpadItem> items, Source source);
    // Replaces the items on screen, which stay what they are (a drag's live reorder of the page shown).
    void replaceItems(std::vector<LauchpadItem> items) { m_items = std::move(items); }
    // Writes the items on screen back into the page shown (a page past the end is added).
    void storeItemsInPageShown();
    // Takes every drag placeholder off the pages and the items on screen; true when the items on screen held one.
    bool removePlaceholders();

private:
    PageList m_pages;
    int m_pageIndex = 0;
    std::vector<LauchpadItem> m_items;
    Source m_source = Source::rootPage;
};

} // namespace quill

/*
 * Keeps the pages shown and the items of the page on screen. storeItemsInPageShown copies those
 * items back into the pages, and removePlaceholders strips placeholders from both.
 */
#include "launcher/ShownPages.h"

#include "launcher/DragGeometry.h"

#include <algorithm>

namespace quill {

void ShownPages::replacePages(PageList pages, int index)
{
    m_pages = std::move(pages);
    m_pageIndex = index;
}

void ShownPages::replacePage(std::size_t index, std::vector<LauchpadItem> items)
{
    // Writing past the end grows the list with empty pages: index 5 on 3 pages gives 6 pages.
    if (index >= m_pages.size())
        m_pages.resize(index + 1);
    m_pages[index] = std::move(items);
}

void ShownPages::removeFromPage(int index, const QString& id)
{
    if (index < 0 || std::size_t(index) >= m_pages.size())
        return;
    std::erase_if(m_pages[std::size_t(index)], [&](const LauchpadItem& item) { return item.id() == id; });
}

void ShownPages::showItems(std::vector<LauchpadItem> items, Source source)
{
    m_items = std::move(items);
    m_source = source;
}

void ShownPages::storeItemsInPageShown()
{
    // A negative page index writes to page 0.
    replacePage(std::size_t(std::max(m_pageIndex, 0)), m_items);
}

bool ShownPages::removePlaceholders()
{
    for (auto& page : m_pages)
        page = withoutPlaceholders(std::move(page));
    const std::size_t count = m_items.size();
    m_items = withoutPlaceholders(std::move(m_items));
    // Reports only whether the items on screen held placeholders, not the other pages.
    return m_items.size() != count;
}

} // namespace quill

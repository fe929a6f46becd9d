#include "launcher/PageModel.h"

#include <algorithm>

namespace quill {

PageList rootPageItems(const std::vector<LauchpadItem>& rootPages)
{
    PageList pages;
    for (const LauchpadItem& root : rootPages) {
        const auto* page = std::get_if<LauchpadItem::Page>(&root.content());
        if (page && !page->items.empty())
            pages.push_back(page->items);
    }
    return pages;
}

PageList normalizeRootPages(PageList pages, int capacity)
{
    // A page's overflow leads the next page, whose own overflow leads the one after it: each page of the result
    // takes up to `limit` items from where the previous one stopped, but never past the end of its own page's
    // items. So one pass over the items, with a cursor into the pages, gives the cascade.
    const std::size_t limit = std::size_t(std::max(capacity, 1));
    PageList result;
    result.reserve(pages.size());
    // The cursor: the next item to place, always on a page that still has one (past the last page when none).
    std::size_t sourcePage = 0;
    std::size_t sourceItem = 0;
    auto skipPlaced = [&] {
        while (sourcePage < pages.size() && sourceItem == pages[sourcePage].size()) {
            ++sourcePage;
            sourceItem = 0;
        }
    };
    // Moves items at the cursor into `into` until it is full or the cursor passes the end of page `endPage`.
    auto take = [&](std::vector<LauchpadItem>& into, std::size_t endPage) {
        while (into.size() < limit && sourcePage <= endPage && sourcePage < pages.size()) {
            auto& from = pages[sourcePage];
            const std::size_t count = std::min(limit - into.size(), from.size() - sourceItem);
            into.insert(into.end(), std::make_move_iterator(from.begin() + std::ptrdiff_t(sourceItem)),
                        std::make_move_iterator(from.begin() + std::ptrdiff_t(sourceItem + count)));
            sourceItem += count;
            skipPlaced();
        }
    };
    skipPlaced();
    for (std::size_t index = 0; index < pages.size(); ++index) {
        std::vector<LauchpadItem> page;
        take(page, index);
        result.push_back(std::move(page));
    }
    // What is left past the last page makes new pages of `limit` items.
    while (sourcePage < pages.size()) {
        std::vector<LauchpadItem> page;
        take(page, pages.size() - 1);
        result.push_back(std::move(page));
    }
    if (result.empty())
        result.emplace_back();
    return result;
}

PageList paginateItems(const std::vector<LauchpadItem>& items, int columns, int rows)
{
    const std::size_t pageSize = std::size_t(std::max<long long>(1, (long long)columns * rows));
    PageList pages;
    for (std::size_t start = 0; start < items.size(); start += pageSize) {
        const std::size_t end = std::min(items.size(), start + pageSize);
        pages.emplace_back(items.begin() + std::ptrdiff_t(start), items.begin() + std::ptrdiff_t(end));
    }
    if (pages.empty())
        pages.emplace_back();
    return pages;
}

namespace {

void appendApplications(const LauchpadItem& item, std::vector<LauchpadItem>& out)
{
    if (item.appInfo()) {
        out.push_back(item);
        return;
    }
    // Pages and folders; layouts are never deeper than LauchpadItem::maximumDepth.
    if (const auto* children = item.children())
        for (const LauchpadItem& child : *children)
            appendApplications(child, out);
}

} // namespace

std::vector<LauchpadItem> flattenItems(const std::vector<LauchpadItem>& items)
{
    std::vector<LauchpadItem> apps;
    for (const LauchpadItem& item : items)
        appendApplications(item, apps);
    return apps;
}

std::vector<LauchpadItem> flattenPages(const PageList& pages)
{
    std::vector<LauchpadItem> items;
    for (const auto& page : pages)
        items.insert(items.end(), page.begin(), page.end());
    return items;
}

int indexOfItem(const std::vector<LauchpadItem>& items, const QString& id)
{
    const auto found = std::find_if(items.begin(), items.end(), [&](const LauchpadItem& i) { return i.id() == id; });
    return found == items.end() ? -1 : int(found - items.begin());
}

int clampPageIndex(int index, std::size_t count)
{
    const int last = count == 0 ? 0 : int(count) - 1;
    return std::clamp(index, 0, last);
}

std::vector<LauchpadItem> visiblePageItems(const PageList& pages, int index)
{
    std::vector<LauchpadItem> items;
    if (index < 0 || std::size_t(index) >= pages.size())
        return items;
    for (const LauchpadItem& item : pages[std::size_t(index)])
        if (item.id() != placeholderItemID)
            items.push_back(item);
    return items;
}

} // namespace quill

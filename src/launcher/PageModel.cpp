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
    const std::size_t limit = std::size_t(std::max(capacity, 1));
    // The count is read anew on every turn: an overflow past the last page makes a new one.
    for (std::size_t index = 0; index < pages.size(); ++index) {
        if (pages[index].size() <= limit)
            continue;
        std::vector<LauchpadItem> overflow(std::make_move_iterator(pages[index].begin() + std::ptrdiff_t(limit)),
                                           std::make_move_iterator(pages[index].end()));
        pages[index].erase(pages[index].begin() + std::ptrdiff_t(limit), pages[index].end());
        if (index + 1 < pages.size()) {
            auto& next = pages[index + 1];
            next.insert(next.begin(), std::make_move_iterator(overflow.begin()),
                        std::make_move_iterator(overflow.end()));
        } else {
            pages.push_back(std::move(overflow));
        }
    }
    if (pages.empty())
        pages.emplace_back();
    return pages;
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

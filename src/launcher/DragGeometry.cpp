/*
 * Implements the drag rules as plain functions that take values and return new ones; vectors
 * passed by value are edited as copies and handed back. Gap markers are recognised only by their
 * id, so every list step below can find, strip or collapse them. The slot rule turns a pointer
 * into a list index under a DropSlotMode. The list steps then move the dragged item or the marker
 * and pick how the grid should follow. The commit steps rebuild root page and folder entries from
 * the edited pages.
 */
#include "launcher/DragGeometry.h"

#include <algorithm>
#include <cmath>

namespace quill {

LauchpadItem makePlaceholderItem()
{
    return LauchpadItem(placeholderItemID, std::nullopt, LauchpadItem::Placeholder{});
}

bool isPlaceholder(const LauchpadItem& item)
{
    // Any item whose id equals placeholderItemID counts as a marker, whatever its content.
    return item.id() == placeholderItemID;
}

std::vector<LauchpadItem> withoutPlaceholders(std::vector<LauchpadItem> items)
{
    std::erase_if(items, isPlaceholder);
    return items;
}

// ---- Slots ----

DropSlotMode dropSlotMode(bool folderShown, std::optional<int> sourcePage, int currentPage)
{
    const bool ownPage = sourcePage && *sourcePage == currentPage;
    // Mode fields are {beforeZone, excludeSelf, edgeZones, aboveGivesEnd}. In a folder both cases
    // use edge bands and the leading band; only an item from this page excludes itself, and only
    // one from elsewhere sends a pointer above the items to the end.
    if (folderShown)
        return ownPage ? DropSlotMode{true, true, true, false} : DropSlotMode{true, false, true, true};
    if (ownPage)
        return DropSlotMode{false, true, false, false};
    // A negative source page (the item belongs to no page) gets edge bands alone; no drag, or a
    // drag from another root page, gets the all-false mode.
    if (sourcePage && *sourcePage < 0)
        return DropSlotMode{false, false, true, false};
    return DropSlotMode{};
}

int dropSlotForLocation(const CollectionViewFlowLayout& layout, qreal gridWidth, QPointF point, DropSlotMode mode,
                        int count)
{
    const qreal w = layout.itemSize.width();
    const qreal h = layout.itemSize.height();
    // The pitch the grid really draws with: a justified row spreads its leftover room over its gaps.
    const qreal pitch = layout.columnPitch(gridWidth);
    const qreal rowPitch = h + layout.minimumLineSpacing;
    // Written as !(x > 0) so that NaN pitches fail too; without a positive, finite pitch no row or
    // column can be computed.
    if (!(pitch > 0) || !(rowPitch > 0) || !std::isfinite(pitch) || !std::isfinite(rowPitch) || !std::isfinite(point.x()) ||
        !std::isfinite(point.y()))
        return -1;
    const qreal usable = gridWidth - layout.sectionInset.left() - layout.sectionInset.right();
    const int columns = layout.columnCount(gridWidth);
    const qreal spacing = pitch - w;

    const qreal dx = point.x() - layout.sectionInset.left();
    const qreal dy = point.y() - layout.sectionInset.top();
    // Left of or above the inset corner there is no row or column; the slot is 0, or the end of
    // the list when aboveGivesEnd.
    if (dx < 0 || dy < 0)
        return mode.aboveGivesEnd ? std::max(count, 0) : 0;

    // Far below the grid the row number is only limited by the list's size further down.
    const qreal rowValue = std::min(std::floor(dy / rowPitch), qreal(1 << 20));
    // The cap keeps the later long long products small; the final clamp to the list size does the
    // real limiting.
    const long long row = std::max<long long>(0, (long long)rowValue);
    long long slot = 0;
    // Right of the usable width means after the row's last icon, which is the start of the next
    // row: with 5 columns, row 1 gives slot 10.
    if (dx >= usable) {
        slot = (row + 1) * columns;
    } else {
        const long long column = (long long)std::floor(dx / pitch);
        // offset is the distance into the current pitch: up to w lies on the icon body, beyond it
        // in the gap after it.
        const qreal offset = std::fmod(dx, pitch);
        long long gap = 0;
        // Without edge bands only the gap after an icon gives a slot; the body gives -1.
        if (!mode.edgeZones) {
            if (!(offset > w))
                return -1;
            gap = column + 1;
        } else {
            // Width of each edge band. For w = 64 and spacing 20: max(16, 12) = 16, min(14.08, 16)
            // = 14.08.
            const qreal edge = std::min(0.22 * w, std::max(spacing / 2 + 6, qreal(12)));
            // Checked in this order: leading band gives the slot before the icon, the trailing gap
            // or trailing band gives the slot after it, and the body in between gives -1.
            if (mode.beforeZone && offset <= edge)
                gap = column;
            else if (offset > w)
                gap = column + 1;
            else if (mode.beforeZone && offset >= w - edge)
                gap = column + 1;
            else
                return -1;
        }
        // The clamp keeps a slot within its row; row 2, 5 columns, gap 3 gives 13.
        slot = row * columns + std::clamp<long long>(gap, 0, columns);
    }
    // When the dragged item stands in the list, the last slot is count - 1: with 12 items the slot
    // tops out at 11.
    const long long limit = std::max(0, count - (mode.excludeSelf ? 1 : 0));
    return slot < 0 ? 0 : int(std::min(limit, slot));
}

bool isInsideHoverCore(const QRectF& frame, QPointF point)
{
    // A 60-point-wide frame is inset by 13.2 on each side; frames 64 points wide or more are inset
    // by 14.
    const qreal insetX = std::min(qreal(14), 0.22 * frame.width());
    const qreal insetY = std::min(qreal(14), 0.22 * frame.height());
    return frame.adjusted(insetX, insetY, -insetX, -insetY).contains(point);
}

// ---- Reorder steps ----

double reorderDelayFor(bool folderShown, std::optional<int> sourcePage, int currentPage)
{
    // Root grid 0.1 s; in a folder 0.05 s for an item from the shown page, else 0.03 s.
    if (!folderShown)
        return 0.1;
    return sourcePage && *sourcePage == currentPage ? 0.05 : 0.03;
}

double reorderSpacingFor(std::size_t count)
{
    // Pages at or above largePageItemCount space steps 1/30 s apart, smaller ones 1/60 s.
    return count >= largePageItemCount ? 1.0 / 30 : 1.0 / 60;
}

std::optional<MoveWithinPage> moveDraggedItemWithinPage(std::vector<LauchpadItem> items, const QString& id,
                                                        int target)
{
    const int from = indexOfItem(items, id);
    if (from < 0)
        return std::nullopt;
    // from was found, so the list is not empty and the clamp range is valid.
    const int to = std::clamp(target, 0, int(items.size()) - 1);
    // Erase then insert at `to` in the shortened list lands the item exactly at `to`: [A,B,C,D]
    // from 0 to 2 gives [B,C,A,D].
    if (from != to) {
        LauchpadItem moved = std::move(items[std::size_t(from)]);
        items.erase(items.begin() + from);
        items.insert(items.begin() + to, std::move(moved));
    }
    return MoveWithinPage{std::move(items), from, to};
}

PlaceholderMove movePlaceholder(std::vector<LauchpadItem> items, int target, int shownCount, bool folderShown)
{
    using Update = PlaceholderMove::Update;
    std::vector<int> markers;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (isPlaceholder(items[i]))
            markers.push_back(int(i));

    PlaceholderMove result;
    // Several markers cannot be mapped to one grid move, so they collapse into one at the target
    // and the grid reloads.
    if (markers.size() >= 2) {
        std::erase_if(items, isPlaceholder);
        const int at = std::clamp(target, 0, int(items.size()));
        items.insert(items.begin() + at, makePlaceholderItem());
        result.items = std::move(items);
        result.hoverIndex = at;
        result.update = Update::reload;
        return result;
    }

    // A target equal to the list size means after the last item.
    const int wanted = std::clamp(target, 0, int(items.size()));
    const bool moved = !markers.empty();
    int at = wanted;
    if (moved) {
        const int p = markers.front();
        // The marker already sits at the target: update stays none and from/to stay -1.
        if (wanted == p) {
            result.items = std::move(items);
            result.hoverIndex = wanted;
            return result;
        }
        items.erase(items.begin() + p);
        // Removing the marker shifts later indices down by one. With a marker at 1 and target 4 in
        // 6 items, the insert goes to 3.
        at = std::clamp(p < wanted ? wanted - 1 : wanted, 0, int(items.size()));
        result.from = p;
    }
    items.insert(items.begin() + at, makePlaceholderItem());
    const int q = int(items.size());
    result.items = std::move(items);
    result.hoverIndex = at;
    result.to = at;

    // Any mismatch between the list and what the grid shows forces a reload. A moved marker needs
    // equal counts, an inserted one exactly one more item than shown. A marker put back at its old
    // index only refreshes cells. Example: a marker moved 2 to 5 with 10 items and 10 shown
    // becomes a move.
    if (folderShown && (q <= 1 || shownCount <= 1))
        result.update = Update::reload;
    else if (moved && q != shownCount)
        result.update = Update::reload;
    else if (moved && at == result.from)
        result.update = Update::refresh;
    else if (!moved && q - shownCount != 1)
        result.update = Update::reload;
    else {
        result.update = moved ? Update::move : Update::insert;
        result.byGrid = std::size_t(q) >= largePageItemCount;
    }
    return result;
}

// ---- Edge paging ----

EdgePaging edgePagingFor(qreal x, qreal width, int currentPage, int pageCount)
{
    // The left band arms only when a previous page exists. The right band always arms, with
    // mayAppend on the last page. For width 1000, x > 900 arms +1.
    if (x < edgeScrollThreshold && currentPage > 0)
        return {EdgePaging::Action::arm, -1, false};
    if (x > width - edgeScrollThreshold)
        return {EdgePaging::Action::arm, +1, currentPage >= pageCount - 1};
    return {};
}

// ---- Commit ----

void removePlaceholdersAndEmptyPages(PageList& pages, int& currentPage)
{
    for (auto& page : pages)
        std::erase_if(page, isPlaceholder);
    // A page that held only markers is empty now and is dropped.
    std::erase_if(pages, [](const std::vector<LauchpadItem>& page) { return page.empty(); });
    if (pages.empty()) {
        pages.emplace_back();
        currentPage = 0;
    } else if (currentPage >= int(pages.size())) {
        currentPage = int(pages.size()) - 1;
    }
    // Also lifts a negative incoming page to 0.
    currentPage = std::max(currentPage, 0);
}

LauchpadItem makeRootPageItem(int index, std::vector<LauchpadItem> items, const std::vector<LauchpadItem>& stored)
{
    // Stored entries are matched by position, not by id.
    const LauchpadItem* existing = index >= 0 && std::size_t(index) < stored.size() ? &stored[std::size_t(index)]
                                                                                     : nullptr;
    QString id = existing ? existing->id() : QStringLiteral("page-%1").arg(index);
    std::optional<QString> title = existing ? existing->title() : std::nullopt;
    if (!title)
        title = QStringLiteral("Page %1").arg(index + 1);
    return LauchpadItem(std::move(id), std::move(title), LauchpadItem::Page{withoutPlaceholders(std::move(items))});
}

std::vector<LauchpadItem> makeRootPageItems(const PageList& pages, const std::vector<LauchpadItem>& stored)
{
    std::vector<LauchpadItem> result;
    result.reserve(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i)
        result.push_back(makeRootPageItem(int(i), pages[i], stored));
    return result;
}

namespace {

// Replaces the first folder with `folderID` on a root page by what `rewrite` makes of it (none: removed). False
// when no root page holds such a folder.
bool rewriteFirstRootFolder(std::vector<LauchpadItem>& rootPages, const QString& folderID,
                            const std::function<std::optional<LauchpadItem>(const LauchpadItem&)>& rewrite)
{
    for (LauchpadItem& root : rootPages) {
        const auto* page = std::get_if<LauchpadItem::Page>(&root.content());
        if (!page)
            continue;
        // A Page is rebuilt rather than edited in place, so its items are copied first.
        std::vector<LauchpadItem> items = page->items;
        const auto found = std::find_if(items.begin(), items.end(), [&](const LauchpadItem& item) {
            return item.id() == folderID && std::holds_alternative<LauchpadItem::Folder>(item.content());
        });
        if (found == items.end())
            continue;
        if (auto replacement = rewrite(*found))
            *found = std::move(*replacement);
        else
            items.erase(found);
        root = LauchpadItem(root.id(), root.title(), LauchpadItem::Page{std::move(items)});
        // Only the first matching folder, on the first page that holds one, is rewritten.
        return true;
    }
    return false;
}

} // namespace

std::optional<std::vector<LauchpadItem>> rootPagesWithFolderPages(const std::vector<LauchpadItem>& rootPages,
                                                                  const QString& folderID,
                                                                  const PageList& folderPages,
                                                                  const std::function<QString()>& newID)
{
    std::vector<LauchpadItem> result = rootPages;
    const bool found = rewriteFirstRootFolder(result, folderID, [&](const LauchpadItem& folder)
                                                  -> std::optional<LauchpadItem> {
        std::vector<LauchpadItem> entries;
        bool allEmpty = true;
        // Each folder page becomes an entry with a fresh id, even an empty one, unless every page
        // is empty.
        for (const auto& items : folderPages) {
            std::vector<LauchpadItem> kept = withoutPlaceholders(items);
            allEmpty = allEmpty && kept.empty();
            entries.emplace_back(newID(), std::nullopt, LauchpadItem::Page{std::move(kept)});
        }
        // An empty folderPages also leaves allEmpty true, so the folder is removed.
        if (allEmpty)
            return std::nullopt;
        return LauchpadItem(folder.id(), folder.title(), LauchpadItem::Folder{std::move(entries)});
    });
    return found ? std::optional(std::move(result)) : std::nullopt;
}

std::optional<std::vector<LauchpadItem>> rootPagesReturningToFolder(const std::vector<LauchpadItem>& rootPages,
                                                                    const LauchpadItem& item,
                                                                    const QString& folderID,
                                                                    const std::function<QString()>& newID)
{
    std::vector<LauchpadItem> result = rootPages;
    const bool found = rewriteFirstRootFolder(result, folderID, [&](const LauchpadItem& folder)
                                                  -> std::optional<LauchpadItem> {
        // The finder matched only Folder content, so std::get cannot throw here.
        std::vector<LauchpadItem> entries = std::get<LauchpadItem::Folder>(folder.content()).pages;
        if (entries.empty()) {
            entries.emplace_back(newID(), std::nullopt, LauchpadItem::Page{{item}});
        } else {
            const auto* children = std::get_if<LauchpadItem::Page>(&entries.front().content());
            // A first entry that is not a Page starts from an empty list, and its title is dropped
            // when it is rebuilt.
            std::vector<LauchpadItem> items = children ? children->items : std::vector<LauchpadItem>{};
            items.push_back(item);
            entries.front() = LauchpadItem(entries.front().id(), std::nullopt, LauchpadItem::Page{std::move(items)});
        }
        return LauchpadItem(folder.id(), folder.title(), LauchpadItem::Folder{std::move(entries)});
    });
    return found ? std::optional(std::move(result)) : std::nullopt;
}

// ---- Glide ----

double glideRemainingFactor(double progress)
{
    // Progress 0.5 leaves 0.5³ = 0.125; NaN fails progress > 0 and gives 1, and progress past 1
    // gives 0.
    const double remaining = progress > 0 ? 1 - std::min(progress, 1.0) : 1;
    return remaining * remaining * remaining;
}

} // namespace quill

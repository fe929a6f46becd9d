#pragma once

// The rules of dragging an icon, as plain functions over plain values: which slot of a grid a pointer asks for,
// whether it rests on another icon, how the gap marker and the dragged item move through a page's list, when
// the page turns at an edge, how edited pages become the store's root entries, and how a glide eases out. The
// controller only feeds them its state and applies what they return.

#include "launcher/PageModel.h"
#include "platform/ui/CollectionView.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quill {

// The gap marker: where a dragged item from elsewhere will land. Never stored.
LauchpadItem makePlaceholderItem();
bool isPlaceholder(const LauchpadItem& item);
// Every item but the gap markers, in order.
std::vector<LauchpadItem> withoutPlaceholders(std::vector<LauchpadItem> items);

// ---- Slots ----

// How the slot rule reads a grid, from where the dragged item belongs now.
struct DropSlotMode {
    bool beforeZone = false;  // the left edge band of an icon gives the slot before it
    bool excludeSelf = false; // the dragged item stands in the list itself: the last slot is count - 1
    bool edgeZones = false;   // slots also come from bands inside an icon's edges
    bool aboveGivesEnd = false; // a pointer above or left of the items gives the end of the list, not 0

    friend bool operator==(const DropSlotMode&, const DropSlotMode&) = default;
};
// `sourcePage`: the page the item was dragged from, -1 while it belongs to no page, none before a drag.
DropSlotMode dropSlotMode(bool folderShown, std::optional<int> sourcePage, int currentPage);

// The slot in a list of `count` items that a pointer at `point` (grid coordinates) asks for, or -1 for none
// (on an icon's body, or a layout without a pitch yet).
int dropSlotForLocation(const CollectionViewFlowLayout& layout, qreal gridWidth, QPointF point, DropSlotMode mode,
                        int count);

// Whether `point` lies on the inner part of an icon's frame, the part that counts as resting on that icon:
// the frame inset by min(14, 0.22 x its width) and min(14, 0.22 x its height).
bool isInsideHoverCore(const QRectF& frame, QPointF point);

// ---- Reorder steps ----

// Seconds the pointer must rest on a slot before the page rearranges.
double reorderDelayFor(bool folderShown, std::optional<int> sourcePage, int currentPage);
// Smallest spacing of two reorder steps on a page of `count` items.
double reorderSpacingFor(std::size_t count);
// Items from which the grid's own move and insert replace the glide.
inline constexpr std::size_t largePageItemCount = 60;

// The dragged item (first with `id`) moved to `target`, clamped to the list. None when it is not in the list.
struct MoveWithinPage {
    std::vector<LauchpadItem> items;
    int from = 0;
    int to = 0; // also the new hover index
};
std::optional<MoveWithinPage> moveDraggedItemWithinPage(std::vector<LauchpadItem> items, const QString& id,
                                                        int target);

// The gap marker moved, inserted, or (several of them) collapsed to one at `target`, and how the grid follows.
struct PlaceholderMove {
    enum class Update {
        none,    // the marker already stands there
        reload,  // reload the grid, then refresh the cells
        refresh, // refresh the cells only
        move,    // move `from` to `to` in the grid
        insert,  // insert `to` into the grid
    };
    std::vector<LauchpadItem> items;
    int hoverIndex = -1;
    Update update = Update::none;
    int from = -1;
    int to = -1;
    // A move or an insert is animated by the grid itself (large pages) instead of the glide.
    bool byGrid = false;
};
// `shownCount`: the items the grid shows now (it may lag behind `items`).
PlaceholderMove movePlaceholder(std::vector<LauchpadItem> items, int target, int shownCount, bool folderShown);

// ---- Edge paging ----

inline constexpr qreal edgeScrollThreshold = 100;
struct EdgePaging {
    enum class Action { cancel, arm };
    Action action = Action::cancel;
    int delta = 0;
    bool mayAppend = false;
    friend bool operator==(const EdgePaging&, const EdgePaging&) = default;
};
// The pointer at `x` of a grid `width` wide, on page `currentPage` of `pageCount`.
EdgePaging edgePagingFor(qreal x, qreal width, int currentPage, int pageCount);

// ---- Commit ----

// Drops every gap marker from every page and then the empty pages; keeps `currentPage` within the pages left
// (no pages left: one empty page, index 0).
void removePlaceholdersAndEmptyPages(PageList& pages, int& currentPage);

// The root entry for page `index`: the id and title of the stored entry at that position, else "page-<index>"
// and "Page <index + 1>"; a stored entry without title gets the latter title.
LauchpadItem makeRootPageItem(int index, std::vector<LauchpadItem> items, const std::vector<LauchpadItem>& stored);
std::vector<LauchpadItem> makeRootPageItems(const PageList& pages, const std::vector<LauchpadItem>& stored);

// The root entries with the folder `folderID` (the first folder with that id on a root page) given `folderPages`:
// one page entry each with an id from `newID` and no title, or the folder removed when every page is empty. None
// when no such folder is stored.
std::optional<std::vector<LauchpadItem>> rootPagesWithFolderPages(const std::vector<LauchpadItem>& rootPages,
                                                                  const QString& folderID,
                                                                  const PageList& folderPages,
                                                                  const std::function<QString()>& newID);

// The root entries with `item` appended to the first page of the folder `folderID` (a folder without pages gets
// one, id from `newID`). None when no such folder is stored.
std::optional<std::vector<LauchpadItem>> rootPagesReturningToFolder(const std::vector<LauchpadItem>& rootPages,
                                                                    const LauchpadItem& item,
                                                                    const QString& folderID,
                                                                    const std::function<QString()>& newID);

// ---- Glide ----

// What an ease-out cubic still has to travel at `progress`: 1 at the start (and before it), 0 at the end.
double glideRemainingFactor(double progress);

} // namespace quill

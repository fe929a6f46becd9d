#pragma once

// The launcher's page model as plain functions: which stored root pages are shown, how pages too full for the
// grid spill over into the next ones, how item lists are cut into pages, and what a page shows.

#include "model/LauchpadItem.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace quill {

using PageList = std::vector<std::vector<LauchpadItem>>;

// The id of the slot a drag reserves in a page; never shown as an item.
inline const QString placeholderItemID = QStringLiteral("placeholder");

// The item lists of the stored root pages that are pages with at least one item, in order; everything else at
// the root (an empty page, an item that is no page) is skipped.
PageList rootPageItems(const std::vector<LauchpadItem>& rootPages);

// Reflows pages for a grid of `capacity` items: a page keeps its first `capacity` items and puts the rest in
// front of the next page (a new last page when there is none), cascading to the end. Short pages are neither
// filled up nor merged. No pages at all give one empty page. A capacity below 1 counts as 1.
PageList normalizeRootPages(PageList pages, int capacity);

// Cuts items in order into pages of max(1, columns x rows); an empty list gives one empty page.
PageList paginateItems(const std::vector<LauchpadItem>& items, int columns, int rows);

// The applications of `items` in order: a page or a folder gives the applications inside it, at any depth; a
// placeholder or an unknown entry gives nothing.
std::vector<LauchpadItem> flattenItems(const std::vector<LauchpadItem>& items);

// All items of all pages, in order.
std::vector<LauchpadItem> flattenPages(const PageList& pages);

// The index of the first item with `id`, or -1.
int indexOfItem(const std::vector<LauchpadItem>& items, const QString& id);

// `index` clamped to 0 ... max(count - 1, 0).
int clampPageIndex(int index, std::size_t count);

// The items of the page at `index` without drag placeholders; empty for an index outside the list.
std::vector<LauchpadItem> visiblePageItems(const PageList& pages, int index);

} // namespace quill

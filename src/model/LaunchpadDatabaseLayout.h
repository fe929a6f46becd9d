#pragma once

// The root pages that the rows of a Launchpad layout database describe: a pure computation over the rows of the
// tables items, apps and groups, without files, state or errors.

#include "model/DBLaunchpadApp.h"
#include "model/DBLaunchpadGroup.h"
#include "model/DBLaunchpadItem.h"
#include "model/LauchpadItem.h"

#include <QString>

#include <optional>
#include <vector>

namespace quill {

// The root pages in display order, possibly none. Rows whose parent is absent or 0 form the top level, of
// which only page rows are kept; every other row is placed under its parent, siblings in ascending ordering
// (ties in the given order). Folders hold pages, pages hold applications, folders and nested pages; an
// application row needs an apps row, and unknown rows are dropped with everything below them. When some item
// has the identifier "ROOTPAGE", the result is that item's children instead of the whole top level.
// Rows that cannot be placed are left out, and so is everything nested deeper than LauchpadItem::maximumDepth.
// When an item id occurs more than once among the apps rows or among the groups rows, its first row counts.
std::vector<LauchpadItem> buildLayoutFromDatabase(const std::vector<DBLaunchpadItem>& items,
                                                  const std::vector<DBLaunchpadApp>& apps,
                                                  const std::vector<DBLaunchpadGroup>& groups);

// A row's identifier: its uuid when present and not empty, else "row-" and the rowid in decimal.
QString databaseItemIdentifier(const std::optional<QString>& uuid, qint64 rowid);

// Stable sort by ascending ordering.
void sortChildrenByOrdering(std::vector<DBLaunchpadItem>& rows);

// The first item, in depth-first pre-order over pages' items and folders' pages, whose identifier is exactly
// "ROOTPAGE"; null when there is none.
const LauchpadItem* findRootPageChildren(const std::vector<LauchpadItem>& items);

} // namespace quill

#pragma once

// The application icons' bookkeeping as plain functions: the keys of the icon cache and of the cell loads in
// flight, the applications a warm-up draws, the layout signature that decides a whole-layout preload, and where
// the tile image of a folder puts its icons.

#include "model/LauchpadItem.h"

#include <QRectF>
#include <QString>

#include <vector>

namespace quill {

// "<path>#<points>@<scale>x": the size rounded half away from zero. The display scale is part of the key, so an
// icon drawn for a 1x screen is never shown scaled up on a 2x one.
QString iconCacheKey(const QString& path, qreal size, qreal scale);

// "main" or "folder", "#<item id>#<index>#<points>": one load per cell position and size.
QString iconLoadKey(bool mainGrid, const QString& itemID, int index, qreal size);

// The applications among `items`, in layout order: pages give theirs, folders only when `includeFolders` (all
// their pages, at any depth), applications themselves; the same application may come twice.
std::vector<LauchpadItem::AppInfo> collectAppInfos(const std::vector<LauchpadItem>& items, bool includeFolders);

// A per-process hash of the pages' items in order (ids, titles, kinds, folder contents, bundle ids and
// modification dates; bookmarks aside). Page boundaries are not part of it: the same items reflowed over the
// pages keep the signature.
qint64 layoutSignature(const std::vector<std::vector<LauchpadItem>>& pages);

// Where icon `index` (0 ... 8) of a folder's tile image of side `side` goes: a 3 x 3 mosaic of icons of 0.19
// side with gaps of 0.03 side, centred, filled from the top left in reading order (y axis down).
QRectF previewTileRect(int index, qreal side);

} // namespace quill

/*
 * Pure helpers behind the icon loader: cache and load keys, the applications a list of items
 * holds, an order-sensitive hash of the pages' items, and a tile's place in a folder mosaic.
 */
#include "launcher/IconKeys.h"

#include "views/FolderIconView.h"

#include <cmath>

namespace quill {

namespace {

QString roundedPoints(qreal size)
{
    // Non-finite sizes read as 0, and clamping to ±1e6 keeps the qint64 conversion in range;
    // std::round goes half away from zero, so 63.5 gives "64".
    return QString::number(std::isfinite(size) ? qint64(std::round(std::clamp<qreal>(size, -1e6, 1e6))) : 0);
}

void collectInto(const std::vector<LauchpadItem>& items, bool includeFolders,
                 std::vector<LauchpadItem::AppInfo>& records)
{
    for (const LauchpadItem& item : items) {
        const auto& content = item.content();
        if (const auto* app = std::get_if<LauchpadItem::AppInfo>(&content)) {
            records.push_back(*app);
        } else if (const auto* page = std::get_if<LauchpadItem::Page>(&content)) {
            collectInto(page->items, includeFolders, records);
        } else if (const auto* folder = std::get_if<LauchpadItem::Folder>(&content); folder && includeFolders) {
            collectInto(folder->pages, includeFolders, records);
        }
    }
}

} // namespace

QString iconCacheKey(const QString& path, qreal size, qreal scale)
{
    // Scale keeps six significant digits: "/p/A.app" at 63.6 points and scale 2 gives
    // "/p/A.app#64@2x".
    return path + u'#' + roundedPoints(size) + u'@' + QString::number(scale, 'g', 6) + u'x';
}

QString iconLoadKey(bool mainGrid, const QString& itemID, int index, qreal size)
{
    return (mainGrid ? QStringLiteral("main#") : QStringLiteral("folder#")) + itemID + u'#' + QString::number(index) +
        u'#' + roundedPoints(size);
}

std::vector<LauchpadItem::AppInfo> collectAppInfos(const std::vector<LauchpadItem>& items, bool includeFolders)
{
    std::vector<LauchpadItem::AppInfo> records;
    collectInto(items, includeFolders, records);
    return records;
}

qint64 layoutSignature(const std::vector<std::vector<LauchpadItem>>& pages)
{
    quint64 hash = 14695981039346656037ull;
    // Each item's hash is XORed in and then multiplied, so reordering items changes the result
    // while page breaks do not.
    for (const auto& page : pages)
        for (const LauchpadItem& item : page)
            hash = (hash ^ quint64(FolderIconView::contentHash(item))) * 1099511628211ull;
    return qint64(hash);
}

QRectF previewTileRect(int index, qreal side)
{
    const MosaicGeometry geometry = MosaicGeometry::forSide(side);
    // Centres the mosaic canvas: a canvas of 60 in a side of 100 starts at 20 on both axes.
    const qreal start = (side - geometry.canvas) / 2;
    return geometry.tileRect(index).translated(start, start);
}

} // namespace quill

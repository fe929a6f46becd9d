// Application icons: a memory cache of icons drawn once at the exact size and scale they are shown at, cells
// that show a placeholder while their icon is drawn on a worker queue, and warm-ups that fill the cache ahead of
// paging and of opening folders. Drawing runs on worker queues with QImage only; the main thread draws only
// where a caller needs the picture at once (drag images, page snapshots).

#include "launcher/LaunchpadViewController.h"

#include "launcher/IconKeys.h"
#include "launcher/Launching.h"
#include "platform/ui/ApplicationIcons.h"
#include "platform/ui/Images.h"
#include "platform/ui/Workspace.h"
#include "views/FolderIconView.h"

#include <QPainter>
#include <QPainterPath>

#include <unordered_set>

namespace quill {

namespace {

// Draws what is missing of `records` into `cache`. Runs on a worker queue; holds no controller. Stops between
// icons when the program ends.
void preloadInto(const std::shared_ptr<LaunchpadViewController::IconCache>& cache,
                 const std::vector<LauchpadItem::AppInfo>& records, qreal size, qreal scale, bool mayEvict)
{
    Workspace& workspace = Workspace::shared();
    // Keys handled in this pass. A duplicate record is never drawn twice, even when eviction has
    // already dropped the copy stored for its first occurrence.
    std::unordered_set<QString> seen;
    for (const LauchpadItem::AppInfo& app : records) {
        // Checked before each icon, so a long list stops within one icon's drawing once the global
        // queues stop.
        if (globalQueuesStopped())
            return;
        const auto location = applicationLocation(app, workspace);
        // A record with no resolvable location is skipped. It gets no generic icon in the cache.
        if (!location)
            continue;
        // The key is built from location, size and scale, the same way iconForCell and iconForApp
        // build theirs, so they find the entries warmed here.
        const QString key = iconCacheKey(*location, size, scale);
        if (!seen.insert(key).second || cache->object(key))
            continue;
        const QImage icon = LaunchpadViewController::renderAppIcon(*location, scale, size);
        // With mayEvict the icon is stored even if older entries must go. Otherwise the first icon
        // that finds no room ends the whole run rather than moving on to the next record.
        if (mayEvict)
            cache->setObject(key, icon);
        else if (!cache->setObjectIfRoom(key, icon))
            return;
    }
}

} // namespace

// Takes the file's icon, or else the generic application icon, or else a transparent square of the
// tile's pixel size. It then redraws that at `size` points and `scale`, rounding pixels up. It is
// called from worker tasks that hold no controller and reads nothing but Workspace.
QImage LaunchpadViewController::renderAppIcon(const QString& path, qreal scale, qreal size)
{
    Workspace& workspace = Workspace::shared();
    // The pixel side comes from tileIconPixels, the same helper that sizes
    // makeFolderPreviewImage's canvas.
    const int pixels = tileIconPixels(size, scale);
    QImage icon = workspace.iconForFile(path, pixels);
    if (icon.isNull())
        icon = workspace.genericApplicationIcon();
    if (icon.isNull()) {
        // Something is cached either way, so a cell reloaded for it never asks again.
        icon = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
    }
    return Images::renderAtScale(icon, QSizeF(size, size), scale, Images::PixelRounding::Up);
}

// Read on the main thread, then passed by value into worker tasks.
qreal LaunchpadViewController::iconBackingScale()
{
    return FolderIconView::displayScale(m_view);
}

// Shown while an icon is drawn and when an app's location can't be resolved. The generic
// application icon stands in if the named image is missing.
QImage LaunchpadViewController::loadingIcon()
{
    const QImage placeholder = ApplicationIcons::imageNamed(QStringLiteral("loading_app"));
    return placeholder.isNull() ? Workspace::shared().genericApplicationIcon() : placeholder;
}

qreal LaunchpadViewController::gridIconSize(LaunchpadCollectionView* grid)
{
    return cellIconSize(grid->flowLayout());
}

// Returns the cached icon at once when there is one. Otherwise it starts at most one background
// draw per load key and returns the placeholder. When the draw finishes, the cell is reloaded only
// if it still shows the same item. Items that are not applications get an empty image.
QImage LaunchpadViewController::iconForCell(const LauchpadItem& item, const IndexPath& indexPath,
                                            LaunchpadCollectionView& grid, qreal size)
{
    const auto* app = item.appInfo();
    if (!app)
        return {};
    const auto location = applicationLocation(*app, Workspace::shared());
    if (!location)
        return loadingIcon();
    const qreal scale = iconBackingScale();
    const QString cacheKey = iconCacheKey(*location, size, scale);
    // Cache hit: no load starts, and the cell shows its real icon on its first pass.
    if (const auto cached = appIconCache->object(cacheKey))
        return *cached;
    // The load key is built from whether this is the main grid, the item id, its position and the
    // size. A cell that asks again while its own load runs is answered with the placeholder.
    const QString loadKey = iconLoadKey(&grid == m_mainCollectionView.data(), item.id(), indexPath.item, size);
    if (pendingVisibleAppIconLoads.contains(loadKey))
        return loadingIcon();
    // Marked pending before the worker starts. Only the main-thread callback below clears it.
    pendingVisibleAppIconLoads.insert(loadKey);

    // Weak pointers, because the controller or the grid may be destroyed before the draw ends. The
    // callback then does nothing.
    QPointer<LaunchpadViewController> weak(this);
    QPointer<LaunchpadCollectionView> weakGrid(&grid);
    // The cache travels as a shared pointer, so the worker keeps it alive and reads no controller
    // state.
    DispatchQueue::global(QualityOfService::UserInitiated)
        .async([cache = appIconCache, path = *location, cacheKey, size, scale, weak, weakGrid, loadKey, indexPath,
                id = item.id()] {
            // Checked again on the worker, because a preload or another cell may have stored this
            // key since the main-thread lookup.
            if (!cache->object(cacheKey))
                cache->setObject(cacheKey, renderAppIcon(path, scale, size));
            DispatchQueue::main().async([weak, weakGrid, loadKey, indexPath, id] {
                if (!weak)
                    return;
                // Cleared before the checks below. A later request for the same key then starts a
                // fresh load if the entry has since been evicted.
                weak->pendingVisibleAppIconLoads.remove(loadKey);
                // A cell that shows something else by now, or a grid no longer shown, only gains the cache entry.
                LaunchpadCollectionView* grid = weakGrid.data();
                const auto& items = weak->filteredItems;
                // A reload happens only when all of these hold: the grid is still the one shown,
                // the path is in section 0, the path is inside both the grid's count and
                // filteredItems, and the item there has the same id. For example, after a search
                // shrinks the list to 3 items, a finished load for item 5 just returns.
                if (!grid || grid != weak->currentCollectionView() || indexPath.section != 0 || indexPath.item < 0 ||
                    indexPath.item >= grid->numberOfItems(0) || std::size_t(indexPath.item) >= items.size() ||
                    items[std::size_t(indexPath.item)].id() != id)
                    return;
                grid->reloadItems({indexPath});
            });
        });
    return loadingIcon();
}

// Synchronous: unlike iconForCell, a cache miss is drawn on the calling thread. With useLayoutSize
// the `size` argument is replaced by the current grid's icon size.
QImage LaunchpadViewController::iconForItem(const LauchpadItem& item, qreal size, bool useLayoutSize)
{
    const auto* app = item.appInfo();
    if (!app)
        return {};
    if (useLayoutSize)
        size = gridIconSize(currentCollectionView());
    // No scale is given, so iconForApp uses the view's backing scale.
    const QImage icon = iconForApp(*app, std::nullopt, size);
    // iconForApp gives an empty image when the location can't be resolved, and the placeholder is
    // returned instead.
    return icon.isNull() ? loadingIcon() : icon;
}

// Looks in the cache, or draws on the calling thread and stores the result with eviction allowed.
// An explicit scale overrides the backing scale.
QImage LaunchpadViewController::iconForApp(const LauchpadItem::AppInfo& app, std::optional<qreal> scale, qreal size)
{
    const auto location = applicationLocation(app, Workspace::shared());
    if (!location)
        return {};
    const qreal drawScale = scale.value_or(iconBackingScale());
    const QString key = iconCacheKey(*location, size, drawScale);
    if (const auto cached = appIconCache->object(key))
        return *cached;
    const QImage icon = renderAppIcon(*location, drawScale, size);
    appIconCache->setObject(key, icon);
    return icon;
}

void LaunchpadViewController::preloadAppIcons(std::vector<LauchpadItem::AppInfo> records, qreal size, qreal scale,
                                              QualityOfService qos, bool mayEvict)
{
    // An empty list queues no worker task.
    if (records.empty())
        return;
    // The records are moved into the task and the cache is shared, so the task needs nothing from
    // the controller once queued.
    DispatchQueue::global(qos).async([cache = appIconCache, records = std::move(records), size, scale, mayEvict] {
        preloadInto(cache, records, size, scale, mayEvict);
    });
}

// An index outside the shown pages is ignored. Callers can therefore ask for the neighbours of the
// first or last page without checking.
void LaunchpadViewController::warmPageIcons(int index, bool highPriority)
{
    const PageList& shown = currentPages();
    if (index < 0 || std::size_t(index) >= shown.size())
        return;
    const qreal scale = iconBackingScale();
    const std::vector<LauchpadItem> page = shown[std::size_t(index)];
    const qreal size = gridIconSize(mainCollectionView());
    // The page's own apps always warm at user-initiated priority. Only the folders' contents below
    // drop to utility, and only for a page that is neither the current one nor marked high
    // priority.
    preloadAppIcons(collectAppInfos(page, false), size, scale, QualityOfService::UserInitiated);
    FolderIconView::prewarmPreviews(page, size, scale);
    const bool urgent = highPriority || index == currentPageIndexForMode();
    preloadFolderContentIcons(page, urgent ? QualityOfService::UserInitiated : QualityOfService::Utility);
}

void LaunchpadViewController::preloadFolderContentIcons(const std::vector<LauchpadItem>& items, QualityOfService qos)
{
    std::vector<LauchpadItem> folders;
    for (const LauchpadItem& item : items)
        if (std::holds_alternative<LauchpadItem::Folder>(item.content()))
            folders.push_back(item);
    // Folder contents are drawn at the larger of the two grids' icon sizes. For example, a folder
    // grid of 64 and a main grid of 80 give 80.
    const qreal size = std::max(gridIconSize(folderCollectionView()), gridIconSize(mainCollectionView()));
    preloadAppIcons(collectAppInfos(folders, true), size, iconBackingScale(), qos);
}

// A non-folder is ignored. The folder's preview is warmed at the main grid's icon size, and its
// apps at the larger of the two grid sizes, both at user-initiated priority.
void LaunchpadViewController::prewarmFolderAssets(const LauchpadItem& item)
{
    if (!std::holds_alternative<LauchpadItem::Folder>(item.content()))
        return;
    const qreal scale = iconBackingScale();
    const qreal side = gridIconSize(mainCollectionView());
    FolderIconView::prewarmPreviews({item}, side, scale);
    const qreal size = std::max(gridIconSize(folderCollectionView()), side);
    preloadAppIcons(collectAppInfos({item}, true), size, scale, QualityOfService::UserInitiated);
}

void LaunchpadViewController::schedulePriorityAssetWarmup()
{
    scheduleWorkItem(priorityAssetWarmupWorkItem, priorityAssetWarmupDelay, [this] { runPriorityAssetWarmup(); });
}

void LaunchpadViewController::runPriorityAssetWarmup()
{
    warmFolderPresentationLayoutOnce();
    const int current = currentPageIndexForMode();
    // Order is the current page, then the next, then the previous. Pages past either end are
    // dropped by warmPageIcons, which treats the current page as urgent anyway.
    warmPageIcons(current, false);
    warmPageIcons(current + 1, false);
    if (current - 1 != current + 1)
        warmPageIcons(current - 1, false);
}

void LaunchpadViewController::updatePreloadSignature()
{
    // The whole-layout preload runs only when the layout's signature differs from the last one
    // seen, so repeated passes over the same pages queue nothing.
    const qint64 signature = layoutSignature(pages);
    if (preloadedItemsSignature == signature)
        return;
    // Stored before the preload is queued. A second call with the same pages returns at once even
    // while the first preload still runs.
    preloadedItemsSignature = signature;
    std::vector<LauchpadItem> topLevel = flattenPages(pages);
    // Above the cache's size a whole-layout preload would push out the icons on screen, and cells would flash
    // back to the placeholder: it only fills free room.
    preloadAppIcons(collectAppInfos(topLevel, false), gridIconSize(mainCollectionView()), iconBackingScale(),
                    QualityOfService::Utility, false);
}

// Draws on the calling thread: the glass background, then up to 9 app icons taken in page order
// across the folder's pages. Each icon comes from the cache or is drawn at once. Non-apps and
// unresolvable apps use no slot, so the tiles stay packed.
QImage LaunchpadViewController::makeFolderPreviewImage(const LauchpadItem& item, qreal side)
{
    const qreal scale = iconBackingScale();
    const int pixels = tileIconPixels(side, scale);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A null image or a side that is not positive is returned undrawn. `!(side > 0)` also catches
    // NaN.
    if (image.isNull() || !(side > 0))
        return image;
    image.fill(Qt::transparent);
    // A ratio of pixels to side lets the painter work in points. For example, if tileIconPixels
    // gives 120 for side 60, the ratio is 2 and a 60-point rect covers the whole image.
    image.setDevicePixelRatio(pixels / side);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The glass is a centred square. For example, side 100 gives an 82-point square at origin 9,
    // since (100 − 82) / 2 = 9.
    const qreal square = 0.82 * side;
    const qreal origin = (side - square) / 2;
    FolderIconView::paintGlass(&painter, QRectF(origin, origin, square, square), 0.21 * side);
    const auto* folder = std::get_if<LauchpadItem::Folder>(&item.content());
    if (!folder)
        return image;
    const qreal mini = 0.19 * side;
    int drawn = 0;
    for (const LauchpadItem& page : folder->pages) {
        const auto* items = std::get_if<LauchpadItem::Page>(&page.content());
        // A page whose content is not a Page gives null items and is skipped. Once 9 icons are
        // drawn, the remaining pages are still visited but draw nothing.
        for (std::size_t i = 0; items && i < items->items.size() && drawn < 9; ++i) {
            const auto* app = items->items[i].appInfo();
            if (!app)
                continue;
            // Drawn at this canvas's own scale and cached under that key, so the mini icons share
            // the canvas's pixel density.
            const QImage icon = iconForApp(*app, scale, mini);
            if (icon.isNull())
                continue;
            painter.drawImage(previewTileRect(drawn, side), icon);
            ++drawn;
        }
    }
    return image;
}

} // namespace quill

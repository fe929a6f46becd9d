// Application icons: a memory cache of icons drawn once at the exact size and scale they are shown at, cells
// that show a placeholder while their icon is drawn on a worker queue, and warm-ups that fill the cache ahead of
// paging and of opening folders. Drawing runs on worker queues with QImage only; the main thread draws only
// where a caller needs the picture at once (drag images, page snapshots).

#include "launcher/IconLoader.h"

#include "launcher/GridMetrics.h"
#include "launcher/IconKeys.h"
#include "launcher/Launching.h"
#include "launcher/MainQueueWork.h"
#include "platform/ui/ApplicationIcons.h"
#include "platform/ui/Images.h"
#include "platform/ui/Workspace.h"
#include "views/FolderIconView.h"
#include "views/LaunchpadCollectionView.h"

#include <QPainter>
#include <QPainterPath>

#include <unordered_set>
#include <utility>

namespace quill {

namespace {

// Draws what is missing of `records` into `cache`. Runs on a worker queue; holds no loader. Stops between icons
// when the program ends.
void preloadInto(const std::shared_ptr<IconLoader::IconCache>& cache,
                 const std::vector<LauchpadItem::AppInfo>& records, qreal size, qreal scale, bool mayEvict)
{
    Workspace& workspace = Workspace::shared();
    std::unordered_set<QString> seen;
    for (const LauchpadItem::AppInfo& app : records) {
        if (globalQueuesEnding())
            return;
        const auto location = applicationLocation(app, workspace);
        if (!location)
            continue;
        const QString key = iconCacheKey(*location, size, scale);
        if (!seen.insert(key).second || cache->object(key))
            continue;
        const QImage icon = IconLoader::renderAppIcon(*location, scale, size);
        if (mayEvict)
            cache->setObject(key, icon);
        else if (!cache->setObjectIfRoom(key, icon))
            return;
    }
}

// What stands for an item that is no application: the home image for a page, the caution image for an entry of
// a kind the launcher does not know; null for a folder (its cell shows its mosaic) and a placeholder.
QImage imageForKind(const LauchpadItem& item)
{
    if (std::holds_alternative<LauchpadItem::Page>(item.content()))
        return ApplicationIcons::imageNamed(QStringLiteral("home"));
    if (std::holds_alternative<LauchpadItem::Unknown>(item.content()))
        return ApplicationIcons::imageNamed(QStringLiteral("caution"));
    return {};
}

} // namespace

IconLoader::IconLoader(IconLoaderHost& host, QObject* parent) : QObject(parent), m_host(host) {}

IconLoader::~IconLoader()
{
    cancelWorkItem(m_priorityAssetWarmupWorkItem);
}

QImage IconLoader::renderAppIcon(const QString& path, qreal scale, qreal size)
{
    Workspace& workspace = Workspace::shared();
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

qreal IconLoader::iconBackingScale()
{
    return FolderIconView::displayScale(m_host.displayScaleItem());
}

QImage IconLoader::loadingIcon()
{
    const QImage placeholder = ApplicationIcons::imageNamed(QStringLiteral("loading_app"));
    return placeholder.isNull() ? Workspace::shared().genericApplicationIcon() : placeholder;
}

qreal IconLoader::gridIconSize(LaunchpadCollectionView* grid)
{
    return cellIconSize(grid->flowLayout());
}

QImage IconLoader::iconForCell(const LauchpadItem& item, const IndexPath& indexPath, LaunchpadCollectionView& grid,
                               qreal size)
{
    const auto* app = item.appInfo();
    if (!app)
        return imageForKind(item);
    const auto location = applicationLocation(*app, Workspace::shared());
    if (!location)
        return loadingIcon();
    const qreal scale = iconBackingScale();
    const QString cacheKey = iconCacheKey(*location, size, scale);
    if (const auto cached = m_appIconCache->object(cacheKey))
        return *cached;
    const QString loadKey = iconLoadKey(&grid == m_host.mainCollectionView(), item.id(), indexPath.item, size);
    if (m_pendingVisibleAppIconLoads.contains(loadKey))
        return loadingIcon();
    m_pendingVisibleAppIconLoads.insert(loadKey);

    QPointer<IconLoader> weak(this);
    QPointer<LaunchpadCollectionView> weakGrid(&grid);
    DispatchQueue::global(QualityOfService::UserInitiated)
        .async([cache = m_appIconCache, path = *location, cacheKey, size, scale, weak, weakGrid, loadKey, indexPath,
                id = item.id()] {
            if (!cache->object(cacheKey))
                cache->setObject(cacheKey, renderAppIcon(path, scale, size));
            DispatchQueue::main().async([weak, weakGrid, loadKey, indexPath, id] {
                if (!weak)
                    return;
                weak->m_pendingVisibleAppIconLoads.remove(loadKey);
                // A cell that shows something else by now, or a grid no longer shown, only gains the cache entry.
                LaunchpadCollectionView* grid = weakGrid.data();
                IconLoaderHost& host = weak->m_host;
                const auto& items = host.itemsShown();
                if (!grid || grid != host.currentCollectionView() || indexPath.section != 0 || indexPath.item < 0 ||
                    indexPath.item >= grid->numberOfItems(0) || std::size_t(indexPath.item) >= items.size() ||
                    items[std::size_t(indexPath.item)].id() != id)
                    return;
                grid->reloadItems({indexPath});
            });
        });
    return loadingIcon();
}

QImage IconLoader::iconForItem(const LauchpadItem& item, qreal size, bool useLayoutSize)
{
    const auto* app = item.appInfo();
    if (!app)
        return imageForKind(item);
    if (useLayoutSize)
        size = gridIconSize(m_host.currentCollectionView());
    const QImage icon = iconForApp(*app, std::nullopt, size);
    return icon.isNull() ? loadingIcon() : icon;
}

QImage IconLoader::iconForApp(const LauchpadItem::AppInfo& app, std::optional<qreal> scale, qreal size)
{
    const auto location = applicationLocation(app, Workspace::shared());
    if (!location)
        return {};
    const qreal drawScale = scale.value_or(iconBackingScale());
    const QString key = iconCacheKey(*location, size, drawScale);
    if (const auto cached = m_appIconCache->object(key))
        return *cached;
    const QImage icon = renderAppIcon(*location, drawScale, size);
    m_appIconCache->setObject(key, icon);
    return icon;
}

void IconLoader::preloadAppIcons(std::vector<LauchpadItem::AppInfo> records, qreal size, qreal scale,
                                 QualityOfService qos, bool mayEvict)
{
    if (records.empty())
        return;
    DispatchQueue::global(qos).async([cache = m_appIconCache, records = std::move(records), size, scale, mayEvict] {
        preloadInto(cache, records, size, scale, mayEvict);
    });
}

void IconLoader::warmPageIcons(int index, bool highPriority)
{
    const PageList& shown = m_host.currentPages();
    if (index < 0 || std::size_t(index) >= shown.size())
        return;
    const qreal scale = iconBackingScale();
    const std::vector<LauchpadItem> page = shown[std::size_t(index)];
    const qreal size = gridIconSize(m_host.mainCollectionView());
    preloadAppIcons(collectAppInfos(page, false), size, scale, QualityOfService::UserInitiated);
    FolderIconView::prewarmPreviews(page, size, scale);
    const bool urgent = highPriority || index == m_host.currentPageIndexForMode();
    preloadFolderContentIcons(page, urgent ? QualityOfService::UserInitiated : QualityOfService::Utility);
}

void IconLoader::preloadFolderContentIcons(const std::vector<LauchpadItem>& items, QualityOfService qos)
{
    std::vector<LauchpadItem> folders;
    for (const LauchpadItem& item : items)
        if (std::holds_alternative<LauchpadItem::Folder>(item.content()))
            folders.push_back(item);
    const qreal size =
        std::max(gridIconSize(m_host.folderCollectionView()), gridIconSize(m_host.mainCollectionView()));
    preloadAppIcons(collectAppInfos(folders, true), size, iconBackingScale(), qos);
}

void IconLoader::prewarmFolderAssets(const LauchpadItem& item)
{
    if (!std::holds_alternative<LauchpadItem::Folder>(item.content()))
        return;
    const qreal scale = iconBackingScale();
    const qreal side = gridIconSize(m_host.mainCollectionView());
    FolderIconView::prewarmPreviews({item}, side, scale);
    // The folder grid may not have been fitted yet (the first folder after the start): its icon size comes from
    // the layout it will get, not from the one it has.
    const qreal size = std::max(cellIconSize(m_host.fittedFlowLayout(m_host.folderCollectionView())), side);
    preloadAppIcons(collectAppInfos({item}, true), size, scale, QualityOfService::UserInitiated);
}

void IconLoader::schedulePriorityAssetWarmup()
{
    scheduleWorkItem(*this, m_priorityAssetWarmupWorkItem, priorityAssetWarmupDelay,
                     [this] { runPriorityAssetWarmup(); });
}

void IconLoader::runPriorityAssetWarmup()
{
    m_host.warmFolderPresentationLayoutOnce();
    const int current = m_host.currentPageIndexForMode();
    warmPageIcons(current, false);
    warmPageIcons(current + 1, false);
    if (current - 1 != current + 1)
        warmPageIcons(current - 1, false);
    // Above the cache's size a whole-layout preload would push out the icons on screen, and cells would flash back
    // to the placeholder: it only fills free room.
    if (auto layout = std::exchange(m_pendingLayoutPreload, std::nullopt))
        preloadAppIcons(std::move(*layout), gridIconSize(m_host.mainCollectionView()), iconBackingScale(),
                        QualityOfService::Utility, false);
}

void IconLoader::updatePreloadSignature()
{
    const qint64 signature = layoutSignature(m_host.pageList());
    if (m_preloadedItemsSignature == signature)
        return;
    m_preloadedItemsSignature = signature;
    // Taken now: by the warm-up the page list may be an open folder's.
    m_pendingLayoutPreload = collectAppInfos(flattenPages(m_host.pageList()), false);
}

QImage IconLoader::makeFolderPreviewImage(const LauchpadItem& item, qreal side)
{
    const qreal scale = iconBackingScale();
    const int pixels = tileIconPixels(side, scale);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || !(side > 0))
        return image;
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(pixels / side);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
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
        for (std::size_t i = 0; items && i < items->items.size() && drawn < 9; ++i) {
            const auto* app = items->items[i].appInfo();
            if (!app)
                continue;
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

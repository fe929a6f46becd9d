#pragma once

// The icon loader: application icons drawn once at the exact size and scale they are shown at and kept in a
// memory cache, cells that show a placeholder while their icon is drawn on a worker queue, warm-ups that fill the
// cache ahead of paging and of opening folders, and the tile images of folders. It owns the cache, the cell loads
// in flight, the signature of the layout last preloaded and the pending warm-up; the launcher it draws for
// answers through `IconLoaderHost`: which grids, which pages and items, and the display they are shown on.
//
// The rules on plain values (cache keys, the layout signature, tile geometry) live in IconKeys. Drawing runs on
// worker queues with QImage only; everything else runs on the main thread.

#include "launcher/PageModel.h"
#include "model/LauchpadItem.h"
#include "platform/Dispatch.h"
#include "platform/LruCache.h"
#include "platform/ui/CollectionView.h"

#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QGraphicsItem;

namespace quill {

class LaunchpadCollectionView;
struct IndexPath;

class IconLoaderHost {
public:
    virtual ~IconLoaderHost() = default;
    // The grid in use (the open folder's or the main one), and each grid.
    virtual LaunchpadCollectionView* currentCollectionView() = 0;
    virtual LaunchpadCollectionView* mainCollectionView() = 0;
    virtual LaunchpadCollectionView* folderCollectionView() = 0;
    // The flow layout `grid` gets when it is next fitted to its bounds.
    virtual CollectionViewFlowLayout fittedFlowLayout(LaunchpadCollectionView* grid) = 0;
    // The items of the page in use, one per cell of the grid in use.
    virtual const std::vector<LauchpadItem>& itemsShown() const = 0;
    // The pages in use (the search's, the open folder's or the root pages) and the index shown among them.
    virtual const PageList& currentPages() = 0;
    virtual int currentPageIndexForMode() = 0;
    // The page list built from the store: the root pages cut to the grid's size (the open folder's pages while
    // one is shown).
    virtual const PageList& pageList() const = 0;
    // The item whose window gives the display scale; null before the view is loaded.
    virtual const QGraphicsItem* displayScaleItem() = 0;
    // Builds the folder view and lays it out once, so that the first folder opens without either.
    virtual void warmFolderPresentationLayoutOnce() = 0;
};

class IconLoader : public QObject {
    Q_OBJECT

public:
    using IconCache = LruCache<QString, QImage>;

    explicit IconLoader(IconLoaderHost& host, QObject* parent = nullptr);
    ~IconLoader() override;

    // One application icon drawn at `size` points for a display of `scale` (at least 1x) into a bitmap of exactly
    // that many pixels; the generic icon when the application has none. Any thread.
    static QImage renderAppIcon(const QString& path, qreal scale, qreal size);
    // The scale icons are drawn for: the view's window's, else the main screen's, else 2.
    qreal iconBackingScale();
    // The picture a cell shows while its icon is drawn.
    static QImage loadingIcon();
    // The side of the icons a grid's cells draw.
    qreal gridIconSize(LaunchpadCollectionView* grid);
    // The image a cell shows: the cached icon, else the placeholder while the icon is drawn on a worker queue,
    // after which that one cell is reloaded (when it still shows the item). Never draws on the main thread.
    QImage iconForCell(const LauchpadItem& item, const IndexPath& indexPath, LaunchpadCollectionView& grid, qreal size);
    // The icon of an item drawn at once (drag images, page snapshots): cached, else drawn now.
    QImage iconForItem(const LauchpadItem& item, qreal size, bool useLayoutSize);
    QImage iconForApp(const LauchpadItem::AppInfo& app, std::optional<qreal> scale, qreal size);
    // Warms the icons and folder mosaics of page `index` of the mode's pages.
    void warmPageIcons(int index, bool highPriority);
    // Draws a folder's mosaic and its applications' icons before it opens.
    void prewarmFolderAssets(const LauchpadItem& item);
    // Warms the current page and its neighbours 0.05 s later (a newer request replaces a pending one), then starts
    // the whole-layout preload when one is pending.
    void schedulePriorityAssetWarmup();
    // Preloads the whole layout's icons when it changed since the last preload: with the next warm-up (the caller
    // schedules it), behind the page shown and its neighbours, so that icons off screen take no time from the frame
    // being drawn.
    void updatePreloadSignature();
    // The tile that stands for an item in page snapshots and drag images: the folder's glass square (so a folder
    // picked up looks as it did in the grid, not flatter), with a folder's first nine application icons in a
    // 3 x 3 mosaic.
    QImage makeFolderPreviewImage(const LauchpadItem& item, qreal side);

    // ---- What tests read ----

    // The cached icon under `key` (a lookup counts as use), and how many icons are cached.
    std::optional<QImage> cachedIcon(const QString& key) { return m_appIconCache->object(key); }
    std::size_t cachedIconCount() const { return m_appIconCache->count(); }
    // The cell loads in flight, by iconLoadKey.
    const QSet<QString>& pendingVisibleAppIconLoads() const { return m_pendingVisibleAppIconLoads; }
    // The signature of the layout last preloaded; none before the first.
    std::optional<qint64> preloadedItemsSignature() const { return m_preloadedItemsSignature; }

private:
    // Draws the missing icons of `records` on a worker queue. With `mayEvict` false nothing already cached is
    // pushed out: only free room is filled.
    void preloadAppIcons(std::vector<LauchpadItem::AppInfo> records, qreal size, qreal scale, QualityOfService qos,
                         bool mayEvict = true);
    void preloadFolderContentIcons(const std::vector<LauchpadItem>& items, QualityOfService qos);
    void runPriorityAssetWarmup();

    IconLoaderHost& m_host;
    // Application icons by location, size and scale; shared with the worker queues that draw them.
    const std::shared_ptr<IconCache> m_appIconCache = std::make_shared<IconCache>(300);
    QSet<QString> m_pendingVisibleAppIconLoads;
    std::optional<qint64> m_preloadedItemsSignature;
    // The applications of the layout whose preload waits for the next warm-up.
    std::optional<std::vector<LauchpadItem::AppInfo>> m_pendingLayoutPreload;
    DispatchWorkItemPtr m_priorityAssetWarmupWorkItem;
    static constexpr double priorityAssetWarmupDelay = 0.05;
};

} // namespace quill

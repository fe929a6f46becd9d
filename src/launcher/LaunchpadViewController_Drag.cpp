// Item drags: whether one may start, what it carries, the session's start with its image under the pointer, the
// scene's side of the drag (motions, release, Escape, a lost mouse), and the validation of every motion over the
// grid in use.

#include "launcher/LaunchpadViewController.h"

#include "launcher/DragGeometry.h"
#include "platform/ui/Images.h"
#include "platform/ui/LocalEventMonitor.h"
#include "views/ItemDragLayer.h"

#include <QKeyEvent>
#include <QPixmap>

namespace quill {

namespace {

constexpr qreal dragImageSide = 72;

} // namespace

bool LaunchpadViewController::canDragItems(CollectionView& view, const QList<IndexPath>&)
{
    return &view == currentCollectionView() && canDragItems();
}

bool LaunchpadViewController::canDragItems()
{
    return isShowingFolder() || !isSearchActive();
}

std::optional<LaunchpadViewController::DragPayload> LaunchpadViewController::pasteboardWriterForItem(
    const IndexPath& indexPath)
{
    if (!isShowingFolder() && isSearchActive())
        return std::nullopt;
    if (indexPath.item < 0 || std::size_t(indexPath.item) >= filteredItems.size())
        return std::nullopt;
    // A click on a folder that turns into a drag must not open the folder.
    if (auto pending = std::exchange(pendingFolderOpenWorkItem, nullptr))
        pending->cancel();
    draggedIndexPath = indexPath;
    draggedItem = filteredItems[std::size_t(indexPath.item)];
    dragSourcePageIndex = currentPageIndex;
    originalFolderId = isShowingFolder() && activeFolder() ? std::optional(activeFolder()->id()) : std::nullopt;
    return DragPayload{draggedItem->id()};
}

void LaunchpadViewController::draggingSessionBegan(CollectionView& view, const IndexPath& indexPath,
                                                   const QPointF& scenePos)
{
    if (&view != currentCollectionView() || isDragSessionActive)
        return;
    if (!pasteboardWriterForItem(indexPath))
        return;
    beginDragSession(indexPath, scenePos);
}

std::optional<LauchpadItem> LaunchpadViewController::itemForDrag(const IndexPath& indexPath) const
{
    if (draggedItem)
        return draggedItem;
    if (indexPath.item >= 0 && std::size_t(indexPath.item) < filteredItems.size())
        return filteredItems[std::size_t(indexPath.item)];
    return std::nullopt;
}

void LaunchpadViewController::beginDragSession(const IndexPath& indexPath, QPointF scenePos)
{
    isDragging = true;
    isDragSessionActive = true;
    currentHoverIndex = draggedIndexPath ? draggedIndexPath->item : -1;
    lastDragUpdateTime.reset();
    if (auto pending = std::exchange(pendingFolderOpenWorkItem, nullptr))
        pending->cancel();
    m_folderCreation->cancelFolderCreation();
    // What the last drag left of its hover (a hovered item and its anchor kept for a square that was then called
    // off) must not hold back this drag's first hover on the same icon.
    resetFolderHover(std::nullopt);
    m_lastDragValidation = DragOperation::none;
    m_dragInsideGrid = true;

    // The picked cell now paints nothing: the user sees the gap the icon left.
    currentCollectionView()->reloadItems({indexPath});

    QPixmap image;
    if (const auto item = itemForDrag(indexPath)) {
        const QImage picture = std::holds_alternative<LauchpadItem::Folder>(item->content())
            ? m_iconLoader->makeFolderPreviewImage(*item, dragImageSide)
            : m_iconLoader->iconForItem(*item, dragImageSide, false);
        if (!picture.isNull()) {
            const QImage drawn = Images::renderAtScale(picture, QSizeF(dragImageSide, dragImageSide),
                                                       m_iconLoader->iconBackingScale(), Images::PixelRounding::Down);
            image = QPixmap::fromImage(drawn);
            image.setDevicePixelRatio(drawn.devicePixelRatio());
        }
    }
    dragLayer()->begin(image, scenePos);

    // The keyboard belongs to the drag while it runs: Escape ends it without a drop and goes no further, and
    // no typing starts a search under it.
    QPointer<LaunchpadViewController> weak(this);
    m_dragKeyMonitor = LocalEventMonitor::add({QEvent::KeyPress, QEvent::ShortcutOverride},
                                              [weak](QObject*, QEvent* event) {
        if (!weak || !weak->isDragSessionActive)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_Escape && !key->isAutoRepeat())
            weak->cancelDragSession();
        return true;
    });
}

ItemDragLayer* LaunchpadViewController::dragLayer()
{
    if (!m_dragLayer) {
        m_dragLayer = new ItemDragLayer(view());
        QPointer<LaunchpadViewController> weak(this);
        m_dragLayer->setHandlers({
            [weak](QPointF pos) {
                if (weak)
                    weak->dragMovedTo(pos);
            },
            [weak](QPointF pos) {
                if (weak)
                    weak->dragReleasedAt(pos);
            },
            [weak](QPointF) {
                if (weak)
                    weak->cancelDragSession();
            },
        });
    }
    return m_dragLayer;
}

void LaunchpadViewController::dragMovedTo(QPointF scenePos)
{
    if (!isDragSessionActive)
        return;
    LaunchpadCollectionView* grid = currentCollectionView();
    const QPointF point = grid->mapFromScene(scenePos);
    const bool inside = static_cast<QGraphicsItem*>(grid)->isVisible() && grid->boundingRect().contains(point);
    if (inside) {
        m_lastDragValidation = validateDropUpdate(*grid, point);
    } else {
        m_lastDragValidation = DragOperation::none;
        if (m_dragInsideGrid && isShowingFolder())
            grid->draggingExited();
    }
    m_dragInsideGrid = inside;
}

void LaunchpadViewController::dragReleasedAt(QPointF scenePos)
{
    if (!isDragSessionActive)
        return;
    LaunchpadCollectionView* grid = currentCollectionView();
    const QPointF point = grid->mapFromScene(scenePos);
    const bool overGrid = static_cast<QGraphicsItem*>(grid)->isVisible() && grid->boundingRect().contains(point);
    const bool accepted = overGrid && m_lastDragValidation == DragOperation::move && acceptDropCommit(*grid, point);
    endDragSession(accepted ? DragOperation::move : DragOperation::none, scenePos);
}

void LaunchpadViewController::cancelDragSession()
{
    if (!isDragSessionActive)
        return;
    // Escape, a lost mouse or the launcher going away call the drag off: a pending folder creation goes with it,
    // wherever the pointer rests.
    resetFolderHover(std::nullopt);
    m_folderCreation->cancelFolderCreation();
    endDragSession(DragOperation::none, dragLayer()->imageCenter());
}

// ---- Validation ----

LaunchpadViewController::DragOperation LaunchpadViewController::validateDropUpdate(LaunchpadCollectionView& grid,
                                                                                  QPointF point)
{
    if (!isShowingFolder() && isSearchActive())
        return DragOperation::none;
    if (!isDragging || !draggedItem)
        return DragOperation::none;

    const auto hit = grid.indexPathForItemAt(point);
    const LauchpadItem* under = hit && hit->item >= 0 && std::size_t(hit->item) < filteredItems.size()
        ? &filteredItems[std::size_t(hit->item)]
        : nullptr;
    if (std::holds_alternative<LauchpadItem::Folder>(draggedItem->content())) {
        // Folders do not go into folders.
        if (isShowingFolder())
            return DragOperation::none;
        if (under && std::holds_alternative<LauchpadItem::Folder>(under->content()))
            return DragOperation::none;
    }
    if (isShowingFolder())
        invalidateTimer(folderExitTimer);
    updateEdgePaging(point.x());

    const int slot = dropSlotForLocation(point);
    int target = slot;
    if (under && !isPlaceholder(*under) && under->id() != draggedItem->id()) {
        if (isShowingFolder() || (dragSourcePageIndex && *dragSourcePageIndex < 0)) {
            const auto frame = grid.frameForItem(*hit);
            target = !frame || isInsideHoverCore(*frame, point) ? -1 : slot;
        } else {
            target = -1;
        }
    }
    // Over another icon of the root grid the hover may start a folder; in a folder nothing is made.
    if (isShowingFolder())
        resetFolderHover(std::nullopt);
    else
        updateFolderHover(target, point);
    scheduleReorder(target);
    return DragOperation::move;
}

int LaunchpadViewController::dropSlotForLocation(QPointF point)
{
    LaunchpadCollectionView* grid = currentCollectionView();
    return quill::dropSlotForLocation(grid->flowLayout(), grid->size().width(), point,
                                      dropSlotMode(isShowingFolder(), dragSourcePageIndex, currentPageIndex),
                                      int(filteredItems.size()));
}

} // namespace quill

// Item drags: whether one may start, what it carries, the session's start with its image under the pointer, the
// scene's side of the drag (motions, release, Escape, a lost mouse), and the validation of every motion over the
// grid in use.

#include "launcher/DragSession.h"

#include "launcher/DragGeometry.h"
#include "launcher/FolderPresenter.h"
#include "launcher/IconLoader.h"
#include "platform/ui/Images.h"
#include "platform/ui/LocalEventMonitor.h"
#include "views/ItemDragLayer.h"
#include "views/LaunchpadCollectionView.h"

#include <QKeyEvent>
#include <QPixmap>
#include <QUuid>

namespace quill {

namespace {

constexpr qreal dragImageSide = 72;

// Whether a point of `grid` (its coordinates) lies on it while it shows.
bool isOnGrid(LaunchpadCollectionView& grid, QPointF point)
{
    return static_cast<QGraphicsItem&>(grid).isVisible() && grid.boundingRect().contains(point);
}

} // namespace

DragSession::DragSession(DragSessionHost& host, PageMotion& pageMotion, IconLoader& iconLoader,
                         FolderPresenter& folderPresenter, QObject* parent)
    : QObject(parent), m_host(host), m_pageMotion(pageMotion), m_iconLoader(iconLoader),
      m_folderPresenter(folderPresenter),
      m_folderCreation(std::make_unique<FolderCreation>(static_cast<FolderCreationHost&>(*this))),
      m_reorderGlide(std::make_unique<ReorderGlide>()),
      m_makeItemID([] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); })
{
}

DragSession::~DragSession() = default;

LaunchpadCollectionView* DragSession::currentCollectionView()
{
    return m_host.currentCollectionView();
}

const std::vector<LauchpadItem>& DragSession::itemsShown() const
{
    return m_host.shownPages().items();
}

TimerPtr DragSession::scheduleStep(double seconds, std::function<void()> step)
{
    QPointer<DragSession> weak(this);
    return Timer::scheduled(seconds, false, [weak, step = std::move(step)](Timer&) {
        if (weak)
            step();
    });
}

// ---- What the launcher asks ----

void DragSession::stopAnimations()
{
    m_reorderGlide->stopDragReorderDisplayLink(true);
    m_folderCreation->resetFolderCreationState();
}

bool DragSession::isPickedUpFromPage(const LauchpadItem& item, int pageIndex) const
{
    return m_isDragging && m_draggedItem && m_draggedItem->id() == item.id() && m_dragSourcePageIndex &&
        *m_dragSourcePageIndex == pageIndex;
}

void DragSession::clearDragPlaceholders()
{
    if (!isDraggingItem())
        return;
    ShownPages& shown = m_host.shownPages();
    if (std::none_of(shown.items().begin(), shown.items().end(), isPlaceholder))
        return;
    shown.replaceItems(withoutPlaceholders(shown.items()));
    m_currentHoverIndex = -1;
    m_placeholderItem.reset();
    LaunchpadCollectionView* grid = m_host.currentCollectionView();
    grid->invalidateLayout();
    grid->reloadData();
}

void DragSession::forgetDropMarkers()
{
    m_currentHoverIndex = -1;
    m_placeholderItem.reset();
    invalidateTimer(m_pageScrollTimer);
}

void DragSession::forgetDragForFolderClose()
{
    forgetDraggedItem();
    m_isDragging = false;
    invalidateTimer(m_pageScrollTimer);
    invalidateTimer(m_folderExitTimer);
}

// ---- The start ----

bool DragSession::canDragItems()
{
    return m_folderPresenter.isShowingFolder() || !m_host.isSearchActive();
}

std::optional<DragSession::DragPayload> DragSession::pasteboardWriterForItem(const IndexPath& indexPath)
{
    if (!m_folderPresenter.isShowingFolder() && m_host.isSearchActive())
        return std::nullopt;
    const std::vector<LauchpadItem>& shown = m_host.shownPages().items();
    if (indexPath.item < 0 || std::size_t(indexPath.item) >= shown.size())
        return std::nullopt;
    // A click on a folder that turns into a drag must not open the folder.
    m_host.cancelPendingFolderOpen();
    m_draggedIndexPath = indexPath;
    m_draggedItem = shown[std::size_t(indexPath.item)];
    m_dragSourcePageIndex = m_host.shownPageIndex();
    const auto& folder = m_folderPresenter.activeFolder();
    m_originalFolderId = m_folderPresenter.isShowingFolder() && folder ? std::optional(folder->id()) : std::nullopt;
    return DragPayload{m_draggedItem->id()};
}

void DragSession::draggingSessionBegan(const IndexPath& indexPath, QPointF scenePos)
{
    if (m_isDragSessionActive)
        return;
    if (!pasteboardWriterForItem(indexPath))
        return;
    beginDragSession(indexPath, scenePos);
}

std::optional<LauchpadItem> DragSession::itemForDrag(const IndexPath& indexPath) const
{
    if (m_draggedItem)
        return m_draggedItem;
    const std::vector<LauchpadItem>& shown = m_host.shownPages().items();
    if (indexPath.item >= 0 && std::size_t(indexPath.item) < shown.size())
        return shown[std::size_t(indexPath.item)];
    return std::nullopt;
}

void DragSession::beginDragSession(const IndexPath& indexPath, QPointF scenePos)
{
    m_isDragging = true;
    m_isDragSessionActive = true;
    m_currentHoverIndex = m_draggedIndexPath ? m_draggedIndexPath->item : -1;
    m_lastDragUpdateTime.reset();
    m_host.cancelPendingFolderOpen();
    m_folderCreation->cancelFolderCreation();
    // What the last drag left of its hover (a hovered item and its anchor kept for a square that was then called
    // off) must not hold back this drag's first hover on the same icon.
    resetFolderHover(std::nullopt);
    m_lastDragValidation = DragOperation::none;
    m_dragInsideGrid = true;

    // The picked cell now paints nothing: the user sees the gap the icon left.
    m_host.currentCollectionView()->reloadItems({indexPath});

    QPixmap image;
    if (const auto item = itemForDrag(indexPath)) {
        const QImage picture = std::holds_alternative<LauchpadItem::Folder>(item->content())
            ? m_iconLoader.makeFolderPreviewImage(*item, dragImageSide)
            : m_iconLoader.iconForItem(*item, dragImageSide, false);
        if (!picture.isNull()) {
            const QImage drawn = Images::renderAtScale(picture, QSizeF(dragImageSide, dragImageSide),
                                                       m_iconLoader.iconBackingScale(), Images::PixelRounding::Down);
            image = QPixmap::fromImage(drawn);
            image.setDevicePixelRatio(drawn.devicePixelRatio());
        }
    }
    dragLayer()->begin(image, scenePos);

    // The keyboard belongs to the drag while it runs: Escape ends it without a drop and goes no further, and
    // no typing starts a search under it.
    QPointer<DragSession> weak(this);
    m_dragKeyMonitor = LocalEventMonitor::add({QEvent::KeyPress, QEvent::ShortcutOverride},
                                              [weak](QObject*, QEvent* event) {
        if (!weak || !weak->m_isDragSessionActive)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_Escape && !key->isAutoRepeat())
            weak->cancelDragSession();
        return true;
    });
}

// ---- The scene's side ----

ItemDragLayer* DragSession::dragLayer()
{
    if (!m_dragLayer) {
        m_dragLayer = new ItemDragLayer(m_host.dragLayerParent());
        QPointer<DragSession> weak(this);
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

void DragSession::dragMovedTo(QPointF scenePos)
{
    if (!m_isDragSessionActive)
        return;
    LaunchpadCollectionView* grid = m_host.currentCollectionView();
    const QPointF point = grid->mapFromScene(scenePos);
    const bool inside = isOnGrid(*grid, point);
    if (inside) {
        m_lastDragValidation = validateDropUpdate(*grid, point);
    } else {
        m_lastDragValidation = DragOperation::none;
        if (m_dragInsideGrid && m_folderPresenter.isShowingFolder())
            grid->draggingExited();
    }
    m_dragInsideGrid = inside;
}

void DragSession::dragReleasedAt(QPointF scenePos)
{
    if (!m_isDragSessionActive)
        return;
    LaunchpadCollectionView* grid = m_host.currentCollectionView();
    const QPointF point = grid->mapFromScene(scenePos);
    const bool accepted = isOnGrid(*grid, point) && m_lastDragValidation == DragOperation::move && acceptDropCommit(*grid, point);
    endDragSession(accepted ? DragOperation::move : DragOperation::none, scenePos);
}

void DragSession::cancelDragSession()
{
    if (!m_isDragSessionActive)
        return;
    // Escape, a lost mouse or the launcher going away call the drag off: a pending folder creation goes with it,
    // wherever the pointer rests.
    resetFolderHover(std::nullopt);
    m_folderCreation->cancelFolderCreation();
    endDragSession(DragOperation::none, dragLayer()->imageCenter());
}

// ---- Validation ----

DragSession::DragOperation DragSession::validateDropUpdate(LaunchpadCollectionView& grid, QPointF point)
{
    const bool inFolder = m_folderPresenter.isShowingFolder();
    if (!inFolder && m_host.isSearchActive())
        return DragOperation::none;
    if (!m_isDragging || !m_draggedItem)
        return DragOperation::none;

    const std::vector<LauchpadItem>& shown = m_host.shownPages().items();
    const auto hit = grid.indexPathForItemAt(point);
    const LauchpadItem* under =
        hit && hit->item >= 0 && std::size_t(hit->item) < shown.size() ? &shown[std::size_t(hit->item)] : nullptr;
    if (std::holds_alternative<LauchpadItem::Folder>(m_draggedItem->content())) {
        // Folders do not go into folders.
        if (inFolder)
            return DragOperation::none;
        if (under && std::holds_alternative<LauchpadItem::Folder>(under->content()))
            return DragOperation::none;
    }
    if (inFolder)
        invalidateTimer(m_folderExitTimer);
    updateEdgePaging(point.x());

    const int slot = dropSlotForLocation(point);
    int target = slot;
    if (under && !isPlaceholder(*under) && under->id() != m_draggedItem->id()) {
        if (inFolder || (m_dragSourcePageIndex && *m_dragSourcePageIndex < 0)) {
            const auto frame = grid.frameForItem(*hit);
            target = !frame || isInsideHoverCore(*frame, point) ? -1 : slot;
        } else {
            target = -1;
        }
    }
    // Over another icon of the root grid the hover may start a folder; in a folder nothing is made.
    if (inFolder)
        resetFolderHover(std::nullopt);
    else
        updateFolderHover(target, point);
    scheduleReorder(target);
    return DragOperation::move;
}

int DragSession::dropSlotForLocation(QPointF point)
{
    LaunchpadCollectionView* grid = m_host.currentCollectionView();
    return quill::dropSlotForLocation(
        grid->flowLayout(), grid->size().width(), point,
        dropSlotMode(m_folderPresenter.isShowingFolder(), m_dragSourcePageIndex, m_host.shownPageIndex()),
        int(m_host.shownPages().items().size()));
}

} // namespace quill

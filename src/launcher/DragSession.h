#pragma once

// The drag session: everything of an item drag in the launcher. A drag starts on a grid (a left press on an item
// moved past the drag distance); then the drag layer holds the mouse and reports every motion, the release, Escape
// and a lost mouse. Each motion over the grid in use goes through validateDropUpdate, the release over it through
// acceptDropCommit, and every drag ends with endDragSession, which leaves every item on some page whatever way the
// drag ended. It owns what the drag carries and where it came from, the hover and the gap marker, the live
// reorder's timing and glide (ReorderGlide), the turn of the page at the grid's edges, the folder-creation square
// (FolderCreation), folders opened and left under the pointer with the cool-down after, the drag layer and the
// keyboard while the drag runs. The launcher answers through `DragSessionHost`: its grids and chrome, the pages
// shown, which a drag edits in place, and its reloads.
//
//   DragSession.cpp              the start, the scene's side of the drag, the validation of every motion
//   DragSession_Reorder.cpp      the live reorder and its glide, edge paging, writing the edited pages back
//   DragSession_Drop.cpp         the drop, the end of a drag, putting the item back after a drag without a drop
//   DragSession_FolderHover.cpp  folders made, opened and left under the drag
//
// The rules on plain values live in DragGeometry and FolderPages. Everything runs on the main thread.

#include "launcher/FolderCreation.h"
#include "launcher/PageModel.h"
#include "launcher/ReorderGlide.h"
#include "launcher/ShownPages.h"

#include "model/LauchpadItem.h"
#include "platform/Dispatch.h"
#include "platform/ui/CollectionView.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QGraphicsItem;
class QGraphicsObject;

namespace quill {

class FolderPresenter;
class IconLoader;
class ItemDragLayer;
class LaunchpadCollectionView;
class LocalEventMonitor;
class PageMotion;
class SearchFieldContainerView;
class ShownLayout;

class DragSessionHost {
public:
    virtual ~DragSessionHost() = default;
    // The grid in use (the open folder's or the main one), both grids, and the root chrome that a folder opened
    // under the drag hides.
    virtual LaunchpadCollectionView* currentCollectionView() = 0;
    virtual LaunchpadCollectionView* mainCollectionView() = 0;
    virtual LaunchpadCollectionView* folderCollectionView() = 0;
    virtual SearchFieldContainerView* searchFieldContainer() = 0;
    virtual SearchFieldContainerView* menuButtonContainer() = 0;
    virtual QGraphicsObject* mainCollectionContainer() = 0;
    // The launcher's root item, which holds the drag layer.
    virtual QGraphicsItem* dragLayerParent() = 0;
    virtual bool isSearchActive() = 0;
    // The pages shown (root pages, or the open folder's pages), the index shown among them and the items of the
    // page on screen, one per cell: a drag changes them through their edits.
    virtual ShownPages& shownPages() = 0;
    virtual int shownPageIndex() const = 0;
    // Shows `pages` at `index` of the current grid: the page's items and the page dots, without drawing the grid.
    virtual void showPages(PageList pages, int index) = 0;
    // Takes the items of the page shown and the page dots up again, without drawing the grid.
    virtual void takeUpCurrentPage() = 0;
    // `pages` (the pages shown, edited) paginated as the grid in use shows them: a folder's for the folder grid,
    // root pages for the settings' grid.
    virtual PageList repaginatePagesShown(const PageList& pages) = 0;
    virtual void reloadPagesFromManager(std::optional<int> preferredPageIndex) = 0;
    // Configures the visible cells of the grid in use again, keeping the selection.
    virtual void refreshVisibleCells() = 0;
    virtual void layoutSubtreeIfNeeded() = 0;
    virtual void updateGridLayout() = 0;
    virtual void warmFolderPresentationLayoutOnce() = 0;
    virtual ShownLayout& shownLayout() = 0;
    // A folder click waiting to open the folder is called off: the press became a drag.
    virtual void cancelPendingFolderOpen() = 0;
    // The drag has ended: what the launcher held back while it ran may go now.
    virtual void dragSessionDidEnd() = 0;
};

class DragSession : public QObject, private FolderCreationHost {
    Q_OBJECT

public:
    enum class DragOperation { none, move };
    // What a drag carries for others to read: the item's id under the launcher's own type.
    struct DragPayload {
        static inline const QString type = QStringLiteral("com.launchpad.item");
        QString id;
    };

    DragSession(DragSessionHost& host, PageMotion& pageMotion, IconLoader& iconLoader,
                FolderPresenter& folderPresenter, QObject* parent = nullptr);
    ~DragSession() override;

    // ---- The start and the scene's side ----

    // No drag on the root grid during a search.
    bool canDragItems();
    // A grid's drag began on the item at `indexPath` of the grid in use; `scenePos`: where the pointer is.
    void draggingSessionBegan(const IndexPath& indexPath, QPointF scenePos);
    // An end without a drop (Escape, the mouse lost, the launcher hidden); nothing when no drag session runs.
    void cancelDragSession();
    // The program quits: a drag ends with the item back where it was picked up, which the store holds (see
    // ShownLayout), so the save that follows has it there; nothing when no drag session runs.
    void endForQuit();
    // The layer that shows the dragged image under the pointer and holds the mouse while a drag runs.
    ItemDragLayer* dragLayer();
    // A motion over the grid in use, and the release over it; `point` in the grid's coordinates.
    DragOperation validateDropUpdate(LaunchpadCollectionView& grid, QPointF point);
    bool acceptDropCommit(LaunchpadCollectionView& grid, QPointF point);

    // ---- What the launcher asks ----

    bool isDragging() const { return m_isDragging; }
    bool isDragSessionActive() const { return m_isDragSessionActive; }
    // An item drag holds the grid.
    bool isDraggingItem() const { return m_isDragging || m_isDragSessionActive; }
    // Whether the cell of `item` paints nothing: it is the item dragged, on the page it was taken from.
    bool isPickedUpFromPage(const LauchpadItem& item, int pageIndex) const;
    // While a drag runs: takes the drop placeholders out of the page shown.
    void clearDragPlaceholders();
    // A folder opens or closes: the drop markers (and, on closing, the dragged item) are forgotten.
    void forgetDropMarkers();
    void forgetDragForFolderClose();
    // The pointer left the open folder's grid under the drag: the folder is left half a second later.
    void startFolderExitTimer();
    // The launcher goes away: a glide ends with its icons in place and the creation square goes at once.
    void stopAnimations();

    // ---- State read, steps taken and seams, for tests and benchmarks ----

    const std::optional<LauchpadItem>& draggedItem() const { return m_draggedItem; }
    const std::optional<IndexPath>& draggedIndexPath() const { return m_draggedIndexPath; }
    // The page the item was taken from; -1 once it belongs to no page (in a folder opened under the drag).
    std::optional<int> dragSourcePageIndex() const { return m_dragSourcePageIndex; }
    const std::optional<QString>& originalFolderId() const { return m_originalFolderId; }
    // The drag began on the root grid and opened the folder shown.
    bool dragFromMainView() const { return m_dragFromMainView; }
    bool justExitedFolder() const { return m_justExitedFolder; }
    const Timer* pageScrollTimer() const { return m_pageScrollTimer.get(); }
    const Timer* folderExitTimer() const { return m_folderExitTimer.get(); }
    const Timer* folderHoverCooldownTimer() const { return m_folderHoverCooldownTimer.get(); }
    ReorderGlide& reorderGlide() { return *m_reorderGlide; }
    FolderCreation& folderCreation() { return *m_folderCreation; }
    void moveDraggedItemWithinPage(int target, const LauchpadItem& item);
    // The square starts behind `target` as after a drag has rested on it; `completion` runs once it has gone.
    void startFolderCreation(const LauchpadItem& target, const LauchpadItem& dragged,
                             std::function<void()> completion);
    // The folder of the target alone in its place, opened under the drag.
    void commitFolderCreation(const LauchpadItem& target, const LauchpadItem& dragged);
    // Takes the dragged item off its root page and opens `folder` with the drag going on (a copy: the store it
    // may come from changes on the way).
    void springOpenFolder(LauchpadItem folder);
    // The cool-down after leaving a folder under the drag: no hover starts until it ends.
    void startFolderHoverCooldown();
    // Makes the ids of folders and folder pages a drag writes (a new UUID string each by default).
    void setItemIDMaker(std::function<QString()> makeItemID) { m_makeItemID = std::move(makeItemID); }
    // A fixed rest before each reorder step in place of the grid's own (none: the grid's own).
    void overrideReorderDelay(std::optional<double> seconds) { m_reorderDelayOverride = seconds; }

private:
    // FolderCreationHost: the square grows behind the hovered item's cell of the grid in use.
    LaunchpadCollectionView* currentCollectionView() override;
    const std::vector<LauchpadItem>& itemsShown() const override;
    const LauchpadItem* folderHoverItem() override { return m_hoveringFolderItem ? &*m_hoveringFolderItem : nullptr; }

    // A one-shot timer that runs `step` after `seconds` while the session exists.
    TimerPtr scheduleStep(double seconds, std::function<void()> step);
    std::optional<DragPayload> pasteboardWriterForItem(const IndexPath& indexPath);
    void beginDragSession(const IndexPath& indexPath, QPointF scenePos);
    // The scene's side of a drag: a motion and the release, each nothing when no drag session runs.
    void dragMovedTo(QPointF scenePos);
    void dragReleasedAt(QPointF scenePos);
    void endDragSession(DragOperation operation, QPointF endScenePos);
    std::optional<LauchpadItem> itemForDrag(const IndexPath& indexPath) const;
    int dropSlotForLocation(QPointF point);

    // Reorder while dragging (DragSession_Reorder.cpp).
    void scheduleReorder(int target);
    void reorderDelayTimerFired();
    void movePlaceholder(int target);
    template <class Visit>
    void forEachGlidingCell(Visit&& visit);
    QHash<QString, QRectF> captureVisibleItemFrames();
    std::vector<ReorderGlide::DragReorderDisplayLinkItem> makeDragReorderItems(const QHash<QString, QRectF>& frames);
    // The icons that moved since `frames` were captured glide from there to their places (ReorderGlide).
    void animateReorder(const QHash<QString, QRectF>& frames, std::function<void()> completion);
    void scheduleReorderCellRefresh();
    // Paging at the grid's edges.
    void updateEdgePaging(qreal x);
    void startEdgePageScrollTimer(int delta, bool mayAppend);
    void flipPageWhileDragging(int delta, bool mayAppend);
    // Writing the edited pages.
    void commitCurrentPages();
    void removePlaceholdersAndEmptyPages();
    void writeRootPages();
    void commitPagesToManager(const QString& folderID, const PageList& folderPages);

    // The end of a drag (DragSession_Drop.cpp).
    int dropInsertionIndex(QPointF point);
    void finishDragWithoutDrop();
    // False when no such folder is stored (nothing is written then).
    bool returnItemToOriginalFolder(const LauchpadItem& item, const QString& folderID);
    void placeDraggedItemOnCurrentPage(const LauchpadItem& item, int sourcePage, bool alreadyRemoved);
    // Forgets the dragged item, where it came from and where it or its gap marker stands.
    void forgetDraggedItem();
    // That and what the layout held in hand for it (the end of a drop, and of every drag).
    void clearDraggedItemState();
    void resetDragState();
    void relayoutAfterDragSession();
    void refreshVisibleItemsAfterDrop();

    // Folders under a drag (DragSession_FolderHover.cpp). Resting the pointer still on another icon of the root
    // grid for half a second starts something: over an application, the folder-creation square (a drop while it
    // shows makes a folder of both applications; holding on until it has gone makes a folder of the target alone
    // and opens it under the drag); over a folder, the folder opens under the drag. Staying outside an open
    // folder's grid for half a second leaves the folder, after which hovering rests for a short cool-down.

    // One hover step at a motion over the root grid: `proposedIndex` is the slot between icons the drag would drop
    // into, or negative over the middle of another icon; `point` in the grid's coordinates.
    void updateFolderHover(int proposedIndex, QPointF point);
    // Ends the hover. While the square runs, none or true keep it (and the hovered item); false calls it off.
    void resetFolderHover(std::optional<bool> keep);
    // Whether a point of the grid shown lies on the pending creation's target.
    bool isPointInsidePendingCreationTarget(QPointF point);
    void folderHoverTimerFired();
    // Whether a drop at `point` (the grid shown's coordinates) lands on the pending creation's target.
    bool isPointOnPendingCreationTarget(QPointF point);
    // The folder of both applications in the target's place; the dragged one leaves its page.
    void createFolderFromDrop(const LauchpadItem& target, const LauchpadItem& dragged);
    // A new folder of `items` titled after their category, with a page entry of its own.
    LauchpadItem makeNewFolder(const std::vector<LauchpadItem>& items, const QString& title);
    // The item of the page shown under a point of `grid`, if any.
    const LauchpadItem* itemUnder(LaunchpadCollectionView& grid, QPointF point);
    // Takes the item with `id` off the page the dragged item was taken from, while it still belongs to one.
    void takeOffSourcePage(const QString& id);
    void folderSpringOpenTimerFired();
    // Shows `folder` as stored, at once (no chrome fades), with the dragged item on no page.
    void openFolderUnderDrag(const LauchpadItem& folder);
    void folderExitTimerFired();
    void leaveFolderWhileDragging();
    void folderHoverCooldownEnded();
    void cancelFolderHoverCooldown();
    // At the end of a drag without a drop while the square shows: the folder is made when the drag ended on the
    // target, else the drag ends as without a drop. False when nothing was pending.
    bool finishPendingFolderCreationAtDragEnd(QPointF endScenePos);
    // A drop or drag end at `point` (the grid shown's coordinates; none: nowhere on it) while the square shows: as
    // above. False, and nothing done, when no creation is armed.
    bool settleArmedFolderCreation(std::optional<QPointF> point);

    static constexpr double pageScrollDelay = 0.3;
    static constexpr double folderOpenDelay = 0.5;
    static constexpr qreal folderHoverMoveThreshold = 10;
    static constexpr double folderExitDelay = 0.5;
    static constexpr double folderHoverCooldown = 0.8;

    DragSessionHost& m_host;
    PageMotion& m_pageMotion;
    IconLoader& m_iconLoader;
    FolderPresenter& m_folderPresenter;
    std::unique_ptr<FolderCreation> m_folderCreation;
    std::unique_ptr<ReorderGlide> m_reorderGlide;

    // What is dragged and where from.
    bool m_isDragging = false;
    bool m_isDragSessionActive = false;
    std::optional<LauchpadItem> m_draggedItem;
    std::optional<IndexPath> m_draggedIndexPath;
    std::optional<int> m_dragSourcePageIndex;
    std::optional<QString> m_originalFolderId;
    bool m_dragFromMainView = false;
    // Where the dragged item (or its gap marker) stands on the page shown.
    int m_currentHoverIndex = -1;
    std::optional<LauchpadItem> m_placeholderItem;
    QPointer<ItemDragLayer> m_dragLayer;
    // Escape during a drag ends it, before anything else sees the key.
    std::unique_ptr<LocalEventMonitor> m_dragKeyMonitor;
    DragOperation m_lastDragValidation = DragOperation::none;
    // The pointer was over the grid in use at the last motion.
    bool m_dragInsideGrid = false;

    // The live reorder and the edges.
    TimerPtr m_reorderDelayTimer;
    std::optional<int> m_pendingReorderIndex;
    // Media time of the last reorder step; none before the first, which is never held back.
    std::optional<double> m_lastDragUpdateTime;
    std::optional<double> m_reorderDelayOverride;
    TimerPtr m_pageScrollTimer;

    // Folders under the drag.
    std::optional<LauchpadItem> m_hoveringFolderItem;
    // Where the pointer was (root grid coordinates) when the hover on this item began; travel counts from here.
    std::optional<QPointF> m_folderHoverAnchorPoint;
    TimerPtr m_folderHoverTimer;
    TimerPtr m_folderExitTimer;
    bool m_justExitedFolder = false;
    TimerPtr m_folderHoverCooldownTimer;
    std::function<QString()> m_makeItemID;
};

} // namespace quill

#pragma once

// The launcher's icon grid (the root grid and the grid inside an open folder). It adds no layout of its own; it
// sorts the raw mouse and key events into the gestures the launcher cares about and reports each through one of
// seven small delegates, all held weakly:
// - a left press on an item: a click when released over the same item, a long press after 1.5 s without moving
//   more than 2 points, or an item drag (the grid's own drag tracking);
// - a left press on empty area: a horizontal page drag (began, changed, ended), and a click when the release
//   comes with less than 5 points of horizontal travel; such a press never reaches the grid's own selection;
// - a right press on an item: the item's context menu;
// - Escape (repeats dropped) and cancelOperation;
// - a drag leaving the grid.
// Arrow keys without Control, Alt or Meta are swallowed, so the grid never moves its own selection with them.

#include "platform/Dispatch.h"
#include "platform/ui/CollectionView.h"
#include "views/WeakDelegate.h"

#include <QPointF>

#include <optional>

class QGraphicsSceneMouseEvent;

namespace quill {

class LaunchpadCollectionView;

class LaunchpadCollectionViewDelegate {
public:
    virtual ~LaunchpadCollectionViewDelegate() = default;
    virtual void emptyAreaClicked() = 0;
};

class LaunchpadCollectionViewItemClickDelegate {
public:
    virtual ~LaunchpadCollectionViewItemClickDelegate() = default;
    virtual void itemClicked(const IndexPath& indexPath) = 0;
};

class LaunchpadEscapeKeyDelegate {
public:
    virtual ~LaunchpadEscapeKeyDelegate() = default;
    virtual void escapeKeyPressed() = 0;
};

class LaunchpadCollectionViewLongPressDelegate {
public:
    virtual ~LaunchpadCollectionViewLongPressDelegate() = default;
    virtual void itemLongPressed() = 0;
};

class LaunchpadCollectionViewContextMenuDelegate {
public:
    virtual ~LaunchpadCollectionViewContextMenuDelegate() = default;
    virtual void showContextMenu(LaunchpadCollectionView& grid, const IndexPath& indexPath,
                                 const QGraphicsSceneMouseEvent& event) = 0;
};

class LaunchpadCollectionViewEmptyAreaDragDelegate {
public:
    virtual ~LaunchpadCollectionViewEmptyAreaDragDelegate() = default;
    virtual void emptyAreaDragBegan() = 0;
    virtual void emptyAreaDragChanged(qreal deltaX) = 0;
    virtual void emptyAreaDragEnded(qreal deltaX) = 0;
};

class LaunchpadCollectionViewDragDestinationDelegate {
public:
    virtual ~LaunchpadCollectionViewDragDestinationDelegate() = default;
    virtual void dragExited(LaunchpadCollectionView& grid) = 0;
};

class LaunchpadCollectionView : public CollectionView {
    Q_OBJECT

public:
    static constexpr double kLongPressDuration = 1.5;
    // A straight-line move of more than this cancels a pending long press.
    static constexpr qreal kLongPressMoveTolerance = 2;
    // Horizontal travel below which a press on empty area is a click.
    static constexpr qreal kClickTolerance = 5;

    explicit LaunchpadCollectionView(QGraphicsItem* parent = nullptr);
    ~LaunchpadCollectionView() override;

    // Delegates are held weakly (see WeakDelegate) and looked up at each call; a missing one only drops the
    // report, never the handling around it.
    LaunchpadCollectionViewDelegate* emptyAreaClickDelegate() const { return m_emptyAreaClickDelegate.get(); }
    void setEmptyAreaClickDelegate(LaunchpadCollectionViewDelegate* d) { m_emptyAreaClickDelegate = d; }
    LaunchpadCollectionViewItemClickDelegate* itemClickDelegate() const { return m_itemClickDelegate.get(); }
    void setItemClickDelegate(LaunchpadCollectionViewItemClickDelegate* d) { m_itemClickDelegate = d; }
    LaunchpadEscapeKeyDelegate* escapeKeyDelegate() const { return m_escapeKeyDelegate.get(); }
    void setEscapeKeyDelegate(LaunchpadEscapeKeyDelegate* d) { m_escapeKeyDelegate = d; }
    LaunchpadCollectionViewLongPressDelegate* longPressDelegate() const { return m_longPressDelegate.get(); }
    void setLongPressDelegate(LaunchpadCollectionViewLongPressDelegate* d) { m_longPressDelegate = d; }
    LaunchpadCollectionViewContextMenuDelegate* contextMenuDelegate() const { return m_contextMenuDelegate.get(); }
    void setContextMenuDelegate(LaunchpadCollectionViewContextMenuDelegate* d) { m_contextMenuDelegate = d; }
    LaunchpadCollectionViewEmptyAreaDragDelegate* emptyAreaDragDelegate() const { return m_emptyAreaDragDelegate.get(); }
    void setEmptyAreaDragDelegate(LaunchpadCollectionViewEmptyAreaDragDelegate* d) { m_emptyAreaDragDelegate = d; }
    LaunchpadCollectionViewDragDestinationDelegate* dragDestinationDelegate() const
    {
        return m_dragDestinationDelegate.get();
    }
    void setDragDestinationDelegate(LaunchpadCollectionViewDragDestinationDelegate* d)
    {
        m_dragDestinationDelegate = d;
    }

    // Called on both grids when an item drag ends: forgets the press, its drag and its long press (cancelling a
    // pending one). An empty-area drag in progress is left alone.
    void resetMouseTracking();
    // The user asked to cancel (the Escape command): reported like Escape.
    void cancelOperation();
    // Reports the exit to the drag-destination delegate, then to the grid's own handling.
    void draggingExited() override;

    // The state of the current press, in the grid's coordinates.
    std::optional<IndexPath> mouseDownIndexPath() const { return m_mouseDownIndexPath; }
    std::optional<QPointF> mouseDownLocation() const { return m_mouseDownLocation; }
    bool isDragSessionActive() const { return m_isDragSessionActive; }
    bool isLongPressPending() const { return m_longPressTimer != nullptr; }
    double longPressDuration() const { return m_longPressDuration; }
    bool isLongPressTriggered() const { return m_isLongPressTriggered; }
    bool isEmptyAreaDragging() const { return m_isEmptyAreaDragging; }
    std::optional<QPointF> emptyAreaDragStartLocation() const { return m_emptyAreaDragStartLocation; }
    qreal emptyAreaDragCurrentDelta() const { return m_emptyAreaDragCurrentDelta; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Losing the mouse (a popup, the window going away) ends the press as a release would, without a click: a
    // page drag reports its end, a pending long press is cancelled.
    bool sceneEvent(QEvent* event) override;
    void dragSessionWillBegin(const IndexPath& indexPath) override;

private:
    void leftMouseDown(QGraphicsSceneMouseEvent* event);
    void rightMouseDown(QGraphicsSceneMouseEvent* event);
    void startLongPressTimer();
    void cancelLongPressTimer();
    void clearPress();
    void clearEmptyAreaDrag();
    // Ends a page drag in progress: forgets it, then reports its end with the travel so far. False when the grid
    // did not survive the report.
    bool endEmptyAreaDrag();

    WeakDelegate<LaunchpadCollectionViewDelegate> m_emptyAreaClickDelegate;
    WeakDelegate<LaunchpadCollectionViewItemClickDelegate> m_itemClickDelegate;
    WeakDelegate<LaunchpadEscapeKeyDelegate> m_escapeKeyDelegate;
    WeakDelegate<LaunchpadCollectionViewLongPressDelegate> m_longPressDelegate;
    WeakDelegate<LaunchpadCollectionViewContextMenuDelegate> m_contextMenuDelegate;
    WeakDelegate<LaunchpadCollectionViewEmptyAreaDragDelegate> m_emptyAreaDragDelegate;
    WeakDelegate<LaunchpadCollectionViewDragDestinationDelegate> m_dragDestinationDelegate;

    std::optional<IndexPath> m_mouseDownIndexPath;
    std::optional<QPointF> m_mouseDownLocation;
    bool m_isDragSessionActive = false;
    DispatchWorkItemPtr m_longPressTimer;
    double m_longPressDuration = kLongPressDuration;
    bool m_isLongPressTriggered = false;
    bool m_isEmptyAreaDragging = false;
    std::optional<QPointF> m_emptyAreaDragStartLocation;
    qreal m_emptyAreaDragCurrentDelta = 0;
};

} // namespace quill

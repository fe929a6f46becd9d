#pragma once

// The launcher's root item, behind everything else. A press that no item in front of it takes, on bare
// background, becomes a page drag: `backgroundDragBegan`, then `backgroundDragChanged` with the horizontal offset
// on every move, and at release exactly one of `backgroundDragEnded` (at least 5 points of horizontal travel) and
// `backgroundClicked`. A press that no item took but that lies on some item in front (a container, a label) is
// not the background's: it goes to the owner's pass-on handler, the way an unhandled click goes to the owner of
// the view.

#include "views/WeakDelegate.h"

#include <QGraphicsObject>
#include <QPointF>

#include <functional>
#include <optional>

class QGraphicsSceneMouseEvent;
class QGraphicsSceneWheelEvent;

namespace quill {

class DraggableBackgroundViewDelegate {
public:
    virtual ~DraggableBackgroundViewDelegate() = default;
    virtual void backgroundDragBegan() = 0;
    virtual void backgroundDragChanged(qreal deltaX) = 0;
    virtual void backgroundDragEnded(qreal deltaX) = 0;
    virtual void backgroundClicked() = 0;
};

class DraggableBackgroundView : public QGraphicsObject {
    Q_OBJECT

public:
    // Horizontal travel below which a release is a click.
    static constexpr qreal kClickTolerance = 5;

    explicit DraggableBackgroundView(QGraphicsItem* parent = nullptr);

    // Held weakly (see WeakDelegate).
    DraggableBackgroundViewDelegate* dragDelegate() const { return m_delegate.get(); }
    void setDragDelegate(DraggableBackgroundViewDelegate* delegate) { m_delegate = delegate; }

    // Receives presses that landed on an item in front of the background which did not take them.
    using PassOnHandler = std::function<void(QGraphicsSceneMouseEvent*)>;
    void setPassOnHandler(PassOnHandler handler) { m_passOn = std::move(handler); }
    // Receives the scroll events that no item in front took; returns whether it took the event (an event not
    // taken goes on to the window).
    using ScrollWheelHandler = std::function<bool(QGraphicsSceneWheelEvent*)>;
    void setScrollWheelHandler(ScrollWheelHandler handler) { m_scrollWheel = std::move(handler); }

    bool isDragging() const { return m_isDragging; }
    std::optional<QPointF> dragStartLocation() const { return m_dragStartLocation; }
    qreal currentDragDelta() const { return m_currentDragDelta; }
    bool shouldHandleDrag() const { return m_shouldHandleDrag; }

    QSizeF size() const { return m_size; }
    void setSize(const QSizeF& size);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The topmost item at a scene point in front of this one that takes part in hit testing: visible, taking
    // some mouse button (items that take none, such as the backdrop, are transparent to the mouse).
    QGraphicsItem* hitItemInFront(QPointF scenePos) const;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;
    // Losing the mouse in the middle of a press ends it as a drag, so that paging never stays "dragging".
    bool sceneEvent(QEvent* event) override;

private:
    void clearPress();

    WeakDelegate<DraggableBackgroundViewDelegate> m_delegate;
    PassOnHandler m_passOn;
    ScrollWheelHandler m_scrollWheel;

    bool m_isDragging = false;
    std::optional<QPointF> m_dragStartLocation;
    qreal m_currentDragDelta = 0;
    bool m_shouldHandleDrag = false;
    QSizeF m_size;
};

} // namespace quill

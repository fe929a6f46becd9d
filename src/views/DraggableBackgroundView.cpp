#include "views/DraggableBackgroundView.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>

#include <cmath>

namespace quill {

DraggableBackgroundView::DraggableBackgroundView(QGraphicsItem* parent) : QGraphicsObject(parent)
{
    setFlag(ItemHasNoContents);
    setAcceptedMouseButtons(Qt::LeftButton);
}

void DraggableBackgroundView::setSize(const QSizeF& size)
{
    if (size == m_size)
        return;
    prepareGeometryChange();
    m_size = size;
}

QRectF DraggableBackgroundView::boundingRect() const { return {QPointF(), m_size}; }

void DraggableBackgroundView::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

QGraphicsItem* DraggableBackgroundView::hitItemInFront(QPointF scenePos) const
{
    if (!scene())
        return nullptr;
    const auto items = scene()->items(scenePos, Qt::IntersectsItemShape, Qt::DescendingOrder);
    for (QGraphicsItem* item : items) {
        // Front to back: whatever comes after this item lies behind it, its own parents (the launcher's root
        // item) included, and cannot have taken the press away from the background.
        if (item == this)
            break;
        if (item->isVisible() && item->acceptedMouseButtons() != Qt::NoButton)
            return item;
    }
    return nullptr;
}

void DraggableBackgroundView::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Keep the press either way, so that its moves and release come here and are not seen by anything else.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    if (hitItemInFront(event->scenePos())) {
        m_shouldHandleDrag = false;
        if (m_passOn)
            m_passOn(event);
        return;
    }
    m_shouldHandleDrag = true;
    m_isDragging = true;
    m_dragStartLocation = event->pos();
    m_currentDragDelta = 0;
    if (auto* delegate = dragDelegate())
        delegate->backgroundDragBegan();
}

void DraggableBackgroundView::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_shouldHandleDrag || !m_isDragging || !m_dragStartLocation)
        return;
    m_currentDragDelta = event->pos().x() - m_dragStartLocation->x();
    if (auto* delegate = dragDelegate())
        delegate->backgroundDragChanged(m_currentDragDelta);
}

void DraggableBackgroundView::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    event->setAccepted(m_scrollWheel && m_scrollWheel(event));
}

void DraggableBackgroundView::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_shouldHandleDrag || !m_isDragging || event->button() != Qt::LeftButton)
        return;
    const qreal dx = m_currentDragDelta;
    clearPress();
    if (auto* delegate = dragDelegate()) {
        if (std::abs(dx) < kClickTolerance)
            delegate->backgroundClicked();
        else
            delegate->backgroundDragEnded(dx);
    }
}

bool DraggableBackgroundView::sceneEvent(QEvent* event)
{
    // A press that loses the mouse (a popup, the window hidden) gets no release. It is no click either: it ends
    // as a drag where it stands, the one ending this press reports.
    if (event->type() == QEvent::UngrabMouse && m_shouldHandleDrag && m_isDragging) {
        const qreal dx = m_currentDragDelta;
        clearPress();
        if (auto* delegate = dragDelegate())
            delegate->backgroundDragEnded(dx);
    }
    return QGraphicsObject::sceneEvent(event);
}

void DraggableBackgroundView::clearPress()
{
    m_isDragging = false;
    m_dragStartLocation.reset();
    m_currentDragDelta = 0;
    m_shouldHandleDrag = false;
}

} // namespace quill

/*
 * Carries the drag as a mouse grabber whose bounds are the image centred on m_position. begin
 * takes the mouse and end gives it back. The release and ungrab paths run handlers that may delete
 * the layer, so each holds a QPointer and touches no member once the layer is gone. m_releasing
 * and m_inUngrab tell a grab given back on purpose from one the scene took away.
 */
#include "views/ItemDragLayer.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPointer>

namespace quill {

ItemDragLayer::ItemDragLayer(QGraphicsItem* parent) : QGraphicsObject(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setZValue(1e6);
    hide();
}

QSizeF ItemDragLayer::imageSize() const
{
    // Device-independent, so a high-resolution pixmap is drawn at its size in points.
    return m_image.isNull() ? QSizeF() : m_image.deviceIndependentSize();
}

QRectF ItemDragLayer::boundingRect() const
{
    const QSizeF size = imageSize();
    return QRectF(m_position - QPointF(size.width() / 2, size.height() / 2), size);
}

void ItemDragLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!m_image.isNull())
        painter->drawPixmap(boundingRect(), m_image, QRectF(QPointF(), m_image.size()));
}

void ItemDragLayer::begin(const QPixmap& image, QPointF scenePos)
{
    prepareGeometryChange();
    m_image = image;
    m_active = true;
    show();
    follow(scenePos);
    grabMouse();
    m_holdsGrab = true;
}

void ItemDragLayer::end()
{
    if (!m_active)
        return;
    m_active = false;
    prepareGeometryChange();
    m_image = QPixmap();
    // Hiding is deferred to the event loop and skipped if a new drag has begun by then.
    if (m_inUngrab) {
        // The scene is taking the mouse away right now; hiding a grabber would take it once more.
        QPointer<ItemDragLayer> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && !self->m_active)
                    self->hide();
            },
            Qt::QueuedConnection);
        return;
    }
    // Only a grab still held is given back; sceneEvent clears the flag when the scene takes the
    // grab.
    if (std::exchange(m_holdsGrab, false))
        ungrabMouse();
    hide();
}

void ItemDragLayer::follow(QPointF scenePos)
{
    m_lastScenePos = scenePos;
    prepareGeometryChange();
    m_position = mapFromScene(scenePos);
    update();
}

void ItemDragLayer::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_active)
        return;
    follow(event->scenePos());
    if (m_handlers.moved)
        m_handlers.moved(event->scenePos());
}

void ItemDragLayer::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_active || event->button() != Qt::LeftButton)
        return;
    follow(event->scenePos());
    // The handler ends the drag, which gives the mouse back: that is no lost mouse.
    m_releasing = true;
    QPointer<ItemDragLayer> self(this);
    if (m_handlers.released)
        m_handlers.released(event->scenePos());
    // The handler may have deleted the layer. When the layer survives, end does nothing if the
    // handler already ended the drag.
    if (self) {
        m_releasing = false;
        end();
    }
}

bool ItemDragLayer::sceneEvent(QEvent* event)
{
    if (event->type() == QEvent::UngrabMouse) {
        // The grab counts as lost only when this layer held it during an active drag and no
        // release is being handled.
        const bool lost = m_holdsGrab && m_active && !m_releasing;
        m_holdsGrab = false;
        if (lost) {
            m_inUngrab = true;
            QPointer<ItemDragLayer> self(this);
            if (m_handlers.lost)
                m_handlers.lost(m_lastScenePos);
            if (!self)
                return true;
            end();
            m_inUngrab = false;
        }
    }
    return QGraphicsObject::sceneEvent(event);
}

} // namespace quill

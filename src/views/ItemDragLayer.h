#pragma once

// The layer that carries an item drag once it has started: it stands above every other item of the launcher,
// draws the dragged icon under the pointer and holds the mouse for the rest of the drag, so the drag survives
// whatever happens to the grid it started on (hidden by a folder opening under it, paged away, reloaded). It
// reports where the pointer goes, where it is released, and a drag that ends without a release (the mouse taken
// away, the window going away). It takes no mouse press itself.

#include <QGraphicsObject>
#include <QPixmap>
#include <QPointF>

#include <functional>

namespace quill {

class ItemDragLayer : public QGraphicsObject {
    Q_OBJECT

public:
    struct Handlers {
        std::function<void(QPointF scenePos)> moved;
        std::function<void(QPointF scenePos)> released;
        // The mouse went elsewhere before the release; the last position seen.
        std::function<void(QPointF scenePos)> lost;
    };

    explicit ItemDragLayer(QGraphicsItem* parent = nullptr);

    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }

    // Shows `image` centred under the pointer at `scenePos` and takes the mouse.
    void begin(const QPixmap& image, QPointF scenePos);
    // Hides the image and gives the mouse back, reporting nothing.
    void end();
    bool isActive() const { return m_active; }
    // Where the image's centre is, in scene coordinates.
    QPointF imageCenter() const { return mapToScene(m_position); }
    const QPixmap& image() const { return m_image; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    bool sceneEvent(QEvent* event) override;

private:
    void follow(QPointF scenePos);
    QSizeF imageSize() const;

    Handlers m_handlers;
    QPixmap m_image;
    QPointF m_position;
    QPointF m_lastScenePos;
    bool m_active = false;
    bool m_releasing = false;
    bool m_holdsGrab = false;
    bool m_inUngrab = false;
};

} // namespace quill

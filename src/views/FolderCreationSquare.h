#pragma once

// The sign that a drop now makes a folder: a square of clear glass behind the icon a dragged application rests
// on. The item keeps the frame of the icon area it stands behind; its content scale sizes the glass inside that
// frame (centred, side x scale, corner radius 0.21 x the glass's side) and its opacity is how much it shows. It
// takes no mouse buttons, so it never stands in the way of a hit test.

#include <QGraphicsObject>

namespace quill {

class FolderCreationSquare : public QGraphicsObject {
    Q_OBJECT

public:
    // `frame` in the parent's coordinates; the glass starts at full size.
    explicit FolderCreationSquare(const QRectF& frame, QGraphicsItem* parent = nullptr);

    QSizeF size() const { return m_size; }
    // The glass inside the frame, in the item's coordinates.
    QRectF glassRect() const { return m_glassRect; }
    qreal glassCornerRadius() const { return 0.21 * m_glassRect.width(); }
    // Centres a glass of the frame's size times `scale` (at least 0.01) in the frame.
    void setContentScale(qreal scale);
    // The glass's width over the frame's (a frame narrower than one point counts as one point wide); 1 when
    // that is not a positive number.
    qreal contentScale() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QSizeF m_size;
    QRectF m_glassRect;
};

} // namespace quill

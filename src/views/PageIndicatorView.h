#pragma once

// The row of page dots under the grid. The owner sets the page count and the current page, asks for a redraw
// and places the item; a click on a dot makes it current and sends `triggered`, also when it already was.

#include <QGraphicsObject>
#include <QSizeF>

namespace quill {

// Size the dots need: (dotSize + dotSpacing) x max(n - 1, 0) + dotSize wide, max(dotSize + 8, 20) high.
QSizeF pageIndicatorIntrinsicSize(int numberOfPages, qreal dotSize, qreal dotSpacing);
// Left edge of the first dot in a control `width` wide: the row is centred.
qreal pageIndicatorRowStart(qreal width, int numberOfPages, qreal dotSize, qreal dotSpacing);
// The dot under a point of a control of `size`, or -1. A dot is hit over its own width and the control's full
// height; the rectangle holds its left and top edges but not its right and bottom ones, so the gaps between
// dots hit nothing.
int pageIndicatorDotAt(QPointF point, QSizeF size, int numberOfPages, qreal dotSize, qreal dotSpacing);

class PageIndicatorView : public QGraphicsObject {
    Q_OBJECT

public:
    explicit PageIndicatorView(QGraphicsItem* parent = nullptr);

    int numberOfPages = 0;
    int currentPage = 0;
    qreal dotSize = 8;
    qreal dotSpacing = 10;

    QSizeF size() const { return m_size; }
    void setSize(const QSizeF& size);
    QSizeF intrinsicContentSize() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    // A dot was clicked; `currentPage` already names it.
    void triggered();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QSizeF m_size;
};

} // namespace quill

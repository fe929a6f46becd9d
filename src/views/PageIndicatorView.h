#pragma once

// The row of page dots under the grid. The owner sets the page count, the current page and the width the row may
// take, asks for a redraw and places the item; a click on a dot makes it current and sends `triggered`, also when
// it already was. When the dots of all pages do not fit in that width, the row shows as many as fit, a run that
// holds the current page (centred on it where it can be); a dot at an end of the run with more pages beyond it is
// drawn smaller.

#include <QGraphicsObject>
#include <QSizeF>

#include <limits>

namespace quill {

// The pages whose dots are shown: `count` dots from page `first` on.
struct PageIndicatorRun {
    int first = 0;
    int count = 0;
    bool operator==(const PageIndicatorRun&) const = default;
};
// All pages when their dots fit in `maximumWidth`, else as many dots as fit (at least one) around `currentPage`.
PageIndicatorRun pageIndicatorRun(int numberOfPages, int currentPage, qreal maximumWidth, qreal dotSize,
                                  qreal dotSpacing);

// In these three, `numberOfDots` is the number of dots in the row.
// Size the dots need: (dotSize + dotSpacing) x max(n - 1, 0) + dotSize wide, max(dotSize + 8, 20) high.
QSizeF pageIndicatorIntrinsicSize(int numberOfDots, qreal dotSize, qreal dotSpacing);
// Left edge of the first dot in a control `width` wide: the row is centred.
qreal pageIndicatorRowStart(qreal width, int numberOfDots, qreal dotSize, qreal dotSpacing);
// The dot under a point of a control of `size` (counted from the row's first), or -1. A dot is hit over its own
// width and the control's full height; the rectangle holds its left and top edges but not its right and bottom
// ones, so the gaps between dots hit nothing.
int pageIndicatorDotAt(QPointF point, QSizeF size, int numberOfDots, qreal dotSize, qreal dotSpacing);

class PageIndicatorView : public QGraphicsObject {
    Q_OBJECT

public:
    explicit PageIndicatorView(QGraphicsItem* parent = nullptr);

    int numberOfPages = 0;
    int currentPage = 0;
    qreal dotSize = 8;
    qreal dotSpacing = 10;
    // The widest the row may be; the owner sets it to the width it places the row in.
    qreal maximumWidth = std::numeric_limits<qreal>::infinity();

    // The pages whose dots show now.
    PageIndicatorRun shownRun() const;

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

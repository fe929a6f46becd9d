/*
 * Free functions do all the arithmetic (which pages get dots, how big the row is, where it starts
 * and which dot lies under a point), and the view calls them with its public fields each time it
 * paints, is measured or takes a press, keeping nothing but its size. Paint and press both go
 * through shownRun, so a press counts dots from the same `first` that was drawn. The owner must
 * call setSize; boundingRect and the row's centring follow it.
 */
#include "views/PageIndicatorView.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quill {

PageIndicatorRun pageIndicatorRun(int numberOfPages, int currentPage, qreal maximumWidth, qreal dotSize,
                                  qreal dotSpacing)
{
    // A zero or negative count gives the empty run {0, 0}, which paint and the press handler take
    // as nothing to show.
    if (numberOfPages <= 0)
        return {};
    const qreal step = dotSize + dotSpacing;
    // As many dots as fit (a NaN width fits them all); a step that is not positive fits any number.
    int fitting = numberOfPages;
    // With dotSize 8 and spacing 10 (step 18), ten pages need 8 + 18 x 9 = 170; in a width of 100,
    // floor((100 - 8) / 18) + 1 = 6 dots fit. A NaN width fails the comparison, and a width too
    // small for one dot still clamps to 1.
    if (step > 0 && maximumWidth < dotSize + step * (numberOfPages - 1))
        fitting = std::clamp(int(std::floor((maximumWidth - dotSize) / step)) + 1, 1, numberOfPages);
    const int current = std::clamp(currentPage, 0, numberOfPages - 1);
    // Ten pages, six fitting, current page 8: 8 - 3 = 5, clamped to at most 10 - 6 = 4, so the run
    // is pages 4 to 9, which holds page 8 without centring it.
    const int first = std::clamp(current - fitting / 2, 0, numberOfPages - fitting);
    return {first, fitting};
}

QSizeF pageIndicatorIntrinsicSize(int numberOfDots, qreal dotSize, qreal dotSpacing)
{
    const qreal width = (dotSize + dotSpacing) * std::max(numberOfDots - 1, 0) + dotSize;
    // With the default dotSize of 8 the height is max(16, 20) = 20.
    return {width, std::max<qreal>(dotSize + 8, 20)};
}

qreal pageIndicatorRowStart(qreal width, int numberOfDots, qreal dotSize, qreal dotSpacing)
{
    // For one dot the row is just dotSize wide; a row wider than `width` gives a negative start.
    const qreal rowWidth = dotSize + (dotSize + dotSpacing) * (numberOfDots - 1);
    return (width - rowWidth) / 2;
}

int pageIndicatorDotAt(QPointF point, QSizeF size, int numberOfDots, qreal dotSize, qreal dotSpacing)
{
    if (numberOfDots <= 0 || point.y() < 0 || point.y() >= size.height())
        return -1;
    const qreal step = dotSize + dotSpacing;
    const qreal x0 = pageIndicatorRowStart(size.width(), numberOfDots, dotSize, dotSpacing);
    for (int i = 0; i < numberOfDots; ++i) {
        const qreal left = x0 + i * step;
        if (point.x() >= left && point.x() < left + dotSize)
            return i;
    }
    return -1;
}

PageIndicatorView::PageIndicatorView(QGraphicsItem* parent) : QGraphicsObject(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
}

void PageIndicatorView::setSize(const QSizeF& size)
{
    // An unchanged size skips prepareGeometryChange, which must otherwise come before the change
    // so the scene drops the old bounds.
    if (size == m_size)
        return;
    prepareGeometryChange();
    m_size = size;
}

PageIndicatorRun PageIndicatorView::shownRun() const
{
    return pageIndicatorRun(numberOfPages, currentPage, maximumWidth, dotSize, dotSpacing);
}

QSizeF PageIndicatorView::intrinsicContentSize() const
{
    return pageIndicatorIntrinsicSize(shownRun().count, dotSize, dotSpacing);
}

QRectF PageIndicatorView::boundingRect() const { return {QPointF(), m_size}; }

void PageIndicatorView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const PageIndicatorRun run = shownRun();
    if (run.count < 1)
        return;
    const qreal step = dotSize + dotSpacing;
    const qreal x0 = pageIndicatorRowStart(m_size.width(), run.count, dotSize, dotSpacing);
    const qreal middle = m_size.height() / 2;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    for (int i = 0; i < run.count; ++i) {
        const int page = run.first + i;
        QColor colour(Qt::white);
        if (page != currentPage)
            colour.setAlphaF(0.35f);
        // An end of the run with pages beyond it: a smaller dot.
        const bool pagesBeyond = (i == 0 && run.first > 0) || (i == run.count - 1 && page < numberOfPages - 1);
        // The current page keeps its full size even at an end of the run.
        const qreal diameter = pagesBeyond && page != currentPage ? dotSize / 2 : dotSize;
        painter->setBrush(colour);
        painter->drawEllipse(QPointF(x0 + i * step + dotSize / 2, middle), diameter / 2, diameter / 2);
    }
}

void PageIndicatorView::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // The press is the control's in every case; nothing behind it sees a click on the dots' row.
    event->accept();
    const PageIndicatorRun run = shownRun();
    const int dot = pageIndicatorDotAt(event->pos(), m_size, run.count, dotSize, dotSpacing);
    if (dot < 0)
        return;
    // The run's offset turns the row index back into a page number; the item repaints before
    // `triggered` goes out, even when the page was already current.
    currentPage = run.first + dot;
    update();
    emit triggered();
}

} // namespace quill

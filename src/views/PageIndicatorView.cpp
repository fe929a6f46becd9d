#include "views/PageIndicatorView.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <algorithm>

namespace quill {

QSizeF pageIndicatorIntrinsicSize(int numberOfPages, qreal dotSize, qreal dotSpacing)
{
    const qreal width = (dotSize + dotSpacing) * std::max(numberOfPages - 1, 0) + dotSize;
    return {width, std::max<qreal>(dotSize + 8, 20)};
}

qreal pageIndicatorRowStart(qreal width, int numberOfPages, qreal dotSize, qreal dotSpacing)
{
    const qreal rowWidth = dotSize + (dotSize + dotSpacing) * (numberOfPages - 1);
    return (width - rowWidth) / 2;
}

int pageIndicatorDotAt(QPointF point, QSizeF size, int numberOfPages, qreal dotSize, qreal dotSpacing)
{
    if (numberOfPages <= 0 || point.y() < 0 || point.y() >= size.height())
        return -1;
    const qreal step = dotSize + dotSpacing;
    const qreal x0 = pageIndicatorRowStart(size.width(), numberOfPages, dotSize, dotSpacing);
    for (int i = 0; i < numberOfPages; ++i) {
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
    if (size == m_size)
        return;
    prepareGeometryChange();
    m_size = size;
}

QSizeF PageIndicatorView::intrinsicContentSize() const
{
    return pageIndicatorIntrinsicSize(numberOfPages, dotSize, dotSpacing);
}

QRectF PageIndicatorView::boundingRect() const { return {QPointF(), m_size}; }

void PageIndicatorView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (numberOfPages < 1)
        return;
    const qreal step = dotSize + dotSpacing;
    const qreal x0 = pageIndicatorRowStart(m_size.width(), numberOfPages, dotSize, dotSpacing);
    const qreal top = m_size.height() / 2 - dotSize / 2;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    for (int i = 0; i < numberOfPages; ++i) {
        QColor colour(Qt::white);
        if (i != currentPage)
            colour.setAlphaF(0.35f);
        painter->setBrush(colour);
        painter->drawEllipse(QRectF(x0 + i * step, top, dotSize, dotSize));
    }
}

void PageIndicatorView::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // The press is the control's in every case; nothing behind it sees a click on the dots' row.
    event->accept();
    const int dot = pageIndicatorDotAt(event->pos(), m_size, numberOfPages, dotSize, dotSpacing);
    if (dot < 0)
        return;
    currentPage = dot;
    update();
    emit triggered();
}

} // namespace quill

/*
 * GlassBackgroundView is a small value, a capsule's corner radius and size, that paints that
 * capsule centred on a given point; the container shows it through a private child item whose
 * origin is the capsule's centre. The container draws nothing itself and only keeps its size and
 * the capsule's position in step. The capsule keeps the size it was given at construction; setSize
 * only moves it.
 */
#include "views/SearchFieldContainerView.h"

#include "views/DevicePixels.h"

#include <QGraphicsItem>
#include <QPainter>
#include <QPainterPath>

namespace quill {

QRectF GlassBackgroundView::rectCentredOn(QPointF centre) const
{
    return {centre.x() - width / 2, centre.y() - height / 2, width, height};
}

void GlassBackgroundView::paint(QPainter* painter, QPointF centre) const
{
    const QRectF rect = rectCentredOn(centre);
    // The radius is never more than half a side, so a capsule 30 high gets at most 15 and its ends
    // are round.
    const qreal radius = std::min({glassCornerRadius, width / 2, height / 2});
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    QPen rim(QColor(255, 255, 255, 64));
    rim.setWidthF(1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Drawn on every frame of the launcher: in short bands, so that its round ends stay on this thread.
    drawSolidShapesInRowBands(painter, rect.adjusted(-1, -1, 1, 1), [&] {
        painter->fillPath(path, QColor(255, 255, 255, 38));
        painter->fillPath(path, QColor(0, 0, 0, 13));
        painter->strokePath(path, rim);
    });
    painter->restore();
}

namespace {

class GlassHostItem final : public QGraphicsItem {
public:
    GlassHostItem(const GlassBackgroundView& glass, QGraphicsItem* parent) : QGraphicsItem(parent), m_glass(glass)
    {
        setAcceptedMouseButtons(Qt::NoButton);
    }
    // The capsule is drawn around the item's origin, so its bounds are centred on zero, enlarged
    // by 1 for the rim.
    QRectF boundingRect() const override { return m_glass.rectCentredOn({}).adjusted(-1, -1, 1, 1); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        m_glass.paint(painter, {});
    }

private:
    GlassBackgroundView m_glass;
};

} // namespace

SearchFieldContainerView::SearchFieldContainerView(qreal width, qreal height, qreal cornerRadius,
                                                   QGraphicsItem* parent)
    : QGraphicsObject(parent), m_backgroundSize(width, height)
{
    setFlag(ItemHasNoContents);
    m_backgroundView = new GlassHostItem(GlassBackgroundView{cornerRadius, width, height}, this);
    // Children added later stack above the capsule.
    m_backgroundView->setZValue(-1);
}

void SearchFieldContainerView::setSize(const QSizeF& size)
{
    if (size == m_size)
        return;
    prepareGeometryChange();
    m_size = size;
    // Because the host item's origin is the capsule's centre, placing it at the container's middle
    // centres the capsule in it.
    m_backgroundView->setPos(m_size.width() / 2, m_size.height() / 2);
}

QRectF SearchFieldContainerView::boundingRect() const { return {QPointF(), m_size}; }

void SearchFieldContainerView::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

} // namespace quill

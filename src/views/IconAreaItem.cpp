/*
 * Keeps the area's size and backdrop and paints the backdrop. Changing either drops the cached
 * shadow and announces a geometry change first, because the bounding rectangle grows by the
 * shadow's reach. paintBackdrop rebuilds the blurred shadow lazily at the next paint and draws it
 * under the rounded fill.
 */
#include "views/IconAreaItem.h"

#include "platform/ui/Images.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

// A Gaussian of this many standard deviations per shadow radius reaches about as far as the radius suggests.
constexpr qreal sigmaPerRadius = 0.5;

// How far the shadow can reach past the area on each side: twice the radius (a non-finite radius
// counts as 0, others are clamped to 0..200), plus the larger offset component, plus one. Radius
// 10 with offset (0, 3) gives 20 + 3 + 1 = 24.
qreal shadowReach(const IconAreaItem::Backdrop& backdrop)
{
    const qreal radius = std::isfinite(backdrop.shadowRadius) ? std::clamp<qreal>(backdrop.shadowRadius, 0, 200) : 0;
    return 2 * radius + std::max(std::abs(backdrop.shadowOffset.x()), std::abs(backdrop.shadowOffset.y())) + 1;
}

} // namespace

IconAreaItem::IconAreaItem(QGraphicsItem* parent)
    : QGraphicsObject(parent)
{
}

void IconAreaItem::setSize(const QSizeF& size)
{
    if (size == m_size)
        return;
    // This comes before the size changes, since boundingRect depends on it.
    prepareGeometryChange();
    m_size = size;
    m_shadow = QImage();
    setTransformOriginPoint(bounds().center());
    sizeChanged();
    update();
}

void IconAreaItem::setBackdrop(const std::optional<Backdrop>& backdrop)
{
    if (backdrop == m_backdrop)
        return;
    prepareGeometryChange();
    m_backdrop = backdrop;
    m_shadow = QImage();
    update();
}

qreal IconAreaItem::cornerRadiusForSide(qreal side)
{
    if (!(side > 0))
        return 0;
    // A side of 90 gives min(20, 45) = 20.
    return std::min(side * 2 / 9, side / 2);
}

qreal IconAreaItem::cornerRadius() const { return cornerRadiusForSide(std::min(m_size.width(), m_size.height())); }

QRectF IconAreaItem::boundingRect() const
{
    // A fill alone stays inside the area; only a shadow with positive opacity widens the bounds.
    if (!m_backdrop || m_backdrop->shadowOpacity <= 0)
        return bounds();
    const qreal reach = shadowReach(*m_backdrop);
    return bounds().adjusted(-reach, -reach, reach, reach);
}

void IconAreaItem::paintBackdrop(QPainter* painter) const
{
    if (!m_backdrop || m_size.isEmpty())
        return;
    const qreal radius = cornerRadius();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_backdrop->shadowOpacity > 0 && m_backdrop->shadowColor.isValid()) {
        if (m_shadow.isNull()) {
            // The shape's silhouette, blurred once per size and look, drawn offset below the fill.
            const qreal reach = shadowReach(*m_backdrop);
            // The mask covers the reach on every side so the blur has room to spread, and the
            // shape sits at (reach, reach) in it.
            const QRectF area = bounds().adjusted(-reach, -reach, reach, reach);
            QImage mask(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
            mask.fill(Qt::transparent);
            {
                QPainter maskPainter(&mask);
                maskPainter.setRenderHint(QPainter::Antialiasing);
                maskPainter.setPen(Qt::NoPen);
                QColor colour = m_backdrop->shadowColor;
                // The clamped opacity scales the colour's own alpha.
                colour.setAlphaF(colour.alphaF() * float(std::clamp<qreal>(m_backdrop->shadowOpacity, 0, 1)));
                maskPainter.setBrush(colour);
                maskPainter.drawRoundedRect(QRectF(QPointF(reach, reach), m_size), radius, radius);
            }
            m_shadow = Images::gaussianBlur(mask, sigmaPerRadius * m_backdrop->shadowRadius);
            m_shadowRect = area;
        }
        painter->drawImage(m_shadowRect.translated(m_backdrop->shadowOffset), m_shadow);
    }
    if (m_backdrop->fill.isValid() && m_backdrop->fill.alpha() > 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_backdrop->fill);
        painter->drawRoundedRect(bounds(), radius, radius);
    }
    painter->restore();
}

} // namespace quill

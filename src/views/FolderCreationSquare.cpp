/*
 * Draws the cue that a drop will make a folder: clear glass, painted as folder icons paint theirs,
 * centred in a fixed frame and sized by a content scale.
 */
#include "views/FolderCreationSquare.h"

#include "views/FolderIconView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quill {

FolderCreationSquare::FolderCreationSquare(const QRectF& frame, QGraphicsItem* parent)
    : QGraphicsObject(parent), m_size(frame.size()), m_glassRect(QPointF(0, 0), frame.size())
{
    setPos(frame.topLeft());
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void FolderCreationSquare::setContentScale(qreal scale)
{
    // With a 72-point frame, a scale of 0.5 gives 36-point glass at (18, 18); the 0.01 floor keeps
    // the glass from becoming empty.
    const qreal s = std::max<qreal>(0.01, scale);
    const qreal w = m_size.width() * s;
    const qreal h = m_size.height() * s;
    const QRectF glass(m_size.width() / 2 - w / 2, m_size.height() / 2 - h / 2, w, h);
    if (glass == m_glassRect)
        return;
    // The bounding rect grows with the glass, so the scene must hear of the change before the rect
    // changes.
    prepareGeometryChange();
    m_glassRect = glass;
    update();
}

qreal FolderCreationSquare::contentScale() const
{
    const qreal scale = m_glassRect.width() / std::max<qreal>(1, m_size.width());
    return std::isfinite(scale) && scale > 0 ? scale : 1;
}

QRectF FolderCreationSquare::boundingRect() const
{
    // The rim's half width around the larger of the frame and the glass.
    return QRectF(QPointF(0, 0), m_size).united(m_glassRect).adjusted(-1, -1, 1, 1);
}

void FolderCreationSquare::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    FolderIconView::paintGlass(painter, m_glassRect, glassCornerRadius());
}

} // namespace quill

/*
 * Draws one of two white vector symbols with QPainter, chosen by the name given at construction,
 * centred in the item's size and scaled by the point size. Any other name paints nothing. The
 * item's bounds are a size set from outside, and setSize calls prepareGeometryChange before
 * changing it. Mouse input is off until a click handler is set. With a handler, a left press is
 * accepted so that the item also receives the release, and the handler runs only if the release
 * lands inside the bounds.
 */
#include "views/SymbolImageView.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace quill {

namespace {

const QString magnifyingGlass = QStringLiteral("magnifyingglass");
const QString gearCircle = QStringLiteral("gear.circle");

// A lens with a handle towards the lower right, in a square of `side` centred on `centre`.
void drawMagnifyingGlass(QPainter& painter, QPointF centre, qreal side)
{
    // The lens has a radius of 0.3 of the side and sits up and to the left of the centre by 0.08
    // of the side. For side 20 the radius is 6 and the lens is at centre minus (1.6, 1.6). The pen
    // is never thinner than 1.2.
    const qreal radius = side * 0.3;
    const QPointF lens = centre + QPointF(-side * 0.08, -side * 0.08);
    QPen pen(Qt::white, std::max<qreal>(1.2, side * 0.1), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(lens, radius, radius);
    // Dividing the radius by √2 gives the x and y offsets of the rim point at 45°, so the handle
    // starts on the lens's lower-right edge. For side 20: 6 / √2 ≈ 4.24, and the handle runs from
    // lens + (4.24, 4.24) to centre + (8.4, 8.4).
    const qreal diagonal = radius / std::numbers::sqrt2;
    painter.drawLine(lens + QPointF(diagonal, diagonal), centre + QPointF(side * 0.42, side * 0.42));
}

// A ring with a gear of eight teeth inside and a hole in its middle.
void drawGearCircle(QPainter& painter, QPointF centre, qreal side)
{
    const qreal ring = side * 0.46;
    QPen pen(Qt::white, std::max<qreal>(1.0, side * 0.07));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, ring, ring);

    QPainterPath gear;
    const int teeth = 8;
    const qreal outer = side * 0.3;
    const qreal inner = side * 0.22;
    // The loop places 32 points evenly around the circle, four per tooth. Points with i % 4 of 0
    // and 1 lie on the outer radius (the tooth's flat tip), and points with 2 and 3 lie on the
    // inner radius (the gap). The segments between them form the slanted flanks.
    for (int i = 0; i < teeth * 4; ++i) {
        const qreal angle = 2 * std::numbers::pi * i / (teeth * 4);
        const qreal r = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
        const QPointF point = centre + QPointF(std::cos(angle) * r, std::sin(angle) * r);
        if (i == 0)
            gear.moveTo(point);
        else
            gear.lineTo(point);
    }
    gear.closeSubpath();
    gear.addEllipse(centre, side * 0.09, side * 0.09);
    // With the odd-even rule, the small circle inside the closed gear outline is left unfilled,
    // which makes the hole.
    gear.setFillRule(Qt::OddEvenFill);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(gear);
}

} // namespace

SymbolImageView::SymbolImageView(QString symbolName, qreal pointSize, QString accessibilityDescription,
                                 QGraphicsItem* parent)
    : QGraphicsObject(parent),
      m_symbolName(std::move(symbolName)),
      m_pointSize(pointSize),
      m_accessibilityDescription(std::move(accessibilityDescription))
{
    // Until a handler is set the item takes no buttons, so clicks reach the items below it.
    setAcceptedMouseButtons(Qt::NoButton);
}

bool SymbolImageView::hasSymbol() const
{
    return m_symbolName == magnifyingGlass || m_symbolName == gearCircle;
}

void SymbolImageView::setSize(const QSizeF& size)
{
    // Setting an equal size returns early and does not trigger a geometry change.
    if (size == m_size)
        return;
    prepareGeometryChange();
    m_size = size;
}

void SymbolImageView::setOnClicked(std::function<void()> handler)
{
    m_onClicked = std::move(handler);
    // Passing an empty function turns mouse input off again.
    setAcceptedMouseButtons(m_onClicked ? Qt::LeftButton : Qt::NoButton);
}

QRectF SymbolImageView::boundingRect() const
{
    return QRectF(QPointF(), m_size);
}

void SymbolImageView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QPointF centre(m_size.width() / 2, m_size.height() / 2);
    // Saving and restoring keeps the pen, brush and antialiasing hint from leaking to later
    // painting on the same painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_symbolName == magnifyingGlass)
        drawMagnifyingGlass(*painter, centre, m_pointSize);
    else if (m_symbolName == gearCircle)
        drawGearCircle(*painter, centre, m_pointSize);
    painter->restore();
}

void SymbolImageView::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Graphics view delivers a release only to the item that accepted the press, so accepting here
    // is what lets mouseReleaseEvent run.
    event->setAccepted(bool(m_onClicked) && event->button() == Qt::LeftButton);
}

void SymbolImageView::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // A press that is dragged off the item and released outside it does not fire the handler.
    if (m_onClicked && boundingRect().contains(event->pos()))
        m_onClicked();
}

} // namespace quill

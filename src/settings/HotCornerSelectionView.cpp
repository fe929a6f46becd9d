#include "settings/HotCornerSelectionView.h"

#include "model/LocalizedStrings.h"
#include "settings/SettingsPane.h"
#include "views/Auxiliary.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace quill {

namespace {

constexpr double squareSide = 34;

struct Corner {
    HotCornerOptions option;
    bool top;
    bool left;
};
// The order of hit testing and drawing.
constexpr std::array<Corner, 4> corners = {{
    {HotCornerOptions::topLeft, true, true},
    {HotCornerOptions::topRight, true, false},
    {HotCornerOptions::bottomLeft, false, true},
    {HotCornerOptions::bottomRight, false, false},
}};

// Everything below is in the control's upward coordinates: origin at the bottom left, y growing upwards.
QRectF squareOf(const QRectF& screen, const Corner& corner)
{
    const double x = corner.left ? screen.left() : screen.right() - squareSide;
    const double y = corner.top ? screen.bottom() - squareSide : screen.top();
    return {x, y, squareSide, squareSide};
}

// Minimum edges in, maximum edges out, as rectangle containment counts them upwards.
bool containsHalfOpen(const QRectF& rect, const QPointF& point)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top()
           && point.y() < rect.bottom();
}

// The corner's triangle: its right angle lies 4 points in from the screen's corner on both axes, its two legs,
// 21 points long, run along the screen's edges.
constexpr double triangleInset = 4;
constexpr double triangleLeg = 21;

QPointF rightAngleOf(const QRectF& screen, const Corner& corner)
{
    return {corner.left ? screen.left() + triangleInset : screen.right() - triangleInset,
            corner.top ? screen.bottom() - triangleInset : screen.top() + triangleInset};
}

// From the right angle into the screen, along both legs.
QPointF inwardOf(const Corner& corner) { return {corner.left ? 1.0 : -1.0, corner.top ? -1.0 : 1.0}; }

QPainterPath triangleOf(const QRectF& screen, const Corner& corner)
{
    const QPointF apex = rightAngleOf(screen, corner);
    const QPointF inward = inwardOf(corner);
    QPainterPath path;
    path.moveTo(apex);
    path.lineTo(apex + QPointF(inward.x() * triangleLeg, 0));
    path.lineTo(apex + QPointF(0, inward.y() * triangleLeg));
    path.closeSubpath();
    return path;
}

// The tick, upright in every corner, fills the largest square its triangle holds at the right angle (half a leg
// wide), moved half a point off the legs: so its rounded stroke stays clear of the triangle's white edge in every
// corner, also where its long stroke points at the slanted side.
QPainterPath checkMarkOf(const QRectF& screen, const Corner& corner)
{
    const QPointF apex = rightAngleOf(screen, corner);
    const QPointF inward = inwardOf(corner);
    const QRectF box = QRectF(apex + inward * 0.5, apex + inward * (0.5 + triangleLeg / 2)).normalized();
    const auto at = [&box](double fx, double fy) { return QPointF(box.x() + fx * box.width(), box.y() + fy * box.height()); };
    QPainterPath path;
    path.moveTo(at(0.18, 0.48));
    path.lineTo(at(0.42, 0.25));
    path.lineTo(at(0.82, 0.76));
    return path;
}

QColor withAlpha(QColor colour, float alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

} // namespace

HotCornerSelectionView::HotCornerSelectionView(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(LocalizedStrings::hotCorner());
    setCursor(Qt::PointingHandCursor);
}

QRectF HotCornerSelectionView::screenRect(const QSizeF& size)
{
    return QRectF(QPointF(0, 0), size).adjusted(17, 16, -17, -16);
}

std::optional<HotCornerOptions> HotCornerSelectionView::cornerAt(const QSizeF& size, const QPointF& point)
{
    const QPointF upward(point.x(), size.height() - point.y());
    const QRectF screen = screenRect(size);
    for (const Corner& corner : corners) {
        if (containsHalfOpen(squareOf(screen, corner), upward))
            return corner.option;
    }
    return std::nullopt;
}

void HotCornerSelectionView::mousePressEvent(QMouseEvent* event)
{
    const auto corner = cornerAt(size(), event->position());
    if (!corner)
        return;
    if (m_selectedCorners.contains(*corner))
        m_selectedCorners.remove(*corner);
    else
        m_selectedCorners.insert(*corner);
    update();
    emit selectionChanged();
}

void HotCornerSelectionView::paintEvent(QPaintEvent*)
{
    const QPalette& colours = palette();
    const bool dark = isDarkAppearance(colours);
    const QColor separator = textColor(colours, TextLevel::tertiary);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(0, height());
    painter.scale(1, -1);

    const QRectF bounds(0, 0, width(), height());
    const QRectF outer = bounds.adjusted(3, 3, -3, -3);
    painter.setPen(QPen(withAlpha(separator, 0.7f * separator.alphaF()), 1));
    painter.setBrush(colours.color(QPalette::Base));
    painter.drawRoundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

    const QRectF screen = screenRect(size());
    QPainterPath screenShape;
    screenShape.addRoundedRect(screen, 3, 3);
    painter.save();
    painter.setClipPath(screenShape);
    QLinearGradient gradient(screen.left(), screen.bottom(), screen.left(), screen.top());
    gradient.setColorAt(0.0, withAlpha(dark ? QColor(10, 132, 255) : QColor(0, 122, 255), 0.85f));
    gradient.setColorAt(0.5, withAlpha(dark ? QColor(64, 200, 224) : QColor(48, 176, 199), 0.55f));
    gradient.setColorAt(1.0, withAlpha(dark ? QColor(48, 209, 88) : QColor(52, 199, 89), 0.45f));
    painter.fillRect(screen, gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 71));
    const double x0 = screen.x(), y0 = screen.y(), w = screen.width(), h = screen.height();
    painter.drawEllipse(QRectF(x0 + 0.13 * w, y0 + 0.26 * h, 0.32 * w, 0.12 * h));
    painter.drawEllipse(QRectF(x0 + 0.42 * w, y0 + 0.36 * h, 0.20 * w, 0.09 * h));
    painter.restore();
    painter.setPen(QPen(separator, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(screenShape);

    for (const Corner& corner : corners) {
        const bool selected = m_selectedCorners.contains(corner.option);
        painter.setPen(QPen(selected ? QColor(Qt::white) : textColor(colours, TextLevel::tertiary), 1.5));
        painter.setBrush(selected ? colours.color(QPalette::Highlight) : colours.color(QPalette::Window));
        painter.drawPath(triangleOf(screen, corner));
        if (selected) {
            painter.setPen(QPen(Qt::white, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(checkMarkOf(screen, corner));
        }
    }
}

} // namespace quill

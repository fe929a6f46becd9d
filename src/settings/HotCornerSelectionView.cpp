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

QPainterPath triangleOf(const QRectF& screen, const Corner& corner)
{
    const double x = corner.left ? screen.left() + 4 : screen.right() - 4;
    const double y = corner.top ? screen.bottom() - 4 : screen.top() + 4;
    const double along = corner.left ? 21 : -21;
    const double down = corner.top ? -21 : 21;
    QPainterPath path;
    path.moveTo(x, y);
    path.lineTo(x + along, y);
    path.lineTo(x, y + down);
    path.closeSubpath();
    return path;
}

QPainterPath checkMarkOf(const QRectF& square)
{
    const QRectF box = square.adjusted(8, 8, -8, -8);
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
            painter.drawPath(checkMarkOf(squareOf(screen, corner)));
        }
    }
}

} // namespace quill

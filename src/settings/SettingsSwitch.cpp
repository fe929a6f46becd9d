/*
 * Paints a checkable QAbstractButton as a capsule track with a round knob, from isChecked,
 * isEnabled and hasFocus. Clicking and the checked state come from the base class.
 */
#include "settings/SettingsSwitch.h"

#include "settings/SettingsPane.h"

#include <QPainter>

namespace quill {

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it, but a click does not take the focus, so no ring appears after a mouse click.
    setFocusPolicy(Qt::TabFocus);
}

void SettingsSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps antialiased edges inside the widget.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    QColor off = textColor(palette(), TextLevel::primary);
    off.setAlphaF(0.16f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? palette().color(QPalette::Highlight) : off);
    // The opacity stays set, so a disabled switch also dims its knob and focus ring.
    if (!isEnabled())
        painter.setOpacity(0.5);
    painter.drawRoundedRect(track, radius, radius);

    // The knob is 3 px smaller than the track, leaving 1.5 px on each side. At 32 x 18 the track
    // is 31 x 17 and the knob 14 px.
    const double knob = track.height() - 3;
    const double x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    painter.setBrush(Qt::white);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
}

} // namespace quill

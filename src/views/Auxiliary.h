#pragma once

// Small colour and appearance helpers shared by the settings window, the onboarding window and the launcher.

#include "platform/ui/ColorSchemePreference.h"

#include <QColor>
#include <QEasingCurve>
#include <QImage>
#include <QPalette>
#include <QString>
#include <QStringView>

namespace quill {

// The colour of a hexadecimal RGB text ("2C2E2F") with the given alpha. Never fails: the text is read the way a
// hexadecimal number scanner reads it (leading white space skipped, an optional 0x or 0X prefix, digits up to the
// first character that is not one, overflow saturating), and only the lowest 24 bits count as red, green and blue.
// A text that does not begin with a hexadecimal number, such as "#2C2E2F", gives black.
QColor fromHexAlpha(QStringView text, qreal alpha);
QColor fromHex(QStringView text);

// Whether an appearance with this palette is a dark one: a window colour darker than mid grey is dark.
bool isDarkAppearance(const QPalette& palette);
// The desktop's light or dark preference where it publishes one, else the palette's look.
bool isDarkAppearance(const ColorSchemePreference& desktop, const QPalette& palette);
// The application's effective appearance: the session's desktop preference, else the application's palette.
bool isDarkAppearance();

// An easing along one cubic Bézier curve from (0, 0) to (1, 1) with the control points `c1` and `c2`; the common
// ease-out is (0, 0), (0.58, 1).
QEasingCurve cubicBezierEasing(QPointF c1, QPointF c2);

// The application's own icon at `pixels`: its window icon, else the generic application icon.
QImage applicationIconImage(int pixels);

// A text from outside (an application's title, a folder's name) as a tooltip that shows exactly that text: tooltips
// take text that looks like markup as rich text, so such a text is escaped into rich text showing it literally.
QString plainToolTip(const QString& text);

} // namespace quill

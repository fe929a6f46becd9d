#pragma once

// Small colour and appearance helpers shared by the settings window, the onboarding window and the launcher.

#include "platform/ui/ColorSchemePreference.h"

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

class QPainter;

namespace quill {

// The colour of a hexadecimal RGB text ("2C2E2F") with the given alpha. Never fails: the text is read the way a
// hexadecimal number scanner reads it (leading white space skipped, an optional 0x or 0X prefix, digits up to the
// first character that is not one, overflow saturating), and only the lowest 24 bits count as red, green and blue.
// A text that does not begin with a hexadecimal number, such as "#2C2E2F", gives black.
QColor fromHexAlpha(QStringView text, qreal alpha);
QColor fromHex(QStringView text);

// Whether an appearance with this palette is a dark one: a window colour darker than mid grey is dark.
bool isDarkAppearance(const QPalette& palette);
// The application's effective appearance: its palette's, the one source of every fill and text colour (the
// palette follows the desktop's preference, see followDesktopAppearance).
bool isDarkAppearance();
// The palette for the desktop's light or dark preference: `platform` itself when the desktop states none or its
// look agrees, else a palette of the preferred look that keeps the platform's accent colour.
QPalette paletteForAppearance(const QPalette& platform, std::optional<bool> prefersDark);
// From now on the application's palette follows `desktop`'s preference, starting from the platform's palette as it
// is now (Qt's palette does not follow the desktop's setting on its own).
void followDesktopAppearance(ColorSchemePreference& desktop);

// An easing along one cubic Bézier curve from (0, 0) to (1, 1) with the control points `c1` and `c2`; the common
// ease-out is (0, 0), (0.58, 1).
QEasingCurve cubicBezierEasing(QPointF c1, QPointF c2);

// The application's own icon at `pixels` (null when it is not installed), and as the window icon of every size.
QImage applicationIconImage(int pixels);
QIcon applicationIcon();

// The application's font at `pixels` and `weight`.
QFont pixelFont(int pixels, QFont::Weight weight);

// `text` laid out in at most `maxLines` lines of `width`, the last one cut at the tail with an ellipsis.
QStringList tailTruncatedLines(const QString& text, const QFont& font, int width, int maxLines);
// `text` laid out in at most `maxLines` lines of `width` so that its end always shows: the last line is cut at its
// start with an ellipsis instead, and holds as much of the text's end as fits (the system's reason after a long
// file path). A word wider than a line breaks where the line ends.
QStringList endKeepingLines(const QString& text, const QFont& font, int width, int maxLines);

// A caution sign: a rounded triangle in the caution colour of the system's warning signs with a dark exclamation
// mark, `side` wide, its top-left at `origin`.
void drawCautionSign(QPainter* painter, QPointF origin, qreal side);

// A text from outside (an application's title, a folder's name) as a tooltip that shows exactly that text: tooltips
// take text that looks like markup as rich text, so such a text is escaped into rich text showing it literally.
QString plainToolTip(const QString& text);

} // namespace quill

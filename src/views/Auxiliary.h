#pragma once

// Small colour and appearance helpers shared by the settings window, the onboarding window and the launcher.

#include <QColor>
#include <QPalette>
#include <QStringView>

namespace quill {

// The colour of a hexadecimal RGB text ("2C2E2F") with the given alpha. Never fails: the text is read the way a
// hexadecimal number scanner reads it (leading white space skipped, an optional 0x or 0X prefix, digits up to the
// first character that is not one, overflow saturating), and only the lowest 24 bits count as red, green and blue.
// A text that does not begin with a hexadecimal number, such as "#2C2E2F", gives black.
QColor fromHexAlpha(QStringView text, qreal alpha);
QColor fromHex(QStringView text);

// Whether an appearance with this palette is a dark one. Qt 6.4 offers no colour-scheme query, so the window
// colour decides: darker than mid grey is dark.
bool isDarkAppearance(const QPalette& palette);
// The application's effective appearance (its current palette).
bool isDarkAppearance();

} // namespace quill

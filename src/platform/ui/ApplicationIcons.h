#pragma once

// Reading application icons into QImage values. Everything here is safe on any thread and never touches QPixmap.

#include "platform/Bundle.h"

#include <QImage>
#include <QString>

#include <map>

namespace quill::ApplicationIcons {

// The icon file a bundle names under CFBundleIconFile, in its resources: the name as given when it has an
// extension, else the name with ".icns" or ".png" added, whichever exists first. Empty when there is none, and for
// a name that would reach outside the resources folder (a path separator or "..").
QString iconFilePath(const Bundle& bundle);

// Decodes an icon file (.icns, .png, or any other format Qt reads). Of a file with several representations, the
// smallest one at least `pixels` wide is taken, else the largest; their sizes are read first and only the chosen
// one is decoded, at most `pixels` on its longer side. Null when the file cannot be read, and for a picture
// too large for any icon (over 2048 x 2048 pixels).
QImage decode(const QString& path, int pixels);

// The main bundle's image resource `name` (a PNG, such as "loading_app"), decoded once and kept; null when the
// resource is missing or unreadable.
QImage imageNamed(const QString& name);

// The program's own icon files by their side in pixels: the PNGs named after the main bundle's identifier in the
// icon theme's folders beside the main bundle (share/icons/hicolor/<N>x<N>/apps), where the desktop finds them
// too. Empty when none is installed.
std::map<int, QString> mainBundleIconFiles();

// The program's own icon at `pixels`: of its sizes the smallest at least `pixels` wide, else the largest; null
// when none is installed.
QImage mainBundleIcon(int pixels);

} // namespace quill::ApplicationIcons

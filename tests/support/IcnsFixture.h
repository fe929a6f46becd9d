#pragma once

// Icons for tests and benchmarks: a drawn application icon, PNG pictures of one colour, and .icns files made of
// them.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>

#include <utility>

namespace quill::test {

// An application icon of `side` pixels: a rounded square of one colour inside a transparent margin.
QImage iconImage(int side, const QColor& color);

// The bytes of a PNG picture of one colour.
QByteArray pngFile(int side, const QColor& color);

// The bytes of an .icns file holding, in the given order, square representations of the given sides (16, 32, 64,
// 128, 256, 512 or 1024 pixels), each filled with its colour.
QByteArray icnsFile(const QList<std::pair<int, QColor>>& representations);

} // namespace quill::test

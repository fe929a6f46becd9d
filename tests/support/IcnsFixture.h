#pragma once

// Icons for tests and benchmarks: a drawn application icon, PNG pictures of one colour, and .icns files made of
// them.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>

#include <utility>

namespace quill::test {

// An application icon of `side` pixels: a rounded square of one colour inside a transparent margin.
QImage iconImage(int side, const QColor& color);

// The bytes of a PNG picture of one colour.
QByteArray pngFile(int side, const QColor& color);

// The bytes of an .icns file holding, in the given order, square representations of the given sides (16, 32, 64,
// 128, 256, 512 or 1024 pixels), each filled with its colour.
QByteArray icnsFile(const QList<std::pair<int, QColor>>& representations);

// The bytes of a black PNG picture of `size` pixels, one bit a pixel: 5000 x 5000 takes a few kilobytes.
QByteArray largePng(const QSize& size);

// The bytes of an .icns file holding the given elements (four-letter type, data) in order.
QByteArray icnsContainer(const QList<std::pair<QByteArray, QByteArray>>& elements);

// The data of an older, run-length compressed .icns picture ("is32": 16, "il32": 32 pixels) of one opaque colour.
QByteArray icnsRlePicture(int side, const QColor& color);

} // namespace quill::test

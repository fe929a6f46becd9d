#pragma once

// Where a top-level window of a designed size goes on its screen: at that size, centred in the screen's available
// area (without panels and docks), where the area holds it with the window manager's frame; else as large as the
// area holds, so the frame and its close button stay on screen. A minimum size larger than that gives way. Main
// thread only.

#include <QSize>

class QWidget;

namespace quill {

// Sizes and centres the window now. The frame is known only once the window manager has framed the window: at its
// first exposure the window is fitted again if its frame then reaches beyond the area.
void fitWindowIntoScreen(QWidget& window, QSize designedSize);

} // namespace quill

#pragma once

// A still picture of one item of the scene with everything it holds, as the item would draw itself at that moment:
// its own painting and its visible children's, in stacking order, with their opacities and clips. Nothing around
// or behind the item is in it. Main thread.

#include <QImage>

class QGraphicsItem;

namespace quill {

// The picture covers the item's bounding rectangle at `scale` pixels per point (its device pixel ratio); its top-left
// corner is the rectangle's. Null for an empty rectangle.
QImage pictureOfItem(QGraphicsItem& item, qreal scale);

} // namespace quill

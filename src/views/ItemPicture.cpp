/*
 * Walks an item's subtree recursively, painting each level as the scene stacks it: children that
 * stack behind first, then the item's own painting, then the remaining children. Each call carries
 * the transform from that item to the picture and the opacity accumulated so far.
 */
#include "views/ItemPicture.h"

#include <QGraphicsItem>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace quill {

namespace {

bool drawsBehindParent(const QGraphicsItem& child)
{
    // Either the flag or a negative z value draws a child before its parent's own painting.
    return (child.flags() & QGraphicsItem::ItemStacksBehindParent) || child.zValue() < 0;
}

void paintTree(QPainter& painter, QGraphicsItem& item, const QTransform& toPicture, qreal opacity)
{
    const auto children = item.childItems(); // in stacking order
    const bool clipsChildren = item.flags() & QGraphicsItem::ItemClipsChildrenToShape;
    const bool clipsSelf = item.flags() & QGraphicsItem::ItemClipsToShape;
    const auto paintChildren = [&](bool behind) {
        painter.save();
        // A parent that clips itself or its children to its shape clips its children too,
        // intersected in the parent's coordinates and undone by restore.
        if (clipsChildren || clipsSelf) {
            painter.setTransform(toPicture);
            painter.setClipPath(item.shape(), Qt::IntersectClip);
        }
        for (QGraphicsItem* child : children) {
            if (drawsBehindParent(*child) != behind || !child->isVisible() || child->opacity() <= 0)
                continue;
            const qreal childOpacity =
                (child->flags() & QGraphicsItem::ItemIgnoresParentOpacity) ? child->opacity() : opacity * child->opacity();
            paintTree(painter, *child, child->itemTransform(&item) * toPicture, childOpacity);
        }
        painter.restore();
    };

    paintChildren(true);
    if (!(item.flags() & QGraphicsItem::ItemHasNoContents)) {
        painter.save();
        painter.setTransform(toPicture);
        painter.setOpacity(opacity);
        if (clipsSelf)
            painter.setClipPath(item.shape(), Qt::IntersectClip);
        QStyleOptionGraphicsItem option;
        option.exposedRect = item.boundingRect();
        option.rect = option.exposedRect.toAlignedRect();
        item.paint(&painter, &option, nullptr);
        painter.restore();
    }
    paintChildren(false);
}

} // namespace

QImage pictureOfItem(QGraphicsItem& item, qreal scale)
{
    const QRectF bounds = item.boundingRect();
    if (bounds.isEmpty() || !(scale > 0))
        return {};
    // Pixels are rounded up: a 10.5 point width at scale 1.5 is 15.75, so the picture is 16 pixels
    // wide.
    QImage picture(QSize(int(std::ceil(bounds.width() * scale)), int(std::ceil(bounds.height() * scale))),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Shifting by the negated top-left puts the bounding rectangle's corner at the picture's
    // origin.
    paintTree(painter, item, QTransform::fromTranslate(-bounds.left(), -bounds.top()), 1);
    return picture;
}

} // namespace quill

#include "launcher/PageSnapshot.h"

#include "platform/ui/CollectionView.h"
#include "views/ItemPicture.h"

#include <QGraphicsPixmapItem>
#include <QPixmap>

#include <algorithm>

namespace quill {

PageSnapshotView::PageSnapshotView(QSizeF size, QGraphicsItem* parent)
    : QGraphicsObject(parent), m_size(size)
{
    // The pixmap children carry all the pixels, so paint stays empty.
    setFlag(ItemHasNoContents);
    setAcceptedMouseButtons(Qt::NoButton);
}

QRectF PageSnapshotView::boundingRect() const
{
    return QRectF(QPointF(), m_size);
}

void PageSnapshotView::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*)
{
}

void translateHorizontally(QGraphicsItem* item, qreal x)
{
    // Replaces any earlier transform rather than adding to it.
    item->setTransform(QTransform::fromTranslate(x, 0));
}

PageSnapshotView* buildPageSnapshot(CollectionView& grid, qreal scale)
{
    QGraphicsItem* superview = grid.parentItem();
    if (!superview)
        return nullptr;
    auto* snapshot = new PageSnapshotView(grid.size(), superview);
    snapshot->setPos(grid.pos());
    snapshot->setZValue(grid.zValue());
    // Above the grid and nothing else: just in front of it among its siblings.
    const auto siblings = superview->childItems();
    const auto after = std::find(siblings.begin(), siblings.end(), &grid) + 1;
    for (auto sibling = after; sibling != siblings.end(); ++sibling) {
        if (*sibling != snapshot && (*sibling)->zValue() == grid.zValue()) {
            snapshot->stackBefore(*sibling);
            break;
        }
    }

    for (CollectionViewCell* cell : grid.visibleCells()) {
        const QRectF bounds = cell->boundingRect();
        if (!cell->isVisible() || cell->opacity() <= 0.01 || bounds.isEmpty())
            continue;
        const QImage picture = pictureOfItem(*cell, scale);
        if (picture.isNull())
            continue;
        auto* still = new QGraphicsPixmapItem(QPixmap::fromImage(picture), snapshot);
        still->setAcceptedMouseButtons(Qt::NoButton);
        // Where the cell stands in the grid, without the grid's own translation.
        still->setPos(cell->pos() + bounds.topLeft());
        // The picture keeps the cell's own transparency.
        still->setOpacity(cell->opacity());
    }
    return snapshot;
}

} // namespace quill

#pragma once

// The old page of a page transition, made of still pictures: one per visible cell of the grid at the cell's place,
// in an item that covers the grid and stands above it while the new page slides in. Only the cells are pictured,
// never what lies behind the grid. The snapshot takes no mouse buttons, so clicks go through it.

#include <QGraphicsObject>

namespace quill {

class CollectionView;

class PageSnapshotView : public QGraphicsObject {
    Q_OBJECT

public:
    explicit PageSnapshotView(QSizeF size, QGraphicsItem* parent = nullptr);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QSizeF m_size;
};

// Every move of a paged grid: a pure horizontal translation of the item to `x`.
void translateHorizontally(QGraphicsItem* item, qreal x);

// A snapshot of the cells `grid` shows now, at `scale` pixels per point, placed over the grid in its parent and
// stacked above it. Cells that are hidden, nearly transparent (alpha at most 0.01) or empty are left out. Null when
// the grid has no parent.
PageSnapshotView* buildPageSnapshot(CollectionView& grid, qreal scale);

} // namespace quill

#pragma once

// A grid of cells on the graphics scene: a flow layout with a fixed pitch, cells per index path that are reused,
// hit testing by layout frames, a single selection that tells whether the mouse or the keyboard made it, and a
// translation per cell for glides. The items a view shows come from a data source; what the user does to them
// goes to a delegate. Subclasses refine the event handling by overriding the mouse and key handlers and calling
// this class's handlers for whatever they pass on.

#include <QGraphicsObject>
#include <QHash>
#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quill {

struct IndexPath {
    int section = 0;
    int item = 0;

    friend bool operator==(const IndexPath&, const IndexPath&) = default;
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

inline size_t qHash(const IndexPath& path, size_t seed = 0) noexcept
{
    return qHashMulti(seed, path.section, path.item);
}

enum class SelectionCause { Mouse, Keyboard };

// Item size, the smallest gaps between items and between lines, and the insets of every section. Items flow
// left to right, then top to bottom. Full rows are justified: the space a row leaves over is shared among its
// gaps, and every row, a partial last one included, uses that same pitch.
struct CollectionViewFlowLayout {
    QSizeF itemSize{50, 50};
    qreal minimumInteritemSpacing = 10;
    qreal minimumLineSpacing = 10;
    QMarginsF sectionInset;

    // Columns that fit into `width`, at least one. Metrics computed to fill a row exactly must not lose a
    // column to rounding, so a row that misses by a tiny fraction of a point still counts as fitting.
    int columnCount(qreal width) const;
    // Horizontal distance between the left edges of neighbouring items in a view of `width`.
    qreal columnPitch(qreal width) const;
    // Frame of the item at `index` of a section whose top edge (above its inset) is at `sectionTop`.
    QRectF frameForItem(int index, qreal width, qreal sectionTop = 0) const;
    // Height of a section with `count` items, insets included.
    qreal sectionHeight(int count, qreal width) const;

    friend bool operator==(const CollectionViewFlowLayout&, const CollectionViewFlowLayout&) = default;
};

class CollectionView;

// One cell of a collection view. Cells do not take mouse buttons themselves: presses on them reach the view,
// which decides by layout frames, so a cell drawn fully transparent is still hit like any other. Children of a
// cell (buttons) may take presses of their own.
class CollectionViewCell : public QGraphicsObject {
    Q_OBJECT

public:
    explicit CollectionViewCell(QGraphicsItem* parent = nullptr);

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    // The index path the cell shows; absent while it waits for reuse.
    std::optional<IndexPath> indexPath() const { return m_indexPath; }
    CollectionView* collectionView() const;

    QSizeF size() const { return m_size; }
    void setSize(const QSizeF& size);

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);

    // An offset from the cell's place in the layout, for glides; the layout never changes it.
    QPointF translation() const { return m_translation; }
    void setTranslation(const QPointF& offset);

    // Called before a waiting cell is handed out again: return to an empty state.
    virtual void prepareForReuse();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    // Called after the size changed, to place the cell's children.
    virtual void layoutContents() {}

private:
    friend class CollectionView;
    QString m_reuseIdentifier;
    std::optional<IndexPath> m_indexPath;
    QSizeF m_size;
    QPointF m_translation;
    bool m_selected = false;
};

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSections(CollectionView&) { return 1; }
    virtual int numberOfItems(CollectionView& view, int section) = 0;
    // Returns a cell for the index path, normally one from `view.makeCell`. Null leaves the place empty.
    virtual CollectionViewCell* cellForItem(CollectionView& view, const IndexPath& indexPath) = 0;
};

class CollectionViewDelegate {
public:
    virtual ~CollectionViewDelegate() = default;
    // The user changed the selection. Changes made through the view's select and deselect operations are not
    // reported. The delegate may change the selection again from inside these calls.
    virtual void didSelectItems(CollectionView&, const QList<IndexPath>&, SelectionCause) {}
    virtual void didDeselectItems(CollectionView&, const QList<IndexPath>&, SelectionCause) {}

    // Item drags: a left press on an item followed by a move past the drag distance starts one when the
    // delegate allows it. The view keeps the mouse until release and reports positions in scene coordinates.
    virtual bool canDragItems(CollectionView&, const QList<IndexPath>&) { return false; }
    virtual void draggingSessionBegan(CollectionView&, const IndexPath&, const QPointF& /*scenePos*/) {}
    virtual void draggingSessionMoved(CollectionView&, const QPointF& /*scenePos*/) {}
    virtual void draggingSessionEnded(CollectionView&, const QPointF& /*scenePos*/) {}
};

// What happened to one cell in an insert, delete or move: the frames are in the view's coordinates.
struct CollectionViewCellMove {
    CollectionViewCell* cell = nullptr;
    QRectF from;
    QRectF to;
};

class CollectionView : public QGraphicsObject {
    Q_OBJECT

public:
    using CellFactory = std::function<CollectionViewCell*()>;
    // Called once per insert, delete or move with the surviving cells that changed place; the cells already
    // stand at their new frames, so a glide starts them at `from - to` with `setTranslation` and runs to zero.
    using MoveAnimator = std::function<void(const QList<CollectionViewCellMove>&)>;

    explicit CollectionView(QGraphicsItem* parent = nullptr);
    ~CollectionView() override;

    // The view's size; its bounds are (0, 0, width, height). Items outside the bounds have no cell.
    QSizeF size() const { return m_size; }
    void setSize(const QSizeF& size);

    const CollectionViewFlowLayout& flowLayout() const { return m_layout; }
    void setFlowLayout(const CollectionViewFlowLayout& layout);
    // Places the cells again after the bounds or the layout changed; cells keep their content.
    void invalidateLayout();

    // Both are held weakly in spirit: the owner clears them before it goes away.
    void setDataSource(CollectionViewDataSource* dataSource) { m_dataSource = dataSource; }
    CollectionViewDataSource* dataSource() const { return m_dataSource; }
    void setDelegate(CollectionViewDelegate* delegate) { m_delegate = delegate; }
    CollectionViewDelegate* delegate() const { return m_delegate; }

    void registerCellClass(const QString& reuseIdentifier, CellFactory factory);
    // A waiting cell of that identifier, prepared for reuse, or a new one, laid out at the index path's frame when
    // the path is one of the view's items. Null for an unregistered identifier.
    CollectionViewCell* makeCell(const QString& reuseIdentifier, const IndexPath& indexPath);

    // Asks the data source again for everything. The selection is cleared.
    void reloadData();
    // Asks the data source again for the cells of these items; the selection stays.
    void reloadItems(const QList<IndexPath>& indexPaths);
    // The data source already reflects the change; the view renumbers its cells and the selection.
    void insertItems(const QList<IndexPath>& indexPaths);
    void deleteItems(const QList<IndexPath>& indexPaths);
    void moveItem(const IndexPath& from, const IndexPath& to);
    void setMoveAnimator(MoveAnimator animator) { m_moveAnimator = std::move(animator); }

    int numberOfSections() const { return int(m_counts.size()); }
    int numberOfItems(int section) const;

    QList<CollectionViewCell*> visibleCells() const;
    QList<IndexPath> indexPathsForVisibleItems() const;
    CollectionViewCell* cellForItem(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell) const;

    // Hit test by layout frames (half-open: a frame holds its left and top edges, not its right and bottom).
    std::optional<IndexPath> indexPathForItemAt(const QPointF& point) const;
    // Frames from the layout; absent for an index path that does not exist.
    std::optional<QRectF> frameForItem(const IndexPath& indexPath) const;
    std::optional<QRectF> sceneFrameForItem(const IndexPath& indexPath) const;

    // Single selection.
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool selectable);
    QList<IndexPath> selectedIndexPaths() const;
    void selectItem(const IndexPath& indexPath);
    void deselectItems(const QList<IndexPath>& indexPaths);
    void deselectAll();

    // Tells the view that the pointer of an item drag left its area. Drags from this view report it on their
    // own; the owner of a drag that came from elsewhere calls it.
    virtual void draggingExited();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    // The view's own handling: a left press on an item selects it (cause mouse) and tracks a possible item
    // drag; a left press on empty area clears the selection; other buttons are not taken. Arrow keys move the
    // selection (cause keyboard); other keys are not taken.
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Losing the mouse in the middle of an item drag (a popup, the window going away) ends the drag where the
    // pointer was last seen, so whoever follows it is never left with a drag that has no end.
    bool sceneEvent(QEvent* event) override;

    // An item drag from this view is about to begin.
    virtual void dragSessionWillBegin(const IndexPath&) {}
    bool isTrackingItemDrag() const { return m_dragging; }

private:
    struct Section {
        qreal top = 0;
        int count = 0;
    };
    void recomputeSections();
    void tile();
    void layoutCell(CollectionViewCell* cell, const IndexPath& path);
    void placeCell(CollectionViewCell* cell, const IndexPath& path);
    void requestCell(const IndexPath& path);
    void recycle(CollectionViewCell* cell);
    bool isValid(const IndexPath& path) const;
    bool isVisible(const IndexPath& path) const;
    void reloadCounts();
    void applyMoves(const QHash<IndexPath, IndexPath>& renumbered, const QList<IndexPath>& removed);
    void userSelect(const IndexPath& path, SelectionCause cause);
    void userDeselectAll(SelectionCause cause);

    QSizeF m_size;
    CollectionViewFlowLayout m_layout;
    CollectionViewDataSource* m_dataSource = nullptr;
    CollectionViewDelegate* m_delegate = nullptr;
    QHash<QString, CellFactory> m_factories;
    QHash<QString, QList<CollectionViewCell*>> m_reusePool;
    QHash<IndexPath, CollectionViewCell*> m_cells;
    std::vector<int> m_counts;
    std::vector<Section> m_sections;
    MoveAnimator m_moveAnimator;
    bool m_selectable = false;
    std::optional<IndexPath> m_selected;

    // Item drag tracking of the current left press.
    std::optional<IndexPath> m_pressPath;
    QPointF m_pressScenePos;
    QPointF m_lastDragScenePos;
    bool m_dragging = false;
    bool m_dragInside = false;
};

} // namespace quill

/*
 * Lays out the items of a sectioned grid and keeps a graphics cell only for each item whose frame
 * falls inside the view's own bounds. A flow layout turns an item index, the view's width and a
 * section's top into a frame. The item counts come from the data source, section tops are stacked
 * from them, and tile() then recycles, requests and places cells in that order. Cells are pooled
 * by reuse identifier for makeCell to hand out again. The view also holds at most one selected
 * item, turns mouse presses and drags into delegate calls, and after insertions, deletions or a
 * move it renumbers its cells and reports their old and new frames to the move animator.
 */
#include "platform/ui/CollectionView.h"

#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineF>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

// Metrics are computed so that a row fills the width exactly (insets + items + gaps == width); the sums come
// out a hair short now and then, and a lost column would reflow the whole page.
constexpr qreal kFitTolerance = 0.001;
// Caps the column count before it is converted to int, so a huge width over a tiny pitch cannot
// overflow.
constexpr qreal kMaxColumns = 1.0e6;

qreal finiteOr(qreal value, qreal fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// Half-open, as hit tests on item frames are: the left and top edges belong to the frame, the right and bottom
// edges to whatever follows.
bool containsHalfOpen(const QRectF& frame, const QPointF& point)
{
    // Two frames that touch at x = 100 do not both claim a point at x = 100: only the frame to the
    // right gets it.
    return point.x() >= frame.left() && point.x() < frame.right() && point.y() >= frame.top()
        && point.y() < frame.bottom();
}

} // namespace

// ---- CollectionViewFlowLayout

int CollectionViewFlowLayout::columnCount(qreal width) const
{
    const qreal available = finiteOr(width - sectionInset.left() - sectionInset.right(), 0);
    const qreal spacing = std::max<qreal>(finiteOr(minimumInteritemSpacing, 0), 0);
    const qreal pitch = finiteOr(itemSize.width(), 0) + spacing;
    if (!(pitch > 0))
        return 1;
    // n items with n - 1 gaps fit when n * w + (n - 1) * s <= available, which is n <= (available
    // + s) / (w + s). With width 500, insets of 10, items 100 wide and spacing 20: (480 + 20) /
    // 120 = 4.17, so 4 columns.
    const qreal columns = std::floor((available + spacing + kFitTolerance) / pitch);
    // At least one column even when a single item is wider than the space, so the division and
    // modulo in frameForItem never see zero.
    return int(std::clamp<qreal>(finiteOr(columns, 1), 1, kMaxColumns));
}

qreal CollectionViewFlowLayout::columnPitch(qreal width) const
{
    const int columns = columnCount(width);
    const qreal itemWidth = finiteOr(itemSize.width(), 0);
    const qreal spacing = std::max<qreal>(finiteOr(minimumInteritemSpacing, 0), 0);
    if (columns < 2)
        return itemWidth + spacing;
    const qreal available = finiteOr(width - sectionInset.left() - sectionInset.right(), 0);
    // Justified: the row's leftover space goes into its gaps. Within the fit tolerance this may come out a
    // hair below the minimum spacing, which keeps an exactly computed row inside its insets.
    return itemWidth + (available - columns * itemWidth) / (columns - 1);
}

QRectF CollectionViewFlowLayout::frameForItem(int index, qreal width, qreal sectionTop) const
{
    const int columns = columnCount(width);
    // Row-major order: with 4 columns, index 5 is row 1, column 1.
    const int row = index / columns;
    const int column = index % columns;
    const qreal lineHeight = itemSize.height() + minimumLineSpacing;
    return QRectF(sectionInset.left() + column * columnPitch(width), sectionTop + sectionInset.top() + row * lineHeight,
                  itemSize.width(), itemSize.height());
}

qreal CollectionViewFlowLayout::sectionHeight(int count, qreal width) const
{
    const int columns = columnCount(width);
    // Rounds up: 5 items in 4 columns make 2 rows, which need one line spacing between them. An
    // empty section still takes the height of its insets.
    const int rows = count > 0 ? (count + columns - 1) / columns : 0;
    return sectionInset.top() + sectionInset.bottom() + rows * itemSize.height()
        + std::max(rows - 1, 0) * minimumLineSpacing;
}

// ---- CollectionViewCell

CollectionViewCell::CollectionViewCell(QGraphicsItem* parent) : QGraphicsObject(parent)
{
    // Cells take no mouse buttons, so presses reach the view, which does its own hit test through
    // indexPathForItemAt.
    setAcceptedMouseButtons(Qt::NoButton);
}

CollectionView* CollectionViewCell::collectionView() const
{
    return qobject_cast<CollectionView*>(parentObject());
}

void CollectionViewCell::setSize(const QSizeF& size)
{
    if (size == m_size)
        return;
    // boundingRect follows m_size, so the scene has to be told before the size changes.
    // layoutContents runs only on a real change.
    prepareGeometryChange();
    m_size = size;
    layoutContents();
}

void CollectionViewCell::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void CollectionViewCell::setTranslation(const QPointF& offset)
{
    m_translation = offset;
    // The offset is applied as a transform, so pos() stays the layout frame. recycle resets it to
    // zero.
    setTransform(QTransform::fromTranslate(offset.x(), offset.y()));
}

void CollectionViewCell::prepareForReuse() {}

QRectF CollectionViewCell::boundingRect() const
{
    return QRectF(QPointF(), m_size);
}

void CollectionViewCell::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

// ---- CollectionView

CollectionView::CollectionView(QGraphicsItem* parent) : QGraphicsObject(parent)
{
    // Focusable so that the arrow keys reach keyPressEvent. It draws nothing itself; the cells are
    // its child items.
    setFlag(ItemIsFocusable);
    setFlag(ItemHasNoContents);
}

CollectionView::~CollectionView() = default;

void CollectionView::setSize(const QSizeF& size)
{
    if (size == m_size)
        return;
    prepareGeometryChange();
    m_size = size;
    // A new width can change the column count, and so every frame and every section top.
    invalidateLayout();
}

void CollectionView::setFlowLayout(const CollectionViewFlowLayout& layout)
{
    if (layout == m_layout)
        return;
    m_layout = layout;
    invalidateLayout();
}

void CollectionView::invalidateLayout()
{
    // Uses the cached counts and does not ask the data source again.
    recomputeSections();
    tile();
}

void CollectionView::registerCellClass(const QString& reuseIdentifier, CellFactory factory)
{
    m_factories.insert(reuseIdentifier, std::move(factory));
}

CollectionViewCell* CollectionView::makeCell(const QString& reuseIdentifier, const IndexPath& indexPath)
{
    CollectionViewCell* cell = nullptr;
    auto& pool = m_reusePool[reuseIdentifier];
    if (!pool.isEmpty()) {
        // A pooled cell is already parented and hidden. It becomes visible only once requestCell
        // takes it.
        cell = pool.takeLast();
        cell->prepareForReuse();
    } else {
        const auto factory = m_factories.value(reuseIdentifier);
        // Without a registered factory, or when the factory makes nothing, there is no cell, and
        // the data source gets null.
        if (!factory)
            return nullptr;
        cell = factory();
        if (!cell)
            return nullptr;
        cell->m_reuseIdentifier = reuseIdentifier;
        cell->setParentItem(this);
    }
    // Only the path is recorded here. The cell enters m_cells when the data source returns it to
    // requestCell.
    cell->m_indexPath = indexPath;
    // Laid out before the data source configures it, so that what the cell draws for its content (a folder's
    // mosaic, its title) is made once, for its real size.
    if (isValid(indexPath))
        layoutCell(cell, indexPath);
    return cell;
}

void CollectionView::reloadCounts()
{
    m_counts.clear();
    if (!m_dataSource)
        return;
    // Negative counts from the data source count as zero. Without a data source there are no
    // sections at all.
    const int sections = std::max(m_dataSource->numberOfSections(*this), 0);
    m_counts.reserve(size_t(sections));
    for (int s = 0; s < sections; ++s)
        m_counts.push_back(std::max(m_dataSource->numberOfItems(*this, s), 0));
}

void CollectionView::recomputeSections()
{
    m_sections.clear();
    m_sections.reserve(m_counts.size());
    qreal top = 0;
    for (int count : m_counts) {
        m_sections.push_back({top, count});
        // Each section starts where the one before it ends. This relies on m_counts, so
        // reloadCounts has to come first.
        top += m_layout.sectionHeight(count, m_size.width());
    }
}

void CollectionView::reloadData()
{
    for (auto* cell : std::as_const(m_cells))
        recycle(cell);
    m_cells.clear();
    // Selection and press are dropped without any delegate call.
    m_selected.reset();
    m_pressPath.reset();
    reloadCounts();
    recomputeSections();
    tile();
}

void CollectionView::reloadItems(const QList<IndexPath>& indexPaths)
{
    for (const auto& path : indexPaths) {
        // Only the cells are dropped; counts are not reloaded. tile() then asks the data source
        // again for those items that are still visible.
        if (auto* cell = m_cells.take(path))
            recycle(cell);
    }
    tile();
}

bool CollectionView::isValid(const IndexPath& path) const
{
    // Checked against m_sections, so it reflects the counts as of the last recomputeSections.
    return path.section >= 0 && path.section < int(m_sections.size()) && path.item >= 0
        && path.item < m_sections[size_t(path.section)].count;
}

bool CollectionView::isVisible(const IndexPath& path) const
{
    const auto frame = frameForItem(path);
    // Visible here means the frame meets the view's own rectangle from (0,0) to m_size.
    return frame && frame->intersects(boundingRect());
}

int CollectionView::numberOfItems(int section) const
{
    return section >= 0 && section < int(m_counts.size()) ? m_counts[size_t(section)] : 0;
}

void CollectionView::recycle(CollectionViewCell* cell)
{
    // recycle does not remove the cell from m_cells; every caller erases or replaces the entry
    // itself.
    cell->m_indexPath.reset();
    if (cell->m_selected)
        cell->setSelected(false);
    cell->setTranslation({});
    cell->setVisible(false);
    // Only cells whose identifier has a factory go back to a pool. Any other cell is deleted
    // later.
    if (m_factories.contains(cell->m_reuseIdentifier))
        m_reusePool[cell->m_reuseIdentifier].append(cell);
    else
        cell->deleteLater(); // not ours to reuse; it may be inside one of its own handlers right now
}

void CollectionView::requestCell(const IndexPath& path)
{
    if (!m_dataSource)
        return;
    auto* cell = m_dataSource->cellForItem(*this, path);
    if (!cell)
        return;
    if (cell->parentItem() != this)
        cell->setParentItem(this);
    // A pooled cell that the data source hands out is taken off its pool, so it cannot be handed
    // out a second time.
    for (auto& pool : m_reusePool)
        pool.removeOne(cell);
    cell->m_indexPath = path;
    m_cells.insert(path, cell);
    cell->setVisible(true);
}

void CollectionView::layoutCell(CollectionViewCell* cell, const IndexPath& path)
{
    // The path must be valid, because m_sections is indexed without a check.
    const auto frame = m_layout.frameForItem(path.item, m_size.width(), m_sections[size_t(path.section)].top);
    cell->setPos(frame.topLeft());
    cell->setSize(frame.size());
}

void CollectionView::placeCell(CollectionViewCell* cell, const IndexPath& path)
{
    layoutCell(cell, path);
    const bool selected = m_selected == path;
    if (cell->m_selected != selected)
        cell->setSelected(selected);
}

void CollectionView::tile()
{
    // Three passes in order: drop cells whose path became invalid or that left the bounds, request
    // cells for visible items that have none, then place every cell, new ones included, so that
    // each one's selection state matches m_selected.
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        if (!isValid(it.key()) || !isVisible(it.key())) {
            recycle(it.value());
            it = m_cells.erase(it);
        } else {
            ++it;
        }
    }
    for (int s = 0; s < int(m_sections.size()); ++s) {
        // Walks every item of every section, so the cost grows with the total item count, not with
        // the number of visible items.
        for (int i = 0; i < m_sections[size_t(s)].count; ++i) {
            const IndexPath path{s, i};
            if (!m_cells.contains(path) && isVisible(path))
                requestCell(path);
        }
    }
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
        placeCell(it.value(), it.key());
}

void CollectionView::applyMoves(const QHash<IndexPath, IndexPath>& renumbered, const QList<IndexPath>& removed)
{
    auto map = [&](const IndexPath& path) -> std::optional<IndexPath> {
        if (removed.contains(path))
            return std::nullopt;
        return renumbered.value(path, path);
    };

    QHash<CollectionViewCell*, QRectF> before;
    // Old frames have to be read before the sections are recomputed, because frameForItem uses the
    // current section tops.
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
        before.insert(it.value(), *frameForItem(it.key()));

    // The data source must already reflect the change, since the new counts are read from it here.
    reloadCounts();
    recomputeSections();

    QHash<IndexPath, CollectionViewCell*> cells;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        const auto path = map(it.key());
        // When two cells map to the same path, the one met first in hash order keeps it and the
        // other is recycled.
        if (path && isValid(*path) && !cells.contains(*path)) {
            it.value()->m_indexPath = *path;
            cells.insert(*path, it.value());
        } else {
            recycle(it.value());
        }
    }
    m_cells = cells;
    if (m_selected) {
        // A selected item that was removed, or whose new path is invalid, is no longer selected.
        m_selected = map(*m_selected);
        if (m_selected && !isValid(*m_selected))
            m_selected.reset();
    }
    if (m_pressPath)
        m_pressPath = map(*m_pressPath);

    // Places moved cells at their new frames and creates cells for items that came into view.
    tile();

    QList<CollectionViewCellMove> moves;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        const auto old = before.constFind(it.value());
        // Cells made by tile() have no old frame and are not animated.
        if (old == before.cend())
            continue;
        const QRectF now = *frameForItem(it.key());
        if (now != *old)
            moves.append({it.value(), *old, now});
    }
    std::sort(moves.begin(), moves.end(), [](const auto& a, const auto& b) {
        return *a.cell->m_indexPath < *b.cell->m_indexPath;
    });
    // The cells already sit at their new frames; the animator gets each moved cell's old and new
    // frame, ordered by the new path.
    if (m_moveAnimator && !moves.isEmpty())
        m_moveAnimator(moves);
}

void CollectionView::insertItems(const QList<IndexPath>& indexPaths)
{
    // Inserted positions are in the new numbering; an old item moves down by every insertion at or before
    // its (growing) new index.
    QList<IndexPath> inserted = indexPaths;
    // Sorted so that an insertion that comes earlier advances target before later ones are
    // compared. Inserting at 1 and 3 in a section of 3 sends old item 1 to 2 and old item 2 to 4.
    std::sort(inserted.begin(), inserted.end());
    QHash<IndexPath, IndexPath> renumbered;
    for (int s = 0; s < int(m_counts.size()); ++s) {
        for (int i = 0; i < m_counts[size_t(s)]; ++i) {
            int target = i;
            for (const auto& p : inserted) {
                if (p.section == s && p.item <= target)
                    ++target;
            }
            if (target != i)
                renumbered.insert({s, i}, {s, target});
        }
    }
    applyMoves(renumbered, {});
}

void CollectionView::deleteItems(const QList<IndexPath>& indexPaths)
{
    QHash<IndexPath, IndexPath> renumbered;
    for (int s = 0; s < int(m_counts.size()); ++s) {
        int removedBefore = 0;
        for (int i = 0; i < m_counts[size_t(s)]; ++i) {
            // Paths are in the old numbering. Deleting 1 and 3 out of 5 sends item 2 to 1 and item
            // 4 to 2, and the deleted paths are passed as removed so their cells are recycled.
            if (indexPaths.contains(IndexPath{s, i}))
                ++removedBefore;
            else if (removedBefore > 0)
                renumbered.insert({s, i}, {s, i - removedBefore});
        }
    }
    applyMoves(renumbered, indexPaths);
}

void CollectionView::moveItem(const IndexPath& from, const IndexPath& to)
{
    QHash<IndexPath, IndexPath> renumbered;
    renumbered.insert(from, to);
    for (int s = 0; s < int(m_counts.size()); ++s) {
        for (int i = 0; i < m_counts[size_t(s)]; ++i) {
            const IndexPath old{s, i};
            if (old == from)
                continue;
            IndexPath path = old;
            // Renumbers as a removal at `from` followed by an insertion at `to`. Moving item 1 to
            // 3 in a section of 5 sends 2 to 1, 3 to 2 and 1 to 3, and leaves 4 where it is.
            if (path.section == from.section && path.item > from.item)
                --path.item;
            if (path.section == to.section && path.item >= to.item)
                ++path.item;
            if (path != old)
                renumbered.insert(old, path);
        }
    }
    applyMoves(renumbered, {});
}

QList<CollectionViewCell*> CollectionView::visibleCells() const
{
    QList<CollectionViewCell*> cells;
    for (const auto& path : indexPathsForVisibleItems())
        cells.append(m_cells.value(path));
    return cells;
}

QList<IndexPath> CollectionView::indexPathsForVisibleItems() const
{
    QList<IndexPath> paths = m_cells.keys();
    std::sort(paths.begin(), paths.end());
    return paths;
}

CollectionViewCell* CollectionView::cellForItem(const IndexPath& indexPath) const
{
    return m_cells.value(indexPath);
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) const
{
    // A cell that is pooled, or whose recorded path is now held by another cell, has no index
    // path.
    if (!cell || !cell->m_indexPath || m_cells.value(*cell->m_indexPath) != cell)
        return std::nullopt;
    return cell->m_indexPath;
}

std::optional<IndexPath> CollectionView::indexPathForItemAt(const QPointF& point) const
{
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const auto& section = m_sections[size_t(s)];
        const qreal height = m_layout.sectionHeight(section.count, m_size.width());
        // Whole sections outside the point's y are skipped. Inside one, the items are scanned in
        // turn, and gaps and insets give no path.
        if (point.y() < section.top || point.y() >= section.top + height)
            continue;
        for (int i = 0; i < section.count; ++i) {
            if (containsHalfOpen(m_layout.frameForItem(i, m_size.width(), section.top), point))
                return IndexPath{s, i};
        }
    }
    return std::nullopt;
}

std::optional<QRectF> CollectionView::frameForItem(const IndexPath& indexPath) const
{
    if (!isValid(indexPath))
        return std::nullopt;
    return m_layout.frameForItem(indexPath.item, m_size.width(), m_sections[size_t(indexPath.section)].top);
}

std::optional<QRectF> CollectionView::sceneFrameForItem(const IndexPath& indexPath) const
{
    const auto frame = frameForItem(indexPath);
    if (!frame)
        return std::nullopt;
    // Mapped from the layout frame, so a cell's own translation is not included.
    return mapRectToScene(*frame);
}

// ---- Selection

void CollectionView::setSelectable(bool selectable)
{
    m_selectable = selectable;
    // Deselects without telling the delegate.
    if (!selectable)
        deselectAll();
}

QList<IndexPath> CollectionView::selectedIndexPaths() const
{
    return m_selected ? QList<IndexPath>{*m_selected} : QList<IndexPath>{};
}

void CollectionView::selectItem(const IndexPath& indexPath)
{
    // A programmatic selection: the delegate is not called. It does nothing when selection is off
    // or the path is invalid.
    if (!m_selectable || !isValid(indexPath))
        return;
    if (m_selected)
        if (auto* cell = m_cells.value(*m_selected))
            cell->setSelected(false);
    m_selected = indexPath;
    if (auto* cell = m_cells.value(indexPath))
        cell->setSelected(true);
}

void CollectionView::deselectItems(const QList<IndexPath>& indexPaths)
{
    if (m_selected && indexPaths.contains(*m_selected))
        deselectAll();
}

void CollectionView::deselectAll()
{
    if (!m_selected)
        return;
    if (auto* cell = m_cells.value(*m_selected))
        cell->setSelected(false);
    m_selected.reset();
}

void CollectionView::userSelect(const IndexPath& path, SelectionCause cause)
{
    // Choosing the item that is already selected makes no delegate calls.
    if (!m_selectable || !isValid(path) || m_selected == path)
        return;
    const auto previous = m_selected;
    selectItem(path);
    // The deselect handler may destroy the view; the pointer keeps the select call from reaching a
    // dead object.
    QPointer<CollectionView> self(this);
    if (previous && m_delegate)
        m_delegate->didDeselectItems(*this, {*previous}, cause);
    if (self && m_delegate)
        m_delegate->didSelectItems(*this, {path}, cause);
}

void CollectionView::userDeselectAll(SelectionCause cause)
{
    const auto previous = m_selected;
    if (!previous)
        return;
    deselectAll();
    if (m_delegate)
        m_delegate->didDeselectItems(*this, {*previous}, cause);
}

// ---- Events

void CollectionView::draggingExited() {}

void CollectionView::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Other buttons are ignored, so the press goes on to whatever lies below.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Accepting the press makes the view the mouse grabber, so the moves and the release come
    // here.
    event->accept();
    m_dragging = false;
    m_pressScenePos = event->scenePos();
    // The point is in the view's coordinates. A press on a gap deselects.
    m_pressPath = indexPathForItemAt(event->pos());
    if (m_pressPath)
        userSelect(*m_pressPath, SelectionCause::Mouse);
    else
        userDeselectAll(SelectionCause::Mouse);
}

void CollectionView::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (!m_dragging && m_pressPath) {
        const qreal distance = QLineF(m_pressScenePos, event->scenePos()).length();
        // No drag starts until the pointer has moved the platform's drag distance from where it
        // was pressed.
        if (distance < QGuiApplication::styleHints()->startDragDistance())
            return;
        const IndexPath path = *m_pressPath;
        // If the delegate refuses the drag, the rest of this press moves nothing.
        m_pressPath.reset(); // one question per press
        if (!m_delegate || !m_delegate->canDragItems(*this, {path}))
            return;
        m_dragging = true;
        m_dragInside = true;
        m_lastDragScenePos = event->scenePos();
        dragSessionWillBegin(path);
        if (m_delegate)
            m_delegate->draggingSessionBegan(*this, path, event->scenePos());
    }
    if (!m_dragging)
        return;
    m_lastDragScenePos = event->scenePos();
    if (m_delegate)
        m_delegate->draggingSessionMoved(*this, event->scenePos());
    const bool inside = boundingRect().contains(event->pos());
    // draggingExited runs only on the change from inside to outside, once for each exit.
    if (m_dragInside && !inside)
        draggingExited();
    m_dragInside = inside;
}

void CollectionView::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The flag is cleared before the delegate is told, so a later UngrabMouse does not end the
    // drag a second time.
    const bool wasDragging = std::exchange(m_dragging, false);
    m_pressPath.reset();
    if (wasDragging && m_delegate)
        m_delegate->draggingSessionEnded(*this, event->scenePos());
}

bool CollectionView::sceneEvent(QEvent* event)
{
    // The grab can be lost without a release. The drag then ends at the last position seen, so the
    // delegate always hears an end.
    if (event->type() == QEvent::UngrabMouse) {
        m_pressPath.reset();
        if (std::exchange(m_dragging, false) && m_delegate)
            m_delegate->draggingSessionEnded(*this, m_lastDragScenePos);
    }
    return QGraphicsObject::sceneEvent(event);
}

void CollectionView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down) {
        event->ignore();
        return;
    }
    // Arrow keys are accepted even when selection is off, so they go no further.
    event->accept();
    if (!m_selectable)
        return;
    std::optional<IndexPath> target;
    // With nothing selected, any arrow selects the first item of the first non-empty section.
    if (!m_selected) {
        for (int s = 0; s < int(m_sections.size()) && !target; ++s) {
            if (m_sections[size_t(s)].count > 0)
                target = IndexPath{s, 0};
        }
    } else {
        const int columns = m_layout.columnCount(m_size.width());
        // Up and Down move by a whole row within the section. With 4 columns, Up from item 5 goes
        // to 1, and from item 1 it reaches -3, which is invalid, so nothing happens. There is no
        // wrap into another section.
        const int step = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : key == Qt::Key_Up ? -columns : columns;
        const IndexPath next{m_selected->section, m_selected->item + step};
        if (isValid(next))
            target = next;
    }
    if (target)
        userSelect(*target, SelectionCause::Keyboard);
}

// Also the rectangle that isVisible tests item frames against.
QRectF CollectionView::boundingRect() const
{
    return QRectF(QPointF(), m_size);
}

void CollectionView::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

} // namespace quill

/*
 * Tests CollectionView laid out by CollectionViewFlowLayout inside a QGraphicsScene: frames on a
 * fixed pitch, hit testing, selection by mouse and keys reported to a delegate with its cause,
 * cell reuse and parking, partial reloads, inserts, moves and deletes that renumber cells and
 * selection, and drags that need the delegate's consent. The Grid fixture builds a scene holding a
 * view fed by Source and watched by Recorder. Source names each item and counts how many cells it
 * had made and asked for. Recorder writes each delegate call as a line of text, so a test can
 * compare a whole sequence of calls at once. Tests change Source's list first and then call the
 * matching view update.
 */
#include "SceneEvents.h"
#include "TestMain.h"

#include "platform/ui/CollectionView.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QStyleHints>

// Lets CollectionViewFlowLayout be a QTest data column, so addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(quill::CollectionViewFlowLayout)

using namespace quill;
using namespace quill::test;

namespace {

// Counts how often the view readied this cell for reuse; clearing shown there lets a test tell
// that a reused cell was filled anew by the data source.
class TestCell : public CollectionViewCell {
public:
    int reuses = 0;
    QString shown;
    void prepareForReuse() override
    {
        ++reuses;
        shown.clear();
    }
};

// Serves items named by letters; the names follow insertions and moves, so a cell can be checked for what it
// shows.
class Source : public CollectionViewDataSource {
public:
    // The position in this list is the item number in section 0; tests edit it and then tell the
    // view what changed.
    QStringList items;
    // Counts calls to the cell factory, so a test can check that reloads hand back existing cells
    // instead of making new ones.
    int created = 0;
    // Counts cellForItem calls, so a test can check that reloadItems asks only for the items it
    // names.
    int requests = 0;

    // The section argument is not consulted here; every section gets the same count.
    int numberOfItems(CollectionView&, int) override { return int(items.size()); }
    CollectionViewCell* cellForItem(CollectionView& view, const IndexPath& path) override
    {
        ++requests;
        // The static_cast holds only because the factory registered in install makes nothing but
        // TestCell.
        auto* cell = static_cast<TestCell*>(view.makeCell("Cell", path));
        // value() gives an empty string for an index out of range rather than failing.
        cell->shown = items.value(path.item);
        return cell;
    }
    void install(CollectionView& view)
    {
        // Registers the factory under the same identifier that cellForItem passes to makeCell.
        view.registerCellClass("Cell", [this] {
            ++created;
            return new TestCell;
        });
        view.setDataSource(this);
    }
};

// allowDrag is the answer given to canDragItems; undoMouseSelections makes didSelectItems deselect
// at once whatever the mouse selected.
class Recorder : public CollectionViewDelegate {
public:
    QStringList calls;
    bool allowDrag = false;
    bool undoMouseSelections = false;

    // Only the item number is written, so items 2 and 9 give "2,9" whatever their section.
    static QString describe(const QList<IndexPath>& paths)
    {
        QStringList parts;
        for (const auto& p : paths)
            parts << QString::number(p.item);
        return parts.join(',');
    }
    // Every cause other than Mouse is written as "keyboard".
    static QString cause(SelectionCause c) { return c == SelectionCause::Mouse ? "mouse" : "keyboard"; }

    void didSelectItems(CollectionView& view, const QList<IndexPath>& paths, SelectionCause c) override
    {
        calls << "select " + describe(paths) + " " + cause(c);
        // Deselects from inside the callback; aDelegateMayUndoAMouseSelection expects the
        // selection to be empty once the click is over.
        if (undoMouseSelections && c == SelectionCause::Mouse)
            view.deselectItems(paths);
    }
    void didDeselectItems(CollectionView&, const QList<IndexPath>& paths, SelectionCause c) override
    {
        calls << "deselect " + describe(paths) + " " + cause(c);
    }
    bool canDragItems(CollectionView&, const QList<IndexPath>&) override { return allowDrag; }
    void draggingSessionBegan(CollectionView&, const IndexPath& path, const QPointF&) override
    {
        calls << "drag began " + QString::number(path.item);
    }
    void draggingSessionMoved(CollectionView&, const QPointF& pos) override
    {
        // Only x is logged, which is enough because the drag test moves along y = 50.
        calls << QString("drag moved %1").arg(pos.x());
    }
    void draggingSessionEnded(CollectionView&, const QPointF&) override { calls << "drag ended"; }
};

// Lies behind everything and takes every press that reaches it.
class PressTaker : public QGraphicsRectItem {
public:
    int presses = 0;
    // The rectangle covers -1000 to 3000 on both axes, so it lies under the whole 1440 x 609 grid,
    // and z -1 puts it below the view.
    PressTaker() : QGraphicsRectItem(-1000, -1000, 4000, 4000) { setZValue(-1); }
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override
    {
        ++presses;
        // Accepting makes this item the mouse grabber, which otherButtonsAreNotTaken checks.
        event->accept();
    }
};

class ExitReportingView : public CollectionView {
public:
    int exits = 0;
    // The drag test expects exactly one call while the pointer goes on past the grid's left edge.
    void draggingExited() override { ++exits; }
};

// The metrics the launcher computes for a 1440 x 609 grid of 7 x 5: one row is exactly
// 218.5 + 7 * 79 + 6 * 75 + 218.5 = 1440 wide.
const CollectionViewFlowLayout mainGrid1440{{79, 113}, 75, 11, QMarginsF(218.5, 0, 218.5, 0)};
// 800 x 400 at 9 x 9: icons cannot reach 32 points, so the rows run past the bottom.
const CollectionViewFlowLayout mainGrid800{{64, 66}, 10, 10, QMarginsF(72, 0, 72, 0)};
// A folder grid of 1152 x 700 with 4 rows by 9 columns.
const CollectionViewFlowLayout folderGrid1152{{105, 139}, 10, 8, QMarginsF(63.5, 60, 63.5, 60)};

// The scene takes ownership of the view once addItem is called; a custom view lets a test use a
// subclass such as ExitReportingView.
struct Grid {
    QGraphicsScene scene;
    CollectionView* view;
    Source source;
    Recorder recorder;

    explicit Grid(const CollectionViewFlowLayout& layout = mainGrid1440, QSizeF size = {1440, 609}, int count = 35,
                  CollectionView* custom = nullptr)
        : view(custom ? custom : new CollectionView)
    {
        scene.addItem(view);
        activateScene(scene);
        // Names run a0 to z0 and then a1 onwards; for example item 27 gives 'a' + 1 and 27 / 26 =
        // 1, so it is "b1".
        for (int i = 0; i < count; ++i)
            source.items << QString(QChar('a' + i % 26)) + QString::number(i / 26);
        // The cell factory and data source are installed, and the layout and size set, before
        // reloadData, so the first load makes the cells for the given bounds.
        source.install(*view);
        view->setDelegate(&recorder);
        view->setSelectable(true);
        view->setFlowLayout(layout);
        view->setSize(size);
        view->reloadData();
    }
    // Returns null for an item that has no cell, such as one below the bottom edge or one that is
    // parked.
    TestCell* cell(int item) const { return static_cast<TestCell*>(view->cellForItem({0, item})); }
    // Maps the view-local frame to the scene, because the scene events are in scene coordinates;
    // it dereferences the optional, so it holds only for an existing item.
    QPointF centre(int item) const { return view->mapToScene(view->frameForItem({0, item})->center()); }
};

} // namespace

class TestCollectionView : public QObject {
    Q_OBJECT

private slots:
    void flowLayoutPlacesItemsOnAFixedPitch_data()
    {
        QTest::addColumn<CollectionViewFlowLayout>("layout");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<int>>("items");
        QTest::addColumn<QList<QRectF>>("frames");
        QTest::addColumn<int>("visible");

        // With a pitch of 79 + 75 = 154, column 6 sits at 218.5 + 6 * 154 = 1142.5; the row pitch
        // is 113 + 11 = 124, so item 34 (row 4, column 6) sits at y 496.
        QTest::newRow("1440 x 609, 7 x 5") << mainGrid1440 << QSizeF(1440, 609) << 35 << 7 << QList<int>{0, 6, 7, 34}
                                           << QList<QRectF>{{218.5, 0, 79, 113}, {1142.5, 0, 79, 113},
                                                            {218.5, 124, 79, 113}, {1142.5, 496, 79, 113}}
                                           << 35;
        // A row that misses the width by rounding noise keeps its seventh column.
        QTest::newRow("1440 less a rounding error") << mainGrid1440 << QSizeF(1440 - 1e-9, 609) << 35 << 7
                                                    << QList<int>{6} << QList<QRectF>{{1142.5, 0, 79, 113}} << 35;
        // Seven columns need the full 1440, so six fit and item 6 wraps to row 1 at the same
        // inset; rows start at 0, 124, 248, 372 and 496, so five rows of six, 30 cells, fit within
        // 609.
        QTest::newRow("1439.9: six columns fit") << mainGrid1440 << QSizeF(1439.9, 609) << 35 << 6
                                                 << QList<int>{6} << QList<QRectF>{{218.5, 124, 79, 113}} << 30;
        // Rows 6 to 8 lie below the bottom edge: laid out, but without cells.
        QTest::newRow("800 x 400, 9 x 9") << mainGrid800 << QSizeF(800, 400) << 81 << 9 << QList<int>{0, 8, 9, 80}
                                          << QList<QRectF>{{72, 0, 64, 66}, {664, 0, 64, 66}, {72, 76, 64, 66},
                                                           {664, 608, 64, 66}}
                                          << 54;
        // The pitch is 115 across and 147 down, so item 35 (row 3, column 8) sits at 63.5 + 8 *
        // 115 = 983.5, 60 + 3 * 147 = 501.
        QTest::newRow("folder 1152 x 700, 9 x 4") << folderGrid1152 << QSizeF(1152, 700) << 36 << 9
                                                  << QList<int>{0, 35} << QList<QRectF>{{63.5, 60, 105, 139},
                                                                                        {983.5, 501, 105, 139}}
                                                  << 36;
        // A partial last row keeps the full rows' pitch.
        QTest::newRow("partial row") << mainGrid1440 << QSizeF(1440, 609) << 9 << 7 << QList<int>{8}
                                     << QList<QRectF>{{372.5, 124, 79, 113}} << 9;
    }

    // Checks that the layout's arithmetic and the view agree; setPos(10, 20) shows that
    // frameForItem is local to the view while sceneFrameForItem adds the view's position.
    void flowLayoutPlacesItemsOnAFixedPitch()
    {
        QFETCH(CollectionViewFlowLayout, layout);
        QFETCH(QSizeF, size);
        QFETCH(int, count);
        QFETCH(int, columns);
        QFETCH(QList<int>, items);
        QFETCH(QList<QRectF>, frames);
        QFETCH(int, visible);

        QCOMPARE(layout.columnCount(size.width()), columns);
        Grid grid(layout, size, count);
        grid.view->setPos(10, 20);
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(layout.frameForItem(items[i], size.width()), frames[i]);
            QCOMPARE(grid.view->frameForItem({0, items[i]}), std::optional<QRectF>(frames[i]));
            QCOMPARE(grid.view->sceneFrameForItem({0, items[i]}), std::optional<QRectF>(frames[i].translated(10, 20)));
        }
        QCOMPARE(grid.view->indexPathsForVisibleItems().size(), visible);
        // Every visible cell sits exactly on its frame, at its size.
        for (auto* cell : grid.view->visibleCells()) {
            const auto frame = *grid.view->frameForItem(*cell->indexPath());
            QCOMPARE(cell->pos(), frame.topLeft());
            QCOMPARE(cell->size(), frame.size());
            QVERIFY(cell->isVisible());
        }
        // The item one past the end and any item in section 1 have no frame.
        QVERIFY(!grid.view->frameForItem({0, count}));
        QVERIFY(!grid.view->frameForItem({1, 0}));
    }

    void layoutSurvivesDegenerateMetrics_data()
    {
        QTest::addColumn<QSizeF>("itemSize");
        QTest::addColumn<qreal>("spacing");
        QTest::addColumn<qreal>("width");
        QTest::newRow("zero item") << QSizeF(0, 0) << qreal(0) << qreal(800);
        QTest::newRow("item wider than the view") << QSizeF(900, 50) << qreal(10) << qreal(800);
        QTest::newRow("not finite") << QSizeF(qQNaN(), 50) << qreal(qInf()) << qreal(800);
        QTest::newRow("zero width") << QSizeF(64, 66) << qreal(10) << qreal(0);
    }

    // With zero, oversized, NaN or infinite metrics, or zero width, the column count falls back to
    // 1 and the view still reports all five items.
    void layoutSurvivesDegenerateMetrics()
    {
        QFETCH(QSizeF, itemSize);
        QFETCH(qreal, spacing);
        QFETCH(qreal, width);
        CollectionViewFlowLayout layout;
        layout.itemSize = itemSize;
        layout.minimumInteritemSpacing = spacing;
        QCOMPARE(layout.columnCount(width), 1);
        Grid grid(layout, {width, 400}, 5);
        QCOMPARE(grid.view->numberOfItems(0), 5);
    }

    // Frames are half-open: 218.5 + 79 = 297.5 already lies in the gap, and so does y 113, since
    // the next row starts at 124.
    void indexPathAtPoint_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<int>("item"); // -1: none

        QTest::newRow("top-left corner of the first item") << QPointF(218.5, 0) << 0;
        QTest::newRow("inside, fractional") << QPointF(297.49, 112.99) << 0;
        QTest::newRow("right edge belongs to the gap") << QPointF(297.5, 50) << -1;
        QTest::newRow("between columns") << QPointF(330, 50) << -1;
        QTest::newRow("left edge of the second item") << QPointF(372.5, 50) << 1;
        QTest::newRow("bottom edge belongs to the gap") << QPointF(250, 113) << -1;
        QTest::newRow("between rows") << QPointF(250, 118.5) << -1;
        QTest::newRow("second row") << QPointF(250, 124) << 7;
        QTest::newRow("left inset") << QPointF(100, 50) << -1;
        QTest::newRow("right inset") << QPointF(1300, 50) << -1;
        // The last item covers x 1142.5 to 1221.5 and y 496 to 609, so (1221, 608.5) is just
        // inside it.
        QTest::newRow("last item") << QPointF(1221, 608.5) << 34;
        QTest::newRow("below the grid") << QPointF(250, 700) << -1;
        QTest::newRow("left of the view") << QPointF(-5, 50) << -1;
    }

    void indexPathAtPoint()
    {
        QFETCH(QPointF, point);
        QFETCH(int, item);
        Grid grid;
        const auto found = grid.view->indexPathForItemAt(point);
        QCOMPARE(found ? found->item : -1, item);
    }

    // A translation moves the cell on screen, but pos, the frame and hit testing still use the
    // cell's place in the grid.
    void translationMovesTheCellButNotItsPlace()
    {
        Grid grid;
        auto* cell = grid.cell(3);
        cell->setTranslation({40, -5});
        QCOMPARE(cell->translation(), QPointF(40, -5));
        QCOMPARE(cell->mapToScene(QPointF()), cell->pos() + QPointF(40, -5));
        QCOMPARE(grid.view->frameForItem({0, 3})->topLeft(), cell->pos());
        QCOMPARE(grid.view->indexPathForItemAt(grid.view->frameForItem({0, 3})->center())->item, 3);
    }

    void mouseSelectionReportsItsCause()
    {
        Grid grid;
        // The press must be accepted by the view; a click also gives the view focus.
        QVERIFY(pressMouse(grid.scene, grid.centre(2)));
        releaseMouse(grid.scene, grid.centre(2));
        QCOMPARE(grid.view->selectedIndexPaths(), (QList<IndexPath>{{0, 2}}));
        QVERIFY(grid.cell(2)->isSelected());
        QVERIFY(grid.view->hasFocus());

        pressMouse(grid.scene, grid.centre(9));
        releaseMouse(grid.scene, grid.centre(9));
        QVERIFY(!grid.cell(2)->isSelected());
        QVERIFY(grid.cell(9)->isSelected());

        // Empty area: the selection is cleared, also by the mouse.
        pressMouse(grid.scene, {330, 50});
        releaseMouse(grid.scene, {330, 50});
        QVERIFY(grid.view->selectedIndexPaths().isEmpty());
        // Each click deselects the previous item before selecting the new one, and a click on
        // empty space reports a deselect with the mouse as its cause.
        QCOMPARE(grid.recorder.calls, (QStringList{"select 2 mouse", "deselect 2 mouse", "select 9 mouse",
                                                   "deselect 9 mouse"}));

        // Changes made through the view's own operations are not reported.
        grid.recorder.calls.clear();
        // Selection changes made by calling the view directly reach the delegate not at all.
        grid.view->selectItem({0, 4});
        grid.view->deselectAll();
        QVERIFY(grid.recorder.calls.isEmpty());
    }

    void aDelegateMayUndoAMouseSelection()
    {
        Grid grid;
        grid.recorder.undoMouseSelections = true;
        pressMouse(grid.scene, grid.centre(5));
        releaseMouse(grid.scene, grid.centre(5));
        QVERIFY(grid.view->selectedIndexPaths().isEmpty());
        QVERIFY(!grid.cell(5)->isSelected());

        // After the veto nothing is selected, so an arrow key starts at the first item.
        pressKey(grid.scene, Qt::Key_Right);
        QCOMPARE(grid.view->selectedIndexPaths(), (QList<IndexPath>{{0, 0}}));
    }

    // On the 7-column grid Down adds 7 and Up subtracts 7; at the first or last row, or at either
    // end, the selection stays where it is.
    void arrowKeysMoveTheSelection_data()
    {
        QTest::addColumn<int>("start"); // -1: nothing selected
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("selected");

        QTest::newRow("nothing selected: first item") << -1 << int(Qt::Key_Down) << 0;
        QTest::newRow("right") << 3 << int(Qt::Key_Right) << 4;
        QTest::newRow("left") << 3 << int(Qt::Key_Left) << 2;
        QTest::newRow("left at the first item") << 0 << int(Qt::Key_Left) << 0;
        QTest::newRow("down a row") << 3 << int(Qt::Key_Down) << 10;
        QTest::newRow("up a row") << 10 << int(Qt::Key_Up) << 3;
        QTest::newRow("up from the first row") << 3 << int(Qt::Key_Up) << 3;
        QTest::newRow("down from the last row") << 30 << int(Qt::Key_Down) << 30;
        QTest::newRow("right at the last item") << 34 << int(Qt::Key_Right) << 34;
    }

    void arrowKeysMoveTheSelection()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, selected);
        Grid grid;
        grid.view->setFocus();
        if (start >= 0)
            grid.view->selectItem({0, start});
        // An arrow key is accepted even when the selection cannot move.
        QVERIFY(pressKey(grid.scene, key));
        QCOMPARE(grid.view->selectedIndexPaths(), (QList<IndexPath>{{0, selected}}));
        // When the selection stays put, no delegate call is made at all.
        if (selected != start)
            QCOMPARE(grid.recorder.calls.last(), QString("select %1 keyboard").arg(selected));
        else
            QVERIFY(grid.recorder.calls.isEmpty());
        // Other keys are left to the view's parents.
        QVERIFY(!pressKey(grid.scene, Qt::Key_A));
    }

    void otherButtonsAreNotTaken()
    {
        Grid grid;
        auto* below = new PressTaker;
        grid.scene.addItem(below);
        // The view leaves a right-button press alone, so the press falls through to the item below
        // it.
        pressMouse(grid.scene, grid.centre(1), Qt::RightButton);
        QCOMPARE(grid.scene.mouseGrabberItem(), below);
        QCOMPARE(below->presses, 1);
        releaseMouse(grid.scene, grid.centre(1), Qt::RightButton);
        QVERIFY(grid.view->selectedIndexPaths().isEmpty());
        QVERIFY(grid.recorder.calls.isEmpty());
    }

    void cellsAreReused()
    {
        Grid grid;
        const auto first = grid.view->visibleCells();
        // One cell is made for each of the 35 visible items.
        QCOMPARE(grid.source.created, 35);
        grid.view->selectItem({0, 1});
        grid.cell(2)->setTranslation({5, 5});

        // Reloading hands each cell back through prepareForReuse once, clears the selection and
        // resets translations, and makes no new cells.
        grid.view->reloadData();
        QCOMPARE(grid.source.created, 35);
        QCOMPARE(grid.view->visibleCells().size(), 35);
        QVERIFY(grid.view->selectedIndexPaths().isEmpty());
        for (auto* c : grid.view->visibleCells()) {
            auto* cell = static_cast<TestCell*>(c);
            QVERIFY(first.contains(cell));
            QCOMPARE(cell->reuses, 1);
            QVERIFY(!cell->isSelected());
            QCOMPARE(cell->translation(), QPointF());
            QCOMPARE(cell->shown, grid.source.items[cell->indexPath()->item]);
        }

        // Fewer items park the spare cells, hidden; more items take them back before making new ones.
        grid.source.items = grid.source.items.mid(0, 10);
        grid.view->reloadData();
        QCOMPARE(grid.view->visibleCells().size(), 10);
        const auto parked = std::count_if(first.begin(), first.end(), [](auto* c) { return !c->isVisible(); });
        QCOMPARE(parked, 25);
        for (int i = 10; i < 35; ++i)
            grid.source.items << QString("n%1").arg(i);
        grid.view->reloadData();
        QCOMPARE(grid.view->visibleCells().size(), 35);
        QCOMPARE(grid.source.created, 35);

        // Shrinking the bounds parks the cells that leave them.
        grid.view->setSize({1440, 120});
        QCOMPARE(grid.view->visibleCells().size(), 7);
        QVERIFY(!grid.view->cellForItem({0, 7}));
    }

    void reloadingSomeItemsAsksOnlyForThem()
    {
        Grid grid;
        grid.view->selectItem({0, 3});
        const int before = grid.source.requests;
        auto* untouched = grid.cell(4);
        grid.source.items[3] = "changed";
        // Only item 3 is asked for again; its selection stays, and the cell of item 4 is the same
        // object as before.
        grid.view->reloadItems({{0, 3}});
        QCOMPARE(grid.source.requests, before + 1);
        QCOMPARE(grid.cell(3)->shown, QString("changed"));
        QVERIFY(grid.cell(3)->isSelected());
        QCOMPARE(grid.cell(4), untouched);
    }

    void updatesRenumberCellsAndSelectionAndReportMoves()
    {
        Grid grid(mainGrid1440, {1440, 609}, 5);
        QList<CollectionViewCellMove> moves;
        // The animator receives a from and to frame for each cell that moved; after the update
        // each cell's pos is already its new frame.
        grid.view->setMoveAnimator([&](const QList<CollectionViewCellMove>& m) { moves = m; });
        auto* a = grid.cell(0);
        auto* e = grid.cell(4);
        grid.view->selectItem({0, 1});

        grid.source.items.insert(0, "new");
        grid.view->insertItems({{0, 0}});
        QCOMPARE(grid.view->indexPathForCell(a)->item, 1);
        QCOMPARE(grid.cell(0)->shown, QString("new"));
        QCOMPARE(grid.view->selectedIndexPaths(), (QList<IndexPath>{{0, 2}}));
        // The five old cells each shift one column, so a goes from 218.5 to 372.5; the selection
        // follows b from item 1 to item 2.
        QCOMPARE(moves.size(), 5);
        QCOMPARE(moves.first().cell, a);
        QCOMPARE(moves.first().from, QRectF(218.5, 0, 79, 113));
        QCOMPARE(moves.first().to, QRectF(372.5, 0, 79, 113));
        QCOMPARE(a->pos(), QPointF(372.5, 0));

        moves.clear();
        grid.source.items.move(5, 0); // "e" to the front
        grid.view->moveItem({0, 5}, {0, 0});
        QCOMPARE(grid.view->indexPathForCell(e)->item, 0);
        QCOMPARE(grid.view->indexPathForCell(a)->item, 2);
        QCOMPARE(grid.view->selectedIndexPaths(), (QList<IndexPath>{{0, 3}}));
        // The order is now e, new, a, b, c, d, so all six cells move and b's selection goes to
        // item 3.
        QCOMPARE(moves.size(), 6);

        moves.clear();
        grid.source.items.removeAt(3);
        grid.view->deleteItems({{0, 3}});
        QVERIFY(grid.view->selectedIndexPaths().isEmpty());
        QCOMPARE(grid.view->numberOfItems(0), 5);
        QCOMPARE(grid.view->visibleCells().size(), 5);
        // Deleting b clears its selection, and only c and d, which come after it, move.
        QCOMPARE(moves.size(), 2);
        for (auto* c : grid.view->visibleCells())
            QCOMPARE(static_cast<TestCell*>(c)->shown, grid.source.items[c->indexPath()->item]);
    }

    void itemDragsNeedTheDelegatesConsent()
    {
        auto* view = new ExitReportingView;
        Grid grid(mainGrid1440, {1440, 609}, 35, view);
        const QPointF start = grid.centre(0);
        // One more than the platform's drag threshold, so this movement counts as a drag.
        const qreal far = QGuiApplication::styleHints()->startDragDistance() + 1;

        pressMouse(grid.scene, start);
        moveMouse(grid.scene, start + QPointF(far, 0));
        releaseMouse(grid.scene, start + QPointF(far, 0));
        // Without the delegate's consent the movement only selects the pressed item.
        QCOMPARE(grid.recorder.calls, QStringList{"select 0 mouse"});

        grid.recorder.calls.clear();
        grid.recorder.allowDrag = true;
        pressMouse(grid.scene, grid.centre(1));
        moveMouse(grid.scene, grid.centre(1) + QPointF(1, 0)); // within the drag distance
        moveMouse(grid.scene, QPointF(400, 50));
        moveMouse(grid.scene, QPointF(-30, 50)); // leaves the grid
        moveMouse(grid.scene, QPointF(-40, 50));
        releaseMouse(grid.scene, QPointF(-40, 50));
        // Nothing is reported for the move within the threshold; the drag begins at the first move
        // past it, and each later move reports its x.
        QCOMPARE(grid.recorder.calls, (QStringList{"deselect 0 mouse", "select 1 mouse", "drag began 1",
                                                   "drag moved 400", "drag moved -30", "drag moved -40",
                                                   "drag ended"}));
        QCOMPARE(view->exits, 1);

        // Losing the mouse ends a drag all the same, once.
        grid.recorder.calls.clear();
        pressMouse(grid.scene, grid.centre(2));
        moveMouse(grid.scene, grid.centre(2) + QPointF(far, 0));
        grid.view->ungrabMouse();
        releaseMouse(grid.scene, grid.centre(2));
        // mid(2) skips the deselect of item 1 and the select of item 2 that come first.
        QCOMPARE(grid.recorder.calls.mid(2), (QStringList{"drag began 2", QString("drag moved %1").arg(grid.centre(2).x() + far),
                                                          "drag ended"}));
    }
};


QUILLSPAN_TEST_MAIN(TestCollectionView)
#include "tst_CollectionView.moc"

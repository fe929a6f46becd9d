/*
 * Tests how LaunchpadCollectionView routes mouse presses, moves, right presses and keys among its
 * seven delegate reports, its base grid handling (selection and item drags) and its parent item.
 * Each case is a script of steps that Grid::run plays against a fixed 7 x 5 grid under a virtual
 * clock. Every report lands in one log in order, and lines from the grid's own handling and from
 * the parent start with "~". Each script runs twice, with and without delegates, and the second
 * run must log only the "~" lines. Further tests check the press state, delegates dropping away
 * when deleted, a grid deleted during a pending long press, and reloads from within a report.
 */
#include "SceneEvents.h"
#include "TestMain.h"

#include "platform/Dispatch.h"
#include "views/LaunchpadCollectionView.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPointer>

using namespace quill;
using namespace quill::test;

namespace {

// Receives every report of the grid, in order. Lines of the grid's own handling start with "~".
class Reports : public QObject,
                public LaunchpadCollectionViewDelegate,
                public LaunchpadCollectionViewItemClickDelegate,
                public LaunchpadEscapeKeyDelegate,
                public LaunchpadCollectionViewLongPressDelegate,
                public LaunchpadCollectionViewContextMenuDelegate,
                public LaunchpadCollectionViewEmptyAreaDragDelegate,
                public LaunchpadCollectionViewDragDestinationDelegate {
public:
    // The log is shared with Grid and must outlive this object.
    explicit Reports(QStringList& log) : log(log) {}
    QStringList& log;

    void emptyAreaClicked() override { log << "emptyAreaClicked"; }
    void itemClicked(const IndexPath& path) override { log << QString("itemClicked %1").arg(path.item); }
    void escapeKeyPressed() override { log << "escapeKeyPressed"; }
    void itemLongPressed() override { log << "itemLongPressed"; }
    void showContextMenu(LaunchpadCollectionView&, const IndexPath& path, const QGraphicsSceneMouseEvent& event) override
    {
        // Any button other than the right one logs "?", which no expected line contains.
        log << QString("showContextMenu %1 %2").arg(path.item).arg(event.button() == Qt::RightButton ? "right" : "?");
    }
    void emptyAreaDragBegan() override { log << "emptyAreaDragBegan"; }
    void emptyAreaDragChanged(qreal dx) override { log << QString("emptyAreaDragChanged %1").arg(dx); }
    void emptyAreaDragEnded(qreal dx) override { log << QString("emptyAreaDragEnded %1").arg(dx); }
    void dragExited(LaunchpadCollectionView&) override { log << "dragExited"; }

    // One object serves as all seven delegates, so a single attach makes every report visible.
    void attach(LaunchpadCollectionView& grid)
    {
        grid.setEmptyAreaClickDelegate(this);
        grid.setItemClickDelegate(this);
        grid.setEscapeKeyDelegate(this);
        grid.setLongPressDelegate(this);
        grid.setContextMenuDelegate(this);
        grid.setEmptyAreaDragDelegate(this);
        grid.setDragDestinationDelegate(this);
    }
};

// What the grid's own handling does with what it is given: selection changes and item drags.
class OwnHandling : public CollectionViewDelegate {
public:
    explicit OwnHandling(QStringList& log) : log(log) {}
    QStringList& log;
    void didSelectItems(CollectionView&, const QList<IndexPath>& p, SelectionCause c) override
    {
        // Only the first path is logged, together with whether the mouse or the keyboard caused
        // the change.
        log << QString("~select %1 %2").arg(p.first().item).arg(c == SelectionCause::Mouse ? "mouse" : "keyboard");
    }
    void didDeselectItems(CollectionView&, const QList<IndexPath>& p, SelectionCause) override
    {
        log << QString("~deselect %1").arg(p.first().item);
    }
    // Drags are always allowed, so an item press that travels far enough starts a drag session.
    bool canDragItems(CollectionView&, const QList<IndexPath>&) override { return true; }
    void draggingSessionBegan(CollectionView&, const IndexPath& path, const QPointF&) override
    {
        log << QString("~drag began %1").arg(path.item);
    }
    void draggingSessionEnded(CollectionView&, const QPointF&) override { log << "~drag ended"; }
};

// The grid's parent and everything behind it: takes the presses and keys the grid passes on.
class Surroundings : public QGraphicsRectItem {
public:
    // Spans -500..2500 by -500..1500, which covers the whole 1440 x 609 grid, so anything the grid
    // passes on reaches this item.
    explicit Surroundings(QStringList& log) : QGraphicsRectItem(-500, -500, 3000, 2000), log(log) {}
    QStringList& log;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override
    {
        log << QString("~passed %1 press").arg(event->button() == Qt::RightButton ? "right" : "other");
        // Accepted, so a passed-on event stops here and is logged once.
        event->accept();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        log << "~passed key";
        event->accept();
    }
};

class Source : public CollectionViewDataSource {
public:
    // 35 items fill exactly 7 columns by 5 rows.
    int numberOfItems(CollectionView&, int) override { return 35; }
    CollectionViewCell* cellForItem(CollectionView& view, const IndexPath& path) override
    {
        return view.makeCell("Cell", path);
    }
};

// A 1440 x 609 grid of 7 x 5 items of 79 x 113 points, 75 points apart, rows 11 points apart, 218.5 points
// in from each side.
struct Grid {
    TestClock clock; // virtual time for the long press; uninstalled when the grid goes
    // Declared before surroundings, own and reports, which bind to it in their initialisers, run
    // in declaration order.
    QStringList log;
    QGraphicsScene scene;
    Surroundings* surroundings = new Surroundings(log);
    // The grid is a child of surroundings, so unhandled presses and keys propagate to it.
    LaunchpadCollectionView* view = new LaunchpadCollectionView(surroundings);
    Source source;
    OwnHandling own{log};
    Reports reports{log};
    // Kept across run() calls, so a bare "up" in a later script releases wherever the pointer was
    // left.
    QPointF pointer;

    explicit Grid(bool withDelegates)
    {
        installDispatchClock(&clock);
        scene.addItem(surroundings);
        activateScene(scene);
        // Seven 79-point items 75 apart span 7 x 79 + 6 x 75 = 1003 points, leaving 437 = 2 x
        // 218.5 of margin. Five 113-point rows 11 apart fill 5 x 113 + 4 x 11 = 609.
        view->setFlowLayout({{79, 113}, 75, 11, QMarginsF(218.5, 0, 218.5, 0)});
        view->setSize({1440, 609});
        view->registerCellClass("Cell", [] { return new CollectionViewCell; });
        view->setDataSource(&source);
        view->setDelegate(&own);
        // Without selection, item presses would produce no "~select" lines.
        view->setSelectable(true);
        view->reloadData();
        // Keys go to the focus item, so the key steps need the grid to hold focus.
        view->setFocus();
        // Delegates are attached last, so setup produces no reports.
        if (withDelegates)
            reports.attach(*view);
    }

    QPointF at(const QString& where) const
    {
        if (where == "gap")
            return {335, 60}; // between the first two items
        if (where == "margin")
            return {100, 300};
        // Any other word is an item number on page 0, and the step points at that item's centre.
        return view->frameForItem({0, where.toInt()})->center();
    }

    // Steps: "down W", "up", "up W", "move DX DY" (from the press), "right W", "wait S", "key NAME [MODS]",
    // "repeat NAME", "cancel", "exit", "ungrab" (the grid loses the mouse), "reset", "select N". W is an item
    // number, "gap" or "margin".
    void run(const QStringList& steps)
    {
        static const QHash<QString, int> keys{{"Escape", Qt::Key_Escape}, {"Left", Qt::Key_Left},
                                              {"Right", Qt::Key_Right},   {"Up", Qt::Key_Up},
                                              {"Down", Qt::Key_Down},     {"A", Qt::Key_A}};
        static const QHash<QString, Qt::KeyboardModifier> modifiers{{"shift", Qt::ShiftModifier},
                                                                    {"ctrl", Qt::ControlModifier},
                                                                    {"alt", Qt::AltModifier},
                                                                    {"meta", Qt::MetaModifier},
                                                                    {"keypad", Qt::KeypadModifier}};
        // Local to one call, so a "move" is only relative to a "down" in the same script.
        QPointF pressedAt;
        for (const auto& step : steps) {
            const auto w = step.split(' ');
            if (w[0] == "down") {
                pressedAt = pointer = at(w[1]);
                pressMouse(scene, pointer);
            } else if (w[0] == "move") {
                pointer = pressedAt + QPointF(w[1].toDouble(), w[2].toDouble());
                moveMouse(scene, pointer);
            } else if (w[0] == "up") {
                if (w.size() > 1)
                    pointer = at(w[1]);
                releaseMouse(scene, pointer);
            } else if (w[0] == "right") {
                // A grabber means the left button is still held, so the right press reports both
                // buttons down and its release keeps the left one down.
                const bool leftHeld = scene.mouseGrabberItem() != nullptr;
                const QPointF p = at(w[1]);
                sendMouse(scene, QEvent::GraphicsSceneMousePress, p, Qt::RightButton,
                          leftHeld ? Qt::LeftButton | Qt::RightButton : Qt::RightButton);
                sendMouse(scene, QEvent::GraphicsSceneMouseRelease, p, Qt::RightButton,
                          leftHeld ? Qt::LeftButton : Qt::NoButton);
            } else if (w[0] == "wait") {
                // Advances the virtual clock in seconds, which fires any long press that falls
                // due.
                clock.advance(w[1].toDouble());
            } else if (w[0] == "key" || w[0] == "repeat") {
                Qt::KeyboardModifiers mods;
                for (const auto& m : w.mid(2))
                    mods |= modifiers.value(m);
                // A "repeat" step sends the key marked as auto-repeated.
                pressKey(scene, keys.value(w[1]), mods, w[0] == "repeat");
            } else if (w[0] == "cancel") {
                view->cancelOperation();
            } else if (w[0] == "exit") {
                view->draggingExited();
            } else if (w[0] == "ungrab") {
                view->ungrabMouse();
            } else if (w[0] == "reset") {
                view->resetMouseTracking();
            } else if (w[0] == "select") {
                view->selectItem({0, w[1].toInt()});
            } else {
                // QFAIL returns from run(), so the rest of the script is not played.
                QFAIL(qPrintable("unknown step " + step));
            }
        }
    }
};

// Gives the log expected without delegates: the grid's own handling and the parent still act, only
// the reports disappear.
QStringList ownHandlingOnly(const QStringList& log)
{
    QStringList own;
    for (const auto& line : log)
        if (line.startsWith('~'))
            own << line;
    return own;
}

} // namespace

class TestLaunchpadCollectionView : public QObject {
    Q_OBJECT

private slots:
    void eventSequences_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("reports");

        // Presses on empty area: a page drag, and a click when the horizontal travel stays below 5 points.
        QTest::newRow("empty area, 3 pt: ended, then clicked")
            << QStringList{"down gap", "move 3 0", "up"}
            << QStringList{"emptyAreaDragBegan", "emptyAreaDragChanged 3", "emptyAreaDragEnded 3", "emptyAreaClicked"};
        // The click needs horizontal travel under 5 points, so exactly 5 is already a drag.
        QTest::newRow("empty area, exactly 5 pt: no click")
            << QStringList{"down gap", "move 5 0", "up"}
            << QStringList{"emptyAreaDragBegan", "emptyAreaDragChanged 5", "emptyAreaDragEnded 5"};
        QTest::newRow("empty area, 4.99 pt to the left: click")
            << QStringList{"down margin", "move -4.99 0", "up"}
            << QStringList{"emptyAreaDragBegan", "emptyAreaDragChanged -4.99", "emptyAreaDragEnded -4.99",
                           "emptyAreaClicked"};
        QTest::newRow("empty area, -5 pt: no click")
            << QStringList{"down margin", "move -5 0", "up"}
            << QStringList{"emptyAreaDragBegan", "emptyAreaDragChanged -5", "emptyAreaDragEnded -5"};
        // Only horizontal travel counts: 200 points down with 1 across is still a click.
        QTest::newRow("empty area, 200 pt down and 1 across: click")
            << QStringList{"down margin", "move 1 200", "up"}
            << QStringList{"emptyAreaDragBegan", "emptyAreaDragChanged 1", "emptyAreaDragEnded 1", "emptyAreaClicked"};
        // The final delta decides, not the largest: 40 points out and back to 0 still clicks.
        QTest::newRow("empty area, back where it began: click")
            << QStringList{"down gap", "move 40 0", "move 0 0", "up"}
            << QStringList{"emptyAreaDragBegan", "emptyAreaDragChanged 40", "emptyAreaDragChanged 0",
                           "emptyAreaDragEnded 0", "emptyAreaClicked"};
        // No "~deselect 4" appears, so an empty-area press leaves the selection untouched.
        QTest::newRow("empty area press never reaches the selection")
            << QStringList{"select 4", "down gap", "up"}
            << QStringList{"emptyAreaDragBegan", "emptyAreaDragEnded 0", "emptyAreaClicked"};

        // Presses on items.
        QTest::newRow("item click") << QStringList{"down 3", "up"} << QStringList{"~select 3 mouse", "itemClicked 3"};
        QTest::newRow("item click after a small move")
            << QStringList{"down 3", "move 4 3", "up"} << QStringList{"~select 3 mouse", "itemClicked 3"};
        // The release must land on the pressed item for a click to be reported.
        QTest::newRow("down on A, up on B: nothing")
            << QStringList{"down 3", "up 4"} << QStringList{"~select 3 mouse"};
        QTest::newRow("down on an item, up on empty area: nothing")
            << QStringList{"down 3", "up gap"} << QStringList{"~select 3 mouse"};
        QTest::newRow("long press, then no click")
            << QStringList{"down 0", "wait 1.5", "up"} << QStringList{"~select 0 mouse", "itemLongPressed"};
        // 1.49 s is under the 1.5 s long press. The later wait shows the timer was stopped by the
        // release.
        QTest::newRow("release at 1.49 s: click, no long press")
            << QStringList{"down 0", "wait 1.49", "up", "wait 1"} << QStringList{"~select 0 mouse", "itemClicked 0"};
        QTest::newRow("long press fires once")
            << QStringList{"down 0", "wait 1.5", "wait 5"} << QStringList{"~select 0 mouse", "itemLongPressed"};
        // sqrt(1.2^2 + 1.6^2) = 2 exactly, so a move of 2 points still keeps the long press.
        QTest::newRow("moving exactly 2 pt keeps the long press")
            << QStringList{"down 0", "move 1.2 1.6", "wait 1.5"} << QStringList{"~select 0 mouse", "itemLongPressed"};
        QTest::newRow("moving 2.01 pt cancels it, the click remains")
            << QStringList{"down 0", "move 2.01 0", "wait 1.5", "up"} << QStringList{"~select 0 mouse", "itemClicked 0"};
        // Once the press has moved more than 2 points, the long press stays cancelled even after
        // the pointer comes back.
        QTest::newRow("moving away and back still cancels it")
            << QStringList{"down 0", "move 3 0", "move 0 0", "wait 2", "up"}
            << QStringList{"~select 0 mouse", "itemClicked 0"};
        // Two seconds pass since the first press but only one since the second, so no long press
        // fires.
        QTest::newRow("a second press starts a fresh timer")
            << QStringList{"down 0", "wait 1", "up", "down 1", "wait 1"}
            << QStringList{"~select 0 mouse", "itemClicked 0", "~deselect 0", "~select 1 mouse"};
        // A 30-point move on an item starts a drag session, which suppresses both the click and
        // the long press.
        QTest::newRow("item drag: no click, no long press")
            << QStringList{"down 2", "move 30 0", "wait 2", "up 2"}
            << QStringList{"~select 2 mouse", "~drag began 2", "~drag ended"};

        // Right presses.
        QTest::newRow("right on an item: menu, not passed on")
            << QStringList{"right 5"} << QStringList{"showContextMenu 5 right"};
        QTest::newRow("right on empty area: passed on") << QStringList{"right gap"} << QStringList{"~passed right press"};
        // The right press also ends the pending click: the left release afterwards reports
        // nothing.
        QTest::newRow("right press cancels a pending long press")
            << QStringList{"down 0", "right 1", "wait 2", "up"} << QStringList{"~select 0 mouse", "showContextMenu 1 right"};
        // The page drag ends with its last delta, 30, before the menu is reported.
        QTest::newRow("right on an item during a page drag ends the drag first")
            << QStringList{"down gap", "move 30 0", "right 1", "up"}
            << QStringList{"emptyAreaDragBegan", "emptyAreaDragChanged 30", "emptyAreaDragEnded 30",
                           "showContextMenu 1 right"};
        // That right press is neither passed on nor allowed to end the drag, which goes on to 60.
        QTest::newRow("right on empty area during a page drag leaves it running")
            << QStringList{"down gap", "move 30 0", "right margin", "move 60 0", "up"}
            << QStringList{"emptyAreaDragBegan", "emptyAreaDragChanged 30", "emptyAreaDragChanged 60",
                           "emptyAreaDragEnded 60"};

        // Keys.
        QTest::newRow("Escape once, repeats dropped and never passed on")
            << QStringList{"key Escape", "repeat Escape", "repeat Escape"} << QStringList{"escapeKeyPressed"};
        // cancelOperation reports exactly like the Escape key.
        QTest::newRow("cancelOperation") << QStringList{"cancel"} << QStringList{"escapeKeyPressed"};
        // Unmodified arrows are consumed: they neither move the selection nor reach the parent.
        QTest::newRow("plain arrows swallowed")
            << QStringList{"key Left", "key Right", "key Up", "key Down"} << QStringList{};
        QTest::newRow("Shift and keypad arrows swallowed")
            << QStringList{"key Left shift", "key Down keypad"} << QStringList{};
        // With nothing selected, a modified arrow reaching the grid selects item 0.
        QTest::newRow("Ctrl-Left reaches the grid") << QStringList{"key Left ctrl"} << QStringList{"~select 0 keyboard"};
        QTest::newRow("Alt-Right and Meta-Down reach the grid")
            << QStringList{"key Right alt", "key Down meta"}
            << QStringList{"~select 0 keyboard", "~deselect 0", "~select 7 keyboard"};
        // Keys the grid does not handle go on to the parent.
        QTest::newRow("other keys passed on") << QStringList{"key A"} << QStringList{"~passed key"};

        // Drag exit and reset.
        QTest::newRow("drag exit") << QStringList{"exit"} << QStringList{"dragExited"};
        // After reset, the timer no longer fires and the release reports no click.
        QTest::newRow("reset forgets the press and its long press")
            << QStringList{"down 0", "reset", "wait 2", "up"} << QStringList{"~select 0 mouse"};
        // Losing the mouse ends the press without a click; the next press starts afresh.
        QTest::newRow("losing the mouse ends a page drag")
            << QStringList{"down gap", "move 30 0", "ungrab", "down 3", "up"}
            << QStringList{"emptyAreaDragBegan", "emptyAreaDragChanged 30", "emptyAreaDragEnded 30", "~select 3 mouse",
                           "itemClicked 3"};
        // The lost grab stops the pending long press, so the wait reports nothing.
        QTest::newRow("losing the mouse cancels a long press")
            << QStringList{"down 0", "ungrab", "wait 2"} << QStringList{"~select 0 mouse"};
        // Reset forgets the press, but a running page drag still ends with its delta on release.
        QTest::newRow("reset keeps a page drag")
            << QStringList{"down gap", "move 10 0", "reset", "up"}
            << QStringList{"emptyAreaDragBegan", "emptyAreaDragChanged 10", "emptyAreaDragEnded 10"};
    }

    // Every sequence runs twice: with the seven delegates, and without any, where the grid must route the
    // events exactly the same way and report nothing.
    void eventSequences()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, reports);
        {
            Grid grid(true);
            grid.run(steps);
            QCOMPARE(grid.log, reports);
        }
        {
            Grid grid(false);
            grid.run(steps);
            QCOMPARE(grid.log, ownHandlingOnly(reports));
        }
    }

    void pressStateFollowsThePress()
    {
        Grid grid(true);
        grid.run({"down 3"});
        QCOMPARE(grid.view->mouseDownIndexPath(), std::optional<IndexPath>(IndexPath{0, 3}));
        QCOMPARE(grid.view->mouseDownLocation(), std::optional<QPointF>(grid.at("3")));
        QVERIFY(grid.view->isLongPressPending());
        // The long press is due 1.5 s after the press, matching the "wait 1.5" cases.
        QCOMPARE(grid.view->longPressDuration(), 1.5);
        grid.run({"wait 1.5"});
        QVERIFY(grid.view->isLongPressTriggered());
        QVERIFY(!grid.view->isLongPressPending());
        grid.run({"up"});
        QVERIFY(!grid.view->mouseDownIndexPath());
        // The release clears both the pressed item and the triggered flag.
        QVERIFY(!grid.view->isLongPressTriggered());

        grid.run({"down 2", "move 30 0"});
        QVERIFY(grid.view->isDragSessionActive());
        grid.run({"up"});
        QVERIFY(!grid.view->isDragSessionActive());

        // Reset clears the press but not the page drag.
        grid.run({"down gap", "move 12 0", "reset"});
        QVERIFY(!grid.view->mouseDownLocation());
        QVERIFY(grid.view->isEmptyAreaDragging());
        QCOMPARE(grid.view->emptyAreaDragStartLocation(), std::optional<QPointF>(grid.at("gap")));
        QCOMPARE(grid.view->emptyAreaDragCurrentDelta(), 12.0);
        grid.run({"up"});
        QVERIFY(!grid.view->isEmptyAreaDragging());
        QVERIFY(!grid.view->emptyAreaDragStartLocation());
        // Once the drag ends, its delta is back to 0.
        QCOMPARE(grid.view->emptyAreaDragCurrentDelta(), 0.0);
    }

    void delegatesAreHeldWeakly()
    {
        Grid grid(false);
        QStringList log;
        auto* reports = new Reports(log);
        reports->attach(*grid.view);
        grid.run({"down gap", "move 2 0"});
        // Two reports so far: the drag began and changed by 2.
        QCOMPARE(log.size(), 2);
        delete reports;
        // Once the delegate object is deleted, the grid's getters return null.
        QVERIFY(!grid.view->emptyAreaDragDelegate());
        QVERIFY(!grid.view->longPressDelegate());
        grid.run({"up", "down 0", "wait 2", "up", "key Escape", "right 1", "exit"});
        // Nothing more is logged, and this grid has no delegates of its own to fall back on.
        QCOMPARE(log.size(), 2);
    }

    void aGridGoneBeforeItsLongPressIsNoProblem()
    {
        Grid grid(true);
        grid.run({"down 0"});
        // The grid goes while its long press is still pending.
        delete grid.view;
        // The due time passes after the grid is deleted, and the only line logged is still the one
        // from before.
        grid.clock.advance(2);
        QCOMPARE(grid.log, QStringList{"~select 0 mouse"});
    }

    void aDelegateMayReloadTheGridWhileReporting()
    {
        // The launcher reloads the grid from inside its reports (a click that opens something, a long press
        // that starts edit mode); the grid must finish the gesture on its fresh state.
        struct Reloading : Reports {
            using Reports::Reports;
            LaunchpadCollectionView* grid = nullptr;
            // Reloads from inside the click report, while the grid is still handling the release.
            void itemClicked(const IndexPath& path) override
            {
                Reports::itemClicked(path);
                grid->reloadData();
            }
            void itemLongPressed() override
            {
                Reports::itemLongPressed();
                grid->reloadData();
            }
        };
        Grid grid(false);
        Reloading reports(grid.log);
        reports.grid = grid.view;
        reports.attach(*grid.view);
        // The expected log has no "~deselect" lines, so after each reload the next press finds
        // nothing selected.
        grid.run({"down 1", "up", "down 2", "wait 1.5", "up", "down 3", "up"});
        QCOMPARE(grid.log, (QStringList{"~select 1 mouse", "itemClicked 1", "~select 2 mouse", "itemLongPressed",
                                        "~select 3 mouse", "itemClicked 3"}));
    }
};

QUILLSPAN_TEST_MAIN(TestLaunchpadCollectionView)
#include "tst_LaunchpadCollectionView.moc"

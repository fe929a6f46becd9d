// The rules of dragging an icon as plain functions: slots from a pointer, resting on an icon, the reorder steps
// of the dragged item and the gap marker, edge paging, the written root and folder entries, and the glide's ease.

#include "TestMain.h"

#include "launcher/DragGeometry.h"

using namespace quill;

namespace {

// Checks the drag geometry functions with Qt Test, where each `_data` slot adds named rows that
// the slot of the same name reads with QFETCH and checks against one call. The helpers in the
// anonymous namespace build the inputs: list() turns a space-separated string into items, ids()
// turns items back into that string for comparison, and grid() makes a flow layout whose width
// holds an exact number of columns. The five DropSlotMode constants are shared by the slot tests.
// The later slots pass plain page lists and item trees, and check both the returned structures and
// any in-out arguments.
LauchpadItem app(const QString& id)
{
    // The id serves as both the id and the title, and the bundle string is "com.example." plus the
    // id, so each test item is unique by id alone.
    return LauchpadItem(id, id, LauchpadItem::AppInfo{QStringLiteral("com.example.") + id, 0, {}});
}

// "a b placeholder c" -> items.
std::vector<LauchpadItem> list(const QString& text)
{
    std::vector<LauchpadItem> items;
    // SkipEmptyParts makes "" an empty page and ignores a trailing space. The word "placeholder"
    // in the test rows must match placeholderItemID for a marker to be built.
    for (const QString& id : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        items.push_back(id == placeholderItemID ? makePlaceholderItem() : app(id));
    return items;
}

// Joins ids with single spaces, so a marker prints as "placeholder" and an empty list gives an
// empty string.
QString ids(const std::vector<LauchpadItem>& items)
{
    QStringList result;
    for (const LauchpadItem& item : items)
        result << item.id();
    return result.join(QLatin1Char(' '));
}

// A flow layout whose rows fill `columns` columns of width `w` with spacing `sx` exactly, left inset `left`.
struct Grid {
    CollectionViewFlowLayout layout;
    qreal width = 0;
};
// Example: w 64, sx 28, left 50, 7 columns gives width 100 + 448 + 168 = 716. With the default h
// 80 and sy 20, the rows are 100 apart, so row 2 starts at y 10 + 200 = 210.
Grid grid(qreal w, qreal sx, qreal left, int columns, qreal h = 80, qreal sy = 20, qreal top = 10)
{
    Grid g;
    g.layout.itemSize = QSizeF(w, h);
    g.layout.minimumInteritemSpacing = sx;
    g.layout.minimumLineSpacing = sy;
    // Equal left and right insets keep the computed width symmetric. The bottom inset of 10 does
    // not enter the width.
    g.layout.sectionInset = QMarginsF(left, top, left, 10);
    g.width = 2 * left + columns * w + (columns - 1) * sx;
    return g;
}

// Arguments are the folder flag, the dragged item's page (or -1 or nullopt) and the shown page.
// slotModesFollowWhereTheItemBelongs pins the flags each one yields.
const DropSlotMode rootFromRootPage = dropSlotMode(false, 0, 1);
const DropSlotMode rootOwnPage = dropSlotMode(false, 1, 1);
const DropSlotMode rootOutOfFolder = dropSlotMode(false, -1, 1);
const DropSlotMode folderOwnPage = dropSlotMode(true, 0, 0);
const DropSlotMode folderOtherPage = dropSlotMode(true, 1, 0);

} // namespace

class tst_DragGeometry : public QObject {
    Q_OBJECT

private slots:
    // The second flag is set only when the page matches the shown page. In the root, only -1 sets
    // the third flag. In a folder, nullopt and -1 give the same mode as another page.
    void slotModesFollowWhereTheItemBelongs()
    {
        QCOMPARE(dropSlotMode(false, std::nullopt, 0), (DropSlotMode{false, false, false, false}));
        QCOMPARE(rootOwnPage, (DropSlotMode{false, true, false, false}));
        QCOMPARE(rootFromRootPage, (DropSlotMode{false, false, false, false}));
        QCOMPARE(rootOutOfFolder, (DropSlotMode{false, false, true, false}));
        QCOMPARE(folderOwnPage, (DropSlotMode{true, true, true, false}));
        QCOMPARE(folderOtherPage, (DropSlotMode{true, false, true, true}));
        QCOMPARE(dropSlotMode(true, std::nullopt, 0), folderOtherPage);
        QCOMPARE(dropSlotMode(true, -1, 0), folderOtherPage);
    }

    void slotFromPointer_data()
    {
        QTest::addColumn<qreal>("w");
        QTest::addColumn<qreal>("sx");
        QTest::addColumn<int>("columns");
        QTest::addColumn<DropSlotMode>("mode");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("slot");

        // Root grid, w 64, spacing 28, left 50: the gap after the first icon, and its body.
        QTest::newRow("root gap") << 64.0 << 28.0 << 7 << rootFromRootPage << QPointF(50 + 64 + 10, 20) << 35 << 1;
        // x 80 falls 30 points into the first icon's body, which is not a slot, so the result is
        // -1.
        QTest::newRow("root body") << 64.0 << 28.0 << 7 << rootFromRootPage << QPointF(50 + 30, 20) << 35 << -1;
        // Folder grid, spacing 8 (N = 10), width 100 (P = 22): the edge band is 12 points.
        QTest::newRow("folder edge 12") << 100.0 << 8.0 << 5 << folderOwnPage << QPointF(50 + 108 + 12, 20) << 10 << 1;
        // The second icon starts at 50 + 100 + 8 = 158. x 170 is 12 into it and still maps to slot
        // 1, while x 171 is body.
        QTest::newRow("folder edge 13") << 100.0 << 8.0 << 5 << folderOwnPage << QPointF(50 + 108 + 13, 20) << 10
                                        << -1;
        // x 246 lies 12 short of the second icon's right edge at 258, so the band after it gives
        // slot 2.
        QTest::newRow("folder after 88") << 100.0 << 8.0 << 5 << folderOwnPage << QPointF(50 + 108 + 88, 20) << 10
                                         << 2;
        // Here x 163 is only 5 points into the second icon, yet rootOutOfFolder still returns -1.
        QTest::newRow("root -1 has no before band") << 100.0 << 8.0 << 5 << rootOutOfFolder
                                                    << QPointF(50 + 108 + 5, 20) << 10 << -1;
        // Above or left of the grid.
        QTest::newRow("folder above, other page") << 64.0 << 28.0 << 7 << folderOtherPage << QPointF(60, 2) << 9 << 9;
        QTest::newRow("folder left, own page") << 64.0 << 28.0 << 7 << folderOwnPage << QPointF(10, 50) << 9 << 0;
        QTest::newRow("root above") << 64.0 << 28.0 << 7 << rootFromRootPage << QPointF(60, 2) << 9 << 0;
        // Right margin of the third row (row 2): the end of that row, limited to the count.
        QTest::newRow("right margin row 2") << 64.0 << 28.0 << 7 << rootFromRootPage << QPointF(740, 10 + 2 * 100 + 5)
                                            << 35 << 21;
        // With only 17 items, row end 21 is limited to 17.
        QTest::newRow("right margin limited") << 64.0 << 28.0 << 7 << rootFromRootPage
                                              << QPointF(740, 10 + 2 * 100 + 5) << 17 << 17;
        // On its own page the item stands in the list: never past count - 1.
        QTest::newRow("exclude self") << 64.0 << 28.0 << 7 << rootOwnPage << QPointF(740, 10 + 2 * 100 + 5) << 17
                                      << 16;
        // A point far below every row maps to the count, the slot after the last item.
        QTest::newRow("far below") << 64.0 << 28.0 << 7 << rootFromRootPage << QPointF(124, 1e9) << 35 << 35;
        // A NaN coordinate yields -1 rather than a slot.
        QTest::newRow("not a number") << 64.0 << 28.0 << 7 << rootFromRootPage << QPointF(qQNaN(), 20) << 35 << -1;
    }

    void slotFromPointer()
    {
        QFETCH(qreal, w);
        QFETCH(qreal, sx);
        QFETCH(int, columns);
        QFETCH(DropSlotMode, mode);
        QFETCH(QPointF, point);
        QFETCH(int, count);
        QFETCH(int, slot);
        // The left inset is fixed at 50 for every row, and the height, line spacing and top keep
        // grid()'s defaults.
        const Grid g = grid(w, sx, 50, columns);
        QCOMPARE(dropSlotForLocation(g.layout, g.width, point, mode, count), slot);
    }

    // A zero item size and zero spacings leave no pitch between columns or rows. The function
    // returns -1 instead of a slot.
    void aLayoutWithoutPitchGivesNoSlot()
    {
        CollectionViewFlowLayout layout;
        layout.itemSize = QSizeF(0, 0);
        layout.minimumInteritemSpacing = 0;
        layout.minimumLineSpacing = 0;
        QCOMPARE(dropSlotForLocation(layout, 0, QPointF(10, 10), rootFromRootPage, 5), -1);
    }

    // A 100-point square is inset 14, since 22% would be 22, and a 40-point square is inset 8.8,
    // which is 22% of it. The core's edge counts as inside: 114 passes and 113.9 fails.
    void hoverCoreIsTheFrameInsetByAtMost14()
    {
        const QRectF big(100, 100, 100, 100); // inset 14
        QVERIFY(isInsideHoverCore(big, QPointF(114, 150)));
        QVERIFY(!isInsideHoverCore(big, QPointF(113.9, 150)));
        // The bottom edge of the core is 200 - 14 = 186, so 186.1 is outside.
        QVERIFY(!isInsideHoverCore(big, QPointF(150, 186.1)));
        const QRectF small(0, 0, 40, 40); // inset 8.8
        QVERIFY(isInsideHoverCore(small, QPointF(8.8, 20)));
        QVERIFY(!isInsideHoverCore(small, QPointF(8.7, 20)));
    }

    // The root delay is 0.1. A folder gets 0.05 when the page argument equals the shown page and
    // 0.03 for another page or nullopt. The spacing switches from 1/60 to 1/30 once the count
    // reaches 60.
    void reorderTiming()
    {
        QCOMPARE(reorderDelayFor(false, 0, 0), 0.1);
        QCOMPARE(reorderDelayFor(true, 0, 0), 0.05);
        QCOMPARE(reorderDelayFor(true, 1, 0), 0.03);
        QCOMPARE(reorderDelayFor(true, std::nullopt, 0), 0.03);
        QCOMPARE(reorderSpacingFor(59), 1.0 / 60);
        QCOMPARE(reorderSpacingFor(60), 1.0 / 30);
    }

    void theDraggedItemMovesWithinItsPage()
    {
        // The target 10 is past the end and is limited to the last index, 7, so c moves from 2 to
        // 7.
        const auto step = moveDraggedItemWithinPage(list("a b c d e f g h"), QStringLiteral("c"), 10);
        QVERIFY(step);
        QCOMPARE(ids(step->items), QStringLiteral("a b d e f g h c"));
        QCOMPARE(step->from, 2);
        QCOMPARE(step->to, 7);
        // A negative target is limited to 0.
        QCOMPARE(moveDraggedItemWithinPage(list("a b c"), QStringLiteral("b"), -4)->to, 0);
        // An id that is not in the page gives no step.
        QVERIFY(!moveDraggedItemWithinPage(list("a b c"), QStringLiteral("x"), 1));
    }

    void theGapMarkerMoves_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("hover");
        QTest::addColumn<int>("update");
        QTest::addColumn<bool>("byGrid");

        using U = PlaceholderMove::Update;
        // Moving forward, the target counts the marker's own old slot, so target 5 puts the marker
        // at 4, which is also the hover index.
        QTest::newRow("moved forward") << "a b placeholder c d e" << 5 << 6 << false << "a b c d placeholder e" << 4
                                       << int(U::move) << false;
        QTest::newRow("moved back") << "a b c placeholder d" << 1 << 5 << false << "a placeholder b c d" << 1
                                    << int(U::move) << false;
        QTest::newRow("already there") << "a placeholder b" << 1 << 3 << false << "a placeholder b" << 1
                                       << int(U::none) << false;
        // Target 3 is the count, and the marker is already last at 2. The result is a refresh
        // rather than none.
        QTest::newRow("to the end, same place") << "a b placeholder" << 3 << 3 << false << "a b placeholder" << 2
                                                << int(U::refresh) << false;
        QTest::newRow("inserted") << "a b c" << 1 << 3 << false << "a placeholder b c" << 1 << int(U::insert)
                                  << false;
        // Target 9 is limited to the count, 3, so the marker is appended.
        QTest::newRow("inserted past the end") << "a b c" << 9 << 3 << false << "a b c placeholder" << 3
                                               << int(U::insert) << false;
        // Shown 2 is less than the 3 items, so the grid is behind the list and gets a reload
        // instead of an insert.
        QTest::newRow("grid lagging") << "a b c" << 1 << 2 << false << "a placeholder b c" << 1 << int(U::reload)
                                      << false;
        QTest::newRow("moved, grid lagging") << "a placeholder b c" << 3 << 3 << false << "a b placeholder c" << 2
                                             << int(U::reload) << false;
        // Both markers collapse into one, and having more than one leads to a reload.
        QTest::newRow("several collapse") << "placeholder a placeholder b" << 2 << 4 << false << "a b placeholder"
                                          << 2 << int(U::reload) << false;
        // An empty folder page still gets a single marker and a reload.
        QTest::newRow("tiny folder page") << "" << 0 << 0 << true << "placeholder" << 0 << int(U::reload) << false;
        QString sixty;
        // Builds 59 items, x0 to x58, each followed by a space. The marker then brings the page to
        // 60.
        for (int i = 0; i < 59; ++i)
            sixty += QStringLiteral("x%1 ").arg(i);
        QString sixtyAfter = sixty;
        // Only "x0 " matches, so the marker goes before x0 alone. Names like "x10 " do not contain
        // "x0 ".
        sixtyAfter.replace(QStringLiteral("x0 "), QStringLiteral("placeholder x0 "));
        // trimmed() drops the trailing space, because ids() ends without one.
        QTest::newRow("large page") << sixty << 0 << 59 << false << sixtyAfter.trimmed() << 0 << int(U::insert)
                                    << true;
    }

    void theGapMarkerMoves()
    {
        QFETCH(QString, before);
        QFETCH(int, target);
        QFETCH(int, shown);
        QFETCH(bool, folder);
        QFETCH(QString, after);
        QFETCH(int, hover);
        QFETCH(int, update);
        QFETCH(bool, byGrid);
        const PlaceholderMove step = movePlaceholder(list(before), target, shown, folder);
        QCOMPARE(ids(step.items), after);
        QCOMPARE(step.hoverIndex, hover);
        QCOMPARE(int(step.update), update);
        QCOMPARE(step.byGrid, byGrid);
    }

    void edgePagingHasStrictEdges_data()
    {
        QTest::addColumn<qreal>("x");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("delta");
        QTest::addColumn<bool>("mayAppend");

        // The width is 1000 in every row. x 99 is inside the left band, so the page goes back by
        // one.
        QTest::newRow("99 from the left, page 3") << 99.0 << 2 << 4 << -1 << false;
        // At exactly 100 and exactly 900 nothing is armed: the bands are strict.
        QTest::newRow("100 from the left") << 100.0 << 2 << 4 << 0 << false;
        // The first page has no page to its left, so its left edge gives delta 0.
        QTest::newRow("left edge of the first page") << 10.0 << 0 << 4 << 0 << false;
        QTest::newRow("right edge") << 901.0 << 1 << 4 << 1 << false;
        QTest::newRow("right edge, 100 in") << 900.0 << 1 << 4 << 0 << false;
        // On the last page the right edge still gives +1, and mayAppend allows a new page.
        QTest::newRow("right edge of the last page") << 950.0 << 3 << 4 << 1 << true;
    }

    void edgePagingHasStrictEdges()
    {
        QFETCH(qreal, x);
        QFETCH(int, page);
        QFETCH(int, count);
        QFETCH(int, delta);
        QFETCH(bool, mayAppend);
        const EdgePaging paging = edgePagingFor(x, 1000, page, count);
        // A paging action is armed exactly when the delta is nonzero.
        QCOMPARE(paging.action == EdgePaging::Action::arm, delta != 0);
        QCOMPARE(paging.delta, delta);
        QCOMPARE(paging.mayAppend, mayAppend);
    }

    void markersAndEmptyPagesGoBeforeACommit()
    {
        // Once markers are removed, pages 1 and 2 are empty and dropped. The current page "b"
        // moves from index 3 to 1.
        PageList pages{list("a placeholder"), list("placeholder"), list(""), list("b")};
        int current = 3;
        removePlaceholdersAndEmptyPages(pages, current);
        QCOMPARE(pages.size(), std::size_t(2));
        QCOMPARE(ids(pages[0]), QStringLiteral("a"));
        QCOMPARE(current, 1);
        PageList none{list("placeholder")};
        current = 4;
        // When every page is empty, one empty page remains and the current index is limited from 4
        // to 0.
        removePlaceholdersAndEmptyPages(none, current);
        QCOMPARE(none.size(), std::size_t(1));
        QVERIFY(none[0].empty());
        QCOMPARE(current, 0);
    }

    void rootEntriesFollowPositions()
    {
        const std::vector<LauchpadItem> stored{
            LauchpadItem(QStringLiteral("first"), QStringLiteral("One"), LauchpadItem::Page{}),
            LauchpadItem(QStringLiteral("second"), std::nullopt, LauchpadItem::Page{}),
            LauchpadItem(QStringLiteral("third"), QStringLiteral("Three"), LauchpadItem::Page{}),
        };
        // There are four pages but only three stored entries, so the last page needs a new entry.
        const auto written = makeRootPageItems({list("a"), list("b placeholder"), list("c"), list("d")}, stored);
        QCOMPARE(written.size(), std::size_t(4));
        QCOMPARE(written[0].title(), std::optional(QStringLiteral("One")));
        QCOMPARE(written[1].id(), QStringLiteral("second"));
        // The stored id is kept, but the missing title becomes "Page" plus the 1-based position.
        // The marker is not written into the children.
        QCOMPARE(written[1].title(), std::optional(QStringLiteral("Page 2")));
        QCOMPARE(ids(*written[1].children()), QStringLiteral("b"));
        // The new entry's id uses the 0-based index (page-3), while its title uses the 1-based
        // position (Page 4).
        QCOMPARE(written[3].id(), QStringLiteral("page-3"));
        QCOMPARE(written[3].title(), std::optional(QStringLiteral("Page 4")));
    }

    void folderPagesAreWrittenWithNewIDs()
    {
        const LauchpadItem folder(QStringLiteral("f"), QStringLiteral("Work"),
                                  LauchpadItem::Folder{{LauchpadItem(QStringLiteral("fp"), std::nullopt,
                                                                     LauchpadItem::Page{list("x y")})}});
        const std::vector<LauchpadItem> root{LauchpadItem(QStringLiteral("r0"), QStringLiteral("R"),
                                                          LauchpadItem::Page{{app("a"), folder, app("b")}})};
        int next = 0;
        // Each call gives ID0, ID1 and so on. The counter is shared by all later calls in this
        // slot.
        const auto newID = [&] { return QStringLiteral("ID%1").arg(next++); };

        // The folder is written in its place at index 1 of the root page, with one page per given
        // list.
        const auto two = rootPagesWithFolderPages(root, QStringLiteral("f"), {list("a placeholder"), list("")}, newID);
        QVERIFY(two);
        const LauchpadItem& written = (*two->front().children())[1];
        QCOMPARE(written.title(), std::optional(QStringLiteral("Work")));
        QCOMPARE(written.children()->size(), std::size_t(2));
        // Folder pages get fresh ids from newID and no title. The folder keeps its own title
        // "Work", and the root page keeps "R".
        QCOMPARE((*written.children())[0].id(), QStringLiteral("ID0"));
        QVERIFY(!(*written.children())[0].title());
        QCOMPARE(ids(*(*written.children())[0].children()), QStringLiteral("a"));
        QVERIFY((*written.children())[1].children()->empty());
        QCOMPARE(two->front().title(), std::optional(QStringLiteral("R")));

        const auto gone = rootPagesWithFolderPages(root, QStringLiteral("f"), {list(""), list("")}, newID);
        // When every folder page is empty, the folder leaves the root page, leaving "a b".
        QCOMPARE(ids(*gone->front().children()), QStringLiteral("a b"));
        // "a" names an app, not a folder, so there is no result.
        QVERIFY(!rootPagesWithFolderPages(root, QStringLiteral("a"), {list("z")}, newID));
    }

    void anItemReturnsToTheFirstPageOfItsFolder()
    {
        int next = 0;
        const auto newID = [&] { return QStringLiteral("ID%1").arg(next++); };
        const LauchpadItem folder(QStringLiteral("f"), std::nullopt,
                                  LauchpadItem::Folder{{LauchpadItem(QStringLiteral("fp"), QStringLiteral("T"),
                                                                     LauchpadItem::Page{list("x")}),
                                                        LauchpadItem(QStringLiteral("fq"), std::nullopt,
                                                                     LauchpadItem::Page{list("y")})}});
        const std::vector<LauchpadItem> root{LauchpadItem(QStringLiteral("r0"), std::nullopt,
                                                          LauchpadItem::Page{{folder}})};
        // The returning app z is appended to the folder's first page, fp, and the second page fq
        // is not touched.
        const auto back = rootPagesReturningToFolder(root, app("z"), QStringLiteral("f"), newID);
        QVERIFY(back);
        const LauchpadItem& first = (*(*back->front().children())[0].children())[0];
        QCOMPARE(first.id(), QStringLiteral("fp"));
        // The first page keeps its id fp, but its title "T" comes back empty.
        QVERIFY(!first.title());
        QCOMPARE(ids(*first.children()), QStringLiteral("x z"));

        const LauchpadItem bare(QStringLiteral("g"), std::nullopt, LauchpadItem::Folder{});
        const auto made = rootPagesReturningToFolder(
            {LauchpadItem(QStringLiteral("r0"), std::nullopt, LauchpadItem::Page{{bare}})}, app("z"),
            QStringLiteral("g"), newID);
        // A folder with no pages gets a new first page whose id comes from newID.
        QCOMPARE((*(*made->front().children())[0].children())[0].id(), QStringLiteral("ID0"));
        // A folder id that is not found gives no result.
        QVERIFY(!rootPagesReturningToFolder(root, app("z"), QStringLiteral("gone"), newID));
    }

    void glideEasesOut()
    {
        QCOMPARE(glideRemainingFactor(-1), 1.0);
        QCOMPARE(glideRemainingFactor(0), 1.0);
        // The factor is (1 - t) cubed: at t 0.5 that is 0.5^3 = 0.125. Inputs below 0 act as 0,
        // and inputs above 1 act as 1.
        QCOMPARE(glideRemainingFactor(0.5), 0.125);
        QCOMPARE(glideRemainingFactor(1), 0.0);
        QCOMPARE(glideRemainingFactor(3), 0.0);
        // NaN gives 1, the same as the start of the glide.
        QCOMPARE(glideRemainingFactor(qQNaN()), 1.0);
    }
};

QUILLSPAN_TEST_MAIN(tst_DragGeometry)
#include "tst_DragGeometry.moc"

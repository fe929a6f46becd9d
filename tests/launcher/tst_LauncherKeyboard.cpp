// Keys and clicks on the launcher: keys go through a real view over the launcher's scene (offscreen), so they
// take the path the application's key monitor sees, in virtual time.

#include "LauncherControllerFixture.h"

#include "launcher/KeyboardNavigation.h"
#include "views/FolderContainerViewController.h"
#include "views/LaunchpadItemCell.h"
#include "views/SearchFieldContainerView.h"

#include <QGraphicsProxyWidget>

#include <QGraphicsView>
#include <QLineEdit>
#include <QTest>

using namespace quill;
using test::LauncherControllerFixture;
using test::sampleRootPages;

Q_DECLARE_METATYPE(NavigationDirection)
Q_DECLARE_METATYPE(SelectionMove)

namespace {

// The launcher's scene in a window of its own that has the keyboard, shown the way the window controller shows it.
struct KeyboardWorld {
    LauncherControllerFixture world;
    QGraphicsView view{&world.scene};
    LaunchpadViewController& controller = *world.controller;

    explicit KeyboardWorld(std::initializer_list<int> counts)
    {
        world.setLayout(sampleRootPages(counts));
        world.clock.advance(0.2);
        view.resize(640, 480);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        world.show();
    }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(&view, &event);
    }
    void type(const QString& text)
    {
        QTest::keyClicks(&view, text);
    }
    void focusGrid()
    {
        world.scene.setFocusItem(controller.currentCollectionView());
    }
    std::optional<int> selected()
    {
        const auto paths = controller.currentCollectionView()->selectedIndexPaths();
        return paths.isEmpty() ? std::nullopt : std::optional(paths.constFirst().item);
    }
};

LauchpadItem folderWith(const QString& id, int count)
{
    std::vector<LauchpadItem> items;
    for (int i = 0; i < count; ++i)
        items.push_back(test::sampleApp(id + QString::number(i)));
    return LauchpadItem(id, id, LauchpadItem::Folder{{test::samplePage(id + "-page", std::move(items))}});
}

} // namespace

class tst_LauncherKeyboard : public QObject {
    Q_OBJECT

private slots:
    void selectionMoves_data()
    {
        QTest::addColumn<NavigationDirection>("direction");
        QTest::addColumn<int>("current"); // -1: nothing selected
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<SelectionMove>("expected");
        using D = NavigationDirection;
        using M = SelectionMove;
        // 10 items in 4 columns.
        QTest::newRow("no selection, left") << D::left << -1 << 1 << M{M::select, 0, 0};
        QTest::newRow("no selection, up") << D::up << -1 << 1 << M{M::select, 0, 0};
        QTest::newRow("right") << D::right << 3 << 1 << M{M::select, 4, 0};
        QTest::newRow("right at the end, next page") << D::right << 9 << 2 << M{M::changePage, 0, +1};
        QTest::newRow("right at the end, one page") << D::right << 9 << 1 << M{};
        QTest::newRow("left at the start, previous page") << D::left << 0 << 3 << M{M::changePage, 0, -1};
        QTest::newRow("left at the start, one page") << D::left << 0 << 1 << M{};
        QTest::newRow("up from the first row") << D::up << 2 << 1 << M{};
        QTest::newRow("up") << D::up << 6 << 1 << M{M::select, 2, 0};
        QTest::newRow("down into a short last row") << D::down << 7 << 1 << M{M::select, 9, 0};
        QTest::newRow("down from the last row") << D::down << 9 << 1 << M{};
    }
    void selectionMoves()
    {
        QFETCH(NavigationDirection, direction);
        QFETCH(int, current);
        QFETCH(int, pageCount);
        QFETCH(SelectionMove, expected);
        const auto at = current < 0 ? std::nullopt : std::optional(current);
        QCOMPARE(selectionMove(direction, at, 10, 4, pageCount), expected);
        QCOMPARE(selectionMove(direction, at, 0, 4, pageCount), SelectionMove{});
    }

    void escapeChain_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("searchText");
        QTest::addColumn<bool>("hides");
        QTest::newRow("nothing open hides") << "" << "" << true;
        QTest::newRow("blank search hides") << "" << "   " << true;
        QTest::newRow("search is cleared first") << "" << "p0" << false;
        QTest::newRow("folder closes first") << "folder" << "p0" << false;
        QTest::newRow("closing folder: nothing") << "closing" << "" << false;
    }
    void escapeChain()
    {
        QFETCH(QString, state);
        QFETCH(QString, searchText);
        QFETCH(bool, hides);
        KeyboardWorld w({3});
        w.world.setLayout({test::samplePage("p", {folderWith("F", 2), test::sampleApp("p0")})});
        w.world.clock.advance(0.2);
        w.controller.searchField()->setText(searchText);
        if (state != "")
            w.controller.openFolder(w.controller.itemsShown()[0]);
        if (state == "closing")
            w.controller.closeFolder();
        const bool wasShowingFolder = w.controller.isShowingFolder();

        w.press(Qt::Key_Escape);
        QCOMPARE(w.world.window.closeCount, hides ? 1 : 0);
        if (state == "folder") {
            QVERIFY(!w.controller.isShowingFolder());
            QCOMPARE(w.controller.searchField()->text(), searchText);
        } else if (state == "") {
            // The search text is emptied only when it held more than blanks; the field keeps the keyboard.
            QCOMPARE(w.controller.searchField()->text(), hides ? searchText : QString());
            QVERIFY(w.controller.searchField()->hasFocus());
        } else {
            QCOMPARE(w.controller.isShowingFolder(), wasShowingFolder);
        }
        // A held Escape reports once.
        w.world.window.finishClose();
        w.press(Qt::Key_Escape, Qt::NoModifier, true);
        QCOMPARE(w.world.window.closeCount, hides ? 1 : 0);
    }

    void typingAGridKeySearchesOnce()
    {
        KeyboardWorld w({3, 2});
        w.focusGrid();
        QVERIFY(!w.controller.searchField()->hasFocus());
        w.type("p");
        QCOMPARE(w.controller.searchField()->text(), QStringLiteral("p"));
        QVERIFY(w.controller.searchField()->hasFocus());
        // The field has the keyboard now; the next keys are its own edits.
        w.type("1a");
        QCOMPARE(w.controller.searchField()->text(), QStringLiteral("p1a"));
        // One search, 0.2 s after the last key, with the last text.
        w.world.clock.advance(0.19);
        QVERIFY(w.controller.search().pages().empty());
        w.world.clock.advance(0.01);
        QCOMPARE(w.controller.search().pages().size(), std::size_t(1));
        QCOMPARE(w.controller.itemsShown().size(), std::size_t(2));
        // Text set by code starts no search.
        w.controller.searchField()->setText(QStringLiteral("p0"));
        w.world.clock.advance(0.3);
        QCOMPARE(w.controller.itemsShown().size(), std::size_t(2));
        // Control keys are not typed into the field.
        w.focusGrid();
        w.press(Qt::Key_Tab);
        w.press(Qt::Key_Delete);
        QCOMPARE(w.controller.searchField()->text(), QStringLiteral("p0"));
    }

    void typingInAFolderOnlyFillsTheField()
    {
        KeyboardWorld w({});
        w.world.setLayout({test::samplePage("p", {folderWith("F", 3)})});
        w.world.clock.advance(0.2);
        w.controller.openFolder(w.controller.itemsShown()[0]);
        w.focusGrid();
        w.type("f");
        QCOMPARE(w.controller.searchField()->text(), QStringLiteral("f"));
        w.world.clock.advance(1);
        QVERIFY(w.controller.isShowingFolder());
        QCOMPARE(w.controller.itemsShown().size(), std::size_t(3));
        QVERIFY(w.controller.search().pages().empty());
    }

    void arrowsAtPageEnds()
    {
        KeyboardWorld w({3, 2});
        w.focusGrid();
        // No selection: any arrow selects the first item.
        w.press(Qt::Key_Left);
        QCOMPARE(w.selected(), std::optional(0));
        // Left on the first item of the first page: nothing.
        w.press(Qt::Key_Left);
        QCOMPARE(w.controller.shownPageIndex(), 0);
        QCOMPARE(w.selected(), std::optional(0));
        w.press(Qt::Key_Right);
        w.press(Qt::Key_Right);
        QCOMPARE(w.selected(), std::optional(2));
        // Right on the last item turns the page and selects its first item.
        w.press(Qt::Key_Right);
        test::runFrames(w.world.clock, w.world.links, 1);
        QCOMPARE(w.controller.shownPageIndex(), 1);
        QCOMPARE(w.selected(), std::optional(0));
        // On the last page the last item stays.
        w.press(Qt::Key_Right);
        w.press(Qt::Key_Right);
        test::runFrames(w.world.clock, w.world.links, 1);
        QCOMPARE(w.controller.shownPageIndex(), 1);
        QCOMPARE(w.selected(), std::optional(1));
        // Back again: the last item of the previous page.
        w.press(Qt::Key_Left);
        w.press(Qt::Key_Left);
        test::runFrames(w.world.clock, w.world.links, 1);
        QCOMPARE(w.controller.shownPageIndex(), 0);
        QCOMPARE(w.selected(), std::optional(2));
        // The main grid leaves up and down alone; the search field passes them to the grid.
        w.press(Qt::Key_Up);
        QCOMPARE(w.selected(), std::optional(2));
        // Modifiers pass arrows on while the grid is not focused.
        w.controller.focusSearchField();
        QVERIFY(w.controller.searchField()->hasFocus());
        w.press(Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(w.selected(), std::optional(2));
        w.press(Qt::Key_Left);
        QCOMPARE(w.selected(), std::optional(1));
    }

    void returnOpensTheSelectionOnly()
    {
        KeyboardWorld w({3});
        w.focusGrid();
        // Nothing selected: swallowed, nothing opens.
        w.press(Qt::Key_Return);
        w.world.clock.advance(1);
        QCOMPARE(w.world.window.closeCount, 0);
        QVERIFY(w.world.printed.isEmpty());
        w.press(Qt::Key_Right);
        w.press(Qt::Key_Right);
        w.press(Qt::Key_Enter);
        QCOMPARE(w.world.window.closeCount, 1);
        QCOMPARE(w.world.printed.size(), 1);
        QVERIFY(w.world.printed.constFirst().contains(QStringLiteral("com.example.p0a1")));
    }

    void optionShowsTheEditModeWhileHeld()
    {
        KeyboardWorld w({3});
        const auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
            QKeyEvent event(type, key, modifiers);
            QApplication::sendEvent(&w.view, &event);
        };
        // The Option key's own press and release tell, whatever modifiers the platform puts on them.
        send(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
        QVERIFY(w.controller.isWiggleActive());
        send(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
        QVERIFY(!w.controller.isWiggleActive());
        // Shift alone ends an edit mode begun by a long press.
        w.controller.itemLongPressed();
        QVERIFY(w.controller.isWiggleActive());
        send(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
        QVERIFY(!w.controller.isWiggleActive());
    }

    void clicksThatNoItemTook()
    {
        KeyboardWorld w({});
        w.world.setLayout({test::samplePage("p", {folderWith("F", 3)})});
        w.world.clock.advance(0.2);
        LaunchpadViewController& controller = w.controller;
        // On the search capsule: the field takes the keyboard, the launcher stays.
        w.focusGrid();
        controller.handleMouseDown(controller.searchFieldContainer()->sceneBoundingRect().center());
        QVERIFY(controller.searchField()->hasFocus());
        QCOMPARE(w.world.window.closeCount, 0);
        // Outside the open folder's panel: the folder closes, the launcher stays.
        controller.openFolder(controller.itemsShown()[0]);
        w.world.clock.advance(1);
        controller.handleMouseDown(QPointF(2, 2));
        QVERIFY(!controller.isShowingFolder());
        QCOMPARE(w.world.window.closeCount, 0);
        // On bare background: the launcher hides.
        controller.handleMouseDown(QPointF(2, 2));
        QCOMPARE(w.world.window.closeCount, 1);
    }
};

QUILLSPAN_TEST_MAIN(tst_LauncherKeyboard)
#include "tst_LauncherKeyboard.moc"

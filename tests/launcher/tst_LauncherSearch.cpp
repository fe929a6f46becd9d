// Search in the launcher: what the search field finds over a real layout store, in which order and on how many
// pages, and how clearing it returns to the page shown before, in virtual time.

#include "LauncherControllerFixture.h"

#include "views/PageIndicatorView.h"

#include <QLineEdit>
#include <QTest>

using namespace quill;
using test::LauncherControllerFixture;
using test::sampleApp;
using test::samplePage;

namespace {

QStringList ids(const PageList& pages)
{
    QStringList result;
    for (const auto& page : pages)
        for (const LauchpadItem& item : page)
            result << item.id();
    return result;
}

// Types `text` as the user does: one edit of the field, searched 0.2 s later.
void typeSearch(LauncherControllerFixture& world, const QString& text)
{
    QLineEdit* field = world.controller->searchField();
    field->setText(text);
    // QLineEdit::setText emits textChanged but not textEdited, so the edit signal the user's
    // typing would send is emitted by hand; the 0.2 s advance then lets the delayed search run, a
    // delay the last test below times exactly.
    emit field->textEdited(text);
    world.clock.advance(0.2);
}

// Builds `count` applications with ids prefix plus index and titles prefix, a space, then the
// index: apps("beta", 2) gives beta0 titled "beta 0" and beta1 titled "beta 1".
std::vector<LauchpadItem> apps(const QString& prefix, int count)
{
    std::vector<LauchpadItem> items;
    for (int i = 0; i < count; ++i)
        items.push_back(sampleApp(prefix + QString::number(i), prefix + QStringLiteral(" %1").arg(i)));
    return items;
}

} // namespace

class tst_LauncherSearch : public QObject {
    Q_OBJECT

private slots:
    // Queries are matched against titles only; the expected ids follow the layout's page order, so
    // "edit" finds TextEdit on page0 before Script Editor inside the folder on page2.
    void findsByTitleInLayoutOrder_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("part of a title") << "edit" << QStringList{"textedit", "scripteditor"};
        QTest::newRow("upper case") << "EDIT" << QStringList{"textedit", "scripteditor"};
        QTest::newRow("across words") << "xted" << QStringList{"textedit"};
        QTest::newRow("bundle id is not searched") << "notesbundle" << QStringList{};
        QTest::newRow("sharp s is not folded") << "strasse" << QStringList{};
        // An e followed by a combining acute accent must match the precomposed é in "Café".
        QTest::newRow("decomposed accent") << QStringLiteral("cafe\u0301") << QStringList{"cafe"};
        QTest::newRow("blanks are no query") << "   " << QStringList{};
    }
    void findsByTitleInLayoutOrder()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        // The folder sits on page2 and holds Script Editor on its own page, so the search reaches
        // into folders.
        const LauchpadItem folder(QStringLiteral("F"), QStringLiteral("Tools"),
                                  LauchpadItem::Folder{{samplePage("F-page", {sampleApp("scripteditor", "Script Editor")})}});
        world.setLayout({samplePage("page0", {sampleApp("textedit", "TextEdit"), sampleApp("notesbundle", "Notes")}),
                         samplePage("page1", {sampleApp("strasse", QStringLiteral("Stra\u00dfe"))}),
                         samplePage("page2", {folder, sampleApp("cafe", QStringLiteral("Caf\u00e9"))})});
        // Lets the layout reload land before the first query is typed.
        world.clock.advance(0.2);
        typeSearch(world, query);
        QCOMPARE(ids(controller.search().pages()), found);
        // The search is active exactly when the trimmed query is non-empty; the blanks row stops
        // here.
        QCOMPARE(controller.isSearchActive(), !query.trimmed().isEmpty());
        if (!controller.isSearchActive())
            return;
        // Always one page at least, and no dots for a single one.
        QCOMPARE(controller.search().pages().size(), std::size_t(1));
        QVERIFY(!controller.pageControl()->isVisible());
        // The first result is selected on the next turn.
        world.clock.runPending();
        // An empty result selects nothing, so the row with no match expects nullopt.
        QCOMPARE(controller.selectedItemID(), found.isEmpty() ? std::nullopt : std::optional(found.constFirst()));
    }

    void hiddenApplicationsComeLast()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        const LauchpadItem hidden = sampleApp("hiddenedit", "Hidden Edit");
        world.setLayout({samplePage("page0", {hidden, sampleApp("textedit", "TextEdit")})});
        world.clock.advance(0.2);
        // The app is hidden after the layout is shown; the extra 0.2 s lets the store's change
        // reach the controller.
        world.store->hideApp(hidden);
        world.clock.advance(0.2);
        world.config.showHiddenAppsInSearch.assign(true);
        typeSearch(world, "edit");
        // Hidden Edit is first in the layout but comes after the visible match.
        QCOMPARE(ids(controller.search().pages()), (QStringList{"textedit", "hiddenedit"}));
        // Turning the setting off while the search shows drops it at once.
        world.config.showHiddenAppsInSearch.assign(false);
        // The setting's change is applied on the next turn of the pending queue, not while it is
        // assigned.
        world.clock.runPending();
        QCOMPARE(ids(controller.search().pages()), QStringList{"textedit"});
    }

    void resultsFillPagesOfTheGrid()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        // 25 alpha apps then 36 beta apps on one layout page, so each query matches one run only.
        std::vector<LauchpadItem> items = apps("alpha", 25);
        const auto betas = apps("beta", 36);
        items.insert(items.end(), betas.begin(), betas.end());
        world.setLayout({samplePage("page0", items)});
        world.clock.advance(0.2);
        // 7 x 5 by default: 25 results make one page, 36 two.
        typeSearch(world, "alpha");
        // With 35 cells a page, 25 results need one page and 36 need two (35 plus 1).
        QCOMPARE(controller.search().pages().size(), std::size_t(1));
        typeSearch(world, "beta");
        QCOMPARE(controller.search().pages().size(), std::size_t(2));
        // While searching, currentPages() gives the two result pages rather than the single layout
        // page.
        QCOMPARE(controller.currentPages().size(), std::size_t(2));
        QVERIFY(controller.pageControl()->isVisible());
        // Paging moves through the results, not the layout; the next-page command does nothing while searching.
        controller.goToNextPage();
        QCOMPARE(controller.search().pageIndex(), 0);
        controller.setCurrentPageIndexForMode(1);
        QCOMPARE(controller.search().pageIndex(), 1);
        // The shown root page stays the one recorded before the search; value_or(-1) makes a
        // missing record fail the comparison.
        QCOMPARE(controller.shownPageIndex(), controller.search().rootPageIndexBeforeSearch().value_or(-1));
    }

    void clearingReturnsToThePageBeforeTheFirstQuery()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        // Five root pages of two applications each.
        world.setLayout(test::sampleRootPages({2, 2, 2, 2, 2}));
        world.clock.advance(0.2);
        // Shows root page 3 before the first query, so 3 is what the search must remember.
        controller.reloadPagesFromManager(3);
        typeSearch(world, "p1");
        typeSearch(world, "p2");
        // The second query keeps the page recorded by the first instead of recording again.
        QCOMPARE(controller.search().rootPageIndexBeforeSearch(), std::optional(3));
        // A blank query ends the search: the root page returns and the record and results are
        // cleared.
        typeSearch(world, "  ");
        QCOMPARE(controller.shownPageIndex(), 3);
        QVERIFY(!controller.search().rootPageIndexBeforeSearch());
        QVERIFY(controller.search().pages().empty());
        // Three quick edits: one search, with the last text, 0.2 s after the last.
        QLineEdit* field = controller.searchField();
        // Each edit restarts the 0.2 s delay: 0.3 s after the first edit nothing has been
        // searched, and 0.1 s more (0.2 s after "p4a") searches "p4a" alone, matching p4a0 and
        // p4a1.
        for (const QString text : {"p", "p4", "p4a"}) {
            field->setText(text);
            emit field->textEdited(text);
            world.clock.advance(0.1);
        }
        QVERIFY(controller.search().pages().empty());
        world.clock.advance(0.1);
        QCOMPARE(ids(controller.search().pages()), (QStringList{"p4a0", "p4a1"}));
    }
};

QUILLSPAN_TEST_MAIN(tst_LauncherSearch)
#include "tst_LauncherSearch.moc"

// The page model as plain functions: which root pages show, the reflow of overfull pages, pagination and the
// items a page shows; and the edits of the pages shown.

#include "TestMain.h"

#include "launcher/PageModel.h"
#include "launcher/ShownPages.h"

using namespace quill;

namespace {

// Builds an app item whose id and name are both the given id and whose app info joins the
// "com.example." prefix to that id.
LauchpadItem app(const QString& id)
{
    return LauchpadItem(id, id, LauchpadItem::AppInfo{QStringLiteral("com.example.") + id, 0, {}});
}

// "a b c | d e" -> pages of apps; "|" alone between bars makes an empty page.
PageList outline(const QString& text)
{
    // Splitting on '|' keeps empty parts, so "a||b" gives three pages with an empty middle one and
    // "" gives one empty page.
    PageList pages;
    for (const QString& page : text.split(QLatin1Char('|'))) {
        std::vector<LauchpadItem> items;
        // SkipEmptyParts drops the runs of spaces around bars, so " b c" gives just the two items
        // b and c.
        for (const QString& id : page.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            items.push_back(id == placeholderItemID ? LauchpadItem(id, std::nullopt, LauchpadItem::Placeholder{})
                                                    : app(id));
        pages.push_back(std::move(items));
    }
    return pages;
}

// Renders pages back into the outline form, joining pages with " | ", so an empty page shows as
// two spaces between bars, as in "a |  | b c".
QString outlineOf(const PageList& pages)
{
    QStringList parts;
    for (const auto& page : pages) {
        QStringList ids;
        for (const LauchpadItem& item : page)
            ids << item.id();
        parts << ids.join(QLatin1Char(' '));
    }
    return parts.join(QStringLiteral(" | "));
}

// Takes only the first page of the outline, so any '|' in the items drops everything after it.
LauchpadItem rootPage(const QString& id, const QString& items)
{
    return LauchpadItem(id, std::nullopt, LauchpadItem::Page{outline(items).front()});
}

} // namespace

class tst_PageModel : public QObject {
    Q_OBJECT

private slots:
    void reflow_data()
    {
        QTest::addColumn<QString>("pages");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QString>("expected");
        // With capacity 4, e and f overflow the first page and go before g, giving "e f g"; three
        // items fit, so no further page appears.
        QTest::newRow("overflow leads the next page") << "a b c d e f|g" << 4 << "a b c d | e f g";
        // The e pushed onto the second page makes it five items, so i overflows in turn and opens
        // a new last page.
        QTest::newRow("cascades into a new last page") << "a b c d e|f g h i" << 4 << "a b c d | e f g h | i";
        QTest::newRow("short and empty pages stay") << "a|| b c" << 4 << "a |  | b c";
        // Capacity 0 behaves as 1, so each item gets its own page.
        QTest::newRow("capacity below one counts as one") << "a b" << 0 << "a | b";
        // The trailing empty page takes the overflow rather than a new page being added.
        QTest::newRow("overflow fills an empty next page") << "a b c d e f g h|" << 4 << "a b c d | e f g h";
        QTest::newRow("overflow passes short pages by") << "a b c d e|f|g" << 4 << "a b c d | e f | g";
    }
    void reflow()
    {
        QFETCH(QString, pages);
        QFETCH(int, capacity);
        // QTEST compares the reflowed outline with the row's "expected" column.
        QTEST(outlineOf(normalizeRootPages(outline(pages), capacity)), "expected");
    }

    void reflowAtThirtyFive()
    {
        // 7 x 5: a page of 40 and one of 34 give 35, 35 and 4, the five overflowing items leading the second page.
        PageList pages(2);
        for (int i = 0; i < 40; ++i)
            pages[0].push_back(app(QStringLiteral("a%1").arg(i)));
        for (int i = 0; i < 34; ++i)
            pages[1].push_back(app(QStringLiteral("b%1").arg(i)));
        const PageList result = normalizeRootPages(pages, 35);
        QCOMPARE(result.size(), std::size_t(3));
        QCOMPARE(result[0].size(), std::size_t(35));
        QCOMPARE(result[1].size(), std::size_t(35));
        QCOMPARE(result[2].size(), std::size_t(4));
        // Items a35 to a39 lead the second page, so b0 sits at index 5.
        QCOMPARE(result[1][0].id(), QStringLiteral("a35"));
        QCOMPARE(result[1][5].id(), QStringLiteral("b0"));
        // The second page holds a35 to a39 and b0 to b29, which is 35 items, so b30 to b33 make
        // the third page and b33 ends up at index 3.
        QCOMPARE(result[2][3].id(), QStringLiteral("b33"));
        // An empty page list still reflows to one page.
        QCOMPARE(normalizeRootPages({}, 35).size(), std::size_t(1));
    }

    void reflowShapes_data()
    {
        // Pages given by their sizes; the expected sizes, the items keeping their order.
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QList<int>>("expected");
        // Builds a size list of `pages` full pages of `capacity` items followed by the tail sizes.
        auto full = [](int pages, int capacity, QList<int> tail) {
            return QList<int>(pages, capacity) + tail;
        };
        // 5000 items at 35 per page give 142 full pages, which is 4970 items, plus 30 left over.
        QTest::newRow("first start: one page of 5,000") << QList<int>{5000} << 35 << full(142, 35, {30});
        // 8000 items at 81 per page give 98 full pages, which is 7938 items, plus 62 left over.
        QTest::newRow("first start: one page of 8,000 at 9 x 9") << QList<int>{8000} << 81 << full(98, 81, {62});
        // The 5 items over 35 fill the empty page, and the 3000-item page's overflow runs into the
        // 2-item page: 3002 items give 85 pages of 35 and 27 left over.
        QTest::newRow("a long page among short and empty ones")
            << QList<int>{40, 0, 3000, 2} << 35 << QList<int>{35, 5} + full(85, 35, {27});
        // The 35 items overflowing the 70 go before the single item, making 36, so one item spills
        // into the first empty page and the last empty page stays.
        QTest::newRow("the cascade stops at a page with room") << QList<int>{3, 70, 1, 0, 0} << 35
                                                               << QList<int>{3, 35, 35, 1, 0};
        QTest::newRow("no pages: one empty page") << QList<int>{} << 35 << QList<int>{0};
    }
    void reflowShapes()
    {
        QFETCH(QList<int>, sizes);
        QFETCH(int, capacity);
        QFETCH(QList<int>, expected);
        PageList pages;
        // Giving items ascending numeric ids lets the check at the end confirm that reflow loses
        // no item and keeps their order.
        int next = 0;
        for (int size : sizes) {
            pages.emplace_back();
            for (int i = 0; i < size; ++i)
                pages.back().push_back(app(QString::number(next++)));
        }
        const PageList result = normalizeRootPages(std::move(pages), capacity);
        QList<int> resultSizes;
        for (const auto& page : result)
            resultSizes << int(page.size());
        QCOMPARE(resultSizes, expected);
        // Flattening the result back into one list is what lets the count and order be compared
        // with the input.
        const std::vector<LauchpadItem> items = flattenPages(result);
        QCOMPARE(int(items.size()), next);
        for (int i = 0; i < next; ++i)
            QCOMPARE(items[std::size_t(i)].id(), QString::number(i));
    }

    void rootPagesSkipEmptyPagesAndOtherItems()
    {
        const std::vector<LauchpadItem> root{
            rootPage("p1", "a b"),
            LauchpadItem("empty", std::nullopt, LauchpadItem::Page{}),
            app("stray"),
            rootPage("p2", "c"),
        };
        // Only pages that have items come through; the empty page and the stray app between pages
        // are dropped.
        QCOMPARE(outlineOf(rootPageItems(root)), QStringLiteral("a b | c"));
    }

    void pagination_data()
    {
        QTest::addColumn<QString>("items");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("expected");
        QTest::newRow("last page shorter") << "a b c d e" << 2 << 1 << "a b | c d | e";
        // The single empty page renders as "", and the check below confirms that a page exists at
        // all.
        QTest::newRow("empty list: one empty page") << "" << 2 << 2 << "";
        // Zero columns count as one, so with 3 rows each page holds three items and both items
        // share one page.
        QTest::newRow("no room counts as one") << "a b" << 0 << 3 << "a | b";
    }
    void pagination()
    {
        QFETCH(QString, items);
        QFETCH(int, columns);
        QFETCH(int, rows);
        const PageList pages = paginateItems(outline(items).front(), columns, rows);
        QVERIFY(!pages.empty());
        QTEST(outlineOf(pages), "expected");
    }

    void pageIndexAndVisibleItems()
    {
        // Indices are clamped into the range 0 to count - 1, and with no pages the result is 0.
        QCOMPARE(clampPageIndex(10, 3), 2);
        QCOMPARE(clampPageIndex(-1, 3), 0);
        QCOMPARE(clampPageIndex(4, 0), 0);
        const PageList pages = outline("a placeholder b|c");
        // The placeholder is left out of the items a page shows.
        QCOMPARE(outlineOf({visiblePageItems(pages, 0)}), QStringLiteral("a b"));
        // Indices outside the pages, above or below, give no items rather than being clamped.
        QVERIFY(visiblePageItems(pages, 2).empty());
        QVERIFY(visiblePageItems(pages, -1).empty());
    }

    void flattenTakesApplicationsAtAnyDepth()
    {
        const LauchpadItem inner("inner", QStringLiteral("Inner"),
                                 LauchpadItem::Folder{{rootPage("ip", "d")}});
        const LauchpadItem folder("f", QStringLiteral("Folder"),
                                  LauchpadItem::Folder{{rootPage("fp1", "b"),
                                                        LauchpadItem("fp2", std::nullopt,
                                                                     LauchpadItem::Page{{app("c"), inner}})}});
        const std::vector<LauchpadItem> items{app("a"), folder,
                                              LauchpadItem(placeholderItemID, std::nullopt, LauchpadItem::Placeholder{}),
                                              LauchpadItem("u", std::nullopt, LauchpadItem::Unknown{}), app("e")};
        // Apps are gathered through folders, their pages and the folder nested in page fp2, so d
        // follows c, while the placeholder and the Unknown item are dropped.
        QCOMPARE(outlineOf({flattenItems(items)}), QStringLiteral("a b c d e"));
    }

    // The edits of the pages shown at their edges: a page past the end, an index outside the pages, an item held
    // twice, gap markers on the pages and on screen.
    void shownPagesEdits()
    {
        ShownPages shown;
        shown.replacePages(outline("a b a | c"), 3);
        shown.showItems(outline("x").front(), ShownPages::Source::folderPage);
        shown.storeItemsInPageShown();
        // The shown items land at index 3, one past the two existing pages, and an empty page
        // fills index 2 between c and x.
        QCOMPARE(outlineOf(shown.pages()), QStringLiteral("a b a | c |  | x"));
        // Both copies of "a" on the first page are removed, not just the first one.
        shown.removeFromPage(0, "a");
        // Indices -1 and 4 lie outside the pages, so these calls change nothing and c stays.
        shown.removeFromPage(-1, "c");
        shown.removeFromPage(4, "c");
        QCOMPARE(outlineOf(shown.pages()), QStringLiteral("b | c |  | x"));

        shown.replacePage(1, outline("c placeholder").front());
        shown.replaceItems(outline("placeholder x").front());
        // Returns true because placeholders were on page 1 and among the shown items, and both get
        // removed.
        QVERIFY(shown.removePlaceholders());
        QCOMPARE(outlineOf(shown.pages()), QStringLiteral("b | c |  | x"));
        QCOMPARE(outlineOf({shown.items()}), QStringLiteral("x"));
        // The source set by showItems survives the page and item edits.
        QVERIFY(shown.source() == ShownPages::Source::folderPage);
        // With no placeholders left, a second call reports that nothing was removed.
        QVERIFY(!shown.removePlaceholders());
    }
};

QUILLSPAN_TEST_MAIN(tst_PageModel)
#include "tst_PageModel.moc"

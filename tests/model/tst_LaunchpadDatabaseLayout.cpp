/*
 * Checks how buildLayoutFromDatabase turns flat database rows into a tree of LauchpadItem values.
 * Each data row supplies item rows, apps rows and groups rows built by the small helpers below.
 * treeRules then renders the resulting tree with render into one compact string and compares it.
 * The cases pin down which rows become top-level pages, how a ROOTPAGE row narrows the result, how
 * children are sorted, and which rows are skipped. Further slots check app field values, the cut
 * on very long chains, raw type decoding and the ROOTPAGE search.
 */
#include "TestMain.h"

#include "model/LaunchpadDatabaseLayout.h"

#include <functional>

using namespace quill;
using Item = LauchpadItem;
using Rows = std::vector<DBLaunchpadItem>;
using Apps = std::vector<DBLaunchpadApp>;
using Groups = std::vector<DBLaunchpadGroup>;

// Lets the row vectors be QTest data columns; QFETCH in treeRules needs these declarations.
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(Apps)
Q_DECLARE_METATYPE(Groups)

namespace {

// Raw type values passed to row; any value that itemType rejects, such as the 0 used below,
// becomes ItemType::unknown through value_or in row.
constexpr int rootPage = 1, folderRoot = 2, pageType = 3, application = 4, placeholder = 5;

// Builds an item row; parent std::nullopt and parent 0 both count as top level in the cases below,
// and the third field is always 0 here.
DBLaunchpadItem row(qint64 id, int type, std::optional<qint64> parent, qint64 ordering,
                    std::optional<QString> uuid = std::nullopt)
{
    return {id, std::move(uuid), 0, DBLaunchpadItem::itemType(type).value_or(DBLaunchpadItem::ItemType::unknown),
            parent, ordering};
}

// Builds an apps row with date 5.0 and bookmark "bm"; render shows only the title and bundle id,
// so these fixed values never affect treeRules.
DBLaunchpadApp app(qint64 itemID, const QString& bundleID, const QString& title = QStringLiteral("T"))
{
    return {itemID, title, bundleID, std::nullopt, std::nullopt, 5.0, QByteArray("bm")};
}

// Builds a groups row; its title goes to the item with the same id, and std::nullopt leaves that
// item untitled.
DBLaunchpadGroup group(qint64 itemID, std::optional<QString> title)
{
    return {itemID, std::nullopt, std::move(title)};
}

// A compact picture of a layout: id, "title" when present, then [page items], {folder pages} or :bundle id.
QString render(const std::vector<Item>& items);
// Writes one item recursively: a page row-1 titled One holding app row-3 titled T with bundle a3
// gives row-1"One"[row-3"T":a3]. Content with no page, folder or app info shows as ?, so an
// unexpected case is visible in the string.
QString render(const Item& item)
{
    QString text = item.id();
    if (item.title())
        text += QLatin1Char('"') + *item.title() + QLatin1Char('"');
    if (const auto* page = std::get_if<Item::Page>(&item.content()))
        text += QLatin1Char('[') + render(page->items) + QLatin1Char(']');
    else if (const auto* folder = std::get_if<Item::Folder>(&item.content()))
        text += QLatin1Char('{') + render(folder->pages) + QLatin1Char('}');
    else if (const Item::AppInfo* info = item.appInfo())
        text += QLatin1Char(':') + info->bundleID;
    else
        text += QStringLiteral("?");
    return text;
}
// Joins sibling items with ", ", so an empty list gives an empty string, the expected value when
// nothing is built.
QString render(const std::vector<Item>& items)
{
    QStringList parts;
    for (const Item& item : items)
        parts << render(item);
    return parts.join(QStringLiteral(", "));
}

} // namespace

class TestLaunchpadDatabaseLayout : public QObject {
    Q_OBJECT

private slots:
    void treeRules_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<Apps>("apps");
        QTest::addColumn<Groups>("groups");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no rows") << Rows{} << Apps{} << Groups{} << "";
        // Without a ROOTPAGE uuid the rootPage type is an ordinary page: top-level rows 1
        // (ordering 2) and 2 (ordering 1) sort to row-2 then row-1, and group 1 titles row-1.
        QTest::newRow("no ROOTPAGE: top-level pages by ordering")
            << Rows{row(1, pageType, 0, 2), row(2, rootPage, 0, 1), row(3, application, 1, 0),
                    row(4, application, 2, 0)}
            << Apps{app(3, "a3"), app(4, "a4")} << Groups{group(1, "One")}
            << "row-2[row-4\"T\":a4], row-1\"One\"[row-3\"T\":a3]";
        QTest::newRow("ROOTPAGE holding three pages")
            << Rows{row(1, rootPage, 0, 0, "ROOTPAGE"), row(2, pageType, 1, 3), row(3, pageType, 1, 1),
                    row(4, pageType, 1, 2)}
            << Apps{} << Groups{} << "row-3[], row-4[], row-2[]";
        // Row 3 is the ROOTPAGE, so only its child row 4 is returned; the HOLDINGPAGE row 1 and
        // its app are left out.
        QTest::newRow("ROOTPAGE drops other top-level pages")
            << Rows{row(1, rootPage, 0, 1, "HOLDINGPAGE"), row(2, application, 1, 0), row(3, rootPage, 0, 0,
                                                                                       "ROOTPAGE"),
                    row(4, pageType, 3, 0)}
            << Apps{app(2, "held")} << Groups{} << "row-4[]";
        // The search is pre-order over the sorted tree: row 1 (ordering 0) leads through folder
        // row 2 to the ROOTPAGE page row 3 before top-level row 5 (ordering 1) is reached.
        QTest::newRow("ROOTPAGE found deep in pre-order")
            << Rows{row(1, rootPage, 0, 0), row(2, folderRoot, 1, 0), row(3, pageType, 2, 0, "ROOTPAGE"),
                    row(4, application, 3, 0), row(5, rootPage, 0, 1, "ROOTPAGE")}
            << Apps{app(4, "inner")} << Groups{} << "row-4\"T\":inner";
        // A matching application has no children, and the result stays empty rather than falling
        // back to the top-level pages.
        QTest::newRow("ROOTPAGE that is an application gives nothing")
            << Rows{row(1, rootPage, 0, 0), row(2, application, 1, 0, "ROOTPAGE")} << Apps{app(2, "x")}
            << Groups{} << "";
        QTest::newRow("ROOTPAGE folder gives its pages")
            << Rows{row(1, rootPage, 0, 0), row(2, folderRoot, 1, 0, "ROOTPAGE"), row(3, pageType, 2, 0)}
            << Apps{} << Groups{group(3, "P")} << "row-3\"P\"[]";
        // An absent or empty uuid falls back to row- plus the id, so id -3 yields row--3.
        QTest::newRow("identifiers from uuid, else row-N")
            << Rows{row(7, pageType, 0, 0), row(8, pageType, 0, 1, ""), row(-3, pageType, 0, 2),
                    row(9, pageType, 0, 3, "uuid-9")}
            << Apps{} << Groups{} << "row-7[], row-8[], row--3[], uuid-9[]";
        QTest::newRow("parent absent and parent 0 are top level")
            << Rows{row(1, pageType, std::nullopt, 1), row(2, pageType, 0, 0)} << Apps{} << Groups{}
            << "row-2[], row-1[]";
        // Children sort by ordering and keep input order on ties: -1 puts row 4 first, then rows
        // 5, 3 and 2, all with ordering 4, stay as given.
        QTest::newRow("equal ordering keeps the given order")
            << Rows{row(1, pageType, 0, 0), row(5, application, 1, 4), row(3, application, 1, 4),
                    row(4, application, 1, -1), row(2, application, 1, 4)}
            << Apps{app(2, "b"), app(3, "c"), app(4, "d"), app(5, "e")} << Groups{}
            << "row-1[row-4\"T\":d, row-5\"T\":e, row-3\"T\":c, row-2\"T\":b]";
        // 4294967296 is 2^32, so only a full 64-bit comparison places it after 1, while the
        // minimum qint64 comes first.
        QTest::newRow("ordering compares as 64-bit")
            << Rows{row(1, pageType, 0, 4294967296LL), row(2, pageType, 0, 1), row(3, pageType, 0,
                                                                                  std::numeric_limits<qint64>::min())}
            << Apps{} << Groups{} << "row-3[], row-2[], row-1[]";
        // Row 2 names parent 99, which no row has as id, so neither it nor rows 3 and 4 below it
        // appear.
        QTest::newRow("orphan with descendants is left out")
            << Rows{row(1, pageType, 0, 0), row(2, folderRoot, 99, 0), row(3, pageType, 2, 0),
                    row(4, application, 3, 0)}
            << Apps{app(4, "x")} << Groups{} << "row-1[]";
        // Row 2 has raw type 0 and row 4 raw type 6; both are skipped, row 2 together with its
        // child row 3, while row 5 stays.
        QTest::newRow("unknown row skipped with its children")
            << Rows{row(1, pageType, 0, 0), row(2, 0, 1, 0), row(3, application, 2, 0), row(4, 6, 1, 1),
                    row(5, application, 1, 2)}
            << Apps{app(3, "under-unknown"), app(5, "kept")} << Groups{} << "row-1[row-5\"T\":kept]";
        // The apps row matters more than the type: placeholder row 2 with an apps row renders as
        // an app, and application row 3 without one vanishes.
        QTest::newRow("placeholder with apps row is an app; app without apps row is dropped")
            << Rows{row(1, pageType, 0, 0), row(2, placeholder, 1, 0), row(3, application, 1, 1)}
            << Apps{app(2, "com.placeholder")} << Groups{} << "row-1[row-2\"T\":com.placeholder]";
        // An empty app title still renders as "", while a groups row with std::nullopt and a
        // folder with no groups row both leave the folder untitled; folders without pages render
        // as {}.
        QTest::newRow("empty app title is present; missing group title is absent")
            << Rows{row(1, pageType, 0, 0), row(2, application, 1, 0), row(3, folderRoot, 1, 1),
                    row(4, folderRoot, 1, 2)}
            << Apps{app(2, "a", QString())} << Groups{group(3, std::nullopt)}
            << "row-1[row-2\"\":a, row-3{}, row-4{}]";
        // Every child of a folder becomes one of its pages, so application row 3 becomes a page
        // titled from group 3 that holds row 4.
        QTest::newRow("application directly below a folder is an empty page")
            << Rows{row(1, pageType, 0, 0), row(2, folderRoot, 1, 0), row(3, application, 2, 0),
                    row(4, application, 3, 0)}
            << Apps{app(3, "x"), app(4, "y")} << Groups{group(2, "F"), group(3, "ignored")}
            << "row-1[row-2\"F\"{row-3\"ignored\"[row-4\"T\":y]}]";
        QTest::newRow("folder pages are pages whatever their type")
            << Rows{row(1, pageType, 0, 0), row(2, folderRoot, 1, 0), row(3, 0, 2, 0), row(4, application, 3, 0)}
            << Apps{app(4, "x")} << Groups{} << "row-1[row-2{row-3[row-4\"T\":x]}]";
        QTest::newRow("page below a page stays nested")
            << Rows{row(1, pageType, 0, 0), row(2, pageType, 1, 0), row(3, application, 2, 0)}
            << Apps{app(3, "x")} << Groups{group(2, "Inner")} << "row-1[row-2\"Inner\"[row-3\"T\":x]]";
        QTest::newRow("application rows never visit children")
            << Rows{row(1, pageType, 0, 0), row(2, application, 1, 0), row(3, application, 2, 0)}
            << Apps{app(2, "a"), app(3, "b")} << Groups{} << "row-1[row-2\"T\":a]";
        // Only pages are kept at top level: folder row 1 with its page and application row 3 are
        // dropped, leaving row 4.
        QTest::newRow("top-level folder and application are dropped")
            << Rows{row(1, folderRoot, 0, 0), row(2, pageType, 1, 0), row(3, application, 0, 1),
                    row(4, pageType, 0, 2)}
            << Apps{app(3, "x")} << Groups{} << "row-4[]";
        // Rows 2 and 3 name each other as parent, so no top-level row reaches them and the walk
        // never enters the loop.
        QTest::newRow("cycle among parents is never entered")
            << Rows{row(1, pageType, 0, 0), row(2, pageType, 3, 0), row(3, pageType, 2, 0)} << Apps{} << Groups{}
            << "row-1[]";
        // Ids come from the database and may repeat: each row is still made into one item at most, so rows of one
        // id cannot take each other's children in again down to the depth limit.
        QTest::newRow("rows of one id take their children in once")
            << Rows{row(1, pageType, 0, 0), row(1, pageType, 1, 0), row(2, application, 1, 1)} << Apps{app(2, "x")}
            << Groups{} << "row-1[row-1[row-2\"T\":x]]";
        // The first row-1 by ordering takes child row 2; the second row-1 is still built, but
        // empty.
        QTest::newRow("top-level rows of one id take their children in once")
            << Rows{row(1, pageType, 0, 0), row(1, pageType, 0, 1), row(2, application, 1, 0)} << Apps{app(2, "x")}
            << Groups{} << "row-1[row-2\"T\":x], row-1[]";
        // With duplicate apps and groups rows for one id, the earlier row supplies the title and
        // bundle id.
        QTest::newRow("first apps and groups row of an id wins")
            << Rows{row(1, pageType, 0, 0), row(2, application, 1, 0)} << Apps{app(2, "first"), app(2, "second")}
            << Groups{group(1, "First"), group(1, "Second")} << "row-1\"First\"[row-2\"T\":first]";
    }

    // Builds the layout from the fetched rows and compares its rendering, so any difference in
    // ids, titles, nesting or order shows in the failure message.
    void treeRules()
    {
        QFETCH(Rows, rows);
        QFETCH(Apps, apps);
        QFETCH(Groups, groups);
        QFETCH(QString, expected);
        QCOMPARE(render(buildLayoutFromDatabase(rows, apps, groups)), expected);
    }

    // Checks what render hides: the apps row's title, bundle id, date 12.5 and bookmark bytes
    // reach the item, while its fourth and fifth fields have no place in the expected item.
    void applicationValues()
    {
        const Rows rows{row(1, pageType, 0, 0), row(2, application, 1, 0), row(3, application, 1, 1)};
        const Apps apps{{2, "Mail", "com.apple.mail", "store", 7, 12.5, QByteArray("\0\1", 2)},
                        {3, "Notes", "com.apple.Notes", std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
        const std::vector<Item> pages = buildLayoutFromDatabase(rows, apps, {});
        QCOMPARE(pages.size(), size_t(1));
        const std::vector<Item>& items = *pages[0].children();
        QVERIFY(items[0] == Item("row-2", QStringLiteral("Mail"),
                                 Item::AppInfo{"com.apple.mail", 12.5, QByteArray("\0\1", 2)}));
        // A missing date reads as AppInfo::distantPast and a missing bookmark as an empty
        // QByteArray.
        QVERIFY(items[1] == Item("row-3", QStringLiteral("Notes"),
                                 Item::AppInfo{"com.apple.Notes", Item::AppInfo::distantPast, QByteArray()}));
    }

    void deepChainIsCutAtTheDepthLimit()
    {
        // A chain of 100,000 nested pages: the walk stops at the limit instead of exhausting the stack.
        Rows rows{row(1, pageType, 0, 0)};
        for (qint64 id = 2; id <= 100000; ++id)
            rows.push_back(row(id, pageType, id - 1, 0));
        const std::vector<Item> pages = buildLayoutFromDatabase(rows, {}, {});
        QCOMPARE(pages.size(), size_t(1));
        int depth = 0;
        // Follows the first child down the chain, counting every item including the top page,
        // until one has no children.
        for (const Item* item = &pages[0]; item; ++depth) {
            const std::vector<Item>* children = item->children();
            item = children && !children->empty() ? &children->front() : nullptr;
        }
        QCOMPARE(depth, Item::maximumDepth);
    }

    void itemTypeFromRawValue()
    {
        // Tries raw values on both sides of the valid range: only 1 to 6 give a type, and each
        // type's integer value equals its raw value.
        for (int raw = -1; raw <= 8; ++raw) {
            const auto type = DBLaunchpadItem::itemType(raw);
            QCOMPARE(type.has_value(), raw >= 1 && raw <= 6);
            if (type)
                QCOMPARE(int(*type), raw);
        }
    }

    void findRootPagePreOrder()
    {
        // The nested ROOTPAGE titled first precedes the top-level one titled second in pre-order,
        // and its Unknown content does not stop it from matching.
        const std::vector<Item> items{
            Item("a", std::nullopt, Item::Page{{Item("ROOTPAGE", "first", Item::Unknown{})}}),
            Item("ROOTPAGE", "second", Item::Page{})};
        QCOMPARE(*findRootPageChildren(items)->title(), QStringLiteral("first"));
        // Matching the identifier is case-sensitive, and an empty list gives no result.
        QVERIFY(!findRootPageChildren({Item("rootpage", std::nullopt, Item::Page{})}));
        QVERIFY(!findRootPageChildren({}));
    }
};

QUILLSPAN_TEST_MAIN(TestLaunchpadDatabaseLayout)
#include "tst_LaunchpadDatabaseLayout.moc"

/*
 * Checks that LauchpadItem behaves as a value: equality and qHash agree, copies are independent,
 * the child and app-info accessors answer by content kind, and items work as QSet and
 * std::unordered_set elements. The builder helpers make applications, pages and folders. Each row
 * of the data table gives a pair and whether they should be equal. One check then tests both
 * operand orders, inequality and the hashes. Composed and decomposed spellings must count as one
 * value.
 */
#include "TestMain.h"

#include "model/LauchpadItem.h"

#include <QSet>

#include <unordered_set>

using namespace quill;
using Item = LauchpadItem;

// Lets QTest::addColumn<Item> and QFETCH hold whole items in test rows.
Q_DECLARE_METATYPE(quill::LauchpadItem)

namespace {

// An empty bundleID falls back to the id, so app("a") has bundle "a". The "other id" row passes
// bundle "a" explicitly so that only the id differs.
Item app(const QString& id, std::optional<QString> title = QStringLiteral("App"), double date = 10.5,
         QByteArray bookmark = "bm", QString bundleID = {})
{
    return Item(id, std::move(title),
                Item::AppInfo{bundleID.isEmpty() ? id : bundleID, date, std::move(bookmark)});
}

Item page(const QString& id, std::vector<Item> items, std::optional<QString> title = std::nullopt)
{
    return Item(id, std::move(title), Item::Page{std::move(items)});
}

Item folder(const QString& id, std::vector<Item> pages, std::optional<QString> title = QStringLiteral("F"))
{
    return Item(id, std::move(title), Item::Folder{std::move(pages)});
}

// "é" composed (U+00E9) and decomposed (e + U+0301).
const QString composed = QStringLiteral("caf\u00e9");
// Rows built from these two spellings expect equality and equal hashes. Id, title and bundle id
// must therefore be compared and hashed in a canonical form.
const QString decomposed = QStringLiteral("cafe\u0301");

} // namespace

class TestLauchpadItem : public QObject {
    Q_OBJECT

private slots:
    void equalityAndHashing_data()
    {
        QTest::addColumn<Item>("a");
        QTest::addColumn<Item>("b");
        QTest::addColumn<bool>("equal");

        const Item f = folder("f", {page("p1", {app("a")}), page("p2", {app("b")})});
        QTest::newRow("same app") << app("a") << app("a") << true;
        QTest::newRow("other id") << app("a") << app("b", "App", 10.5, "bm", "a") << false;
        // An absent title (nullopt) and an empty title are different values.
        QTest::newRow("absent vs empty title") << app("a", std::nullopt) << app("a", QString()) << false;
        QTest::newRow("both titles absent") << app("a", std::nullopt) << app("a", std::nullopt) << true;
        QTest::newRow("other title") << app("a", "x") << app("a", "y") << false;
        QTest::newRow("other date") << app("a", "A", 1.0) << app("a", "A", 1.0000001) << false;
        // 0.0 == -0.0 holds, so the hash must map both to the same value. Hashing the raw double
        // bits would split them.
        QTest::newRow("negative zero date") << app("a", "A", 0.0) << app("a", "A", -0.0) << true;
        QTest::newRow("other bookmark") << app("a", "A", 1, "x") << app("a", "A", 1, "y") << false;
        QTest::newRow("other bundle id") << app("a", "A", 1, "x", "b1") << app("a", "A", 1, "x", "b2") << false;
        QTest::newRow("placeholders") << Item("p", std::nullopt, Item::Placeholder{})
                                      << Item("p", std::nullopt, Item::Placeholder{}) << true;
        QTest::newRow("unknowns") << Item("u", "t", Item::Unknown{}) << Item("u", "t", Item::Unknown{}) << true;
        QTest::newRow("placeholder vs unknown") << Item("p", std::nullopt, Item::Placeholder{})
                                                << Item("p", std::nullopt, Item::Unknown{}) << false;
        // Same id, same empty child list and same title, but Page and Folder are different kinds,
        // so the items differ.
        QTest::newRow("empty page vs empty folder") << page("x", {}) << folder("x", {}, std::nullopt) << false;
        QTest::newRow("same folder") << f << f << true;
        QTest::newRow("folder pages reordered")
            << f << folder("f", {page("p2", {app("b")}), page("p1", {app("a")})}) << false;
        QTest::newRow("page items reordered") << page("p", {app("a"), app("b")}) << page("p", {app("b"), app("a")})
                                              << false;
        QTest::newRow("deep difference") << page("p", {f}) << page("p", {folder("f", {page("p1", {app("a")}),
                                                                                    page("p2", {app("c")})})})
                                         << false;
        QTest::newRow("extra child") << page("p", {app("a")}) << page("p", {app("a"), app("a")}) << false;
        QTest::newRow("canonical id") << app(composed, "t", 1, "b", "x") << app(decomposed, "t", 1, "b", "x")
                                      << true;
        QTest::newRow("canonical title") << app("a", composed) << app("a", decomposed) << true;
        QTest::newRow("canonical bundle id") << app("a", "t", 1, "b", composed) << app("a", "t", 1, "b", decomposed)
                                             << true;
    }

    void equalityAndHashing()
    {
        QFETCH(Item, a);
        QFETCH(Item, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        // Equality must be symmetric.
        QCOMPARE(b == a, equal);
        QCOMPARE(a != b, !equal);
        if (equal) {
            QCOMPARE(qHash(a), qHash(b));
            // A seeded hash must agree as well, and the bare content must hash alike too.
            QCOMPARE(qHash(a, 77), qHash(b, 77));
            QCOMPARE(qHash(a.content()), qHash(b.content()));
        } else {
            // Not required of a hash, but these differences must not collide for a usable hash.
            QVERIFY(qHash(a) != qHash(b));
        }
    }

    void appInfoHashesWithoutCaseNumber()
    {
        // Two AppInfo records with identical fields compare and hash equal; changing only the
        // bookmark bytes breaks equality.
        const Item::AppInfo info{QStringLiteral("com.example"), 3.25, "bytes"};
        const Item::AppInfo same{QStringLiteral("com.example"), 3.25, "bytes"};
        QVERIFY(info == same);
        QCOMPARE(qHash(info), qHash(same));
        QVERIFY(!(info == Item::AppInfo{QStringLiteral("com.example"), 3.25, "other"}));
        // The application's content feeds the case number first, so it hashes unlike the bare record.
        QVERIFY(qHash(Item::Content(info)) != qHash(info));
    }

    void copiesAreIndependent()
    {
        const Item original = folder("f", {page("p", {app("a")})}, QStringLiteral("Games"));
        Item copy = original;
        // Renaming the copy must leave the original titled "Games".
        copy.setTitle(QStringLiteral("Renamed"));
        QCOMPARE(*original.title(), QStringLiteral("Games"));

        // Rebuilding a copy's children from the originals leaves the originals untouched.
        std::vector<Item> pages = *original.children();
        pages.push_back(page("q", {}));
        // The grown folder reuses the copy's id and title but holds two pages. It must still
        // differ from the one-page original.
        const Item grown(copy.id(), copy.title(), Item::Folder{pages});
        QCOMPARE(original.children()->size(), size_t(1));
        QCOMPARE(grown.children()->size(), size_t(2));
        QVERIFY(!(original == grown));
    }

    void childrenAndAppInfo()
    {
        QCOMPARE(page("p", {app("a")}).children()->size(), size_t(1));
        QCOMPARE(folder("f", {page("p", {}), page("q", {})}).children()->size(), size_t(2));
        // children() is null for an application and for Unknown, and appInfo() is null for a page.
        // Callers must test the pointer before dereferencing it.
        QVERIFY(!app("a").children());
        QCOMPARE(app("a", "t", 4, "b", "com.x").appInfo()->bundleID, QStringLiteral("com.x"));
        QVERIFY(!page("p", {}).appInfo());
        QVERIFY(!Item("u", std::nullopt, Item::Unknown{}).children());
    }

    void usableAsSetElement()
    {
        // The composed and decomposed items collapse into one element, so three inserts leave a
        // set of 2.
        QSet<Item> set{app(composed, "t", 1, "b", "x"), app(decomposed, "t", 1, "b", "x"), app("other")};
        QCOMPARE(set.size(), 2);
        // This also needs a std::hash for Item that agrees with ==: two identical pages make a set
        // of size 1.
        std::unordered_set<Item> standardSet{page("p", {}), page("p", {})};
        QCOMPARE(standardSet.size(), size_t(1));
    }
};

QUILLSPAN_TEST_MAIN(TestLauchpadItem)
#include "tst_LauchpadItem.moc"

// The layout printed at launch.

#include "TestMain.h"

#include "app/ItemTreeDump.h"

using namespace quill;

namespace {

// The id doubles as title and bundle stem, so app("a") prints as "App a bundle=a.bundle".
LauchpadItem app(const QString& id) { return {id, id, LauchpadItem::AppInfo{id + ".bundle", 0, {}}}; }
LauchpadItem page(const QString& id, std::optional<QString> title, std::vector<LauchpadItem> items)
{
    return {id, std::move(title), LauchpadItem::Page{std::move(items)}};
}
LauchpadItem folder(const QString& id, std::vector<LauchpadItem> pages)
{
    // Every folder is titled "Tools", which is why the expected lines show title=Tools, also for a
    // root folder printed as a page.
    return {id, QStringLiteral("Tools"), LauchpadItem::Folder{std::move(pages)}};
}
// A placeholder always has the id "placeholder" and no title.
LauchpadItem placeholder() { return {QStringLiteral("placeholder"), std::nullopt, LauchpadItem::Placeholder{}}; }
LauchpadItem unknown(const QString& id) { return {id, std::nullopt, LauchpadItem::Unknown{}}; }

} // namespace

// Declared so the vector can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(std::vector<LauchpadItem>)

class ItemTreeDumpTest : public QObject {
    Q_OBJECT

private slots:
    void lines_data()
    {
        QTest::addColumn<std::vector<LauchpadItem>>("rootPages");
        QTest::addColumn<QStringList>("expected");
        // No root pages print no lines at all.
        QTest::newRow("empty") << std::vector<LauchpadItem>{} << QStringList{};
        QTest::newRow("page with an app and no title")
            << std::vector{page("p1", std::nullopt, {app("a")})}
            << QStringList{"Page p1 title=nil", "  App a bundle=a.bundle"};
        // Each level indents two more spaces: page 0, folder 2, folder page 4, its items 6.
        QTest::newRow("app in a folder at column 6")
            << std::vector{page("p1", "One", {folder("f", {page("fp", std::nullopt, {app("b"), unknown("u")})})})}
            << QStringList{"Page p1 title=One", "  Folder f title=Tools", "    FolderPage fp title=nil",
                           "      App b bundle=b.bundle", "      Unknown u"};
        // A placeholder prints as its bare id with no indent, whatever its depth.
        QTest::newRow("placeholder at column 0 at any depth")
            << std::vector{page("p1", "One", {placeholder(), folder("f", {page("fp", "P", {placeholder()})})})}
            << QStringList{"Page p1 title=One", "placeholder", "  Folder f title=Tools",
                           "    FolderPage fp title=P", "placeholder"};
        // A root entry prints as a page whatever it is; a root folder's pages print as pages below it.
        QTest::newRow("root folder and root app")
            << std::vector{folder("f", {page("fp", "P", {app("c")})}), app("d")}
            << QStringList{"Page f title=Tools", "  Page fp title=P", "    App c bundle=c.bundle", "Page d title=d"};
    }
    void lines()
    {
        QFETCH(std::vector<LauchpadItem>, rootPages);
        QFETCH(QStringList, expected);
        // The whole list is compared, so order and indentation both count.
        QCOMPARE(itemTreeLines(rootPages), expected);
    }
};

QUILLSPAN_TEST_MAIN(ItemTreeDumpTest)
#include "tst_ItemTreeDump.moc"

// The folder-editing rules as plain functions: page entries written back, the root pages after a write-back or a
// rename, the end of a title edit, and the eased progress of the chrome fades.

#include "LauncherControllerFixture.h"

#include "launcher/FolderChromeFade.h"
#include "launcher/FolderPages.h"

using namespace quill;
using test::sampleApp;
using test::samplePage;

namespace {

// Shorthands that let the expected items below be written inline.
LauchpadItem page(const QString& id, std::optional<QString> title, std::vector<LauchpadItem> items)
{
    return LauchpadItem(id, std::move(title), LauchpadItem::Page{std::move(items)});
}

LauchpadItem folder(const QString& id, std::optional<QString> title, std::vector<LauchpadItem> entries)
{
    return LauchpadItem(id, std::move(title), LauchpadItem::Folder{std::move(entries)});
}

// The gap marker, built with the shared placeholder id. folderPageEntries drops it from the pages
// it writes.
const LauchpadItem placeholder(placeholderItemID, std::nullopt, LauchpadItem::Placeholder{});

} // namespace

// Lets the easing enum be used as a data column.
Q_DECLARE_METATYPE(FolderChromeDisplayLinkEasing)

class tst_FolderPages : public QObject {
    Q_OBJECT

private slots:
    void entriesKeepIdsAndTitlesAndNameNewPages()
    {
        const std::vector<LauchpadItem> old{page("k1", "Kept", {}), page("k2", std::nullopt, {})};
        const PageList pages{{sampleApp("a"), placeholder}, {sampleApp("b")}, {sampleApp("c")}};
        // Entries for folder "F". The first two pages reuse the old entries' ids, and the third
        // has no old entry to reuse.
        const auto entries = folderPageEntries("F", old, pages);
        QCOMPARE(entries.size(), std::size_t(3));
        QCOMPARE(entries[0], page("k1", "Kept", {sampleApp("a")})); // the gap marker is never stored
        // An old entry without a title is named after its one-based position, so index 1 gives
        // "Page 2". An existing title such as "Kept" is kept.
        QCOMPARE(entries[1], page("k2", "Page 2", {sampleApp("b")}));
        // Beyond the old entries, the id is the folder id, then "-page-", then the zero-based
        // index. The title still uses the one-based position.
        QCOMPARE(entries[2], page("F-page-2", "Page 3", {sampleApp("c")}));
        // Given no pages, the result is no entries, whatever the old entries were.
        QVERIFY(folderPageEntries("F", old, {}).empty());
    }

    void writeBackMatchesOnlyTheFolder()
    {
        const std::vector<LauchpadItem> entries{page("F-page-0", "Page 1", {sampleApp("x")})};
        // The folder as shown. Its title is used only when the stored folder has none.
        const LauchpadItem shown = folder("F", "Shown", {});
        // An application that shares the folder's id is never written over; the folder after it is.
        const std::vector<LauchpadItem> roots{
            samplePage("r0", {sampleApp("F")}),
            page("r1", "One", {sampleApp("a"), folder("F", std::nullopt, {}), sampleApp("b")})};
        // The result is an optional holding the new root pages, present only when a folder with
        // the id was found.
        const auto written = rootPagesWritingFolder(roots, shown, entries);
        QVERIFY(written);
        // Page r0 holds only an application with id F, so it comes back equal to the input.
        QCOMPARE((*written)[0], roots[0]);
        // The folder keeps its place between a and b. It takes the shown title, because its stored
        // title is absent, and gets the new entries.
        QCOMPARE((*written)[1], page("r1", "One", {sampleApp("a"), folder("F", "Shown", entries), sampleApp("b")}));

        // The stored title wins over the shown one.
        const std::vector<LauchpadItem> titled{samplePage("r", {folder("F", "Stored", {})})};
        QCOMPARE((*rootPagesWritingFolder(titled, shown, entries))[0],
                 samplePage("r", {folder("F", "Stored", entries)}));

        // An emptied folder goes; its root page stays, even empty.
        const std::vector<LauchpadItem> emptied{page("F-page-0", "Page 1", {}), page("F-page-1", "Page 2", {})};
        // Entries whose pages hold no items count as empty, and so does an empty entry list.
        // Either way, the folder is removed from page r.
        QCOMPARE(*rootPagesWritingFolder(titled, shown, emptied), (std::vector<LauchpadItem>{samplePage("r", {})}));
        QCOMPARE(*rootPagesWritingFolder(titled, shown, {}), (std::vector<LauchpadItem>{samplePage("r", {})}));

        // No folder with the id: nothing to write.
        QVERIFY(!rootPagesWritingFolder({samplePage("r", {sampleApp("F")})}, shown, entries));
        QVERIFY(!rootPagesRenamingFolder({samplePage("r", {sampleApp("F")})}, "F", "New"));
        // Renaming replaces only the title of the matched folder and keeps its entries, which here
        // are none. Page r0 is untouched.
        QCOMPARE(*rootPagesRenamingFolder(roots, "F", "New"),
                 (std::vector<LauchpadItem>{roots[0], page("r1", "One", {sampleApp("a"), folder("F", "New", {}),
                                                                         sampleApp("b")})}));
    }

    void titleEdit_data()
    {
        // The kind is carried as an int and cast back to FolderTitleEdit::Kind when compared.
        QTest::addColumn<std::optional<QString>>("current");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        // Text is trimmed before use, including the trailing newline: "  Work \n" renames to
        // "Work".
        QTest::newRow("trimmed") << std::optional<QString>("Old") << "  Work \n" << int(FolderTitleEdit::rename)
                                 << "Work";
        // Text that is blank after trimming asks to restore the current title; the result carries
        // an empty title.
        QTest::newRow("blank") << std::optional<QString>("Old") << " \t " << int(FolderTitleEdit::restore) << "";
        // Trimmed text equal to the current title is unchanged, again with an empty title.
        QTest::newRow("same") << std::optional<QString>("Old") << " Old " << int(FolderTitleEdit::unchanged) << "";
        // With no current title, any non-blank text is a rename, even "Folder".
        QTest::newRow("untitled folder") << std::optional<QString>() << "Folder" << int(FolderTitleEdit::rename)
                                         << "Folder";
    }

    void titleEdit()
    {
        QFETCH(std::optional<QString>, current);
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QString, title);
        QCOMPARE(folderTitleEdit(current, text), (FolderTitleEdit{FolderTitleEdit::Kind(kind), title}));
    }

    void easedProgress_data()
    {
        QTest::addColumn<FolderChromeDisplayLinkEasing>("easing");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("progress");
        const auto in = FolderChromeDisplayLinkEasing::easeIn;
        const auto out = FolderChromeDisplayLinkEasing::easeOut;
        // Elapsed time is held within [0, duration]. Before the start the progress is 0, and past
        // the end it is 1.
        QTest::newRow("in, before") << in << -0.2 << 1.0 << 0.0;
        QTest::newRow("in, start") << in << 0.0 << 1.0 << 0.0;
        // At the halfway point, ease-in gives 0.125 and ease-out gives 0.875. These agree with a
        // cubic curve: 0.5^3 = 0.125 and 1 - 0.5^3 = 0.875.
        QTest::newRow("in, half") << in << 0.5 << 1.0 << 0.125;
        QTest::newRow("in, end") << in << 1.0 << 1.0 << 1.0;
        QTest::newRow("in, past") << in << 1.3 << 1.0 << 1.0;
        QTest::newRow("out, half") << out << 0.5 << 1.0 << 0.875;
        QTest::newRow("out, before") << out << -0.2 << 1.0 << 0.0;
        // A zero duration counts as already finished: the progress is 1 for either easing, even at
        // elapsed 0.
        QTest::newRow("out, no duration") << out << 0.0 << 0.0 << 1.0;
        QTest::newRow("in, no duration") << in << 0.0 << 0.0 << 1.0;
    }

    void easedProgress()
    {
        QFETCH(FolderChromeDisplayLinkEasing, easing);
        QFETCH(double, elapsed);
        QFETCH(double, duration);
        // QTEST compares against the "progress" column, with QTest's fuzzy comparison for doubles.
        QTEST(folderChromeEasedProgress(easing, elapsed, duration), "progress");
    }
};

QUILLSPAN_TEST_MAIN(tst_FolderPages)
#include "tst_FolderPages.moc"

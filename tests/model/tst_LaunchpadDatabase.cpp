/*
 * Tests the reading of Launchpad SQLite databases. It covers building a read-only file URI from a
 * path, decoding single rows of the items, apps and groups tables into DB structs, and assembling
 * items into pages, folders and apps. It also checks that each read failure maps to a
 * MigrationError kind and message, and it tests finding the system database through a getconf
 * script placed under the test system root. Databases come from LaunchpadDatabaseBuilder, either
 * from an indented outline or from raw SQL, written into an isolated scratch folder. Several tests
 * record the folder's file list and the process's open descriptor count before a read and compare
 * them after it.
 */
#include "TestMain.h"

#include "HostileFiles.h"
#include "LaunchpadDatabaseBuilder.h"
#include "model/LaunchpadDatabase.h"
#include "platform/Bundle.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <cmath>
#include <memory>

using namespace quill;
using quill::test::LaunchpadDatabaseBuilder;
using Item = LauchpadItem;
using Type = DBLaunchpadItem::ItemType;

// These registrations let the structs serve as QTest data columns, as in
// addColumn<DBLaunchpadItem> and QFETCH.
Q_DECLARE_METATYPE(quill::DBLaunchpadItem)
Q_DECLARE_METATYPE(quill::DBLaunchpadApp)
Q_DECLARE_METATYPE(quill::DBLaunchpadGroup)

namespace {

// The name may contain slashes, such as "wal/db" or "failing/missing", so each test can get its
// own subfolder under the isolated directory's db folder.
QString scratch(const QString& name) { return quill::test::isolatedDirectory() + QStringLiteral("/db/") + name; }

// Creates missing parent folders and truncates any earlier content. Permissions are only set when
// some are given, so the default leaves the file's mode as the open made it. A failing QVERIFY
// returns from this helper only, not from the calling test.
void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    if (permissions)
        QVERIFY(file.setPermissions(permissions));
}

// Tests write a shell script at this path, and systemLaunchpadDatabaseURL's result follows what
// that script prints and how it exits.
QString getconfPath() { return quill::test::systemRoot() + QStringLiteral("/usr/bin/getconf"); }

// Counts the entries of /proc/self/fd. The count is taken before and after a failing read to show
// that no connection or statement descriptor stayed open.
int openDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size()); }

// Runs `read` on a connection opened to the database that `builder` writes.
template <typename Read>
auto readRowsOf(const LaunchpadDatabaseBuilder& builder, Read read)
{
    // Every call writes to the same rows.db, so each call replaces the previous database. write
    // returns an empty string on success and the error text otherwise.
    const QString path = scratch(QStringLiteral("rows.db"));
    const QString error = builder.write(path);
    // qFatal stops the whole run here, because QVERIFY can only return void and this function
    // returns the rows.
    if (!error.isEmpty())
        qFatal("cannot write the database: %s", qPrintable(error));
    sqlite3* opened = nullptr;
    // Opens the file read-only; the return code is not checked, so an open failure reaches `read`
    // as whatever handle SQLite left.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &opened, SQLITE_OPEN_READONLY, nullptr);
    // The connection is closed when this function returns, after `read` has already produced its
    // result.
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> connection(opened, sqlite3_close);
    return read(opened);
}

// The one row that `read` gives for the database that `builder` writes; none when it gives another number.
template <typename Read>
auto singleRow(const LaunchpadDatabaseBuilder& builder, Read read)
{
    const auto rows = readRowsOf(builder, read);
    // Zero rows or several rows give nullopt, so a caller that expects exactly one row fails its
    // check in either case.
    return rows.size() == 1 ? std::optional(rows.front()) : std::nullopt;
}

// The error of reading the database at `path`; none when the read succeeds.
std::optional<MigrationError> readError(const QString& path)
{
    // Only MigrationError is caught here. Any other exception passes through to the test and fails
    // it.
    try {
        readLaunchpadDatabase(path);
    } catch (const MigrationError& error) {
        return error;
    }
    return std::nullopt;
}

// Indentation gives the nesting. Rows are numbered in outline order from 1: HOLDINGPAGE is 1, Held
// 2, ROOTPAGE 3, "Page 1" 4, Safari 5, the folder 6, "One" 7, Terminal 8, the untitled page 9 and
// Notes 10. The reads in these tests give two pages, the two under ROOTPAGE.
const char* sampleOutline = R"(
root @HOLDINGPAGE
  app com.example.Held "Held"
root @ROOTPAGE
  page "Page 1"
    app com.apple.Safari "Safari" moddate=1.5 bookmark=bm
    folder @f1 "Utilities"
      page "One"
        app com.apple.Terminal "Terminal"
  page
    app com.apple.Notes
)";

} // namespace

// Each slot named with _data fills a QTest table, and the slot of the same name without _data runs
// once per row of that table.
class TestLaunchpadDatabase : public QObject {
    Q_OBJECT

private slots:
    void databaseURI_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("immutable");
        QTest::addColumn<QString>("expected");
        // The path is percent-encoded and "?mode=ro" is appended; passing true for immutable also
        // appends "&immutable=1". For example, the space in "/tmp/a b/db" becomes %20.
        QTest::newRow("space") << "/tmp/a b/db" << true << "file:/tmp/a%20b/db?mode=ro&immutable=1";
        QTest::newRow("query and fragment marks") << "/x/a?b#c%d" << true << "file:/x/a%3Fb%23c%25d?mode=ro&immutable=1";
        // '?', '#' and '%' in the path are encoded (%3F, %23, %25), so text after '?' stays part
        // of the file name. The only real parameters are the ones the function appends.
        QTest::newRow("parameters cannot be injected")
            << "/x/db?mode=rwc&immutable=0" << false << "file:/x/db%3Fmode=rwc&immutable=0?mode=ro";
        // Unreserved characters, the sub-delimiters and ':', '@' and '/' pass through unchanged.
        // This includes '&' and '=', which are harmless once '?' itself is encoded.
        QTest::newRow("kept characters") << "/a-._~!$&'()*+,=:@/Z9" << false << "file:/a-._~!$&'()*+,=:@/Z9?mode=ro";
        QTest::newRow("encoded ASCII") << "/\"; <>[\\]^`{|}" << false
                                       << "file:/%22%3B%20%3C%3E%5B%5C%5D%5E%60%7B%7C%7D?mode=ro";
        // Non-ASCII text is encoded byte by byte from UTF-8: é is C3 A9, giving %C3%A9.
        QTest::newRow("non-ASCII as UTF-8 bytes") << QStringLiteral("/caf\u00e9/\u6570") << true
                                                  << "file:/caf%C3%A9/%E6%95%B0?mode=ro&immutable=1";
    }

    void databaseURI()
    {
        QFETCH(QString, path);
        QFETCH(bool, immutable);
        QFETCH(QString, expected);
        QCOMPARE(quill::databaseURI(path, immutable), expected);
    }

    void readsFilesAtEncodedPaths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("space") << "a b";
        QTest::newRow("marks") << "x?mode=rwc#y%41;z";
        QTest::newRow("non-ASCII") << QStringLiteral("\u542f\u52a8\u53f0 caf\u00e9");
    }

    // The names become folder names, so the reader has to reach the file through an encoded URI.
    void readsFilesAtEncodedPaths()
    {
        QFETCH(QString, name);
        const QString path = scratch(name + QStringLiteral("/db"));
        QCOMPARE(LaunchpadDatabaseBuilder().outline(sampleOutline).write(path), QString());
        const QStringList before = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files);
        // The two pages are the ones under ROOTPAGE in sampleOutline.
        QCOMPARE(readLaunchpadDatabase(path).size(), size_t(2));
        // Read from a copy: no journal, no write-ahead log, no shared memory, nothing beside the database.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), before);
    }

    // A change committed to the write-ahead log but not yet merged into the database is part of the layout; the
    // read leaves the original's folder as it was, while the writer still has it open.
    void readsCommittedChangesStillInTheWriteAheadLog()
    {
        // The writer keeps its own read-write connection open for the whole test.
        const QString path = scratch(QStringLiteral("wal/db"));
        QCOMPARE(LaunchpadDatabaseBuilder().outline(sampleOutline).write(path), QString());
        sqlite3* opened = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &opened), SQLITE_OK);
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> writer(opened, sqlite3_close);
        // WAL mode with automatic checkpoints turned off keeps the committed rename in the -wal
        // file instead of merging it into the database.
        QCOMPARE(sqlite3_exec(opened,
                              "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                              "UPDATE groups SET title = 'Renamed' WHERE title = 'Page 1';",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        // Confirms that the change really sits in the log before the read starts.
        QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
        // Records each file's name, size and modification time to the millisecond, so any write to
        // the database, the log or the shared-memory file would show up.
        const auto folder = [&] {
            QStringList files;
            for (const QFileInfo& file : QDir(QFileInfo(path).absolutePath()).entryInfoList(QDir::Files))
                files << file.fileName() + QLatin1Char(' ') + QString::number(file.size()) + QLatin1Char(' ')
                             + file.lastModified().toString(Qt::ISODateWithMs);
            return files;
        };
        const QStringList before = folder();
        const std::vector<Item> pages = readLaunchpadDatabase(path);
        QCOMPARE(pages.size(), size_t(2));
        // "Renamed" can only come from the log, so the read took in the committed but unmerged
        // change.
        QCOMPARE(pages.front().title(), std::optional<QString>(QStringLiteral("Renamed")));
        QCOMPARE(folder(), before);
    }

    // However the tables are shaped, a read ends when its time is up.
    void aReadStopsAtItsTimeLimit()
    {
        const QString path = scratch(QStringLiteral("slow.db"));
        // The 20000 extra application rows give the items query many rows to step through; their
        // parent 999999 matches no row.
        QCOMPARE(LaunchpadDatabaseBuilder()
                     .outline(sampleOutline)
                     .sql(QStringLiteral("INSERT INTO items (uuid, flags, type, parent_id, ordering)"
                                         " WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n LIMIT 20000)"
                                         " SELECT NULL, 0, 4, 999999, x FROM n;"))
                     .write(path),
                 QString());
        try {
            // A zero-millisecond limit means the read must be stopped. The error names the table
            // it was reading, "items".
            readLaunchpadDatabaseWithin(path, std::chrono::milliseconds(0));
            QFAIL("the read was not stopped");
        } catch (const MigrationError& error) {
            QCOMPARE(error.kind(), MigrationError::Kind::queryFailed);
            QCOMPARE(error.errorDescription(), QStringLiteral("items: the read took too long and was stopped"));
        }
        // The stopped read does not spoil later reads. With the normal limit the orphan rows add
        // nothing, and the result is still the two pages.
        QCOMPARE(readLaunchpadDatabase(path).size(), size_t(2));
    }

    void readsAnOutline()
    {
        const QString path = scratch(QStringLiteral("outline.db"));
        QCOMPARE(LaunchpadDatabaseBuilder().outline(sampleOutline).write(path), QString());
        const std::vector<Item> pages = readLaunchpadDatabase(path);
        // An app without a moddate gets distantPast, and an app without a bookmark gets an empty
        // bookmark.
        const Item terminal("row-8", QStringLiteral("Terminal"),
                            Item::AppInfo{"com.apple.Terminal", Item::AppInfo::distantPast, {}});
        // An item without a uuid is identified as "row-" plus its row number, while the folder
        // keeps its uuid "f1". A folder's children are pages, and the folder title comes from its
        // groups row.
        const std::vector<Item> expected{
            Item("row-4", QStringLiteral("Page 1"),
                 Item::Page{{Item("row-5", QStringLiteral("Safari"),
                                  Item::AppInfo{"com.apple.Safari", 1.5 - Item::AppInfo::referenceDateSince1970, "bm"}),
                             Item("f1", QStringLiteral("Utilities"),
                                  Item::Folder{{Item("row-7", QStringLiteral("One"), Item::Page{{terminal}})}})}}),
            Item("row-9", std::nullopt,
                 Item::Page{{Item("row-10", QString(),
                                  Item::AppInfo{"com.apple.Notes", Item::AppInfo::distantPast, {}})}})};
        QVERIFY(pages == expected);
        // Every call starts afresh and gives the same result.
        QVERIFY(readLaunchpadDatabase(path) == pages);
    }

    // An items table may declare ordinary columns named like SQLite's row identity; the parent ids still refer to
    // the true identity, which is read under a name the table leaves free.
    void shadowedRowIdentity_data()
    {
        // Each entry is a column declaration for the items table. The first word is the column
        // name, and any type follows it.
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("a column named rowid") << QStringList{"rowid INTEGER"};
        QTest::newRow("columns named rowid and _rowid_") << QStringList{"rowid INTEGER", "_rowid_"};
        QTest::newRow("a column named oid") << QStringList{"OID"};
    }
    void shadowedRowIdentity()
    {
        QFETCH(QStringList, columns);
        const QString path = scratch(QStringLiteral("shadowed.db"));
        // The columns claim the id 1 for every row: read as the identity, the page would hold itself.
        QString sql = QStringLiteral("CREATE TABLE items (%1, uuid, flags, type, parent_id, ordering);"
                                     "INSERT INTO items (uuid, flags, type, parent_id, ordering)"
                                     " VALUES ('ROOTPAGE', 0, 1, 0, 0), ('p1', 0, 3, 1, 0), (NULL, 0, 4, 2, 0);"
                                     "INSERT INTO apps (item_id, title, bundleid) VALUES (3, 'Safari', 'a');")
                          .arg(columns.join(QStringLiteral(", ")));
        // section takes the name before any type, so "rowid INTEGER" updates the column rowid.
        for (const QString& column : columns)
            sql += QStringLiteral("UPDATE items SET %1 = 1;").arg(column.section(QLatin1Char(' '), 0, 0));
        // withoutTable keeps the builder from creating its own items table, so the SQL above
        // defines it.
        QCOMPARE(LaunchpadDatabaseBuilder().withoutTable(QStringLiteral("items")).sql(sql).write(path), QString());
        // The app reaches p1 only if its parent_id 2 is matched against the true row identity. The
        // page has no groups row, so its title is absent.
        const std::vector<Item> expected{Item(
            "p1", std::nullopt,
            Item::Page{{Item("row-3", QStringLiteral("Safari"), Item::AppInfo{"a", Item::AppInfo::distantPast, {}})}})};
        QVERIFY(readLaunchpadDatabase(path) == expected);
    }

    void emptyTablesGiveNoPages()
    {
        const QString path = scratch(QStringLiteral("empty.db"));
        // A builder given no outline writes the tables with no rows, and the read gives no pages
        // rather than failing.
        QCOMPARE(LaunchpadDatabaseBuilder().write(path), QString());
        QVERIFY(readLaunchpadDatabase(path).empty());
    }

    void itemColumns_data()
    {
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<DBLaunchpadItem>("expected");
        const QVariant null;
        // Values follow the column order rowid, uuid, flags, type, parent_id, ordering. Types 1 to
        // 5 map to rootPage, folderRoot, page, application and applicationPlaceholder.
        QTest::newRow("all set") << QVariantList{5, "u-5", 9, 2, 1, 3}
                                 << DBLaunchpadItem{5, "u-5", 9, Type::folderRoot, 1, 3};
        QTest::newRow("NULL uuid and parent") << QVariantList{5, null, 0, 1, null, 0}
                                              << DBLaunchpadItem{5, std::nullopt, 0, Type::rootPage, std::nullopt, 0};
        // An empty uuid stays an empty string rather than becoming absent, and parent 0 stays 0
        // rather than becoming absent.
        QTest::newRow("empty uuid, parent 0 stays 0") << QVariantList{5, "", 0, 3, 0, 0}
                                                      << DBLaunchpadItem{5, "", 0, Type::page, 0, 0};
        QTest::newRow("type 4") << QVariantList{5, null, 0, 4, 2, -7}
                                << DBLaunchpadItem{5, std::nullopt, 0, Type::application, 2, -7};
        QTest::newRow("type 5") << QVariantList{5, null, 0, 5, 2, 0}
                                << DBLaunchpadItem{5, std::nullopt, 0, Type::applicationPlaceholder, 2, 0};
        QTest::newRow("type 6") << QVariantList{5, null, 0, 6, 2, 0}
                                << DBLaunchpadItem{5, std::nullopt, 0, Type::unknown, 2, 0};
        // Any type outside 1 to 5, including 0, negative numbers and NULL, reads as unknown.
        QTest::newRow("type 0") << QVariantList{5, null, 0, 0, 2, 0}
                                << DBLaunchpadItem{5, std::nullopt, 0, Type::unknown, 2, 0};
        QTest::newRow("type 7") << QVariantList{5, null, 0, 7, 2, 0}
                                << DBLaunchpadItem{5, std::nullopt, 0, Type::unknown, 2, 0};
        QTest::newRow("type -1") << QVariantList{5, null, 0, -1, 2, 0}
                                 << DBLaunchpadItem{5, std::nullopt, 0, Type::unknown, 2, 0};
        QTest::newRow("type NULL") << QVariantList{5, null, 0, null, 2, 0}
                                   << DBLaunchpadItem{5, std::nullopt, 0, Type::unknown, 2, 0};
        // Values beyond 32 bits, such as 1 << 40 and -(1 << 50), must come through untruncated,
        // and the rowid may be negative.
        QTest::newRow("64-bit values") << QVariantList{-3, null, Q_INT64_C(1) << 40, 3, Q_INT64_C(1) << 35, Q_INT64_C(-1) << 50}
                                       << DBLaunchpadItem{-3, std::nullopt, Q_INT64_C(1) << 40, Type::page,
                                                          Q_INT64_C(1) << 35, Q_INT64_C(-1) << 50};
    }

    void itemColumns()
    {
        QFETCH(QVariantList, values);
        QFETCH(DBLaunchpadItem, expected);
        // readItemRows is handed the read-only connection that readRowsOf opens.
        const auto row = singleRow(LaunchpadDatabaseBuilder().itemRow(values), readItemRows);
        QVERIFY(row && *row == expected);
    }

    void appColumns_data()
    {
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<DBLaunchpadApp>("expected");
        const QVariant null;
        const double reference = Item::AppInfo::referenceDateSince1970;
        // Values follow the column order item_id, title, bundleid, storeid, category_id, moddate,
        // bookmark. A bookmark with an embedded zero byte is kept at its full two bytes.
        QTest::newRow("all set") << QVariantList{4, "Mail", "com.apple.mail", "s1", 12, 1000.25, QByteArray("\0b", 2)}
                                 << DBLaunchpadApp{4, "Mail", "com.apple.mail", "s1", 12, 1000.25 - reference,
                                                   QByteArray("\0b", 2)};
        // NULL title and bundle id become empty strings, while the other NULL columns become
        // absent values.
        QTest::newRow("NULLs") << QVariantList{4, null, null, null, null, null, null}
                               << DBLaunchpadApp{4, "", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
        // moddate 0 gives minus the reference, and the empty QByteArray() bookmark reads as
        // absent.
        QTest::newRow("moddate 0 is 1970") << QVariantList{4, "", "", "", 0, 0.0, QByteArray()}
                                           << DBLaunchpadApp{4, "", "", "", 0, -reference, std::nullopt};
        // An integer moddate converts like a real: 978307200 minus the reference gives exactly
        // 0.0.
        QTest::newRow("integer moddate") << QVariantList{4, "t", "b", null, null, Q_INT64_C(978307200), null}
                                         << DBLaunchpadApp{4, "t", "b", std::nullopt, std::nullopt, 0.0, std::nullopt};
        // A non-finite moddate gives no date at all rather than an infinite one.
        QTest::newRow("infinite moddate is no date")
            << QVariantList{4, "t", "b", null, null, std::numeric_limits<double>::infinity(), null}
            << DBLaunchpadApp{4, "t", "b", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
        QTest::newRow("text title in UTF-8") << QVariantList{4, QStringLiteral("\u8ba1\u7b97\u5668"), "b", null, null, null, null}
                                             << DBLaunchpadApp{4, QStringLiteral("\u8ba1\u7b97\u5668"), "b",
                                                               std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    }

    void appColumns()
    {
        QFETCH(QVariantList, values);
        QFETCH(DBLaunchpadApp, expected);
        const auto row = singleRow(LaunchpadDatabaseBuilder().appRow(values), readAppRows);
        QVERIFY(row);
        // Presence is compared separately so that a mismatch between an absent and a present value
        // is reported for the field it concerns.
        QCOMPARE(row->modificationDate.has_value(), expected.modificationDate.has_value());
        QCOMPARE(row->bookmark.has_value(), expected.bookmark.has_value());
        QVERIFY(*row == expected);
    }

    void groupColumns_data()
    {
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<DBLaunchpadGroup>("expected");
        // Values follow the column order item_id, category_id, title.
        QTest::newRow("set") << QVariantList{3, 8, "Games"} << DBLaunchpadGroup{3, 8, "Games"};
        // Unlike the apps title, a NULL group title stays absent.
        QTest::newRow("NULL title is absent") << QVariantList{3, QVariant(), QVariant()}
                                              << DBLaunchpadGroup{3, std::nullopt, std::nullopt};
        QTest::newRow("empty title is present") << QVariantList{3, 0, ""} << DBLaunchpadGroup{3, 0, ""};
    }

    void groupColumns()
    {
        QFETCH(QVariantList, values);
        QFETCH(DBLaunchpadGroup, expected);
        const auto row = singleRow(LaunchpadDatabaseBuilder().groupRow(values), readGroupRows);
        QVERIFY(row && *row == expected);
    }

    void rowsComeInQueryOrder()
    {
        LaunchpadDatabaseBuilder builder;
        // The item ids are inserted in the order 3, 1, 2, so any sorting by id would change the
        // order the rows come back in.
        for (int id : {3, 1, 2})
            builder.groupRow({id, QVariant(), QString::number(id)});
        const auto rows = readRowsOf(builder, readGroupRows);
        QCOMPARE(rows.size(), size_t(3));
        QCOMPARE(rows[0].itemID, 3);
        QCOMPARE(rows[2].itemID, 2);
    }

    void readFailures_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // Kinds travel as int, so the data column needs no metatype for the enum.
        const int openFailed = int(MigrationError::Kind::openFailed);
        const int queryFailed = int(MigrationError::Kind::queryFailed);
        // openFailed messages are SQLite's own text, while queryFailed messages are prefixed with
        // the table being read.
        QTest::newRow("no file") << "missing" << openFailed << "unable to open database file";
        QTest::newRow("no folder") << "missing folder" << openFailed << "unable to open database file";
        QTest::newRow("fifo in its place") << "fifo" << openFailed << "unable to open database file";
        QTest::newRow("text file") << "text" << queryFailed << "items: file is not a database";
        QTest::newRow("no items table") << "no items" << queryFailed << "items: no such table: items";
        QTest::newRow("no apps table") << "no apps" << queryFailed << "apps: no such table: apps";
        QTest::newRow("no groups table") << "no groups" << queryFailed << "groups: no such table: groups";
        QTest::newRow("missing column") << "no ordering" << queryFailed << "items: no such column: ordering";
        QTest::newRow("step fails mid-table") << "failing step" << queryFailed << "apps: integer overflow";
        // A view runs the query it was made with: this one grows without end.
        QTest::newRow("recursive view") << "recursive view" << queryFailed << "items: items is a view, not a table";
        // An eight-way join of groups with itself is also refused for being a view.
        QTest::newRow("cross join view") << "cross join view" << queryFailed << "apps: apps is a view, not a table";
        QTest::newRow("virtual table") << "virtual table" << queryFailed << "groups: groups is a virtual, not a table";
        // The groups table gets 100001 rows, one over the limit the message names.
        QTest::newRow("too many rows") << "too many rows" << queryFailed << "groups: more than 100000 rows";
        // The blob is zeroblob(1048577), which is one byte over 1048576.
        QTest::newRow("value too long") << "value too long" << queryFailed << "apps: string or blob too big";
        // The table declares rowid, _rowid_ and oid as ordinary columns, which leaves no name free
        // for reading the true identity.
        QTest::newRow("no free name for the row identity")
            << "row identity shadowed" << queryFailed
            << "items: every name of the row identity is taken by an ordinary column";
    }

    void readFailures()
    {
        QFETCH(QString, setup);
        QFETCH(int, kind);
        QFETCH(QString, message);
        const QString path = scratch(QStringLiteral("failing/") + setup);
        LaunchpadDatabaseBuilder builder;
        builder.outline(sampleOutline);
        // The read goes to a folder that was never created. The check is that the failed open does
        // not create that folder, and the shared check below is skipped.
        if (setup == QLatin1String("missing folder")) {
            const QString folderless = scratch(QStringLiteral("nowhere/db"));
            const std::optional<MigrationError> error = readError(folderless);
            QVERIFY(error);
            QCOMPARE(int(error->kind()), kind);
            QCOMPARE(error->errorDescription(), message);
            QVERIFY(!QFileInfo::exists(QFileInfo(folderless).absolutePath()));
            return;
        }
        // The outline is added first; each setup then replaces or changes what the builder writes.
        if (setup == QLatin1String("text"))
            writeFile(path, "not a database, just some text that is long enough to have a header\n");
        else if (setup.startsWith(QLatin1String("no ")) && setup != QLatin1String("no ordering"))
            QCOMPARE(builder.withoutTable(setup.mid(3)).write(path), QString());
        else if (setup == QLatin1String("no ordering"))
            QCOMPARE(builder.withoutTable(QStringLiteral("items"))
                         .sql(QStringLiteral("CREATE TABLE items (uuid, flags, type, parent_id);"))
                         .write(path),
                     QString());
        else if (setup == QLatin1String("failing step"))
            // The second row's computed column fails while it is stepped; the first has already been read. (The
            // column is added after the rows, which would fail to insert otherwise; it takes no room in them.)
            QCOMPARE(builder.withoutTable(QStringLiteral("apps"))
                         .sql(QStringLiteral(
                             "CREATE TABLE apps (n INTEGER, item_id, title, bundleid, storeid, category_id, bookmark);"
                             "INSERT INTO apps (n, item_id, title, bundleid) VALUES (1, 5, 'A', 'a'), (2, 7, 'B', 'b');"
                             "PRAGMA writable_schema = ON;"
                             "UPDATE sqlite_schema SET sql = 'CREATE TABLE apps (n INTEGER, item_id, title, bundleid,"
                             " storeid, category_id, bookmark, moddate AS (CASE WHEN n = 2 THEN"
                             " abs(-9223372036854775807 - 1) ELSE 1.0 END))' WHERE name = 'apps';"))
                         .write(path),
                     QString());
        else if (setup == QLatin1String("fifo"))
            test::placeHostileFile(path, test::HostileFile::fifo);
        else if (setup == QLatin1String("recursive view"))
            QCOMPARE(builder.withoutTable(QStringLiteral("items"))
                         .sql(QStringLiteral(
                             "CREATE VIEW items (rowid, uuid, flags, type, parent_id, ordering) AS"
                             " WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n)"
                             " SELECT x, NULL, 0, 4, 1, x FROM n;"))
                         .write(path),
                     QString());
        else if (setup == QLatin1String("cross join view"))
            QCOMPARE(builder.withoutTable(QStringLiteral("apps"))
                         .sql(QStringLiteral("CREATE VIEW apps AS SELECT a.item_id, a.title, a.bundleid, a.storeid,"
                                             " a.category_id, a.moddate, a.bookmark FROM groups a, groups b, groups c,"
                                             " groups d, groups e, groups f, groups g, groups h;"))
                         .write(path),
                     QString());
        else if (setup == QLatin1String("virtual table"))
            QCOMPARE(builder.withoutTable(QStringLiteral("groups"))
                         .sql(QStringLiteral("CREATE VIRTUAL TABLE groups USING fts4(item_id, category_id, title);"))
                         .write(path),
                     QString());
        else if (setup == QLatin1String("too many rows"))
            QCOMPARE(builder
                         .sql(QStringLiteral("INSERT INTO groups (item_id) WITH RECURSIVE n(x) AS"
                                             " (SELECT 1 UNION ALL SELECT x + 1 FROM n LIMIT 100001) SELECT x FROM n;"))
                         .write(path),
                     QString());
        else if (setup == QLatin1String("row identity shadowed"))
            QCOMPARE(builder.withoutTable(QStringLiteral("items"))
                         .sql(QStringLiteral(
                             "CREATE TABLE items (rowid, _rowid_, oid, uuid, flags, type, parent_id, ordering);"))
                         .write(path),
                     QString());
        else if (setup == QLatin1String("value too long"))
            QCOMPARE(builder
                         .sql(QStringLiteral(
                             "UPDATE apps SET bookmark = zeroblob(1048577) WHERE bundleid = 'com.apple.Notes';"))
                         .write(path),
                     QString());
        else
            QVERIFY(!QFileInfo::exists(path));

        // Taken after setup, so only files or descriptors that the read itself leaves behind show
        // up in the comparisons below.
        const QStringList before = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files);
        const int descriptors = openDescriptors();
        const std::optional<MigrationError> error = readError(path);
        QVERIFY(error);
        QCOMPARE(int(error->kind()), kind);
        QCOMPARE(error->errorDescription(), message);
        // what() carries the same text as errorDescription.
        QCOMPARE(QString::fromStdString(error->what()), message);
        // Nothing is left behind: no file created, no connection or statement left open.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), before);
        QCOMPARE(openDescriptors(), descriptors);
    }

    void systemDatabaseLocation_data()
    {
        QTest::addColumn<QByteArray>("script");
        // The location is "/private" plus the script's trimmed output plus
        // "com.apple.dock.launchpad/db/db", under the system root.
        QTest::addColumn<QString>("expected"); // relative to the system root; "-" for no location
        QTest::newRow("folder with line end")
            << QByteArray("printf '/var/folders/ab/cd/0/\\n'")
            << "/private/var/folders/ab/cd/0/com.apple.dock.launchpad/db/db";
        QTest::newRow("surrounding white space") << QByteArray("printf '  \\t/var/x/\\r\\n\\n'")
                                                 << "/private/var/x/com.apple.dock.launchpad/db/db";
        // No slash is inserted, so "/var/x" runs straight into the folder name.
        QTest::newRow("no separator added") << QByteArray("printf '/var/x'")
                                            << "/private/var/xcom.apple.dock.launchpad/db/db";
        // Empty output and output that is not valid UTF-8 both count as an empty folder, which
        // still gives a location.
        QTest::newRow("nothing printed") << QByteArray("true") << "/privatecom.apple.dock.launchpad/db/db";
        QTest::newRow("not UTF-8") << QByteArray("printf '/var/\\377\\376/'")
                                   << "/privatecom.apple.dock.launchpad/db/db";
        // Only standard output is used, so the warning on standard error is ignored.
        QTest::newRow("standard error is not the folder")
            << QByteArray("echo 'warning: slow' >&2; printf '/var/y/'")
            << "/private/var/y/com.apple.dock.launchpad/db/db";
        // A nonzero exit status or a death by signal gives no location, even when a folder was
        // printed.
        QTest::newRow("failure status") << QByteArray("printf '/var/folders/z/'; exit 1") << "-";
        QTest::newRow("killed") << QByteArray("printf '/var/z/'; kill -9 $$") << "-";
        // The script exits with 3 unless it was called with exactly one argument, DARWIN_USER_DIR.
        QTest::newRow("argument") << QByteArray("[ \"$#\" = 1 ] && [ \"$1\" = DARWIN_USER_DIR ] || exit 3; "
                                                "printf '/var/arg/'")
                                  << "/private/var/arg/com.apple.dock.launchpad/db/db";
    }

    void systemDatabaseLocation()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, expected);
        // The owner execute bit is needed for the script to run in place of getconf.
        writeFile(getconfPath(), "#!/bin/sh\n" + script + "\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const std::optional<QString> location = systemLaunchpadDatabaseURL();
        if (expected == QLatin1String("-")) {
            QVERIFY(!location);
        } else {
            QVERIFY(location);
            QCOMPARE(*location, quill::test::systemRoot() + expected);
        }
    }

    void locationToolThatCannotStart_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("missing") << false;
        QTest::newRow("not executable") << true;
    }

    void locationToolThatCannotStart()
    {
        QFETCH(bool, present);
        // Removes any script that an earlier test left, so "missing" really has no tool.
        QFile::remove(getconfPath());
        if (present)
            writeFile(getconfPath(), "#!/bin/sh\nprintf '/var/x/'\n", QFile::ReadOwner | QFile::WriteOwner);
        // A tool that cannot be started throws LocationToolError, unlike a tool that runs and
        // fails, which gives no location.
        QVERIFY_THROWS_EXCEPTION(LocationToolError, systemLaunchpadDatabaseURL());
    }

    void locationOfAnEmptyOutputFailsToOpen()
    {
        writeFile(getconfPath(), "#!/bin/sh\nexit 0\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Empty output still gives a location ending in "/privatecom.apple.dock.launchpad/db/db",
        // which names no existing file.
        const std::optional<QString> location = systemLaunchpadDatabaseURL();
        QVERIFY(location);
        const std::optional<MigrationError> error = readError(*location);
        QVERIFY(error);
        // So the read of that location fails at the open, not at a query.
        QCOMPARE(error->kind(), MigrationError::Kind::openFailed);
    }

    void shippedDatabases_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::newRow("db") << "db";
        QTest::newRow("db-en") << "db-en";
    }

    void shippedDatabases()
    {
        QFETCH(QString, resource);
        const QString path = Bundle::main().pathForResource(resource);
        // On failure the message shows the bundle path that was searched.
        QVERIFY2(!path.isEmpty(), qPrintable(Bundle::mainBundlePath()));
        const std::vector<Item> pages = readLaunchpadDatabase(path);
        QVERIFY(pages.size() >= 2);
        int folders = 0, apps = 0;
        for (const Item& page : pages) {
            // Every top-level item must be a page. Each of its children is checked as either a
            // titled, non-empty folder or an app with a com.apple. bundle id.
            QVERIFY(std::holds_alternative<Item::Page>(page.content()));
            for (const Item& item : *page.children()) {
                if (std::holds_alternative<Item::Folder>(item.content())) {
                    ++folders;
                    QVERIFY(item.title() && !item.title()->isEmpty());
                    QVERIFY(!item.children()->empty());
                } else {
                    QVERIFY(item.appInfo());
                    QVERIFY(item.appInfo()->bundleID.startsWith(QLatin1String("com.apple.")));
                    ++apps;
                }
            }
        }
        // At least one folder and ten apps must appear across all pages.
        QVERIFY(folders >= 1);
        QVERIFY(apps >= 10);
    }

    void shippedDatabasesDifferInLanguageOnly()
    {
        const std::vector<Item> chinese = readLaunchpadDatabase(Bundle::main().pathForResource(QStringLiteral("db")));
        const std::vector<Item> english =
            readLaunchpadDatabase(Bundle::main().pathForResource(QStringLiteral("db-en")));
        QCOMPARE(chinese.size(), english.size());
        // Takes the first child of the first page in each database, which the next lines read as
        // an app.
        const Item* chineseFirst = &chinese[0].children()->front();
        const Item* englishFirst = &english[0].children()->front();
        // The same app must carry different titles, and the "db" one must contain at least one Han
        // character.
        QCOMPARE(chineseFirst->appInfo()->bundleID, englishFirst->appInfo()->bundleID);
        QVERIFY(*chineseFirst->title() != *englishFirst->title());
        const bool hasHan = std::any_of(chineseFirst->title()->cbegin(), chineseFirst->title()->cend(),
                                        [](QChar c) { return c.script() == QChar::Script_Han; });
        QVERIFY(hasHan);
    }
};

// The test class is declared in this source file, so the moc output is included after the test
// main.
QUILLSPAN_TEST_MAIN(TestLaunchpadDatabase)
#include "tst_LaunchpadDatabase.moc"

#include "model/LaunchpadDatabase.h"

#include "platform/NativePath.h"
#include "platform/OutsideFile.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cmath>
#include <memory>

namespace quill {

namespace {

struct ConnectionCloser {
    void operator()(sqlite3* connection) const { sqlite3_close(connection); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

QString errorMessage(sqlite3* connection) { return QString::fromUtf8(sqlite3_errmsg(connection)); }

bool isNull(sqlite3_stmt* statement, int column) { return sqlite3_column_type(statement, column) == SQLITE_NULL; }

std::optional<QString> optionalText(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

std::optional<int> optionalInt(sqlite3_stmt* statement, int column)
{
    if (isNull(statement, column))
        return std::nullopt;
    return sqlite3_column_int(statement, column);
}

// What kind of schema object `table` is ("table", "view", "virtual", "shadow"); empty when there is none.
QString schemaType(sqlite3* connection, const char* table)
{
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(connection, "SELECT type FROM pragma_table_list WHERE schema = 'main' AND name = ?1;", -1,
                           &prepared, nullptr)
        != SQLITE_OK)
        return {};
    const Statement statement(prepared);
    sqlite3_bind_text(prepared, 1, table, -1, SQLITE_STATIC);
    return sqlite3_step(prepared) == SQLITE_ROW ? optionalText(prepared, 0).value_or(QString()) : QString();
}

// Runs one query on `table` and turns every row into a record. A table that cannot be read to its end is an error,
// not a shorter table: a layout built from part of a table would lose items without anyone noticing. Only a real
// table is read: a view (or a virtual table) runs whatever query it was made with, without bounds.
template <typename Row, typename Convert>
std::vector<Row> readRows(sqlite3* connection, const char* table, const char* query, Convert convert)
{
    const QString prefix = QLatin1String(table) + QStringLiteral(": ");
    const QString type = schemaType(connection, table);
    if (!type.isEmpty() && type != QLatin1String("table"))
        throw MigrationError::queryFailed(prefix
                                          + QStringLiteral("%1 is a %2, not a table").arg(QLatin1String(table), type));
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(connection, query, -1, &prepared, nullptr) != SQLITE_OK)
        throw MigrationError::queryFailed(prefix + errorMessage(connection));
    const Statement statement(prepared);
    std::vector<Row> rows;
    int result;
    while ((result = sqlite3_step(prepared)) == SQLITE_ROW) {
        if (rows.size() == databaseRowCap)
            throw MigrationError::queryFailed(prefix + QStringLiteral("more than %1 rows").arg(databaseRowCap));
        rows.push_back(convert(prepared));
    }
    if (result == SQLITE_INTERRUPT)
        throw MigrationError::queryFailed(prefix + QStringLiteral("the read took too long and was stopped"));
    if (result != SQLITE_DONE)
        throw MigrationError::queryFailed(prefix + errorMessage(connection));
    return rows;
}

} // namespace

std::optional<QString> systemLaunchpadDatabaseURL()
{
    QProcess tool;
    // Only what the tool prints on standard output is the folder; a warning on standard error is not.
    tool.setStandardErrorFile(QProcess::nullDevice());
    tool.start(Paths::systemPath(QStringLiteral("/usr/bin/getconf")), {QStringLiteral("DARWIN_USER_DIR")});
    if (!tool.waitForStarted(-1))
        throw LocationToolError(tool.errorString().toStdString());
    tool.waitForFinished(-1);
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString folder = decoder.decode(tool.readAllStandardOutput());
    if (decoder.hasError())
        folder.clear();
    return Paths::systemPath(QStringLiteral("/private") + folder.trimmed()
                             + QStringLiteral("com.apple.dock.launchpad/db/db"));
}

QString databaseURI(const QString& path, bool immutable)
{
    const QByteArray encoded = NativePath::encode(path).toPercentEncoding("!$&'()*+,=:/@");
    return QStringLiteral("file:") + QString::fromLatin1(encoded)
           + (immutable ? QStringLiteral("?mode=ro&immutable=1") : QStringLiteral("?mode=ro"));
}

std::vector<LauchpadItem> readLaunchpadDatabase(const QString& path)
{
    return readLaunchpadDatabaseWithin(path, databaseTimeLimit);
}

std::vector<LauchpadItem> readLaunchpadDatabaseWithin(const QString& path, std::chrono::milliseconds timeLimit)
{
    // The system keeps its database open and writes through a write-ahead log; a change committed there but not
    // yet merged into the database is part of the layout. Opening the original (read-only, it would still make
    // its shared-memory file beside it) or ignoring the log (immutable) would miss it, so both files are copied
    // into a folder of our own first. The copy may pair a database and a log from different moments: SQLite
    // checks each logged frame against the database and skips ones that do not belong.
    const auto database = OutsideFile::read(path, OutsideFile::Kind::database);
    if (!database)
        throw MigrationError::openFailed(QString::fromUtf8(sqlite3_errstr(SQLITE_CANTOPEN)));
    const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quillspan-db-XXXXXX"));
    const QString copy = folder.filePath(QStringLiteral("db"));
    const auto writeCopy = [](const QString& to, const QByteArray& bytes) {
        QFile file(to);
        return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size()
               && file.flush();
    };
    const auto log = OutsideFile::read(path + QStringLiteral("-wal"), OutsideFile::Kind::database);
    if (!folder.isValid() || !writeCopy(copy, *database) || (log && !writeCopy(copy + QStringLiteral("-wal"), *log)))
        throw MigrationError::openFailed(QStringLiteral("cannot copy the database: ") + folder.errorString());

    sqlite3* opened = nullptr;
    const int result = sqlite3_open_v2(databaseURI(copy, false).toUtf8().constData(), &opened,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    // The connection handed back is closed on every path, also after a failed open.
    const Connection connection(opened);
    if (result != SQLITE_OK)
        throw MigrationError::openFailed(errorMessage(opened));
    if (!connection)
        throw MigrationError::openFailed(QStringLiteral("missing handle"));
    // Bounds: no text or blob longer than the cap is read, and the whole read stops at the time limit.
    sqlite3_limit(opened, SQLITE_LIMIT_LENGTH, databaseValueCap);
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now() + timeLimit;
    sqlite3_progress_handler(
        opened, 1000, [](void* due) { return Clock::now() >= *static_cast<Clock::time_point*>(due) ? 1 : 0; },
        &deadline);
    const std::vector<DBLaunchpadItem> items = readItemRows(opened);
    const std::vector<DBLaunchpadApp> apps = readAppRows(opened);
    const std::vector<DBLaunchpadGroup> groups = readGroupRows(opened);
    return buildLayoutFromDatabase(items, apps, groups);
}

namespace {

// A name under which `table` shows SQLite's own row identity. A table may declare ordinary columns named like its
// aliases ("rowid", "_rowid_", "oid"), which then read those columns instead; an INTEGER PRIMARY KEY of that name
// is the identity itself. None when every alias names an ordinary column.
std::optional<QByteArray> rowIdentityName(sqlite3* connection, const char* table)
{
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(connection,
                           "SELECT lower(name), pk, lower(type) FROM pragma_table_info(?1) WHERE schema = 'main';", -1,
                           &prepared, nullptr)
        != SQLITE_OK)
        throw MigrationError::queryFailed(QLatin1String(table) + QStringLiteral(": ") + errorMessage(connection));
    const Statement statement(prepared);
    sqlite3_bind_text(prepared, 1, table, -1, SQLITE_STATIC);
    QList<QByteArray> ordinary;
    std::optional<QByteArray> integerKey;
    int keys = 0;
    while (sqlite3_step(prepared) == SQLITE_ROW) {
        const QByteArray name(reinterpret_cast<const char*>(sqlite3_column_text(prepared, 0)));
        const QByteArray type(reinterpret_cast<const char*>(sqlite3_column_text(prepared, 2)));
        if (sqlite3_column_int(prepared, 1) > 0) {
            ++keys;
            if (type == "integer")
                integerKey = name;
        }
        ordinary << name;
    }
    // A lone INTEGER PRIMARY KEY is the row identity under its own name.
    if (keys == 1 && integerKey)
        ordinary.removeOne(*integerKey);
    for (const char* alias : {"rowid", "_rowid_", "oid"}) {
        if (!ordinary.contains(alias))
            return QByteArray(alias);
    }
    return std::nullopt;
}

} // namespace

std::vector<DBLaunchpadItem> readItemRows(sqlite3* database)
{
    const auto identity = rowIdentityName(database, "items");
    if (!identity)
        throw MigrationError::queryFailed(
            QStringLiteral("items: every name of the row identity is taken by an ordinary column"));
    const QByteArray query = "SELECT " + *identity + ", uuid, flags, type, parent_id, ordering FROM items;";
    return readRows<DBLaunchpadItem>(
        database, "items", query.constData(),
        [](sqlite3_stmt* statement) {
            DBLaunchpadItem row;
            row.id = sqlite3_column_int64(statement, 0);
            row.uuid = optionalText(statement, 1);
            row.flags = sqlite3_column_int64(statement, 2);
            row.type = DBLaunchpadItem::itemType(sqlite3_column_int(statement, 3))
                           .value_or(DBLaunchpadItem::ItemType::unknown);
            if (!isNull(statement, 4))
                row.parentID = sqlite3_column_int64(statement, 4);
            row.ordering = sqlite3_column_int64(statement, 5);
            return row;
        });
}

std::vector<DBLaunchpadApp> readAppRows(sqlite3* database)
{
    return readRows<DBLaunchpadApp>(
        database, "apps", "SELECT item_id, title, bundleid, storeid, category_id, moddate, bookmark FROM apps;",
        [](sqlite3_stmt* statement) {
            DBLaunchpadApp row;
            row.itemID = sqlite3_column_int64(statement, 0);
            row.title = optionalText(statement, 1).value_or(QString());
            row.bundleID = optionalText(statement, 2).value_or(QString());
            row.storeID = optionalText(statement, 3);
            row.categoryID = optionalInt(statement, 4);
            // An infinite date cannot be saved with the layout (the state file would become unreadable), so it
            // counts as no date.
            if (!isNull(statement, 5)) {
                const double since1970 = sqlite3_column_double(statement, 5);
                if (std::isfinite(since1970))
                    row.modificationDate = since1970 - LauchpadItem::AppInfo::referenceDateSince1970;
            }
            // A NULL and a zero-length blob both come back as a null pointer: no bookmark.
            if (const void* bookmark = sqlite3_column_blob(statement, 6))
                row.bookmark = QByteArray(static_cast<const char*>(bookmark), sqlite3_column_bytes(statement, 6));
            return row;
        });
}

std::vector<DBLaunchpadGroup> readGroupRows(sqlite3* database)
{
    return readRows<DBLaunchpadGroup>(database, "groups", "SELECT item_id, category_id, title FROM groups;",
                                      [](sqlite3_stmt* statement) {
                                          DBLaunchpadGroup row;
                                          row.itemID = sqlite3_column_int64(statement, 0);
                                          row.categoryID = optionalInt(statement, 1);
                                          row.title = optionalText(statement, 2);
                                          return row;
                                      });
}

} // namespace quill

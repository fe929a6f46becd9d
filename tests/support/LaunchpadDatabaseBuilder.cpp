/*
 * Writes a new SQLite database with the tables items, apps and groups, filled from rows that the
 * builder collects beforehand. Rows come from the raw row calls or from `outline`, which turns an
 * indented text into linked items, apps and groups rows. `write` runs everything inside one
 * transaction: it creates each table that is not omitted, inserts that table's rows, runs the
 * extra SQL in the order it was added, then commits. Any SQLite failure ends `write` early with
 * SQLite's message, and the commit is then never reached.
 */
#include "LaunchpadDatabaseBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <sqlite3.h>

#include <memory>

namespace quill::test {

namespace {

// The column count must equal both the number of placeholders in the INSERT and the length of
// every row given for the table.
struct Table {
    const char* name;
    const char* schema;
    int columns;
};

constexpr Table itemsTable{"items",
                           "CREATE TABLE items (rowid INTEGER PRIMARY KEY, uuid VARCHAR, flags INTEGER, "
                           "type INTEGER, parent_id INTEGER, ordering INTEGER);",
                           6};
constexpr Table appsTable{"apps",
                          "CREATE TABLE apps (item_id INTEGER, title VARCHAR, bundleid VARCHAR, storeid VARCHAR, "
                          "category_id INTEGER, moddate REAL, bookmark BLOB);",
                          7};
constexpr Table groupsTable{"groups", "CREATE TABLE groups (item_id INTEGER, category_id INTEGER, title VARCHAR);",
                            3};

struct ConnectionCloser {
    void operator()(sqlite3* connection) const { sqlite3_close(connection); }
};

// Chooses the SQLite binding from the variant's type: blob, UTF-8 text, real, or otherwise integer
// through `toLongLong`, so a bool becomes 0 or 1. SQLITE_TRANSIENT makes SQLite copy the bytes,
// because the local arrays die before the statement steps. Returns true only on SQLITE_OK.
bool bind(sqlite3_stmt* statement, int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(statement, index) == SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // A zero-length blob stays a blob, not NULL.
        if (bytes.isEmpty())
            return sqlite3_bind_zeroblob(statement, index, 0) == SQLITE_OK;
        return sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT)
               == SQLITE_OK;
    }
    case QMetaType::QString: {
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT)
               == SQLITE_OK;
    }
    case QMetaType::Double:
    case QMetaType::Float: return sqlite3_bind_double(statement, index, value.toDouble()) == SQLITE_OK;
    default: return sqlite3_bind_int64(statement, index, value.toLongLong()) == SQLITE_OK;
    }
}

// Prepares one statement with one "?" per column, e.g. "INSERT INTO groups VALUES (?,?,?);", and
// steps it once per row. Returns an empty text on success. A row of the wrong length stops the
// insert with a message, leaving the earlier rows inside the uncommitted transaction.
QString insertRows(sqlite3* connection, const Table& table, const std::vector<QVariantList>& rows)
{
    QStringList marks;
    for (int i = 0; i < table.columns; ++i)
        marks << QStringLiteral("?");
    const QByteArray query =
        QStringLiteral("INSERT INTO %1 VALUES (%2);").arg(QLatin1String(table.name), marks.join(',')).toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, query.constData(), -1, &statement, nullptr) != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(connection));
    // Finalizes the statement on every return path, so the connection can close.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owner(statement, sqlite3_finalize);
    for (const QVariantList& row : rows) {
        if (row.size() != table.columns)
            return QStringLiteral("%1: a row needs %2 values").arg(QLatin1String(table.name)).arg(table.columns);
        // Resets the statement so it can step again; every column is rebound below, so no value
        // carries over from the previous row.
        sqlite3_reset(statement);
        for (int i = 0; i < table.columns; ++i) {
            if (!bind(statement, i + 1, row[i]))
                return QString::fromUtf8(sqlite3_errmsg(connection));
        }
        if (sqlite3_step(statement) != SQLITE_DONE)
            return QString::fromUtf8(sqlite3_errmsg(connection));
    }
    return {};
}

// Runs one or more statements. The message from sqlite3_exec is freed after it is copied; when
// there is none, the connection's last error is used.
QString execute(sqlite3* connection, const QString& statements)
{
    char* message = nullptr;
    if (sqlite3_exec(connection, statements.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return {};
    const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(connection));
    sqlite3_free(message);
    return text;
}

// Words of an outline line; a quoted word may hold spaces and \" escapes.
QStringList words(const QString& line)
{
    // Matches either a double-quoted word (group 1) or a run of non-spaces (group 2). A quoted
    // word is returned with a leading quote so `outline` can tell a title from a bundle id: `"A
    // \"B\""` gives `"A "B"`. Only the `\"` escape is undone.
    static const QRegularExpression word(QStringLiteral(R"re("((?:[^"\\]|\\.)*)"|(\S+))re"));
    QStringList result;
    for (auto it = word.globalMatch(line); it.hasNext();) {
        const auto match = it.next();
        if (match.capturedStart(1) >= 0)
            result << QLatin1Char('"') + match.captured(1).replace(QStringLiteral("\\\""), QStringLiteral("\""));
        else
            result << match.captured(2);
    }
    return result;
}

} // namespace

LaunchpadDatabaseBuilder& LaunchpadDatabaseBuilder::itemRow(const QVariantList& values)
{
    m_items.push_back(values);
    return *this;
}

LaunchpadDatabaseBuilder& LaunchpadDatabaseBuilder::appRow(const QVariantList& values)
{
    m_apps.push_back(values);
    return *this;
}

LaunchpadDatabaseBuilder& LaunchpadDatabaseBuilder::groupRow(const QVariantList& values)
{
    m_groups.push_back(values);
    return *this;
}

// The largest first column among the items rows so far, plus one; 1 when there are none. A first
// value that is not a number counts as 0.
qint64 LaunchpadDatabaseBuilder::nextRowid() const
{
    qint64 last = 0;
    for (const QVariantList& row : m_items)
        last = std::max(last, row.value(0).toLongLong());
    return last + 1;
}

LaunchpadDatabaseBuilder& LaunchpadDatabaseBuilder::outline(const QString& text)
{
    static const QHash<QString, int> types{{QStringLiteral("root"), 1},    {QStringLiteral("folder"), 2},
                                           {QStringLiteral("page"), 3},    {QStringLiteral("app"), 4},
                                           {QStringLiteral("placeholder"), 5}, {QStringLiteral("unknown"), 6}};
    // The stack of lines that may still get children, each with its indent, the innermost last.
    struct Open {
        int indent;
        qint64 rowid;
    };
    std::vector<Open> parents;
    // Gives each parent's next ordering value, starting at 0 within this call.
    QHash<qint64, qint64> childCount;
    qint64 rowid = nextRowid();

    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        int indent = 0;
        // The trimmed line is not empty, so this loop stops at a non-space character inside the
        // line.
        while (line.at(indent) == QLatin1Char(' '))
            ++indent;
        QStringList parts = words(line);
        const QString kind = parts.takeFirst();
        int type = types.value(kind, 0);
        // `type=N` stores N as is; any other kind missing from the table aborts the program.
        if (kind.startsWith(QLatin1String("type=")))
            type = kind.mid(5).toInt();
        else if (!type)
            qFatal("LaunchpadDatabaseBuilder: unknown kind in outline line: %s", qPrintable(line));

        // Drops every open line that is not less indented than this one. For example, with root at
        // 0, page at 2 and app at 4, a folder at 4 pops the app and lands under the page. Only the
        // order of indents matters, not the step of two.
        while (!parents.empty() && parents.back().indent >= indent)
            parents.pop_back();
        const qint64 parent = parents.empty() ? 0 : parents.back().rowid;

        QVariant uuid, title, bundleID, moddate, bookmark;
        // A leading "@" is the uuid, a leading quote the title, and then come moddate= and
        // bookmark=. The first other word is the bundle id; a second one aborts.
        for (const QString& part : parts) {
            if (part.startsWith(QLatin1Char('@')))
                uuid = part.mid(1);
            else if (part.startsWith(QLatin1Char('"')))
                title = part.mid(1);
            else if (part.startsWith(QLatin1String("moddate=")))
                moddate = part.mid(8).toDouble();
            else if (part.startsWith(QLatin1String("bookmark=")))
                bookmark = part.mid(9).toUtf8();
            else if (bundleID.isNull())
                bundleID = part;
            else
                qFatal("LaunchpadDatabaseBuilder: unreadable word \"%s\" in outline line: %s", qPrintable(part),
                       qPrintable(line));
        }

        // Flags are always 0. Ordering is the parent's count before it is increased, so the first
        // child gets 0.
        itemRow({rowid, uuid, 0, type, parent, childCount[parent]++});
        // Types 4 and 5 get an apps row with NULL storeid and category_id. Any other type gets a
        // groups row only when it has a title.
        if (type == 4 || type == 5)
            appRow({rowid, title, bundleID, QVariant(), QVariant(), moddate, bookmark});
        else if (!title.isNull())
            groupRow({rowid, QVariant(), title});
        // Pushed after its rows, so deeper lines that follow become its children.
        parents.push_back({indent, rowid});
        ++rowid;
    }
    return *this;
}

LaunchpadDatabaseBuilder& LaunchpadDatabaseBuilder::withoutTable(const QString& table)
{
    m_omitted << table;
    return *this;
}

LaunchpadDatabaseBuilder& LaunchpadDatabaseBuilder::sql(const QString& statements)
{
    m_sql << statements;
    return *this;
}

QString LaunchpadDatabaseBuilder::write(const QString& path) const
{
    // Creates the folder and removes any old file, so the database always starts empty.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    sqlite3* opened = nullptr;
    const int opening = sqlite3_open_v2(QFile::encodeName(path).constData(), &opened,
                                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Closes the handle on every return, including a failed open.
    const std::unique_ptr<sqlite3, ConnectionCloser> connection(opened);
    if (opening != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(opened));
    // Everything after this is uncommitted until the final COMMIT, so an early return discards it
    // when the connection closes.
    if (QString error = execute(opened, QStringLiteral("BEGIN;")); !error.isEmpty())
        return error;
    const std::pair<const Table*, const std::vector<QVariantList>*> tables[] = {
        {&itemsTable, &m_items}, {&appsTable, &m_apps}, {&groupsTable, &m_groups}};
    for (const auto& [table, rows] : tables) {
        // An omitted table is neither created nor filled; its rows are ignored. Names must match
        // exactly.
        if (m_omitted.contains(QLatin1String(table->name)))
            continue;
        if (QString error = execute(opened, QString::fromLatin1(table->schema)); !error.isEmpty())
            return error;
        if (QString error = insertRows(opened, *table, *rows); !error.isEmpty())
            return error;
    }
    for (const QString& statements : m_sql) {
        if (QString error = execute(opened, statements); !error.isEmpty())
            return error;
    }
    // Returns COMMIT's error, or an empty text on success.
    return execute(opened, QStringLiteral("COMMIT;"));
}

} // namespace quill::test

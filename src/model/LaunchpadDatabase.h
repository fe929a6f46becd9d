#pragma once

// Reading a Launchpad layout database (the system's own, or one of the default databases shipped as the
// resources "db" and "db-en") into root pages, and finding the system's database.

#include "model/DBLaunchpadApp.h"
#include "model/DBLaunchpadGroup.h"
#include "model/DBLaunchpadItem.h"
#include "model/LauchpadItem.h"
#include "model/LaunchpadDatabaseLayout.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <vector>

struct sqlite3;

namespace quill {

// The error of a layout import. Its description is the carried message itself; messages are not localized.
class MigrationError : public std::runtime_error {
public:
    enum class Kind {
        // The database cannot be opened, or no database is available.
        openFailed,
        // A table cannot be read: its query cannot be prepared, or a step fails before the last row.
        queryFailed,
    };

    static MigrationError openFailed(const QString& message) { return {Kind::openFailed, message}; }
    static MigrationError queryFailed(const QString& message) { return {Kind::queryFailed, message}; }

    Kind kind() const { return m_kind; }
    const QString& errorDescription() const { return m_message; }

private:
    MigrationError(Kind kind, const QString& message)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message)
    {
    }
    Kind m_kind;
    QString m_message;
};

// The location tool could not be started at all; the message is the platform's.
class LocationToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the system keeps its Launchpad database: "/private", immediately followed by what
// "/usr/bin/getconf DARWIN_USER_DIR" prints on standard output (trimmed of white space; output that is not
// UTF-8 counts as empty), immediately followed by "com.apple.dock.launchpad/db/db"; both absolute paths are
// resolved under the system root. No value when the tool exits with a failure status. Whether a file exists
// there is not checked. Throws LocationToolError when the tool cannot be started. Blocks while the tool runs.
std::optional<QString> systemLaunchpadDatabaseURL();

// Bounds of a database read: whatever the file holds, a read takes bounded memory and time.
// Rows read from one table at most.
constexpr std::size_t databaseRowCap = 100000;
// The longest text or blob value read, in bytes (a bookmark is a few hundred).
constexpr int databaseValueCap = 1024 * 1024;
// The longest a whole read may run.
constexpr std::chrono::milliseconds databaseTimeLimit{10000};

// The root pages stored in the Launchpad database at `path`, in display order (possibly none). The database and
// its write-ahead log ("-wal", so that committed changes not yet merged into the database are seen) are copied
// into a private folder, without writing anything beside the original, and the copy is opened read-only. Only
// real tables are read (a view or a virtual table of a queried name is refused), within the bounds above. Throws
// MigrationError: openFailed with SQLite's message when it cannot be opened (also when it is no regular file, or
// larger than OutsideFile's cap); queryFailed ("items: ", "apps: " or "groups: " followed by SQLite's message or
// the bound that was passed) when a table cannot be read to its end.
std::vector<LauchpadItem> readLaunchpadDatabase(const QString& path);
// The same with another time limit.
std::vector<LauchpadItem> readLaunchpadDatabaseWithin(const QString& path, std::chrono::milliseconds timeLimit);

// The SQLite address of the file at `path`: "file:", the path percent-encoded byte by byte (everything but
// ASCII letters, digits and -._~!$&'()*+,=:/@ becomes %XX), then "?mode=ro&immutable=1", or "?mode=ro" when
// not `immutable`. Every path has an encoded form, so a path can never add parameters of its own.
QString databaseURI(const QString& path, bool immutable);

// The rows of one table of an open database, in the order of the query. Throw MigrationError (queryFailed), also
// when the name is no real table or it has more than databaseRowCap rows.
std::vector<DBLaunchpadItem> readItemRows(sqlite3* database);
std::vector<DBLaunchpadApp> readAppRows(sqlite3* database);
std::vector<DBLaunchpadGroup> readGroupRows(sqlite3* database);

} // namespace quill

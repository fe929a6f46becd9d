#pragma once

// Builds Launchpad layout databases (tables items, apps and groups) for tests and benchmarks, from raw rows or
// from an indented outline:
//
//   root @ROOTPAGE                        a top-level row of type 1 with uuid "ROOTPAGE"
//     page "Page 1"                       type 3 below it, with a groups row titled "Page 1"
//       app com.apple.Safari "Safari"     type 4 and an apps row (bundle id, title)
//       folder @f1 "Utilities"            type 2 with uuid "f1" and a groups row
//         page
//           app com.apple.Terminal
//       placeholder com.example.Old "Old" type 5 (an application placeholder) and an apps row
//       unknown                           type 6
//       type=9                            any stored type, no other row
//
// Two spaces of indentation per level. Rowids count up from 1 (after the rows given so far), and each row's
// ordering is its position among its siblings. An application's apps row has no modification date and no
// bookmark unless given as moddate=<seconds since 1970> and bookmark=<text>. Lines that begin with "#" are
// comments.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <vector>

namespace quill::test {

class LaunchpadDatabaseBuilder {
public:
    // Raw rows, column values in the order of the table: items (rowid, uuid, flags, type, parent_id, ordering),
    // apps (item_id, title, bundleid, storeid, category_id, moddate, bookmark), groups (item_id, category_id,
    // title). A null QVariant stores NULL, a QByteArray a blob, a QString text, integers and reals as such.
    LaunchpadDatabaseBuilder& itemRow(const QVariantList& values);
    LaunchpadDatabaseBuilder& appRow(const QVariantList& values);
    LaunchpadDatabaseBuilder& groupRow(const QVariantList& values);

    // Adds the rows of an outline (see above). Aborts the test program on a line it cannot read.
    LaunchpadDatabaseBuilder& outline(const QString& text);

    // Leaves a table out of the database.
    LaunchpadDatabaseBuilder& withoutTable(const QString& table);
    // SQL run after the tables are filled (views, triggers, extra tables).
    LaunchpadDatabaseBuilder& sql(const QString& statements);

    // Writes a new database at `path`, replacing any file there, and creating the folder. Returns an empty text,
    // or SQLite's error message.
    QString write(const QString& path) const;

private:
    qint64 nextRowid() const;

    std::vector<QVariantList> m_items;
    std::vector<QVariantList> m_apps;
    std::vector<QVariantList> m_groups;
    QStringList m_omitted;
    QStringList m_sql;
};

} // namespace quill::test

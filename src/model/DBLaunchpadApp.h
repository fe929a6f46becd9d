#pragma once

// One row of the table apps of a Launchpad layout database: the application that an items row stands for.

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace quill {

struct DBLaunchpadApp {
    // The rowid of the items row that this row describes.
    qint64 itemID = 0;
    // Empty when the column held nothing.
    QString title;
    QString bundleID;
    // Carried, not interpreted.
    std::optional<QString> storeID;
    std::optional<int> categoryID;
    // Seconds since 2001-01-01 00:00:00 UTC, the date form of LauchpadItem::AppInfo.
    std::optional<double> modificationDate;
    std::optional<QByteArray> bookmark;

    friend bool operator==(const DBLaunchpadApp&, const DBLaunchpadApp&) = default;
};

inline size_t qHash(const DBLaunchpadApp& row, size_t seed = 0)
{
    return qHashMulti(seed, row.itemID, row.title, row.bundleID, row.storeID.has_value(),
                      row.storeID.value_or(QString()), row.categoryID.has_value(), row.categoryID.value_or(0),
                      row.modificationDate.has_value(), row.modificationDate.value_or(0.0), row.bookmark.has_value(),
                      row.bookmark.value_or(QByteArray()));
}

} // namespace quill

#pragma once

// One row of the table groups of a Launchpad layout database: the title of a page or folder row.

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace quill {

struct DBLaunchpadGroup {
    // The rowid of the items row (a page or a folder) that this row describes.
    qint64 itemID = 0;
    // Carried, not interpreted.
    std::optional<int> categoryID;
    std::optional<QString> title;

    friend bool operator==(const DBLaunchpadGroup&, const DBLaunchpadGroup&) = default;
};

inline size_t qHash(const DBLaunchpadGroup& row, size_t seed = 0)
{
    return qHashMulti(seed, row.itemID, row.categoryID.has_value(), row.categoryID.value_or(0),
                      row.title.has_value(), row.title.value_or(QString()));
}

} // namespace quill

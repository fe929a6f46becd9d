#pragma once

// One row of the table items of a Launchpad layout database: a node of the layout tree, placed under its
// parent row at a position among its siblings.

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace quill {

struct DBLaunchpadItem {
    enum class ItemType { rootPage = 1, folderRoot = 2, page = 3, application = 4, applicationPlaceholder = 5, unknown = 6 };
    // The type of a stored raw value; nullopt for numbers outside 1 to 6.
    static std::optional<ItemType> itemType(int rawValue)
    {
        if (rawValue < int(ItemType::rootPage) || rawValue > int(ItemType::unknown))
            return std::nullopt;
        return ItemType(rawValue);
    }

    // The rowid, unique within the table.
    qint64 id = 0;
    std::optional<QString> uuid;
    // Carried, not interpreted.
    qint64 flags = 0;
    ItemType type = ItemType::unknown;
    // The parent's rowid; absent or 0 means top level.
    std::optional<qint64> parentID;
    // Position among the siblings, ascending.
    qint64 ordering = 0;

    friend bool operator==(const DBLaunchpadItem&, const DBLaunchpadItem&) = default;
};

inline size_t qHash(const DBLaunchpadItem& row, size_t seed = 0)
{
    return qHashMulti(seed, row.id, row.uuid.has_value(), row.uuid.value_or(QString()), row.flags, int(row.type),
                      row.parentID.has_value(), row.parentID.value_or(0), row.ordering);
}

} // namespace quill

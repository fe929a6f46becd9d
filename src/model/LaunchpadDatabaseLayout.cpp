#include "model/LaunchpadDatabaseLayout.h"

#include <QHash>

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace quill {

namespace {

using ItemType = DBLaunchpadItem::ItemType;

// The working maps of one build, made afresh by each call. Every conversion step carries the depth of the item
// it makes (a root page is 1), and nothing deeper than LauchpadItem::maximumDepth is made, so a chain of parent
// ids of any length ends the walk without deep recursion.
class Builder {
public:
    Builder(const std::vector<DBLaunchpadItem>& items, const std::vector<DBLaunchpadApp>& apps,
            const std::vector<DBLaunchpadGroup>& groups)
    {
        // An item id with several rows takes its first one.
        for (const DBLaunchpadApp& app : apps) {
            if (!m_apps.contains(app.itemID))
                m_apps.insert(app.itemID, &app);
        }
        for (const DBLaunchpadGroup& group : groups) {
            if (!m_groups.contains(group.itemID))
                m_groups.insert(group.itemID, &group);
        }
        for (const DBLaunchpadItem& row : items) {
            if (row.parentID.value_or(0) == 0)
                m_topLevel.push_back(row);
            else
                m_children[*row.parentID].push_back(row);
        }
        for (auto& siblings : m_children)
            sortChildrenByOrdering(siblings);
        sortChildrenByOrdering(m_topLevel);
    }

    std::vector<LauchpadItem> build() const
    {
        std::vector<LauchpadItem> pages;
        for (const DBLaunchpadItem& row : m_topLevel) {
            if (row.type == ItemType::rootPage || row.type == ItemType::page)
                pages.push_back(convertRootRow(row, 1));
        }
        if (const LauchpadItem* root = findRootPageChildren(pages)) {
            const std::vector<LauchpadItem>* children = root->children();
            return children ? *children : std::vector<LauchpadItem>();
        }
        return pages;
    }

private:
    std::optional<QString> groupTitle(qint64 rowid) const
    {
        const DBLaunchpadGroup* group = m_groups.value(rowid);
        return group ? group->title : std::nullopt;
    }

    const std::vector<DBLaunchpadItem>& childrenOf(qint64 rowid) const
    {
        static const std::vector<DBLaunchpadItem> none;
        const auto found = m_children.constFind(rowid);
        return found == m_children.cend() ? none : *found;
    }

    // The converted children of `row`, for an item at `depth`; children that give no item are skipped, and
    // none are visited when they would be nested too deeply.
    template <typename Convert>
    std::vector<LauchpadItem> convertChildren(const DBLaunchpadItem& row, int depth, Convert convert) const
    {
        std::vector<LauchpadItem> converted;
        if (depth >= LauchpadItem::maximumDepth)
            return converted;
        for (const DBLaunchpadItem& child : childrenOf(row.id)) {
            // Rows that share an id share their children; only the first row reached takes them in.
            if (!m_expanded.insert(&child).second)
                continue;
            if (std::optional<LauchpadItem> item = (this->*convert)(child, depth + 1))
                converted.push_back(std::move(*item));
        }
        return converted;
    }

    LauchpadItem convertRootRow(const DBLaunchpadItem& row, int depth) const
    {
        return LauchpadItem(databaseItemIdentifier(row.uuid, row.id), groupTitle(row.id),
                            LauchpadItem::Page{convertChildren(row, depth, &Builder::convertChildRow)});
    }

    std::optional<LauchpadItem> convertChildRow(const DBLaunchpadItem& row, int depth) const
    {
        switch (row.type) {
        case ItemType::rootPage:
        case ItemType::page: return convertRootRow(row, depth);
        case ItemType::folderRoot: return convertFolderRow(row, depth);
        case ItemType::application:
        case ItemType::applicationPlaceholder: return convertApplicationRow(row);
        case ItemType::unknown: break;
        }
        return std::nullopt;
    }

    std::optional<LauchpadItem> convertFolderRow(const DBLaunchpadItem& row, int depth) const
    {
        return LauchpadItem(databaseItemIdentifier(row.uuid, row.id), groupTitle(row.id),
                            LauchpadItem::Folder{convertChildren(row, depth, &Builder::convertFolderPageRow)});
    }

    // Whatever its own type, a row directly below a folder is one of the folder's pages.
    std::optional<LauchpadItem> convertFolderPageRow(const DBLaunchpadItem& row, int depth) const
    {
        return convertRootRow(row, depth);
    }

    std::optional<LauchpadItem> convertApplicationRow(const DBLaunchpadItem& row) const
    {
        const DBLaunchpadApp* app = m_apps.value(row.id);
        if (!app)
            return std::nullopt;
        return LauchpadItem(databaseItemIdentifier(row.uuid, row.id), app->title,
                            LauchpadItem::AppInfo{app->bundleID,
                                                  app->modificationDate.value_or(LauchpadItem::AppInfo::distantPast),
                                                  app->bookmark.value_or(QByteArray())});
    }

    QHash<qint64, const DBLaunchpadApp*> m_apps;
    QHash<qint64, const DBLaunchpadGroup*> m_groups;
    QHash<qint64, std::vector<DBLaunchpadItem>> m_children;
    std::vector<DBLaunchpadItem> m_topLevel;
    // The child rows converted so far: each row is converted at most once, whatever its id repeats.
    mutable std::unordered_set<const DBLaunchpadItem*> m_expanded;
};

} // namespace

std::vector<LauchpadItem> buildLayoutFromDatabase(const std::vector<DBLaunchpadItem>& items,
                                                  const std::vector<DBLaunchpadApp>& apps,
                                                  const std::vector<DBLaunchpadGroup>& groups)
{
    return Builder(items, apps, groups).build();
}

QString databaseItemIdentifier(const std::optional<QString>& uuid, qint64 rowid)
{
    if (uuid && !uuid->isEmpty())
        return *uuid;
    return QStringLiteral("row-") + QString::number(rowid);
}

void sortChildrenByOrdering(std::vector<DBLaunchpadItem>& rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const DBLaunchpadItem& a, const DBLaunchpadItem& b) { return a.ordering < b.ordering; });
}

const LauchpadItem* findRootPageChildren(const std::vector<LauchpadItem>& items)
{
    // Pre-order with an explicit stack of sibling ranges, so no layout depth can exhaust the call stack.
    using Range = std::pair<const LauchpadItem*, const LauchpadItem*>;
    std::vector<Range> pending{{items.data(), items.data() + items.size()}};
    while (!pending.empty()) {
        Range& range = pending.back();
        if (range.first == range.second) {
            pending.pop_back();
            continue;
        }
        const LauchpadItem& item = *range.first++;
        if (item.id() == QLatin1String("ROOTPAGE"))
            return &item;
        if (const std::vector<LauchpadItem>* children = item.children(); children && !children->empty())
            pending.emplace_back(children->data(), children->data() + children->size());
    }
    return nullptr;
}

} // namespace quill

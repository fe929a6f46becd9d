// The pure rules of the layout: the hidden filter, the merge of a scan, the last-page append, the index.

#include "model/LauchpadItemManager.h"

#include "platform/Bookmark.h"

#include <QCollator>

#include <algorithm>
#include <unordered_set>

namespace quill {

namespace {

// One walk serves the hidden filter, the dedupe and the prune: application items are kept or dropped by
// `keepApp`, which gets the copy that would stay and may change it; folders are walked in place and dropped when
// no entry remains; a page whose items all go is dropped; other entries (placeholders, unknown entries, pages
// nested in pages, non-page entries of a page list) stay as they are. Depth is bounded by
// LauchpadItem::maximumDepth.
template <typename KeepApp>
std::vector<LauchpadItem> walkItems(const std::vector<LauchpadItem>& items, KeepApp& keepApp);

// The pages of `pages` with their items as `walk` gives them back; a page left empty is dropped, entries that are
// no pages stay as they are.
template <typename Walk>
std::vector<LauchpadItem> walkPageItems(const std::vector<LauchpadItem>& pages, Walk&& walk)
{
    std::vector<LauchpadItem> result;
    result.reserve(pages.size());
    for (const LauchpadItem& entry : pages) {
        const auto* page = std::get_if<LauchpadItem::Page>(&entry.content());
        if (!page) {
            result.push_back(entry);
            continue;
        }
        auto items = walk(page->items);
        if (!items.empty())
            result.emplace_back(entry.id(), entry.title(), LauchpadItem::Page{std::move(items)});
    }
    return result;
}

template <typename KeepApp>
std::vector<LauchpadItem> walkPages(const std::vector<LauchpadItem>& pages, KeepApp& keepApp)
{
    return walkPageItems(pages,
                         [&keepApp](const std::vector<LauchpadItem>& items) { return walkItems(items, keepApp); });
}

template <typename KeepApp>
std::vector<LauchpadItem> walkItems(const std::vector<LauchpadItem>& items, KeepApp& keepApp)
{
    std::vector<LauchpadItem> result;
    result.reserve(items.size());
    for (const LauchpadItem& item : items) {
        if (item.appInfo()) {
            result.push_back(item);
            if (!keepApp(result.back()))
                result.pop_back();
        } else if (const auto* folder = std::get_if<LauchpadItem::Folder>(&item.content())) {
            auto pages = walkPages(folder->pages, keepApp);
            if (!pages.empty())
                result.emplace_back(item.id(), item.title(), LauchpadItem::Folder{std::move(pages)});
        } else {
            result.push_back(item);
        }
    }
    return result;
}

bool itemsContainApp(const std::vector<LauchpadItem>& items, const QString& key);

bool pagesContainApp(const std::vector<LauchpadItem>& pages, const QString& key)
{
    return std::any_of(pages.begin(), pages.end(), [&key](const LauchpadItem& entry) {
        const auto* page = std::get_if<LauchpadItem::Page>(&entry.content());
        return page && itemsContainApp(page->items, key);
    });
}

bool itemsContainApp(const std::vector<LauchpadItem>& items, const QString& key)
{
    return std::any_of(items.begin(), items.end(), [&key](const LauchpadItem& item) {
        if (const auto* app = item.appInfo())
            return canonicalText(app->bundleID) == key;
        const auto* folder = std::get_if<LauchpadItem::Folder>(&item.content());
        return folder && pagesContainApp(folder->pages, key);
    });
}

LauchpadItem newPage(std::size_t index, std::vector<LauchpadItem> items)
{
    return LauchpadItem(QStringLiteral("page-%1").arg(index), QStringLiteral("Page %1").arg(index + 1),
                        LauchpadItem::Page{std::move(items)});
}

// Appends `items` to the last root page, or to a new page after the root entries.
std::vector<LauchpadItem> appendingItems(std::vector<LauchpadItem> rootPages, std::vector<LauchpadItem> items)
{
    if (!rootPages.empty()) {
        if (const auto* last = std::get_if<LauchpadItem::Page>(&rootPages.back().content())) {
            std::vector<LauchpadItem> pageItems = last->items;
            pageItems.insert(pageItems.end(), std::make_move_iterator(items.begin()),
                             std::make_move_iterator(items.end()));
            rootPages.back() = LauchpadItem(rootPages.back().id(), rootPages.back().title(),
                                            LauchpadItem::Page{std::move(pageItems)});
            return rootPages;
        }
    }
    rootPages.push_back(newPage(rootPages.size(), std::move(items)));
    return rootPages;
}

// Applications are told apart by their canonical bundle identifier, folders by their canonical id.
class DuplicateFilter {
public:
    // Whether any application or folder appears twice in the root pages.
    bool anyIn(const std::vector<LauchpadItem>& rootPages)
    {
        for (const LauchpadItem& entry : rootPages) {
            if (const auto* page = std::get_if<LauchpadItem::Page>(&entry.content()); page && anyIn(page->items, 1))
                return true;
        }
        return false;
    }

    std::vector<LauchpadItem> pages(const std::vector<LauchpadItem>& entries, int depth)
    {
        return walkPageItems(entries,
                             [this, depth](const std::vector<LauchpadItem>& list) { return items(list, depth); });
    }

    QStringList dropped;

private:
    bool anyIn(const std::vector<LauchpadItem>& items, int depth)
    {
        for (const LauchpadItem& item : items) {
            if (const auto* app = item.appInfo()) {
                if (!m_apps.insert(canonicalText(app->bundleID)).second)
                    return true;
            } else if (const auto* folder = std::get_if<LauchpadItem::Folder>(&item.content())) {
                if (!m_folders.insert(canonicalText(item.id())).second)
                    return true;
                for (const LauchpadItem& entry : folder->pages) {
                    const auto* page = std::get_if<LauchpadItem::Page>(&entry.content());
                    if (page && depth < LauchpadItem::maximumDepth && anyIn(page->items, depth + 1))
                        return true;
                }
            }
        }
        return false;
    }

    // The first copy of each application and folder stays. A later copy of a folder goes, but what it holds that
    // is nowhere before it takes the folder's place on its page, so dropping the copy loses no application.
    std::vector<LauchpadItem> items(const std::vector<LauchpadItem>& items, int depth)
    {
        std::vector<LauchpadItem> result;
        result.reserve(items.size());
        for (const LauchpadItem& item : items) {
            if (const auto* app = item.appInfo()) {
                if (m_apps.insert(canonicalText(app->bundleID)).second)
                    result.push_back(item);
                else
                    dropped << QStringLiteral("the application \"%1\"").arg(app->bundleID);
            } else if (const auto* folder = std::get_if<LauchpadItem::Folder>(&item.content())) {
                auto pagesKept = depth < LauchpadItem::maximumDepth ? pages(folder->pages, depth + 1)
                                                                    : folder->pages;
                if (m_folders.insert(canonicalText(item.id())).second) {
                    if (!pagesKept.empty())
                        result.emplace_back(item.id(), item.title(), LauchpadItem::Folder{std::move(pagesKept)});
                    continue;
                }
                dropped << QStringLiteral("the folder \"%1\"").arg(item.id());
                for (LauchpadItem& entry : pagesKept) {
                    if (const auto* page = std::get_if<LauchpadItem::Page>(&entry.content()))
                        result.insert(result.end(), page->items.begin(), page->items.end());
                }
            } else {
                result.push_back(item);
            }
        }
        return result;
    }

    std::unordered_set<QString> m_apps, m_folders;
};

} // namespace

std::vector<LauchpadItem> LauchpadItemManager::removingDuplicates(std::vector<LauchpadItem> rootPages,
                                                                  QStringList* dropped)
{
    if (!DuplicateFilter().anyIn(rootPages))
        return rootPages;
    DuplicateFilter filter;
    std::vector<LauchpadItem> result = filter.pages(rootPages, 1);
    if (dropped)
        *dropped << filter.dropped;
    return result;
}

std::vector<LauchpadItem> LauchpadItemManager::accepted(std::vector<LauchpadItem> rootPages, bool* droppedAny) const
{
    QStringList dropped;
    rootPages = removingDuplicates(std::move(rootPages), &dropped);
    if (droppedAny)
        *droppedAny = !dropped.isEmpty();
    for (const QString& what : dropped)
        m_env.printLine(
            QStringLiteral("❌ The layout holds %1 more than once; only its first place is kept").arg(what));
    return rootPages;
}

QSet<QString> LauchpadItemManager::hiddenBundleIDs(const std::vector<LauchpadItem>& items)
{
    QSet<QString> ids;
    for (const LauchpadItem& item : items) {
        if (const auto* app = item.appInfo())
            ids.insert(canonicalText(app->bundleID));
    }
    return ids;
}

std::vector<LauchpadItem> LauchpadItemManager::removingHiddenApps(const QSet<QString>& hidden,
                                                                  std::vector<LauchpadItem> rootPages)
{
    if (hidden.isEmpty())
        return rootPages;
    auto keep = [&hidden](const LauchpadItem& item) {
        return !hidden.contains(canonicalText(item.appInfo()->bundleID));
    };
    return walkPages(rootPages, keep);
}

bool LauchpadItemManager::layoutContainsApp(const QString& bundleID, const std::vector<LauchpadItem>& rootPages)
{
    return pagesContainApp(rootPages, canonicalText(bundleID));
}

std::vector<LauchpadItem> LauchpadItemManager::appendingToLastPage(const LauchpadItem& item,
                                                                   std::vector<LauchpadItem> rootPages)
{
    return appendingItems(std::move(rootPages), {item});
}

void LauchpadItemManager::sortDiscoveredAppsByName(std::vector<DiscoveredApp>& apps)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(apps.begin(), apps.end(), [&collator](const DiscoveredApp& a, const DiscoveredApp& b) {
        return collator.compare(a.name, b.name) < 0;
    });
}

std::vector<LauchpadItem> LauchpadItemManager::mergeLayout(const std::vector<LauchpadItem>& rootPages,
                                                           const std::vector<LauchpadItem>& hiddenApps,
                                                           const DiscoveredApps& scan)
{
    const QSet<QString> hidden = hiddenBundleIDs(hiddenApps);

    // The first occurrence of an application in pre-order wins; hidden applications go.
    QSet<QString> seen;
    auto firstVisible = [&](const LauchpadItem& item) {
        const QString key = canonicalText(item.appInfo()->bundleID);
        if (hidden.contains(key) || seen.contains(key))
            return false;
        seen.insert(key);
        return true;
    };
    const std::vector<LauchpadItem> deduped = walkPages(rootPages, firstVisible);

    // Only the applications the layout does not hold yet are sorted below (a stable sort of a subsequence keeps
    // their order among all): a refresh that finds nothing new sorts nothing.
    std::vector<DiscoveredApp> fresh;
    QHash<QString, const DiscoveredApp*> installed;
    for (const DiscoveredApp& app : scan.apps) {
        const QString key = canonicalText(app.bundleID);
        if (hidden.contains(key))
            continue;
        installed.insert(key, &app);
        if (!seen.contains(key))
            fresh.push_back(app);
    }

    // An application missing from the scan is taken as uninstalled only where the scan could see: an empty
    // scan, a folder that could not be listed, or a bundle folder whose Info.plist could not be read right now
    // proves nothing about the applications stored there. Which bundle an item stands for is known from its
    // bookmark, so an installed application's item takes the bookmark of the bundle the scan found (its title and
    // date stay): an item of an imported layout (which has none, or one of another system) or of a bundle that
    // moved is tied to its bundle once it has been found, and keeps its place while that bundle cannot be read.
    auto stillInstalled = [&](LauchpadItem& item) {
        const LauchpadItem::AppInfo& app = *item.appInfo();
        if (const auto found = installed.constFind(canonicalText(app.bundleID)); found != installed.cend()) {
            if ((*found)->bookmark != app.bookmark)
                item = LauchpadItem(item.id(), item.title(),
                                    LauchpadItem::AppInfo{app.bundleID, app.modificationDate, (*found)->bookmark});
            return true;
        }
        if (scan.apps.empty())
            return true;
        if (scan.readEverything())
            return false;
        const auto resolved = Bookmark::resolve(app.bookmark);
        return scan.mayHaveMissed(resolved ? resolved->path : QString());
    };
    std::vector<LauchpadItem> pruned = walkPages(deduped, stillInstalled);

    sortDiscoveredAppsByName(fresh);
    std::vector<LauchpadItem> added;
    for (const DiscoveredApp& app : fresh) {
        const QString key = canonicalText(app.bundleID);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        added.push_back(app.toItem());
    }
    if (added.empty())
        return pruned;
    return appendingItems(std::move(pruned), std::move(added));
}

void LauchpadItemManager::rebuildIndex() const
{
    m_byID.emplace();
    // Pre-order with an explicit stack; a later item with the same id replaces an earlier one.
    std::vector<std::pair<const std::vector<LauchpadItem>*, std::size_t>> stack;
    stack.emplace_back(&m_rootPages, 0);
    while (!stack.empty()) {
        auto& [list, next] = stack.back();
        if (next == list->size()) {
            stack.pop_back();
            continue;
        }
        const LauchpadItem& item = (*list)[next++];
        m_byID->insert(canonicalText(item.id()), &item);
        if (const auto* children = item.children())
            stack.emplace_back(children, 0);
    }
}

const LauchpadItem* LauchpadItemManager::itemWithID(const QString& id) const
{
    if (!m_byID)
        rebuildIndex();
    return m_byID->value(canonicalText(id), nullptr);
}

} // namespace quill

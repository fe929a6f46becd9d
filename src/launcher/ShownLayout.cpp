#include "launcher/ShownLayout.h"

#include "launcher/Launching.h"
#include "model/LauchpadItemManager.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QObject>
#include <QPointer>

#include <algorithm>

namespace quill {

namespace {

constexpr double saveDelay = 0.5;

// The canonical bundle identifiers of every application anywhere in `items`.
void collectAppKeys(const std::vector<LauchpadItem>& items, QSet<QString>& keys)
{
    for (const LauchpadItem& item : items) {
        if (const auto* app = item.appInfo())
            keys.insert(canonicalText(app->bundleID));
        if (const auto* children = item.children())
            collectAppKeys(*children, keys);
    }
}

QSet<QString> appKeys(const std::vector<LauchpadItem>& items)
{
    QSet<QString> keys;
    collectAppKeys(items, keys);
    return keys;
}

// The applications of `items` (any depth, in order) whose key `take` accepts, each key once.
void collectApps(const std::vector<LauchpadItem>& items, const std::function<bool(const QString&)>& take,
                 QSet<QString>& taken, std::vector<LauchpadItem>& into)
{
    for (const LauchpadItem& item : items) {
        if (const auto* app = item.appInfo()) {
            const QString key = canonicalText(app->bundleID);
            if (take(key) && !taken.contains(key)) {
                taken.insert(key);
                into.push_back(item);
            }
        }
        if (const auto* children = item.children())
            collectApps(*children, take, taken, into);
    }
}

} // namespace

namespace {

// mergeEditIntoStore, given the applications of `base` (`before`) and of `current` (`now`).
std::vector<LauchpadItem> mergeEdit(const QSet<QString>& before, const QSet<QString>& now,
                                    const std::vector<LauchpadItem>& current, const std::vector<LauchpadItem>& edited,
                                    const QSet<QString>& inHand)
{
    std::vector<LauchpadItem> merged = LauchpadItemManager::removingHiddenApps(before - now, edited);

    const QSet<QString> editedKeys = appKeys(edited);
    QSet<QString> taken;
    std::vector<LauchpadItem> arrived;
    collectApps(current,
                [&](const QString& key) {
                    return !before.contains(key) && !editedKeys.contains(key) && !inHand.contains(key);
                },
                taken, arrived);
    for (const LauchpadItem& item : arrived)
        merged = LauchpadItemManager::appendingToLastPage(item, std::move(merged));
    return merged;
}

} // namespace

namespace {

// One level of the way down to an item: the entry that holds it (none: the root pages) and its index there.
struct PlaceStep {
    const LauchpadItem* container;
    int index;
};

bool findPlace(const std::vector<LauchpadItem>& items, const LauchpadItem* container, const QString& id,
               std::vector<PlaceStep>& way)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        way.push_back({container, int(i)});
        if (items[i].id() == id)
            return true;
        // Layouts are never deeper than LauchpadItem::maximumDepth.
        if (const auto* children = items[i].children(); children && findPlace(*children, &items[i], id, way))
            return true;
        way.pop_back();
    }
    return false;
}

// `entry` (a page or a folder) holding `children` in place of its own.
LauchpadItem withChildren(const LauchpadItem& entry, std::vector<LauchpadItem> children)
{
    if (std::holds_alternative<LauchpadItem::Folder>(entry.content()))
        return LauchpadItem(entry.id(), entry.title(), LauchpadItem::Folder{std::move(children)});
    return LauchpadItem(entry.id(), entry.title(), LauchpadItem::Page{std::move(children)});
}

// The entries of `way` from `depth` on, each holding only the next, the last holding `item`.
LauchpadItem rebuiltAround(const std::vector<PlaceStep>& way, std::size_t depth, const LauchpadItem& item)
{
    const LauchpadItem& entry = *way[depth].container;
    return withChildren(entry, {depth + 1 < way.size() ? rebuiltAround(way, depth + 1, item) : item});
}

// Puts `item` into `items` (the children of `way[depth].container`'s match) at the place `way` gives.
void insertAlong(std::vector<LauchpadItem>& items, const std::vector<PlaceStep>& way, std::size_t depth,
                 const LauchpadItem& item)
{
    const int at = std::clamp(way[depth].index, 0, int(items.size()));
    if (depth + 1 == way.size()) {
        items.insert(items.begin() + at, item);
        return;
    }
    // The entry that held the item: the one with the same id; a folder's pages, which get new ids whenever the
    // folder is written, by their place.
    const LauchpadItem& next = *way[depth + 1].container;
    const bool byPlace = depth > 0 && std::holds_alternative<LauchpadItem::Folder>(way[depth].container->content());
    const auto held = byPlace ? (std::size_t(way[depth].index) < items.size() ? items.begin() + way[depth].index
                                                                              : items.end())
                              : std::find_if(items.begin(), items.end(), [&](const LauchpadItem& entry) {
                                    return entry.id() == next.id() && entry.content().index() == next.content().index();
                                });
    if (held == items.end() || !held->children()) {
        items.insert(items.begin() + at, rebuiltAround(way, depth + 1, item));
        return;
    }
    std::vector<LauchpadItem> children = *held->children();
    insertAlong(children, way, depth + 1, item);
    *held = withChildren(*held, std::move(children));
}

} // namespace

std::vector<LauchpadItem> withItemAtOrigin(std::vector<LauchpadItem> pages, const std::vector<LauchpadItem>& origin,
                                           const LauchpadItem& item)
{
    std::vector<PlaceStep> way;
    if (appKeys(pages).contains(appKeys({item})) || !findPlace(origin, nullptr, item.id(), way))
        return pages;
    // An item of a folder goes back into that folder wherever it stands now (a reflow may have moved it to
    // another page); only a folder that is gone comes back in its old place.
    const auto inFolder = std::find_if(way.begin() + 1, way.end(), [](const PlaceStep& step) {
        return std::holds_alternative<LauchpadItem::Folder>(step.container->content());
    });
    if (inFolder != way.end()) {
        const LauchpadItem& folder = *inFolder->container;
        for (LauchpadItem& page : pages) {
            if (!page.children())
                continue;
            std::vector<LauchpadItem> items = *page.children();
            const auto held = std::find_if(items.begin(), items.end(), [&](const LauchpadItem& entry) {
                return entry.id() == folder.id() && std::holds_alternative<LauchpadItem::Folder>(entry.content());
            });
            if (held == items.end())
                continue;
            std::vector<LauchpadItem> folderPages = *held->children();
            insertAlong(folderPages, way, std::size_t(inFolder - way.begin()), item);
            *held = withChildren(*held, std::move(folderPages));
            page = withChildren(page, std::move(items));
            return pages;
        }
    }
    insertAlong(pages, way, 0, item);
    return pages;
}

std::vector<LauchpadItem> mergeEditIntoStore(const std::vector<LauchpadItem>& base,
                                             const std::vector<LauchpadItem>& current,
                                             const std::vector<LauchpadItem>& edited, const QSet<QString>& inHand)
{
    return mergeEdit(appKeys(base), appKeys(current), current, edited, inHand);
}

ShownLayout::ShownLayout(LauchpadItemManager& store, std::function<void(const QString&)> printLine)
    : m_store(store), m_printLine(std::move(printLine))
{
    m_saveStatusObserver = NotificationCenter::defaultCenter().addObserver(
        LaunchpadSaveStatusDidChange, &m_store, nullptr, [this](const Notification&) { keepRetryArmed(); });
    keepRetryArmed();
}

ShownLayout::~ShownLayout()
{
    NotificationCenter::defaultCenter().removeObserver(m_saveStatusObserver);
    if (m_saveWorkItem)
        m_saveWorkItem->cancel();
}

const std::vector<LauchpadItem>& ShownLayout::read()
{
    m_shown = withoutItemInHand(m_store.rootPages());
    m_goneSinceRead.clear();
    m_shownHiddenApps = m_store.hiddenApps();
    return m_shown;
}

bool ShownLayout::isStale() const
{
    if (m_shownHiddenApps != m_store.hiddenApps())
        return true;
    // Asked after every refresh of the store: with nothing in hand the two layouts are compared as they are,
    // without copying either.
    if (!m_itemInHand)
        return m_store.rootPages() != m_shown;
    return withoutItemInHand(m_store.rootPages()) != withoutItemInHand(m_shown);
}

bool ShownLayout::commit(const Edit& edit)
{
    std::optional<std::vector<LauchpadItem>> edited = edit(m_shown);
    if (!edited)
        return false;
    // The store still holds what is shown (the usual case: nothing changed it since the last read or commit): the
    // merge would give the edit itself, so the edit is handed over without building its sets of applications.
    if (!m_itemInHand && m_shownHiddenApps == m_store.hiddenApps() && m_store.rootPages() == m_shown) {
        m_goneSinceRead.clear();
        m_store.updateRootPages(std::move(*edited));
        m_shown = m_store.rootPages();
        scheduleSave(saveDelay);
        return true;
    }
    const QSet<QString> inHand = itemInHandKeys();
    const QSet<QString> stored = appKeys(m_store.rootPages());
    QSet<QString> shownKeys = appKeys(m_shown);
    // Applications that left the store since they were read, though still shown.
    m_goneSinceRead = shownKeys - stored;
    // A copy of the application in hand that the store found again: it is installed.
    if (stored.contains(inHand) && !inHand.isEmpty())
        m_itemInHandGone = false;
    if (m_itemInHand && m_goneSinceRead.contains(inHand))
        m_itemInHandGone = true;
    // The application in hand belongs to what the edit was made from; when the store let it go meanwhile, it
    // goes wherever the edit puts it.
    if (m_itemInHand && m_itemInHandGone)
        shownKeys.unite(inHand);
    std::vector<LauchpadItem> merged = mergeEdit(shownKeys, stored, m_store.rootPages(), *edited, inHand);
    // The application in hand stays where it was picked up until an edit places it, unless it is gone.
    if (m_itemInHand && !m_itemInHandGone && stored.contains(inHand))
        merged = withItemAtOrigin(std::move(merged), m_itemInHandOrigin, *m_itemInHand);
    m_store.updateRootPages(std::move(merged));
    // An edit that holds the application in hand has put it on a page.
    if (!inHand.isEmpty() && appKeys(*edited).contains(inHand))
        setItemInHand(std::nullopt);
    // What is shown now is the edit, as the store keeps it (hidden applications left out); when the merge brought
    // in changes made meanwhile, the store differs from it and the next reload shows them.
    m_shown = LauchpadItemManager::removingHiddenApps(LauchpadItemManager::hiddenBundleIDs(m_shownHiddenApps),
                                                      *edited);
    scheduleSave(saveDelay);
    return true;
}

void ShownLayout::setItemInHand(const std::optional<LauchpadItem>& item)
{
    const bool sameItem = m_itemInHand && item && m_itemInHand->id() == item->id();
    m_itemInHand = item && item->appInfo() ? item : std::nullopt;
    if (!m_itemInHand)
        m_itemInHandOrigin.clear();
    else if (!sameItem)
        m_itemInHandOrigin = m_shown;
    // Taken off its page by the commit just made, which may have found it gone from the store.
    m_itemInHandGone = m_itemInHand && m_goneSinceRead.contains(itemInHandKeys());
}

QSet<QString> ShownLayout::itemInHandKeys() const
{
    return m_itemInHand ? appKeys({*m_itemInHand}) : QSet<QString>();
}

std::vector<LauchpadItem> ShownLayout::withoutItemInHand(const std::vector<LauchpadItem>& pages) const
{
    return LauchpadItemManager::removingHiddenApps(itemInHandKeys(), pages);
}

const std::vector<LauchpadItem>& ShownLayout::hiddenApps() const
{
    return m_store.hiddenApps();
}

void ShownLayout::hideApp(const LauchpadItem& item)
{
    m_store.hideApp(item);
}

void ShownLayout::requestInstalledAppsRefresh()
{
    m_store.scheduleInstalledAppsRefresh();
}

void ShownLayout::rescanAndSave(QObject* context, std::function<void(std::optional<QString>)> done)
{
    QPointer<QObject> weak(context);
    // The store lives as long as the process; the scan touches none of it.
    // The context lives no longer than this object.
    DispatchQueue::global(QualityOfService::Utility).async([weak, store = &m_store, done = std::move(done)] {
        DiscoveredApps scan = store->discoverInstalledApps();
        DispatchQueue::main().async([weak, store, done, scan = std::move(scan)] {
            if (!weak)
                return;
            store->applyDiscoveredApps(scan);
            std::optional<QString> saveError;
            try {
                store->saveCurrentState();
            } catch (const std::exception& error) {
                saveError = QString::fromUtf8(error.what());
            }
            done(saveError);
        });
    });
}

void ShownLayout::observeChanges(QObject* owner, std::function<void()> changed)
{
    NotificationCenter::defaultCenter().addObserver(LaunchpadRootPagesDidChange, &m_store, owner,
                                                    [changed = std::move(changed)](const Notification&) { changed(); });
}

const std::optional<QString>& ShownLayout::saveFailure() const
{
    return m_store.saveFailure();
}

const std::optional<LauchpadItemManager::KeptStateFile>& ShownLayout::keptStateFile() const
{
    return m_store.keptStateFile();
}

bool ShownLayout::isRetryingSaves() const
{
    return m_store.saveFailedToWrite();
}

void ShownLayout::observeSaveStatus(QObject* owner, std::function<void()> changed)
{
    NotificationCenter::defaultCenter().addObserver(LaunchpadSaveStatusDidChange, &m_store, owner,
                                                    [changed = std::move(changed)](const Notification&) { changed(); });
}

void ShownLayout::keepRetryArmed()
{
    if (!m_savePending && isRetryingSaves())
        scheduleSave(LauchpadItemManager::saveRetryDelay);
}

void ShownLayout::scheduleSave(double delay)
{
    if (m_saveWorkItem)
        m_saveWorkItem->cancel();
    // Runs off the main thread, where it touches only the store (which lives as long as the process) and the
    // sink. The store writes the state it published last, through its one writer; a write that failed (a full
    // disk) left the file as it was. Whether to try again is the store's save status's to say (keepRetryArmed),
    // on the main thread, which the writer told before this save returned. A save replaced meanwhile, or whose
    // owner is gone, was cancelled: it leaves that to the save that replaced it.
    auto self = std::make_shared<std::weak_ptr<DispatchWorkItem>>();
    m_saveWorkItem = makeWorkItem([this, store = &m_store, print = m_printLine, self] {
        try {
            store->saveCurrentState();
        } catch (const std::exception& error) {
            printDebugLine(print, QStringLiteral("❌ Failed to save data: ") + QString::fromUtf8(error.what()));
        }
        DispatchQueue::main().async([this, self] {
            if (const auto item = self->lock(); !item || item->isCancelled())
                return;
            m_savePending = false;
            keepRetryArmed();
        });
    });
    *self = m_saveWorkItem;
    m_savePending = true;
    DispatchQueue::global(QualityOfService::Utility).asyncAfter(delay, m_saveWorkItem);
}

} // namespace quill

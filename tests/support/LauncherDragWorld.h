#pragma once

// The launcher at 1920 x 1080 with a layout of the test's, shown, its mouse and keys driven through its scene in
// virtual time, for tests of item drags; with small helpers that read the layout store back.

#include "LauncherControllerFixture.h"
#include "SceneEvents.h"

#include "launcher/DragGeometry.h"

#include <QFile>
#include <QSet>

#include <map>

namespace quill::test {

// `pages` with `items` put at the end of page `index` (the page keeps its id).
inline std::vector<LauchpadItem> withItemsOnPage(std::vector<LauchpadItem> pages, std::size_t index,
                                                 const std::vector<LauchpadItem>& items)
{
    auto onPage = *pages[index].children();
    onPage.insert(onPage.end(), items.begin(), items.end());
    pages[index] = samplePage(pages[index].id(), std::move(onPage));
    return pages;
}

// Every application id anywhere in a layout, counted.
inline void countApps(const std::vector<LauchpadItem>& items, std::map<QString, int>& counts, int& placeholders)
{
    for (const LauchpadItem& item : items) {
        if (isPlaceholder(item) || std::holds_alternative<LauchpadItem::Placeholder>(item.content()))
            ++placeholders;
        if (item.appInfo())
            ++counts[item.id()];
        if (const auto* children = item.children())
            countApps(*children, counts, placeholders);
    }
}

// Ids of root pages, one list per page.
inline QList<QStringList> pageIDs(const std::vector<LauchpadItem>& rootPages)
{
    QList<QStringList> result;
    for (const LauchpadItem& page : rootPages)
        result << (page.children() ? ids(*page.children()) : QStringList());
    return result;
}

// Ids of the store's root pages, one list per page.
inline QList<QStringList> storedPages(const LauchpadItemManager& store)
{
    return pageIDs(store.rootPages());
}

// The store's root pages as the launcher shows them while application `id` is in hand (on no page): the store
// keeps it where it was picked up.
inline std::vector<LauchpadItem> shownWithoutInHand(const LauchpadItemManager& store, const QString& id)
{
    return LauchpadItemManager::removingHiddenApps({canonicalText(QStringLiteral("com.example.") + id)},
                                                   store.rootPages());
}

// The ids of the applications in the folder `id` of `rootPages` (one level deep), page after page; none when
// there is no such folder.
inline std::optional<QStringList> folderIDs(const std::vector<LauchpadItem>& rootPages, const QString& id)
{
    const LauchpadItem* folder = nullptr;
    for (const LauchpadItem& page : rootPages)
        if (const auto* items = page.children(); items && !folder)
            for (const LauchpadItem& item : *items)
                if (!folder && item.id() == id)
                    folder = &item;
    const auto* content = folder ? std::get_if<LauchpadItem::Folder>(&folder->content()) : nullptr;
    if (!content)
        return std::nullopt;
    QStringList result;
    for (const LauchpadItem& page : content->pages)
        if (page.children())
            result += ids(*page.children());
    return result;
}

// The ids of the applications in the stored folder `id`, page after page; none when no such folder is stored.
inline std::optional<QStringList> storedFolder(const LauchpadItemManager& store, const QString& id)
{
    return folderIDs(store.rootPages(), id);
}

// The bundle identifiers of every application anywhere in a layout, counted.
inline void countBundles(const std::vector<LauchpadItem>& items, std::map<QString, int>& counts)
{
    for (const LauchpadItem& item : items) {
        if (const auto* app = item.appInfo())
            ++counts[app->bundleID];
        if (const auto* children = item.children())
            countBundles(*children, counts);
    }
}

// `rootPages` with the root applications that `saved` (bundle identifiers counted) lacks put in the order they
// have in `fromFile`, each set of places kept. A scan merged since the last save saves nothing: the next start
// appends what it added in name order, where the running store appended each application as its scan came.
inline std::vector<LauchpadItem> inFileOrder(std::vector<LauchpadItem> rootPages,
                                             const std::vector<LauchpadItem>& fromFile,
                                             const std::map<QString, int>& saved)
{
    const auto unsaved = [&](const LauchpadItem& item) {
        return item.appInfo() && saved.count(item.appInfo()->bundleID) == 0;
    };
    std::vector<LauchpadItem> order;
    for (const LauchpadItem& page : fromFile) {
        if (!page.children())
            continue;
        for (const LauchpadItem& item : *page.children())
            if (unsaved(item))
                order.push_back(item);
    }
    auto next = order.cbegin();
    for (LauchpadItem& page : rootPages) {
        if (!page.children())
            continue;
        std::vector<LauchpadItem> items = *page.children();
        for (LauchpadItem& item : items)
            if (unsaved(item) && next != order.cend())
                item = *next++;
        page = LauchpadItem(page.id(), page.title(), LauchpadItem::Page{std::move(items)});
    }
    return rootPages;
}

// What must hold whatever an edit met: the applications `visible` (ids, installed and not hidden) each in the
// store exactly once and no other application there; with `checkFile` (once the saves ran), the state file holds
// no application twice and reads back as the store's layout. The store saves edits, not the scans merged in
// after the last one: both sides are compared as the next scan of `installed` makes them, the applications those
// scans added in the file's order (`inFileOrder`). Empty when all holds.
inline QString layoutFault(const LauchpadItemManager& store, const QSet<QString>& visible,
                           const QSet<QString>& installed, bool checkFile)
{
    std::map<QString, int> expected;
    for (const QString& id : visible)
        expected[QStringLiteral("com.example.") + id] = 1;
    std::map<QString, int> counts;
    countBundles(store.rootPages(), counts);
    if (counts != expected) {
        QStringList wrong;
        for (const auto& [bundle, count] : counts)
            if (expected.count(bundle) == 0 || count != 1)
                wrong << QStringLiteral("%1 x%2").arg(bundle).arg(count);
        for (const auto& [bundle, count] : expected)
            if (counts.count(bundle) == 0)
                wrong << bundle + QStringLiteral(" missing");
        return QStringLiteral("the store holds ") + wrong.join(", ");
    }
    if (!checkFile)
        return {};
    QFile file(store.storageDirectoryURL() + QStringLiteral("/launchpad_state.json"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("no state file");
    const LauchpadItemManager::SavedState saved = LauchpadItemManager::decodeState(file.readAll());
    std::map<QString, int> savedCounts;
    countBundles(saved.rootPages, savedCounts);
    for (const auto& [bundle, count] : savedCounts)
        if (count != 1)
            return QStringLiteral("the state file holds %1 x%2").arg(bundle).arg(count);
    const DiscoveredApps scan = scanOf(installed);
    const std::vector<LauchpadItem> fromFile =
        LauchpadItemManager::mergeLayout(saved.rootPages, saved.hiddenApps, scan);
    if (saved.hiddenApps != store.hiddenApps() ||
        fromFile != inFileOrder(LauchpadItemManager::mergeLayout(store.rootPages(), store.hiddenApps(), scan),
                                fromFile, savedCounts))
        return QStringLiteral("the state file differs from the store");
    return {};
}

// The launcher at 1920 x 1080 over `rootPages`, shown, with the mouse driven through its scene.
struct DragWorld : LauncherControllerFixture {
    explicit DragWorld(std::vector<LauchpadItem> rootPages,
                       const std::function<void(LaunchpadViewController::Environment&)>& customize = {})
    {
        if (customize)
            makeController(customize);
        setLayout(std::move(rootPages));
        clock.advance(0.2);
        show();
        test::activateScene(scene);
    }

    LaunchpadViewController& c() { return *controller; }
    LaunchpadCollectionView* grid() { return controller->currentCollectionView(); }
    QRectF frame(int index) { return *grid()->sceneFrameForItem({0, index}); }
    QPointF center(int index) { return frame(index).center(); }
    // In the gap right after an icon (in the right margin for the last of a row).
    QPointF after(int index) { return QPointF(frame(index).right() + 3, frame(index).center().y()); }
    // A point of the grid, given in the grid's coordinates.
    QPointF gridPoint(QPointF local) { return grid()->mapToScene(local); }
    QPointF rightEdge() { return gridPoint(QPointF(grid()->size().width() - 40, grid()->size().height() / 3)); }
    QPointF leftEdge() { return gridPoint(QPointF(40, grid()->size().height() / 3)); }
    // Below the grid, over the launcher's chrome: no grid takes a drop there.
    QPointF offGrid() { return QPointF(960, 1070); }
    QStringList shown() { return ids(controller->itemsShown()); }

    void press(QPointF p) { test::pressMouse(scene, p); }
    void moveTo(QPointF p) { test::moveMouse(scene, p); }
    void release(QPointF p) { test::releaseMouse(scene, p); }
    void pickUp(int index)
    {
        press(center(index));
        moveTo(center(index) + QPointF(12, 0));
    }
    // The pointer rests: timers run and glides play to their end.
    void rest(double seconds) { test::runFrames(clock, links, seconds); }
    void settle() { rest(0.7); }
};

} // namespace quill::test

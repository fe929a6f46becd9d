#pragma once

// The launcher at 1920 x 1080 with a layout of the test's, shown, its mouse and keys driven through its scene in
// virtual time, for tests of item drags; with small helpers that read the layout store back.

#include "LauncherControllerFixture.h"
#include "SceneEvents.h"

#include "launcher/DragGeometry.h"

#include <map>

namespace quill::test {

// A folder "<id>" titled like its id, with one page entry "<id>-p0" holding applications `apps`.
inline LauchpadItem folderOf(const QString& id, const QStringList& apps)
{
    std::vector<LauchpadItem> items;
    for (const QString& app : apps)
        items.push_back(sampleApp(app));
    return LauchpadItem(id, id, LauchpadItem::Folder{{samplePage(id + QStringLiteral("-p0"), std::move(items))}});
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

// Ids of the store's root pages, one list per page.
inline QList<QStringList> storedPages(const LauchpadItemManager& store)
{
    QList<QStringList> result;
    for (const LauchpadItem& page : store.rootPages())
        result << (page.children() ? ids(*page.children()) : QStringList());
    return result;
}

// The ids of the applications in the stored folder `id`, page after page; none when no such folder is stored.
inline std::optional<QStringList> storedFolder(const LauchpadItemManager& store, const QString& id)
{
    const LauchpadItem* folder = store.itemWithID(id);
    const auto* content = folder ? std::get_if<LauchpadItem::Folder>(&folder->content()) : nullptr;
    if (!content)
        return std::nullopt;
    QStringList result;
    for (const LauchpadItem& page : content->pages)
        if (page.children())
            result += ids(*page.children());
    return result;
}

// The launcher at 1920 x 1080 over `rootPages`, shown, with the mouse driven through its scene.
struct DragWorld : LauncherControllerFixture {
    explicit DragWorld(std::vector<LauchpadItem> rootPages)
    {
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
    QStringList shown() { return ids(controller->filteredItems); }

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

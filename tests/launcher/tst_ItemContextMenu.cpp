// The item context menu of the launcher's view controller: its entries per kind of item, when Delete is offered,
// when a right press shows no menu, and what Open, Hide and Reveal in Finder do.

#include "AppBundleFixture.h"
#include "LauncherControllerFixture.h"

#include "launcher/ItemContextMenu.h"
#include "model/LocalizedStrings.h"
#include "platform/Bookmark.h"
#include "views/LaunchpadItemCell.h"

#include <QDir>
#include <QMenu>

#include <limits>

using namespace quill;
using test::LauncherControllerFixture;
using test::sampleApp;
using test::samplePage;

namespace {

LauchpadItem folderOf(const QString& id, QStringList apps)
{
    std::vector<LauchpadItem> items;
    for (const QString& app : apps)
        items.push_back(sampleApp(app));
    return LauchpadItem(id, id, LauchpadItem::Folder{{samplePage(id + "-page-0", std::move(items))}});
}

// An application bundle "<name>.app" with bundle identifier "com.example.<name>" in `folder` of the system root.
QString installApp(const QString& folder, const QString& name)
{
    test::AppBundleFixture bundle;
    bundle.fileName = name;
    bundle.bundleIdentifier = "com.example." + name;
    return bundle.writeTo(test::systemRoot() + folder);
}

LauchpadItem appAt(const QString& name, const QString& path)
{
    return LauchpadItem(name, name, LauchpadItem::AppInfo{"com.example." + name, 0, Bookmark::create(path).value_or(QByteArray())});
}

// The menu's entries as "title" or "-" for a separator, a disabled entry in brackets.
QStringList entries(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? "-" : action->isEnabled() ? action->text() : "[" + action->text() + "]");
    return texts;
}

} // namespace

class tst_ItemContextMenu : public QObject {
    Q_OBJECT

private slots:
    void entriesPerKindOfItem()
    {
        const auto titles = [](const std::vector<ItemContextMenuEntry>& list) {
            QStringList texts;
            for (const ItemContextMenuEntry& entry : list)
                texts << (entry.action == ItemContextMenuEntry::separator ? "-" : entry.enabled ? entry.title
                                                                                                : "[" + entry.title + "]");
            return texts;
        };
        QCOMPARE(titles(itemContextMenuEntries(sampleApp("a"), true)),
                 (QStringList{"Open", "-", "Hide", "Delete", "-", "Reveal in Finder"}));
        QCOMPARE(titles(itemContextMenuEntries(sampleApp("a"), false)),
                 (QStringList{"Open", "-", "Hide", "[Delete]", "-", "Reveal in Finder"}));
        QCOMPARE(titles(itemContextMenuEntries(folderOf("F", {"x"}), true)), QStringList{"Open"});
        QCOMPARE(titles(itemContextMenuEntries(LauchpadItem("u", std::nullopt, LauchpadItem::Unknown{}), true)),
                 QStringList{"Open"});
    }

    void deleteIsOfferedForVerifiedApplicationsOutsideTheSystem()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        const QString user = installApp("/Applications", "User");
        const QString system = installApp("/System/Applications", "Sys");
        const QString moved = installApp("/Applications", "Moved");
        const LauchpadItem movedItem = appAt("Moved", moved);
        QVERIFY(QDir(moved).removeRecursively());
        // A bookmark that points at another application is not believed; the workspace finds the right one.
        world.workspace.locate = [&](const QString& id) { return id == "com.example.Other" ? user : QString(); };

        const auto menuOf = [&](const LauchpadItem& item) {
            std::unique_ptr<QMenu> menu(controller.menus().makeItemContextMenu(item));
            return entries(menu.get());
        };
        QCOMPARE(menuOf(appAt("User", user)), (QStringList{"Open", "-", "Hide", "Delete", "-", "Reveal in Finder"}));
        QCOMPARE(menuOf(appAt("Sys", system)),
                 (QStringList{"Open", "-", "Hide", "[Delete]", "-", "Reveal in Finder"}));
        QCOMPARE(menuOf(movedItem), (QStringList{"Open", "-", "Hide", "[Delete]", "-", "Reveal in Finder"}));
        QCOMPARE(menuOf(appAt("Other", user)), (QStringList{"Open", "-", "Hide", "[Delete]", "-", "Reveal in Finder"}));
        QCOMPARE(menuOf(folderOf("F", {"x"})), QStringList{"Open"});
    }

    void aRightPressShowsTheMenuOnlyWhereItBelongs()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        world.setLayout({samplePage("r0", {folderOf("F", {"x"}), sampleApp("a")})});
        world.clock.advance(0.2);
        LaunchpadCollectionView& main = *controller.mainCollectionView();

        // Not on the grid not in use, not past the items, not during a drag.
        QVERIFY(!controller.menus().showItemContextMenu(*controller.folderCollectionView(), {0, 0}, {}));
        QVERIFY(!controller.menus().showItemContextMenu(main, {0, 2}, {}));
        controller.draggingSessionBegan(main, {0, 1}, main.mapToScene(main.frameForItem({0, 1})->center()));
        QVERIFY(controller.dragSession().isDragSessionActive());
        QVERIFY(!controller.menus().showItemContextMenu(main, {0, 0}, {}));
        controller.dragSession().cancelDragSession();
        QVERIFY(!controller.dragSession().isDragSessionActive());

        // Right after a click on the folder: the menu shows, the edit mode ends and the folder does not open.
        controller.itemLongPressed();
        controller.itemClicked({0, 0});
        QPointer<QMenu> menu = controller.menus().showItemContextMenu(main, {0, 0}, {});
        QVERIFY(menu);
        QCOMPARE(entries(menu), QStringList{"Open"});
        QVERIFY(!controller.isWiggleActive());
        world.clock.advance(0.5);
        QVERIFY(!controller.isShowingFolder());

        // Its Open opens the folder; the menu goes once closed.
        menu->actions().constFirst()->trigger();
        QVERIFY(controller.isShowingFolder());
        QCOMPARE(controller.activeFolder()->id(), QStringLiteral("F"));
        menu->close();
        QTRY_VERIFY(!menu);

        // In a folder, the folder grid's items have menus.
        QPointer<QMenu> inFolder =
            controller.menus().showItemContextMenu(*controller.folderCollectionView(), {0, 0}, {});
        QVERIFY(inFolder);
        QCOMPARE(entries(inFolder).size(), 6);
        delete inFolder;
    }

    void theMenuButtonOfACellPopsTheSameMenu()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        world.setLayout({samplePage("r0", {sampleApp("a"), folderOf("F", {"x"})})});
        world.clock.advance(0.2);
        controller.itemLongPressed();
        auto* cell = qobject_cast<LaunchpadItemCell*>(controller.mainCollectionView()->cellForItem({0, 1}));
        QVERIFY(cell && cell->onMenuButtonTapped);
        QPointer<QMenu> menu = controller.menus().itemMenuButtonTapped(*cell);
        QVERIFY(menu);
        QCOMPARE(entries(menu), QStringList{"Open"});
        QVERIFY(!controller.isWiggleActive());
        delete menu;
    }

    void revealClosesTheLauncherFirst()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        const QString user = installApp("/Applications", "User");
        controller.menus().revealInFinder(appAt("User", user));
        QCOMPARE(world.window.closeCount, 1);
        world.clock.advance(0.19);
        QVERIFY(world.workspace.revealedPaths.isEmpty());
        world.clock.advance(0.01);
        QCOMPARE(world.workspace.revealedPaths, QStringList{user});

        // Already closing: nothing more is started, and a bookmark that no longer resolves falls back on the
        // bundle identifier; found nowhere, nothing is revealed.
        world.workspace.locate = [&](const QString& id) { return id == "com.example.Gone" ? user : QString(); };
        LauncherMenus& menus = controller.menus();
        menus.revealInFinder(LauchpadItem("Gone", "Gone", LauchpadItem::AppInfo{"com.example.Gone", 0, "x"}));
        menus.revealInFinder(LauchpadItem("None", "None", LauchpadItem::AppInfo{"com.example.None", 0, {}}));
        world.clock.advance(0.2);
        QCOMPARE(world.window.closeCount, 1);
        QCOMPARE(world.workspace.revealedPaths, (QStringList{user, user}));
    }

    void hideRemovesTheApplicationOrPrintsWhy()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        const std::vector<LauchpadItem> layout{samplePage("r0", {sampleApp("a"), sampleApp("b")})};
        world.setLayout(layout);
        world.clock.advance(0.2);

        // A hide the store refuses (its layout cannot be encoded) is printed, and the layout stays.
        world.printed.clear();
        controller.menus().hideAppFromMenu(
            LauchpadItem("a", "a", LauchpadItem::AppInfo{"com.example.a", std::numeric_limits<double>::quiet_NaN(), {}}));
        QCOMPARE(world.printed.size(), 1);
        QVERIFY2(world.printed[0].startsWith("Failed to hide app: "), qPrintable(world.printed[0]));
        QCOMPARE(world.store->rootPages(), layout);
        QVERIFY(world.store->hiddenApps().empty());

        // One whose save cannot write (something in the state file's place) is made all the same, and saved later.
        const QString stateFile = world.storage.path() + "/launchpad_state.json";
        QFile::remove(stateFile);
        QVERIFY(QDir().mkpath(stateFile + "/in-the-way"));
        world.printed.clear();
        controller.menus().hideAppFromMenu(sampleApp("a"));
        QVERIFY(world.printed.filter("Failed to hide app").isEmpty());
        QCOMPARE(world.store->rootPages(), (std::vector<LauchpadItem>{samplePage("r0", {sampleApp("b")})}));
        QCOMPARE(world.store->hiddenApps(), std::vector<LauchpadItem>{sampleApp("a")});
        world.clock.advance(0.2);
        QCOMPARE(test::ids(controller.itemsShown()), QStringList{"b"});
    }
};

QUILLSPAN_TEST_MAIN(tst_ItemContextMenu)
#include "tst_ItemContextMenu.moc"

#pragma once

// A launcher view controller over a layout store and a settings store of its own, in virtual time, for tests and
// benchmarks: the store keeps its state file in a temporary folder and, unless told otherwise, builds its layout
// from the shipped default database (nothing is installed under the test's system root); the settings have their
// file in a temporary folder of their own. The controller's view is
// in a scene of the launcher's size. Header-only, so only programs that link the launcher library pay for it.

#include "FakeAlertPresenter.h"
#include "FakeMainWindowController.h"
#include "FakeSwipeSource.h"
#include "FakeWallpaperSource.h"
#include "FakeWorkspace.h"
#include "IcnsFixture.h"
#include "TestMain.h"

#include "launcher/LaunchpadViewController.h"
#include "model/ConfigurationManager.h"
#include "model/LauchpadItemManager.h"
#include "platform/Dispatch.h"
#include "platform/DisplayLink.h"
#include "platform/UserDefaults.h"
#include "views/DesktopBackgroundView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace quill::test {

// An application item "<id>" titled like its id, with bundle identifier "com.example.<id>".
inline LauchpadItem sampleApp(const QString& id, const QString& title = {})
{
    return LauchpadItem(id, title.isEmpty() ? id : title,
                        LauchpadItem::AppInfo{QStringLiteral("com.example.") + id, 0, {}});
}

// A scan that finds the applications `ids` installed (bundle identifiers "com.example.<id>", as sampleApp's).
inline DiscoveredApps scanOf(const QSet<QString>& ids)
{
    DiscoveredApps scan;
    for (const QString& id : ids)
        scan.apps.push_back({id, QStringLiteral("com.example.") + id, QStringLiteral("/Applications/") + id + ".app",
                             0, {}});
    return scan;
}

// A root page holding `items`.
inline LauchpadItem samplePage(const QString& id, std::vector<LauchpadItem> items)
{
    return LauchpadItem(id, std::nullopt, LauchpadItem::Page{std::move(items)});
}

// A folder "<id>" titled like its id, with one page entry "<id>-p0" holding applications `apps`.
inline LauchpadItem folderOf(const QString& id, const QStringList& apps)
{
    std::vector<LauchpadItem> items;
    for (const QString& app : apps)
        items.push_back(sampleApp(app));
    return LauchpadItem(id, id, LauchpadItem::Folder{{samplePage(id + QStringLiteral("-p0"), std::move(items))}});
}

// Root pages with `counts[i]` applications on page i, ids "p<i>a<j>".
inline std::vector<LauchpadItem> sampleRootPages(const std::vector<int>& counts)
{
    std::vector<LauchpadItem> pages;
    int index = 0;
    for (int count : counts) {
        std::vector<LauchpadItem> items;
        for (int j = 0; j < count; ++j)
            items.push_back(sampleApp(QStringLiteral("p%1a%2").arg(index).arg(j)));
        pages.push_back(samplePage(QStringLiteral("page%1").arg(index), std::move(items)));
        ++index;
    }
    return pages;
}

// The ids of `items`, in order.
inline QStringList ids(const std::vector<LauchpadItem>& items)
{
    QStringList result;
    for (const LauchpadItem& item : items)
        result << item.id();
    return result;
}

// Plays `seconds` of display frames, 50 a second: every running link ticks and the main queue runs its ticks, then
// virtual time moves on.
inline void runFrames(TestClock& clock, ManualDisplayLinks& links, double seconds)
{
    clock.runPending();
    for (double t = 0; t < seconds; t += 0.02) {
        links.tickAll();
        clock.runPending();
        clock.advance(0.02);
    }
    links.tickAll();
    clock.runPending();
}

// The installed applications a test decides, found by the store's scans (from any thread); none: the real scan
// under the test's system root.
class InstalledApps {
public:
    void set(std::optional<DiscoveredApps> apps)
    {
        const std::lock_guard lock(m_mutex);
        m_apps = std::move(apps);
    }
    std::optional<DiscoveredApps> get() const
    {
        const std::lock_guard lock(m_mutex);
        return m_apps;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<DiscoveredApps> m_apps;
};

// A layout store that keeps its state file in `storage`, finds no system database and prints nothing. With
// `writes`, every write of the state file is counted there; with `installed`, its scans find what that holds.
inline std::unique_ptr<LauchpadItemManager> makeQuietStore(const QString& storage,
                                                           std::shared_ptr<std::atomic<int>> writes = nullptr,
                                                           std::shared_ptr<InstalledApps> installed = nullptr)
{
    LauchpadItemManager::Environment env = LauchpadItemManager::Environment::standard();
    env.storageDirectory = storage;
    if (installed)
        env.discoverApps = [installed, scan = env.discoverApps] {
            if (auto apps = installed->get())
                return *apps;
            return scan();
        };
    env.systemDatabaseLocation = [] { return std::optional<QString>(); };
    env.printLine = [](const QString&) {};
    if (writes)
        env.writeFile = [writes](const QString& path, const QByteArray& bytes) {
            ++*writes;
            writeFileAtomically(path, bytes);
        };
    return std::make_unique<LauchpadItemManager>(env);
}

struct LauncherControllerFixture {
    QTemporaryDir storage{isolatedDirectory() + QStringLiteral("/launcher-XXXXXX")};
    TestClock clock;
    ManualDisplayLinks links;
    FakeWorkspace workspace;
    QTemporaryDir settingsStorage{isolatedDirectory() + QStringLiteral("/settings-XXXXXX")};
    UserDefaults defaults{settingsFile()};
    ConfigurationManager config{defaults};
    // Writes of the store's state file so far.
    std::shared_ptr<std::atomic<int>> stateFileWrites = std::make_shared<std::atomic<int>>(0);
    // What the store's scans find (the real scan until a test sets it).
    std::shared_ptr<InstalledApps> installedApps = std::make_shared<InstalledApps>();
    std::unique_ptr<LauchpadItemManager> store;
    QGraphicsScene scene;
    FakeMainWindowController window;
    std::shared_ptr<FakeSwipeSource> swipes = std::make_shared<FakeSwipeSource>();
    // Answers the controller's alerts; a test never waits for a dialog.
    std::shared_ptr<FakeAlertPresenter> alerts = std::make_shared<FakeAlertPresenter>();
    QImage desktop;
    QStringList printed;
    std::unique_ptr<LaunchpadViewController> controller;

    // `desktopPicture`: the picture behind the launcher (none: the dark fallback).
    explicit LauncherControllerFixture(QSizeF size = QSizeF(1920, 1080), const QImage& desktopPicture = QImage())
        : desktop(desktopPicture)
    {
        installDispatchClock(&clock);
        store = makeQuietStore(storage.path(), stateFileWrites, installedApps);
        scene.setSceneRect(QRectF(QPointF(), size));
        makeController();
    }

    // The settings' folder and file.
    QString settingsFolder() const { return settingsStorage.path() + QStringLiteral("/Quillspan"); }
    QString settingsFile() const { return settingsFolder() + QStringLiteral("/com.zentrova.Quillspan.plist"); }

    // (Re)makes the controller over the store, its view in the scene; `customize` adjusts its environment first.
    void makeController(const std::function<void(LaunchpadViewController::Environment&)>& customize = {})
    {
        controller.reset();
        LaunchpadViewController::Environment services;
        services.wallpaperSource = std::make_shared<FixedWallpaperSource>(desktop);
        services.printLine = [this](const QString& line) { printed << line; };
        services.swipeSource = swipes;
        services.alerts = alerts;
        if (customize)
            customize(services);
        controller = std::make_unique<LaunchpadViewController>(*store, config, services);
        controller->setMainWindowController(&window);
        controller->setViewSize(scene.sceneRect().size());
        scene.addItem(controller->view());
        controller->layoutSubtreeIfNeeded();
    }

    ~LauncherControllerFixture()
    {
        controller.reset();
        waitForGlobalQueues();
        clock.runPending();
        installDispatchClock(nullptr);
    }

    // Every application is installed under /Applications and has the same icon, already decoded (for figures of
    // the controller's own work).
    void offerApplications()
    {
        static const QImage icon = iconImage(192, QColor(0x3a, 0x7b, 0xd5));
        workspace.locate = [](const QString& id) { return QStringLiteral("/Applications/") + id + ".app"; };
        workspace.icon = [](const QString&, int) { return icon; };
    }

    // Replaces the store's layout (the store announces it; the controller reloads 0.2 s later).
    void setLayout(std::vector<LauchpadItem> rootPages) { store->updateRootPages(std::move(rootPages)); }
    // Runs the main queue and the worker queues until the backdrop shows its blurred picture (10 s at most), then
    // lets what the workers handed back land; whether it shows it.
    bool waitForBackdrop()
    {
        DesktopBackgroundView* backdrop = controller->wallpaperView();
        QElapsedTimer waited;
        waited.start();
        while ((backdrop->isCapturing() || !backdrop->isShowingPicture()) && waited.elapsed() < 10000) {
            clock.runPending();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        waitForGlobalQueues();
        clock.runPending();
        QCoreApplication::sendPostedEvents();
        return backdrop->isShowingPicture();
    }

    // Runs the window controller's show path.
    void show()
    {
        controller->viewWillAppear();
        const auto selected = controller->selectedItemID();
        controller->layoutSubtreeIfNeeded();
        controller->reloadCollectionView();
        controller->reloadCollectionViewKeepingSelection(selected);
        controller->updatePageControl();
        controller->setLastViewSize(controller->view()->size());
        controller->viewDidAppear();
        clock.runPending();
    }
};

} // namespace quill::test

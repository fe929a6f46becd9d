#include "AppBundleFixture.h"
#include "HostileFiles.h"
#include "LaunchpadDatabaseBuilder.h"
#include "TestMain.h"

#include "model/LauchpadItemManager.h"
#include "model/LayoutJson.h"
#include "platform/Bookmark.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/OutsideFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <QStandardPaths>

#include <atomic>
#include <future>
#include <cmath>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quill;
using Manager = LauchpadItemManager;
using Items = std::vector<LauchpadItem>;

namespace {

// Layouts as short outlines: "p1[a f1{fp1[b]} _ ?] p2[c]" is page p1 holding application a, folder f1 (whose
// page fp1 holds b), a placeholder and an unknown entry, then page p2 holding c. An application's id and
// bundle identifier are the word itself; pages and folders have no title.
class Outline {
public:
    static Items parse(const QString& text)
    {
        Outline outline(text);
        Items items = outline.list(QChar());
        return items;
    }

    static QString print(const Items& items)
    {
        QStringList words;
        for (const LauchpadItem& item : items)
            words << print(item);
        return words.join(QLatin1Char(' '));
    }

    static QString print(const LauchpadItem& item)
    {
        if (const auto* app = item.appInfo())
            return app->bundleID;
        if (const auto* page = std::get_if<LauchpadItem::Page>(&item.content()))
            return item.id() + QLatin1Char('[') + print(page->items) + QLatin1Char(']');
        if (const auto* folder = std::get_if<LauchpadItem::Folder>(&item.content()))
            return item.id() + QLatin1Char('{') + print(folder->pages) + QLatin1Char('}');
        return std::holds_alternative<LauchpadItem::Placeholder>(item.content()) ? QStringLiteral("_")
                                                                                : QStringLiteral("?");
    }

private:
    explicit Outline(QString text) : m_text(std::move(text)) {}

    Items list(QChar close)
    {
        Items items;
        for (;;) {
            while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
                ++m_pos;
            if (m_pos >= m_text.size() || m_text.at(m_pos) == close) {
                ++m_pos;
                return items;
            }
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() && !QStringLiteral(" []{}").contains(m_text.at(m_pos)))
                ++m_pos;
            const QString word = m_text.mid(start, m_pos - start);
            const QChar next = m_pos < m_text.size() ? m_text.at(m_pos) : QChar();
            if (next == QLatin1Char('[')) {
                ++m_pos;
                items.emplace_back(word, std::nullopt, LauchpadItem::Page{list(QLatin1Char(']'))});
            } else if (next == QLatin1Char('{')) {
                ++m_pos;
                items.emplace_back(word, std::nullopt, LauchpadItem::Folder{list(QLatin1Char('}'))});
            } else if (word == QLatin1String("_")) {
                items.emplace_back(QStringLiteral("placeholder"), std::nullopt, LauchpadItem::Placeholder{});
            } else if (word == QLatin1String("?")) {
                items.emplace_back(QStringLiteral("unknown-%1").arg(start), std::nullopt, LauchpadItem::Unknown{});
            } else {
                items.push_back(appItem(word));
            }
        }
    }

public:
    static LauchpadItem appItem(const QString& bundleID, const QString& title = {}, const QByteArray& bookmark = {})
    {
        return LauchpadItem(bundleID, title.isEmpty() ? bundleID.toUpper() : title,
                            LauchpadItem::AppInfo{bundleID, 700000000.5, bookmark});
    }

private:
    QString m_text;
    qsizetype m_pos = 0;
};

Items appItems(const QStringList& ids)
{
    Items items;
    for (const QString& id : ids)
        items.push_back(Outline::appItem(id));
    return items;
}

QStringList bundleIDs(const Items& items)
{
    QStringList ids;
    for (const LauchpadItem& item : items)
        ids << (item.appInfo() ? item.appInfo()->bundleID : item.id());
    return ids;
}

// A scan result from "id" or "id:Name" words.
DiscoveredApps scanOf(const QStringList& words, const QStringList& unreadFolders = {})
{
    DiscoveredApps scan;
    for (const QString& word : words) {
        const QString id = word.section(QLatin1Char(':'), 0, 0);
        const QString name = word.contains(QLatin1Char(':')) ? word.section(QLatin1Char(':'), 1) : id.toUpper();
        scan.apps.push_back(DiscoveredApp{name, id, "/Applications/" + name + ".app", 800000000.0, "bookmark-" + id.toUtf8()});
    }
    scan.unreadFolders = unreadFolders;
    return scan;
}

QByteArray stateJson(const QString& rootOutline, const QStringList& hidden)
{
    return Manager::encodeState({Outline::parse(rootOutline), appItems(hidden)});
}

QByteArray itemsJson(const QString& outline) { return LayoutJson::toDocument(LayoutJson::encode(Outline::parse(outline))); }

bool onMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// Why a save of `store` failed to write (StateFileError), or "saved".
QString outcomeOfASave(Manager& store)
{
    try {
        store.saveCurrentState();
        return QStringLiteral("saved");
    } catch (const Manager::StateFileError& error) {
        return error.message();
    }
}

// The save the launcher tries again a retry after one that found a state file the store had not read or written
// and looked at it once (the load's save, for one the load could not use): the file held still since, so it is
// kept aside (or taken in), and the layout written. Its failure is dropped; the store's saveFailure tells it.
void saveAgainAfterARetry(Manager& store, TestClock& clock)
{
    clock.advance(Manager::saveRetryDelay);
    try {
        store.saveCurrentState();
    } catch (const std::exception&) {
    }
    clock.runPending();
}

// Everything a store reaches, in a temporary folder: files, fake databases (JSON item arrays read through the
// injected reader), a fake scan, a writer that can be made to fail, a notification centre of its own.
struct World {
    QTemporaryDir dir{test::isolatedDirectory() + QStringLiteral("/store-XXXXXX")};
    QStringList languages{QStringLiteral("en-US")};
    QMap<QString, QString> resources; // resource name -> path
    QStringList requestedResources;
    std::optional<QString> systemDatabase;
    bool systemLocatorThrows = false;
    DiscoveredApps scan;
    std::atomic<int> scans{0};
    std::atomic<int> writes{0};
    std::atomic<bool> failWrites{false};
    std::function<void()> beforeWrite;
    QStringList printed;
    QStringList errors; // on standard error
    NotificationCenter center;
    QStringList posts;
    bool allPostsOnMain = true;

    World()
    {
        for (const QString& name : {LaunchpadRootPagesDidChange, LaunchpadHiddenAppsDidChange}) {
            center.addObserver(name, nullptr, nullptr, [this](const Notification& note) {
                posts << note.name;
                allPostsOnMain = allPostsOnMain && onMainThread();
            });
        }
    }

    QString storage() const { return dir.path() + QStringLiteral("/storage"); }
    QString statePath() const { return storage() + QStringLiteral("/launchpad_state.json"); }

    void writeStorageFile(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(storage());
        QFile file(storage() + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A state file holding the layout `pages` and the hidden applications `hidden`.
    void writeState(const QString& pages, const QStringList& hidden) const
    {
        writeStorageFile(QStringLiteral("launchpad_state.json"), stateJson(pages, hidden));
    }

    QByteArray stateFile() const { return storageFile(QStringLiteral("launchpad_state.json")); }
    QByteArray storageFile(const QString& name) const
    {
        QFile file(storage() + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Every name in the storage folder.
    QStringList storageEntries() const
    {
        return QDir(storage()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // Makes the state file a link to a file of `bytes` on `disk` (mounted on the folder "disk"), then makes the disk
    // read-only: every save through the link fails.
    void linkStateFileIntoReadOnlyDisk(test::SmallFileSystem& disk, const QByteArray& bytes) const
    {
        QFile target(dir.path() + QStringLiteral("/disk/state.json"));
        QVERIFY(target.open(QIODevice::WriteOnly) && target.write(bytes) == bytes.size());
        target.close();
        QVERIFY(disk.makeReadOnly());
        QVERIFY(QDir().mkpath(storage()));
        QVERIFY(QFile::link(target.fileName(), statePath()));
    }

    // A fake database file holding `outline`; returns its path.
    QString makeDatabase(const QString& name, const QString& outline) const
    {
        const QString path = dir.path() + QStringLiteral("/databases/") + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(itemsJson(outline));
        return path;
    }

    Manager::Environment environment()
    {
        Manager::Environment env;
        env.storageDirectory = storage();
        env.preferredLanguages = languages;
        env.resourcePath = [this](const QString& name) {
            requestedResources << name;
            return resources.value(name);
        };
        env.systemDatabaseLocation = [this]() -> std::optional<QString> {
            if (systemLocatorThrows)
                throw std::runtime_error("getconf could not be started");
            return systemDatabase;
        };
        env.readDatabase = [](const QString& path) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw MigrationError::openFailed(QStringLiteral("unable to open database file ") + path);
            try {
                return LayoutJson::decodeItems(LayoutJson::fromDocument(file.readAll()));
            } catch (const LayoutJson::Error&) {
                throw MigrationError::queryFailed(QStringLiteral("items: file is not a database ") + path);
            }
        };
        env.discoverApps = [this] {
            ++scans;
            return scan;
        };
        env.writeFile = [this](const QString& path, const QByteArray& bytes) {
            if (beforeWrite)
                beforeWrite();
            if (failWrites)
                throw Manager::StateFileError(QStringLiteral("Could not write \"%1\": read-only").arg(path));
            ++writes;
            writeFileAtomically(path, bytes);
        };
        env.notificationCenter = &center;
        env.printLine = [this](const QString& line) { printed << line; };
        env.printError = [this](const QString& line) { errors << line; };
        return env;
    }
};

// A store over a world whose layout is `pages` and whose scan lists `apps`, its delayed refresh in virtual time.
// Why a save fails over the state file `world` holds now, which does not decode, until it held still for a retry.
QString notKeptYet(const World& world)
{
    QString reason;
    try {
        Manager::decodeState(world.stateFile());
    } catch (const std::exception& error) {
        reason = QString::fromUtf8(error.what());
    }
    return "\"" + world.statePath() + "\" holds no layout that can be read (" + reason
        + "); unless it changes, it is kept aside at the next try, and the layout written";
}

struct RefreshingWorld {
    TestClock clock;
    World world;
    std::optional<Manager> store;

    RefreshingWorld(const QString& pages, const QStringList& apps)
    {
        installDispatchClock(&clock);
        world.writeState(pages, {});
        world.scan = scanOf(apps);
        store.emplace(world.environment());
    }
    ~RefreshingWorld()
    {
        store.reset();
        installDispatchClock(nullptr);
    }
    // Lets `seconds` pass, the scans started meanwhile finish and what they queued on the main queue run.
    void run(double seconds)
    {
        clock.advance(seconds);
        waitForGlobalQueues();
        clock.runPending();
    }
};

// A store over real bundles in its Applications folder and real Launchpad databases, made as the program makes it
// at each start (from the state file, with a scan cache of its own), its delayed refresh in virtual time.
struct InstalledWorld {
    TestClock clock;
    World world;
    const QString applications = world.dir.path() + QStringLiteral("/Applications");
    DiscoveryOptions options;
    std::optional<DiscoveryCache> cache;
    std::optional<Manager> store;

    InstalledWorld()
    {
        installDispatchClock(&clock);
        options.roots = {applications};
        options.preferredLanguages = {QStringLiteral("en")};
    }
    ~InstalledWorld()
    {
        store.reset();
        installDispatchClock(nullptr);
    }
    // Writes the bundle "<name>.app" of `bundleID`, titled `name`; returns its path.
    QString install(const QString& name, const QString& bundleID, bool binaryInfoPlist = false) const
    {
        test::AppBundleFixture fixture;
        fixture.fileName = name;
        fixture.bundleIdentifier = bundleID;
        fixture.bundleName = name;
        fixture.binaryInfoPlist = binaryInfoPlist;
        return fixture.writeTo(applications);
    }
    // A start (the first, or one after a quit).
    void start()
    {
        cache.emplace();
        Manager::Environment environment = world.environment();
        environment.readDatabase = readLaunchpadDatabase;
        environment.discoverApps = [this] { return discoverInstalledApps(options, &*cache); };
        store.emplace(std::move(environment));
    }
    // A quit, which saves, and a start.
    void restart()
    {
        store->saveCurrentState();
        store.reset();
        start();
    }
    // The delayed refresh, run to its end.
    void refresh()
    {
        store->scheduleInstalledAppsRefresh();
        clock.advance(Manager::installedAppsRefreshDelay + 0.1);
        waitForGlobalQueues();
        clock.runPending();
    }
};

} // namespace

class TestLauchpadItemManager : public QObject {
    Q_OBJECT

private slots:
    // ---- pure rules ----

    void hiddenFilter_data()
    {
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QString>("pages");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no hidden apps: unchanged, empty pages kept") << QStringList() << "p1[] p2[a]" << "p1[] p2[a]";
        QTest::newRow("every depth, emptied folders and pages go")
            << QStringList{"h"} << "p1[h] p2[a f1{fp1[h] fp2[b]} f2{fp3[h]}]" << "p2[a f1{fp2[b]}]";
        QTest::newRow("empty pages go once anything is hidden") << QStringList{"h"} << "p1[] p2[a]" << "p2[a]";
        QTest::newRow("pages nested in pages are not looked into") << QStringList{"h"} << "p1[x[h] a]" << "p1[x[h] a]";
        QTest::newRow("non-page roots and other entries stay")
            << QStringList{"h"} << "? p1[h _ ? f1{? fp1[h]}]" << "? p1[_ ? f1{?}]";
    }
    void hiddenFilter()
    {
        QFETCH(QStringList, hidden);
        QFETCH(QString, pages);
        QFETCH(QString, expected);
        const QSet<QString> set = Manager::hiddenBundleIDs(appItems(hidden));
        QCOMPARE(Outline::print(Manager::removingHiddenApps(set, Outline::parse(pages))), expected);
    }

    void hiddenSetTakesApplicationsOnly()
    {
        QCOMPARE(Manager::hiddenBundleIDs(Outline::parse("a f1{fp1[b]} _")), QSet<QString>{"a"});
        // Composed and decomposed spellings are one identifier.
        const Items hidden = {Outline::appItem(QString::fromUtf8("caf\xC3\xA9"))};
        const Items pages = Outline::parse(QString::fromUtf8("p1[a] p2[cafe\xCC\x81]"));
        QCOMPARE(Outline::print(Manager::removingHiddenApps(Manager::hiddenBundleIDs(hidden), pages)), QString("p1[a]"));
    }

    void appendingToLastPage_data()
    {
        QTest::addColumn<QString>("pages");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("newTitle");
        QTest::newRow("empty layout") << "" << "page-0[n]" << "Page 1";
        QTest::newRow("last root is a page") << "p1[a] p2[b]" << "p1[a] p2[b n]" << "";
        QTest::newRow("last root is not a page") << "p1[a] ? f9{fp[c]}" << "p1[a] ? f9{fp[c]} page-3[n]" << "Page 4";
        QTest::newRow("id may repeat") << "page-1[a] ?" << "page-1[a] ? page-2[n]" << "Page 3";
    }
    void appendingToLastPage()
    {
        QFETCH(QString, pages);
        QFETCH(QString, expected);
        QFETCH(QString, newTitle);
        const Items result = Manager::appendingToLastPage(Outline::appItem("n"), Outline::parse(pages));
        QCOMPARE(Outline::print(result), expected);
        QCOMPARE(result.back().title(), newTitle.isEmpty() ? std::nullopt : std::optional<QString>(newTitle));
    }

    void layoutContainsApp_data()
    {
        QTest::addColumn<QString>("pages");
        QTest::addColumn<bool>("expected");
        QTest::newRow("on a page") << "p1[b a]" << true;
        QTest::newRow("in a folder") << "p1[f{fp[x] fp2[a]}]" << true;
        QTest::newRow("absent") << "p1[b] p2[]" << false;
        QTest::newRow("in a page nested in a page") << "p1[x[a]]" << false;
        QTest::newRow("root entry that is not a page") << "f{fp[a]}" << false;
    }
    void layoutContainsApp()
    {
        QFETCH(QString, pages);
        QFETCH(bool, expected);
        QCOMPARE(Manager::layoutContainsApp("a", Outline::parse(pages)), expected);
    }

    void mergeLayout_data()
    {
        QTest::addColumn<QString>("pages");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QStringList>("scan");
        QTest::addColumn<QStringList>("unread");
        QTest::addColumn<QString>("expected");
        const QStringList none;
        QTest::newRow("first occurrence wins, emptied folder and page go")
            << "p1[a] p2[f1{fp1[a]}] p3[f2{fp2[a b]}]" << none << QStringList{"a", "b"} << none << "p1[a] p3[f2{fp2[b]}]";
        QTest::newRow("empty pages go without hidden apps") << "p1[] p2[a]" << none << QStringList{"a"} << none << "p2[a]";
        QTest::newRow("hidden installed app neither kept nor added")
            << "p1[a h]" << QStringList{"h"} << QStringList{"a", "h", "z"} << none << "p1[a z]";
        QTest::newRow("uninstalled apps go") << "p1[a b] p2[f{fp[c]}]" << none << QStringList{"a"} << none << "p1[a]";
        QTest::newRow("new apps in name order on the last page")
            << "p1[a] p2[x]" << none << QStringList{"a", "x", "g:Gamma", "b:beta", "c:Alpha"} << none << "p1[a] p2[x c b g]";
        QTest::newRow("last root is not a page") << "p1[a] ?" << none << QStringList{"a", "n"} << none << "p1[a] ? page-2[n]";
        QTest::newRow("empty layout") << "" << none << QStringList{"n"} << none << "page-0[n]";
        QTest::newRow("other entries and nested pages stay")
            << "p1[_ ? x[q] a]" << none << QStringList{"a"} << none << "p1[_ ? x[q] a]";
        QTest::newRow("empty scan prunes nothing") << "p1[a b] p2[f{fp[c]}]" << none << none << none
                                                   << "p1[a b] p2[f{fp[c]}]";
        QTest::newRow("empty scan still dedupes and hides") << "p1[a a h]" << QStringList{"h"} << none << none << "p1[a]";
        QTest::newRow("unread folder: unresolvable bookmarks are kept")
            << "p1[a b]" << none << QStringList{"a"} << QStringList{"/Applications"} << "p1[a b]";
    }
    void mergeLayout()
    {
        QFETCH(QString, pages);
        QFETCH(QStringList, hidden);
        QFETCH(QStringList, scan);
        QFETCH(QStringList, unread);
        QFETCH(QString, expected);
        const Items merged = Manager::mergeLayout(Outline::parse(pages), appItems(hidden), scanOf(scan, unread));
        QCOMPARE(Outline::print(merged), expected);
    }

    // A stored application keeps its item (title, date) but is tied to the bundle the scan found (its bookmark).
    void mergeKeepsStoredItemsAndMakesNewOnes()
    {
        const Items pages = {LauchpadItem("p1", QString("Home"), LauchpadItem::Page{{Outline::appItem("a", "Old name")}})};
        const DiscoveredApps scan = scanOf({"a:New name", "n:Notes"});
        const Items merged = Manager::mergeLayout(pages, {}, scan);
        QCOMPARE(merged.size(), std::size_t(1));
        QCOMPARE(merged[0].title(), std::optional<QString>("Home"));
        const auto& items = std::get<LauchpadItem::Page>(merged[0].content()).items;
        QCOMPARE(items.size(), std::size_t(2));
        QCOMPARE(items[0], Outline::appItem("a", "Old name", scan.apps[0].bookmark));
        QCOMPARE(items[1], scan.apps[1].toItem());
        QCOMPARE(items[1].title(), std::optional<QString>("Notes"));
    }

    void unreadFolderProtectsOnlyWhatLivesThere()
    {
        // Two real bundles: one below a folder the scan could not list, one below a folder it read completely.
        const QString base = test::isolatedDirectory() + "/unread-case";
        test::AppBundleFixture fixture;
        fixture.bundleIdentifier = "x";
        fixture.fileName = "X";
        const QString hiddenAway = fixture.writeTo(base + "/Locked");
        fixture.bundleIdentifier = "y";
        fixture.fileName = "Y";
        const QString visible = fixture.writeTo(base + "/Open");
        const Items pages = {LauchpadItem("p1", {}, LauchpadItem::Page{{
            Outline::appItem("x", {}, *Bookmark::create(hiddenAway)),
            Outline::appItem("y", {}, *Bookmark::create(visible)),
            Outline::appItem("z")}})};
        const Items merged = Manager::mergeLayout(pages, {}, scanOf({"z"}, {base + "/Locked"}));
        QCOMPARE(Outline::print(merged), QString("p1[x z]"));
    }

    // An application whose Info.plist cannot be read at a scan (emptied or cut short by an update that rewrites it
    // in place, or missing for a moment) keeps its place in its folder, and its title, over refreshes and over a
    // restart, until it reads again; a bundle folder that is gone meanwhile is still pruned. The real scan, over
    // real bundles.
    void anApplicationBrieflyUnreadableKeepsItsPlace_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("binary");
        QTest::newRow("emptied") << "empty" << false;
        QTest::newRow("cut short") << "cut" << false;
        QTest::newRow("binary, cut short") << "cut" << true;
        QTest::newRow("missing") << "missing" << false;
    }
    void anApplicationBrieflyUnreadableKeepsItsPlace()
    {
        QFETCH(QString, damage);
        QFETCH(bool, binary);
        InstalledWorld installed;
        QString paths[4];
        for (int i = 0; i < 4; ++i) {
            const QString name(QChar('A' + i));
            paths[i] = installed.install(name, name.toLower(), binary);
            QVERIFY(!paths[i].isEmpty());
        }
        std::optional<Manager>& store = installed.store;
        const auto refresh = [&] { installed.refresh(); };
        const auto titleOf = [&](const QString& id) {
            const LauchpadItem* item = store->itemWithID(id);
            return item ? item->title().value_or(QString()) : QString();
        };

        installed.start();
        QCOMPARE(Outline::print(store->rootPages()), QString("page-0[a b c d]"));
        const auto item = [&](const QString& id) { return *store->itemWithID(id); };
        store->updateRootPages({LauchpadItem("p1", {}, LauchpadItem::Page{{
            item("a"),
            LauchpadItem("f1", QString("Work"), LauchpadItem::Folder{{LauchpadItem("fp1", {}, LauchpadItem::Page{{
                item("b"), item("c")}})}}),
            item("d")}})});
        const QString arranged = "p1[a f1{fp1[b c]} d]";
        QCOMPARE(Outline::print(store->rootPages()), arranged);
        refresh();

        test::DamagedInfoPlist infoPlist(paths[2]);
        QVERIFY(infoPlist.damage(damage));
        refresh();
        QCOMPARE(Outline::print(store->rootPages()), arranged);
        refresh(); // a refresh that finds what the last one found
        QCOMPARE(Outline::print(store->rootPages()), arranged);
        QCOMPARE(titleOf("c"), QString("C"));

        // Meanwhile an application whose bundle folder goes is removed.
        QVERIFY(QDir(paths[3]).removeRecursively());
        refresh();
        const QString pruned = "p1[a f1{fp1[b c]}]";
        QCOMPARE(Outline::print(store->rootPages()), pruned);

        // A restart while it cannot be read.
        installed.restart();
        QCOMPARE(Outline::print(store->rootPages()), pruned);
        refresh();
        QCOMPARE(Outline::print(store->rootPages()), pruned);
        QCOMPARE(titleOf("c"), QString("C"));

        QVERIFY(infoPlist.restore());
        refresh();
        QCOMPARE(Outline::print(store->rootPages()), pruned);
        QCOMPARE(titleOf("c"), QString("C"));
    }

    // The same for applications whose items did not come from a scan: an import of the system's database or a
    // reset to the shipped one (whose items carry no bookmark), or a home copied from another machine (bookmarks
    // that lead nowhere here). Once a scan has found their bundles, one whose Info.plist cannot be read over a
    // start keeps its page slot or its folder, and its title, and is where it was when it reads again; one whose
    // bundle folder goes meanwhile is removed. The real reader of databases, over real bundles.
    void anImportedApplicationBrieflyUnreadableKeepsItsPlace_data()
    {
        QTest::addColumn<QString>("made");
        QTest::newRow("import of the system database") << "import";
        QTest::newRow("reset to the shipped database") << "reset";
        QTest::newRow("home copied from another machine") << "copied";
    }
    void anImportedApplicationBrieflyUnreadableKeepsItsPlace()
    {
        QFETCH(QString, made);
        InstalledWorld installed;
        // Applications of the shipped database: Calendar on a page, Terminal in the folder "Utilities".
        const QStringList names = {"Safari", "Calendar", "Notes", "Terminal"};
        const QStringList ids = {"com.apple.Safari", "com.apple.iCal", "com.apple.Notes", "com.apple.Terminal"};
        QStringList paths;
        for (qsizetype i = 0; i < names.size(); ++i) {
            paths << installed.install(names[i], ids[i]);
            QVERIFY(!paths.last().isEmpty());
        }
        if (made == "copied") {
            const auto elsewhere = [&](qsizetype i) {
                return LauchpadItem(ids[i], names[i], LauchpadItem::AppInfo{
                    ids[i], 700000000.5, Bookmark::create("/Users/someone/Applications/" + names[i] + ".app", 7, quint64(70 + i))});
            };
            const Items pages = {LauchpadItem("p1", QString("Page 1"), LauchpadItem::Page{{
                elsewhere(0), elsewhere(1),
                LauchpadItem("utilities", QString("Utilities"), LauchpadItem::Folder{{
                    LauchpadItem("up1", {}, LauchpadItem::Page{{elsewhere(3)}})}}),
                elsewhere(2)}})};
            installed.world.writeStorageFile("launchpad_state.json", Manager::encodeState({pages, {}}));
        }
        installed.start();
        Manager& store = *installed.store;
        if (made == "import") {
            const QString database = installed.world.dir.path() + "/system/db";
            const QString built = test::LaunchpadDatabaseBuilder()
                                      .outline("root @ROOTPAGE\n"
                                               "  page @p1 \"Page 1\"\n"
                                               "    app com.apple.Safari \"Safari\"\n"
                                               "    app com.apple.iCal \"Calendar\"\n"
                                               "    folder @utilities \"Utilities\"\n"
                                               "      page @up1\n"
                                               "        app com.apple.Terminal \"Terminal\"\n"
                                               "    app com.apple.Notes \"Notes\"\n")
                                      .write(database);
            QVERIFY2(built.isEmpty(), qPrintable(built));
            QCOMPARE(store.importLayout(database), Manager::ImportedFrom::requestedDatabase);
        } else if (made == "reset") {
            const QString shipped = Bundle::main().pathForResource("db-en");
            if (shipped.isEmpty())
                QSKIP("the shipped databases are not built in this tree");
            installed.world.resources.insert("db-en", shipped);
            QCOMPARE(store.importLayout(), Manager::ImportedFrom::bundledDatabase);
        }
        // The launcher's refresh finds every bundle.
        installed.refresh();
        const Items arranged = store.rootPages();
        for (const QString& id : ids)
            QVERIFY2(Manager::layoutContainsApp(id, arranged), qPrintable(id));

        // An update rewrites Calendar's and Terminal's Info.plist in place; Notes is removed.
        test::DamagedInfoPlist calendar(paths[1]);
        test::DamagedInfoPlist terminal(paths[3]);
        QVERIFY(calendar.damage("empty"));
        QVERIFY(terminal.damage("empty"));
        QVERIFY(QDir(paths[2]).removeRecursively());
        const Items withoutNotes = Manager::removingHiddenApps({canonicalText(ids[2])}, arranged);
        installed.restart();
        installed.refresh();
        QCOMPARE(installed.store->rootPages(), withoutNotes);

        // They read again at the next start.
        QVERIFY(calendar.restore());
        QVERIFY(terminal.restore());
        installed.restart();
        installed.refresh();
        QCOMPARE(installed.store->rootPages(), withoutNotes);
    }

    void namesSortStablyAndIgnoreCase()
    {
        std::vector<DiscoveredApp> apps = scanOf({"1:beta", "2:Alpha", "3:alpha", "4:Gamma", "5:ALPHA"}).apps;
        Manager::sortDiscoveredAppsByName(apps);
        QStringList order;
        for (const DiscoveredApp& app : apps)
            order << app.bundleID;
        QCOMPARE(order, QStringList({"2", "3", "5", "1", "4"}));
    }

    void preferredLanguageChoosesTheShippedDatabase_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("resource");
        QTest::newRow("traditional Chinese") << QStringList{"zh-Hant-TW", "en"} << "zh" << "db";
        QTest::newRow("simplified Chinese") << QStringList{"zh-Hans"} << "zh" << "db";
        QTest::newRow("English first, Chinese second") << QStringList{"en-GB", "zh-Hans"} << "en" << "db-en";
        QTest::newRow("Japanese") << QStringList{"ja-JP"} << "ja" << "db-en";
        QTest::newRow("no languages") << QStringList() << "en" << "db-en";
        QTest::newRow("no language code") << QStringList{"C"} << "en" << "db-en";
    }
    void preferredLanguageChoosesTheShippedDatabase()
    {
        QFETCH(QStringList, languages);
        QFETCH(QString, code);
        QFETCH(QString, resource);
        QCOMPARE(Manager::preferredLanguageCode(languages), code);
        World world;
        world.languages = languages;
        world.writeState("", {});
        Manager store(world.environment());
        world.resources.insert(resource, "/somewhere/" + resource);
        QCOMPARE(store.bundledDatabaseURL(), std::optional<QString>("/somewhere/" + resource));
        QCOMPARE(world.requestedResources, QStringList{resource});
        world.resources.clear();
        QCOMPARE(store.bundledDatabaseURL(), std::nullopt);
    }

    // ---- the state file ----

    void stateFileForm()
    {
        const QByteArray bytes = stateJson("p1[a]", {"h"});
        const QString text = QString::fromUtf8(bytes);
        QVERIFY(text.indexOf("\"hiddenApps\"") < text.indexOf("\"rootPages\""));
        QVERIFY(text.contains("\n    \""));
        const Manager::SavedState state = Manager::decodeState(bytes);
        QCOMPARE(Outline::print(state.rootPages), QString("p1[a]"));
        QCOMPARE(state.hiddenApps, appItems({"h"}));
        QCOMPARE(state.rootPages.front(), Outline::parse("p1[a]").front());
    }

    void stateFileNeedsBothLists_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("no rootPages") << QByteArray(R"({"hiddenApps": []})");
        QTest::newRow("no hiddenApps") << QByteArray(R"({"rootPages": []})");
        QTest::newRow("null list") << QByteArray(R"({"hiddenApps": null, "rootPages": []})");
        QTest::newRow("array document") << QByteArray("[]");
        QTest::newRow("not JSON") << QByteArray("{\"hiddenApps\": [");
        QTest::newRow("bad item deep down")
            << QByteArray(R"({"hiddenApps": [], "rootPages": [{"id": "p", "content": {"page": {"items": [{"id": "a"}]}}}]})");
    }
    void stateFileNeedsBothLists()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(LayoutJson::Error, Manager::decodeState(bytes));
    }

    void stateFileAcceptsAnyKeyOrderAndUnknownKeys()
    {
        const QByteArray bytes = R"({"version": 3, "rootPages": [], "hiddenApps": []})";
        const Manager::SavedState state = Manager::decodeState(bytes);
        QVERIFY(state.rootPages.empty());
        QVERIFY(state.hiddenApps.empty());
    }

    void writerNeverWritesAnOlderGeneration()
    {
        World world;
        QDir().mkpath(world.storage());
        Manager::StateWriter writer(world.environment().writeFile);
        const auto path = [&world] { return Manager::Destination{world.statePath()}; };
        QVERIFY(writer.write(2, {Outline::parse("p[new]"), {}}, path));
        QVERIFY(!writer.write(1, {Outline::parse("p[old]"), {}}, path));
        QCOMPARE(Outline::print(Manager::decodeState(world.stateFile()).rootPages), QString("p[new]"));
        QVERIFY(writer.write(2, {Outline::parse("p[again]"), {}}, path));
        QCOMPARE(writer.newestWritten(), std::uint64_t(2));
        world.failWrites = true;
        QVERIFY_THROWS_EXCEPTION(Manager::StateFileError, writer.write(3, {Outline::parse("p[x]"), {}}, path));
        QCOMPARE(writer.newestWritten(), std::uint64_t(2));
        QCOMPARE(Outline::print(Manager::decodeState(world.stateFile()).rootPages), QString("p[again]"));
    }

    void encoderErrorReachesTheCaller()
    {
        World world;
        world.writeState("p1[a]", {});
        Manager store(world.environment());
        const QByteArray before = world.stateFile();
        LauchpadItem broken("nan", {}, LauchpadItem::AppInfo{"nan", std::nan(""), {}});
        store.updateRootPages({LauchpadItem("p1", {}, LauchpadItem::Page{{broken}})});
        QVERIFY_THROWS_EXCEPTION(LayoutJson::Error, store.saveCurrentState());
        QCOMPARE(world.stateFile(), before);
    }

    void realWriterReportsAFolderItCannotWriteIn()
    {
        const QString blocker = test::isolatedDirectory() + "/not-a-folder";
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY_THROWS_EXCEPTION(Manager::StateFileError, writeFileAtomically(blocker + "/state.json", "{}"));
    }

    // ---- the load chain ----

    void loadChain_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QByteArray>("legacyPages");
        QTest::addColumn<QByteArray>("legacyHidden");
        QTest::addColumn<QString>("systemDatabase"); // outline; "missing": a location with no file; "throws"
        QTest::addColumn<QString>("bundledDatabase"); // outline; "missing": a resource that cannot be read
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("pages");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<int>("scansAndPosts");
        QTest::addColumn<int>("writes");
        const QByteArray none;
        const QStringList installed{"a", "b", "c"};
        QTest::newRow("state file with empty pages")
            << stateJson("", {}) << itemsJson("p[x]") << none << "s[y]" << "d[z]" << installed << "saved state" << ""
            << QStringList() << 0 << 0;
        QTest::newRow("state file with hidden apps")
            << stateJson("p1[a h] p2[h]", {"h"}) << none << none << "" << "" << installed << "saved state" << "p1[a]"
            << QStringList{"h"} << 0 << 0;
        QTest::newRow("state file without hiddenApps: earlier format")
            << QByteArray(R"({"rootPages": []})") << itemsJson("p1[a b]") << none << "" << "" << installed
            << "saved file" << "p1[a b]" << QStringList() << 0 << 1;
        QTest::newRow("earlier format with hidden apps")
            << none << itemsJson("p1[a b] p2[b]") << itemsJson("b") << "" << "" << installed << "saved file" << "p1[a]"
            << QStringList{"b"} << 0 << 1;
        QTest::newRow("invalid state file, hidden_apps.json and system database")
            << QByteArray("{oops") << none << itemsJson("b") << "s1[a b]" << "d[z]" << installed
            << "macOS native database + apps" << "s1[a c]" << QStringList{"b"} << 1 << 1;
        QTest::newRow("bad hidden_apps.json counts as none")
            << none << none << QByteArray("[{}]") << "s1[a b]" << "" << installed << "macOS native database + apps"
            << "s1[a b c]" << QStringList() << 1 << 1;
        QTest::newRow("system locator throws: shipped database")
            << none << none << none << "throws" << "d1[b a]" << installed << "database + apps" << "d1[b a c]"
            << QStringList() << 1 << 1;
        QTest::newRow("system database unreadable: shipped database")
            << none << none << itemsJson("a") << "missing" << "d1[b a]" << installed << "database + apps" << "d1[b c]"
            << QStringList{"a"} << 1 << 1;
        QTest::newRow("nothing at all: apps only")
            << none << none << none << "" << "missing" << QStringList{"b", "a"} << "apps only" << "page-0[a b]"
            << QStringList() << 1 << 1;
    }
    void loadChain()
    {
        QFETCH(QByteArray, state);
        QFETCH(QByteArray, legacyPages);
        QFETCH(QByteArray, legacyHidden);
        QFETCH(QString, systemDatabase);
        QFETCH(QString, bundledDatabase);
        QFETCH(QStringList, installed);
        QFETCH(QString, source);
        QFETCH(QString, pages);
        QFETCH(QStringList, hidden);
        QFETCH(int, scansAndPosts);
        QFETCH(int, writes);

        TestClock clock;
        installDispatchClock(&clock);
        const auto uninstall = qScopeGuard([] { installDispatchClock(nullptr); });
        World world;
        if (!state.isNull())
            world.writeStorageFile("launchpad_state.json", state);
        if (!legacyPages.isNull())
            world.writeStorageFile("launchpad_data.json", legacyPages);
        if (!legacyHidden.isNull())
            world.writeStorageFile("hidden_apps.json", legacyHidden);
        if (systemDatabase == "throws")
            world.systemLocatorThrows = true;
        else if (systemDatabase == "missing")
            world.systemDatabase = world.dir.path() + "/private/nothing/db";
        else if (!systemDatabase.isEmpty())
            world.systemDatabase = world.makeDatabase("system", systemDatabase);
        if (bundledDatabase == "missing")
            world.resources.insert("db-en", world.dir.path() + "/nothing/db-en");
        else if (!bundledDatabase.isEmpty())
            world.resources.insert("db-en", world.makeDatabase("db-en", bundledDatabase));
        world.scan = scanOf(installed);

        Manager store(world.environment());
        QCOMPARE(Outline::print(store.rootPages()), pages);
        QCOMPARE(bundleIDs(store.hiddenApps()), hidden);
        QCOMPARE(Manager::sourceName(store.loadedFrom()), source);
        QCOMPARE(world.printed, QStringList{"LauchpadItemManager initialized from: " + source});
        QCOMPARE(world.scans.load(), scansAndPosts);
        QCOMPARE(world.posts, QStringList(scansAndPosts, LaunchpadRootPagesDidChange));
        QVERIFY(world.allPostsOnMain);
        if (source != "saved state")
            saveAgainAfterARetry(store, clock);
        QCOMPARE(world.writes.load(), writes);
        if (writes) {
            const Manager::SavedState saved = Manager::decodeState(world.stateFile());
            QCOMPARE(saved.rootPages, store.rootPages());
            QCOMPARE(saved.hiddenApps, store.hiddenApps());
        } else if (state.isNull()) {
            QVERIFY(!QFile::exists(world.statePath()));
        }
        // A state file that could not be read is kept aside before anything replaces it.
        QFile unreadable(world.statePath() + ".unreadable");
        if (!state.isNull() && source != "saved state") {
            QVERIFY(unreadable.open(QIODevice::ReadOnly));
            QCOMPARE(unreadable.readAll(), state);
        } else {
            QVERIFY(!unreadable.exists());
        }
        for (const LauchpadItem& root : store.rootPages())
            QCOMPARE(store.itemWithID(root.id()), &root);
    }

    void loadsRealLaunchpadDatabases()
    {
        World world;
        world.systemDatabase = world.dir.path() + "/private/var/folders/xy/0/com.apple.dock.launchpad/db/db";
        const QString built = test::LaunchpadDatabaseBuilder()
                                  .outline("root @ROOTPAGE\n"
                                           "  page @p1 \"Page 1\"\n"
                                           "    app com.example.a \"A\"\n"
                                           "    folder @f1 \"Tools\"\n"
                                           "      page @fp1\n"
                                           "        app com.example.gone \"Gone\"\n"
                                           "        app com.example.b \"B\"\n")
                                  .write(*world.systemDatabase);
        QVERIFY2(built.isEmpty(), qPrintable(built));
        world.scan = scanOf({"com.example.a", "com.example.b", "com.example.new"});
        Manager::Environment env = world.environment();
        env.readDatabase = readLaunchpadDatabase;
        Manager store(env);
        QCOMPARE(store.loadedFrom(), Manager::Source::nativeDatabase);
        QCOMPARE(Outline::print(store.rootPages()), QString("p1[com.example.a f1{fp1[com.example.b]} com.example.new]"));
        QCOMPARE(store.rootPages().front().title(), std::optional<QString>("Page 1"));
    }

    void shippedDatabasesImport_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::newRow("db-en") << "db-en";
        QTest::newRow("db") << "db";
    }
    void shippedDatabasesImport()
    {
        QFETCH(QString, resource);
        const QString path = Bundle::main().pathForResource(resource);
        if (path.isEmpty())
            QSKIP("the shipped databases are not built in this tree");
        World world;
        world.writeState("old[x]", {});
        world.languages = {resource == "db" ? "zh-Hans-CN" : "en-US"};
        world.resources.insert(resource, path);
        Manager::Environment env = world.environment();
        env.readDatabase = readLaunchpadDatabase;
        Manager store(env);
        QCOMPARE(store.importLayout(), Manager::ImportedFrom::bundledDatabase);
        // Nothing is installed in this world: the empty scan prunes nothing of the default layout.
        QVERIFY(!store.rootPages().empty());
        QVERIFY(std::any_of(store.rootPages().begin(), store.rootPages().end(), [](const LauchpadItem& page) {
            const auto* items = page.children();
            return items && std::any_of(items->begin(), items->end(), [](const LauchpadItem& item) {
                       return std::holds_alternative<LauchpadItem::Folder>(item.content());
                   });
        }));
        QCOMPARE(Manager::decodeState(world.stateFile()).rootPages, store.rootPages());
    }

    void earlierFormatMovesToTheStateFile()
    {
        World world;
        world.writeStorageFile("launchpad_data.json", itemsJson("p1[a]"));
        world.writeStorageFile("hidden_apps.json", itemsJson("h"));
        {
            Manager first(world.environment());
            QCOMPARE(first.loadedFrom(), Manager::Source::savedFile);
        }
        Manager second(world.environment());
        QCOMPARE(second.loadedFrom(), Manager::Source::savedState);
        QCOMPARE(world.printed.last(), QString("LauchpadItemManager initialized from: saved state"));
        QCOMPARE(Outline::print(second.rootPages()), QString("p1[a]"));
        QCOMPARE(bundleIDs(second.hiddenApps()), QStringList{"h"});
        // The earlier files stay as they were.
        QVERIFY(QFile::exists(world.storage() + "/launchpad_data.json"));
        QVERIFY(QFile::exists(world.storage() + "/hidden_apps.json"));
    }

    // A FIFO, a device or a huge file in place of a storage file counts as a missing file: loading goes on with
    // the next source instead of blocking or filling memory.
    void hostileStorageFilesCountAsMissing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<test::HostileFile>("hostile");
        for (const char* file : {"launchpad_state.json", "launchpad_data.json", "hidden_apps.json"}) {
            for (const auto& [name, kind] : test::hostileFiles())
                QTest::addRow("%s, %s", file, name) << QString(file) << kind;
        }
    }
    void hostileStorageFilesCountAsMissing()
    {
        QFETCH(QString, file);
        QFETCH(test::HostileFile, hostile);
        TestClock clock;
        installDispatchClock(&clock);
        const auto uninstall = qScopeGuard([] { installDispatchClock(nullptr); });
        World world;
        world.systemDatabase = world.makeDatabase("system", "s1[a b]");
        world.scan = scanOf({"a", "b"});
        test::placeHostileFile(world.storage() + "/" + file, hostile);
        Manager store(world.environment());
        saveAgainAfterARetry(store, clock);
        QCOMPARE(Manager::sourceName(store.loadedFrom()), QString("macOS native database + apps"));
        QCOMPARE(Outline::print(store.rootPages()), QString("s1[a b]"));
        // A state file refused unread (over the read cap, not a regular file) is moved aside as it is, never
        // written over; the save then puts a state file of its own in its place.
        const QFileInfo aside(world.statePath() + ".unreadable");
        if (file != "launchpad_state.json") {
            QVERIFY(!aside.exists() && !aside.isSymLink());
            return;
        }
        const auto describe = [](const QFileInfo& info) {
            return info.isSymLink() ? "link to " + info.symLinkTarget()
                   : info.isDir()   ? QString("folder")
                   : info.isFile()  ? "file of " + QString::number(info.size())
                                    : QString(info.exists() ? "other" : "nothing");
        };
        test::placeHostileFile(world.dir.path() + "/expected", hostile);
        QCOMPARE(describe(aside), describe(QFileInfo(world.dir.path() + "/expected")));
        QVERIFY(QFileInfo(world.statePath()).isFile() && !QFileInfo(world.statePath()).isSymLink());
        QCOMPARE(Manager::decodeState(world.stateFile()).rootPages, store.rootPages());
    }

    // A save killed while it writes leaves its temporary file behind, and the next start removes it. Every file
    // that the writer cannot have made stays, whatever its name: the copies a user keeps beside the state file,
    // the copy of an unreadable state file, and what an earlier version's writer may have left under a name a
    // user could give a file too.
    void onlyLeftoversOfInterruptedSavesAreRemoved_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name :
             {"launchpad_state.json.backup", "launchpad_state.json.before", "launchpad_state.json.manual",
              "launchpad_state.json.old123", "launchpad_state.json.Ab12Cd", "launchpad_state.json.bak",
              "launchpad_state.json.unreadable", "launchpad_state.json~", ".launchpad_state.json.swp",
              ".launchpad_state.json.quillspan-partial-Ab12C", ".launchpad_state.json.quillspan-partial-Ab12Cd.bak",
              ".launchpad_data.json.quillspan-partial-Ab12Cd", "launchpad_data.json", "other.json.Ab12Cd"})
            QTest::newRow(name) << QString(name);
    }
    void onlyLeftoversOfInterruptedSavesAreRemoved()
    {
        QFETCH(QString, name);
        World world;
        world.writeState("p1[a]", {});
        const QByteArray saved = world.stateFile();
        world.writeStorageFile(name, "kept by the user");
        const QStringList leftovers = test::leftoversOfAKilledSave(
            world.storage(), [&] { writeFileAtomically(world.statePath(), QByteArray(1 << 20, ' ')); });
        QCOMPARE(world.stateFile(), saved);

        Manager store(world.environment());
        QCOMPARE(store.loadedFrom(), Manager::Source::savedState);
        QFile kept(world.storage() + "/" + name);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept by the user"));
        QCOMPARE(leftovers.size(), 1);
        QVERIFY(!QFileInfo::exists(world.storage() + "/" + leftovers.first()));
    }

    // Each refused state file is kept under a name of its own, the first free one of ".unreadable", "-1", "-2", ...:
    // a later refusal never replaces or removes an earlier copy, nor anything else that has such a name, whatever its
    // number. Each is told once, with why and where it was kept.
    void refusedStateFilesAreKeptUnderFreeNames_data()
    {
        QTest::addColumn<bool>("readable"); // the refused file is read (and copied) or refused unread (and moved)
        QTest::addColumn<QStringList>("taken");
        for (const bool readable : {true, false}) {
            const char* how = readable ? "damaged, copied" : "a folder, moved";
            QTest::addRow("%s", how) << readable << QStringList();
            QTest::addRow("%s, the highest number taken", how)
                << readable << QStringList{"launchpad_state.json.unreadable-999999999"};
            QTest::addRow("%s, names taken in between", how)
                << readable << QStringList{"launchpad_state.json.unreadable", "launchpad_state.json.unreadable-2"};
        }
    }
    void refusedStateFilesAreKeptUnderFreeNames()
    {
        QFETCH(bool, readable);
        QFETCH(QStringList, taken);
        TestClock clock;
        installDispatchClock(&clock);
        const auto uninstall = qScopeGuard([] { installDispatchClock(nullptr); });
        World world;
        world.scan = scanOf({"a"});
        for (const QString& name : taken)
            world.writeStorageFile(name, "kept by the user");
        const auto storageFile = [&world](const QString& name) {
            QFile file(world.storage() + "/" + name);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const auto refused = [](int n) { return "{damaged " + QByteArray::number(n); };
        constexpr int refusals = 5;
        QStringList expected; // the name each refusal's copy takes
        for (int number = 0; expected.size() < refusals; ++number) {
            const QString name = "launchpad_state.json.unreadable" + (number ? QString("-%1").arg(number) : QString());
            if (!taken.contains(name))
                expected << name;
        }

        for (int n = 0; n < refusals; ++n) {
            if (readable) {
                world.writeStorageFile("launchpad_state.json", refused(n));
            } else {
                QVERIFY(QFile::remove(world.statePath()) || n == 0);
                QVERIFY(QDir().mkpath(world.statePath()));
                world.writeStorageFile("launchpad_state.json/inside", refused(n));
            }
            world.printed.clear();
            Manager store(world.environment());
            saveAgainAfterARetry(store, clock);
            QCOMPARE(store.loadedFrom(), Manager::Source::appsOnly);
            QVERIFY(QFileInfo(world.statePath()).isFile());
            QCOMPARE(Manager::decodeState(world.stateFile()).rootPages, store.rootPages());
            const QString keptAt = world.storage() + "/" + expected[n];
            QCOMPARE(store.keptStateFile(), std::optional(Manager::KeptStateFile{keptAt, false}));
            const QStringList told = world.printed.filter("saved layout");
            QCOMPARE(told.size(), 1);
            QVERIFY2(told.front().startsWith(readable ? "❌ The saved layout could not be read (The given data was not valid JSON"
                                                      : "❌ The saved layout could not be read (it is not a regular file)")
                         && told.front().endsWith("; it was kept as " + keptAt),
                     qPrintable(told.front()));
        }
        for (const QString& name : taken)
            QCOMPARE(storageFile(name), QByteArray("kept by the user"));
        for (int n = 0; n < refusals; ++n)
            QCOMPARE(storageFile(readable ? expected[n] : expected[n] + "/inside"), refused(n));
        QStringList kept = expected + taken;
        kept.sort();
        QCOMPARE(QDir(world.storage()).entryList({"*.unreadable*"}, QDir::AllEntries | QDir::Hidden, QDir::Name),
                 kept);
    }

    // A state file that does not decode is written over only once it is kept whole: it is moved aside as it is, so a
    // disk too full for a copy of it (a process that may write no file past 1 MiB, a state file of 2 MiB) keeps it
    // all the same. Until it held still for a retry, nothing is kept or written; then it is kept, and the layout
    // built instead is written.
    void anUnreadableStateFileIsKeptWholeOnAFullDisk()
    {
        TestClock clock;
        installDispatchClock(&clock);
        const auto uninstall = qScopeGuard([] { installDispatchClock(nullptr); });
        World world;
        world.scan = scanOf({"a"});
        const QByteArray damaged = "{damaged" + QByteArray(2 << 20, ' ');
        world.writeStorageFile("launchpad_state.json", damaged);
        const QString stillBeingWritten = notKeptYet(world);

        test::FileSizeLimit fullDisk(1 << 20);
        QVERIFY(fullDisk.isSet());
        std::optional<Manager> store(std::in_place, world.environment());
        const auto destroy = qScopeGuard([&store] { store.reset(); });
        QCOMPARE(store->loadedFrom(), Manager::Source::appsOnly);
        QCOMPARE(Outline::print(store->rootPages()), QString("page-0[a]"));
        clock.runPending();
        QCOMPARE(store->saveFailure(), std::optional<QString>(stillBeingWritten));
        QVERIFY(store->saveFailedToWrite());
        QCOMPARE(outcomeOfASave(*store), stillBeingWritten);
        QCOMPARE(world.stateFile(), damaged);
        QCOMPARE(world.storageEntries(), QStringList{"launchpad_state.json"});
        QCOMPARE(world.writes.load(), 0);

        saveAgainAfterARetry(*store, clock);
        QCOMPARE(store->saveFailure(), std::nullopt);
        QCOMPARE(world.storageEntries(), QStringList({"launchpad_state.json", "launchpad_state.json.unreadable"}));
        QCOMPARE(world.storageFile("launchpad_state.json.unreadable"), damaged);
        QCOMPARE(Manager::decodeState(world.stateFile()).rootPages, store->rootPages());
        QCOMPARE(world.writes.load(), 1);
    }

    // One unreadable state file is kept once, whatever the starts, saves and retries: a copy of the same bytes kept
    // earlier is that file's copy, and a copy that has its name is kept, though its folder cannot be flushed. Here
    // the state file is a link to a damaged file on a read-only disk (every save fails after the copy, and each
    // start finds the same file again), or it lies in a folder the user may write in and enter but not list (whose
    // flush fails after every rename) on a disk where a few copies made again would leave no room.
    void anUnreadableStateFileIsKeptOnce_data()
    {
        QTest::addColumn<bool>("readOnlyTarget");
        QTest::newRow("a link into a read-only disk") << true;
        QTest::newRow("a folder not listed, on a small disk") << false;
    }
    void anUnreadableStateFileIsKeptOnce()
    {
        QFETCH(bool, readOnlyTarget);
        TestClock clock;
        installDispatchClock(&clock);
        const auto uninstall = qScopeGuard([] { installDispatchClock(nullptr); });
        World world;
        world.scan = scanOf({"a"});
        const QByteArray damaged = "{damaged" + QByteArray(3 << 19, ' ');
        test::SmallFileSystem disk(readOnlyTarget ? world.dir.path() + "/disk" : world.storage(), 4 << 20);
        if (!disk.problem().isEmpty())
            QSKIP(qPrintable(disk.problem()));
        std::optional<QString> reason; // of every save
        if (readOnlyTarget) {
            world.linkStateFileIntoReadOnlyDisk(disk, damaged);
            reason = "Could not write \"" + world.statePath() + "\": Read-only file system";
        } else {
            world.writeStorageFile("launchpad_state.json", damaged);
            QVERIFY(QFile::setPermissions(world.storage(), QFile::WriteOwner | QFile::ExeOwner));
        }
        const auto listable = [&world] {
            return QFile::setPermissions(world.storage(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        const auto listableAtTheEnd = qScopeGuard(listable);

        std::optional<Manager> store;
        const auto destroy = qScopeGuard([&store] { store.reset(); });
        for (int start = 0; start < 4; ++start) {
            {
                // The store's writer thread, made now, keeps to permission bits for good.
                const test::PermissionBitsHold hold;
                QVERIFY(hold.isSet() || ::geteuid() != 0);
                store.emplace(world.environment());
            }
            saveAgainAfterARetry(*store, clock);
            for (int save = 0; save < 3; ++save) {
                QCOMPARE(outcomeOfASave(*store), reason.value_or("saved"));
                clock.runPending();
                QCOMPARE(store->saveFailure(), reason);
            }
        }
        QVERIFY(listable());
        QCOMPARE(world.storageEntries(), QStringList({"launchpad_state.json", "launchpad_state.json.unreadable"}));
        QCOMPARE(world.storageFile("launchpad_state.json.unreadable"), damaged);
        if (readOnlyTarget)
            QCOMPARE(world.stateFile(), damaged);
        else
            QCOMPARE(Manager::decodeState(world.stateFile()).rootPages, store->rootPages());
    }

    // A layout the user puts back (a backup copied over the state file) while saves fail to keep the unreadable
    // state file aside, or to write after they kept it, is no unreadable file: the next try reads it again, takes
    // it in as the layout (shown, announced, no failure left to tell) and writes nothing over it, nor does a save of
    // a state made before it was taken in. Another file that does not decode either may be a copy still under way:
    // no try that finds it changed since the last look keeps it aside or writes over it; the first that finds it as
    // it was keeps it aside, then writes.
    void aLayoutPutBackWhileSavesFailIsTakenIn_data()
    {
        QTest::addColumn<bool>("keptAside"); // whether the save kept the unreadable file aside (and failed to write)
        QTest::addColumn<bool>("decodes");   // whether what the user puts back decodes
        for (const bool keptAside : {false, true}) {
            const char* how = keptAside ? "kept, not written (read-only disk)" : "not kept (full disk)";
            QTest::addRow("%s, a layout put back", how) << keptAside << true;
            QTest::addRow("%s, another damaged file put back", how) << keptAside << false;
        }
    }
    void aLayoutPutBackWhileSavesFailIsTakenIn()
    {
        QFETCH(bool, keptAside);
        QFETCH(bool, decodes);
        TestClock clock;
        installDispatchClock(&clock);
        const auto uninstall = qScopeGuard([] { installDispatchClock(nullptr); });
        World world;
        world.scan = scanOf({"a", "b", "c"});
        const QByteArray damaged = "{damaged" + QByteArray(2 << 20, ' ');
        const QByteArray putBack = decodes ? stateJson("backup[c b] more[a]", {}) : QByteArray("{also damaged");
        // The state file is the user's to write (a file of its own, in place of a link into a read-only disk).
        std::optional<test::SmallFileSystem> disk;
        std::optional<test::FileSizeLimit> fullDisk;
        if (keptAside) {
            disk.emplace(world.dir.path() + "/disk", 4 << 20);
            if (!disk->problem().isEmpty())
                QSKIP(qPrintable(disk->problem()));
            world.linkStateFileIntoReadOnlyDisk(*disk, damaged);
        } else {
            world.writeStorageFile("launchpad_state.json", damaged);
            fullDisk.emplace(1 << 20);
            QVERIFY(fullDisk->isSet());
        }
        std::optional<Manager> store(std::in_place, world.environment());
        const auto destroy = qScopeGuard([&store] { store.reset(); });
        clock.runPending();
        if (keptAside)
            saveAgainAfterARetry(*store, clock);
        QVERIFY(store->saveFailedToWrite());
        QCOMPARE(Outline::print(store->rootPages()), QString("page-0[a b c]"));

        if (keptAside) {
            QVERIFY(QFile::remove(world.statePath()));
        } else {
            fullDisk.reset();
        }
        world.writeStorageFile("launchpad_state.json", putBack);
        world.posts.clear();
        if (!decodes) {
            const QStringList keptBefore = world.storageEntries().filter("unreadable");
            QCOMPARE(outcomeOfASave(*store), notKeptYet(world));
            // Still growing at the next try.
            world.writeStorageFile("launchpad_state.json", putBack + " and more");
            QCOMPARE(outcomeOfASave(*store), notKeptYet(world));
            clock.runPending();
            QCOMPARE(store->saveFailure(), std::optional<QString>(notKeptYet(world)));
            QVERIFY(store->saveFailedToWrite());
            QCOMPARE(world.stateFile(), putBack + " and more");
            QCOMPARE(world.storageEntries().filter("unreadable"), keptBefore);

            // Held still since the last try, a retry ago.
            clock.advance(Manager::saveRetryDelay);
            store->saveCurrentState();
            clock.runPending();
            QCOMPARE(store->saveFailure(), std::nullopt);
            QCOMPARE(Manager::decodeState(world.stateFile()).rootPages, store->rootPages());
            const QString kept = keptAside ? "launchpad_state.json.unreadable-1" : "launchpad_state.json.unreadable";
            QCOMPARE(world.storageEntries().filter("unreadable"), keptBefore + QStringList{kept});
            QCOMPARE(world.storageFile(kept), putBack + " and more");
            QCOMPARE(store->keptStateFile(), std::optional(Manager::KeptStateFile{world.storage() + "/" + kept, false}));
            return;
        }
        store->saveCurrentState();
        // A change made before the store took the layout in, not by the user (a scan found an application), is older
        // than it: it is not written over it.
        store->applyDiscoveredApps(scanOf({"a", "b", "c", "d"}));
        store->saveCurrentState();
        QCOMPARE(world.stateFile(), putBack);
        world.posts.clear();
        clock.runPending();
        QCOMPARE(Outline::print(store->rootPages()), QString("backup[c b] more[a]"));
        QCOMPARE(store->loadedFrom(), Manager::Source::savedState);
        QCOMPARE(store->saveFailure(), std::nullopt);
        QVERIFY(!store->saveFailedToWrite());
        QCOMPARE(world.posts, QStringList({LaunchpadRootPagesDidChange, LaunchpadHiddenAppsDidChange}));
        QCOMPARE(world.printed.last(), QString("LauchpadItemManager read again from: saved state"));
        store->saveCurrentState();
        QCOMPARE(world.stateFile(), putBack);
        QCOMPARE(world.storageEntries().filter("unreadable"),
                 keptAside ? QStringList{"launchpad_state.json.unreadable"} : QStringList());
        if (keptAside)
            QCOMPARE(world.storageFile("launchpad_state.json.unreadable"), damaged);
        // The user's next change is written.
        store->updateRootPages(Outline::parse("backup[b c] more[a]"));
        store->saveCurrentState();
        QCOMPARE(Outline::print(Manager::decodeState(world.stateFile()).rootPages), QString("backup[b c] more[a]"));
    }

    // A save with nothing new writes nothing, the quit's included: not after the load, not after a write, not after a
    // refresh that found nothing new, and not after a change undone; the state file keeps the bytes it has.
    void aSaveWithNothingNewWritesNothing()
    {
        TestClock clock;
        installDispatchClock(&clock);
        const auto uninstall = qScopeGuard([] { installDispatchClock(nullptr); });
        World world;
        const QByteArray compact = LayoutJson::toDocument(
            QJsonObject{{"hiddenApps", QJsonArray()}, {"rootPages", LayoutJson::encode(Outline::parse("p1[b a]"))}},
            LayoutJson::Form::compact);
        world.writeStorageFile("launchpad_state.json", compact);
        std::optional<Manager> store(std::in_place, world.environment());
        const auto destroy = qScopeGuard([&store] { store.reset(); });
        store->saveCurrentState();
        store->scheduleInstalledAppsRefresh();
        clock.advance(Manager::installedAppsRefreshDelay + 0.1);
        waitForGlobalQueues();
        clock.runPending();
        store->saveCurrentState();
        QCOMPARE(world.writes.load(), 0);
        QCOMPARE(world.stateFile(), compact);

        store->updateRootPages(Outline::parse("p1[a b]"));
        store->saveCurrentState();
        QCOMPARE(world.writes.load(), 1);
        store->saveCurrentState();
        store->updateRootPages(Outline::parse("p1[b a]"));
        store->updateRootPages(Outline::parse("p1[a b]"));
        QCOMPARE(Outline::print(Manager::decodeState(world.stateFile()).rootPages), QString("p1[a b]"));
    }

    // A state file whose times, mode or links changed while it holds what the store last read or wrote there (a
    // touch, a chmod, a backup's hard link, a copy of the same layout over it) is that file still: a save with nothing
    // new writes nothing, and the next change is written at once, with nothing kept aside or read again.
    void aFileOnlyTouchedOrLinkedIsNoReplacement_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("touched") << "touch";
        QTest::newRow("chmod-ed") << "chmod";
        QTest::newRow("hard-linked") << "link";
        QTest::newRow("the same layout copied over it") << "copy";
    }
    void aFileOnlyTouchedOrLinkedIsNoReplacement()
    {
        QFETCH(QString, action);
        TestClock clock;
        installDispatchClock(&clock);
        const auto uninstall = qScopeGuard([] { installDispatchClock(nullptr); });
        World world;
        world.writeState("p1[a b c]", {});
        std::optional<Manager> store(std::in_place, world.environment());
        const auto destroy = qScopeGuard([&store] { store.reset(); });
        int links = 0;
        const auto actOnTheFile = [&] {
            const QByteArray path = QFile::encodeName(world.statePath());
            if (action == "touch")
                QCOMPARE(::utimensat(AT_FDCWD, path.constData(), nullptr, 0), 0);
            else if (action == "chmod")
                QCOMPARE(::chmod(path.constData(), 0640), 0);
            else if (action == "link")
                QCOMPARE(::link(path.constData(), QFile::encodeName(world.dir.path() + "/snapshot-" + QString::number(++links)).constData()), 0);
            else
                world.writeStorageFile("launchpad_state.json",
                                       Manager::encodeState(Manager::decodeState(world.stateFile())));
        };
        actOnTheFile();
        store->saveFinalState();
        QCOMPARE(world.writes.load(), 0);

        store.emplace(world.environment());
        actOnTheFile();
        store->updateRootPages(Outline::parse("p1[c b a]"));
        QCOMPARE(outcomeOfASave(*store), QString("saved"));
        actOnTheFile();
        store->updateRootPages(Outline::parse("p1[b c a]"));
        store->saveFinalState();
        clock.runPending();
        QCOMPARE(world.writes.load(), 2);
        QCOMPARE(Outline::print(Manager::decodeState(world.stateFile()).rootPages), QString("p1[b c a]"));
        QCOMPARE(world.storageEntries(), QStringList{"launchpad_state.json"});
        QCOMPARE(store->keptStateFile(), std::nullopt);
        QCOMPARE(store->saveFailure(), std::nullopt);
        QVERIFY(world.printed.filter("read again").isEmpty());
    }

    // An edit of the user's made while the state file could not be used (it could not be opened at the start, or a
    // copy of a layout was still coming in), or made as the store was about to take in a layout found there, is no
    // more dropped than one made while the file held the store's own layout: once the file can be used and holds
    // another layout, the user's layout is written and that file kept aside whole under a free name, and told.
    void anEditMadeWhileTheFileCouldNotBeUsedIsKept_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("the file could not be opened at the start") << "closed";
        QTest::newRow("a copy was coming in at the start") << "copying";
        QTest::newRow("a layout put there was about to be taken in") << "taking-in";
    }
    void anEditMadeWhileTheFileCouldNotBeUsedIsKept()
    {
        QFETCH(QString, way);
        TestClock clock;
        installDispatchClock(&clock);
        const auto uninstall = qScopeGuard([] { installDispatchClock(nullptr); });
        World world;
        world.scan = scanOf({"a", "b", "c"});
        const QByteArray restored = stateJson("backup[c a b]", {});
        std::optional<Manager> store;
        const auto destroy = qScopeGuard([&store] { store.reset(); });
        if (way == "closed") {
            world.writeStorageFile("launchpad_state.json", restored);
            QVERIFY(QFile::setPermissions(world.statePath(), QFileDevice::Permissions()));
            // The store's writer thread, made now, keeps to permission bits for good.
            const test::PermissionBitsHold hold;
            QVERIFY(hold.isSet() || ::geteuid() != 0);
            store.emplace(world.environment());
        } else if (way == "copying") {
            world.writeStorageFile("launchpad_state.json", restored.left(20));
            store.emplace(world.environment());
        } else {
            world.writeState("p1[a b c]", {});
            store.emplace(world.environment());
            world.writeStorageFile("launchpad_state.json", restored);
            // The save finds the layout put there, which the store takes in on the main thread's next turn.
            store->saveCurrentState();
        }
        if (way != "taking-in")
            clock.runPending();
        store->updateRootPages(Outline::parse("mine[b c a]"));
        if (way != "taking-in")
            QVERIFY(outcomeOfASave(*store) != QString("saved"));
        if (way == "closed")
            QVERIFY(QFile::setPermissions(world.statePath(), QFile::ReadOwner | QFile::WriteOwner));
        else if (way == "copying")
            world.writeStorageFile("launchpad_state.json", restored);
        world.printed.clear();
        if (way != "taking-in")
            store->saveCurrentState();
        clock.runPending();
        QCOMPARE(Outline::print(store->rootPages()), QString("mine[b c a]"));
        QCOMPARE(Outline::print(Manager::decodeState(world.stateFile()).rootPages), QString("mine[b c a]"));
        QCOMPARE(world.storageEntries(), QStringList({"launchpad_state.json", "launchpad_state.json.kept"}));
        QCOMPARE(world.storageFile("launchpad_state.json.kept"), restored);
        QCOMPARE(store->keptStateFile(),
                 std::optional(Manager::KeptStateFile{world.storage() + "/launchpad_state.json.kept", true}));
        QCOMPARE(store->saveFailure(), std::nullopt);
        QVERIFY(world.printed.filter("read again").isEmpty());
        QCOMPARE(world.printed.filter("kept as").size(), 1);
    }

    // A file that does not decode put in place of the state file (a cut copy) while nothing changed here does not
    // take what the store holds with it: it is moved aside under a free name, told, and the layout written; at the
    // quit's save at once (nothing is looked at after it), at another save once it held still for a retry.
    void anUndecodableFileIsMovedAsideAndTheLayoutWritten_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::addColumn<bool>("takenIn"); // the layout held is one put there from outside and taken in
        // The save that kept the file aside could not write the layout (a full disk): the place it emptied is still
        // the layout's, though nothing changed here since.
        QTest::addColumn<bool>("firstWriteFails");
        QTest::newRow("at the quit") << true << false << false;
        QTest::newRow("at a save") << false << false << false;
        QTest::newRow("at the quit, after a layout was taken in") << true << true << false;
        QTest::newRow("at the quit, after a save kept it aside but could not write") << true << false << true;
    }
    void anUndecodableFileIsMovedAsideAndTheLayoutWritten()
    {
        QFETCH(bool, quit);
        QFETCH(bool, takenIn);
        QFETCH(bool, firstWriteFails);
        TestClock clock;
        installDispatchClock(&clock);
        const auto uninstall = qScopeGuard([] { installDispatchClock(nullptr); });
        World world;
        world.writeState("p1[a b c]", {});
        std::optional<Manager> store(std::in_place, world.environment());
        const auto destroy = qScopeGuard([&store] { store.reset(); });
        store->updateRootPages(Outline::parse("p1[c a b]"));
        store->saveCurrentState();
        if (takenIn) {
            world.writeState("backup[b c a]", {});
            store->saveCurrentState();
            clock.runPending();
            QCOMPARE(Outline::print(store->rootPages()), QString("backup[b c a]"));
        }
        const QString held = Outline::print(store->rootPages());
        const QByteArray cut = world.stateFile().left(40);
        world.writeStorageFile("launchpad_state.json", cut);
        if (firstWriteFails) {
            world.failWrites = true;
            QCOMPARE(outcomeOfASave(*store), notKeptYet(world));
            clock.advance(Manager::saveRetryDelay);
            QVERIFY(outcomeOfASave(*store) != QStringLiteral("saved"));
            QCOMPARE(world.storageEntries(), QStringList{"launchpad_state.json.unreadable"});
            world.failWrites = false;
        }
        if (quit) {
            store->saveFinalState();
        } else {
            QCOMPARE(outcomeOfASave(*store), notKeptYet(world));
            clock.advance(Manager::saveRetryDelay);
            store->saveCurrentState();
        }
        clock.runPending();
        QCOMPARE(store->saveFailure(), std::nullopt);
        QCOMPARE(Outline::print(Manager::decodeState(world.stateFile()).rootPages), held);
        QCOMPARE(world.storageEntries(), QStringList({"launchpad_state.json", "launchpad_state.json.unreadable"}));
        QCOMPARE(world.storageFile("launchpad_state.json.unreadable"), cut);
        QCOMPARE(store->keptStateFile(),
                 std::optional(Manager::KeptStateFile{world.storage() + "/launchpad_state.json.unreadable", false}));
        QCOMPARE(world.printed.filter("kept as " + world.storage() + "/launchpad_state.json.unreadable").size(), 1);
    }

    // A layout put in place of the state file from outside while the store runs (copied over it, or a copy renamed
    // into place) is taken in when nothing changed here since the store last read or wrote the file: at the next
    // save (shown, announced, nothing written over it), or at the quit (nothing written). When the layout here
    // changed too, it is written, and the file found there, which decodes and so is whole, is kept aside under a free
    // name at once and told, at a save as at the quit: the layout here stays, and so does the one put there.
    void aLayoutPutInPlaceFromOutsideIsTakenInOrKeptAside_data()
    {
        QTest::addColumn<bool>("renamed");   // a copy renamed into place, or copied over the file
        QTest::addColumn<bool>("changedHere");
        QTest::addColumn<bool>("quit");      // the save is the quit's
        for (const bool renamed : {false, true}) {
            const char* how = renamed ? "renamed into place" : "copied over it";
            QTest::addRow("%s, nothing changed here", how) << renamed << false << false;
            QTest::addRow("%s, nothing changed here, at the quit", how) << renamed << false << true;
            QTest::addRow("%s, changed here too", how) << renamed << true << false;
            QTest::addRow("%s, changed here too, at the quit", how) << renamed << true << true;
        }
    }
    void aLayoutPutInPlaceFromOutsideIsTakenInOrKeptAside()
    {
        QFETCH(bool, renamed);
        QFETCH(bool, changedHere);
        QFETCH(bool, quit);
        TestClock clock;
        installDispatchClock(&clock);
        const auto uninstall = qScopeGuard([] { installDispatchClock(nullptr); });
        World world;
        world.scan = scanOf({"a", "b", "c"});
        world.writeState("p1[a b c]", {});
        std::optional<Manager> store(std::in_place, world.environment());
        const auto destroy = qScopeGuard([&store] { store.reset(); });
        // The store's own write, which the file's later replacement is measured against.
        store->updateRootPages(Outline::parse("p1[a c b]"));
        store->saveCurrentState();
        QCOMPARE(world.writes.load(), 1);

        const QByteArray backup = stateJson("backup[c b a]", {"z"});
        if (renamed) {
            world.writeStorageFile("backup.json", backup);
            QVERIFY(::rename(QFile::encodeName(world.storage() + "/backup.json").constData(),
                             QFile::encodeName(world.statePath()).constData()) == 0);
        } else {
            QFile file(world.statePath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(backup) == backup.size());
        }
        world.posts.clear();
        world.printed.clear();
        if (!changedHere) {
            if (quit)
                store->saveFinalState();
            else
                store->saveCurrentState();
            clock.runPending();
            QCOMPARE(world.stateFile(), backup);
            QCOMPARE(world.writes.load(), 1);
            QCOMPARE(world.storageEntries(), QStringList{"launchpad_state.json"});
            QCOMPARE(store->saveFailure(), std::nullopt);
            if (quit)
                return;
            QCOMPARE(Outline::print(store->rootPages()), QString("backup[c b a]"));
            QCOMPARE(bundleIDs(store->hiddenApps()), QStringList{"z"});
            QCOMPARE(world.posts, QStringList({LaunchpadRootPagesDidChange, LaunchpadHiddenAppsDidChange}));
            QCOMPARE(world.printed.last(), QString("LauchpadItemManager read again from: saved state"));
            // Written over by the next change only.
            store->saveCurrentState();
            QCOMPARE(world.writes.load(), 1);
            store->updateRootPages(Outline::parse("backup[a b c]"));
            store->saveFinalState();
            QCOMPARE(Outline::print(Manager::decodeState(world.stateFile()).rootPages), QString("backup[a b c]"));
            QCOMPARE(world.storageEntries(), QStringList{"launchpad_state.json"});
            return;
        }
        store->updateRootPages(Outline::parse("p1[b a c]"));
        if (quit)
            store->saveFinalState();
        else
            store->saveCurrentState();
        clock.runPending();
        QCOMPARE(store->saveFailure(), std::nullopt);
        QCOMPARE(Outline::print(store->rootPages()), QString("p1[b a c]"));
        QCOMPARE(Outline::print(Manager::decodeState(world.stateFile()).rootPages), QString("p1[b a c]"));
        QCOMPARE(world.storageEntries(), QStringList({"launchpad_state.json", "launchpad_state.json.kept"}));
        QCOMPARE(world.storageFile("launchpad_state.json.kept"), backup);
        QCOMPARE(store->keptStateFile(),
                 std::optional(Manager::KeptStateFile{world.storage() + "/launchpad_state.json.kept", true}));
        QCOMPARE(world.printed.filter("kept as"),
                 QStringList{"❌ The layout file was replaced while the layout was changed here too; the file found "
                             "there was kept as " + world.storage() + "/launchpad_state.json.kept"});
    }

    // A state file being written when the store starts (a backup copied in a piece at a time through one open file)
    // is not cut: the load's read is no look, and only two looks a retry apart that find it the same count it as
    // holding still. It is then moved aside, not copied, so what the copy writes after goes into the kept file and
    // the whole backup ends under the kept name; the layout built instead is written in its place. The kept file is
    // looked at again while it changes: once whole, it is told as a layout kept, not as one that could not be read.
    void aStateFileBeingWrittenAtTheStartIsKeptWhole()
    {
        TestClock clock;
        installDispatchClock(&clock);
        const auto uninstall = qScopeGuard([] { installDispatchClock(nullptr); });
        World world;
        world.scan = scanOf({"a", "b"});
        const QByteArray backup = stateJson("backup[b a]", {});
        QDir().mkpath(world.storage());
        QFile copy(world.statePath());
        QVERIFY(copy.open(QIODevice::WriteOnly) && copy.write(backup.left(10)) == 10 && copy.flush());

        std::optional<Manager> store(std::in_place, world.environment());
        const auto destroy = qScopeGuard([&store] { store.reset(); });
        QCOMPARE(store->loadedFrom(), Manager::Source::appsOnly);
        clock.runPending();
        QCOMPARE(store->saveFailure(), std::optional<QString>(notKeptYet(world)));
        QVERIFY(store->saveFailedToWrite());
        // The next piece comes just before the retry.
        clock.advance(Manager::saveRetryDelay - 0.5);
        QVERIFY(copy.write(backup.mid(10, 10)) == 10 && copy.flush());
        clock.advance(0.5);
        QCOMPARE(outcomeOfASave(*store), notKeptYet(world));
        QCOMPARE(world.storageEntries(), QStringList{"launchpad_state.json"});
        // A pause longer than a retry.
        clock.advance(Manager::saveRetryDelay);
        store->saveCurrentState();
        clock.runPending();
        QCOMPARE(store->saveFailure(), std::nullopt);
        QCOMPARE(store->keptStateFile(),
                 std::optional(Manager::KeptStateFile{world.storage() + "/launchpad_state.json.unreadable", false}));
        QCOMPARE(Manager::decodeState(world.stateFile()).rootPages, store->rootPages());
        // The rest of the backup, after a pause of a few looks.
        const QString kept = world.storage() + "/launchpad_state.json.unreadable";
        for (int look = 0; look < 3; ++look) {
            clock.advance(Manager::saveRetryDelay);
            waitForGlobalQueues();
            clock.runPending();
        }
        QCOMPARE(store->keptStateFile(), std::optional(Manager::KeptStateFile{kept, false}));
        QVERIFY(copy.write(backup.mid(20)) == backup.size() - 20);
        copy.close();
        QCOMPARE(world.storageFile("launchpad_state.json.unreadable"), backup);
        QCOMPARE(world.storageEntries(), QStringList({"launchpad_state.json", "launchpad_state.json.unreadable"}));
        world.posts.clear();
        clock.advance(Manager::saveRetryDelay);
        waitForGlobalQueues();
        clock.runPending();
        QCOMPARE(store->keptStateFile(), std::optional(Manager::KeptStateFile{kept, true}));
        QCOMPARE(world.printed.filter("kept as " + kept).size(), 2);
        QVERIFY2(world.printed.last().endsWith("it holds a layout, which can be put back in place of the saved one"),
                 qPrintable(world.printed.last()));
    }

    // A state file that cannot be opened (another owner's permissions) is not one that was read and refused: it stays
    // where it is, untouched, while the store shows the layout it could build. It is told (on standard error once, and
    // as the reason every save fails: nothing is written over it, and the saves are tried again), a save that finds
    // it readable again takes it in as the layout, and the next start reads it.
    void aStateFileThatCannotBeOpenedStaysAndIsReadAgain()
    {
        TestClock clock;
        installDispatchClock(&clock);
        const auto uninstall = qScopeGuard([] { installDispatchClock(nullptr); });
        World world;
        world.systemDatabase = world.makeDatabase("system", "s1[a]");
        world.scan = scanOf({"a", "b"});
        world.writeState("p1[b a]", {});
        const QByteArray saved = world.stateFile();
        const QString reason = "Could not read \"" + world.statePath() + "\": Permission denied";
        const auto closed = [&world] { return QFile::setPermissions(world.statePath(), QFileDevice::Permissions()); };
        const auto opened = [&world] {
            return QFile::setPermissions(world.statePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
                                                                | QFile::WriteUser);
        };
        // A start while it cannot be opened; the store's writer thread keeps to permission bits for good.
        const auto start = [&](std::optional<Manager>& store) {
            const test::PermissionBitsHold hold;
            QVERIFY(hold.isSet() || ::geteuid() != 0);
            store.emplace(world.environment());
        };
        QVERIFY(closed());
        std::optional<Manager> store;
        const auto destroy = qScopeGuard([&store] { store.reset(); });
        start(store);
        QCOMPARE(store->loadedFrom(), Manager::Source::nativeDatabase);
        QCOMPARE(Outline::print(store->rootPages()), QString("s1[a b]"));
        clock.runPending();
        QCOMPARE(store->saveFailure(), std::optional<QString>(reason));
        QVERIFY(store->saveFailedToWrite());
        for (int attempt = 0; attempt < 2; ++attempt)
            QCOMPARE(outcomeOfASave(*store), reason);
        QCOMPARE(world.errors, QStringList{reason + ". It stays as it is, and the layout is not saved over it."});
        QCOMPARE(world.storageEntries(), QStringList{"launchpad_state.json"});
        struct stat mode {};
        QCOMPARE(::stat(QFile::encodeName(world.statePath()).constData(), &mode), 0);
        QCOMPARE(mode.st_mode & 07777, 0u);
        QCOMPARE(world.stateFile(), saved);

        // The next start, when it can be opened again.
        store.reset();
        QVERIFY(opened());
        store.emplace(world.environment());
        QCOMPARE(store->loadedFrom(), Manager::Source::savedState);
        QCOMPARE(Outline::print(store->rootPages()), QString("p1[b a]"));

        // A save that finds it readable again.
        store.reset();
        QVERIFY(closed());
        start(store);
        QCOMPARE(Outline::print(store->rootPages()), QString("s1[a b]"));
        QVERIFY(opened());
        world.posts.clear();
        store->saveCurrentState();
        clock.runPending();
        QCOMPARE(Outline::print(store->rootPages()), QString("p1[b a]"));
        QCOMPARE(store->saveFailure(), std::nullopt);
        QVERIFY(world.posts.contains(LaunchpadRootPagesDidChange));
        QCOMPARE(world.stateFile(), saved);
        QCOMPARE(world.storageEntries(), QStringList{"launchpad_state.json"});
    }

    // The largest layout a state file can hold is written and read back; one byte more is refused by the writer
    // (the file on disk stays as it was) rather than written for the next start to refuse. A layout that large is
    // written compact: its pretty form would pass the read cap.
    void theLargestLayoutIsWrittenAndReadBack()
    {
        const qint64 cap = OutsideFile::sizeCap(OutsideFile::Kind::layout);
        // An application with a large bookmark and a title of the right length fills the compact form to the cap
        // exactly; the pretty form is larger.
        const Items small = appItems({"a", "b", "c"});
        const auto layout = [&](qsizetype titleLength, qsizetype bookmarkBytes) {
            return Items{LauchpadItem(
                "p1", std::nullopt,
                LauchpadItem::Page{{LauchpadItem("f", std::nullopt,
                                                 LauchpadItem::Folder{{LauchpadItem("fp", std::nullopt,
                                                                                    LauchpadItem::Page{small})}}),
                                    Outline::appItem("big", QString(titleLength, 'x'),
                                                     QByteArray(bookmarkBytes, 'b'))}})};
        };
        const auto compactSize = [](const Items& pages) {
            QJsonObject root;
            root.insert("hiddenApps", QJsonArray());
            root.insert("rootPages", LayoutJson::encode(pages));
            return qint64(LayoutJson::toDocument(root, LayoutJson::Form::compact).size());
        };
        const qint64 base = compactSize(layout(1, 3));
        // Base64 takes 4 bytes per 3; the title makes up the rest to the last byte.
        const qsizetype bookmark = qsizetype((cap - base - 16) / 4 * 3);
        const qsizetype title = qsizetype(1 + cap - compactSize(layout(1, bookmark)));
        const Items largest = layout(title, bookmark);
        QCOMPARE(compactSize(largest), cap);

        World world;
        world.writeState("p0[a]", {});
        {
            Manager store(world.environment());
            store.updateRootPages(largest);
            store.saveCurrentState();
            QCOMPARE(QFileInfo(world.statePath()).size(), cap);
        }
        {
            Manager store(world.environment());
            QCOMPARE(store.loadedFrom(), Manager::Source::savedState);
            QVERIFY(store.rootPages() == largest);
            store.updateRootPages(layout(title + 1, bookmark));
            QVERIFY_THROWS_EXCEPTION(LayoutJson::Error, store.saveCurrentState());
        }
        Manager store(world.environment());
        QCOMPARE(store.loadedFrom(), Manager::Source::savedState);
        QVERIFY(store.rootPages() == largest);
    }

    void failedSaveDuringLoadIsDropped()
    {
        World world;
        world.failWrites = true;
        world.scan = scanOf({"a"});
        Manager store(world.environment());
        QCOMPARE(Outline::print(store.rootPages()), QString("page-0[a]"));
        QVERIFY(!QFile::exists(world.statePath()));
    }

    void indexHoldsTheLastItemOfAnID()
    {
        World world;
        // A page that shares its id with an application (the store holds no application twice).
        world.writeState("p1[a f{fp[b]}] b[c]", {});
        Manager store(world.environment());
        const LauchpadItem* b = store.itemWithID("b");
        QVERIFY(b);
        QCOMPARE(b, &store.rootPages()[1]);
        QVERIFY(store.itemWithID("fp"));
        QVERIFY(!store.itemWithID("nothing"));
        store.updateRootPages(Outline::parse("p9[c]"));
        QVERIFY(!store.itemWithID("b"));
        QVERIFY(store.itemWithID("p9"));
    }

    // The store holds each application and each folder once, whichever way a layout comes in: the first place
    // is kept, every later copy dropped and logged; what a later copy of a folder holds alone stays where it was.
    void repeatedItemsAreNeverTakenIn_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("dropped");
        for (const char* way : {"edit", "state file", "import"}) {
            QTest::addRow("%s: an application twice", way) << way << "p1[s a] p2[s]" << "p1[s a]" << 1;
            QTest::addRow("%s: an application in a folder and on a page", way)
                << way << "p1[f{fp[s b]}] p2[c s]" << "p1[f{fp[s b]}] p2[c]" << 1;
            QTest::addRow("%s: a folder twice", way)
                << way << "p1[a f{fp[b c]}] p2[f{fp[b d]} e]" << "p1[a f{fp[b c]}] p2[d e]" << 2;
            QTest::addRow("%s: nothing repeats", way)
                << way << "p1[a f{fp[b]}] p2[c]" << "p1[a f{fp[b]}] p2[c]" << 0;
        }
    }
    void repeatedItemsAreNeverTakenIn()
    {
        QFETCH(QString, way);
        QFETCH(QString, layout);
        QFETCH(QString, kept);
        QFETCH(int, dropped);
        World world; // no applications scanned: the import's merge adds and prunes nothing
        if (way == "state file")
            world.writeState(layout, {});
        else
            world.writeState("p0[a b c d e s]", {});
        Manager store(world.environment());
        if (way == "edit")
            store.updateRootPages(Outline::parse(layout));
        else if (way == "import")
            store.importLayout(world.makeDatabase("requested", layout));
        QCOMPARE(Outline::print(store.rootPages()), kept);
        const QStringList logged = world.printed.filter("more than once");
        QCOMPARE(logged.size(), dropped);
        if (dropped)
            QVERIFY2(logged.join('\n').contains(layout.contains("f{fp[b d]}") ? "the folder \"f\""
                                                                              : "the application \"s\""),
                     qPrintable(logged.join('\n')));
        // Nor is such a layout ever saved: a state file that repeats an item is replaced at the start.
        QCOMPARE(Outline::print(Manager::decodeState(world.stateFile()).rootPages),
                 way == "edit" ? QString("p0[a b c d e s]") : kept);
        store.saveCurrentState();
        QCOMPARE(Outline::print(Manager::decodeState(world.stateFile()).rootPages), kept);
    }

    // ---- edits ----

    void updateRootPagesFiltersAndPostsWithoutSaving_data()
    {
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no hidden apps") << QStringList() << "p1[] p2[a f1{fp1[h]}]";
        QTest::newRow("a hidden app") << QStringList{"h"} << "p2[a]";
    }
    void updateRootPagesFiltersAndPostsWithoutSaving()
    {
        QFETCH(QStringList, hidden);
        QFETCH(QString, expected);
        World world;
        world.writeState("p0[x]", hidden);
        Manager store(world.environment());
        store.updateRootPages(Outline::parse("p1[] p2[a f1{fp1[h]}]"));
        QCOMPARE(Outline::print(store.rootPages()), expected);
        QCOMPARE(world.posts, QStringList{LaunchpadRootPagesDidChange});
        QCOMPARE(world.writes.load(), 0);
        store.saveCurrentState();
        QCOMPARE(Outline::print(Manager::decodeState(world.stateFile()).rootPages), expected);
    }

    void hideApp_data()
    {
        QTest::addColumn<QString>("pages");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QString>("expectedPages");
        QTest::addColumn<QStringList>("expectedHidden");
        QTest::newRow("every copy goes, emptied folder and page too")
            << "p1[a f1{fp1[a]} b] p2[a]" << QStringList() << "p1[b]" << QStringList{"a"};
        QTest::newRow("already hidden: one entry, at the end")
            << "p1[b]" << QStringList{"a", "c", "a"} << "p1[b]" << QStringList{"c", "a"};
        QTest::newRow("not in the layout") << "p1[b]" << QStringList{"c"} << "p1[b]" << QStringList{"c", "a"};
    }
    void hideApp()
    {
        QFETCH(QString, pages);
        QFETCH(QStringList, hidden);
        QFETCH(QString, expectedPages);
        QFETCH(QStringList, expectedHidden);
        World world;
        world.writeState(pages, hidden);
        Manager store(world.environment());
        const LauchpadItem item = Outline::appItem("a", "Newest title");
        store.hideApp(item);
        QCOMPARE(Outline::print(store.rootPages()), expectedPages);
        QCOMPARE(bundleIDs(store.hiddenApps()), expectedHidden);
        QCOMPARE(store.hiddenApps().back(), item);
        QCOMPARE(world.posts, QStringList({LaunchpadRootPagesDidChange, LaunchpadHiddenAppsDidChange}));
        const Manager::SavedState saved = Manager::decodeState(world.stateFile());
        QCOMPARE(saved.rootPages, store.rootPages());
        QCOMPARE(saved.hiddenApps, store.hiddenApps());
        QVERIFY(!store.itemWithID("a"));
    }

    void hidingSomethingElseDoesNothing_data()
    {
        QTest::addColumn<QString>("outline");
        QTest::newRow("folder") << "f1{fp1[a]}";
        QTest::newRow("placeholder") << "_";
        QTest::newRow("page") << "p1[a]";
    }
    void hidingSomethingElseDoesNothing()
    {
        QFETCH(QString, outline);
        World world;
        world.writeState("p1[a f1{fp1[b]}]", {});
        Manager store(world.environment());
        store.hideApp(Outline::parse(outline).front());
        QCOMPARE(Outline::print(store.rootPages()), QString("p1[a f1{fp1[b]}]"));
        QVERIFY(store.hiddenApps().empty());
        QVERIFY(world.posts.isEmpty());
        QCOMPARE(world.writes.load(), 0);
    }

    void unhideApp_data()
    {
        QTest::addColumn<QString>("pages");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QString>("expectedPages");
        QTest::addColumn<QString>("newPageTitle");
        QTest::addColumn<QStringList>("expectedHidden");
        QTest::newRow("back onto the last page") << "p1[x] p2[y]" << QStringList{"a", "c"} << "p1[x] p2[y a]" << ""
                                                 << QStringList{"c"};
        QTest::newRow("into an empty layout") << "" << QStringList{"a"} << "page-0[a]" << "Page 1" << QStringList();
        QTest::newRow("last root is not a page")
            << "p1[x] ? f9{fp[y]}" << QStringList{"a"} << "p1[x] ? f9{fp[y]} page-3[a]" << "Page 4" << QStringList();
        QTest::newRow("every hidden entry of it goes")
            << "p1[x]" << QStringList{"a", "c", "a"} << "p1[x a]" << "" << QStringList{"c"};
        QTest::newRow("a copy in a page nested in a page does not count")
            << "p1[x[a] y]" << QStringList{"a"} << "p1[x[a] y a]" << "" << QStringList();
    }
    void unhideApp()
    {
        QFETCH(QString, pages);
        QFETCH(QStringList, hidden);
        QFETCH(QString, expectedPages);
        QFETCH(QString, newPageTitle);
        QFETCH(QStringList, expectedHidden);
        World world;
        world.writeState(pages, hidden);
        Manager store(world.environment());
        store.unhideApp("a");
        QCOMPARE(Outline::print(store.rootPages()), expectedPages);
        if (!newPageTitle.isEmpty())
            QCOMPARE(store.rootPages().back().title(), std::optional<QString>(newPageTitle));
        QCOMPARE(bundleIDs(store.hiddenApps()), expectedHidden);
        QCOMPARE(world.posts, QStringList({LaunchpadRootPagesDidChange, LaunchpadHiddenAppsDidChange}));
        QCOMPARE(Manager::decodeState(world.stateFile()).rootPages, store.rootPages());
        QVERIFY(store.itemWithID("a"));
    }

    void unhidingWhatIsNotHiddenDoesNothing()
    {
        World world;
        world.writeState("p1[a]", {"c"});
        Manager store(world.environment());
        store.unhideApp("a");
        QCOMPARE(Outline::print(store.rootPages()), QString("p1[a]"));
        QCOMPARE(bundleIDs(store.hiddenApps()), QStringList{"c"});
        QVERIFY(world.posts.isEmpty());
        QCOMPARE(world.writes.load(), 0);
    }

    // An import whose save fails changes nothing, and neither does a hide whose layout the encoder refuses; a hide or
    // an unhide whose save fails to write is kept, as every edit the launcher shows as made: announced, reported as a
    // failure to write (so saves are tried again), and written by the next save that can.
    void failedSaveChangesNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("kept");
        QTest::newRow("hide") << "hide" << true;
        QTest::newRow("unhide") << "unhide" << true;
        QTest::newRow("hide refused by the encoder") << "hide-unencodable" << false;
        QTest::newRow("import") << "import" << false;
        QTest::newRow("import of the shipped database") << "import-default" << false;
    }
    void failedSaveChangesNothing()
    {
        QFETCH(QString, operation);
        QFETCH(bool, kept);
        TestClock clock;
        installDispatchClock(&clock);
        const auto uninstall = qScopeGuard([] { installDispatchClock(nullptr); });
        World world;
        world.writeState("p1[a b]", {"h"});
        world.resources.insert("db-en", world.makeDatabase("db-en", "d1[n]"));
        world.scan = scanOf({"a", "b", "h", "n"});
        Manager store(world.environment());
        const Items pagesBefore = store.rootPages();
        const Items hiddenBefore = store.hiddenApps();
        const QByteArray fileBefore = world.stateFile();
        world.failWrites = true;

        if (operation == "hide") {
            store.hideApp(Outline::appItem("a"));
        } else if (operation == "unhide") {
            store.unhideApp("h");
        } else if (operation == "hide-unencodable") {
            world.failWrites = false;
            QVERIFY_THROWS_EXCEPTION(LayoutJson::Error,
                                     store.hideApp(LauchpadItem("a", "a", LauchpadItem::AppInfo{"com.example.a", qQNaN(), {}})));
        } else if (operation == "import")
            QVERIFY_THROWS_EXCEPTION(Manager::StateFileError, store.importLayout(world.makeDatabase("other", "o[a]")));
        else
            QVERIFY_THROWS_EXCEPTION(Manager::StateFileError, store.importLayout());

        clock.runPending();
        if (kept) {
            QCOMPARE(world.stateFile(), fileBefore);
            QVERIFY(store.saveFailedToWrite());
            QCOMPARE(world.posts, QStringList({LaunchpadRootPagesDidChange, LaunchpadHiddenAppsDidChange}));
            const QString printed = Outline::print(store.rootPages());
            QCOMPARE(printed, QString(operation == "hide" ? "p1[b]" : "p1[a b h]"));
            world.failWrites = false;
            store.saveCurrentState();
            clock.runPending();
            QCOMPARE(store.saveFailure(), std::nullopt);
            QCOMPARE(Outline::print(Manager::decodeState(world.stateFile()).rootPages), printed);
            QCOMPARE(bundleIDs(Manager::decodeState(world.stateFile()).hiddenApps),
                     operation == "hide" ? QStringList({"h", "a"}) : QStringList());
            return;
        }
        QCOMPARE(store.rootPages(), pagesBefore);
        QCOMPARE(store.hiddenApps(), hiddenBefore);
        QVERIFY(store.itemWithID("a"));
        QCOMPARE(world.stateFile(), fileBefore);
        QVERIFY(world.posts.isEmpty());
    }

    // Every save, whoever makes it and on whatever thread, reports to the store's one save status, on the main
    // thread: saves that keep failing (here the storage folder was replaced by a file: the file system refuses for
    // its own reason) are announced once, with that reason, and the next save that writes ends it.
    void saveStatusFollowsTheWrites_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("save") << "save";
        QTest::newRow("save on a worker") << "worker";
        QTest::newRow("hide") << "hide";
        QTest::newRow("unhide") << "unhide";
        QTest::newRow("import") << "import";
    }
    void saveStatusFollowsTheWrites()
    {
        QFETCH(QString, operation);
        TestClock clock;
        installDispatchClock(&clock);
        const auto uninstall = qScopeGuard([] { installDispatchClock(nullptr); });
        World world;
        world.writeState("p1[a b]", {"h"});
        world.resources.insert("db-en", world.makeDatabase("db-en", "d1[n]"));
        world.scan = scanOf({"a", "b", "h", "n"});
        std::optional<Manager> store(std::in_place, world.environment());
        const auto destroy = qScopeGuard([&store] { store.reset(); });
        QStringList statuses; // at each announcement: the failure, or "saved"
        world.center.addObserver(LaunchpadSaveStatusDidChange, &*store, nullptr, [&](const Notification&) {
            QVERIFY(onMainThread());
            statuses << store->saveFailure().value_or(QStringLiteral("saved"));
        });
        const auto save = [&] {
            if (operation == "save")
                store->saveCurrentState();
            else if (operation == "worker")
                std::async(std::launch::async, [&] { store->saveCurrentState(); }).get();
            else if (operation == "hide")
                store->hideApp(Outline::appItem("a"));
            else if (operation == "unhide")
                store->unhideApp("h");
            else
                store->importLayout();
        };

        // Something new for a plain save to write.
        if (operation == "save" || operation == "worker")
            store->updateRootPages(Outline::parse("p1[b a]"));
        test::FolderTakenByFile storage(world.storage());
        QVERIFY(storage.isTaken());
        // A hide or an unhide is kept though its save fails (and the launcher's retry is a plain save).
        const bool kept = operation == "hide" || operation == "unhide";
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (kept && attempt == 0)
                save();
            else if (kept)
                QVERIFY_THROWS_EXCEPTION(Manager::StateFileError, store->saveCurrentState());
            else
                QVERIFY_THROWS_EXCEPTION(Manager::StateFileError, save());
        }
        QVERIFY(statuses.isEmpty()); // told on the main thread's next turn
        clock.runPending();
        QCOMPARE(statuses.size(), 1);
        QVERIFY2(statuses[0].endsWith(QStringLiteral(": Not a directory")), qPrintable(statuses[0]));
        QCOMPARE(store->saveFailure(), std::optional<QString>(statuses[0]));
        QVERIFY(store->saveFailedToWrite());

        QVERIFY(storage.restore());
        kept ? store->saveCurrentState() : save();
        clock.runPending();
        QCOMPARE(statuses.size(), 2);
        QCOMPARE(statuses[1], QStringLiteral("saved"));
        QCOMPARE(store->saveFailure(), std::nullopt);
        QVERIFY(!store->saveFailedToWrite());

        // A layout that cannot be encoded fails with the encoder's reason, but not to write: no retry can help.
        store->updateRootPages({LauchpadItem("p9", std::nullopt,
                                             LauchpadItem::Page{{LauchpadItem(
                                                 "u", "u", LauchpadItem::AppInfo{"com.example.u", qQNaN(), {}})}})});
        QVERIFY_THROWS_EXCEPTION(LayoutJson::Error, store->saveCurrentState());
        clock.runPending();
        QCOMPARE(statuses.size(), 3);
        QVERIFY2(statuses[2].startsWith(QStringLiteral("The modification date is not a finite number.")),
                 qPrintable(statuses[2]));
        QVERIFY(!store->saveFailedToWrite());
    }

    // The quit's save is the last: its failure is told as one that no later try follows, and no save after it
    // writes the state file, from any thread, even with the folder back, so what the quit tells stays true.
    void nothingIsSavedAfterTheFinalSave()
    {
        TestClock clock;
        installDispatchClock(&clock);
        const auto uninstall = qScopeGuard([] { installDispatchClock(nullptr); });
        World world;
        world.writeState("p1[a b]", {});
        world.scan = scanOf({"a", "b"});
        std::optional<Manager> store(std::in_place, world.environment());
        const auto destroy = qScopeGuard([&store] { store.reset(); });
        test::FolderTakenByFile storage(world.storage());
        QVERIFY(storage.isTaken());
        store->updateRootPages(Outline::parse("p1[b a]"));
        QVERIFY_THROWS_EXCEPTION(Manager::StateFileError, store->saveFinalState());
        clock.runPending();
        QVERIFY(store->saveFailure());
        QVERIFY(!store->saveFailedToWrite());

        QVERIFY(storage.restore());
        store->saveCurrentState();
        std::async(std::launch::async, [&] { store->saveCurrentState(); }).get();
        store->saveFinalState();
        clock.runPending();
        QVERIFY(!QFile::exists(world.storage() + QStringLiteral("/launchpad_state.json")));
        QVERIFY(store->saveFailure());
    }

    void importLayout_data()
    {
        QTest::addColumn<QString>("request"); // "", a database outline, "unreadable" or "same-as-shipped"
        QTest::addColumn<QString>("shipped"); // database outline, "" (no resource) or "unreadable"
        QTest::addColumn<QString>("error");   // start of the expected error message, or empty
        QTest::addColumn<bool>("fromShipped");
        QTest::addColumn<QString>("pages");
        QTest::newRow("shipped database") << "" << "d1[b h x]" << "" << true << "d1[b a]";
        QTest::newRow("no shipped database") << "" << "" << "Database file not found" << false << "";
        QTest::newRow("requested database") << "r1[a h z] r2[b]" << "d1[x]" << "" << false << "r1[a] r2[b]";
        QTest::newRow("unreadable request falls back to the shipped one")
            << "unreadable" << "d1[b]" << "" << true << "d1[b a]";
        QTest::newRow("unreadable request, no shipped database")
            << "unreadable" << "" << "unable to open database file" << false << "";
        QTest::newRow("unreadable request that is the shipped database")
            << "same-as-shipped" << "unreadable" << "items: file is not a database" << false << "";
        QTest::newRow("unreadable request and unreadable shipped database: the second error")
            << "unreadable" << "unreadable" << "items: file is not a database" << false << "";
    }
    void importLayout()
    {
        QFETCH(QString, request);
        QFETCH(QString, shipped);
        QFETCH(QString, error);
        QFETCH(bool, fromShipped);
        QFETCH(QString, pages);
        World world;
        world.writeState("old[a b]", {"h"});
        world.scan = scanOf({"a", "b", "h"});
        QString shippedPath;
        if (shipped == "unreadable") {
            shippedPath = world.dir.path() + "/databases/db-en";
            QDir().mkpath(QFileInfo(shippedPath).absolutePath());
            QFile garbage(shippedPath);
            QVERIFY(garbage.open(QIODevice::WriteOnly));
            garbage.write("SQLite format 2 garbage");
        } else if (!shipped.isEmpty()) {
            shippedPath = world.makeDatabase("db-en", shipped);
        }
        if (!shippedPath.isEmpty())
            world.resources.insert("db-en", shippedPath);
        std::optional<QString> path;
        if (request == "unreadable")
            path = world.dir.path() + "/databases/absent";
        else if (request == "same-as-shipped")
            path = world.dir.path() + "/databases/./db-en";
        else if (!request.isEmpty())
            path = world.makeDatabase("requested", request);

        Manager store(world.environment());
        const QByteArray fileBefore = world.stateFile();
        if (!error.isEmpty()) {
            try {
                store.importLayout(path);
                QFAIL("the import did not fail");
            } catch (const std::exception& e) {
                QVERIFY2(QString::fromUtf8(e.what()).startsWith(error), e.what());
            }
            QCOMPARE(Outline::print(store.rootPages()), QString("old[a b]"));
            QCOMPARE(world.stateFile(), fileBefore);
            QVERIFY(world.posts.isEmpty());
            return;
        }
        const auto from = store.importLayout(path);
        QCOMPARE(from == Manager::ImportedFrom::bundledDatabase, fromShipped);
        QCOMPARE(Outline::print(store.rootPages()), pages);
        QCOMPARE(bundleIDs(store.hiddenApps()), QStringList{"h"});
        QCOMPARE(world.posts, QStringList{LaunchpadRootPagesDidChange});
        QCOMPARE(world.scans.load(), 1);
        QCOMPARE(Manager::decodeState(world.stateFile()).rootPages, store.rootPages());
    }

    // ---- discovery in the store ----

    void applyDiscoveredAppsAlwaysPostsAndNeverSaves()
    {
        World world;
        world.writeState("p1[a b]", {"h"});
        Manager store(world.environment());
        store.applyDiscoveredApps(scanOf({"a", "b"}));
        QCOMPARE(Outline::print(store.rootPages()), QString("p1[a b]"));
        store.applyDiscoveredApps(scanOf({"a", "h", "n"}));
        QCOMPARE(Outline::print(store.rootPages()), QString("p1[a n]"));
        QCOMPARE(world.posts, QStringList(2, LaunchpadRootPagesDidChange));
        QCOMPARE(world.writes.load(), 0);
    }

    void refreshFoldsRequestsIntoOneScan()
    {
        RefreshingWorld refreshing("p1[a]", {"a", "n"});
        World& world = refreshing.world;
        Manager& store = *refreshing.store;

        store.scheduleInstalledAppsRefresh();
        refreshing.clock.advance(0.4);
        store.scheduleInstalledAppsRefresh();
        refreshing.clock.advance(0.4);
        store.scheduleInstalledAppsRefresh();
        refreshing.run(4.9);
        QCOMPARE(world.scans.load(), 0);
        refreshing.run(0.2);
        QCOMPARE(world.scans.load(), 1);
        QCOMPARE(world.posts, QStringList{LaunchpadRootPagesDidChange});
        QVERIFY(world.allPostsOnMain);
        QCOMPARE(Outline::print(store.rootPages()), QString("p1[a n]"));
        QCOMPARE(world.writes.load(), 0);
        // The next save of any kind writes what the refresh brought in.
        store.saveCurrentState();
        QCOMPARE(Outline::print(Manager::decodeState(world.stateFile()).rootPages), QString("p1[a n]"));
    }

    // A refresh that finds the applications of the last merge skips the merge (nothing could change) but is
    // announced as every refresh is, also when it finds the same bundles it could not read; an edit since, a
    // different list, an application found at another bundle or an unreadable folder merge again.
    void refreshThatFindsNothingNewKeepsTheLayoutAndIsAnnounced()
    {
        RefreshingWorld refreshing("p1[a b]", {"a", "b"});
        World& world = refreshing.world;
        Manager& store = *refreshing.store;
        const auto refresh = [&] {
            store.scheduleInstalledAppsRefresh();
            refreshing.run(5.1);
        };
        refresh();
        QCOMPARE(world.posts.size(), 1);
        refresh();
        QCOMPARE(world.scans.load(), 2);
        QCOMPARE(world.posts.size(), 2);
        QCOMPARE(Outline::print(store.rootPages()), QString("p1[a b]"));

        store.updateRootPages(Outline::parse("p1[a]"));
        refresh();
        QCOMPARE(Outline::print(store.rootPages()), QString("p1[a b]"));
        QCOMPARE(world.posts.size(), 4);
        refresh();
        QCOMPARE(Outline::print(store.rootPages()), QString("p1[a b]"));
        QCOMPARE(world.posts.size(), 5);

        world.scan = scanOf({"a", "b", "n"});
        refresh();
        QCOMPARE(Outline::print(store.rootPages()), QString("p1[a b n]"));
        QCOMPARE(world.posts.size(), 6);

        // A bundle the scan could not read, the same one again: the layout the last merge left stays as it is
        // (a merge would build it anew).
        world.scan.unreadBundles = {"/Applications/Broken.app"};
        refresh();
        const LauchpadItem* const merged = &store.rootPages().front();
        refresh();
        QCOMPARE(&store.rootPages().front(), merged);
        QCOMPARE(Outline::print(store.rootPages()), QString("p1[a b n]"));
        QCOMPARE(world.posts.size(), 8);

        // An application moved (the same list, another bundle): its item is tied to the bundle where it is now.
        world.scan.unreadBundles.clear();
        refresh();
        world.scan.apps[1].bookmark = "bookmark-b-moved";
        refresh();
        QCOMPARE(store.itemWithID("b")->appInfo()->bookmark, QByteArray("bookmark-b-moved"));

        world.scan = scanOf({"a", "b", "n"}, {"/Applications/Locked"});
        refresh();
        refresh();
        QCOMPARE(world.posts, QStringList(12, LaunchpadRootPagesDidChange));
        QCOMPARE(world.writes.load(), 0);
    }

    void refreshOfAStoreThatIsGoneDoesNothing()
    {
        TestClock clock;
        installDispatchClock(&clock);
        World world;
        world.writeState("p1[a]", {});
        {
            Manager store(world.environment());
            store.scheduleInstalledAppsRefresh();
        }
        clock.advance(6);
        waitForGlobalQueues();
        clock.runPending();
        QCOMPARE(world.scans.load(), 0);
        QVERIFY(world.posts.isEmpty());
        installDispatchClock(nullptr);
    }

    // ---- threads ----

    void saveRacingEditsLeavesTheNewestStateOnDisk()
    {
        World world;
        world.writeState("p1[a b c]", {});
        Manager store(world.environment());
        std::atomic<bool> stop{false};
        std::atomic<int> saves{0};
        std::thread saver([&] {
            while (!stop) {
                store.saveCurrentState();
                ++saves;
            }
        });
        for (int round = 0; round < 40; ++round) {
            store.hideApp(Outline::appItem(round % 2 ? "a" : "b"));
            store.updateRootPages(Outline::parse(QStringLiteral("p1[c r%1]").arg(round)));
            store.unhideApp(round % 2 ? "a" : "b");
        }
        while (saves < 3)
            QThread::yieldCurrentThread();
        stop = true;
        saver.join();
        const Manager::SavedState saved = Manager::decodeState(world.stateFile());
        QCOMPARE(saved.rootPages, store.rootPages());
        QCOMPARE(saved.hiddenApps, store.hiddenApps());
        QVERIFY(world.allPostsOnMain);
    }

    void postsFromAnotherThreadArriveOnTheMainThread()
    {
        World world;
        world.writeState("p1[a]", {});
        Manager store(world.environment());
        std::thread worker([&] { store.updateRootPages(Outline::parse("p1[a b]")); });
        worker.join();
        QVERIFY(world.posts.isEmpty());
        QTRY_COMPARE(world.posts, QStringList{LaunchpadRootPagesDidChange});
        QVERIFY(world.allPostsOnMain);
    }

    void sharedMayBeAskedForDuringItsOwnCreation()
    {
        const LauchpadItemManager* seenDuringLoad = nullptr;
        int calls = 0;
        const auto token = NotificationCenter::defaultCenter().addObserver(
            LaunchpadRootPagesDidChange, nullptr, nullptr, [&](const Notification& note) {
                ++calls;
                seenDuringLoad = &Manager::shared();
                QCOMPARE(note.sender, static_cast<const void*>(seenDuringLoad));
            });
        Manager& store = Manager::shared();
        NotificationCenter::defaultCenter().removeObserver(token);
        QCOMPARE(calls, 1); // the isolated system has no state file: the layout is built and merged
        QCOMPARE(seenDuringLoad, &store);
        QCOMPARE(&Manager::shared(), &store);
        QVERIFY(QFile::exists(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                              "/Quillspan/launchpad_state.json"));
    }
};

QUILLSPAN_TEST_MAIN(TestLauchpadItemManager)
#include "tst_LauchpadItemManager.moc"

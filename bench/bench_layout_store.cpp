// The layout store's budgets, reported as figures: loading from a state file of 500, 2,000 and 8,000 applications
// (read, decode, hidden filter, index) beside reading the file and parsing it with QJsonDocument (goal: at most
// twice that), a scan of 2,000 and 10,000 application bundles among 5,000 other files (full, and a refresh over
// the cache of the scan before it), the merge of 2,000 items with 500 scanned applications, and the encode and
// atomic write of the state file.

#include "AppBundleFixture.h"
#include "BenchMain.h"

#include "model/LauchpadItemManager.h"
#include "platform/Bookmark.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>

using namespace quill;

namespace {

LauchpadItem app(int n)
{
    const QString id = QStringLiteral("com.example.app%1").arg(n);
    const QByteArray bookmark = Bookmark::create(QDir::tempPath()).value_or(QByteArray(96, 'b'));
    return LauchpadItem(id, QStringLiteral("Application %1").arg(n), LauchpadItem::AppInfo{id, 700000000.25 + n, bookmark});
}

// Root pages of 75 applications and 5 folders of 5 applications each: `apps` applications (a multiple of 100),
// one folder for every 20 of them. The default, 2,000 applications on 20 pages.
std::vector<LauchpadItem> bigLayout(int apps = 2000)
{
    std::vector<LauchpadItem> pages;
    int n = 0;
    for (int p = 0; p < apps / 100; ++p) {
        std::vector<LauchpadItem> items;
        for (int i = 0; i < 75; ++i)
            items.push_back(app(n++));
        for (int f = 0; f < 5; ++f) {
            std::vector<LauchpadItem> inside;
            for (int i = 0; i < 5; ++i)
                inside.push_back(app(n++));
            LauchpadItem page(QStringLiteral("folder-%1-%2-page-0").arg(p).arg(f), QStringLiteral("Page 1"),
                              LauchpadItem::Page{std::move(inside)});
            items.emplace_back(QStringLiteral("folder-%1-%2").arg(p).arg(f), QStringLiteral("Folder"),
                               LauchpadItem::Folder{{std::move(page)}});
        }
        pages.emplace_back(QStringLiteral("page-%1").arg(p), QStringLiteral("Page %1").arg(p + 1),
                           LauchpadItem::Page{std::move(items)});
    }
    return pages;
}

std::size_t applicationsIn(const LauchpadItem& item)
{
    std::size_t count = item.appInfo() ? 1 : 0;
    if (const auto* children = item.children())
        for (const LauchpadItem& child : *children)
            count += applicationsIn(child);
    return count;
}

struct StoreFolder {
    QTemporaryDir dir;
    NotificationCenter center;

    LauchpadItemManager::Environment environment()
    {
        LauchpadItemManager::Environment env;
        env.storageDirectory = dir.path();
        env.preferredLanguages = {QStringLiteral("en")};
        env.resourcePath = [](const QString&) { return QString(); };
        env.discoverApps = [] { return DiscoveredApps{}; };
        env.writeFile = writeFileAtomically;
        env.notificationCenter = &center;
        env.printLine = [](const QString&) {};
        return env;
    }
};

void BM_DecodeAndIndexStateFile(benchmark::State& state)
{
    const int apps = int(state.range(0));
    StoreFolder folder;
    const QString path = folder.dir.path() + QStringLiteral("/launchpad_state.json");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(LauchpadItemManager::encodeState({bigLayout(apps), {app(apps + 1), app(apps + 2)}}));
    file.close();
    const QString last = QStringLiteral("com.example.app%1").arg(apps - 1);
    // Both sides keep what they made until their time is taken: the figures are the load, not the clean-up.
    std::optional<LauchpadItemManager> store;
    std::optional<QJsonDocument> document;
    bench::Paired paired(bench::Timing::cpu);
    for (auto _ : state) {
        paired.work(state, [&] { store.emplace(folder.environment()); });
        if (store->loadedFrom() != LauchpadItemManager::Source::savedState || !store->itemWithID(last))
            state.SkipWithError("the store did not load the state file");
        store.reset();
        paired.baseline([&] {
            QFile bare(path);
            bare.open(QIODevice::ReadOnly);
            document = QJsonDocument::fromJson(bare.readAll());
        });
        document.reset();
    }
    paired.report(state, bench::Statistic::median);
    bench::goalRatioAtMost(state, 2);
}
BENCHMARK(BM_DecodeAndIndexStateFile)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseManualTime();

// `bundles` application bundles in 25 groups among 5,000 other files, made once per size for the process.
QString scanRoot(int bundles)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> made;
    auto& dir = made[bundles];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        const QString root = dir->path() + QStringLiteral("/Applications");
        for (int n = 0; n < bundles; ++n) {
            test::AppBundleFixture bundle;
            bundle.fileName = QStringLiteral("App %1").arg(n);
            bundle.bundleIdentifier = QStringLiteral("com.example.app%1").arg(n);
            bundle.bundleName = bundle.fileName;
            bundle.binaryInfoPlist = n % 2;
            if (n % 5 == 0)
                bundle.localizedDisplayNames.insert(QStringLiteral("en"), QStringLiteral("Localized %1").arg(n));
            bundle.writeTo(root + QStringLiteral("/Group %1").arg(n % 25));
        }
        for (int n = 0; n < 5000; ++n) {
            const QString sub = root + QStringLiteral("/Documents %1/Sub %2").arg(n % 50).arg(n % 7);
            QDir().mkpath(sub);
            QFile file(sub + QStringLiteral("/file-%1.txt").arg(n));
            file.open(QIODevice::WriteOnly);
            file.write("x");
        }
    }
    return dir->path();
}

// The scan of `bundles` applications: read in full (the first start's and the import's scan; goal: under 0.1 ms
// a bundle, half of a first start's budget), or over the cache of a scan before it with nothing changed (the
// refresh's, once every 10 s while the launcher is shown; goal: under 0.8 % of a core, 8 us a bundle, so that the
// launcher idles under 1 %), beside the full scan.
void BM_ScanApplications(benchmark::State& state)
{
    const int bundles = int(state.range(0));
    const bool unchanged = state.range(1) != 0;
    const QString dir = scanRoot(bundles);
    DiscoveryOptions options;
    options.roots = {dir + QStringLiteral("/Applications"), dir + QStringLiteral("/home/Applications"),
                     dir + QStringLiteral("/System")};
    options.preferredLanguages = {QStringLiteral("en")};
    DiscoveryCache cache;
    discoverInstalledApps(options, &cache);
    bench::Paired paired(bench::Timing::cpu);
    for (auto _ : state) {
        DiscoveredApps scan;
        if (unchanged) {
            paired.work(state, [&] { scan = discoverInstalledApps(options, &cache); });
            paired.baseline([&] { benchmark::DoNotOptimize(discoverInstalledApps(options)); });
        } else {
            paired.work(state, [&] { scan = discoverInstalledApps(options); });
        }
        if (scan.apps.size() != std::size_t(bundles) || (unchanged && !scan.changedBundleIDs.isEmpty()))
            state.SkipWithError("the scan did not find every bundle, or found a change");
    }
    paired.report(state, bench::Statistic::median);
    bench::goalUnderMs(state, bundles * (unchanged ? 0.008 : 0.1));
}
BENCHMARK(BM_ScanApplications)
    ->ArgNames({"bundles", "unchanged"})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The merge of a scan into 2,000 items: one that holds 400 of them and 100 new applications (the other 1,600 of
// the layout are pruned), and the refresh's usual case, a scan of the 2,000 the layout holds and nothing new.
// Goal: under 5 ms (median CPU time).
void BM_MergeLayout(benchmark::State& state)
{
    const bool nothingNew = state.range(0) != 0;
    const std::vector<LauchpadItem> layout = bigLayout();
    DiscoveredApps scan;
    for (int n = nothingNew ? 0 : 1600; n < (nothingNew ? 2000 : 2100); ++n) {
        const QString id = QStringLiteral("com.example.app%1").arg(n);
        scan.apps.push_back(DiscoveredApp{QStringLiteral("Application %1").arg(n), id, QString(), 0, "bm"});
    }
    const std::vector<LauchpadItem> hidden = {app(1700)};
    std::vector<LauchpadItem> merged;
    bench::Paired paired(bench::Timing::cpu);
    for (auto _ : state)
        paired.work(state, [&] { merged = LauchpadItemManager::mergeLayout(layout, hidden, scan); });
    paired.report(state, bench::Statistic::median);
    // Nothing new: every page stays (less the hidden one); else the 400 kept and 100 new on the last page.
    std::size_t apps = 0;
    for (const LauchpadItem& page : merged)
        apps += applicationsIn(page);
    if (apps != (nothingNew ? 1999u : 499u))
        state.SkipWithError("the merge did not keep and add what it should");
    bench::goalUnderMs(state, 5);
}
BENCHMARK(BM_MergeLayout)->ArgName("nothingNew")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EncodeAndWriteStateFile(benchmark::State& state)
{
    StoreFolder folder;
    LauchpadItemManager store(folder.environment());
    store.updateRootPages(bigLayout());
    for (auto _ : state)
        store.saveCurrentState();
    QFile written(folder.dir.path() + QStringLiteral("/launchpad_state.json"));
    if (!written.open(QIODevice::ReadOnly) || !written.readAll().contains("com.example.app1999"))
        state.SkipWithError("the state file does not hold the layout");
}
BENCHMARK(BM_EncodeAndWriteStateFile)->Unit(benchmark::kMillisecond);

} // namespace

QUILLSPAN_BENCH_MAIN()

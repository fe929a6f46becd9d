// Layout items: JSON encode of a 2,000-item layout; decode of 500, 2,000 and 8,000 items beside the bare
// QJsonDocument parse of the same text (goal: at most twice the parse); reading a 2,000-row Launchpad database.

#include "BenchMain.h"
#include "LaunchpadDatabaseBuilder.h"
#include "model/LaunchpadDatabase.h"
#include "model/LayoutJson.h"

#include <QJsonDocument>
#include <QTemporaryDir>

using namespace quill;
using Item = LauchpadItem;

namespace {

Item app(int n)
{
    const QString bundleID = QStringLiteral("com.example.app%1").arg(n);
    return Item(bundleID, QStringLiteral("Application %1").arg(n),
                Item::AppInfo{bundleID, 7.0e8 + n * 0.25, QByteArray(180, char('a' + n % 26))});
}

// About `count` items: pages of 35 entries, every seventh entry a folder holding one page of six applications.
std::vector<Item> layout(int count)
{
    std::vector<Item> pages;
    int made = 0;
    while (made < count) {
        std::vector<Item> entries;
        for (int slot = 0; slot < 35 && made < count; ++slot) {
            if (slot % 7 == 6) {
                std::vector<Item> inside;
                for (int i = 0; i < 6; ++i)
                    inside.push_back(app(made++));
                const QString id = QStringLiteral("folder-%1").arg(made);
                entries.push_back(Item(id, QStringLiteral("Folder"),
                                       Item::Folder{{Item(id + QStringLiteral("-page-0"), QStringLiteral("Page 1"),
                                                          Item::Page{std::move(inside)})}}));
                made += 2;
            } else {
                entries.push_back(app(made++));
            }
        }
        pages.push_back(Item(QStringLiteral("page-%1").arg(pages.size()), std::nullopt,
                             Item::Page{std::move(entries)}));
    }
    return pages;
}

void BM_EncodeLayout(benchmark::State& state)
{
    const std::vector<Item> pages = layout(int(state.range(0)));
    QByteArray document;
    for (auto _ : state)
        document = LayoutJson::toDocument(LayoutJson::encode(pages));
    if (!document.contains("com.example.app1999"))
        state.SkipWithError("the document lacks the last application");
}
BENCHMARK(BM_EncodeLayout)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_DecodeLayout(benchmark::State& state)
{
    const std::vector<Item> pages = layout(int(state.range(0)));
    const QByteArray text = LayoutJson::toDocument(LayoutJson::encode(pages));
    if (LayoutJson::readDocument(text) != pages) {
        state.SkipWithError("the decoded layout differs from the encoded one");
        return;
    }
    // Both sides keep what they made until their time is taken: the figures are the decode, not the clean-up.
    std::vector<Item> decoded;
    QJsonDocument document;
    bench::Paired paired(bench::Timing::cpu);
    for (auto _ : state) {
        paired.work(state, [&] { decoded = LayoutJson::readDocument(text); });
        decoded.clear();
        paired.baseline([&] { document = QJsonDocument::fromJson(text); });
        document = QJsonDocument();
    }
    paired.report(state, bench::Statistic::median);
    bench::goalRatioAtMost(state, 2);
}
BENCHMARK(BM_DecodeLayout)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ReadLaunchpadDatabase(benchmark::State& state)
{
    // A root page holding pages of 30 applications each, up to the given number of items rows.
    const int rows = int(state.range(0));
    test::LaunchpadDatabaseBuilder builder;
    builder.itemRow({1, QStringLiteral("ROOTPAGE"), 0, 1, 0, 0});
    qint64 page = 0;
    for (qint64 rowid = 2, ordering = 0; rowid <= rows; ++rowid) {
        if (page == 0 || ordering == 30) {
            page = rowid;
            ordering = 0;
            builder.itemRow({rowid, QVariant(), 0, 3, 1, rowid});
            builder.groupRow({rowid, QVariant(), QStringLiteral("Page %1").arg(rowid)});
            continue;
        }
        builder.itemRow({rowid, QStringLiteral("uuid-%1").arg(rowid), 0, 4, page, ordering++});
        builder.appRow({rowid, QStringLiteral("App %1").arg(rowid), QStringLiteral("com.example.app%1").arg(rowid),
                        QVariant(), QVariant(), 7.0e8, QByteArray(180, 'b')});
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("db"));
    if (const QString error = builder.write(path); !error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    std::vector<LauchpadItem> pages;
    for (auto _ : state)
        pages = readLaunchpadDatabase(path);
    // Every row but the root's and the pages' is an application: 1,999 rows, a page row before every 30.
    std::size_t apps = 0;
    for (const LauchpadItem& page : pages)
        apps += page.children() ? page.children()->size() : 0;
    if (apps != std::size_t(rows - 1 - (rows - 2 + 30) / 31))
        state.SkipWithError("the database did not give every application");
    state.counters["apps"] = double(apps);
}
BENCHMARK(BM_ReadLaunchpadDatabase)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

QUILLSPAN_BENCH_MAIN()

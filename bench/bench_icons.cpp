// Decoding application icons as the launcher's preload does: 300 bundles, each icon file holding representations
// from 32 to 1024 pixels, decoded for 96 points at scale 2 and redrawn into exact bitmaps, on 1 and 2 threads,
// timed in wall-clock and process CPU time. Every icon is checked: a decoder that falls back to the generic icon
// must not look fast.

#include "AppBundleFixture.h"
#include "IcnsFixture.h"

#include "platform/ui/Images.h"
#include "platform/ui/Workspace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace quill;

namespace {

constexpr int appCount = 300;
constexpr double points = 96;
constexpr double scale = 2;

// The bundles, made once per process.
const QStringList& bundles()
{
    static QTemporaryDir folder;
    static const QStringList paths = [] {
        QStringList result;
        const QByteArray icon = test::icnsFile({{32, Qt::red},
                                                {64, Qt::green},
                                                {128, Qt::blue},
                                                {256, Qt::cyan},
                                                {512, Qt::magenta},
                                                {1024, Qt::yellow}});
        for (int i = 0; i < appCount; ++i) {
            test::AppBundleFixture fixture;
            fixture.fileName = QStringLiteral("App %1").arg(i);
            fixture.bundleIdentifier = QStringLiteral("org.example.app%1").arg(i);
            fixture.extraInfo.insert(QStringLiteral("CFBundleIconFile"), QStringLiteral("AppIcon"));
            const QString path = fixture.writeTo(folder.path());
            QFile file(path + QStringLiteral("/Contents/Resources/AppIcon.icns"));
            QDir().mkpath(path + QStringLiteral("/Contents/Resources"));
            if (file.open(QIODevice::WriteOnly))
                file.write(icon);
            result << path;
        }
        return result;
    }();
    return paths;
}

// The icon drawn for the launcher; null when the decoder did not give the file's 256-pixel (cyan)
// representation, the smallest one at least 192 pixels wide, decoded at the 192 pixels it is drawn at.
QImage drawIcon(Workspace& workspace, const QString& path)
{
    const int pixels = int(std::ceil(points * scale));
    const QImage decoded = workspace.iconForFile(path, pixels);
    if (decoded.width() != pixels || decoded.pixelColor(pixels / 2, pixels / 2) != QColor(Qt::cyan))
        return {};
    const QImage drawn = Images::renderAtScale(decoded, QSizeF(points, points), scale, Images::PixelRounding::Up);
    return drawn.width() == pixels ? drawn : QImage();
}

void BM_DecodeIcons(benchmark::State& state)
{
    const QStringList& paths = bundles();
    const int threadCount = int(state.range(0));
    SystemWorkspace workspace(QDBusConnection(QStringLiteral("none")));
    std::atomic<int> wrong = 0;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back([&, t] {
                for (int i = t; i < paths.size(); i += threadCount)
                    if (drawIcon(workspace, paths[i]).isNull())
                        ++wrong;
            });
        for (auto& thread : threads)
            thread.join();
    }
    if (wrong > 0)
        state.SkipWithError("an icon was not decoded from its file");
    state.SetItemsProcessed(state.iterations() * paths.size());
}
BENCHMARK(BM_DecodeIcons)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace

BENCHMARK_MAIN();

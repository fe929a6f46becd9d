// The application shell's budgets, reported as figures over system roots of 500, 2,000 and 8,000 application
// bundles:
// - a cold start to the first painted frame of the launcher (a new process that builds the stores, the delegate
//   and the window and shows it; the fixed one-second delay of the first show is left out), in the child's CPU
//   time (every thread), beside a bare Qt program that opens a frameless QGraphicsView with the first page's 35
//   icons decoded: a later start, which reads its state file and, the onboarding completed on the start before,
//   opens no onboarding window (goal at 500: at most 1.5 times the bare program), and a first start, which reads
//   the shipped layout, scans every bundle and opens the onboarding window too (goal at 8,000: under 2 s, and at
//   most 4.5 times the 2,000 figure, so the start grows linearly); the child's resident memory right after that
//   frame (goal at 8,000, first start: under 150 MB). The child reports its figures and leaves at once, without
//   tearing down: its icon workers may still be painting, and the exit is not part of the start;
// - the launcher shown and left alone at 2,000 and 8,000 applications: its CPU time a second once the first refresh
//   after the start has caught up (goal: under 0.5 % and 1 % of a core), with the window of that first refresh,
//   which reads every bundle, reported beside it;
// - a warm toggle at 500 and 8,000 applications: from a reopen request to show the hidden launcher to its first
//   painted frame on a real window (a virtual X display with a window manager), beside a bare Qt program's window
//   of the first page's icons from its show to its first frame on the same display (goal: under one frame,
//   16.7 ms, at 500; under two, 33.3 ms, at 8,000);
// - a second start: from the start of a new process of the program, while the launcher runs hidden, to the
//   running launcher's first painted frame, beside a bare program (no Qt) that connects to the same socket, sends
//   the same message and exits (goal: under 50 ms).
// Each process runs in a home and system root of its own.

#include "AppBundleFixture.h"
#include "BenchMain.h"
#include "VirtualDisplay.h"

#include "app/AppDelegate.h"
#include "app/MainWindowController.h"
#include "app/ReopenChannel.h"
#include "launcher/LaunchpadViewController.h"
#include "model/ConfigurationManager.h"
#include "platform/UserDefaults.h"
#include "platform/ui/ScreenDisplayLinks.h"
#include "views/LaunchpadWindow.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

using namespace quill;

namespace {

// Runs the event loop until `widget` has painted once; false after 10 s without.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    bool wait()
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_painted && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        m_widget->removeEventFilter(this);
        return m_painted;
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            m_widget->removeEventFilter(this);
            // The frame is painted when the event has been handled.
            QCoreApplication::sendEvent(m_widget, event);
            m_painted = true;
            return true;
        }
        return false;
    }

private:
    QWidget* m_widget;
    bool m_painted = false;
};

// A home, XDG folders and a system root with `applications` application bundles.
struct World {
    QTemporaryDir dir;
    explicit World(int applications)
    {
        const QString root = dir.path() + QStringLiteral("/root");
        for (const char* sub : {"home/.config", "home/.local/share", "home/.cache", "runtime"})
            QDir().mkpath(dir.path() + QLatin1Char('/') + QLatin1String(sub));
        for (int i = 0; i < applications; ++i) {
            test::AppBundleFixture bundle;
            bundle.fileName = QStringLiteral("Application %1").arg(i);
            bundle.bundleIdentifier = QStringLiteral("com.example.bench.app%1").arg(i);
            bundle.bundleName = bundle.fileName;
            bundle.iconFile = QStringLiteral("AppIcon.png");
            bundle.iconColor = QColor::fromHsv(i * 7 % 360, 160, 220);
            bundle.iconSize = 256;
            bundle.writeTo(root + QStringLiteral("/Applications"));
        }
    }
    // A home as on the first start: no state file, no settings.
    void clearHome() const
    {
        QDir(dir.path() + QStringLiteral("/home")).removeRecursively();
        for (const char* sub : {"home/.config", "home/.local/share", "home/.cache"})
            QDir().mkpath(dir.path() + QLatin1Char('/') + QLatin1String(sub));
    }
    void exportTo(QProcessEnvironment& environment) const
    {
        environment.insert(QStringLiteral("HOME"), dir.path() + QStringLiteral("/home"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/home/.config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/home/.local/share"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.path() + QStringLiteral("/home/.cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path() + QStringLiteral("/runtime"));
        environment.insert(QStringLiteral("QUILLSPAN_SYSTEM_ROOT"), dir.path() + QStringLiteral("/root"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
};

// The world of `applications` bundles, made once per process.
World& world(int applications)
{
    static std::map<int, std::unique_ptr<World>> made;
    auto& instance = made[applications];
    if (!instance)
        instance = std::make_unique<World>(applications);
    return *instance;
}

// What a child measured: its CPU time (every thread), resident memory and, left idle, the CPU time of the
// settling window that holds its first refresh.
struct ChildFigures {
    double cpuMs = 0;
    double rssMb = 0;
    double firstRefreshMs = 0;
};

// Reports the figures of this process on standard output (`cpuMs`, the resident memory, `firstRefreshMs`) and
// leaves at once with `code`: nothing is torn down, so work still running on other threads (icon workers
// painting) cannot trip over a QApplication going away.
[[noreturn]] void reportAndLeave(int code, double cpuMs, double firstRefreshMs = 0)
{
    long rssKb = 0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                rssKb = line.mid(6).trimmed().split(' ').front().toLong();
    }
    std::printf("%.3f %ld %.3f\n", cpuMs, rssKb, firstRefreshMs);
    std::fflush(stdout);
    std::_Exit(code);
}

constexpr int kIdleSeconds = 30;
// The first refresh after a start reads every bundle in full (a start from the state file scans nothing, so the
// refresh's cache is empty): it is the start's catch-up, 6 s after the show, and runs inside this window.
constexpr int kFirstRefreshSeconds = 10;

// Runs the event loop for `ms` milliseconds.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// What a launcher child does once its first frame is painted.
enum class AfterFirstFrame {
    report,             // reports its CPU time until that frame
    completeOnboarding, // completes the onboarding as the user does with its last button, so that the next start
                        // in this home is a later start as people have it: straight to the launcher
    idle,               // stays shown and reports its idle CPU time
};

// The launcher as the program starts it, shown at once; the event loop runs until its first frame is painted.
// Then, by `after`: the CPU time until that first frame; or, left alone, shown: after 3 s to settle (its icons
// drawn) and the window of the first refresh, the CPU time of the next 30 s, in milliseconds a second (10 is 1 %
// of a core), with that of the first refresh's window beside it.
[[noreturn]] void launcher(AfterFirstFrame after)
{
    installScreenDisplayLinks();
    AppDelegate delegate(AppDelegate::Services::standard(nullptr), false);
    delegate.applicationDidFinishLaunching();
    MainWindowController* window = delegate.mainWindowController();
    FirstPaint painted(window->window()->viewport());
    window->showWindow();
    if (!painted.wait())
        reportAndLeave(1, 0);
    const double firstFrame = bench::processCpuMilliseconds();
    if (after == AfterFirstFrame::completeOnboarding) {
        ConfigurationManager& settings = ConfigurationManager::shared();
        settings.hasCompletedOnboarding.assign(true);
        reportAndLeave(UserDefaults::standard().synchronize() ? 0 : 1, firstFrame);
    }
    if (after == AfterFirstFrame::report)
        reportAndLeave(0, firstFrame);
    runFor(3000);
    const double settled = bench::processCpuMilliseconds();
    runFor(kFirstRefreshSeconds * 1000);
    const double start = bench::processCpuMilliseconds();
    runFor(kIdleSeconds * 1000);
    reportAndLeave(window->isWindowVisible() ? 0 : 1, (bench::processCpuMilliseconds() - start) / kIdleSeconds,
                   (start - settled) / kFirstRefreshSeconds);
}

constexpr int kFirstPage = 35;

// The bare Qt program's picture: the first page's icons (35), decoded and scaled as pixmap items; the number of
// icons found.
int addFirstPage(QGraphicsScene& scene)
{
    QDirIterator icons(qEnvironmentVariable("QUILLSPAN_SYSTEM_ROOT") + QStringLiteral("/Applications"),
                       {QStringLiteral("AppIcon.png")}, QDir::Files, QDirIterator::Subdirectories);
    int n = 0;
    while (icons.hasNext() && n < kFirstPage) {
        auto* item = scene.addPixmap(QPixmap(icons.next()).scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        item->setPos(n % 7 * 150.0 + 100, n / 7 * 150.0 + 100);
        ++n;
    }
    return n;
}

// The bare Qt program's window: frameless and full-screen.
void makeBareWindow(QGraphicsView& view)
{
    view.setWindowFlag(Qt::FramelessWindowHint);
    view.setGeometry(QGuiApplication::primaryScreen()->geometry());
}

// A bare Qt program: a frameless full-screen view of the first page's icons.
[[noreturn]] void baselineUntilFirstFrame()
{
    QGraphicsScene scene;
    const int n = addFirstPage(scene);
    QGraphicsView view(&scene);
    makeBareWindow(view);
    FirstPaint painted(view.viewport());
    view.show();
    reportAndLeave(painted.wait() && n == kFirstPage ? 0 : 1, bench::processCpuMilliseconds());
}

// The launcher running in this process on a later start (the home of 500 applications made one by
// `primeLaterStart`), hidden and warm: it opens by itself once its first-show delay has passed, and is closed.
struct RunningLauncher {
    AppDelegate delegate{AppDelegate::Services::standard(nullptr), false};
    MainWindowController* window = nullptr;
    // Whether the launcher opened by itself and closed.
    bool ready = false;

    RunningLauncher()
    {
        delegate.applicationDidFinishLaunching();
        window = delegate.mainWindowController();
        ready = settle([&] { return window->isWindowVisible(); }) && closeWhenShown();
    }
    static bool settle(const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }
    // Lets the zoom-in run to its end, then closes the launcher and lets it go; false when it does not.
    bool closeWhenShown()
    {
        const auto shown = [&] {
            return !window->animator().isAnimating() && window->viewController().view()->opacity() == 1;
        };
        return settle(shown) && window->closeWithAnimation() && settle([&] { return !window->isWindowVisible(); });
    }
};

// The launcher on a later start, on the display, warm and hidden (it opened by itself and was closed), shown
// again by a reopen request kToggles times: from the request to its first painted frame, wall-clock; each beside
// a bare Qt program's window (the first page's icons, frameless, full-screen) from its show to its first painted
// frame. Prints the launcher's series, then the bare program's, on one line.
constexpr int kToggles = 30;

[[noreturn]] void toggles()
{
    installScreenDisplayLinks();
    RunningLauncher launcher;
    QGraphicsScene scene;
    const int icons = addFirstPage(scene);
    QGraphicsView bare(&scene);
    makeBareWindow(bare);
    if (!launcher.ready || icons != kFirstPage)
        reportAndLeave(1, 0);
    QByteArray shows;
    QByteArray bareShows;
    for (int i = 0; i < kToggles; ++i) {
        FirstPaint painted(launcher.window->window()->viewport());
        auto start = bench::Clock::now();
        launcher.delegate.applicationShouldHandleReopen();
        if (!painted.wait())
            reportAndLeave(1, 0);
        shows += QByteArray::number(bench::millisecondsSince(start)) + ' ';
        if (!launcher.closeWhenShown())
            reportAndLeave(1, 0);
        FirstPaint barePainted(bare.viewport());
        start = bench::Clock::now();
        bare.show();
        if (!barePainted.wait())
            reportAndLeave(1, 0);
        bareShows += QByteArray::number(bench::millisecondsSince(start)) + ' ';
        bare.hide();
        runFor(50);
    }
    std::printf("%s%s\n", shows.constData(), bareShows.trimmed().constData());
    std::fflush(stdout);
    std::_Exit(0);
}

// Runs a child in `mode` over the world of `applications` bundles, offscreen or on the X display `display`; the
// fields of its last line of output, or nothing when it failed.
std::optional<QList<QByteArray>> runChildFields(const char* mode, int applications, const QByteArray& display = {})
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    world(applications).exportTo(environment);
    if (!display.isEmpty()) {
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode)});
    if (!child.waitForFinished(300000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    // The figures are the last line: the program may print its own lines before.
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    return lines.back().split(' ');
}

// Runs a child in `mode` over the world of `applications` bundles; its figures, or nothing when it failed.
std::optional<ChildFigures> runChild(const char* mode, int applications)
{
    const auto fields = runChildFields(mode, applications);
    if (!fields || fields->size() != 3)
        return std::nullopt;
    return ChildFigures{fields->at(0).toDouble(), fields->at(1).toDouble() / 1024, fields->at(2).toDouble()};
}

// Makes the home of the world of `applications` bundles one of a later start: a first start in a new home, after
// which the onboarding is completed (as the user does), writes the state file and the settings that a later start
// reads. False when that start failed.
bool primeLaterStart(int applications)
{
    world(applications).clearHome();
    return runChild("--onboard", applications).has_value();
}

// The medians of the launcher's starts by number of applications and whether they were first starts.
std::map<std::pair<int, bool>, ChildFigures>& startMedians()
{
    static std::map<std::pair<int, bool>, ChildFigures> medians;
    return medians;
}

// A start of the launcher: a first start (no state file: the shipped layout is read, every bundle scanned and the
// new applications put on one page; the onboarding window opens too, as on every first start) or a later one,
// which reads the state file the start before it wrote and, the onboarding completed then, opens no onboarding.
void BM_ColdStartToFirstFrame(benchmark::State& state)
{
    const int applications = int(state.range(0));
    const bool first = state.range(1) != 0;
    if (!first && !primeLaterStart(applications)) {
        state.SkipWithError("the launcher did not paint");
        return;
    }
    bench::Samples cpu;
    bench::Samples baseline;
    bench::Samples rss;
    for (auto _ : state) {
        if (first)
            world(applications).clearHome();
        const auto started = runChild("--launcher", applications);
        const auto bare = runChild("--baseline", applications);
        if (!started || !bare) {
            state.SkipWithError("a child did not paint");
            return;
        }
        cpu.add(started->cpuMs);
        rss.add(started->rssMb);
        baseline.add(bare->cpuMs);
        state.SetIterationTime(started->cpuMs / 1000);
    }
    startMedians()[{applications, first}] = {cpu.percentile(50), rss.percentile(50)};
    state.counters["p50_ms"] = cpu.percentile(50);
    state.counters["figure_ms"] = cpu.percentile(50);
    state.counters["baseline_ms"] = baseline.percentile(50);
    state.counters["rss_mb"] = rss.percentile(50);
    state.SetLabel("median of " + std::to_string(cpu.size()) + (first ? " first" : " later") +
                   " starts, child's CPU");
    if (first && applications == 8000)
        bench::goalUnderMs(state, 2000);
    else if (!first && applications == 500)
        bench::goalRatioAtMost(state, 1.5);
}
BENCHMARK(BM_ColdStartToFirstFrame)
    ->ArgNames({"apps", "first"})
    ->Args({500, 0})
    ->Args({2000, 1})
    ->Args({8000, 1})
    ->Args({8000, 0})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// Drawn from the first starts above: the 8,000 figure beside the 2,000 one (goal: at most 4.5 times, linear
// growth).
void BM_ColdStartGrowth(benchmark::State& state)
{
    for (auto _ : state) {
    }
    const auto& medians = startMedians();
    const std::pair small(2000, true), large(8000, true);
    if (!medians.count(small) || !medians.count(large)) {
        state.SkipWithError("the first starts of 2,000 and 8,000 applications were not measured");
        return;
    }
    state.counters["figure_ms"] = medians.at(large).cpuMs;
    state.counters["baseline_ms"] = medians.at(small).cpuMs;
    state.SetLabel("first starts, 8,000 apps beside 2,000, child's CPU");
    bench::goalRatioAtMost(state, 4.5);
}
BENCHMARK(BM_ColdStartGrowth)->Iterations(1);

// Drawn from the first starts above: the resident memory of the launcher right after its first frame (goal at
// 8,000: under 150 MB).
void BM_ResidentAfterStart(benchmark::State& state)
{
    for (auto _ : state) {
    }
    const auto found = startMedians().find({8000, true});
    if (found == startMedians().end()) {
        state.SkipWithError("the first start of 8,000 applications was not measured");
        return;
    }
    state.counters["figure_mb"] = found->second.rssMb;
    state.counters["goal_mb"] = 150;
    state.SetLabel("first starts of 8,000 apps, median");
}
BENCHMARK(BM_ResidentAfterStart)->Iterations(1);

// The launcher shown and left alone on a later start (a layout saved before, the onboarding completed): its CPU
// time a second (the refresh of the installed applications every 10 s, and whatever else runs). Goal: under 0.5 %
// of a core at 2,000 applications and under 1 % at 8,000.
void BM_IdleWhileShown(benchmark::State& state)
{
    const int applications = int(state.range(0));
    if (!primeLaterStart(applications)) {
        state.SkipWithError("the launcher did not paint");
        return;
    }
    for (auto _ : state) {
        const auto idle = runChild("--idle", applications);
        if (!idle) {
            state.SkipWithError("the launcher did not stay shown");
            return;
        }
        state.counters["figure_ms"] = idle->cpuMs;
        state.counters["rss_mb"] = idle->rssMb;
        state.counters["first_refresh_window_ms"] = idle->firstRefreshMs;
        state.SetIterationTime(idle->cpuMs / 1000);
    }
    state.SetLabel("ms a second over " + std::to_string(kIdleSeconds) + " s shown after the first refresh, 10 = 1 % " +
                   "of a core, child's CPU");
    bench::goalUnderMs(state, applications >= 8000 ? 10 : 5);
}
BENCHMARK(BM_IdleWhileShown)->ArgName("apps")->Arg(2000)->Arg(8000)->Iterations(1)->UseManualTime();

// The warm toggle on a real window: the launcher of `applications` on the display of this run, shown by a reopen
// request, beside the bare program's window shown on the same display (BM_WarmToggleToFirstFrame, above).
void BM_WarmToggleToFirstFrame(benchmark::State& state)
{
    const int applications = int(state.range(0));
    static test::VirtualDisplay display;
    if (!display.problem().isEmpty()) {
        state.SkipWithError(qPrintable(display.problem()));
        return;
    }
    if (!primeLaterStart(applications)) {
        state.SkipWithError("the launcher did not paint");
        return;
    }
    bench::Samples samples;
    bench::Samples baseline;
    for (auto _ : state) {
        const auto figures = runChildFields("--toggles", applications, display.name());
        if (!figures || figures->size() != 2 * kToggles) {
            state.SkipWithError("the launcher did not open by itself, toggle and close");
            return;
        }
        for (int i = 0; i < kToggles; ++i) {
            samples.add(figures->at(i).toDouble());
            baseline.add(figures->at(kToggles + i).toDouble());
        }
        state.SetIterationTime(samples.percentile(99) / 1000);
    }
    state.counters["p50_ms"] = samples.percentile(50);
    state.counters["p99_ms"] = samples.percentile(99);
    state.counters["figure_ms"] = samples.percentile(99);
    state.counters["baseline_p50_ms"] = baseline.percentile(50);
    state.counters["baseline_ms"] = baseline.percentile(99);
    state.SetLabel("p99 of " + std::to_string(samples.size()) + " shows on a real window, wall");
    // One display refresh at the launcher's usual size, two at 8,000 applications.
    bench::goalUnderMs(state, applications >= 8000 ? 2000.0 / 60 : 1000.0 / 60);
}
BENCHMARK(BM_WarmToggleToFirstFrame)
    ->ArgName("apps")
    ->Arg(500)
    ->Arg(8000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_SecondStartToFirstFrame(benchmark::State& state)
{
    if (!primeLaterStart(500)) {
        state.SkipWithError("the launcher did not paint");
        return;
    }
    RunningLauncher launcher;
    if (!launcher.ready) {
        state.SkipWithError("the launcher did not open by itself and close");
        return;
    }
    ReopenChannel channel;
    if (!channel.listen()) {
        state.SkipWithError("the launcher cannot listen for second starts");
        return;
    }
    channel.setOnReopen([&] { launcher.delegate.applicationShouldHandleReopen(); });
    // Starts `program` and runs the event loop until the launcher's first frame; false when the program failed or
    // no frame came.
    const auto startToFirstFrame = [&](const QString& program, const QStringList& arguments) {
        FirstPaint painted(launcher.window->window()->viewport());
        QProcess child;
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start(program, arguments);
        const bool framed = painted.wait();
        // Waiting for the frame ran the event loop, which may have seen the program end already.
        const bool ended = child.state() == QProcess::NotRunning || child.waitForFinished(10000);
        return ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && framed;
    };
    bench::Paired paired(bench::Timing::wall);
    for (auto _ : state) {
        bool ok = true;
        paired.work(state, [&] { ok = startToFirstFrame(QStringLiteral(QUILLSPAN_PROGRAM), {}); });
        ok = ok && launcher.closeWhenShown();
        paired.baseline([&] {
            ok = ok && startToFirstFrame(QStringLiteral(REOPEN_CLIENT), {ReopenChannel::socketPath()});
        });
        if (!ok || !launcher.closeWhenShown()) {
            state.SkipWithError("a start did not toggle the launcher");
            return;
        }
    }
    paired.report(state, bench::Statistic::median);
    bench::goalUnderMs(state, 50);
}
BENCHMARK(BM_SecondStartToFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--toggles") {
        QApplication application(argc, argv);
        toggles();
    }
    if (mode == "--launcher" || mode == "--onboard" || mode == "--idle" || mode == "--baseline") {
        QApplication application(argc, argv);
        if (mode == "--baseline")
            baselineUntilFirstFrame();
        launcher(mode == "--idle"      ? AfterFirstFrame::idle
                 : mode == "--onboard" ? AfterFirstFrame::completeOnboarding
                                       : AfterFirstFrame::report);
    }
    // The benchmark process itself runs in the same kind of world as its children.
    QProcessEnvironment environment;
    world(500).exportTo(environment);
    for (const QString& key : environment.keys())
        qputenv(key.toLocal8Bit().constData(), environment.value(key).toLocal8Bit());
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

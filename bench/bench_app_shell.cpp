// The application shell's budgets, reported as figures over a system root of 500 application bundles:
// - a cold start to the first painted frame of the launcher (a new process that builds the stores, the delegate
//   and the window and shows it; the fixed one-second delay of the first show is left out) beside a bare Qt
//   program that opens a frameless QGraphicsView with 500 pixmap items of the same icons (goal: at most 1.5 times
//   that);
// - a warm toggle: from the request to show the hidden launcher to its first painted frame (goal: under one frame,
//   16.7 ms).
// Each process runs in a home and system root of its own.

#include "AppBundleFixture.h"
#include "BenchMain.h"

#include "app/AppDelegate.h"
#include "app/MainWindowController.h"
#include "platform/Dispatch.h"
#include "launcher/LaunchpadViewController.h"
#include "platform/ui/ScreenDisplayLinks.h"
#include "views/LaunchpadWindow.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace quill;

namespace {

constexpr int kApplications = 500;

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

// A home, XDG folders and a system root with 500 application bundles, made once per process.
struct World {
    QTemporaryDir dir;
    World()
    {
        const QString root = dir.path() + QStringLiteral("/root");
        for (const char* sub : {"home/.config", "home/.local/share", "home/.cache", "runtime"})
            QDir().mkpath(dir.path() + QLatin1Char('/') + QLatin1String(sub));
        for (int i = 0; i < kApplications; ++i) {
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

World& world()
{
    static World instance;
    return instance;
}

// The launcher as the program starts it, shown at once; the event loop runs until its first frame is painted.
int launcherUntilFirstFrame(QApplication&)
{
    installScreenDisplayLinks();
    AppDelegate delegate(AppDelegate::Services::standard(nullptr), false);
    delegate.applicationDidFinishLaunching();
    MainWindowController* window = delegate.mainWindowController();
    FirstPaint painted(window->window()->viewport());
    window->showWindow();
    return painted.wait() ? 0 : 1;
}

// A bare Qt program: a frameless full-screen view of 500 pixmap items of the same icons.
int baselineUntilFirstFrame(QApplication&)
{
    QGraphicsScene scene;
    QDirIterator icons(qEnvironmentVariable("QUILLSPAN_SYSTEM_ROOT") + QStringLiteral("/Applications"),
                       {QStringLiteral("AppIcon.png")}, QDir::Files, QDirIterator::Subdirectories);
    int n = 0;
    while (icons.hasNext()) {
        auto* item = scene.addPixmap(QPixmap(icons.next()).scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        item->setPos((n % 35) % 7 * 150.0 + 100, (n % 35) / 7 * 150.0 + 100);
        ++n;
    }
    QGraphicsView view(&scene);
    view.setWindowFlag(Qt::FramelessWindowHint);
    view.setGeometry(QGuiApplication::primaryScreen()->geometry());
    FirstPaint painted(view.viewport());
    view.show();
    return painted.wait() && n == kApplications ? 0 : 1;
}

bool runChild(const char* mode)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    world().exportTo(environment);
    child.setProcessEnvironment(environment);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode)});
    return child.waitForFinished(60000) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

void BM_ColdStartToFirstFrame(benchmark::State& state)
{
    // The first start imports the layout and writes the state file; the ones measured read it, as every later
    // start does.
    if (!runChild("--launcher")) {
        state.SkipWithError("the launcher did not paint");
        return;
    }
    bench::Paired paired(bench::Timing::wall);
    for (auto _ : state) {
        bool ok = true;
        paired.work(state, [&] { ok = runChild("--launcher"); });
        paired.baseline([&] { ok = ok && runChild("--baseline"); });
        if (!ok) {
            state.SkipWithError("a child did not paint");
            return;
        }
    }
    paired.report(state, bench::Statistic::median);
    bench::goalRatioAtMost(state, 1.5);
}
BENCHMARK(BM_ColdStartToFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_WarmToggleToFirstFrame(benchmark::State& state)
{
    AppDelegate delegate(AppDelegate::Services::standard(nullptr), false);
    delegate.applicationDidFinishLaunching();
    MainWindowController* window = delegate.mainWindowController();
    const auto settle = [&](const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    };
    // Shown when the zoom-in has run to its end.
    const auto shown = [&] {
        return !window->animator().isAnimating() && window->viewController().view()->opacity() == 1;
    };
    // Warm: shown and closed once.
    window->showWindow();
    settle(shown);
    window->closeWithAnimation();
    settle([&] { return !window->isWindowVisible(); });

    bench::Samples samples;
    for (auto _ : state) {
        FirstPaint painted(window->window()->viewport());
        const auto start = bench::Clock::now();
        delegate.toggleMainWindow();
        if (!painted.wait()) {
            state.SkipWithError("no frame");
            return;
        }
        const double ms = bench::millisecondsSince(start);
        samples.add(ms);
        state.SetIterationTime(ms / 1000);
        if (!settle(shown) || !window->closeWithAnimation() ||
            !settle([&] { return !window->isWindowVisible(); })) {
            state.SkipWithError("the launcher did not close");
            return;
        }
    }
    state.counters["p50_ms"] = samples.percentile(50);
    state.counters["p99_ms"] = samples.percentile(99);
    state.counters["figure_ms"] = samples.percentile(99);
    state.SetLabel("p99 of " + std::to_string(samples.size()) + ", wall");
    bench::goalUnderMs(state, 1000.0 / 60);
}
BENCHMARK(BM_WarmToggleToFirstFrame)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--launcher" || mode == "--baseline") {
        QApplication application(argc, argv);
        const int status =
            mode == "--launcher" ? launcherUntilFirstFrame(application) : baselineUntilFirstFrame(application);
        stopGlobalQueues();
        return status;
    }
    // The benchmark process itself runs in the same kind of world as its children.
    QProcessEnvironment environment;
    world().exportTo(environment);
    for (const QString& key : environment.keys())
        qputenv(key.toLocal8Bit().constData(), environment.value(key).toLocal8Bit());
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Activation by touchpad and pointer: nanoseconds per contact frame of the pinch recogniser, the swipe tracker
// and the evdev frame assembler (touchpads report about 90 to 125 frames a second), and the CPU time the
// hot-corner detector spends on ten seconds of pointer motion at 1 kHz, with the allocations it makes per event.

#include "BenchMain.h"
#include "TouchFrames.h"
#include "app/HotCornerDetector.h"
#include "app/PinchRecognizer.h"
#include "platform/MultitouchService.h"
#include "platform/SwipeDetector.h"

#include <linux/input.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> allocations{0};

} // namespace

// Every allocation of the program is counted, so a benchmark can tell whether its path allocates.
void* operator new(std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace quill;
using test::touchCircle;

namespace {

constexpr double framesPerSecond = 100;
constexpr double frameGoalMs = 0.05; // a sliver of the 8 to 11 ms between touchpad frames


// Gestures of `length` frames, each followed by a lift, `cycles` times.
std::vector<std::vector<MTTouch>> gestures(int fingers, int length, int cycles, bool pinch)
{
    std::vector<std::vector<MTTouch>> frames;
    for (int c = 0; c < cycles; ++c) {
        for (int f = 0; f < length; ++f)
            frames.push_back(pinch ? touchCircle(fingers, 0.3 - 0.002 * f, 0.5, 0.5)
                                   : touchCircle(fingers, 0.1, 0.3 + 0.004 * f, 0.5));
        frames.emplace_back();
    }
    return frames;
}

void BM_PinchRecognizerFrame(benchmark::State& state)
{
    const auto frames = gestures(3, 60, 20, true);
    PinchRecognizer recognizer;
    long results = 0;
    for (std::size_t i = 0; i < frames.size(); ++i)
        results += recognizer.processFrame(frames[i], double(i) / framesPerSecond).has_value();
    if (results == 0)
        state.SkipWithError("the pinch recogniser recognised nothing");
    // Time runs on from the check, so the cooldown of its last pinch is long over.
    std::size_t n = frames.size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(recognizer.processFrame(frames[n % frames.size()], double(n) / framesPerSecond));
        ++n;
    }
    state.counters["figure_ms"] = benchmark::Counter(1e-3, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
    bench::goalUnderMs(state, frameGoalMs);
}
BENCHMARK(BM_PinchRecognizerFrame);

void BM_SwipeTrackerFrame(benchmark::State& state)
{
    const auto frames = gestures(2, 40, 20, false);
    SwipeTracker tracker;
    long updates = 0;
    for (std::size_t i = 0; i < frames.size(); ++i)
        updates += tracker.process(frames[i], double(i) / framesPerSecond, qint32(i)).has_value();
    if (updates == 0)
        state.SkipWithError("the swipe tracker tracked nothing");
    std::size_t n = frames.size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tracker.process(frames[n % frames.size()], double(n) / framesPerSecond, qint32(n)));
        ++n;
    }
    state.counters["figure_ms"] = benchmark::Counter(1e-3, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
    bench::goalUnderMs(state, frameGoalMs);
}
BENCHMARK(BM_SwipeTrackerFrame);

void BM_FrameAssemblerFrame(benchmark::State& state)
{
    // Three fingers moving: per frame three slots with a position each, then the report.
    struct RawEvent {
        quint16 type, code;
        qint32 value;
    };
    std::vector<RawEvent> stream;
    for (int f = 0; f < 500; ++f) {
        for (int s = 0; s < 3; ++s) {
            stream.push_back({EV_ABS, ABS_MT_SLOT, s});
            if (f == 0)
                stream.push_back({EV_ABS, ABS_MT_TRACKING_ID, s + 1});
            stream.push_back({EV_ABS, ABS_MT_POSITION_X, 1000 + 7 * f + 300 * s});
            stream.push_back({EV_ABS, ABS_MT_POSITION_Y, 800 + 3 * f});
        }
        stream.push_back({EV_SYN, SYN_REPORT, 0});
    }
    TouchFrameAssembler assembler(5, TouchAxis{0, 5000, 40}, TouchAxis{0, 3500, 40});
    std::size_t e = 0;
    long frames = 0;
    for (auto _ : state) {
        // One frame per iteration: feed events up to and including the next report.
        for (;;) {
            const RawEvent& event = stream[e];
            e = e + 1 < stream.size() ? e + 1 : 3; // after the first frame, the slots stay down
            if (assembler.feed(event.type, event.code, event.value, double(frames) / framesPerSecond)) {
                ++frames;
                break;
            }
        }
        benchmark::DoNotOptimize(assembler.touches().data());
    }
    if (assembler.touches().size() != 3)
        state.SkipWithError("the assembler lost a contact");
    state.counters["figure_ms"] = benchmark::Counter(1e-3, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
    bench::goalUnderMs(state, frameGoalMs);
}
BENCHMARK(BM_FrameAssemblerFrame);

// Ten seconds of motion at 1 kHz: the pointer circles the middle of a two-screen desktop and, once a second,
// pushes into a corner. Each event is one batch, the worst case (the server batches bursts).
void BM_HotCornerTenSecondsAt1kHz(benchmark::State& state)
{
    HotCornerDetector detector(
        [] { return std::vector<HotCornerDisplay>{{1, QRectF(0, 0, 2560, 1440), 1}, {2, QRectF(2560, 0, 1920, 1080), 1}}; });
    detector.selectedCorners = HotCornerOptions{15};
    detector.refreshDisplayBounds();
    int fired = 0;
    detector.onHotCorner = [&](HotCornerOptions) { ++fired; };
    std::vector<QPointF> path;
    for (int i = 0; i < 10000; ++i) {
        const double a = i * 0.01;
        path.push_back(i % 1000 < 5 ? QPointF(2, 2) : QPointF(1280 + 600 * std::cos(a), 720 + 400 * std::sin(a)));
    }
    long steadyAllocations = 0;
    long steadyEvents = 0;
    for (auto _ : state) {
        for (const QPointF& p : path) {
            const bool wasActive = detector.activeCorner.has_value();
            const long before = allocations.load(std::memory_order_relaxed);
            detector.handlePointer(p);
            // Entering a corner queues its callback; every other event should allocate nothing.
            if (wasActive || !detector.activeCorner) {
                steadyAllocations += allocations.load(std::memory_order_relaxed) - before;
                ++steadyEvents;
            }
        }
        state.PauseTiming();
        QCoreApplication::processEvents(); // the corner callbacks, queued on the main queue
        state.ResumeTiming();
    }
    if (fired == 0)
        state.SkipWithError("no corner fired");
    state.counters["allocations_per_event"] = double(steadyAllocations) / double(std::max(steadyEvents, 1L));
    state.counters["figure_ms"] = benchmark::Counter(
        double(state.iterations()) * 1e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    bench::goalUnderMs(state, 100);
    state.SetLabel("CPU per 10 s of motion");
}
BENCHMARK(BM_HotCornerTenSecondsAt1kHz)->Unit(benchmark::kMillisecond);

} // namespace

QUILLSPAN_BENCH_MAIN()

#pragma once

// What every benchmark program shares: main() with a QApplication on the offscreen platform (scene items, fonts
// and pixmaps need one; use QUILLSPAN_BENCH_MAIN() in place of BENCHMARK_MAIN()), timing with percentiles, and
// the goals that scripts/bench puts in its closing table.
//
// A benchmark declares its goal with counters, which land in Google Benchmark's JSON output:
//   figure_ms    the figure the goal is about (when absent: the benchmark's real time per iteration)
//   baseline_ms  the baseline of the same work, measured in the same program under the same load and clock
//   goal_ms      the figure must stay under this many milliseconds
//   goal_ratio   figure / baseline must stay at or under this
//   process_figure_ms  for a figure in the main thread's CPU time: the same statistic in the whole process's CPU
//                time (set by Paired), which must stay under process_goal_ms when given, else under goal_ms
// The label names the figure's statistic and clock ("p99 of 300, CPU"). Paired below sets all but the goal.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace quill::bench {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double cpuMilliseconds(clockid_t clock)
{
    timespec time{};
    clock_gettime(clock, &time);
    return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}
// The CPU time of the whole process (every thread), in milliseconds.
inline double processCpuMilliseconds() { return cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID); }
// The CPU time of the calling thread alone, in milliseconds.
inline double threadCpuMilliseconds() { return cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID); }

// Durations in milliseconds, kept whole for percentiles.
class Samples {
public:
    void add(double ms) { m_values.push_back(ms); }
    std::size_t size() const { return m_values.size(); }
    // The nearest-rank percentile (0 < p <= 100); 0 without samples.
    double percentile(double p) const
    {
        if (m_values.empty())
            return 0;
        std::vector<double> sorted = m_values;
        std::sort(sorted.begin(), sorted.end());
        const auto rank = std::size_t(std::ceil(p / 100 * double(sorted.size())));
        return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
    }

private:
    std::vector<double> m_values;
};

inline void goalUnderMs(benchmark::State& state, double ms) { state.counters["goal_ms"] = ms; }
inline void goalRatioAtMost(benchmark::State& state, double ratio) { state.counters["goal_ratio"] = ratio; }

enum class Statistic { median, p99 };

// Which time a figure is: wall-clock, the CPU time of the whole process (every thread), or the CPU time of the
// calling thread alone. Main-thread work is best read in CPU time on a machine loaded by other work, where the
// wall-clock time also holds the time the thread waited for a processor: a frame in the main thread's own time
// (workers it started, such as a picture made in the background, are not the frame's cost), a decode in the
// process's; threaded work is read in wall-clock time.
enum class Timing { wall, cpu, thread };

// Times each iteration's work and its baseline one after the other, so both see the same load, in every clock.
// The report gives the work's p50 and p99 in the chosen clock, its medians in all three (wall_p50_ms, cpu_p50_ms
// for the process, thread_p50_ms for the calling thread), and the chosen statistic as figure_ms and baseline_ms.
// The benchmark's own time is the work's alone, in the chosen clock (register it with ->UseManualTime()).
//
//   Paired paired(Timing::cpu);
//   for (auto _ : state) { paired.work(state, [&] { … }); paired.baseline([&] { … }); }
//   paired.report(state, Statistic::median);
class Paired {
public:
    explicit Paired(Timing timing) : m_timing(timing) {}

    // `run` may return whether the step counts: a false one (an animation's step that drew no frame) is timed
    // but left out of the figures.
    template <class Work>
    void work(benchmark::State& state, Work&& run)
    {
        bool counts = true;
        const Times times = time([&] {
            if constexpr (std::is_same_v<std::invoke_result_t<Work&>, bool>)
                counts = run();
            else
                run();
        });
        state.SetIterationTime(times[std::size_t(m_timing)] / 1000);
        if (!counts)
            return;
        for (std::size_t clock = 0; clock < kClocks; ++clock)
            m_work[clock].add(times[clock]);
    }

    template <class Baseline>
    void baseline(Baseline&& run)
    {
        m_baseline.add(time(run)[std::size_t(m_timing)]);
    }

    void report(benchmark::State& state, Statistic statistic) const
    {
        const Samples& work = m_work[std::size_t(m_timing)];
        const double p = statistic == Statistic::median ? 50 : 99;
        state.counters["p50_ms"] = work.percentile(50);
        state.counters["p99_ms"] = work.percentile(99);
        state.counters["wall_p50_ms"] = m_work[std::size_t(Timing::wall)].percentile(50);
        state.counters["cpu_p50_ms"] = m_work[std::size_t(Timing::cpu)].percentile(50);
        state.counters["thread_p50_ms"] = m_work[std::size_t(Timing::thread)].percentile(50);
        state.counters["figure_ms"] = work.percentile(p);
        // A frame timed on the main thread also holds its goal on the whole process: work the frame hands to
        // other threads (the raster engine's pool for large scaled draws) is the frame's cost too.
        if (m_timing == Timing::thread)
            state.counters["process_figure_ms"] = m_work[std::size_t(Timing::cpu)].percentile(p);
        if (m_baseline.size() > 0) {
            state.counters["baseline_p50_ms"] = m_baseline.percentile(50);
            state.counters["baseline_p99_ms"] = m_baseline.percentile(99);
            state.counters["baseline_ms"] = m_baseline.percentile(p);
        }
        static const char* const clockNames[] = {", wall", ", CPU", ", main-thread CPU"};
        state.SetLabel((statistic == Statistic::median ? "median of " : "p99 of ") + std::to_string(work.size()) +
                       clockNames[std::size_t(m_timing)]);
    }

private:
    static constexpr std::size_t kClocks = 3;
    // In the order of Timing.
    using Times = std::array<double, kClocks>;

    template <class Run>
    static Times time(Run&& run)
    {
        const double processStart = processCpuMilliseconds();
        const double threadStart = threadCpuMilliseconds();
        const auto start = Clock::now();
        run();
        const double wall = millisecondsSince(start);
        return {wall, processCpuMilliseconds() - processStart, threadCpuMilliseconds() - threadStart};
    }

    Timing m_timing;
    std::array<Samples, kClocks> m_work;
    Samples m_baseline;
};

} // namespace quill::bench

#define QUILLSPAN_BENCH_MAIN()                                                                                    \
    int main(int argc, char** argv)                                                                               \
    {                                                                                                             \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                                  \
        QApplication app(argc, argv);                                                                             \
        benchmark::Initialize(&argc, argv);                                                                       \
        benchmark::RunSpecifiedBenchmarks();                                                                      \
        benchmark::Shutdown();                                                                                    \
        return 0;                                                                                                 \
    }

// The same for benchmarks of code that reads or writes the user's files (include TestMain.h): HOME, the XDG
// folders and the system root are temporary folders of the run, as in the tests.
#define QUILLSPAN_ISOLATED_BENCH_MAIN()                                                                           \
    int main(int argc, char** argv)                                                                               \
    {                                                                                                             \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                                  \
        quill::test::IsolatedEnvironment environment;                                                             \
        QApplication app(argc, argv);                                                                             \
        benchmark::Initialize(&argc, argv);                                                                       \
        benchmark::RunSpecifiedBenchmarks();                                                                      \
        benchmark::Shutdown();                                                                                    \
        return 0;                                                                                                 \
    }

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
// The label names the figure's statistic and clock ("p99 of 300, CPU"). Paired below sets all but the goal.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace quill::bench {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The CPU time of the whole process (every thread), in milliseconds.
inline double processCpuMilliseconds()
{
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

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

// Which time a figure is: wall-clock, or the CPU time of the whole process (every thread). Main-thread work
// (a frame, a decode) is best read in CPU time on a machine loaded by other work, where the wall-clock time also
// holds the time the thread waited for a processor; threaded work is read in wall-clock time.
enum class Timing { wall, cpu };

// Times each iteration's work and its baseline one after the other, so both see the same load, in both clocks.
// The report gives the work's p50 and p99 in the chosen clock, its medians in both (wall_p50_ms, cpu_p50_ms), and
// the chosen statistic as figure_ms and baseline_ms. The benchmark's own time is the work's alone, in the chosen
// clock (register it with ->UseManualTime()).
//
//   Paired paired(Timing::cpu);
//   for (auto _ : state) { paired.work(state, [&] { … }); paired.baseline([&] { … }); }
//   paired.report(state, Statistic::median);
class Paired {
public:
    explicit Paired(Timing timing) : m_timing(timing) {}

    template <class Work>
    void work(benchmark::State& state, Work&& run)
    {
        const auto [wall, cpu] = time(run);
        m_wall.add(wall);
        m_cpu.add(cpu);
        state.SetIterationTime((m_timing == Timing::wall ? wall : cpu) / 1000);
    }

    template <class Baseline>
    void baseline(Baseline&& run)
    {
        const auto [wall, cpu] = time(run);
        m_baseline.add(m_timing == Timing::wall ? wall : cpu);
    }

    void report(benchmark::State& state, Statistic statistic) const
    {
        const Samples& work = m_timing == Timing::wall ? m_wall : m_cpu;
        const double p = statistic == Statistic::median ? 50 : 99;
        state.counters["p50_ms"] = work.percentile(50);
        state.counters["p99_ms"] = work.percentile(99);
        state.counters["wall_p50_ms"] = m_wall.percentile(50);
        state.counters["cpu_p50_ms"] = m_cpu.percentile(50);
        state.counters["figure_ms"] = work.percentile(p);
        if (m_baseline.size() > 0) {
            state.counters["baseline_p50_ms"] = m_baseline.percentile(50);
            state.counters["baseline_p99_ms"] = m_baseline.percentile(99);
            state.counters["baseline_ms"] = m_baseline.percentile(p);
        }
        state.SetLabel((statistic == Statistic::median ? "median of " : "p99 of ") + std::to_string(work.size()) +
                       (m_timing == Timing::wall ? ", wall" : ", CPU"));
    }

private:
    template <class Run>
    static std::pair<double, double> time(Run& run)
    {
        const double cpuStart = processCpuMilliseconds();
        const auto start = Clock::now();
        run();
        const double wall = millisecondsSince(start);
        return {wall, processCpuMilliseconds() - cpuStart};
    }

    Timing m_timing;
    Samples m_wall;
    Samples m_cpu;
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

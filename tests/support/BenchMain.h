#pragma once

// main() for benchmark programs that need a QApplication (scene items, fonts, pixmaps): the offscreen platform,
// so they run without a display. Use QUILLSPAN_BENCH_MAIN() in place of BENCHMARK_MAIN().

#include <QApplication>

#include <benchmark/benchmark.h>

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

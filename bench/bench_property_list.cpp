// Reading a large Info.plist, XML and binary: a dictionary of n keys, each with a short string, up to the most an
// Info.plist may hold (99,999 keys, 3 MB of XML). The time per key stays the same across the sizes: reading is
// linear in the file's size (a reader that is not took seconds for an XML file of this kind).

#include "platform/PropertyList.h"

#include <benchmark/benchmark.h>

using namespace quill;

namespace {

QVariantMap dictionary(int keys)
{
    QVariantMap map;
    for (int i = 0; i < keys; ++i)
        map.insert(QStringLiteral("CFKey%1").arg(i), QStringLiteral("value %1").arg(i));
    return map;
}

void readInfoPlist(benchmark::State& state, bool binary)
{
    const QVariantMap map = dictionary(int(state.range(0)));
    const QByteArray bytes = binary ? PropertyList::toBinary(map) : PropertyList::toXml(map);
    for (auto _ : state) {
        const auto parsed = PropertyList::parse(bytes, PropertyList::Kind::infoPlist);
        if (!parsed || parsed->toMap().size() != map.size())
            state.SkipWithError("the document was not read whole");
        benchmark::DoNotOptimize(parsed);
    }
    if (state.range(0) == 99'999)
        state.counters["goal_ms"] = 1000;
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

void BM_ReadXmlInfoPlist(benchmark::State& state) { readInfoPlist(state, false); }
void BM_ReadBinaryInfoPlist(benchmark::State& state) { readInfoPlist(state, true); }

} // namespace

BENCHMARK(BM_ReadXmlInfoPlist)->RangeMultiplier(4)->Range(1'000, 64'000)->Arg(99'999)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBinaryInfoPlist)->RangeMultiplier(4)->Range(1'000, 64'000)->Arg(99'999)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

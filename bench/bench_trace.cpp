// Curve tracing against the first-run rule over a full-size scanned chart: N = 5000 over a
// 6000 x 4000 region, both in the same run.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchChart.h"
#include "digitise/Scan.h"
#include "digitise/Trace.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

const vq::Image& Chart() {
    static const vq::Image img = vq::bench::MakeScannedChart(kWidth, kHeight);
    return img;
}

// The chart's trace colour (blue 60, green 25, red 25); its black frame, ticks and
// lettering lie within the tolerance too, as on a scanned spectrum.
vq::ScanSetup Setup(vq::ScanMethod method) {
    vq::ScanSetup setup;
    setup.layout.region = vq::ScanRegion{0, kWidth, 0, kHeight};
    setup.red = 25;
    setup.green = 25;
    setup.blue = 60;
    setup.tolerance = 100.0;
    setup.divisions = 5000;
    setup.method = method;
    return setup;
}

void Scan(benchmark::State& state, vq::ScanMethod method) {
    const vq::Image& img = Chart();
    const vq::ScanSetup setup = Setup(method);
    std::vector<vq::ScanPoint> points;
    points.reserve(5000);
    vq::ScanCallbacks cb;
    cb.record = [&points](const vq::ScanPoint& p) { points.push_back(p); };
    for (auto _ : state) {
        points.clear();
        vq::RunScan(img, setup, cb);
        benchmark::DoNotOptimize(points.data());
    }
    state.counters["points"] = static_cast<double>(points.size());
}

void BM_FirstRun(benchmark::State& state) { Scan(state, vq::ScanMethod::FirstRun); }
BENCHMARK(BM_FirstRun)->Unit(benchmark::kMillisecond);

void BM_Trace(benchmark::State& state) { Scan(state, vq::ScanMethod::Trace); }
BENCHMARK(BM_Trace)->Unit(benchmark::kMillisecond);

// The parts of the trace: reading every run of the region, and choosing the curve.
void BM_TraceCollect(benchmark::State& state) {
    const vq::Image& img = Chart();
    vq::ColumnRuns runs;
    for (auto _ : state) {
        vq::CollectRuns(img, 25, 25, 60, 100.0, vq::ScanRegion{0, kWidth, 0, kHeight}, runs);
        benchmark::DoNotOptimize(runs.runs.data());
    }
    state.counters["runs"] = static_cast<double>(runs.runs.size());
}
BENCHMARK(BM_TraceCollect)->Unit(benchmark::kMillisecond);

void BM_TraceCollectReference(benchmark::State& state) {
    const vq::Image& img = Chart();
    vq::ColumnRuns runs;
    for (auto _ : state) {
        vq::CollectRunsReference(img, 25, 25, 60, 100.0, vq::ScanRegion{0, kWidth, 0, kHeight}, runs);
        benchmark::DoNotOptimize(runs.runs.data());
    }
}
BENCHMARK(BM_TraceCollectReference)->Unit(benchmark::kMillisecond);

void BM_TraceChoose(benchmark::State& state) {
    const vq::Image& img = Chart();
    const vq::ScanRegion region{0, kWidth, 0, kHeight};
    vq::ColumnRuns runs;
    vq::CollectRuns(img, 25, 25, 60, 100.0, region, runs);
    for (auto _ : state) {
        vq::CurveTrace trace = vq::TraceCurve(runs, vq::TraceLimitsFor(region));
        benchmark::DoNotOptimize(trace.columns.data());
    }
}
BENCHMARK(BM_TraceChoose)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The luma-ordered 3 x 3 median over a 6000 x 4000 scanned-chart picture: the command
// as the window runs it (two threads, hooks that do nothing), the same rows on one
// thread, the portable kernels, the straightforward form, and OpenCV's per-channel
// medianBlur (ksize 3) at one and two threads. Both buffers are touched before timing
// and reused, as the window reuses its working picture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "BenchChart.h"
#include "correct/Corrections.h"
#include "imaging/Dispatch.h"
#include "imaging/Image.h"
#include "imaging/Median.h"
#include "imaging/ShareRows.h"

#if VELQUOR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
// The straightforward form takes seconds for the whole picture; it runs on this many
// rows from the top, and its counters are per pixel like the others'.
constexpr int kReferenceRows = 400;

struct Pictures {
    vq::Image src = vq::bench::MakeSpeckledChart(kWidth, kHeight);
    vq::Image dst = src;  // touched: a copy writes every page
};

Pictures& Shared() {
    static Pictures p;
    return p;
}

void SetCounters(benchmark::State& state, int rows) {
    const auto pixels = static_cast<std::int64_t>(kWidth - 2) * rows;
    state.SetItemsProcessed(state.iterations() * pixels);
    // Seconds for the whole picture at this rate.
    state.counters["full_picture"] = benchmark::Counter(
        static_cast<double>(rows) / static_cast<double>(kHeight - 2),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

vq::RowHooks IdleHooks() {
    vq::RowHooks hooks;
    hooks.beforeRow = [] {};
    hooks.afterRow = [](int y) { benchmark::DoNotOptimize(y); };
    return hooks;
}

void BM_MedianPicture(benchmark::State& state) {
    Pictures& p = Shared();
    const vq::RowHooks hooks = IdleHooks();
    for (auto _ : state) {
        vq::MedianPicture(p.src, p.dst, hooks);
        benchmark::ClobberMemory();
    }
    SetCounters(state, kHeight - 2);
}

// The same chunks and hooks on the calling thread alone.
void BM_MedianOneThread(benchmark::State& state) {
    Pictures& p = Shared();
    const vq::RowHooks hooks = IdleHooks();
    const int chunk = vq::ChunkRows(kWidth, 2);
    const bool portable = state.range(0) != 0;
    std::vector<vq::ForcePortableKernels> forced(portable ? 1 : 0);
    for (auto _ : state) {
        for (int y = 1; y < kHeight - 1; y += chunk) {
            hooks.beforeRow();
            const int end = std::min(kHeight - 1, y + chunk);
            vq::MedianRows(p.src, p.dst, y, end);
            hooks.afterRow(end - 1);
        }
        benchmark::ClobberMemory();
    }
    SetCounters(state, kHeight - 2);
}

void BM_MedianReference(benchmark::State& state) {
    Pictures& p = Shared();
    for (auto _ : state) {
        for (int y = 1; y <= kReferenceRows; ++y) vq::MedianRowReference(p.src, p.dst, y);
        benchmark::ClobberMemory();
    }
    SetCounters(state, kReferenceRows);
}

#if VELQUOR_HAVE_OPENCV
void BM_OpenCvMedianBlur(benchmark::State& state) {
    Pictures& p = Shared();
    cv::setNumThreads(int(state.range(0)));
    const cv::Mat src(kHeight, kWidth, CV_8UC3, p.src.data(), p.src.stride());
    cv::Mat dst(kHeight, kWidth, CV_8UC3, p.dst.data(), p.dst.stride());
    for (auto _ : state) {
        cv::medianBlur(src, dst, 3);
        benchmark::ClobberMemory();
    }
    SetCounters(state, kHeight - 2);
    cv::setNumThreads(-1);
}
#endif

// The machines are shared: with --benchmark_repetitions the least disturbed run, "min",
// is the figure to compare.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_MedianPicture)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_MedianOneThread)
    ->ArgName("portable")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_MedianReference)->Unit(benchmark::kMillisecond)->UseRealTime();
#if VELQUOR_HAVE_OPENCV
BENCHMARK(BM_OpenCvMedianBlur)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest);
#endif

}  // namespace

BENCHMARK_MAIN();

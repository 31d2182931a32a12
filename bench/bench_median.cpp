// The luma-ordered 3 x 3 median over a 6000 x 4000 scanned-chart picture, called row by
// row as the command does, against OpenCV's per-channel medianBlur (ksize 3) and the
// straightforward form. Single thread; both buffers are touched before timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "BenchChart.h"
#include "imaging/Image.h"
#include "imaging/Median.h"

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

void BM_MedianRow(benchmark::State& state) {
    Pictures& p = Shared();
    for (auto _ : state) {
        for (int y = 1; y <= kHeight - 2; ++y) vq::MedianRow(p.src, p.dst, y);
        benchmark::ClobberMemory();
    }
    SetCounters(state, kHeight - 2);
}
BENCHMARK(BM_MedianRow)->Unit(benchmark::kMillisecond);

void BM_MedianRowPortable(benchmark::State& state) {
    Pictures& p = Shared();
    for (auto _ : state) {
        for (int y = 1; y <= kHeight - 2; ++y) vq::median_forms::MedianRowPortable(p.src, p.dst, y);
        benchmark::ClobberMemory();
    }
    SetCounters(state, kHeight - 2);
}
BENCHMARK(BM_MedianRowPortable)->Unit(benchmark::kMillisecond);

void BM_MedianReference(benchmark::State& state) {
    Pictures& p = Shared();
    for (auto _ : state) {
        for (int y = 1; y <= kReferenceRows; ++y) vq::MedianRowReference(p.src, p.dst, y);
        benchmark::ClobberMemory();
    }
    SetCounters(state, kReferenceRows);
}
BENCHMARK(BM_MedianReference)->Unit(benchmark::kMillisecond);

#if VELQUOR_HAVE_OPENCV
void BM_OpenCvMedianBlur(benchmark::State& state) {
    Pictures& p = Shared();
    cv::setNumThreads(1);
    const cv::Mat src(kHeight, kWidth, CV_8UC3, p.src.data(), p.src.stride());
    cv::Mat dst(kHeight, kWidth, CV_8UC3, p.dst.data(), p.dst.stride());
    for (auto _ : state) {
        cv::medianBlur(src, dst, 3);
        benchmark::ClobberMemory();
    }
    SetCounters(state, kHeight - 2);
}
BENCHMARK(BM_OpenCvMedianBlur)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();

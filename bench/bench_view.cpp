// The view's pixel work on a full-size scanned chart: the stretching blit into the
// largest view at the finest, the natural and the coarsest zoom, and the overview
// reduction of the whole picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>

#include "BenchChart.h"
#include "imaging/Image.h"
#include "imaging/Overview.h"
#include "imaging/Stretch.h"

#ifdef VELQUOR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kPictureW = 6000;
constexpr int kPictureH = 4000;
constexpr int kViewW = 1900;
constexpr int kViewH = 1000;

// The light ground with thin dark marks that the AND reduction exists for.
const vq::Image& Chart() {
    static const vq::Image chart = vq::bench::MakeSpeckledChart(kPictureW, kPictureH);
    return chart;
}

// The view rule at zoom z: kViewW * z / 10 image pixels across, origin near the middle.
void BM_StretchAnd(benchmark::State& state) {
    const int z = static_cast<int>(state.range(0));
    const bool reference = state.range(1) != 0;
    const vq::Image& src = Chart();
    const int sw = kViewW * z / 10;
    const int sh = kViewH * z / 10;
    const int sx = (kPictureW - sw) / 2 + 13;
    const int sy = (kPictureH - sh) / 2 + 7;
    vq::Image view(kViewW, kViewH);
    view.fill(0xFF, 0xFF, 0xFF);
    for (auto _ : state) {
        if (reference)
            vq::StretchAndReference(src, sx, sy, sw, sh, view);
        else
            vq::StretchAnd(src, sx, sy, sw, sh, view);
        benchmark::DoNotOptimize(view.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(reference ? "reference" : "fast");
}
BENCHMARK(BM_StretchAnd)
    ->ArgsProduct({{1, 5, 10, 15, 20}, {0}})
    ->Args({20, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

void BM_ReduceOverview(benchmark::State& state) {
    const bool reference = state.range(0) != 0;
    const vq::Image& src = Chart();
    vq::Image overview;
    for (auto _ : state) {
        const bool ok = reference ? vq::ReduceOverviewReference(src, overview) : vq::ReduceOverview(src, overview);
        if (!ok) std::abort();
        benchmark::DoNotOptimize(overview.data());
    }
    state.SetLabel(reference ? "reference" : "fast");
}
BENCHMARK(BM_ReduceOverview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#ifdef VELQUOR_HAVE_OPENCV
// Yardsticks: OpenCV's area-averaging resize to the overview size, and its
// nearest-neighbour resize of the zoom-20 rectangle into the view (no AND, so a lower
// bound on what a shrinking blit costs).
void BM_OpenCvAreaResizeOverview(benchmark::State& state) {
    const vq::Image& src = Chart();
    const cv::Mat in(kPictureH, kPictureW, CV_8UC3, const_cast<std::uint8_t*>(src.data()));
    cv::Mat out;
    for (auto _ : state) {
        cv::resize(in, out, cv::Size(198, 126), 0, 0, cv::INTER_AREA);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_OpenCvAreaResizeOverview)->Unit(benchmark::kMillisecond);

void BM_OpenCvNearestZoom20(benchmark::State& state) {
    const vq::Image& src = Chart();
    const cv::Mat in(kPictureH, kPictureW, CV_8UC3, const_cast<std::uint8_t*>(src.data()));
    const int sw = kViewW * 2, sh = kViewH * 2;
    const cv::Mat rect = in(cv::Rect((kPictureW - sw) / 2, (kPictureH - sh) / 2, sw, sh));
    cv::Mat out(kViewH, kViewW, CV_8UC3);
    for (auto _ : state) {
        cv::resize(rect, out, out.size(), 0, 0, cv::INTER_NEAREST);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_OpenCvNearestZoom20)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();

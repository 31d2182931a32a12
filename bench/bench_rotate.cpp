// Rotation of a 6000 x 4000 scanned chart: the command as the window runs it (two
// threads, hooks that do nothing, the destination reused), the same chunks on one
// thread, the portable kernels, the straightforward extended-precision form on a few
// rows, and OpenCV's bilinear warpAffine onto the same canvas as the yardstick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "correct/Corrections.h"
#include "imaging/Dispatch.h"
#include "imaging/Rotate.h"
#include "imaging/ShareRows.h"

#ifdef VELQUOR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A plot as a scanner delivers it: off-white paper with grain, a light grid, black
// axes with tick labels, an anti-aliased dark blue curve and a few pale stains.
vq::Image MakeChart() {
    vq::Image img(kWidth, kHeight);
    std::mt19937 rng(20240611);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = img.row(y);
        for (int x = 0; x < kWidth; ++x) {
            // Paper: mostly saturated white, with grain on about a third of the pixels.
            const std::uint32_t r = rng();
            int base = 255 - ((r & 3) == 0 ? static_cast<int>((r >> 2) % 9) : 0);
            int b = base, g = base, red = base - static_cast<int>((r >> 8) % 2);
            // Stains.
            const double sx = (x - 4200.0) / 500.0, sy = (y - 1100.0) / 300.0;
            if (sx * sx + sy * sy < 1) b -= 12, g -= 6;
            // Grid every 250 pixels, 2 pixels wide.
            if (x % 250 < 2 || y % 250 < 2)
                b = std::min(b, 200), g = std::min(g, 205), red = std::min(red, 210);
            // Axes and ticks.
            if ((x >= 400 && x < 404 && y >= 200 && y < 3800) ||
                (y >= 3600 && y < 3604 && x >= 400 && x < 5800) ||
                (y >= 3604 && y < 3630 && x % 250 < 3 && x >= 400))
                b = g = red = 20;
            // Tick labels: blocky glyphs under the axis.
            if (y >= 3650 && y < 3690 && x >= 400 && (x % 250) < 60 && ((x / 7 + y / 5) % 3 != 0))
                b = g = red = 40;
            // Curve: a spectrum-like line, 3 pixels thick with soft edges.
            const double cy = 1800 + 900 * std::sin(x * 0.0021) -
                              500 * std::exp(-std::pow((x - 3000) / 120.0, 2));
            const double d = std::fabs(y - cy);
            if (d < 3.5) {
                const double k = std::min(1.0, 3.5 - d);
                b = static_cast<int>(b - k * (b - 120));
                g = static_cast<int>(g - k * (g - 30));
                red = static_cast<int>(red - k * (red - 20));
            }
            row[3 * x] = static_cast<std::uint8_t>(std::clamp(b, 0, 255));
            row[3 * x + 1] = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
            row[3 * x + 2] = static_cast<std::uint8_t>(std::clamp(red, 0, 255));
        }
    }
    return img;
}

const vq::Image& Chart() {
    static const vq::Image chart = MakeChart();
    return chart;
}

double AngleOf(int tenthsOfDegree) { return tenthsOfDegree * 3.141592653589793 / 1800.0; }

void SetPixelCounter(benchmark::State& state, const vq::RotationGeometry& g, double rows) {
    const double pixels = rows * g.newWidth;
    state.counters["per_px"] = benchmark::Counter(
        pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["canvas_px"] = static_cast<double>(g.newWidth) * g.newHeight;
}

vq::RowHooks IdleHooks() {
    vq::RowHooks hooks;
    hooks.beforeRow = [] {};
    hooks.afterRow = [](int y) { benchmark::DoNotOptimize(y); };
    return hooks;
}

// The destination keeps its buffer between iterations, as the window's working picture
// does; the first call touches it.
void BM_RotatePicture(benchmark::State& state) {
    const vq::Image& src = Chart();
    const double angle = AngleOf(int(state.range(0)));
    const vq::RotationGeometry g = vq::ComputeRotation(src.width(), src.height(), angle);
    const vq::RowHooks hooks = IdleHooks();
    vq::Image dst;
    vq::RotatePicture(src, dst, angle, hooks);
    for (auto _ : state) {
        vq::RotatePicture(src, dst, angle, hooks);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetPixelCounter(state, g, g.newHeight);
}

// RotatePicture's work on the calling thread alone, optionally with the portable kernels.
void BM_RotateOneThread(benchmark::State& state) {
    const vq::Image& src = Chart();
    const vq::RotationGeometry g =
        vq::ComputeRotation(src.width(), src.height(), AngleOf(int(state.range(0))));
    const bool portable = state.range(1) != 0;
    std::vector<vq::ForcePortableKernels> forced(portable ? 1 : 0);
    const vq::RowHooks hooks = IdleHooks();
    const int chunk = vq::ChunkRows(g.newWidth, 8);
    vq::Image dst(g.newWidth, g.newHeight);
    dst.fill(0, 0, 0);
    for (auto _ : state) {
        dst.fill(255, 255, 255);
        for (int y = 0; y < g.newHeight; y += chunk) {
            hooks.beforeRow();
            const int end = std::min(g.newHeight, y + chunk);
            vq::RotateRows(src, dst, g, y, end);
            hooks.afterRow(end - 1);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetPixelCounter(state, g, g.newHeight);
}

// Middle rows only; per_px times canvas_px estimates the whole canvas.
void BM_RotateRowReference(benchmark::State& state) {
    const vq::Image& src = Chart();
    const vq::RotationGeometry g =
        vq::ComputeRotation(src.width(), src.height(), AngleOf(int(state.range(0))));
    vq::Image dst(g.newWidth, g.newHeight);
    constexpr int kRows = 24;
    const int y0 = g.newHeight / 2 - kRows / 2;
    for (auto _ : state) {
        for (int y = y0; y < y0 + kRows; ++y) vq::RotateRowReference(src, dst, g, y);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetPixelCounter(state, g, kRows);
}

#ifdef VELQUOR_HAVE_OPENCV
// The same backward mapping: source = M (x, y, 1) with u = x + minX, v = y + minY.
void BM_OpenCvWarpAffine(benchmark::State& state) {
    const vq::Image& src = Chart();
    const double angle = AngleOf(int(state.range(0)));
    const vq::RotationGeometry g = vq::ComputeRotation(src.width(), src.height(), angle);
    cv::setNumThreads(int(state.range(1)));
    const cv::Mat in(src.height(), src.width(), CV_8UC3, const_cast<std::uint8_t*>(src.data()));
    cv::Mat out(g.newHeight, g.newWidth, CV_8UC3, cv::Scalar(0, 0, 0));
    const double c = std::cos(angle), s = std::sin(angle);
    const cv::Mat m =
        (cv::Mat_<double>(2, 3) << c, -s, c * g.minX - s * g.minY, s, c, s * g.minX + c * g.minY);
    for (auto _ : state) {
        cv::warpAffine(in, out, m, out.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                       cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));
        benchmark::DoNotOptimize(out.data);
        benchmark::ClobberMemory();
    }
    SetPixelCounter(state, g, g.newHeight);
    cv::setNumThreads(-1);
}
#endif

// The machines are shared: with --benchmark_repetitions the least disturbed run, "min",
// is the figure to compare.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Angles in tenths of a degree: 1.5 degrees (a levelling tilt) and 30 degrees.
BENCHMARK(BM_RotatePicture)
    ->ArgName("tenths")
    ->Arg(15)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_RotateOneThread)
    ->ArgNames({"tenths", "portable"})
    ->Args({15, 0})
    ->Args({300, 0})
    ->Args({15, 1})
    ->Args({300, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_RotateRowReference)
    ->Arg(15)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest);
#ifdef VELQUOR_HAVE_OPENCV
BENCHMARK(BM_OpenCvWarpAffine)
    ->ArgNames({"tenths", "threads"})
    ->Args({15, 1})
    ->Args({15, 2})
    ->Args({300, 1})
    ->Args({300, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest);
#endif

}  // namespace

BENCHMARK_MAIN();

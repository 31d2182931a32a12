// One scroll step of the view with a full scan on a full-size chart: what the window's
// RenderView does (the stretching blit of the visible area, then the calibration grid and
// the 5000 found points over it), beside the blit alone in the same run, at 100 %, at 50 %
// and at the zoom that fits the whole chart in the view; and the found points over the
// overview.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "BenchChart.h"
#include "digitise/Overlay.h"
#include "imaging/Image.h"
#include "imaging/Overview.h"
#include "imaging/Stretch.h"

namespace {

constexpr int kPictureW = 6000;
constexpr int kPictureH = 4000;
constexpr int kViewW = 1000;
constexpr int kViewH = 700;
constexpr int kPoints = 5000;

const vq::Image& Chart() {
    static const vq::Image chart = vq::bench::MakeSpeckledChart(kPictureW, kPictureH);
    return chart;
}

// A scan of the whole chart: 5000 columns across the region, each point on the chart's
// curve, one in fifty selected in the table.
struct Scan {
    std::vector<double> x, y;
    std::vector<std::uint8_t> selected;
    vq::AxisLayout layout;
};

const Scan& Found() {
    static const Scan scan = [] {
        Scan s;
        s.layout.region = {300, 5700, 200, 3800};
        s.layout.axes = {4000, 400, 0, 100};
        s.layout.twoPiece = true;
        s.layout.middle = 2000;
        s.layout.split = 2100;
        const double step = 5400.0 / kPoints;
        for (int k = 0; k < kPoints; ++k) {
            const double x = 300 + k * step;
            const int c = static_cast<int>(x);
            s.x.push_back(x);
            s.y.push_back(kPictureH / 2 + static_cast<int>((kPictureH / 3) * std::sin(c * 0.0021) * std::cos(c * 0.00037)) + 0.5);
            s.selected.push_back(k % 50 == 0);
        }
        return s;
    }();
    return scan;
}

// The drawing over the view alone repeats on one blitted view, to show its own cost apart
// from the blit's.
enum What { kBlitOnly = 0, kBlitAndPoints = 1, kBlitGridAndPoints = 2, kGridAndPointsOnly = 3 };

// range(0): the zoom in tenths (10 = 100 %, 20 = 50 %, 80 = 12.5 %, the step that fits
// 6000 x 4000 into the view); range(1): what is drawn. Each iteration scrolls the view a
// step of 37 view pixels across and 23 down, wrapping within the picture.
void BM_ScrollStep(benchmark::State& state) {
    const int zoom = static_cast<int>(state.range(0));
    const What what = static_cast<What>(state.range(1));
    const vq::Image& chart = Chart();
    const Scan& scan = Found();
    const int sw = kViewW * zoom / 10, sh = kViewH * zoom / 10;
    const int maxLeft = std::max(0, kPictureW - sw + 3), maxTop = std::max(0, kPictureH - sh + 3);
    vq::Image view(kViewW, kViewH);
    int left = maxLeft / 3, top = maxTop / 3;
    vq::StretchAnd(chart, left, top, sw, sh, view);
    for (auto _ : state) {
        left = maxLeft > 0 ? (left + 37 * zoom / 10) % maxLeft : 0;
        top = maxTop > 0 ? (top + 23 * zoom / 10) % maxTop : 0;
        if (what != kGridAndPointsOnly) vq::StretchAnd(chart, left, top, sw, sh, view);
        const vq::OverlayMapping m{static_cast<double>(left), static_cast<double>(top), zoom};
        if (what == kBlitGridAndPoints || what == kGridAndPointsOnly)
            vq::DrawCalibrationGrid(view, m, vq::CalibrationGrid(scan.layout), scan.layout.region);
        if (what != kBlitOnly)
            vq::DrawFoundPoints(view, m, scan.x.data(), scan.y.data(), kPoints, scan.selected.data(),
                                vq::MakeColour(25, 30, 90));
        benchmark::DoNotOptimize(view.data());
        benchmark::ClobberMemory();
    }
    const char* labels[] = {"blit only", "blit + points", "blit + grid + points", "grid + points alone"};
    state.SetLabel(labels[what]);
}
BENCHMARK(BM_ScrollStep)
    ->ArgsProduct({{10, 20, 80}, {kBlitOnly, kBlitAndPoints, kBlitGridAndPoints, kGridAndPointsOnly}})
    ->Args({1, kBlitGridAndPoints})
    ->Unit(benchmark::kMillisecond);

// The overview as the window draws it after a scroll: its cached reduction copied, the
// 5000 points over it with the overview's two scales.
void BM_OverviewPoints(benchmark::State& state) {
    const Scan& scan = Found();
    vq::Image reduced;
    vq::ReduceOverview(Chart(), reduced);
    vq::Image overview;
    vq::OverlayMapping m;
    m.scaleX = static_cast<double>(kPictureW) / vq::kOverviewWidth;
    m.scaleY = static_cast<double>(kPictureH) / vq::kOverviewHeight;
    for (auto _ : state) {
        overview = reduced;
        vq::DrawFoundPoints(overview, m, scan.x.data(), scan.y.data(), kPoints, scan.selected.data(),
                            vq::MakeColour(25, 30, 90));
        benchmark::DoNotOptimize(overview.data());
    }
}
BENCHMARK(BM_OverviewPoints)->Unit(benchmark::kMillisecond);

// The grid's values alone, worked out on every redraw.
void BM_CalibrationGrid(benchmark::State& state) {
    const Scan& scan = Found();
    for (auto _ : state) benchmark::DoNotOptimize(vq::CalibrationGrid(scan.layout));
}
BENCHMARK(BM_CalibrationGrid)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

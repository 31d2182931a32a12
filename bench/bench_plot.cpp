// What the window shows of a scan's 5000 points, offscreen, on a 6000 x 4000 chart:
//   ScrollStep/zoom/overlay  one scroll-bar change (RenderView of a 1900 x 1000 view and
//                            RenderOverview) with the markers, their line and the grid
//                            (overlay 1) or without them (overlay 0): goal under 8 ms
//   PlotUpdate/width/height  UpdatePlot (the line replaced, the axes fitted) and the
//                            plot painted into a pixmap, at the page's size and at a
//                            large one: goal under 50 ms
//   PlotSelection            a new selection of 500 points marked on the plot and painted
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLineSeries>
#include <QPixmap>
#include <array>
#include <cmath>

#include "BenchChart.h"
#include "BenchWindow.h"
#include "app/Startup.h"
#include "app/Unit1.h"
#include "document/PictureFile.h"
#include "platform/PlotView.h"

namespace {

constexpr int kW = 6000, kH = 4000, kPoints = 5000;
const char* const kBmp = "/tmp/velquor_bench_plot.bmp";

// The window with the chart open, a region over nearly all of it calibrated as an IR
// spectrum (4000 → 2000 → 400), and 5000 points along a wavy trace.
TForm1* Window() {
    static TForm1* form = [] {
        vq::WriteBmp24(vq::bench::MakeScannedChart(kW, kH), kBmp);
        TForm1* F = vq::bench::OpenWindow("/tmp/velquor_bench_plot.INI", QString::fromLatin1(kBmp));
        F->Doc().region.left = 100;
        F->Doc().region.top = 200;
        F->Doc().region.right = kW - 100;
        F->Doc().region.bottom = kH - 200;
        F->TrackBar1->setRange(100, kW - 100);
        F->CheckBox1->setChecked(true);
        F->Edit1->setText(QStringLiteral("4000"));
        F->Edit5->setText(QStringLiteral("2000"));
        F->Edit2->setText(QStringLiteral("400"));
        F->Edit3->setText(QStringLiteral("0"));
        F->Edit4->setText(QStringLiteral("100"));
        F->TrackBar1->setValue(kW / 2);
        const auto layout = F->AxisLayoutNow();
        for (int k = 0; k < kPoints; ++k) {
            const double x = 100 + k * (kW - 200.0) / kPoints;
            const double y = 2000 + 1500 * std::sin(x / 300.0) * std::cos(x / 1700.0);
            F->Doc().curve().points.push_back(vq::CurvePoint{layout->XAt(x), layout->YAt(y), x, y});
        }
        F->Doc().curve().scanned = true;
        F->PointsChanged();
        F->PageControl1->setCurrentIndex(2);
        QApplication::processEvents();
        // The view of a large monitor, set after the last layout.
        vq::bench::LargeView(F);
        return F;
    }();
    return form;
}

void ScrollStep(benchmark::State& state) {
    TForm1* F = Window();
    const bool overlay = state.range(1) != 0;
    F->ShowPoints->setChecked(overlay);
    F->ShowGrid->setChecked(overlay);
    F->FZoom = static_cast<int>(state.range(0));
    F->UpdateScrollRanges();
    // Over the trace, where the markers are.
    F->ScrollBar1->setValue(1000);
    F->ScrollBar2->setValue(1200);
    F->RenderOverview();
    int step = 0;
    for (auto _ : state) F->ScrollBar1->setValue(1000 + (++step & 1) * 5);
    state.counters["view_w"] = F->MainImage->picture.width();
    state.counters["view_h"] = F->MainImage->picture.height();
}
BENCHMARK(ScrollStep)
    ->ArgsProduct({{1, 10, 20}, {0, 1}})
    ->ArgNames({"zoom", "overlay"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void PlotUpdate(benchmark::State& state) {
    TForm1* F = Window();
    F->Chart1->resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    int step = 0;
    for (auto _ : state) {
        // A point moved each time, so nothing can be skipped as unchanged.
        F->Doc().curve().points[0].Y = (++step & 1) ? 10.0 : 20.0;
        F->UpdatePlot();
        QPixmap shown = F->Chart1->grab();
        benchmark::DoNotOptimize(shown);
    }
    // The line is there: pixels in its colour.
    const QImage last = F->Chart1->grab().toImage();
    const QRgb line = F->Chart1->line()->pen().color().rgb();
    int drawn = 0;
    for (int y = 0; y < last.height(); ++y)
        for (int x = 0; x < last.width(); ++x) drawn += last.pixel(x, y) == line;
    state.counters["line_px"] = drawn;
}
BENCHMARK(PlotUpdate)
    ->Args({229, 220})
    ->Args({1200, 800})
    ->ArgNames({"w", "h"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void PlotSelection(benchmark::State& state) {
    TForm1* F = Window();
    F->Chart1->resize(229, 220);
    F->UpdatePlot();
    std::array<std::uint8_t, TForm1::MaxPoints> selected{};
    int step = 0;
    for (auto _ : state) {
        ++step;
        for (int k = 0; k < kPoints; ++k) selected[static_cast<std::size_t>(k)] = (k + step) % 10 == 0;
        F->Chart1->setSelected(selected.data(), kPoints);
        QPixmap shown = F->Chart1->grab();
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(PlotSelection)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return vq::bench::RunWindowBenchmarks(argc, argv); }

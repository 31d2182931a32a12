// The window's own work on a 6000 x 4000 scanned chart, offscreen:
//   ScrollStep/zoom       one scroll-bar change: RenderView of a 1900 x 1000 view plus
//                         RenderOverview (goal: under 8 ms at zoom 1, 10 and 20)
//   ZoomStep              one zoom step out and back in, per step (goal: under 16 ms)
//   OpenJpeg / BareJpeg   LoadPicture of a baseline JPEG until the view shows it, against
//                         the bare libjpeg decode with the same settings (goal: <= 1.5 x)
//   ScanGraph             a whole scan with N = 5000, table and event pump (goal: under 1 s)
//   StartUp               creating the five windows and showing the main window
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <QApplication>
#include <cstdio>

#include "BenchChart.h"
#include "BenchWindow.h"
#include "app/Unit1.h"
#include "app/Startup.h"

namespace {

constexpr int kW = 6000, kH = 4000;
const char* const kJpeg = "/tmp/velquor_bench_window.jpg";

TForm1* Window() {
    static TForm1* form = [] {
        vq::bench::WriteJpeg(vq::bench::MakeScannedChart(kW, kH), kJpeg);
        TForm1* F = vq::bench::OpenWindow("/tmp/velquor_bench_window.INI", QString::fromLatin1(kJpeg));
        vq::bench::LargeView(F);
        return F;
    }();
    return form;
}

void ScrollStep(benchmark::State& state) {
    TForm1* F = Window();
    F->FZoom = static_cast<int>(state.range(0));
    F->UpdateScrollRanges();
    F->ScrollBar1->setValue(1000);
    F->ScrollBar2->setValue(800);
    F->RenderOverview();
    int step = 0;
    for (auto _ : state) {
        F->ScrollBar1->setValue(1000 + (++step & 1) * 5);
    }
}
BENCHMARK(ScrollStep)->Arg(1)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void ZoomStep(benchmark::State& state) {
    TForm1* F = Window();
    F->FZoom = 10;
    F->UpdateScrollRanges();
    for (auto _ : state) {
        F->ZoomOutClick();
        F->ZoomInClick();
    }
    state.counters["per_step_ms"] = benchmark::Counter(
        2.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ZoomStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BareJpeg(benchmark::State& state) {
    Window();
    vq::Image out(kW, kH);
    for (auto _ : state) {
        vq::bench::DecodeJpegBare(kJpeg, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BareJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void OpenJpeg(benchmark::State& state) {
    TForm1* F = Window();
    for (auto _ : state) F->LoadPicture(QString::fromLatin1(kJpeg));
}
BENCHMARK(OpenJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void ScanGraph(benchmark::State& state) {
    TForm1* F = Window();
    F->Doc().region.left = 1;
    F->Doc().region.top = 1;
    F->Doc().region.right = kW - 1;
    F->Doc().region.bottom = kH - 1;
    F->UpDown1->setPosition(5000);
    F->UpDown2->setPosition(100);
    F->SetGraphColor(25, 25, 60);
    for (auto _ : state) F->ToolButton7Click();
    state.counters["points"] = F->PointCount();
}
BENCHMARK(ScanGraph)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void StartUp(benchmark::State& state) {
    Window();
    for (auto _ : state) {
        TForm1* saved = Form1;
        vq::ui::CreateWindows();
        Form1->show();
        QApplication::processEvents();
        state.PauseTiming();
        vq::ui::DestroyWindows();
        Form1 = saved;
        state.ResumeTiming();
    }
}
BENCHMARK(StartUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return vq::bench::RunWindowBenchmarks(argc, argv); }

// The undo history's cost on a 6000 x 4000 scanned chart with 5000 found points, offscreen:
//   CopyPicture           yardstick: the picture copied into a buffer already touched
//   FreshCopy             yardstick: the picture copied into a new buffer (what a step
//                         that holds a changed picture must pay at least)
//   RecordPictureStep/0   PushUndo after the working image changed, into an empty history:
//                         the picture is copied into a buffer of its own
//   RecordPictureStep/1   the same with the history at its limit (1 GiB of these pictures):
//                         the oldest step goes and its buffer takes the copy
//   RecordRegionStep      PushUndo with the picture unchanged (a region or points step):
//                         the picture is shared, only the points are copied
//   UndoRedoPicture       PopUndo then PopRedo across a step that changed the picture
//   UndoRedoRegion        PopUndo then PopRedo across a step that shares the picture
//                         (what remains is redrawing the view, the table and the plot)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstring>

#include "BenchChart.h"
#include "BenchWindow.h"
#include "app/Startup.h"
#include "app/Unit1.h"

namespace {

constexpr int kW = 6000, kH = 4000;

TForm1* Window() {
    static TForm1* form = [] {
        const char* path = "/tmp/velquor_bench_history.jpg";
        vq::bench::WriteJpeg(vq::bench::MakeScannedChart(kW, kH), path);
        vq::bench::LargeView(
            vq::bench::OpenWindow("/tmp/velquor_bench_history.INI", QString::fromLatin1(path)));
        // A full table: 5000 points, as a scan with the most divisions leaves it.
        Form1->Doc().region.left = 1;
        Form1->Doc().region.top = 1;
        Form1->Doc().region.right = kW - 1;
        Form1->Doc().region.bottom = kH - 1;
        Form1->UpDown1->setPosition(5000);
        Form1->SetGraphColor(25, 25, 60);
        Form1->ToolButton7Click();
        return Form1;
    }();
    return form;
}

void CopyPicture(benchmark::State& state) {
    TForm1* F = Window();
    vq::Image copy = F->CorrectionImage;
    for (auto _ : state) {
        std::memcpy(copy.data(), F->CorrectionImage.data(), F->CorrectionImage.byteSize());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(CopyPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

void FreshCopy(benchmark::State& state) {
    TForm1* F = Window();
    for (auto _ : state) {
        vq::Image copy = F->CorrectionImage;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(FreshCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void RecordPictureStep(benchmark::State& state) {
    TForm1* F = Window();
    const bool full = state.range(0) != 0;
    F->ClearHistory();
    // Full: the history is at its limit, so every step drops the oldest and copies into
    // its buffer. Empty: every step needs a buffer of its own.
    if (full)
        for (int i = 0; i < vq::History::DefaultSteps(); ++i) {
            F->WorkingImageChanged();
            F->PushUndo();
        }
    for (auto _ : state) {
        if (!full) {
            state.PauseTiming();
            F->ClearHistory();
            state.ResumeTiming();
        }
        F->WorkingImageChanged();
        F->PushUndo();
    }
    state.counters["steps_held"] = F->UndoSteps();
    F->ClearHistory();
}
BENCHMARK(RecordPictureStep)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(30);

void RecordRegionStep(benchmark::State& state) {
    TForm1* F = Window();
    F->ClearHistory();
    F->PushUndo();
    for (auto _ : state) F->PushUndo();
    state.counters["picture_MiB"] = static_cast<double>(F->FHistory.PictureBytes()) / (1 << 20);
    F->ClearHistory();
}
BENCHMARK(RecordRegionStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

void UndoRedoPicture(benchmark::State& state) {
    TForm1* F = Window();
    F->ClearHistory();
    F->PushUndo();
    F->WorkingImageChanged();
    for (auto _ : state) {
        F->PopUndo();
        F->PopRedo();
    }
    F->ClearHistory();
}
BENCHMARK(UndoRedoPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void UndoRedoRegion(benchmark::State& state) {
    TForm1* F = Window();
    F->ClearHistory();
    F->PushUndo();
    for (auto _ : state) {
        F->PopUndo();
        F->PopRedo();
    }
    F->ClearHistory();
}
BENCHMARK(UndoRedoRegion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return vq::bench::RunWindowBenchmarks(argc, argv); }

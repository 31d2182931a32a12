// The automatic set-up of a 3000 x 2000 IR chart (drawn with the tests' chart maker: a
// two-piece X axis from 4000 to 400, Y from 0 to 100, 26-pixel labels) against a bare
// Tesseract pass over the same label strips, one core.
//   AutoSetup        AutoSetup with the reader made once: frame, strips, reading, fits,
//                    colour (goal: <= 1 s, and <= 1.5 x the bare pass below)
//   BareTesseract    TessBaseAPI on the two bands the set-up read (under the X axis, left of
//                    the Y axis), each as one grey picture in sparse-text mode: what reading the
//                    labels costs with nothing of ours around it
//   FindFrame        the frame and ticks alone
//   InkColours       the colour candidates alone
// After the runs the medians' ratio is printed against its goal.

#include <benchmark/benchmark.h>
#include <tesseract/baseapi.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChartMaker.h"
#include "digitise/AutoSetup.h"
#include "imaging/Luma.h"

namespace {

using namespace vq;

const Image& Chart() {
    static const Image picture = [] {
        test::ChartPlan s = test::IrChart();
        s.width = 3000;
        s.height = 2000;
        s.fontPixels = 26;
        s.lineWidth = 2;
        s.tickLength = 14;
        s.curves[0].width = 3;
        return test::MakeChart(s).picture;
    }();
    return picture;
}

TextReader& Reader() {
    static std::unique_ptr<TextReader> reader = MakeTesseractReader();
    return *reader;
}

// The bands the set-up read: the union of each axis's label boxes, with a margin.
std::vector<GreyStrip> Bands() {
    const AutoResult r = AutoSetup(Chart(), Reader());
    std::vector<GreyStrip> strips;
    for (const AutoAxis* a : {&r.x, &r.y}) {
        if (a->labels.empty()) continue;
        TextBox b = a->labels.front().box;
        for (const AutoLabel& l : a->labels) {
            b.left = std::min(b.left, l.box.left), b.top = std::min(b.top, l.box.top);
            b.right = std::max(b.right, l.box.right), b.bottom = std::max(b.bottom, l.box.bottom);
        }
        b.left = std::max(0, b.left - 10), b.top = std::max(0, b.top - 10);
        b.right = std::min(Chart().width(), b.right + 10),
        b.bottom = std::min(Chart().height(), b.bottom + 10);
        GreyStrip s;
        s.width = b.Width();
        s.height = b.Height();
        for (int y = b.top; y < b.bottom; ++y)
            for (int x = b.left; x < b.right; ++x) {
                const std::uint8_t* p = Chart().row(y) + 3 * static_cast<std::size_t>(x);
                s.pixels.push_back(static_cast<std::uint8_t>(PixelLuma(p[2], p[1], p[0])));
            }
        strips.push_back(std::move(s));
    }
    return strips;
}

void AutoSetupRun(benchmark::State& state) {
    const Image& chart = Chart();
    TextReader& reader = Reader();
    for (auto _ : state) {
        AutoResult r = AutoSetup(chart, reader);
        if (!r.Complete()) state.SkipWithError(("not complete: " + r.NeedsAPerson()).c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(AutoSetupRun)->Name("AutoSetup")->Unit(benchmark::kMillisecond)->UseRealTime();

void BareTesseract(benchmark::State& state) {
    const std::vector<GreyStrip> strips = Bands();
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        state.SkipWithError("no English data");
        return;
    }
    api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    for (auto _ : state) {
        for (const GreyStrip& s : strips) {
            api.SetImage(s.pixels.data(), s.width, s.height, 1, s.width);
            api.SetSourceResolution(300);
            benchmark::DoNotOptimize(api.Recognize(nullptr));
            std::unique_ptr<char[]> text(api.GetUTF8Text());
            benchmark::DoNotOptimize(text);
        }
    }
    api.End();
}
BENCHMARK(BareTesseract)->Unit(benchmark::kMillisecond)->UseRealTime();

void FindFrameRun(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(FindFrame(Chart()));
}
BENCHMARK(FindFrameRun)->Name("FindFrame")->Unit(benchmark::kMillisecond)->UseRealTime();

void InkColoursRun(benchmark::State& state) {
    const FoundFrame frame = FindFrame(Chart());
    for (auto _ : state) benchmark::DoNotOptimize(FindInkColours(Chart(), frame, {}));
}
BENCHMARK(InkColoursRun)->Name("InkColours")->Unit(benchmark::kMillisecond)->UseRealTime();

// Collects each benchmark's median for the ratio printed at the end.
class Medians : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                ms[r.run_name.function_name] = r.GetAdjustedRealTime();
            else if (r.run_type == Run::RT_Iteration && !ms.count(r.run_name.function_name))
                ms[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // One core: Tesseract's OpenMP threads, where the library has them, are held to one.
    qputenv("OMP_THREAD_LIMIT", "1");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Medians reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.ms.count("AutoSetup") && reporter.ms.count("BareTesseract"))
        std::printf(
            "AutoSetup / BareTesseract = %.2f (goal <= 1.5); AutoSetup %.0f ms (goal <= 1000)\n",
            reporter.ms["AutoSetup"] / reporter.ms["BareTesseract"], reporter.ms["AutoSetup"]);
    benchmark::Shutdown();
    return 0;
}

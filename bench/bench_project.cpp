// The project file against the picture file it holds, on a 6000 x 4000 scanned chart.
//   PngLoadPicture   LoadPictureFile of the chart as PNG into a reused scratch picture
//   ProjectOpen      ReadProject of a project of the same chart into a reused project: its source
//   is that PNG
//                    file's bytes, its corrected picture the chart (goal: <= 1.3 x the above)
//   PngWrite         WritePng of the chart
//   ProjectSave      WriteProject of that project (goal: <= 1.5 x the above)
// The project's document is a scanned curve of kMaxCurvePoints points with a rotation and a
// median among its corrections: the most a scan gives, so project.json is as large as it
// usually gets.
//
// The parts of opening and saving, to tell where the time goes:
//   PartArchiveRead       ReadArchive of the project: the entries unpacked and checked
//   PartPngDecodeFresh    DecodePngMemory of corrected.png into a new picture
//   PartPngDecodeWarm     the same into a reused picture
//   PartSha256Source      the SHA-256 of the source's bytes
//   PartJson              project.json read into a document (DocumentFromJson)
//   PartPngBytes          the corrected picture encoded as PNG in memory
//   PartProjectBytes      the whole archive built in memory (ProjectBytes)
//
// After the runs the medians' ratios are printed against their goals. The files are made
// here and written to /tmp on first use.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchChart.h"
#include "common/Sha256.h"
#include "document/PictureFile.h"
#include "document/Project.h"
#include "document/ProjectArchive.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
const char* const kPngPath = "/tmp/velquor_bench_project.png";
const char* const kProjectPath = "/tmp/velquor_bench_project.vqp";
const char* const kPngOutPath = "/tmp/velquor_bench_project_out.png";
const char* const kProjectOutPath = "/tmp/velquor_bench_project_out.vqp";

struct Files {
    vq::Image chart;
    std::shared_ptr<const std::string> source;  // the PNG file's bytes
    vq::Document document;
    std::string correctedPng;  // corrected.png as stored in the project
    std::string json;          // project.json as stored
};

vq::Document MakeDocument(const std::string& sourceBytes) {
    vq::Document d;
    d.source.path = kPngPath;
    d.source.sha256 = vq::Sha256Hex(sourceBytes);
    d.source.width = kWidth;
    d.source.height = kHeight;
    vq::CorrectionStep rotate;
    rotate.kind = vq::CorrectionStep::Kind::Rotate;
    rotate.angle = 0.0087;
    vq::CorrectionStep median;
    median.kind = vq::CorrectionStep::Kind::Median;
    d.corrections = {rotate, median};
    d.region = vq::Corners{500, 300, 5700, 3600};
    d.calibration = vq::Calibration{"4000", "2000", "400", "0", "100", true, 2600, false, false};
    vq::Curve& c = d.curve();
    c.name = "sample";
    c.settings = vq::CurveSettings{0x191960, 60, vq::kMaxCurvePoints, 1, 1};
    c.scanned = true;
    vq::AxisLayout layout;
    layout.region = vq::ScanRegion{500, 5700, 300, 3600};
    layout.axes = vq::AxisValues{4000, 400, 0, 100, false, false};
    layout.twoPiece = true;
    layout.middle = 2000;
    layout.split = 2600;
    c.scannedWith = layout;
    for (int i = 0; i < vq::kMaxCurvePoints; ++i) {
        vq::CurvePoint p;
        p.x = 500 + i * (5200.0 / vq::kMaxCurvePoints);
        p.y = 300 + 3300 * (0.5 + 0.4 * std::sin(i * 0.01));
        p.X = layout.XAt(p.x);
        p.Y = layout.YAt(p.y);
        c.points.push_back(p);
    }
    return d;
}

std::string ReadWhole(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

const Files& EnsureFiles() {
    static const Files files = [] {
        Files f;
        f.chart = vq::bench::MakeScannedChart(kWidth, kHeight);
        vq::WritePng(f.chart, kPngPath);
        f.source = std::make_shared<const std::string>(ReadWhole(kPngPath));
        f.document = MakeDocument(*f.source);
        vq::WriteProject(kProjectPath, f.document, f.source, f.chart);
        const vq::ArchiveContents contents = vq::ReadArchive(kProjectPath);
        f.correctedPng = contents.bytes(vq::kCorrectedEntry);
        f.json = contents.bytes(vq::kProjectJsonEntry);
        return f;
    }();
    return files;
}

void PngLoadPicture(benchmark::State& state) {
    EnsureFiles();
    vq::Image scratch;
    vq::LoadPictureFile(kPngPath, scratch);  // the program keeps its scratch picture
    for (auto _ : state) {
        vq::LoadPictureFile(kPngPath, scratch);
        benchmark::DoNotOptimize(scratch.data());
    }
}

void ProjectOpen(benchmark::State& state) {
    EnsureFiles();
    // As the picture load above, the project's picture keeps its buffer between opens.
    vq::Project p;
    vq::ReadProject(kProjectPath, p);
    for (auto _ : state) {
        vq::ReadProject(kProjectPath, p);
        if (!p.warnings.empty()) state.SkipWithError("the source does not match its checksum");
        benchmark::DoNotOptimize(p.corrected.data());
    }
}

void PngWrite(benchmark::State& state) {
    const Files& f = EnsureFiles();
    for (auto _ : state) vq::WritePng(f.chart, kPngOutPath);
}

void ProjectSave(benchmark::State& state) {
    const Files& f = EnsureFiles();
    for (auto _ : state) vq::WriteProject(kProjectOutPath, f.document, f.source, f.chart);
}

void PartArchiveRead(benchmark::State& state) {
    EnsureFiles();
    for (auto _ : state) {
        const vq::ArchiveContents c = vq::ReadArchive(kProjectPath);
        benchmark::DoNotOptimize(c.entries.data());
    }
}

void PartPngDecodeFresh(benchmark::State& state) {
    const Files& f = EnsureFiles();
    for (auto _ : state) {
        vq::Image picture;
        vq::DecodePngMemory(reinterpret_cast<const std::uint8_t*>(f.correctedPng.data()),
                            f.correctedPng.size(), picture);
        benchmark::DoNotOptimize(picture.data());
    }
}

void PartPngDecodeWarm(benchmark::State& state) {
    const Files& f = EnsureFiles();
    vq::Image picture(kWidth, kHeight);
    picture.fill(1, 2, 3);
    for (auto _ : state) {
        vq::DecodePngMemory(reinterpret_cast<const std::uint8_t*>(f.correctedPng.data()),
                            f.correctedPng.size(), picture);
        benchmark::DoNotOptimize(picture.data());
    }
}

void PartSha256Source(benchmark::State& state) {
    const Files& f = EnsureFiles();
    for (auto _ : state) benchmark::DoNotOptimize(vq::Sha256Hex(*f.source));
}

void PartJson(benchmark::State& state) {
    const Files& f = EnsureFiles();
    for (auto _ : state) {
        const vq::Document d = vq::DocumentFromJson(f.json, kProjectPath);
        benchmark::DoNotOptimize(d.curves.data());
    }
}

void PartPngBytes(benchmark::State& state) {
    const Files& f = EnsureFiles();
    for (auto _ : state) benchmark::DoNotOptimize(vq::PngBytes(f.chart));
}

void PartProjectBytes(benchmark::State& state) {
    const Files& f = EnsureFiles();
    for (auto _ : state)
        benchmark::DoNotOptimize(vq::ProjectBytes(kProjectOutPath, f.document, f.source, f.chart));
}

// The console's report, and then the ratios of the medians against their goals.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal, as the library's own console report does by default.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians_[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        Ratio("ProjectOpen", "PngLoadPicture", 1.3);
        Ratio("ProjectSave", "PngWrite", 1.5);
    }

  private:
    void Ratio(const std::string& ours, const std::string& base, double goal) {
        if (!medians_.count(ours) || !medians_.count(base) || medians_[base] <= 0) return;
        const double ratio = medians_[ours] / medians_[base];
        std::printf("%-12s / %-15s median %.2f x (goal <= %.1f x): %s\n", ours.c_str(),
                    base.c_str(), ratio, goal, ratio <= goal ? "met" : "missed");
    }
    std::map<std::string, double> medians_;
};

}  // namespace

// The pairs run next to each other, so that each ratio compares times of the same moment.
BENCHMARK(PngLoadPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(ProjectOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(PngWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(ProjectSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(PartArchiveRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(PartPngDecodeFresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(PartPngDecodeWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(PartSha256Source)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(PartJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(PartPngBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(PartProjectBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

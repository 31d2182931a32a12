// The JCAMP-DX export: resampling and writing the points of the largest scan the window
// holds, and of the most points a file may have, beside the CSV text of the same points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "digitise/CsvFile.h"
#include "digitise/JcampFile.h"

namespace {

// An IR spectrum as a scan of 5000 divisions reads it: 4000 down to 400, two pieces of
// different spacing meeting at 2000.
struct Points {
    std::vector<double> xs, ys;
};

const Points& Scan5000() {
    static const Points p = [] {
        Points q;
        for (int k = 0; k < 5000; ++k) {
            const double X = k < 2500 ? 4000 - 0.8 * k : 2000 - 0.64 * (k - 2500);
            q.xs.push_back(X);
            q.ys.push_back(0.55 + 0.4 * std::sin(X / 37.0) * std::exp(-X / 3000.0));
        }
        return q;
    }();
    return p;
}

void BM_JcampText(benchmark::State& state, double step) {
    const Points& p = Scan5000();
    vq::JcampOptions o;
    o.title = "spectrum.jpg";
    o.ir = true;
    o.step = step;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = vq::JcampText(p.xs.data(), p.ys.data(), 5000, o);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
// The median spacing (about 5000 points), and a step giving the most points allowed.
BENCHMARK_CAPTURE(BM_JcampText, median_step, 0.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JcampText, million_points, 3600.0 / 999999)->Unit(benchmark::kMillisecond);

void BM_CsvText(benchmark::State& state) {
    const Points& p = Scan5000();
    for (auto _ : state) {
        const std::string text = vq::CsvText(p.xs.data(), p.ys.data(), 5000);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_CsvText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

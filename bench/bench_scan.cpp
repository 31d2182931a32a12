// The curve scan's column walk over a full-size chart.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "digitise/Scan.h"
#include "imaging/Image.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A scanned spectrum: light, noisy paper with a faint grid and a dark curve three to
// five rows thick that wanders over the whole height, dipping in sharp bands.
const vq::Image& Chart() {
    // Built once, on the first call, and shared by both benchmarks; the fixed seed makes every run
    // scan the same picture.
    static const vq::Image img = [] {
        vq::Image im(kWidth, kHeight);
        // A xorshift generator; its state must start nonzero, or every draw would stay zero.
        std::uint32_t s = 0x9E3779B9u;
        auto rnd = [&s] {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            return s;
        };
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* row = im.row(y);
            const bool gridRow = y % 400 == 0;
            for (int x = 0; x < kWidth; ++x) {
                const std::uint32_t r = rnd();
                // Grid lines fall on every 400th row and every 500th column. The noise adds 0 to
                // 15 per channel, so paper reaches at most 235 + 15 = 250 and never wraps.
                std::uint8_t base = (gridRow || x % 500 == 0) ? 190 : 235;
                row[3 * x] = static_cast<std::uint8_t>(base + (r & 15));
                row[3 * x + 1] = static_cast<std::uint8_t>(base + ((r >> 4) & 15));
                row[3 * x + 2] = static_cast<std::uint8_t>(base + ((r >> 8) & 15));
            }
        }
        for (int x = 0; x < kWidth; ++x) {
            const double t = x / static_cast<double>(kWidth);
            // The curve rises from row 600 to about 1500 across the width, with a wave of ±250
            // rows. Three narrow Gaussian bands, centred at 30, 62 and 80 percent of the width,
            // push it down by up to 2000 rows.
            double y = 600 + 900 * t + 250 * std::sin(x / 170.0);
            y += 2000 * std::exp(-std::pow((t - 0.3) / 0.02, 2));
            y += 1400 * std::exp(-std::pow((t - 0.62) / 0.01, 2));
            y += 800 * std::exp(-std::pow((t - 0.8) / 0.04, 2));
            const int top = static_cast<int>(y);
            const int thick = 3 + static_cast<int>(rnd() % 3);
            // The bound check keeps a thick run from writing past the last row.
            for (int k = 0; k < thick && top + k < kHeight; ++k) {
                std::uint8_t* p = im.row(top + k) + 3 * x;
                const std::uint32_t r = rnd();
                // Curve pixels take 20 to 51 per channel, which puts them under 100 from black,
                // while paper and grid stay far above it.
                p[0] = static_cast<std::uint8_t>(20 + (r & 31));
                p[1] = static_cast<std::uint8_t>(20 + ((r >> 5) & 31));
                p[2] = static_cast<std::uint8_t>(20 + ((r >> 10) & 31));
            }
        }
        return im;
    }();
    return img;
}

struct Hit {
    double x, yr;
};

// The walk as written at first sight: a square root per pixel, every column walked anew.
std::vector<Hit> StraightforwardWalk(const vq::Image& img, const vq::ScanRegion& r, int n,
                                             double tol) {
    std::vector<Hit> hits;
    // With 6000 columns and n = 5000 the step is 1.2, so the columns taken are 0, 1, 2, 3, 4, 6
    // and so on; some are skipped and none is taken twice. The visited count keeps rounding drift
    // from adding an extra column.
    const double step = static_cast<double>(r.xmax - r.xmin) / n;
    int visited = 0;
    for (double x = r.xmin; x < r.xmax && visited < n; x += step, ++visited) {
        const int c = static_cast<int>(x);
        bool started = false;
        // If the run lasts to the region's end, its bottom is ymax.
        int top = 0, bottom = r.ymax;
        for (int y = r.ymin; y < r.ymax; ++y) {
            const std::uint8_t* p = img.row(y) + 3 * c;
            // The distance of the pixel from black.
            const double d =
                std::sqrt(static_cast<double>(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
            if (!started && d < tol) {
                started = true;
                top = y;
            }
            if (started && d > tol) {
                bottom = y;
                break;
            }
        }
        // A run from row 1000 to row 1004 gives yr = 1002.
        if (started) hits.push_back({x, (top + bottom) * 0.5});
    }
    return hits;
}

// The scan the window and the batch tool run, without a table to fill.
void BM_RunScan(benchmark::State& state) {
    const vq::Image& img = Chart();
    vq::ScanSetup setup;
    setup.layout.region = vq::ScanRegion{0, kWidth, 0, kHeight};
    setup.tolerance = 100.0;
    setup.divisions = 5000;
    std::vector<vq::ScanPoint> points;
    // Reserved outside the loop so that growing the vector is not part of the timing; clear()
    // keeps the capacity.
    points.reserve(5000);
    vq::ScanCallbacks cb;
    cb.record = [&points](const vq::ScanPoint& p) { points.push_back(p); };
    for (auto _ : state) {
        points.clear();
        vq::RunScan(img, setup, cb);
        benchmark::DoNotOptimize(points.data());
    }
    // The count from the last iteration.
    state.counters["points"] = static_cast<double>(points.size());
}
BENCHMARK(BM_RunScan)->Unit(benchmark::kMillisecond);

void BM_StraightforwardWalk(benchmark::State& state) {
    const vq::Image& img = Chart();
    const vq::ScanRegion region{0, kWidth, 0, kHeight};
    std::size_t points = 0;
    for (auto _ : state) {
        auto hits = StraightforwardWalk(img, region, 5000, 100.0);
        points = hits.size();
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_StraightforwardWalk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

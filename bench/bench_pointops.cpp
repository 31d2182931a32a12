// Greyscale and binarisation over a whole 6000 x 4000 scanned-chart picture, against
// the OpenCV pipelines that give pictures of the same shape (grey in all three bytes,
// black or white). Single thread; both buffers are touched before timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "imaging/Image.h"
#include "imaging/Luma.h"

#if VELQUOR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kThreshold = 150;

// Light paper with grain, a grid, a dark curve and specks of dirt.
vq::Image ScannedChart(int w, int h) {
    vq::Image img(w, h);
    std::uint32_t s = 0x9E3779B9u;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = img.row(y);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t r = next();
            int b = 228 + static_cast<int>(r & 15), g = 232 + static_cast<int>((r >> 4) & 15),
                red = 236 + static_cast<int>((r >> 8) & 15);
            if (x % 150 < 2 || y % 150 < 2) b -= 60, g -= 40, red -= 50;  // grid
            if ((r >> 16) % 1500 == 0) b = 30, g = 25, red = 20;          // speck
            row[3 * x] = static_cast<std::uint8_t>(b > 255 ? 255 : b);
            row[3 * x + 1] = static_cast<std::uint8_t>(g > 255 ? 255 : g);
            row[3 * x + 2] = static_cast<std::uint8_t>(red > 255 ? 255 : red);
        }
    }
    // The curve: a wavy trace three pixels thick.
    for (int x = 0; x < w; ++x) {
        const int yc =
            h / 2 + static_cast<int>((h / 3) * std::sin(x * 0.0021) * std::cos(x * 0.00037));
        for (int dy = -1; dy <= 1; ++dy) {
            std::uint8_t* p = img.row(yc + dy) + 3 * x;
            p[0] = 90, p[1] = 30, p[2] = 25;
        }
    }
    return img;
}

struct Pictures {
    vq::Image src = ScannedChart(kWidth, kHeight);
    vq::Image dst = src;  // touched: a copy writes every page
};

Pictures& Shared() {
    static Pictures p;
    return p;
}

void SetCounters(benchmark::State& state) {
    const auto pixels = static_cast<std::int64_t>(kWidth) * kHeight;
    state.SetItemsProcessed(state.iterations() * pixels);
    state.SetBytesProcessed(state.iterations() * pixels * 3);
}

void BM_Greyscale(benchmark::State& state) {
    Pictures& p = Shared();
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) vq::GreyscaleRow(p.src.row(y), p.dst.row(y), kWidth);
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}
BENCHMARK(BM_Greyscale)->Unit(benchmark::kMillisecond);

void BM_GreyscalePortable(benchmark::State& state) {
    Pictures& p = Shared();
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            vq::luma_forms::GreyscaleRowPortable(p.src.row(y), p.dst.row(y), kWidth);
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}
BENCHMARK(BM_GreyscalePortable)->Unit(benchmark::kMillisecond);

void BM_Binarise(benchmark::State& state) {
    Pictures& p = Shared();
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            vq::BinariseRow(p.src.row(y), p.dst.row(y), kWidth, kThreshold);
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}
BENCHMARK(BM_Binarise)->Unit(benchmark::kMillisecond);

void BM_BinarisePortable(benchmark::State& state) {
    Pictures& p = Shared();
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            vq::luma_forms::BinariseRowPortable(p.src.row(y), p.dst.row(y), kWidth, kThreshold);
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}
BENCHMARK(BM_BinarisePortable)->Unit(benchmark::kMillisecond);

// The per-pixel definition in extended precision, for scale.
void BM_GreyscaleReference(benchmark::State& state) {
    Pictures& p = Shared();
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            const std::uint8_t* s = p.src.row(y);
            std::uint8_t* d = p.dst.row(y);
            for (int i = 0; i < 3 * kWidth; i += 3)
                d[i] = d[i + 1] = d[i + 2] =
                    static_cast<std::uint8_t>(vq::PixelLumaReference(s[i + 2], s[i + 1], s[i]));
        }
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}
BENCHMARK(BM_GreyscaleReference)->Unit(benchmark::kMillisecond);

#if VELQUOR_HAVE_OPENCV
struct CvPictures {
    cv::Mat src, dst, grey;
    CvPictures() {
        Pictures& p = Shared();
        cv::setNumThreads(1);
        src = cv::Mat(kHeight, kWidth, CV_8UC3, p.src.data(), p.src.stride());
        dst = cv::Mat(kHeight, kWidth, CV_8UC3, p.dst.data(), p.dst.stride());
        grey = cv::Mat(kHeight, kWidth, CV_8UC1, cv::Scalar(0));
    }
};

CvPictures& SharedCv() {
    static CvPictures p;
    return p;
}

void BM_OpenCvGreyscale(benchmark::State& state) {
    CvPictures& p = SharedCv();
    for (auto _ : state) {
        cv::cvtColor(p.src, p.grey, cv::COLOR_BGR2GRAY);
        cv::cvtColor(p.grey, p.dst, cv::COLOR_GRAY2BGR);
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}
BENCHMARK(BM_OpenCvGreyscale)->Unit(benchmark::kMillisecond);

void BM_OpenCvBinarise(benchmark::State& state) {
    CvPictures& p = SharedCv();
    for (auto _ : state) {
        cv::cvtColor(p.src, p.grey, cv::COLOR_BGR2GRAY);
        cv::threshold(p.grey, p.grey, kThreshold, 255, cv::THRESH_BINARY);
        cv::cvtColor(p.grey, p.dst, cv::COLOR_GRAY2BGR);
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}
BENCHMARK(BM_OpenCvBinarise)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();

// Greyscale and binarisation over a whole 6000 x 4000 scanned-chart picture, against
// the OpenCV pipelines that give pictures of the same shape (grey in all three bytes,
// black or white). Single thread; both buffers are touched before timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "BenchChart.h"
#include "imaging/Dispatch.h"
#include "imaging/Image.h"
#include "imaging/Luma.h"

#if VELQUOR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// A pass covers 6000 × 4000 = 24,000,000 pixels, or 72,000,000 bytes at three bytes each. Both the
// row kernel and cv::threshold use the same threshold, so they cut at the same value.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kThreshold = 150;

struct Pictures {
    vq::Image src = vq::bench::MakeSpeckledChart(kWidth, kHeight);
    vq::Image dst = src;  // touched: a copy writes every page
};

// One pair of pictures serves every benchmark and is made on the first call. Each timing therefore
// reuses the same pages, already touched.
Pictures& Shared() {
    static Pictures p;
    return p;
}

// Both counts are per whole picture: items are pixels, and bytes are the source's three bytes per
// pixel.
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
    // It is declared before the loop and lasts until the function returns, so it spans every timed
    // row call.
    const vq::ForcePortableKernels portable;
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) vq::GreyscaleRow(p.src.row(y), p.dst.row(y), kWidth);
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
    const vq::ForcePortableKernels portable;
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            vq::BinariseRow(p.src.row(y), p.dst.row(y), kWidth, kThreshold);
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
            // Pixel bytes are stored last channel first, so they are handed over in reverse order
            // (s[i+2], s[i+1], s[i]). The one result is written to all three bytes, the same shape
            // that GreyscaleRow produces.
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
        // This sets OpenCV to one thread for every later call, to match the single-thread row
        // kernels. It is set when SharedCv is first used and is never reset.
        cv::setNumThreads(1);
        // These Mats wrap the shared buffers with their own strides and copy nothing, so OpenCV
        // reads and writes the same pictures as the other benchmarks. grey is a separate
        // one-channel picture, allocated once here.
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
        // There are two passes, to grey and then back to three equal bytes, so the output has the
        // same shape as GreyscaleRow's.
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
        // Applied in place on grey: 255 where the value exceeds 150, otherwise 0. The next line
        // then spreads the result back to three bytes.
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

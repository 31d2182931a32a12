// Opening a 6000 x 4000 scanned chart: our readers against the bare work they wrap.
//   JpegBareLibjpeg   libjpeg with the program's settings into an already-touched buffer
//   JpegLoadPicture   LoadPictureFile into a reused scratch picture (goal: <= 1.5 x the above)
//   BmpPlainRead      reading the BMP file's bytes into a reused buffer
//   BmpLoadPicture    LoadPictureFile into a reused scratch picture (goal: <= 2 x the above)
// The pictures are made here and written to /tmp on first use.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchChart.h"
#include "document/PictureFile.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
const char* const kJpegPath = "/tmp/velquor_bench_open.jpg";
const char* const kBmpPath = "/tmp/velquor_bench_open.bmp";

void EnsureFiles() {
    static bool made = [] {
        const vq::Image chart = vq::bench::MakeScannedChart(kWidth, kHeight);
        vq::bench::WriteJpeg(chart, kJpegPath);
        vq::WriteBmp24(chart, kBmpPath);
        return true;
    }();
    (void)made;
}

// A buffer of one picture's size whose pages are already in place.
std::vector<std::uint8_t>& TouchedBuffer(std::size_t bytes) {
    static std::vector<std::uint8_t> buffer;
    if (buffer.size() < bytes) buffer.assign(bytes, 1);
    return buffer;
}

void JpegBareLibjpeg(benchmark::State& state) {
    EnsureFiles();
    std::vector<std::uint8_t>& out = TouchedBuffer(std::size_t{kWidth} * kHeight * 3);
    for (auto _ : state) {
        vq::bench::DecodeJpegBare(kJpegPath, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void JpegLoadPicture(benchmark::State& state) {
    EnsureFiles();
    vq::Image scratch;
    vq::LoadPictureFile(kJpegPath, scratch);  // the program keeps its scratch picture
    for (auto _ : state) {
        vq::LoadPictureFile(kJpegPath, scratch);
        benchmark::DoNotOptimize(scratch.data());
    }
}

void BmpPlainRead(benchmark::State& state) {
    EnsureFiles();
    std::vector<std::uint8_t>& buffer = TouchedBuffer(std::size_t{kWidth} * kHeight * 3 + 54);
    for (auto _ : state) {
        const int fd = ::open(kBmpPath, O_RDONLY | O_CLOEXEC);
        std::size_t got = 0;
        ssize_t n;
        while ((n = ::read(fd, buffer.data() + got, buffer.size() - got)) > 0) got += static_cast<std::size_t>(n);
        ::close(fd);
        benchmark::DoNotOptimize(got);
    }
}

void BmpLoadPicture(benchmark::State& state) {
    EnsureFiles();
    vq::Image scratch;
    vq::LoadPictureFile(kBmpPath, scratch);
    for (auto _ : state) {
        vq::LoadPictureFile(kBmpPath, scratch);
        benchmark::DoNotOptimize(scratch.data());
    }
}

}  // namespace

BENCHMARK(JpegBareLibjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(JpegLoadPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BmpPlainRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BmpLoadPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

BENCHMARK_MAIN();

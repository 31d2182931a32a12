// Opening a 6000 x 4000 scanned chart: our readers against the bare work they wrap.
//   JpegBareLibjpeg   libjpeg with the program's settings into an already-touched buffer
//   JpegLoadPicture   LoadPictureFile into a reused scratch picture (goal: <= 1.5 x the above)
//   BmpPlainRead      reading the BMP file's bytes into a reused buffer
//   BmpLoadPicture    LoadPictureFile into a reused scratch picture (goal: <= 2 x the above)
//   PngBareLibpng     libpng with the program's transformations (8-bit RGB to BGR) into an
//                     already-touched buffer
//   PngLoadPicture    LoadPictureFile (goal: <= 1.2 x the above)
//   TiffBareStrips    TIFFReadEncodedStrip of every strip of an LZW TIFF into a touched buffer
//   TiffLoadPicture   LoadPictureFile (goal: <= 1.2 x the above)
//   PdfBarePoppler    poppler drawing an A4 chart page at 300 dpi with the program's hints
//   PdfLoadPicture    LoadPictureFile at 300 dpi (goal: <= 1.2 x the above)
// The pictures are made here and written to /tmp on first use.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <memory>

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

// The chart's size. One decoded picture at three bytes a pixel is 6000 × 4000 × 3 = 72,000,000
// bytes, which is the size each bare benchmark asks of the shared buffer.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
const char* const kJpegPath = "/tmp/velquor_bench_open.jpg";
const char* const kBmpPath = "/tmp/velquor_bench_open.bmp";
const char* const kPngPath = "/tmp/velquor_bench_open.png";
const char* const kTiffPath = "/tmp/velquor_bench_open.tif";
const char* const kPdfPath = "/tmp/velquor_bench_open.pdf";

// RGB, LZW, strips of libtiff's default size, as most scanners write them.
void WriteLzwTiff(const vq::Image& img, const char* path) {
    TIFF* tif = TIFFOpen(path, "w");
    if (tif == nullptr) throw std::runtime_error("cannot write the TIFF");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(img.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(img.height()));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    // The picture's bytes are in B, G, R order, and a TIFF with RGB photometric wants R, G, B.
    // Each pixel is therefore copied into this row with its first and third bytes swapped.
    std::vector<std::uint8_t> row(img.stride());
    for (int y = 0; y < img.height(); ++y) {
        const std::uint8_t* p = img.row(y);
        for (int x = 0; x < img.width(); ++x) {
            row[3 * x] = p[3 * x + 2];
            row[3 * x + 1] = p[3 * x + 1];
            row[3 * x + 2] = p[3 * x];
        }
        // Rows go out in order from the top, because libtiff needs the scanlines of a compressed
        // file written sequentially.
        TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tif);
}

// An A4 page of vector chart: frame, grid, ticks, a long polyline trace and some text.
void WriteChartPdf(const char* path) {
    // The frame runs from (60, 100) to (540, 700) in points. A grid line follows every 20 points
    // inside it: x from 80 to 520 and y from 120 to 680.
    std::string content = "0 0 0 RG 1.5 w 60 100 480 600 re S 0.6 0.7 0.6 RG 0.3 w\n";
    for (int x = 80; x < 540; x += 20) content += std::to_string(x) + " 100 m " + std::to_string(x) + " 700 l S\n";
    for (int y = 120; y < 700; y += 20) content += "60 " + std::to_string(y) + " m 540 " + std::to_string(y) + " l S\n";
    content += "0 0 0.4 RG 0.8 w 60 400 m\n";
    // The trace runs from x = 60.24 to 540 in 0.24-point steps. For 6 of every 170 points (i % 170
    // below 6) it drops by 150, which cuts narrow dips into the wave.
    for (int i = 1; i <= 2000; ++i) {
        const double x = 60 + i * 0.24;
        const double y = 400 + 200 * std::sin(i * 0.031) * std::cos(i * 0.0071) - ((i % 170) < 6 ? 150 : 0);
        content += std::to_string(x) + " " + std::to_string(y) + " l\n";
    }
    content += "S BT /F1 14 Tf 200 740 Td (Transmittance / wavenumber) Tj ET\n";
    // Objects are numbered from 1 by their place in this list, so the references 2 0 R, 3 0 R, 4 0
    // R and 5 0 R depend on this order. The stream's /Length counts the content alone, not the
    // newline before endstream.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Each offset is taken before its object is appended, so it points at that object's "N 0
        // obj" line, which is what the cross-reference table must hold.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The table starts with object 0, the free entry. That entry and /Size both count
    // objects.size() + 1 = 6.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        char line[32];
        // Each entry comes out exactly 20 bytes long: a ten-digit offset, a space, generation
        // 00000, a space, n, a space and a newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) throw std::runtime_error("cannot write the PDF");
    std::fwrite(pdf.data(), 1, pdf.size(), f);
    std::fclose(f);
}

void EnsureFiles() {
    // The lambda runs once per process as a static initialiser. The files are therefore written
    // before the first benchmark of each run, and all later benchmarks in that run reuse them.
    static bool made = [] {
        const vq::Image chart = vq::bench::MakeScannedChart(kWidth, kHeight);
        vq::bench::WriteJpeg(chart, kJpegPath);
        vq::WriteBmp24(chart, kBmpPath);
        vq::WritePng(chart, kPngPath);
        WriteLzwTiff(chart, kTiffPath);
        WriteChartPdf(kPdfPath);
        return true;
    }();
    (void)made;
}

// A buffer of one picture's size whose pages are already in place.
std::vector<std::uint8_t>& TouchedBuffer(std::size_t bytes) {
    // One buffer serves all the bare benchmarks, and it only ever grows. assign writes every byte,
    // so its pages are in place before timing. The BMP read asks for 54 bytes more than the
    // others, which leaves a larger buffer for any benchmark that runs after it.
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
    // Only these calls are timed. The untimed call above has already loaded this picture into
    // scratch once, so each timed load finds scratch as the window would.
    for (auto _ : state) {
        vq::LoadPictureFile(kJpegPath, scratch);
        benchmark::DoNotOptimize(scratch.data());
    }
}

void BmpPlainRead(benchmark::State& state) {
    EnsureFiles();
    // The extra 54 bytes are room for a 24-bit BMP's usual headers. At 6000 pixels a row is 18,000
    // bytes, already a multiple of four, so no row padding is added.
    std::vector<std::uint8_t>& buffer = TouchedBuffer(std::size_t{kWidth} * kHeight * 3 + 54);
    for (auto _ : state) {
        const int fd = ::open(kBmpPath, O_RDONLY | O_CLOEXEC);
        std::size_t got = 0;
        // One read may return fewer bytes than asked, so read repeats until it returns 0. That
        // happens at end of file, or once the buffer is full and the size left is 0.
        ssize_t n;
        while ((n = ::read(fd, buffer.data() + got, buffer.size() - got)) > 0) got += static_cast<std::size_t>(n);
        ::close(fd);
        benchmark::DoNotOptimize(got);
    }
}

void BmpLoadPicture(benchmark::State& state) {
    EnsureFiles();
    vq::Image scratch;
    // The same untimed first load as in JpegLoadPicture.
    vq::LoadPictureFile(kBmpPath, scratch);
    for (auto _ : state) {
        vq::LoadPictureFile(kBmpPath, scratch);
        benchmark::DoNotOptimize(scratch.data());
    }
}

void PngBareLibpng(benchmark::State& state) {
    EnsureFiles();
    std::vector<std::uint8_t>& out = TouchedBuffer(std::size_t{kWidth} * kHeight * 3);
    for (auto _ : state) {
        std::FILE* f = std::fopen(kPngPath, "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_read_info(png, info);
        // png_set_bgr asks for the program's pixel order. png_read_update_info must come after the
        // transformation calls, or libpng will not apply them to the rows read.
        png_set_bgr(png);
        png_read_update_info(png, info);
        // Rows are packed 18,000 bytes apart (kWidth × 3), the layout of an 8-bit, three-channel
        // image with no padding.
        for (int y = 0; y < kHeight; ++y) png_read_row(png, out.data() + std::size_t{kWidth} * 3 * y, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        benchmark::DoNotOptimize(out.data());
    }
}

void PngLoadPicture(benchmark::State& state) {
    EnsureFiles();
    vq::Image scratch;
    vq::LoadPictureFile(kPngPath, scratch);
    for (auto _ : state) {
        vq::LoadPictureFile(kPngPath, scratch);
        benchmark::DoNotOptimize(scratch.data());
    }
}

void TiffBareStrips(benchmark::State& state) {
    EnsureFiles();
    std::vector<std::uint8_t>& out = TouchedBuffer(std::size_t{kWidth} * kHeight * 3);
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(kTiffPath, "r");
        // TIFFStripSize is the decoded size of a full strip, but the last strip may hold fewer
        // rows. TIFFReadEncodedStrip returns the bytes it decoded, and at advances by that count,
        // so the strips land back to back.
        const tmsize_t stripSize = TIFFStripSize(tif);
        std::size_t at = 0;
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
            // The size passed is capped at the room left in out, so a strip can never be written
            // past the buffer's end.
            const tmsize_t got = TIFFReadEncodedStrip(tif, s, out.data() + at, std::min<tmsize_t>(stripSize, static_cast<tmsize_t>(out.size() - at)));
            if (got > 0) at += static_cast<std::size_t>(got);
        }
        TIFFClose(tif);
        benchmark::DoNotOptimize(out.data());
    }
}

void TiffLoadPicture(benchmark::State& state) {
    EnsureFiles();
    vq::Image scratch;
    vq::LoadPictureFile(kTiffPath, scratch);
    for (auto _ : state) {
        vq::LoadPictureFile(kTiffPath, scratch);
        benchmark::DoNotOptimize(scratch.data());
    }
}

void PdfBarePoppler(benchmark::State& state) {
    EnsureFiles();
    for (auto _ : state) {
        // The document is loaded and its page created inside the loop, so parsing the PDF counts
        // in every iteration alongside drawing.
        std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(kPdfPath));
        std::unique_ptr<poppler::page> page(doc->create_page(0));
        poppler::page_renderer r;
        r.set_render_hint(poppler::page_renderer::antialiasing, true);
        r.set_render_hint(poppler::page_renderer::text_antialiasing, true);
        // bgr24 gives three bytes a pixel in the program's byte order.
        r.set_image_format(poppler::image::format_bgr24);
        const poppler::image img = r.render_page(page.get(), 300, 300);
        // The page is 595 points wide, and 595 / 72 × 300 = 2479.17, so a 300 dpi drawing is 2479
        // pixels across. No image, or any other width, marks the run as failed.
        if (!img.is_valid() || img.width() != 2479) state.SkipWithError("poppler drew no page");
        benchmark::DoNotOptimize(img.const_data());
    }
}

void PdfLoadPicture(benchmark::State& state) {
    EnsureFiles();
    vq::Image scratch;
    vq::LoadPictureFile(kPdfPath, scratch);
    for (auto _ : state) {
        vq::LoadPictureFile(kPdfPath, scratch);
        benchmark::DoNotOptimize(scratch.data());
    }
}

}  // namespace

// Each benchmark is timed by wall clock over five repetitions. The goals in the header compare
// each LoadPictureFile row with the bare row registered just before it.
BENCHMARK(PngBareLibpng)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(PngLoadPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(TiffBareStrips)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(TiffLoadPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(PdfBarePoppler)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(PdfLoadPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(JpegBareLibjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(JpegLoadPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BmpPlainRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BmpLoadPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

BENCHMARK_MAIN();

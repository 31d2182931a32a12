// A synthetic scanned chart for the benchmarks: off-white paper with shading and grain,
// a faint grid, black axes with ticks, blocks of "lettering" and a dark IR-like trace.
#pragma once

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "imaging/Image.h"

namespace vq::bench {

inline void Put(vq::Image& img, int x, int y, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return;
    std::uint8_t* p = img.row(y) + 3 * x;
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

// Off-white paper with shading and grain, a faint grid, black axes with ticks, a few
// blocks of "lettering" and a dark IR-like trace with sharp downward bands.
inline vq::Image MakeScannedChart(int kWidth, int kHeight) {
    vq::Image img(kWidth, kHeight);
    std::uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = img.row(y);
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>(seed >> 29) - 4;
            const int shade = 240 - (x + y) / 400 + grain;
            row[3 * x] = static_cast<std::uint8_t>(shade - 8);
            row[3 * x + 1] = static_cast<std::uint8_t>(shade - 2);
            row[3 * x + 2] = static_cast<std::uint8_t>(shade);
        }
    }
    // The layout scales with the picture: a 6000 x 4000 chart has its frame at 500..5700, 300..3600.
    const int left = kWidth / 12, right = kWidth * 57 / 60, top = kHeight * 3 / 40, bottom = kHeight * 9 / 10;
    for (int x = left; x <= right; x += 130) {
        for (int y = top; y <= bottom; ++y) Put(img, x, y, 200, 215, 190);
    }
    for (int y = top; y <= bottom; y += 110) {
        for (int x = left; x <= right; ++x) Put(img, x, y, 200, 215, 190);
    }
    for (int t = 0; t < 4; ++t) {
        for (int y = top; y <= bottom; ++y) Put(img, left + t, y, 20, 20, 20);
        for (int x = left; x <= right; ++x) Put(img, x, bottom - t, 20, 20, 20);
    }
    for (int x = left; x <= right; x += 260) {
        for (int y = bottom; y < bottom + 40; ++y) Put(img, x, y, 20, 20, 20);
    }
    for (int block = 0; block < 40; ++block) {
        const int bx = left + block * 130, by = bottom + 80;
        for (int y = by; y < by + 50; ++y) {
            for (int x = bx; x < bx + 70; ++x) {
                if (((x * 7 + y * 3) / 9) % 3 == 0) Put(img, x, y, 30, 30, 30);
            }
        }
    }
    int lastY = -1;
    for (int x = left; x <= right; ++x) {
        const double u = (x - left) / static_cast<double>(right - left);
        double transmittance = 0.9 - 0.05 * u;
        const double bands[][3] = {{0.12, 0.004, 0.6}, {0.3, 0.01, 0.4}, {0.47, 0.002, 0.8},
                                   {0.55, 0.02, 0.3}, {0.71, 0.003, 0.7}, {0.86, 0.008, 0.5}};
        for (const auto& b : bands) transmittance -= b[2] * std::exp(-(u - b[0]) * (u - b[0]) / b[1] / b[1] / 2);
        const int y = top + static_cast<int>((1.0 - transmittance) * (bottom - top) * 0.95);
        const int from = lastY < 0 ? y : std::min(y, lastY), to = lastY < 0 ? y : std::max(y, lastY);
        for (int yy = from - 2; yy <= to + 2; ++yy) {
            for (int dx = -1; dx <= 1; ++dx) Put(img, x + dx, yy, 60, 25, 25);
        }
        lastY = y;
    }
    return img;
}

inline void WriteJpeg(const vq::Image& img, const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) throw std::runtime_error(std::string("cannot write ") + path);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(img.width());
    c.image_height = static_cast<JDIMENSION>(img.height());
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);  // baseline, Y at 2 x 2: 4:2:0
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(img.row(static_cast<int>(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

// Light paper with grain, a grid, a dark curve and specks of dirt.
inline vq::Image MakeSpeckledChart(int w, int h) {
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

// The bare libjpeg decode with the program's settings (float IDCT, fancy upsampling,
// block smoothing, BGR output) into out, which holds the picture's bytes already.
inline void DecodeJpegBare(const char* path, std::uint8_t* out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) throw std::runtime_error(std::string("cannot read ") + path);
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    d.dct_method = JDCT_FLOAT;
    d.do_fancy_upsampling = TRUE;
    d.do_block_smoothing = TRUE;
    d.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&d);
    const std::size_t stride = std::size_t{d.output_width} * 3;
    while (d.output_scanline < d.output_height) {
        JSAMPROW rows[16];
        const JDIMENSION n = std::min<JDIMENSION>(16, d.output_height - d.output_scanline);
        for (JDIMENSION i = 0; i < n; ++i) rows[i] = out + stride * (d.output_scanline + i);
        jpeg_read_scanlines(&d, rows, n);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
}

}  // namespace vq::bench

// Whole files read and written byte for byte, for the tests that check what a writer left, and
// a picture of noise for the tests that only need every byte told apart, and a picture through
// JPEG compression and back.
#pragma once

// jpeglib.h uses size_t and FILE without including what declares them.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "document/PictureFile.h"
#include "imaging/Image.h"

namespace vq::test {

// Pseudo-random bytes from seed: distinct B, G and R, nothing symmetric.
inline Image Speckled(int w, int h, std::uint32_t seed) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) {
            seed = seed * 1103515245u + 12345u;
            img.row(y)[x] = static_cast<std::uint8_t>(seed >> 24);
        }
    return img;
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteRaw(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The picture through a JPEG file's compression at quality and back, with the program's own
// decoder: a scan's artefacts on a drawn chart.
inline Image ThroughJpeg(const Image& img, int quality) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(img.width());
    c.image_height = static_cast<JDIMENSION>(img.height());
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(img.row(static_cast<int>(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Image out;
    DecodeJpegMemory(buffer, size, out);
    std::free(buffer);
    return out;
}

}  // namespace vq::test

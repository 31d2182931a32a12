// Whole files read and written byte for byte, for the tests that check what a writer left, and
// a picture of noise for the tests that only need every byte told apart.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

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

}  // namespace vq::test

#include "Luma.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "Dispatch.h"

#if VQ_X86_KERNELS
#include <immintrin.h>
#endif

namespace vq {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the luma is defined in extended precision with a 64-bit significand");

int PixelLumaReference(int red, int green, int blue) {
    long double acc = static_cast<long double>(red) * 0.299;
    acc += static_cast<long double>(green) * 0.587;
    acc += static_cast<long double>(blue) * 0.114;
    return static_cast<int>(acc);
}

// Why an integer form is exact. As doubles the weights are
//   0.299 = 21545220617340452 / 2^56,  0.587 = 42297807700263696 / 2^56,
//   0.114 =  8214565720323785 / 2^56,
// so each product of an 8-bit component is a multiple of 2^-56 with at most 64
// significant bits, and so is each partial sum (it stays below 256). The extended
// sum is therefore exact, and the luma is floor(S / 2^56) with
//   S = 21545220617340452 R + 42297807700263696 G + 8214565720323785 B.
// The weights sit this close to the decimals:
//   1000 x 0.299 = 299 - 864 / 2^56,  1000 x 0.587 = 587 - 2432 / 2^56,
//   1000 x 0.114 = 114 + 296 / 2^56,
// so 1000 S = 2^56 D + 8 F with D = 299 R + 587 G + 114 B and F = 37 B - 108 R - 304 G.
// |8 F| < 2^56, hence floor(S / 2^56) = floor(D / 1000) unless D is a multiple of 1000
// and F < 0; then the exact sum lies just below the integer D / 1000 and truncates one
// lower. Both cases are floor((D - [F < 0]) / 1000), which needs 32 bits only. This is
// why neutral greys lose a level: for (k, k, k), D = 1000 k and F = -375 k.
int PixelLuma(int red, int green, int blue) {
    const int d = 299 * red + 587 * green + 114 * blue;
    const int f = 37 * blue - 108 * red - 304 * green;
    return (d - (f < 0 ? 1 : 0)) / 1000;
}

namespace {

void LumaKeysRowPortable(const std::uint8_t* src, std::uint16_t* keys, int width) {
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = src + 3 * static_cast<std::ptrdiff_t>(x);
        keys[x] = static_cast<std::uint16_t>(PixelLuma(p[2], p[1], p[0]) << 4);
    }
}

void GreyscaleRowPortable(const std::uint8_t* src, std::uint8_t* dst, int width) {
    for (std::ptrdiff_t i = 0, n = 3 * static_cast<std::ptrdiff_t>(std::max(width, 0)); i < n;
         i += 3) {
        const auto l = static_cast<std::uint8_t>(PixelLuma(src[i + 2], src[i + 1], src[i]));
        dst[i] = l;
        dst[i + 1] = l;
        dst[i + 2] = l;
    }
}

void BinariseRowPortable(const std::uint8_t* src, std::uint8_t* dst, int width, int threshold) {
    for (std::ptrdiff_t i = 0, n = 3 * static_cast<std::ptrdiff_t>(std::max(width, 0)); i < n;
         i += 3) {
        const std::uint8_t v = PixelLuma(src[i + 2], src[i + 1], src[i]) > threshold ? 255 : 0;
        dst[i] = v;
        dst[i + 1] = v;
        dst[i + 2] = v;
    }
}

#if VQ_X86_KERNELS

// Everything up to the matching pop is compiled for AVX2 and runs only where
// KernelsAvx2() says so.
#pragma GCC push_options
#pragma GCC target("avx2")
#define VQ_AVX2_INLINE __attribute__((always_inline)) inline

// Byte weights (first, second) for each pair of a multiply-add.
VQ_AVX2_INLINE __m256i Weights(int first, int second) {
    return _mm256_set1_epi16(static_cast<short>(first | (second << 8)));
}

// The lumas of a block of 16 pixels (48 bytes), as 16-bit lanes in pixel order, in
// 16-bit arithmetic throughout. With D, F of PixelLuma:
//   D = 256 (R + 2G) + E,  E = 43 R + 75 G + 114 B < 65536,
//   F < 0  <=>  37 B < 4 (27 R + 76 G)  <=>  floor(37 B / 4) < 27 R + 76 G,
// and E - [F < 0] >= 0 (E = 0 only for black, where F = 0), so
//   u = floor((D - [F < 0]) / 8) = 32 (R + 2G) + ((E - [F < 0]) >> 3) < 31875.
// Every product is a byte times a weight below 128 and every pair sum stays below
// 32768, so unsigned-by-signed byte multiply-adds give them without saturating.
//
// The block arrives as the 16-byte pieces at bytes 0, 8, 24 and 32. Lane 0 works on
// pixels 0-7 (bytes 0-23), lane 1 on pixels 8-15 (bytes 24-47); each takes pixels 0-5
// from the piece at its start and 5-7 from the one 8 bytes on.
VQ_AVX2_INLINE __m256i Luma16(__m128i at0, __m128i at8, __m128i at24, __m128i at32) {
    const __m256i a = _mm256_inserti128_si256(_mm256_castsi128_si256(at0), at24, 1);
    const __m256i b = _mm256_inserti128_si256(_mm256_castsi128_si256(at8), at32, 1);
    // Per 16-bit lane, one pixel: (red, green) and (blue, 0).
    const __m256i rgA = _mm256_setr_epi8(2, 1, 5, 4, 8, 7, 11, 10, 14, 13, -1, -1, -1, -1, -1, -1,
                                         2, 1, 5, 4, 8, 7, 11, 10, 14, 13, -1, -1, -1, -1, -1, -1);
    const __m256i rgB =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 9, 8, 12, 11, 15, 14, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, 9, 8, 12, 11, 15, 14);
    const __m256i bA = _mm256_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 12, -1, 15, -1, -1, -1, -1, -1,
                                        0, -1, 3, -1, 6, -1, 9, -1, 12, -1, 15, -1, -1, -1, -1, -1);
    const __m256i bB =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 10, -1, 13, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, 10, -1, 13, -1);
    const __m256i rg = _mm256_or_si256(_mm256_shuffle_epi8(a, rgA), _mm256_shuffle_epi8(b, rgB));
    const __m256i bl = _mm256_or_si256(_mm256_shuffle_epi8(a, bA), _mm256_shuffle_epi8(b, bB));

    const __m256i e = _mm256_add_epi16(_mm256_maddubs_epi16(rg, Weights(43, 75)),
                                       _mm256_maddubs_epi16(bl, Weights(114, 0)));
    const __m256i s = _mm256_maddubs_epi16(rg, Weights(27, 76));
    const __m256i b37 = _mm256_srli_epi16(_mm256_maddubs_epi16(bl, Weights(37, 0)), 2);
    const __m256i fNegative = _mm256_cmpgt_epi16(s, b37);  // all ones where F < 0
    const __m256i u =
        _mm256_add_epi16(_mm256_slli_epi16(_mm256_maddubs_epi16(rg, Weights(1, 2)), 5),
                         _mm256_srli_epi16(_mm256_add_epi16(e, fNegative), 3));
    // floor(u / 125) = (u x 33555) >> 22 exactly for u < 31875, and that is the luma,
    // since floor(floor(x / 8) / 125) = floor(x / 1000).
    return _mm256_srli_epi16(_mm256_mulhi_epu16(u, _mm256_set1_epi16(static_cast<short>(33555))),
                             6);
}

VQ_AVX2_INLINE __m128i Load16(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The block at p; no byte beyond its 48 is read.
VQ_AVX2_INLINE __m256i Luma16(const std::uint8_t* p) {
    return Luma16(Load16(p), Load16(p + 8), Load16(p + 24), Load16(p + 32));
}

VQ_AVX2_INLINE __m128i PackBytes(__m256i v16) {
    return _mm_packus_epi16(_mm256_castsi256_si128(v16), _mm256_extracti128_si256(v16, 1));
}

// Writes each of 16 bytes three times: 48 bytes of pixels with equal blue, green, red.
VQ_AVX2_INLINE void StoreTripled(std::uint8_t* q, __m128i v) {
    const __m128i m0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m128i m1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    const __m128i m2 =
        _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_shuffle_epi8(v, m0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 16), _mm_shuffle_epi8(v, m1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 32), _mm_shuffle_epi8(v, m2));
}

void LumaKeysRowAvx2(const std::uint8_t* src, std::uint16_t* keys, int width) {
    int x = 0;
    for (; x + 16 <= width; x += 16)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(keys + x),
                            _mm256_slli_epi16(Luma16(src + 3 * static_cast<std::ptrdiff_t>(x)), 4));
    if (x < width)
        LumaKeysRowPortable(src + 3 * static_cast<std::ptrdiff_t>(x), keys + x, width - x);
}

void GreyscaleRowAvx2(const std::uint8_t* src, std::uint8_t* dst, int width) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const std::ptrdiff_t i = 3 * static_cast<std::ptrdiff_t>(x);
        StoreTripled(dst + i, PackBytes(Luma16(src + i)));
    }
    const std::ptrdiff_t i = 3 * static_cast<std::ptrdiff_t>(x);
    if (x < width) GreyscaleRowPortable(src + i, dst + i, width - x);
}

void BinariseRowAvx2(const std::uint8_t* src, std::uint8_t* dst, int width, int threshold) {
    // Lumas lie in 0..255, so any threshold below 0 acts as -1 and any above 255 as 255.
    const __m256i t = _mm256_set1_epi16(static_cast<short>(std::clamp(threshold, -1, 255)));
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const std::ptrdiff_t i = 3 * static_cast<std::ptrdiff_t>(x);
        const __m256i white = _mm256_cmpgt_epi16(Luma16(src + i), t);
        StoreTripled(dst + i, _mm_packs_epi16(_mm256_castsi256_si128(white),
                                              _mm256_extracti128_si256(white, 1)));
    }
    const std::ptrdiff_t i = 3 * static_cast<std::ptrdiff_t>(x);
    if (x < width) BinariseRowPortable(src + i, dst + i, width - x, threshold);
}

#pragma GCC pop_options

#endif

}  // namespace

void GreyscaleRow(const std::uint8_t* src, std::uint8_t* dst, int width) {
    VQ_PICK_KERNEL(GreyscaleRowPortable, GreyscaleRowAvx2)(src, dst, width);
}

void BinariseRow(const std::uint8_t* src, std::uint8_t* dst, int width, int threshold) {
    VQ_PICK_KERNEL(BinariseRowPortable, BinariseRowAvx2)(src, dst, width, threshold);
}

void LumaKeysRow(const std::uint8_t* src, std::uint16_t* keys, int width) {
    VQ_PICK_KERNEL(LumaKeysRowPortable, LumaKeysRowAvx2)(src, keys, width);
}

}  // namespace vq

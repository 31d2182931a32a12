#include "Median.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "Dispatch.h"
#include "Luma.h"

#if VQ_X86_KERNELS
#include <immintrin.h>
#endif
#define VQ_INLINE __attribute__((always_inline)) inline

namespace vq {

namespace {

// Returns false when there is nothing to write (a picture under 3 pixels wide, or no
// rows asked for).
bool CheckMedianCall(const Image& src, const Image& dst, int y0, int y1) {
    if (src.width() != dst.width() || src.height() != dst.height())
        throw std::invalid_argument("median: source and destination differ in size");
    if (&src == &dst || (src.data() != nullptr && src.data() == dst.data()))
        throw std::invalid_argument("median: source and destination must be different pictures");
    if (src.width() < 3 || y0 >= y1) return false;
    if (y0 < 1 || y1 > src.height() - 1)
        throw std::invalid_argument("median: row outside 1 .. height - 2");
    return true;
}

}  // namespace

void MedianRowReference(const Image& src, Image& dst, int y) {
    if (!CheckMedianCall(src, dst, y, y + 1)) return;
    const int W = src.width();
    std::uint8_t* out = dst.row(y);
    for (int x = 1; x <= W - 2; ++x) {
        int blue[9], green[9], red[9], key[9], number[9];
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            const std::uint8_t* row = src.row(y + dy);
            for (int dx = -1; dx <= 1; ++dx, ++n) {
                const std::uint8_t* p = row + 3 * static_cast<std::ptrdiff_t>(x + dx);
                blue[n] = p[0];
                green[n] = p[1];
                red[n] = p[2];
                key[n] = PixelLumaReference(red[n], green[n], blue[n]);
                number[n] = n;
            }
        }
        // Largest key first. A pair is exchanged only when the later key is strictly
        // greater, so equal keys keep their window order.
        for (int pass = 0; pass < 8; ++pass) {
            for (int j = 0; j < 8 - pass; ++j) {
                if (key[j + 1] > key[j]) {
                    std::swap(key[j], key[j + 1]);
                    std::swap(blue[j], blue[j + 1]);
                    std::swap(green[j], green[j + 1]);
                    std::swap(red[j], red[j + 1]);
                    std::swap(number[j], number[j + 1]);
                }
            }
        }
        std::uint8_t* q = out + 3 * static_cast<std::ptrdiff_t>(x);
        q[0] = static_cast<std::uint8_t>(blue[4]);
        q[1] = static_cast<std::uint8_t>(green[4]);
        q[2] = static_cast<std::uint8_t>(red[4]);
    }
}

// The fast form.
//
// The stable order by luma is a strict total order once each entry carries its window
// position: compare lumas, then prefer the upper row, then the left column. With the
// composite key (luma << 4) | ((2 - row) << 2) | (2 - column) the nine keys of a window
// are distinct and the stable order is simply "larger key first", so the fifth entry is
// the plain median of nine distinct numbers, and the key's low four bits (its tag) say
// which pixel it is.
//
// That median is found the classic way: sort each column of three, then take the
// median of (largest of the column minima, median of the column medians, smallest of
// the column maxima). Inside one column the entries differ only in row, so a column's
// sort does not depend on where the window is; it is done once per column and shared
// by the three windows that contain the column. The column part of the key is added
// afterwards, per window. Every step is a min or max over whole rows of 16-bit keys.
//
// Consecutive rows share two of their three source rows, so the keys of a row are
// computed once and kept while the rows of one call are worked through.
namespace {

constexpr int kSegment = 1024;  // output columns per pass, so that the keys stay in cache
constexpr int kPad = 64;        // slack after every buffer for whole vectors

constexpr int kAboveTag = 2 << 2, kOwnTag = 1 << 2, kLeftTag = 2, kCentreTag = 1;

struct Kernels {
    // Sorted keys of n columns (row tags added): largest, middle, smallest.
    void (*sortColumns)(const std::uint16_t* above, const std::uint16_t* own,
                        const std::uint16_t* below, std::int16_t* hi, std::int16_t* mid,
                        std::int16_t* lo, int n);
    // code[i] := tag << 4 of the median of the window whose columns are i, i+1, i+2.
    void (*selectMedians)(const std::int16_t* hi, const std::int16_t* mid, const std::int16_t* lo,
                          std::uint8_t* code, int n);
    // Copies the pixel each code names into n pixels of out; centre is the source pixel
    // under out[0]. Reads only inside the window of each pixel.
    void (*gather)(const std::uint8_t* centre, std::ptrdiff_t stride, const std::uint8_t* code,
                   std::uint8_t* out, int n);
};

// Per thread, so that the two threads of a picture each keep their own.
struct MedianScratch {
    std::vector<std::uint16_t> keys[3];
    std::vector<std::int16_t> hi, mid, lo;
    std::vector<std::uint8_t> code;
};

void MedianRowsWith(const Kernels& k, const Image& src, Image& dst, int y0, int y1) {
    if (!CheckMedianCall(src, dst, y0, y1)) return;
    const int W = src.width();
    thread_local MedianScratch scratch;
    const std::size_t keyCount = static_cast<std::size_t>(W) + kPad;
    const std::size_t columns = static_cast<std::size_t>(kSegment + 2 + kPad);
    for (auto& keys : scratch.keys)
        if (keys.size() < keyCount) keys.assign(keyCount, 0);
    if (scratch.hi.size() < columns) {
        scratch.hi.assign(columns, 0);
        scratch.mid.assign(columns, 0);
        scratch.lo.assign(columns, 0);
        scratch.code.assign(columns, 0);
    }

    std::uint16_t* keys[3] = {scratch.keys[0].data(), scratch.keys[1].data(),
                              scratch.keys[2].data()};
    LumaKeysRow(src.row(y0 - 1), keys[0], W);
    LumaKeysRow(src.row(y0), keys[1], W);
    const auto stride = static_cast<std::ptrdiff_t>(src.stride());
    for (int y = y0; y < y1; ++y) {
        LumaKeysRow(src.row(y + 1), keys[2], W);
        for (int x0 = 1; x0 < W - 1; x0 += kSegment) {
            const int n = std::min(kSegment, W - 1 - x0);
            k.sortColumns(keys[0] + x0 - 1, keys[1] + x0 - 1, keys[2] + x0 - 1, scratch.hi.data(),
                          scratch.mid.data(), scratch.lo.data(), n + 2);
            k.selectMedians(scratch.hi.data(), scratch.mid.data(), scratch.lo.data(),
                            scratch.code.data(), n);
            const std::ptrdiff_t at = 3 * static_cast<std::ptrdiff_t>(x0);
            k.gather(src.row(y) + at, stride, scratch.code.data(), dst.row(y) + at, n);
        }
        std::uint16_t* oldest = keys[0];
        keys[0] = keys[1];
        keys[1] = keys[2];
        keys[2] = oldest;
    }
}

// Where the pixel a tag names lies, relative to the centre pixel.
struct TagOffsets {
    std::ptrdiff_t at[16] = {};
    explicit TagOffsets(std::ptrdiff_t stride) {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                at[((2 - row) << 2) | (2 - column)] = (row - 1) * stride + 3 * (column - 1);
    }
};

// --- The portable kernels: plain loops, vectorised by the compiler where it can.

void SortColumnsPortable(const std::uint16_t* __restrict above, const std::uint16_t* __restrict own,
                         const std::uint16_t* __restrict below, std::int16_t* __restrict hi,
                         std::int16_t* __restrict mid, std::int16_t* __restrict lo, int n) {
    for (int i = 0; i < n; ++i) {
        const auto a = static_cast<std::int16_t>(above[i] | kAboveTag);
        const auto b = static_cast<std::int16_t>(own[i] | kOwnTag);
        const auto c = static_cast<std::int16_t>(below[i]);
        const std::int16_t ab = std::max(a, b), ba = std::min(a, b);
        const std::int16_t t = std::min(ab, c);
        hi[i] = std::max(ab, c);
        mid[i] = std::max(ba, t);
        lo[i] = std::min(ba, t);
    }
}

std::int16_t Median3(std::int16_t a, std::int16_t b, std::int16_t c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

std::int16_t Left(std::int16_t k) { return static_cast<std::int16_t>(k | kLeftTag); }
std::int16_t Centre(std::int16_t k) { return static_cast<std::int16_t>(k | kCentreTag); }

void SelectMediansPortable(const std::int16_t* __restrict hi, const std::int16_t* __restrict mid,
                           const std::int16_t* __restrict lo, std::uint8_t* __restrict code,
                           int n) {
    for (int i = 0; i < n; ++i) {
        const std::int16_t maxOfMinima =
            std::max(std::max(Left(lo[i]), Centre(lo[i + 1])), lo[i + 2]);
        const std::int16_t minOfMaxima =
            std::min(std::min(Left(hi[i]), Centre(hi[i + 1])), hi[i + 2]);
        const std::int16_t medianOfMedians = Median3(Left(mid[i]), Centre(mid[i + 1]), mid[i + 2]);
        const std::int16_t median = Median3(maxOfMinima, medianOfMedians, minOfMaxima);
        code[i] = static_cast<std::uint8_t>((median & 15) << 4);
    }
}

// Four bytes move at a time; the fourth lands on the next pixel, which is written right
// after. The last pixel moves exactly three, so that nothing after the n pixels is
// written and no read passes its window (the window of the row's last inner pixel may
// end at the picture's last byte).
void GatherPortable(const std::uint8_t* centre, std::ptrdiff_t stride, const std::uint8_t* code,
                    std::uint8_t* out, int n) {
    const TagOffsets offset(stride);
    for (int i = 0; i < n - 1; ++i, centre += 3, out += 3)
        std::memcpy(out, centre + offset.at[code[i] >> 4], 4);
    if (n > 0) std::memcpy(out, centre + offset.at[code[n - 1] >> 4], 3);
}

const Kernels kPortable = {SortColumnsPortable, SelectMediansPortable, GatherPortable};

#if VQ_X86_KERNELS

// --- The AVX2 kernels. They may read and write up to kPad entries past n in the key
// buffers, never past n pixels in a picture.
#pragma GCC push_options
#pragma GCC target("avx2")

VQ_INLINE __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
VQ_INLINE void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

void SortColumnsAvx2(const std::uint16_t* above, const std::uint16_t* own,
                     const std::uint16_t* below, std::int16_t* hi, std::int16_t* mid,
                     std::int16_t* lo, int n) {
    const __m256i aboveTag = _mm256_set1_epi16(kAboveTag), ownTag = _mm256_set1_epi16(kOwnTag);
    for (int i = 0; i < n; i += 16) {
        const __m256i a = _mm256_or_si256(Load(above + i), aboveTag);
        const __m256i b = _mm256_or_si256(Load(own + i), ownTag);
        const __m256i c = Load(below + i);
        const __m256i ab = _mm256_max_epi16(a, b), ba = _mm256_min_epi16(a, b);
        const __m256i t = _mm256_min_epi16(ab, c);
        Store(hi + i, _mm256_max_epi16(ab, c));
        Store(mid + i, _mm256_max_epi16(ba, t));
        Store(lo + i, _mm256_min_epi16(ba, t));
    }
}

VQ_INLINE __m256i Median3(__m256i a, __m256i b, __m256i c) {
    return _mm256_max_epi16(_mm256_min_epi16(a, b), _mm256_min_epi16(_mm256_max_epi16(a, b), c));
}

// The tags of 16 windows, shifted left by four, in 16-bit lanes.
VQ_INLINE __m256i MedianCodes16(const std::int16_t* hi, const std::int16_t* mid,
                                const std::int16_t* lo) {
    const __m256i left = _mm256_set1_epi16(kLeftTag), centre = _mm256_set1_epi16(kCentreTag);
    const __m256i maxOfMinima = _mm256_max_epi16(
        _mm256_max_epi16(_mm256_or_si256(Load(lo), left), _mm256_or_si256(Load(lo + 1), centre)),
        Load(lo + 2));
    const __m256i minOfMaxima = _mm256_min_epi16(
        _mm256_min_epi16(_mm256_or_si256(Load(hi), left), _mm256_or_si256(Load(hi + 1), centre)),
        Load(hi + 2));
    const __m256i medianOfMedians = Median3(_mm256_or_si256(Load(mid), left),
                                            _mm256_or_si256(Load(mid + 1), centre), Load(mid + 2));
    const __m256i median = Median3(maxOfMinima, medianOfMedians, minOfMaxima);
    return _mm256_slli_epi16(_mm256_and_si256(median, _mm256_set1_epi16(15)), 4);
}

void SelectMediansAvx2(const std::int16_t* hi, const std::int16_t* mid, const std::int16_t* lo,
                       std::uint8_t* code, int n) {
    for (int i = 0; i < n; i += 32) {
        const __m256i first = MedianCodes16(hi + i, mid + i, lo + i);
        const __m256i second = MedianCodes16(hi + i + 16, mid + i + 16, lo + i + 16);
        Store(code + i, _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8));
    }
}

// 32 pixels at a time by byte blends: each output byte comes from one of the nine
// window pixels, picked with the bits of its pixel's tag (held in bits 4-7 of its code,
// which the shifts bring to the top bit that a blend looks at).
void GatherAvx2(const std::uint8_t* centre, std::ptrdiff_t stride, const std::uint8_t* code,
                std::uint8_t* out, int n) {
    const __m256i spread[3] = {
        _mm256_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5,  //
                         5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10),
        _mm256_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15,  //
                         0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5),
        _mm256_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10,  //
                         10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15)};
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(code + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(code + i + 16));
        const __m256i codes[3] = {_mm256_setr_m128i(first, first), _mm256_setr_m128i(first, second),
                                  _mm256_setr_m128i(second, second)};
        const std::uint8_t* base = centre + 3 * static_cast<std::ptrdiff_t>(i);
        std::uint8_t* to = out + 3 * static_cast<std::ptrdiff_t>(i);
        for (int part = 0; part < 3; ++part) {
            const __m256i c = _mm256_shuffle_epi8(codes[part], spread[part]);
            const __m256i isAbove = c, isOwn = _mm256_slli_epi16(c, 1),
                          isLeft = _mm256_slli_epi16(c, 2), isCentre = _mm256_slli_epi16(c, 3);
            __m256i row[3];
            for (int r = 0; r < 3; ++r) {
                const std::uint8_t* p = base + (r - 1) * stride + 32 * part;
                const __m256i t = _mm256_blendv_epi8(Load(p + 3), Load(p), isCentre);
                row[r] = _mm256_blendv_epi8(t, Load(p - 3), isLeft);
            }
            Store(to + 32 * part,
                  _mm256_blendv_epi8(_mm256_blendv_epi8(row[2], row[1], isOwn), row[0], isAbove));
        }
    }
    if (i < n)
        GatherPortable(centre + 3 * static_cast<std::ptrdiff_t>(i), stride, code + i,
                       out + 3 * static_cast<std::ptrdiff_t>(i), n - i);
}

#pragma GCC pop_options

const Kernels kAvx2 = {SortColumnsAvx2, SelectMediansAvx2, GatherAvx2};

#endif

}  // namespace

void MedianRows(const Image& src, Image& dst, int y0, int y1) {
    MedianRowsWith(VQ_PICK_KERNEL(kPortable, kAvx2), src, dst, y0, y1);
}

}  // namespace vq

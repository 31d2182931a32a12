#include "Median.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "Luma.h"

#if defined(__x86_64__) || defined(__i386__)
#define VQ_MEDIAN_X86 1
#define VQ_AVX2 __attribute__((target("avx2")))
#endif
#define VQ_INLINE __attribute__((always_inline)) inline

namespace vq {

namespace {

// Returns false when there is nothing to write (a picture under 3 pixels wide).
bool CheckMedianCall(const Image& src, const Image& dst, int y) {
    if (src.width() != dst.width() || src.height() != dst.height())
        throw std::invalid_argument("median: source and destination differ in size");
    if (&src == &dst || (src.data() != nullptr && src.data() == dst.data()))
        throw std::invalid_argument("median: source and destination must be different pictures");
    if (src.width() < 3) return false;
    if (y < 1 || y > src.height() - 2)
        throw std::invalid_argument("median: row outside 1 .. height - 2");
    return true;
}

}  // namespace

void MedianRowReference(const Image& src, Image& dst, int y) {
    if (!CheckMedianCall(src, dst, y)) return;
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
// the plain median of nine distinct numbers, and the key's low four bits say which
// pixel it is.
//
// That median is found the classic way: sort each column of three, then take the
// median of (largest of the column minima, median of the column medians, smallest of
// the column maxima). Inside one column the entries differ only in row, so a column's
// sort does not depend on where the window is; it is done once per column and shared
// by the three windows that contain the column. The column part of the key is added
// afterwards, per window. Every step is a min or max over whole rows of 16-bit keys,
// which the compiler vectorises.
//
// Lumas come from LumaRow, one row at a time. Three consecutive calls share two of
// their three rows, so the last rows' lumas are kept together with a copy of the bytes
// they came from, and reused only when those bytes are still identical: a cached luma
// can never disagree with the picture it is used for.
namespace {

constexpr int kSegment = 1024;  // output columns per pass, so that the keys stay in cache

using LumaRowFn = void (*)(const std::uint8_t*, std::uint8_t*, int);

struct LumaSlot {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> luma;
    const std::uint8_t* source = nullptr;
    int width = -1;
};

struct MedianScratch {
    LumaSlot slots[3];
    std::vector<std::int16_t> hi, mid, lo;
    std::vector<std::uint8_t> code;
};

thread_local MedianScratch scratch;

// The lumas of one source row, from the cache when the bytes are unchanged. A slot
// that another row of this call already uses is never taken.
const std::uint8_t* CachedLumas(const std::uint8_t* row, int width, bool (&taken)[3]) {
    const std::size_t bytes = 3 * static_cast<std::size_t>(width);
    for (int s = 0; s < 3; ++s) {
        LumaSlot& slot = scratch.slots[s];
        if (!taken[s] && slot.source == row && slot.width == width &&
            std::memcmp(slot.bytes.data(), row, bytes) == 0) {
            taken[s] = true;
            return slot.luma.data();
        }
    }
    return nullptr;
}

const std::uint8_t* FillSlot(const std::uint8_t* row, int width, LumaRowFn lumaRow,
                             bool (&taken)[3]) {
    const std::size_t bytes = 3 * static_cast<std::size_t>(width);
    for (int s = 0; s < 3; ++s) {
        if (taken[s]) continue;
        LumaSlot& slot = scratch.slots[s];
        taken[s] = true;
        slot.source = nullptr;  // stays unusable should anything below throw
        slot.bytes.resize(bytes);
        slot.luma.resize(static_cast<std::size_t>(width));
        std::memcpy(slot.bytes.data(), row, bytes);
        lumaRow(row, slot.luma.data(), width);
        slot.source = row;
        slot.width = width;
        return slot.luma.data();
    }
    return nullptr;  // unreachable: three rows, three slots
}

// Keys of one column: row above, own row, row below, sorted largest first.
VQ_INLINE void SortColumns(const std::uint8_t* __restrict above, const std::uint8_t* __restrict own,
                           const std::uint8_t* __restrict below, std::int16_t* __restrict hi,
                           std::int16_t* __restrict mid, std::int16_t* __restrict lo, int n) {
    for (int i = 0; i < n; ++i) {
        const auto a = static_cast<std::int16_t>((above[i] << 4) | (2 << 2));
        const auto b = static_cast<std::int16_t>((own[i] << 4) | (1 << 2));
        const auto c = static_cast<std::int16_t>(below[i] << 4);
        const std::int16_t ab = std::max(a, b), ba = std::min(a, b);
        const std::int16_t t = std::min(ab, c);
        hi[i] = std::max(ab, c);
        mid[i] = std::max(ba, t);
        lo[i] = std::min(ba, t);
    }
}

VQ_INLINE std::int16_t Median3(std::int16_t a, std::int16_t b, std::int16_t c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

VQ_INLINE std::int16_t Left(std::int16_t k) { return static_cast<std::int16_t>(k | 2); }
VQ_INLINE std::int16_t Centre(std::int16_t k) { return static_cast<std::int16_t>(k | 1); }

// code[i] := the low four bits of the median key of the window centred on column i + 1
// of the sorted columns.
VQ_INLINE void SelectMedians(const std::int16_t* __restrict hi, const std::int16_t* __restrict mid,
                             const std::int16_t* __restrict lo, std::uint8_t* __restrict code,
                             int n) {
    for (int i = 0; i < n; ++i) {
        const std::int16_t maxOfMinima =
            std::max(std::max(Left(lo[i]), Centre(lo[i + 1])), lo[i + 2]);
        const std::int16_t minOfMaxima =
            std::min(std::min(Left(hi[i]), Centre(hi[i + 1])), hi[i + 2]);
        const std::int16_t medianOfMedians = Median3(Left(mid[i]), Centre(mid[i + 1]), mid[i + 2]);
        code[i] = static_cast<std::uint8_t>(Median3(maxOfMinima, medianOfMedians, minOfMaxima) & 15);
    }
}

VQ_INLINE void MedianRowBody(const Image& src, Image& dst, int y, LumaRowFn lumaRow) {
    if (!CheckMedianCall(src, dst, y)) return;
    const int W = src.width();

    const std::uint8_t* rows[3] = {src.row(y - 1), src.row(y), src.row(y + 1)};
    const std::uint8_t* lumas[3] = {nullptr, nullptr, nullptr};
    bool taken[3] = {false, false, false};
    for (int r = 0; r < 3; ++r) lumas[r] = CachedLumas(rows[r], W, taken);
    for (int r = 0; r < 3; ++r)
        if (!lumas[r]) lumas[r] = FillSlot(rows[r], W, lumaRow, taken);

    const std::size_t keys = static_cast<std::size_t>(std::min(W, kSegment + 2));
    if (scratch.hi.size() < keys) {
        scratch.hi.resize(keys);
        scratch.mid.resize(keys);
        scratch.lo.resize(keys);
        scratch.code.resize(keys);
    }
    std::int16_t* hi = scratch.hi.data();
    std::int16_t* mid = scratch.mid.data();
    std::int16_t* lo = scratch.lo.data();
    std::uint8_t* code = scratch.code.data();

    // Where the pixel named by a code lies, relative to the centre pixel.
    const auto stride = static_cast<std::ptrdiff_t>(src.stride());
    std::ptrdiff_t offset[16] = {};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            offset[((2 - row) << 2) | (2 - column)] = (row - 1) * stride + 3 * (column - 1);

    const std::uint8_t* centre = src.row(y);
    std::uint8_t* out = dst.row(y);
    for (int x0 = 1; x0 < W - 1; x0 += kSegment) {
        const int x1 = std::min(x0 + kSegment, W - 1);
        const int n = x1 - x0;
        SortColumns(lumas[0] + x0 - 1, lumas[1] + x0 - 1, lumas[2] + x0 - 1, hi, mid, lo, n + 2);
        SelectMedians(hi, mid, lo, code, n);
        // Four bytes move at a time; the fourth lands on the next pixel, which is written
        // right after. The row's last inner pixel moves exactly three bytes, so that
        // column W - 1 stays untouched and no read passes the picture's last byte.
        const int whole = x1 == W - 1 ? n - 1 : n;
        const std::uint8_t* s = centre + 3 * static_cast<std::ptrdiff_t>(x0);
        std::uint8_t* d = out + 3 * static_cast<std::ptrdiff_t>(x0);
        for (int i = 0; i < whole; ++i, s += 3, d += 3) std::memcpy(d, s + offset[code[i]], 4);
        if (whole < n) std::memcpy(d, s + offset[code[whole]], 3);
    }
}

}  // namespace

namespace median_forms {

void MedianRowPortable(const Image& src, Image& dst, int y) {
    MedianRowBody(src, dst, y, luma_forms::LumaRowPortable);
}

#if VQ_MEDIAN_X86
VQ_AVX2 void MedianRowAvx2(const Image& src, Image& dst, int y) {
    MedianRowBody(src, dst, y, luma_forms::LumaRowAvx2);
}
#else
void MedianRowAvx2(const Image& src, Image& dst, int y) { MedianRowPortable(src, dst, y); }
#endif

}  // namespace median_forms

void MedianRow(const Image& src, Image& dst, int y) {
    static const auto row = luma_forms::HaveAvx2() ? median_forms::MedianRowAvx2
                                                   : median_forms::MedianRowPortable;
    row(src, dst, y);
}

}  // namespace vq

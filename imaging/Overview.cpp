#include "imaging/Overview.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace vq {

namespace {

// Scales as the overview uses them: each a real quotient, so neighbouring boxes share
// a column or row where (i + 1) * s has a fraction. The last overview row and column
// are left white rather than computed; the thumbnail has always looked that way.
struct Scales {
    double sx;
    double sy;
};

bool OverviewScales(const Image& src, Scales& out) {
    if (src.empty()) return false;
    out.sx = static_cast<double>(src.width()) / kOverviewWidth;
    out.sy = static_cast<double>(src.height()) / kOverviewHeight;
    return !(out.sx < 1 || out.sy < 1);
}

// Box k along one axis: from trunc(k * s) while index < (k + 1) * s, the comparison in
// real arithmetic. Walking it index by index keeps the bounds exactly those of the
// straightforward loop.
void BoxBounds(int k, double s, int& lo, int& hi) {
    lo = static_cast<int>(k * s);
    hi = lo;
    while (hi < (k + 1) * s) ++hi;
}

// One box row: the per-column sums of its source rows, then the boxes along it.
// Sum is wide enough for (box height) x 255; two rows are added per pass to halve the
// traffic through the sums.
template <typename Sum>
void ReduceBoxRow(const Image& src, int rowLo, int rowHi, const int* colLo, const int* colHi, int cols,
                  std::size_t usedBytes, Sum* sum, std::uint8_t* out) {
    const std::uint8_t* first = src.row(rowLo);
    for (std::size_t j = 0; j < usedBytes; ++j) sum[j] = first[j];
    int y = rowLo + 1;
    for (; y + 1 < rowHi; y += 2) {
        const std::uint8_t* __restrict p = src.row(y);
        const std::uint8_t* __restrict q = src.row(y + 1);
        for (std::size_t j = 0; j < usedBytes; ++j) sum[j] = static_cast<Sum>(sum[j] + (p[j] + q[j]));
    }
    if (y < rowHi) {
        const std::uint8_t* __restrict p = src.row(y);
        for (std::size_t j = 0; j < usedBytes; ++j) sum[j] = static_cast<Sum>(sum[j] + p[j]);
    }
    const std::uint64_t boxRows = static_cast<std::uint64_t>(rowHi - rowLo);
    for (int i = 0; i < cols; ++i) {
        std::uint64_t b = 0, g = 0, red = 0;
        for (int x = colLo[i]; x < colHi[i]; ++x) {
            const Sum* s = sum + 3 * static_cast<std::size_t>(x);
            b += s[0];
            g += s[1];
            red += s[2];
        }
        const std::uint64_t n = boxRows * static_cast<std::uint64_t>(colHi[i] - colLo[i]);
        out[3 * i] = static_cast<std::uint8_t>(b / n);
        out[3 * i + 1] = static_cast<std::uint8_t>(g / n);
        out[3 * i + 2] = static_cast<std::uint8_t>(red / n);
    }
}

}  // namespace

bool ReduceOverview(const Image& src, Image& dst) {
    Scales sc{};
    if (!OverviewScales(src, sc)) return false;

    constexpr int kCols = kOverviewWidth - 1;
    constexpr int kRows = kOverviewHeight - 1;
    int colLo[kCols], colHi[kCols];
    for (int i = 0; i < kCols; ++i) BoxBounds(i, sc.sx, colLo[i], colHi[i]);
    int rowLo[kRows], rowHi[kRows];
    std::uint64_t tallest = 0;
    for (int r = 0; r < kRows; ++r) {
        BoxBounds(r, sc.sy, rowLo[r], rowHi[r]);
        tallest = std::max(tallest, static_cast<std::uint64_t>(rowHi[r] - rowLo[r]));
    }
    // Column sums of one box row fit 32 bits for any picture that fits in memory; a
    // box taller than that could only come from a picture of absurd height.
    if (tallest * 255 > std::numeric_limits<std::uint32_t>::max()) return ReduceOverviewReference(src, dst);

    dst.resize(kOverviewWidth, kOverviewHeight);
    dst.fill(0xFF, 0xFF, 0xFF);

    // Only the source bytes that some box reads: columns past the last computed box
    // feed the white column.
    const std::size_t usedBytes = static_cast<std::size_t>(colHi[kCols - 1]) * 3;
    if (tallest * 255 <= std::numeric_limits<std::uint16_t>::max()) {
        std::vector<std::uint16_t> sum(usedBytes);
        for (int r = 0; r < kRows; ++r)
            ReduceBoxRow(src, rowLo[r], rowHi[r], colLo, colHi, kCols, usedBytes, sum.data(), dst.row(r));
    } else {
        std::vector<std::uint32_t> sum(usedBytes);
        for (int r = 0; r < kRows; ++r)
            ReduceBoxRow(src, rowLo[r], rowHi[r], colLo, colHi, kCols, usedBytes, sum.data(), dst.row(r));
    }
    return true;
}

bool ReduceOverviewReference(const Image& src, Image& dst) {
    if (src.empty()) return false;
    const double sx = static_cast<double>(src.width()) / kOverviewWidth;
    const double sy = static_cast<double>(src.height()) / kOverviewHeight;
    if (sx < 1 || sy < 1) return false;

    dst.resize(kOverviewWidth, kOverviewHeight);
    dst.fill(0xFF, 0xFF, 0xFF);
    for (int r = 0; r < kOverviewHeight - 1; ++r) {
        for (int i = 0; i < kOverviewWidth - 1; ++i) {
            std::uint64_t b = 0, g = 0, red = 0, n = 0;
            for (int y = static_cast<int>(r * sy); y < (r + 1) * sy; ++y) {
                for (int x = static_cast<int>(i * sx); x < (i + 1) * sx; ++x) {
                    const std::uint8_t* p = src.row(y) + 3 * static_cast<std::size_t>(x);
                    b += p[0];
                    g += p[1];
                    red += p[2];
                    ++n;
                }
            }
            std::uint8_t* q = dst.row(r) + 3 * static_cast<std::size_t>(i);
            q[0] = static_cast<std::uint8_t>(b / n);
            q[1] = static_cast<std::uint8_t>(g / n);
            q[2] = static_cast<std::uint8_t>(red / n);
        }
    }
    return true;
}

}  // namespace vq

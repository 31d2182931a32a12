#include "Paint.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace vq {

namespace {

// Largest k with k * k <= m, for 0 <= m < 2^53.
long long IntegerSqrt(long long m) {
    auto k = static_cast<long long>(std::sqrt(static_cast<double>(m)));
    while (k * k > m) --k;
    while ((k + 1) * (k + 1) <= m) ++k;
    return k;
}

void CheckRadius(int r) {
    if (r < 1 || r > kMaxDiscRadius)
        throw std::invalid_argument("paint radius outside the range a dab accepts");
}

// The columns [left, right) of row `row` that the disc covers, before clipping; empty
// for a row outside the box.
struct DiscSpan {
    long long left = 0;
    long long right = 0;
};

DiscSpan DiscRowSpan(int x, int y, int r, long long row) {
    DiscSpan span;
    // Doubled coordinates keep the half-pixel centres whole: the box's centre is
    // (x - 1/2, y - 1/2) in pixel indices, so a row's offset from it is odd.
    const long long dy = 2 * row + 1 - 2 * static_cast<long long>(y);
    const long long room = 4 * static_cast<long long>(r) * r - dy * dy;
    if (room < 1) return span;
    // Odd offsets 2j - 1 with (2j - 1)^2 <= room cover columns x - j .. x + j - 1.
    const long long k = IntegerSqrt(room);
    const long long j = (k + 1) / 2;
    span.left = static_cast<long long>(x) - j;
    span.right = static_cast<long long>(x) + j;
    return span;
}

}  // namespace

void PaintDisc(Image& layer, int x, int y, int r, std::uint32_t colour) {
    CheckRadius(r);
    if (layer.empty()) return;
    const auto blue = static_cast<std::uint8_t>(ColourBlue(colour));
    const auto green = static_cast<std::uint8_t>(ColourGreen(colour));
    const auto red = static_cast<std::uint8_t>(ColourRed(colour));
    const long long top = std::max<long long>(0, static_cast<long long>(y) - r);
    const long long bottom = std::min<long long>(layer.height(), static_cast<long long>(y) + r);
    for (long long row = top; row < bottom; ++row) {
        const DiscSpan span = DiscRowSpan(x, y, r, row);
        const long long left = std::max<long long>(0, span.left);
        const long long right = std::min<long long>(layer.width(), span.right);
        if (left >= right) continue;
        std::uint8_t* p = layer.row(static_cast<int>(row)) + 3 * static_cast<std::size_t>(left);
        for (long long c = left; c < right; ++c, p += 3) {
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
    }
}

}  // namespace vq

#include "imaging/Draw.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace vq {

namespace {

using i64 = std::int64_t;

// Every primitive works in 64 bits: callers pass view coordinates mapped from image
// points, which may lie far outside the picture, and x + 2 or r - 1 must not wrap.

inline void Put(Image& img, i64 x, i64 y, std::uint32_t colour) {
    std::uint8_t* p = img.row(static_cast<int>(y)) + 3 * x;
    p[0] = static_cast<std::uint8_t>(colour >> 16);
    p[1] = static_cast<std::uint8_t>(colour >> 8);
    p[2] = static_cast<std::uint8_t>(colour);
}

inline bool Inside(const Image& img, i64 x, i64 y) {
    return x >= 0 && y >= 0 && x < img.width() && y < img.height();
}

// Columns x0..x1 of row y, inclusive, x0 <= x1.
void HRun(Image& img, i64 x0, i64 x1, i64 y, std::uint32_t colour) {
    if (y < 0 || y >= img.height()) return;
    x0 = std::max<i64>(x0, 0);
    x1 = std::min<i64>(x1, img.width() - 1);
    for (i64 x = x0; x <= x1; ++x) Put(img, x, y, colour);
}

void VRun(Image& img, i64 x, i64 y0, i64 y1, std::uint32_t colour) {
    if (x < 0 || x >= img.width()) return;
    y0 = std::max<i64>(y0, 0);
    y1 = std::min<i64>(y1, img.height() - 1);
    for (i64 y = y0; y <= y1; ++y) Put(img, x, y, colour);
}

// Ceiling and floor of a / b for b > 0, exact for negative a.
inline i64 FloorDiv(i64 a, i64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline i64 CeilDiv(i64 a, i64 b) { return -FloorDiv(-a, b); }

// One straight piece of a dotted outline: n pixels from (x, y) in steps (dx, dy), one
// of them zero, the first pixel having index k0 along the whole outline. Pixels of
// even index are drawn. Only the part inside the picture is visited.
void DottedRun(Image& img, i64 x, i64 y, i64 dx, i64 dy, i64 n, i64 k0, std::uint32_t colour) {
    // k0 counts the outline's pixels before this piece; the dots fall on its even counts.
    if (n <= 0) return;
    i64 lo = 0, hi = n - 1;  // steps t with the pixel inside the picture
    auto clip = [&](i64 p, i64 d, i64 limit) {
        if (d == 0) {
            if (p < 0 || p >= limit) hi = -1;
        } else if (d > 0) {
            lo = std::max(lo, CeilDiv(-p, d));
            hi = std::min(hi, FloorDiv(limit - 1 - p, d));
        } else {
            lo = std::max(lo, CeilDiv(p - (limit - 1), -d));
            hi = std::min(hi, FloorDiv(p, -d));
        }
    };
    clip(x, dx, img.width());
    clip(y, dy, img.height());
    if ((k0 + lo) % 2 != 0) ++lo;
    for (i64 t = lo; t <= hi; t += 2) Put(img, x + t * dx, y + t * dy, colour);
}

// Shared by the solid and the dotted line: pixel k (0 <= k < n, n the longer of |dx|
// and |dy|) steps k along the major axis and round(k * minor / major) along the
// other, a half rounding away from the start point. The end point itself is never
// drawn, so a polyline's joints are not drawn twice. dotted keeps the even k only.
void Line(Image& img, i64 x0, i64 y0, i64 x1, i64 y1, std::uint32_t colour, bool dotted, i64 phase = 0) {
    const i64 dx = x1 - x0, dy = y1 - y0;
    const i64 adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    const i64 major = xMajor ? adx : ady;
    const i64 minor = xMajor ? ady : adx;
    if (major == 0) return;
    const i64 majStart = xMajor ? x0 : y0;
    const i64 minStart = xMajor ? y0 : x0;
    const i64 majStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const i64 minStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const i64 majLimit = xMajor ? img.width() : img.height();
    const i64 minLimit = xMajor ? img.height() : img.width();

    // Steps whose major coordinate falls inside the picture; the loop below never
    // runs longer than the picture is wide or high, wherever the end points lie.
    i64 kLo, kHi;
    if (majStep > 0) {
        kLo = std::max<i64>(0, -majStart);
        kHi = std::min<i64>(major - 1, majLimit - 1 - majStart);
    } else {
        kLo = std::max<i64>(0, majStart - (majLimit - 1));
        kHi = std::min<i64>(major - 1, majStart);
    }
    if (kLo > kHi) return;
    if (dotted && kLo % 2 != phase) ++kLo;
    if (kLo > kHi) return;

    // Minor offset q(k) = floor((2 k minor + major) / (2 major)), carried with its
    // remainder so that every step is one addition; the start needs 128 bits since k
    // and minor may both be near 2^32.
    const __int128 num = static_cast<__int128>(2) * kLo * minor + major;
    const __int128 den = static_cast<__int128>(2) * major;
    i64 q = static_cast<i64>(num / den);
    i64 rem = static_cast<i64>(num % den);
    const i64 twoMajor = 2 * major, twoMinor = 2 * minor;
    const i64 kStep = dotted ? 2 : 1;
    for (i64 k = kLo; k <= kHi; k += kStep) {
        const i64 maj = majStart + majStep * k;
        const i64 mi = minStart + minStep * q;
        if (mi >= 0 && mi < minLimit) {
            if (xMajor)
                Put(img, maj, mi, colour);
            else
                Put(img, mi, maj, colour);
        }
        for (i64 s = 0; s < kStep; ++s) {
            rem += twoMinor;
            if (rem >= twoMajor) {
                rem -= twoMajor;
                ++q;
            }
        }
    }
}

}  // namespace

void SetPixel(Image& img, int x, int y, std::uint32_t colour) {
    if (Inside(img, x, y)) Put(img, x, y, colour);
}

void DrawCross(Image& img, int x, int y, std::uint32_t colour) {
    VRun(img, x, i64{y} - 2, i64{y} + 2, colour);
    HRun(img, i64{x} - 2, i64{x} + 2, y, colour);
}

// The outline is walked clockwise from the top-left corner: the top edge left to
// right, the right edge downward, the bottom edge right to left, the left edge upward,
// each pixel once. Pixels at even positions of that walk are drawn, so the top-left
// corner is always drawn; the walk has 2w + 2h - 4 pixels, an even count, so the dots
// keep alternating across the last corner too. Only the corners' order decides the
// walk, so a region dragged in any direction gives the same dots. A rectangle with no
// width or no height draws nothing, as an empty rectangle draws nothing; one pixel
// wide or high, the outline is a single line walked from its top or left end.
namespace {

// The dots of the outline (phase 0) or the gaps between them (phase 1).
void DottedRectPhase(Image& img, int x0, int y0, int x1, int y1, std::uint32_t colour, i64 phase) {
    const i64 l = std::min(x0, x1), r = i64{std::max(x0, x1)} - 1;
    const i64 t = std::min(y0, y1), b = i64{std::max(y0, y1)} - 1;
    if (r < l || b < t) return;
    const i64 w = r - l + 1, h = b - t + 1;
    if (h == 1) {
        DottedRun(img, l, t, 1, 0, w, phase, colour);
        return;
    }
    if (w == 1) {
        DottedRun(img, l, t, 0, 1, h, phase, colour);
        return;
    }
    DottedRun(img, l, t, 1, 0, w, phase, colour);                          // top: w pixels
    DottedRun(img, r, t + 1, 0, 1, h - 1, w + phase, colour);              // right, below the corner
    DottedRun(img, r - 1, b, -1, 0, w - 1, w + h - 1 + phase, colour);     // bottom, right to left
    DottedRun(img, l, b - 1, 0, -1, h - 2, 2 * w + h - 2 + phase, colour); // left, upward
}

}  // namespace

void DrawDottedRect(Image& img, int x0, int y0, int x1, int y1, std::uint32_t colour) {
    if (img.empty()) return;
    DottedRectPhase(img, x0, y0, x1, y1, colour, 0);
}

void DrawDottedRect(Image& img, int x0, int y0, int x1, int y1, std::uint32_t colour, std::uint32_t gap) {
    if (img.empty()) return;
    DottedRectPhase(img, x0, y0, x1, y1, colour, 0);
    DottedRectPhase(img, x0, y0, x1, y1, gap, 1);
}

void DrawLine(Image& img, int x0, int y0, int x1, int y1, std::uint32_t colour) {
    if (img.empty()) return;
    Line(img, x0, y0, x1, y1, colour, false);
}

void DrawDottedLine(Image& img, int x0, int y0, int x1, int y1, std::uint32_t colour) {
    if (img.empty()) return;
    Line(img, x0, y0, x1, y1, colour, true);
}

void DrawDottedLine(Image& img, int x0, int y0, int x1, int y1, std::uint32_t colour, std::uint32_t gap) {
    if (img.empty()) return;
    Line(img, x0, y0, x1, y1, colour, true, 0);
    Line(img, x0, y0, x1, y1, gap, true, 1);
}

// The 2-pixel pen lies inside the rectangle: the outline through left and right - 1,
// top and bottom - 1 (the larger edges exclusive, as for the other rectangles) plus
// the ring just inside it. Keeping the pen inside means a frame at the picture's
// border stays whole instead of losing half its width. A rectangle 4 pixels or less
// across is filled solid; an empty one draws nothing.
void DrawFrame2(Image& img, int left, int top, int right, int bottom, std::uint32_t colour) {
    if (img.empty()) return;
    const i64 l = std::min(left, right), r = i64{std::max(left, right)} - 1;
    const i64 t = std::min(top, bottom), b = i64{std::max(top, bottom)} - 1;
    if (r < l || b < t) return;
    const i64 y0 = std::max<i64>(t, 0);
    const i64 y1 = std::min<i64>(b, img.height() - 1);
    for (i64 y = y0; y <= y1; ++y) {
        if (y <= t + 1 || y >= b - 1 || r - l < 4) {
            HRun(img, l, r, y, colour);
        } else {
            HRun(img, l, l + 1, y, colour);
            HRun(img, r - 1, r, y, colour);
        }
    }
}

namespace {

// The rows and columns of a rectangle that lie inside the picture, inclusive; false when
// none do or the rectangle is empty.
bool ClipRect(const Image& img, int left, int top, int right, int bottom, i64& x0, i64& y0, i64& x1,
              i64& y1) {
    const i64 l = std::min(left, right), r = i64{std::max(left, right)} - 1;
    const i64 t = std::min(top, bottom), b = i64{std::max(top, bottom)} - 1;
    if (img.empty() || r < l || b < t) return false;
    x0 = std::max<i64>(l, 0);
    x1 = std::min<i64>(r, img.width() - 1);
    y0 = std::max<i64>(t, 0);
    y1 = std::min<i64>(b, img.height() - 1);
    return x0 <= x1 && y0 <= y1;
}

}  // namespace

void FillRect(Image& img, int left, int top, int right, int bottom, std::uint32_t colour) {
    i64 x0, y0, x1, y1;
    if (!ClipRect(img, left, top, right, bottom, x0, y0, x1, y1)) return;
    for (i64 y = y0; y <= y1; ++y) HRun(img, x0, x1, y, colour);
}

void DrawRect(Image& img, int left, int top, int right, int bottom, std::uint32_t colour) {
    if (img.empty()) return;
    const i64 l = std::min(left, right), r = i64{std::max(left, right)} - 1;
    const i64 t = std::min(top, bottom), b = i64{std::max(top, bottom)} - 1;
    if (r < l || b < t) return;
    HRun(img, l, r, t, colour);
    HRun(img, l, r, b, colour);
    VRun(img, l, t, b, colour);
    VRun(img, r, t, b, colour);
}

void TintRect(Image& img, int left, int top, int right, int bottom, std::uint32_t colour) {
    i64 x0, y0, x1, y1;
    if (!ClipRect(img, left, top, right, bottom, x0, y0, x1, y1)) return;
    const unsigned blue = (colour >> 16) & 0xFF, green = (colour >> 8) & 0xFF, red = colour & 0xFF;
    for (i64 y = y0; y <= y1; ++y) {
        std::uint8_t* p = img.row(static_cast<int>(y)) + 3 * x0;
        for (i64 x = x0; x <= x1; ++x, p += 3) {
            p[0] = static_cast<std::uint8_t>((p[0] + blue) >> 1);
            p[1] = static_cast<std::uint8_t>((p[1] + green) >> 1);
            p[2] = static_cast<std::uint8_t>((p[2] + red) >> 1);
        }
    }
}

}  // namespace vq

#include "ColumnWalk.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace vq {

ScanRegion NormaliseRegion(int left, int top, int right, int bottom) {
    ScanRegion r;
    r.xmin = std::min(left, right);
    r.xmax = std::max(left, right);
    r.ymin = std::min(top, bottom);
    r.ymax = std::max(top, bottom);
    return r;
}

RunMatcher::RunMatcher(int red, int green, int blue, double tolerance) {
    if (red < 0 || red > 255 || green < 0 || green > 255 || blue < 0 || blue > 255)
        throw std::invalid_argument("graph colour component outside 0..255");
    for (int v = 0; v < 256; ++v) {
        sqBlue_[v] = static_cast<std::uint32_t>((v - blue) * (v - blue));
        sqGreen_[v] = static_cast<std::uint32_t>((v - green) * (v - green));
        sqRed_[v] = static_cast<std::uint32_t>((v - red) * (v - red));
    }

    // The distance is the square root of a whole number no larger than 3 x 255^2, and a
    // correctly rounded square root never decreases as its argument grows. So "d < tol"
    // holds exactly for the sums below one limit and "d > tol" exactly for the sums from
    // another, whatever the tolerance is (fractional, negative, huge or NaN). The limits
    // are found with the very comparison the scan is defined by, which keeps the integer
    // test identical to it.
    const std::uint32_t top = kMaxSum + 1;
    auto closer = [tolerance](std::uint32_t s) {
        return std::sqrt(static_cast<double>(s)) < tolerance;
    };
    auto beyond = [tolerance](std::uint32_t s) {
        return std::sqrt(static_cast<double>(s)) > tolerance;
    };
    std::uint32_t lo = 0, hi = top;
    while (lo < hi) {
        std::uint32_t mid = lo + (hi - lo) / 2;
        if (closer(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    startBelow_ = lo;
    lo = 0;
    hi = top;
    while (lo < hi) {
        std::uint32_t mid = lo + (hi - lo) / 2;
        if (beyond(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    endFrom_ = lo;
}

bool RunMatcher::find(const Image& img, int c, int ymin, int ymax, ColumnRun& run) const {
    if (c < 0 || c >= img.width()) return false;
    // Rows above the picture can neither start a run nor end one (none has started),
    // so the walk simply begins at row 0. The first row below the picture ends an
    // open run, so a run reaching the bottom edge ends at the picture's height.
    const int y0 = std::max(ymin, 0);
    const int y1 = std::min(ymax, img.height());
    if (y0 >= y1 || startBelow_ == 0) return false;

    const std::size_t stride = img.stride();
    const std::uint8_t* p = img.row(y0) + 3 * static_cast<std::size_t>(c);
    int y = y0;
    for (; y < y1; ++y, p += stride) {
        if (distanceSquared(p) < startBelow_) break;
    }
    if (y == y1) return false;
    run.top = y;
    // The pixel that started the run is closer than the tolerance, so it cannot end it.
    for (++y, p += stride; y < y1; ++y, p += stride) {
        if (distanceSquared(p) >= endFrom_) {
            run.bottom = y;
            return true;
        }
    }
    // Either the walk reached ymax with the run still open, or it reached the bottom
    // edge of the picture; both give the row where the walk stopped.
    run.bottom = y1;
    return true;
}

ColumnWalker::ColumnWalker(const ScanRegion& region, int divisions)
    : x_(static_cast<double>(region.xmin)),
      xmax_(static_cast<double>(region.xmax)),
      step_(0.0),
      left_(divisions > 0 ? divisions : 0) {
    // Without a positive count there is no usable step: the walk visits nothing.
    if (left_ > 0) {
        const long long w = static_cast<long long>(region.xmax) - region.xmin;
        step_ = static_cast<double>(w) / divisions;
    }
}

bool ColumnWalker::next(double& x) {
    // The position accumulates its rounding column after column; the count, not the
    // position, ends a walk whose last sum stays a hair below xmax.
    if (left_ <= 0 || !(x_ < xmax_)) return false;
    x = x_;
    x_ += step_;
    --left_;
    return true;
}

double RecognitionRow(const ColumnRun& run, RecognitionPosition position) {
    switch (position) {
        case RecognitionPosition::Top:
            return run.top;
        case RecognitionPosition::Bottom:
            return run.bottom;
        case RecognitionPosition::Middle:
        default:
            // The whole-number sum is halved, so a run of one row gives a half row. Any
            // other position (no item chosen) falls back to the middle, the usual choice.
            return static_cast<double>(static_cast<long long>(run.top) + run.bottom) * 0.5;
    }
}

}  // namespace vq

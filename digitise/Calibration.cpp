#include "Calibration.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/Messages.h"

namespace vq {

// The product is formed before the division: dividing first would round the fraction
// of the span and give different last bits than the values the program has always
// written.

namespace {

// Equal factors over equal distances between two positive edge values. Written as
// from^(1-f) * to^f because pow(v, 0) is exactly 1 and pow(v, 1) exactly v: the edges
// read their own values, as on a linear axis, where exp(log(5000)) gives
// 5000.0000000000036.
double LogBetween(double from, double to, double fraction) {
    return std::pow(from, 1 - fraction) * std::pow(to, fraction);
}

// The fraction of the way from one edge value to the other that a value lies at.
double FractionOf(double v, double from, double to, bool log) {
    if (log) {
        if (!(v > 0) || !(from > 0) || !(to > 0) || from == to)
            return std::numeric_limits<double>::quiet_NaN();
        return (std::log(v) - std::log(from)) / (std::log(to) - std::log(from));
    }
    if (from == to) return std::numeric_limits<double>::quiet_NaN();
    return (v - from) / (to - from);
}

}  // namespace

double ConvertXLinear(double x, const ScanRegion& r, const AxisValues& a) {
    const double xmin = r.xmin;
    const double xmax = r.xmax;
    if (a.xlog) return LogBetween(a.left, a.right, (x - xmin) / (xmax - xmin));
    return a.left + ((x - xmin) * (a.right - a.left)) / (xmax - xmin);
}

double ConvertXPiece(double x, const ScanRegion& r, const AxisValues& a, int middle, int split,
                     bool leftPiece) {
    const double xmin = r.xmin;
    const double xmax = r.xmax;
    const double m = middle;
    const double s = split;
    if (leftPiece) return a.left + ((x - xmin) * (m - a.left)) / (s - xmin);
    return m + ((x - s) * (a.right - m)) / (xmax - s);
}

double ConvertXTwoPiece(double x, const ScanRegion& r, const AxisValues& a, int middle, int split) {
    // A position exactly on the split belongs to the right-hand piece, so the split
    // column reads the middle value.
    return ConvertXPiece(x, r, a, middle, split, x < split);
}

double ConvertY(double y, const ScanRegion& r, const AxisValues& a) {
    const double ymin = r.ymin;
    const double ymax = r.ymax;
    if (a.ylog) return LogBetween(a.top, a.bottom, (y - ymin) / (ymax - ymin));
    return a.top - ((y - ymin) * (a.top - a.bottom)) / (ymax - ymin);
}

void CheckLogAxes(const AxisValues& a, bool twoPiece) {
    const bool x = a.xlog && !twoPiece && !(a.left > 0 && a.right > 0);
    const bool y = a.ylog && !(a.bottom > 0 && a.top > 0);
    if (x || y) throw std::runtime_error(msg::kLogAxisNotPositive);
}

double AxisLayout::XAt(double x) const {
    // A piece with no width has no values of its own: a split on the region's right edge
    // leaves the whole region to the left-hand piece (and one on the left edge to the
    // right-hand piece), whose formula reads the middle value at the split.
    if (twoPiece && split >= region.xmax) return ConvertXPiece(x, region, axes, middle, split, true);
    if (twoPiece && split <= region.xmin) return ConvertXPiece(x, region, axes, middle, split, false);
    if (twoPiece) return ConvertXTwoPiece(x, region, axes, middle, split);
    return ConvertXLinear(x, region, axes);
}

double AxisLayout::YAt(double y) const { return ConvertY(y, region, axes); }

double AxisLayout::ColumnOf(double X) const {
    const double xmin = region.xmin, xmax = region.xmax;
    if (!twoPiece) {
        const double f = FractionOf(X, axes.left, axes.right, axes.xlog);
        return xmin + f * (xmax - xmin);
    }
    const double m = middle, s = split;
    // The piece whose values hold X; the middle value belongs to the split column.
    const double fr = FractionOf(X, m, axes.right, false);
    if (fr >= 0 && fr <= 1) return s + fr * (xmax - s);
    const double fl = FractionOf(X, axes.left, m, false);
    if (fl >= 0 && fl <= 1) return xmin + fl * (s - xmin);
    return std::numeric_limits<double>::quiet_NaN();
}

double AxisLayout::RowOf(double Y) const {
    const double ymin = region.ymin, ymax = region.ymax;
    const double f = FractionOf(Y, axes.top, axes.bottom, axes.ylog);
    return ymin + f * (ymax - ymin);
}

}  // namespace vq

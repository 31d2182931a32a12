#include "Calibration.h"

namespace vq {

// The product is formed before the division: dividing first would round the fraction
// of the span and give different last bits than the values the program has always
// written.

double ConvertXLinear(double x, const ScanRegion& r, const AxisValues& a) {
    const double xmin = r.xmin;
    const double xmax = r.xmax;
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
    return a.top - ((y - ymin) * (a.top - a.bottom)) / (ymax - ymin);
}

}  // namespace vq

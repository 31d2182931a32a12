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

double ConvertXTwoPiece(double x, const ScanRegion& r, const AxisValues& a, int middle, int split) {
    const double xmin = r.xmin;
    const double xmax = r.xmax;
    const double m = middle;
    const double s = split;
    // A position exactly on the split belongs to the right-hand piece, so the split
    // column reads the middle value.
    if (x < s) return a.left + ((x - xmin) * (m - a.left)) / (s - xmin);
    return m + ((x - s) * (a.right - m)) / (xmax - s);
}

double ConvertY(double y, const ScanRegion& r, const AxisValues& a) {
    const double ymin = r.ymin;
    const double ymax = r.ymax;
    return a.top - ((y - ymin) * (a.top - a.bottom)) / (ymax - ymin);
}

}  // namespace vq

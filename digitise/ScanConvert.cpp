/*
 * Converts a column position to an X value on a two-piece axis.
 */
#include "digitise/ScanConvert.h"

namespace vq {

double ConvertXPiece(double x, const ScanRegion& r, const AxisValues& a, int middle, int split,
                     bool leftPiece) {
    const double m = middle;
    const double s = split;
    // Example: xmin 0, split 100, left 0, middle 10: x 50 gives 5.
    if (leftPiece) return a.left + ((x - r.xmin) * (m - a.left)) / (s - r.xmin);
    return m + ((x - s) * (a.right - m)) / (r.xmax - s);
}

}  // namespace vq

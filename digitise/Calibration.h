// Converting a point's position in the picture into the chart's units.
#pragma once

#include "imaging/ColumnWalk.h"

namespace vq {

struct AxisValues {
    double left = 0;    // L, X at the region's left edge
    double right = 0;   // R
    double bottom = 0;  // B, Y at the region's bottom edge
    double top = 0;     // T
};

// Each conversion forms the product first, then divides by the span, then applies the
// edge value.
// X = L + ((x - xmin) * (R - L)) / (xmax - xmin)
double ConvertXLinear(double x, const ScanRegion& r, const AxisValues& a);
// x < s: X = L + ((x - xmin) * (m - L)) / (s - xmin); otherwise
// X = m + ((x - s) * (R - m)) / (xmax - s)
double ConvertXTwoPiece(double x, const ScanRegion& r, const AxisValues& a, int middle, int split);
// The same two pieces with the piece chosen by the caller: during a scan the side of the
// split is decided by the track bar as it stands when the point is found, while the
// formulas use the split column the scan started with.
double ConvertXPiece(double x, const ScanRegion& r, const AxisValues& a, int middle, int split,
                     bool leftPiece);
// Y = T - ((y - ymin) * (T - B)) / (ymax - ymin)
double ConvertY(double y, const ScanRegion& r, const AxisValues& a);

}  // namespace vq

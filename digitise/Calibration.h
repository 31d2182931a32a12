// Converting a point's position in the picture into the chart's units.
#pragma once

#include "imaging/ColumnWalk.h"

namespace vq {

struct AxisValues {
    double left = 0;    // L, X at the region's left edge
    double right = 0;   // R
    double bottom = 0;  // B, Y at the region's bottom edge
    double top = 0;     // T
    // Logarithmic axes: the value changes by equal factors over equal distances, e.g.
    // X = L * (R / L) ^ ((x - xmin) / (xmax - xmin)). The edge values must then be
    // positive (CheckLogAxes). The two-piece X axis is always linear.
    bool xlog = false;
    bool ylog = false;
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

// Throws std::runtime_error with the program's message when a logarithmic axis has an
// edge value that is not positive. Only the axes marked logarithmic are checked; a
// two-piece X axis ignores xlog.
void CheckLogAxes(const AxisValues& a, bool twoPiece);

// The whole calibration of a region: the axis values, and in IR mode the two-piece X
// axis with its middle value and split column. Converts both ways, for the grid drawn
// over the picture and for anything else that needs a value's position.
struct AxisLayout {
    ScanRegion region;
    AxisValues axes;
    bool twoPiece = false;
    int middle = 0;
    int split = 0;

    // The X value at column position x (the two-piece axis takes the right-hand piece
    // from the split on, as a scan does), and the Y value at row position y.
    double XAt(double x) const;
    double YAt(double y) const;
    // The column and row positions of a value: the inverses of XAt and YAt. NaN where
    // there is none (a value of the wrong sign on a log axis, a flat axis, a two-piece
    // value outside both pieces).
    double ColumnOf(double X) const;
    double RowOf(double Y) const;
};

}  // namespace vq

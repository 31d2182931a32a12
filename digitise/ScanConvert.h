#pragma once

#include "digitise/Calibration.h"

namespace vq {

// The two-piece X conversion with the piece chosen by the caller: during a scan the
// side of the split is decided by the track bar as it stands when the point is found,
// while the formulas use the split column the scan started with.
double ConvertXPiece(double x, const ScanRegion& r, const AxisValues& a, int middle, int split,
                     bool leftPiece);

}  // namespace vq

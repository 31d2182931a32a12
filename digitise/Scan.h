// The curve scan over a region, shared by the window and the batch tool.
#pragma once

#include <functional>
#include <optional>

#include "digitise/Calibration.h"
#include "imaging/ColumnWalk.h"

namespace vq {

inline constexpr int kMinDivisions = 10;
inline constexpr int kMaxDivisions = 5000;

struct ScanSetup {
    ScanRegion region;
    int red = 0, green = 0, blue = 0;
    double tolerance = 0;
    int divisions = 500;  // held within 10..5000 by RunScan
    int split = 0;        // the IR split column when the scan starts
    AxisValues axes;
    // A part of the region to scan again: only the sampled columns within its columns
    // [xmin, xmax) are read, only its rows are searched, and the points are converted
    // with the whole region's calibration, so they slot in among the points of a scan of
    // the whole region. The column positions are the whole region's.
    std::optional<ScanRegion> part;
};

// Settings read anew for every point found.
struct PointSettings {
    RecognitionPosition position = RecognitionPosition::Middle;
    bool ir = false;
    int middle = 0;
    int splitNow = 0;  // decides the side of the split; the formulas use ScanSetup::split
};

struct ScanPoint {
    double X = 0, Y = 0;  // calibrated
    double x = 0;         // the column position
    double yr = 0;        // the recognition row
};

struct ScanCallbacks {
    std::function<void()> beforeColumn;
    std::function<PointSettings()> settings;
    std::function<void(const ScanPoint&)> record;
};

int ClampDivisions(int divisions);

// Walks the columns; for each column with a run, reads the settings, converts the
// point and records it. A callback may throw to end the scan.
void RunScan(const Image& img, const ScanSetup& setup, const ScanCallbacks& cb);

}  // namespace vq

// The curve scan over a region, shared by the window and the batch tool.
#pragma once

#include <functional>
#include <optional>

#include "digitise/Calibration.h"
#include "imaging/ColumnWalk.h"

namespace vq {

inline constexpr int kMinDivisions = 10;
inline constexpr int kMaxDivisions = 5000;

// How a column's point is read: the first run of matching pixels from the top (the
// scan's own rule), or the curve traced through all the runs (digitise/Trace.h).
enum class ScanMethod { FirstRun = 0, Trace = 1 };

struct ScanSetup {
    // The region, its axis values and the IR split column when the scan starts. Whether a
    // point is on the two-piece axis, its middle value and the side of the split are read
    // with each point (PointSettings), so the layout's own say in them is not used here.
    AxisLayout layout;
    int red = 0, green = 0, blue = 0;
    double tolerance = 0;
    int divisions = 0;  // held within 10..5000 by RunScan
    ScanMethod method = ScanMethod::FirstRun;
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
    double x = 0;         // the column position (a traced point: its pixel column's centre)
    double yr = 0;        // the recognition row
};

// What a scan read: the sampled columns it looked at (a traced pixel column once, however
// many sampled positions fall in it) and how many of them gave a point.
struct ScanSummary {
    int columns = 0;
    int withPoint = 0;
    // The share of the columns without a point in whole per cent, rounded down.
    int MissingPercent() const;
};

// Above this share of columns without a point, a traced curve is worth a word: the colour
// or the tolerance probably lost part of it.
inline constexpr int kMissingPercentWorthSaying = 5;

struct ScanCallbacks {
    // Before each sampled column.
    std::function<void()> beforeColumn;
    // Now and then while curve tracing reads the whole region, before its first column
    // (about every quarter million pixels), so a window can let events run.
    std::function<void()> pump;
    std::function<PointSettings()> settings;
    std::function<void(const ScanPoint&)> record;
};

int ClampDivisions(int divisions);

// Walks the columns; for each column with a run, reads the settings, converts the
// point and records it. A callback may throw to end the scan.
//
// Curve tracing first reads every pixel column of the region (or of the part) and
// traces the curve (TraceCurve), then walks the same sampled columns. A sampled column
// gives the point of the curve's run in its pixel column c, at the column's centre
// c + 0.5 (the X of that position, as the row of a one-row run is its centre); a column
// without a curve run gives none, and a sampled column on the pixel column of the one
// before it (more divisions than columns) gives no second, identical point. The row is
// the run's top or bottom as for the first-run rule, or for the middle the centre of its
// pixels weighted by their closeness to the colour. Throws std::runtime_error with the
// program's message when the region holds far too many runs (kMaxTraceRuns).
ScanSummary RunScan(const Image& img, const ScanSetup& setup, const ScanCallbacks& cb);

}  // namespace vq

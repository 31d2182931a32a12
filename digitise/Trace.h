// Curve tracing: the second way of reading a curve out of a scan region. Where the
// first-run rule takes the first run of matching pixels from the top of each column,
// tracing gathers every run of every pixel column, links the runs into pieces across
// neighbouring columns, keeps the chain of pieces that makes up the curve and chooses
// one run per column by continuity. Specks, labels and marks in the curve's colour that
// do not join the curve, and the chart's frame and ruled lines, give no points.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/ColumnWalk.h"

namespace vq {

// One run of matching pixels in a column: it starts at a pixel closer to the colour than
// the tolerance and ends at the first pixel beyond it, as the first-run rule's runs do.
// Each pixel weighs its closeness, the tolerance (at most 442) less its distance.
struct TraceRun {
    int top = 0;
    int bottom = 0;     // one past the run's last row
    float weight = 0;   // the pixels' closeness summed
    float moment = 0;   // closeness x (row - top) summed
};

// Every run of every pixel column of an area, column by column, each column's runs from
// the top down.
struct ColumnRuns {
    ScanRegion area;  // the columns and rows read: the area asked for, within the picture
    std::vector<std::uint32_t> first;  // per column of the area, its first run; one more at the end
    std::vector<TraceRun> runs;

    int columns() const { return area.xmax - area.xmin; }
    const TraceRun* begin(int column) const { return runs.data() + first[column - area.xmin]; }
    const TraceRun* end(int column) const { return runs.data() + first[column - area.xmin + 1]; }
};

// A column keeps at most this many runs, the first from the top; a column with more is
// noise or hatching, not a curve.
inline constexpr int kMaxRunsPerColumn = 128;
// An area with more runs than this in all is refused ("線の色に近い画素が多すぎます..."),
// which bounds the memory a noisy picture can claim to about 80 MB.
inline constexpr std::size_t kMaxTraceRuns = std::size_t{1} << 21;

// Gathers the runs of the area's columns and rows within the picture, reading the
// picture row by row. pump is called now and then (about every quarter million pixels)
// and may throw to stop. Throws std::runtime_error with the program's message when the
// area holds more than kMaxTraceRuns runs.
// The colour components must lie in 0..255 (std::invalid_argument otherwise), as for
// RunMatcher.
void CollectRuns(const Image& img, int red, int green, int blue, double tolerance,
                 const ScanRegion& area, ColumnRuns& out, const std::function<void()>& pump = {});

// The same runs found the straightforward way, one column at a time from the top; the
// reference CollectRuns is held to.
void CollectRunsReference(const Image& img, int red, int green, int blue, double tolerance,
                          const ScanRegion& area, ColumnRuns& out);

// What is taken for a ruled line rather than the curve, from the size of the whole scan
// region (a partial scan keeps the whole region's measures, so a short flat stretch of
// curve in a small part is never mistaken for a ruled line).
struct TraceLimits {
    // A row matched (within a row either side) over at least this many columns, gaps of
    // up to two columns bridged, is a horizontal ruled line: the frame or a grid line.
    int lineLength = 0;
    // A run at least this long is a vertical ruled line and never gives a point.
    int columnLength = 0;
};
TraceLimits TraceLimitsFor(const ScanRegion& region);

// The curve's run in one column.
struct TracedColumn {
    bool found = false;
    int top = 0;
    int bottom = 0;      // one past the last row
    double centre = 0;   // the closeness-weighted centre row; a one-row run at row 40 gives 40.5
};

struct CurveTrace {
    int xmin = 0;                        // the first column of columns
    std::vector<TracedColumn> columns;   // one per column of the area traced

    // The curve's run in pixel column c; nullptr where it has none.
    const TracedColumn* at(long long c) const {
        if (c < xmin || c - xmin >= static_cast<long long>(columns.size())) return nullptr;
        const TracedColumn& t = columns[static_cast<std::size_t>(c - xmin)];
        return t.found ? &t : nullptr;
    }
};

// Chooses the curve among the runs:
// 1. A run at least limits.columnLength long is a vertical ruled line and is dropped; a
//    run whose every row lies on a horizontal ruled line (see TraceLimits) is a ruled run.
// 2. Runs link into pieces: runs of neighbouring columns that overlap or touch corner to
//    corner, runs up to three columns apart whose rows come within the columns between,
//    and runs of one column at most two rows apart. Ruled runs link only with ruled runs.
// 3. A piece is worth the number of columns it covers, a quarter of that when it is
//    ruled; pieces covering fewer than three columns (specks) are dropped. The curve is
//    the chain of pieces, left to right and overlapping by at most two columns, of the
//    greatest worth, where each join costs half the rows by which the pieces' facing
//    ends miss each other beyond two rows per column between them. Labels and marks
//    beside the curve overlap its columns and stay out of the chain; a curve broken by
//    a gap is taken up again after it.
// 4. One of the chain's runs per column (a steep flank or a band's tip may give a column
//    several) is chosen by the least total cost from column to column: the square of the
//    rows between a run and the one chosen before it, beyond one row per column between
//    them, plus a sixty-fourth of the square of the difference of their centres.
CurveTrace TraceCurve(const ColumnRuns& runs, const TraceLimits& limits);

}  // namespace vq

/*
 * Turns a calibrated region of a picture into data points by walking across its columns, either
 * matching the curve's colour in each column directly or tracing the curve first and reading each
 * pixel column from the trace. Callbacks drive the walk: beforeColumn runs before each column,
 * settings is read for each point found so the recognition position and X conversion can change
 * mid-scan, and record receives every point. The summary counts columns visited and columns that
 * gave a point.
 */
#include "digitise/Scan.h"

#include <algorithm>
#include <cmath>

#include "digitise/Trace.h"

namespace vq {

int ClampDivisions(int divisions) { return std::clamp(divisions, kMinDivisions, kMaxDivisions); }

int ScanSummary::MissingPercent() const {
    if (columns <= 0) return 0;
    // Works in long long so columns times 100 cannot overflow an int; the result truncates, so 7
    // columns with 5 points give 200 / 7 = 28.
    return static_cast<int>(static_cast<long long>(columns - withPoint) * 100 / columns);
}

namespace {

ScanPoint Convert(double x, double yr, const ScanSetup& setup, const PointSettings& now) {
    const ScanRegion& r = setup.layout.region;
    ScanPoint p;
    p.x = x;
    p.yr = yr;
    // For a two-piece X axis, the piece comes from comparing x with the split in force now, not
    // the layout's split.
    p.X = now.ir ? ConvertXPiece(x, r, setup.layout.axes, now.middle, setup.layout.split,
                                 x < now.splitNow)
                 : ConvertXLinear(x, r, setup.layout.axes);
    p.Y = ConvertY(yr, r, setup.layout.axes);
    return p;
}

ScanSummary RunTrace(const Image& img, const ScanSetup& setup, const ScanCallbacks& cb) {
    ScanSummary summary;
    const ScanRegion& r = setup.layout.region;
    ScanRegion area = r;
    if (setup.part) {
        area.xmin = std::max(area.xmin, setup.part->xmin);
        // Each maximum is held at least at its minimum, so a part lying outside the region leaves
        // an empty area rather than an inverted one.
        area.xmax = std::max(area.xmin, std::min(area.xmax, setup.part->xmax));
        area.ymin = std::max(area.ymin, setup.part->ymin);
        area.ymax = std::max(area.ymin, std::min(area.ymax, setup.part->ymax));
    }
    ColumnRuns runs;
    CollectRuns(img, setup.red, setup.green, setup.blue, setup.tolerance, area, runs, cb.pump);
    // The runs cover only the part, but the trace limits come from the whole region.
    const CurveTrace trace = TraceCurve(runs, TraceLimitsFor(r));

    ColumnWalker walker(r, ClampDivisions(setup.divisions));
    double x;
    bool any = false;
    double lastColumn = 0;
    while (walker.next(x)) {
        if (setup.part && (x < setup.part->xmin || x >= setup.part->xmax)) continue;
        if (cb.beforeColumn) cb.beforeColumn();
        // The pixel column holding position x; positions left of the picture lie in
        // columns that have no runs.
        const double c = std::floor(x);
        // Several walker positions can fall in one pixel column when divisions are finer than
        // pixels; each pixel column is counted and recorded once.
        if (any && c == lastColumn) continue;
        any = true;
        lastColumn = c;
        ++summary.columns;
        const TracedColumn* t = trace.at(static_cast<long long>(c));
        // A column with no traced curve still counts toward columns, which is what MissingPercent
        // reports as missing.
        if (!t) continue;
        ++summary.withPoint;
        const PointSettings now = cb.settings ? cb.settings() : PointSettings{};
        double yr;
        switch (now.position) {
            case RecognitionPosition::Top:
                yr = t->top;
                break;
            case RecognitionPosition::Bottom:
                yr = t->bottom;
                break;
            case RecognitionPosition::Middle:
            default:
                yr = t->centre;
                break;
        }
        // The point is placed at the pixel column's centre, so x = 12.3 gives 12.5.
        const ScanPoint p = Convert(c + 0.5, yr, setup, now);
        if (cb.record) cb.record(p);
    }
    return summary;
}

}  // namespace

ScanSummary RunScan(const Image& img, const ScanSetup& setup, const ScanCallbacks& cb) {
    if (setup.method == ScanMethod::Trace) return RunTrace(img, setup, cb);
    ScanSummary summary;
    const ScanRegion& r = setup.layout.region;
    ColumnWalker walker(r, ClampDivisions(setup.divisions));
    const RunMatcher matcher(setup.red, setup.green, setup.blue, setup.tolerance);
    int ymin = r.ymin, ymax = r.ymax;
    if (setup.part) {
        ymin = std::max(ymin, setup.part->ymin);
        ymax = std::min(ymax, setup.part->ymax);
    }
    double x;
    while (walker.next(x)) {
        if (setup.part && (x < setup.part->xmin || x >= setup.part->xmax)) continue;
        if (cb.beforeColumn) cb.beforeColumn();
        // Unlike the trace, every walker position counts here, even when several share a pixel
        // column, and x is kept unsnapped.
        ++summary.columns;
        ColumnRun run;
        if (!matcher.find(img, static_cast<int>(x), ymin, ymax, run)) continue;
        ++summary.withPoint;
        const PointSettings now = cb.settings ? cb.settings() : PointSettings{};
        ScanPoint p;
        p.x = x;
        p.yr = RecognitionRow(run, now.position);
        p.X = now.ir ? ConvertXPiece(x, r, setup.layout.axes, now.middle, setup.layout.split,
                                     x < now.splitNow)
                     : ConvertXLinear(x, r, setup.layout.axes);
        p.Y = ConvertY(p.yr, r, setup.layout.axes);
        if (cb.record) cb.record(p);
    }
    return summary;
}

}  // namespace vq

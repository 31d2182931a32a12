#include "digitise/Scan.h"

#include <algorithm>


namespace vq {

int ClampDivisions(int divisions) { return std::clamp(divisions, kMinDivisions, kMaxDivisions); }

void RunScan(const Image& img, const ScanSetup& setup, const ScanCallbacks& cb) {
    const ScanRegion& r = setup.region;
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
        ColumnRun run;
        if (!matcher.find(img, static_cast<int>(x), ymin, ymax, run)) continue;
        const PointSettings now = cb.settings ? cb.settings() : PointSettings{};
        ScanPoint p;
        p.x = x;
        p.yr = RecognitionRow(run, now.position);
        p.X = now.ir ? ConvertXPiece(x, r, setup.axes, now.middle, setup.split, x < now.splitNow)
                     : ConvertXLinear(x, r, setup.axes);
        p.Y = ConvertY(p.yr, r, setup.axes);
        if (cb.record) cb.record(p);
    }
}

}  // namespace vq

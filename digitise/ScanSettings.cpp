/*
 * Turns stored scan settings into the scan's set-up and per-point settings, and keeps a split
 * column within a region.
 */
#include "digitise/ScanSettings.h"

#include <algorithm>

#include "common/Numbers.h"
#include "imaging/Image.h"

namespace vq {

int SplitInRegion(int split, const ScanRegion& region) {
    // The upper bound is raised to xmin so an inverted region never hands clamp a bound below its
    // lower one; for example, split 1200 in columns 100..800 becomes 800.
    return std::clamp(split, region.xmin, std::max(region.xmin, region.xmax));
}

ScanSetup MakeScanSetup(const ScanSettings& s, const AxisLayout& layout) {
    ScanSetup setup;
    setup.layout = layout;
    setup.divisions = ClampDivisions(s.divisions);
    setup.tolerance = s.tolerance;
    setup.red = ColourRed(s.colour);
    setup.green = ColourGreen(s.colour);
    setup.blue = ColourBlue(s.colour);
    // Only 1 chooses tracing; anything else keeps the scan's own first-run rule.
    setup.method = s.method == 1 ? ScanMethod::Trace : ScanMethod::FirstRun;
    return setup;
}

PointSettings MakePointSettings(const ScanSettings& s) {
    PointSettings now;
    // Any stored position outside 0..2 falls back to the middle.
    now.position = s.position >= 0 && s.position <= 2 ? static_cast<RecognitionPosition>(s.position)
                                                      : RecognitionPosition::Middle;
    now.ir = s.ir;
    if (now.ir) now.middle = StrToInt(s.middle);
    now.splitNow = s.split;
    return now;
}

}  // namespace vq

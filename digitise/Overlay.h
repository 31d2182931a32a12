// Drawing what a scan found, and the calibration grid, over a picture or over the view
// of it: the one drawing the window's view and overview and the batch tool's --overlay
// share. Free of any window library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "digitise/Calibration.h"
#include "imaging/Image.h"

namespace vq {

// Where picture positions land on the image drawn on: position p maps to
// (p - left) * 10 / zoom, zoom counting tenths of a picture pixel per image pixel as
// the view's zoom steps do (10 draws at 100 %, 20 at 50 %, 5 at 200 %).
struct OverlayMapping {
    double left = 0;
    double top = 0;
    int zoom = 10;
};

// A colour that stands out from the curve's colour on a light chart (both 0x00BBGGRR).
std::uint32_t MarkerColour(std::uint32_t curve);
// The colour of selected points' markers: distinct from MarkerColour(curve) and the curve.
std::uint32_t SelectedMarkerColour(std::uint32_t curve);

// The found points: each a small marker of a fixed size in image pixels at (x[k], y[k])
// (picture positions), joined by a thin line in the order given, which is the order of
// the points' columns. Selected points (selected[k] != 0; selected may be null) are
// drawn larger in the selection colour, over the others. Points and lines off the image
// cost next to nothing.
void DrawFoundPoints(Image& img, const OverlayMapping& m, const double* x, const double* y, int n,
                     const std::uint8_t* selected, std::uint32_t curve);

// One line of the calibration grid.
struct GridLine {
    bool vertical = false;  // a line of constant X; otherwise of constant Y
    double position = 0;    // its picture column (vertical) or row
    double value = 0;       // the axis value it stands for
    std::string label;      // the value as written beside the line
};

// Lines at round values of the calibrated axes within the region: steps of 1, 2 or 5
// times a power of ten on linear axes (each piece of a two-piece X axis on its own),
// decades and their 2 and 5 multiples on logarithmic ones; about 5 to 10 lines each
// way. Empty when the layout cannot be drawn (no region, flat or unusable axis values).
std::vector<GridLine> CalibrationGrid(const AxisLayout& layout);

// The grid's lines across the region with their labels beside them.
void DrawCalibrationGrid(Image& img, const OverlayMapping& m, const std::vector<GridLine>& lines,
                         const ScanRegion& region);

}  // namespace vq

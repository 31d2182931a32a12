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
    // Picture pixels per image pixel across and down. When both are positive they take
    // the place of zoom, for an image reduced by different factors each way (the
    // overview): p maps to (p - left) / scaleX across and (p - top) / scaleY down.
    double scaleX = 0;
    double scaleY = 0;
};
// Positions are truncated toward zero, as the view's crosses are; a mapping with no
// usable scale (zoom 0 or less, a scale that is not finite) draws nothing.

// The markers, in image pixels: a hollow square 7 pixels across ringed outside by a
// white halo; a selected point a filled square 9 pixels across, also with the halo. The
// halo shows the marker on dark ground, the colour on light ground.
inline constexpr int kMarkerRadius = 3;
inline constexpr int kSelectedRadius = 4;
inline constexpr std::uint32_t kMarkerHalo = 0xFFFFFF;

// The grid's lines tint the picture half way to this blue, so the chart's own lines
// stay visible under them; the labels are written in it with a white halo.
inline constexpr std::uint32_t kGridColour = 0xFF0000;  // blue 255
inline constexpr std::uint32_t kGridLabelHalo = 0xFFFFFF;

// A colour that stands out from the curve's colour on a light chart (both 0x00BBGGRR):
// of magenta, orange, green and teal the one furthest in hue from the curve, magenta for
// a black, grey or white curve. Never the curve's colour.
std::uint32_t MarkerColour(std::uint32_t curve);
// The colour of selected points' markers: distinct from MarkerColour(curve) and the curve.
std::uint32_t SelectedMarkerColour(std::uint32_t curve);
// The colour the grid tints toward over a curve of this colour: kGridColour, unless the
// curve's hue lies within 60 degrees of its blue; then the colour of a few dark ones
// furthest in hue from the curve and both marker colours, so a blue curve is not lost
// under a blue grid.
std::uint32_t GridColour(std::uint32_t curve);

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
// decades on logarithmic ones (every 2nd, 5th, 10th ... decade over a wide range; their
// 2 and 5 multiples, or every multiple, over a narrow one; linear steps within less than
// a decade where those give too few); about 5 to 10 lines each way, never more than 10
// per axis or per piece. Empty when the layout cannot be drawn (no region, flat or
// unusable axis values); an axis, or a piece of a two-piece axis, that cannot be drawn
// gives no lines while the others still do. The vertical lines come first, each kind in
// the order of its positions; labels are the program's general number format ("4000",
// "0.5", "1E-6").
std::vector<GridLine> CalibrationGrid(const AxisLayout& layout);

// The grid's lines across the region with their labels beside them: each line 1 pixel
// wide over the region's rectangle, edges included, tinted half way toward
// GridColour(curve).
// A vertical line's label stands right of it just inside the region's bottom edge, a
// horizontal line's above it just inside the left edge; at the far edges they are moved
// back inside. A label that would overlap one already written, or does not fit inside
// the region, is left out; the vertical lines' labels are written first.
void DrawCalibrationGrid(Image& img, const OverlayMapping& m, const std::vector<GridLine>& lines,
                         const ScanRegion& region, std::uint32_t curve = 0);

}  // namespace vq

// The drawing of found points and of the calibration grid: pixels against a plain
// layer-by-layer reference, colours by their hue, grid values and positions by the
// layout's own conversions.
#include "digitise/Overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "imaging/Draw.h"
#include "imaging/Glyphs5x7.h"

namespace vq {
namespace {

// Used to feed points, mappings and axis values that the drawing and the grid must skip or reject.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A ground no drawing colour uses, with distinct blue, green and red.
constexpr std::uint32_t kGround = 0x506070;

// Image::fill takes its channels blue first, so the colour is split and passed in that order; the
// default ground lets any untouched pixel be recognised.
Image Canvas(int w, int h, std::uint32_t colour = kGround) {
    Image img(w, h);
    img.fill(static_cast<std::uint8_t>(ColourBlue(colour)), static_cast<std::uint8_t>(ColourGreen(colour)),
             static_cast<std::uint8_t>(ColourRed(colour)));
    return img;
}

// Rows hold three bytes per pixel, blue, green, red, so p[2] is the red byte; there is no bounds
// check, so callers must stay inside the image.
std::uint32_t At(const Image& img, int x, int y) {
    const std::uint8_t* p = img.row(y) + 3 * x;
    return MakeColour(p[2], p[1], p[0]);
}

// Clips to the image before SetPixel, so the reference can draw squares whose pixels partly fall
// off the picture.
void Put(Image& img, int x, int y, std::uint32_t c) {
    if (x >= 0 && y >= 0 && x < img.width() && y < img.height()) SetPixel(img, x, y, c);
}

// The first pixel where two pictures differ, for the failure message.
std::string FirstDifference(const Image& a, const Image& b) {
    // Scans row by row, so the report names the topmost, then leftmost, differing pixel; both
    // images are expected to be the same size.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (At(a, x, y) != At(b, x, y)) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d,%d): %06X, expected %06X", x, y, At(a, x, y),
                              At(b, x, y));
                return text;
            }
    return "none";
}

// Hue in degrees, negative for black, white and greys.
double Hue(std::uint32_t c) {
    // The usual hue circle: red near 0, green near 120, blue near 240. For orange (255,128,0) red
    // is highest, giving 60 * 128 / 255, about 30.1.
    const double r = ColourRed(c), g = ColourGreen(c), b = ColourBlue(c);
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    // Channels are whole numbers, so a spread under 1 means all three are equal, a grey with no
    // hue.
    if (hi - lo < 1) return -1;
    // With red highest and blue above green the result is negative: for (255,0,128) it is 60 *
    // -128 / 255, about -30.1, which the next line turns into 329.9.
    double h = hi == r ? 60 * (g - b) / (hi - lo) : hi == g ? 120 + 60 * (b - r) / (hi - lo) : 240 + 60 * (r - g) / (hi - lo);
    return h < 0 ? h + 360 : h;
}
// Distance the short way round the circle: hues 350 and 10 give a raw difference of 340, reported
// as 20.
double HueApart(std::uint32_t a, std::uint32_t b) {
    const double d = std::fabs(Hue(a) - Hue(b));
    return std::min(d, 360 - d);
}
// Zero for greys, 255 for a fully saturated colour such as pure red.
int Chroma(std::uint32_t c) {
    const int r = ColourRed(c), g = ColourGreen(c), b = ColourBlue(c);
    return std::max({r, g, b}) - std::min({r, g, b});
}

// Hue distance from the curve is checked only for clearly coloured curves, because greys have no
// hue and Hue returns -1 for them. The dark blue trace (25,30,90) has chroma 65, so it is left out
// of that check.
TEST(OverlayColours, MarkersStandOutFromTheCurveAndFromEachOther) {
    struct Case {
        const char* name;
        std::uint32_t curve;
    };
    const std::vector<Case> cases = {
        {"black", 0x000000},          {"white", 0xFFFFFF},
        {"mid grey", 0x808080},       {"scanned black with a blue tint", MakeColour(40, 40, 70)},
        {"red", MakeColour(255, 0, 0)}, {"orange", MakeColour(255, 128, 0)},
        {"yellow", MakeColour(255, 255, 0)}, {"green", MakeColour(0, 176, 0)},
        {"cyan", MakeColour(0, 255, 255)}, {"teal", MakeColour(0, 168, 168)},
        {"blue", MakeColour(0, 0, 255)},   {"dark blue trace", MakeColour(25, 30, 90)},
        {"magenta", MakeColour(255, 0, 255)}, {"pink", MakeColour(255, 120, 200)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::uint32_t marker = MarkerColour(k.curve), chosen = SelectedMarkerColour(k.curve);
        EXPECT_NE(marker, k.curve);
        EXPECT_NE(chosen, k.curve);
        EXPECT_NE(chosen, marker);
        // Saturated, whatever the curve.
        EXPECT_GE(Chroma(marker), 160);
        EXPECT_GE(Chroma(chosen), 160);
        // The two marker colours must also differ in hue, not just in value, so the selected point
        // reads as a different colour.
        EXPECT_GE(HueApart(marker, chosen), 60);
        // Clear of the grid's blue.
        EXPECT_GE(HueApart(marker, kGridColour), 45);
        EXPECT_GE(HueApart(chosen, kGridColour), 45);
        // The threshold of 100 keeps the five strong colours in the check. It leaves out black,
        // white, grey, the tinted black (chroma 30) and the dark blue trace.
        if (Chroma(k.curve) >= 100) {
            EXPECT_GE(HueApart(marker, k.curve), 90);
            EXPECT_GE(HueApart(chosen, k.curve), 45);
        }
    }
}

// GridColour keeps the fixed blue unless the curve's hue lies near it. The expected flags list
// which curves count as near, from pure blue to violet.
TEST(OverlayColours, TheGridKeepsItsBlueUnlessTheCurveIsNearItAndThenStandsApart) {
    struct Case {
        const char* name;
        std::uint32_t curve;
        bool blueGrid;
    };
    const std::vector<Case> cases = {
        {"black", 0x000000, true},
        {"white", 0xFFFFFF, true},
        {"scanned black with a blue tint", MakeColour(40, 40, 70), true},
        {"red", MakeColour(255, 0, 0), true},
        {"green", MakeColour(0, 176, 0), true},
        {"magenta", MakeColour(255, 0, 255), true},
        {"blue", MakeColour(0, 0, 255), false},
        {"dark blue trace", MakeColour(25, 30, 90), false},
        {"sky blue", MakeColour(0, 128, 255), false},
        {"violet", MakeColour(128, 0, 255), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::uint32_t grid = GridColour(k.curve);
        EXPECT_EQ(grid == kGridColour, k.blueGrid);
        // At 48 the dark blue trace (chroma 65) must get a grid hue clear of its own. The tinted
        // black (chroma 30) is too grey to matter and keeps the blue grid.
        if (Chroma(k.curve) >= 48) {
            EXPECT_GE(HueApart(grid, k.curve), 50);
        }
        // Never the markers' colours either.
        EXPECT_GE(HueApart(grid, MarkerColour(k.curve)), 30);
        EXPECT_GE(HueApart(grid, SelectedMarkerColour(k.curve)), 30);
        // Dark enough to show half way toward it on white.
        EXPECT_GE(Chroma(grid), 160);
    }
    // The grid is drawn in that colour.
    Image img(40, 30);
    img.fill(255, 255, 255);
    const std::uint32_t blue = MakeColour(0, 0, 255);
    // Mapping {0, 0, 10} draws at 100 %; the region spans columns 5..35 and rows 5..25, so row 10
    // of the vertical line at column 20 is inside it. The last argument is the curve colour, which
    // the other calls leave out.
    DrawCalibrationGrid(img, {0, 0, 10}, {GridLine{true, 20, 0, ""}}, {5, 35, 5, 25}, blue);
    const std::uint32_t g = GridColour(blue);
    // Grid lines blend half and half with what lies under them, each channel halved with integer
    // division, so on white the pixel is midway to the chosen grid colour.
    EXPECT_EQ(At(img, 20, 10), MakeColour((255 + ColourRed(g)) / 2, (255 + ColourGreen(g)) / 2,
                                          (255 + ColourBlue(g)) / 2));
}

// ---------------------------------------------------------------------------------
// Found points.

struct Layers {
    // Both marker colours for one curve colour, fetched once for the reference drawing.
    std::uint32_t marker, chosen;
};

// The drawing written out plainly: every pixel of every square tested by its distance
// from the centre, the layers in their order (halos, line, rings, selected halos,
// selected fills). Centres are given already mapped; NaN leaves a point out.
Image Reference(Image img, const std::vector<std::pair<double, double>>& centres,
                const std::vector<std::uint8_t>& selected, std::uint32_t curve) {
    const Layers c{MarkerColour(curve), SelectedMarkerColour(curve)};
    // For each point of the wanted kind, every pixel is tested by its Chebyshev distance from the
    // centre. Filled squares take every pixel within the radius; outlines take only those exactly
    // at it. An empty selection vector counts every point as unselected.
    auto squares = [&](bool wantSelected, int radius, std::uint32_t colour, bool filled) {
        for (std::size_t k = 0; k < centres.size(); ++k) {
            if ((!selected.empty() && selected[k]) != wantSelected) continue;
            if (std::isnan(centres[k].first) || std::isnan(centres[k].second)) continue;
            // The casts truncate toward zero; callers pass centres within a few pixels of the
            // picture, so they fit in long long.
            const long long X = static_cast<long long>(centres[k].first);
            const long long Y = static_cast<long long>(centres[k].second);
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    // For centre (5,10) and radius 3, pixel (8,7) has d = max(3,3) = 3 and lands
                    // on the outline.
                    const long long d = std::max(std::llabs(x - X), std::llabs(y - Y));
                    if (filled ? d <= radius : d == radius) Put(img, x, y, colour);
                }
        }
    };
    // Halos go down first, so the line and the rings drawn later cover them.
    squares(false, kMarkerRadius + 1, kMarkerHalo, false);
    // Only consecutive points are joined, in array order. A point with a NaN coordinate breaks
    // both segments that would touch it.
    for (std::size_t k = 1; k < centres.size(); ++k) {
        const auto [ax, ay] = centres[k - 1];
        const auto [bx, by] = centres[k];
        if (std::isnan(ax) || std::isnan(ay) || std::isnan(bx) || std::isnan(by)) continue;
        DrawLine(img, static_cast<int>(ax), static_cast<int>(ay), static_cast<int>(bx), static_cast<int>(by),
                 c.marker);
        // Setting the end pixel again marks the second point even if DrawLine leaves its last
        // pixel out.
        Put(img, static_cast<int>(bx), static_cast<int>(by), c.marker);
    }
    // Rings over the line, so each point's outline stays whole where the line crosses it.
    squares(false, kMarkerRadius, c.marker, false);
    // Selected squares come after every unselected layer, so they cover their neighbours whatever
    // their place in the arrays.
    squares(true, kSelectedRadius + 1, kMarkerHalo, true);
    squares(true, kSelectedRadius, c.chosen, true);
    return img;
}

TEST(OverlayPoints, MarkerSitsOnTheMappedPosition) {
    struct Case {
        const char* name;
        OverlayMapping m;
        double x, y;
        double X, Y;  // where the marker's centre must land
    };
    // The mapped position is (value - origin) * 10 / scale, truncated toward zero. For 200 % from
    // an origin: (20.5 - 10) * 2 = 21 and (12.25 - 5) * 2 = 14.5, which becomes 14. Just left of
    // the origin, (2.5 - 3) gives -0.5, which becomes 0, not -1. With the fourth and fifth values
    // 2.5 and 4, the point (50,60) lands on (20,15).
    const std::vector<Case> cases = {
        {"100 %", {0, 0, 10}, 20, 15, 20, 15},
        {"fractions truncate", {0, 0, 10}, 20.9, 15.99, 20, 15},
        {"200 % from an origin", {10, 5, 5}, 20.5, 12.25, 21, 14},
        {"50 %", {0, 0, 20}, 41, 30, 20, 15},
        {"12.5 %", {100, 80, 80}, 260, 200, 20, 15},
        {"just left of the origin truncates toward zero", {3, 0, 10}, 2.5, 15, 0, 15},
        {"two scales", {0, 0, 10, 2.5, 4}, 50, 60, 20, 15},
        {"ring on the left edge", {0, 0, 10}, -3, 15, -3, 15},
        {"only the halo on the left edge", {0, 0, 10}, -4, 15, -4, 15},
        {"bottom-right corner", {0, 0, 10}, 40, 30, 40, 30},
        {"below the picture, halo on the last row", {0, 0, 10}, 20, 34, 20, 34},
    };
    const std::uint32_t curve = 0x000000;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A 41 by 31 canvas makes (40,30) the bottom-right pixel, the centre in the corner case.
        Image got = Canvas(41, 31);
        // A null selection means no point is selected.
        DrawFoundPoints(got, k.m, &k.x, &k.y, 1, nullptr, curve);
        const Image expected = Reference(Canvas(41, 31), {{k.X, k.Y}}, {}, curve);
        EXPECT_TRUE(got.samePixels(expected)) << FirstDifference(got, expected);
    }
}

TEST(OverlayPoints, HollowMarkerWithHaloAndALineInColumnOrder) {
    const std::uint32_t curve = 0x000000;
    const std::uint32_t marker = MarkerColour(curve);
    const double xs[] = {5, 30, 30};
    const double ys[] = {10, 10, 25};
    Image img = Canvas(41, 31);
    DrawFoundPoints(img, {0, 0, 10}, xs, ys, 3, nullptr, curve);
    // The ring and its halo; the ground shows in the middle of the square, crossed by the line.
    EXPECT_EQ(At(img, 5 + 3, 10 - 3), marker);
    EXPECT_EQ(At(img, 5 - 4, 10 + 2), kMarkerHalo);
    EXPECT_EQ(At(img, 5, 10 - 1), kGround);
    // The centre itself shows the marker colour because the line to the second point starts there.
    EXPECT_EQ(At(img, 5, 10), marker);
    // The line joins the first point to the second, and the second to the third, and
    // crosses the halo unbroken.
    for (int x = 5; x <= 30; ++x) EXPECT_EQ(At(img, x, 10), marker) << x;
    for (int y = 10; y <= 25; ++y) EXPECT_EQ(At(img, 30, y), marker) << y;
    // (30,26) is inside the third point's hollow square and beyond the line's end, so the ground
    // shows.
    EXPECT_EQ(At(img, 30, 26), kGround);
    // Nothing joins the last point back to the first.
    EXPECT_EQ(At(img, 17, 17), kGround);
}

TEST(OverlayPoints, SelectedPointsLargerFilledAndOnTop) {
    struct Case {
        const char* name;
        std::vector<double> xs, ys;
        std::vector<std::uint8_t> selected;
        std::uint32_t curve;
    };
    // The overlapping cases put the selected point first and then last in the arrays. This shows
    // it ends up on top either way.
    const std::vector<Case> cases = {
        {"one of three", {5, 20, 35}, {8, 20, 12}, {0, 1, 0}, 0x000000},
        {"overlapping neighbours, the selected one first", {20, 23, 26}, {15, 16, 15}, {1, 0, 0}, MakeColour(255, 0, 0)},
        {"overlapping neighbours, the selected one last", {20, 23, 26}, {15, 16, 15}, {0, 0, 1}, MakeColour(0, 0, 255)},
        {"all selected", {3, 10, 38}, {3, 29, 15}, {1, 1, 1}, MakeColour(0, 176, 0)},
        {"none selected", {3, 10, 38}, {3, 29, 15}, {0, 0, 0}, 0xFFFFFF},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Image got = Canvas(41, 31);
        DrawFoundPoints(got, {0, 0, 10}, k.xs.data(), k.ys.data(), 3, k.selected.data(), k.curve);
        std::vector<std::pair<double, double>> centres;
        for (std::size_t i = 0; i < k.xs.size(); ++i) centres.emplace_back(k.xs[i], k.ys[i]);
        const Image expected = Reference(Canvas(41, 31), centres, k.selected, k.curve);
        EXPECT_TRUE(got.samePixels(expected)) << FirstDifference(got, expected);
    }
    // The selected square, filled, is what shows at its centre.
    const double x = 20, y = 15;
    const std::uint8_t on = 1;
    Image img = Canvas(41, 31);
    DrawFoundPoints(img, {0, 0, 10}, &x, &y, 1, &on, 0x000000);
    // (24,11) is 4 from the centre and still filled with the selected colour; (25,15) is 5 away
    // and shows the halo.
    EXPECT_EQ(At(img, 20, 15), SelectedMarkerColour(0x000000));
    EXPECT_EQ(At(img, 24, 11), SelectedMarkerColour(0x000000));
    EXPECT_EQ(At(img, 25, 15), kMarkerHalo);
}

TEST(OverlayPoints, PointsOffThePictureAreHarmless) {
    const double big = 1e300;
    struct Case {
        const char* name;
        std::vector<double> xs, ys;
    };
    // The large cases go past the range of int and of 64-bit integers, so any conversion to pixels
    // must not overflow. In the last case NaN points separate the real ones, so no lines join
    // them. Each real point sits 5 pixels beyond one edge, so its halo, 4 out, stops one pixel
    // short of the picture.
    const std::vector<Case> cases = {
        {"far right", {big}, {10}},
        {"far left", {-big}, {10}},
        {"NaN", {kNaN}, {10}},
        {"infinite", {kInf, -kInf}, {kInf, 5}},
        {"beyond 64 bits", {1e19, -1e19}, {-1e19, -1e19}},
        {"just past int", {2147483648.0, -2147483649.0}, {-10, -10}},
        {"line between two points off opposite corners", {-big, big}, {-big, -big}},
        {"line passing beside the picture", {-100, 1000}, {-100, -90}},
        {"just outside the halo", {-5, kNaN, 45, kNaN, 20, kNaN, 20}, {15, 0, 15, 0, -5, 0, 35}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Image img = Canvas(41, 31);
        DrawFoundPoints(img, {0, 0, 10}, k.xs.data(), k.ys.data(), static_cast<int>(k.xs.size()), nullptr, 0);
        EXPECT_TRUE(img.samePixels(Canvas(41, 31))) << FirstDifference(img, Canvas(41, 31));
    }
    // Nothing at all: no points, no arrays, no scale.
    const double x = 20, y = 15;
    // A zero or negative scale, a NaN origin or an infinite fourth value must each make the whole
    // call draw nothing.
    for (const OverlayMapping& m :
         {OverlayMapping{0, 0, 0}, OverlayMapping{0, 0, -10}, OverlayMapping{kNaN, 0, 10},
          OverlayMapping{0, 0, 0, kInf, 1}}) {
        Image img = Canvas(41, 31);
        DrawFoundPoints(img, m, &x, &y, 1, nullptr, 0);
        EXPECT_TRUE(img.samePixels(Canvas(41, 31)));
    }
    Image img = Canvas(41, 31);
    // A count of zero, a null x array and a negative count must each leave the picture untouched.
    DrawFoundPoints(img, {0, 0, 10}, &x, &y, 0, nullptr, 0);
    DrawFoundPoints(img, {0, 0, 10}, nullptr, &y, 1, nullptr, 0);
    DrawFoundPoints(img, {0, 0, 10}, &x, &y, -1, nullptr, 0);
    EXPECT_TRUE(img.samePixels(Canvas(41, 31)));
    Image empty;
    // Drawing on a default-constructed image checks nothing. The test only needs the call to
    // return without touching pixels.
    DrawFoundPoints(empty, {0, 0, 10}, &x, &y, 1, nullptr, 0);
}

TEST(OverlayPoints, LinesTowardFarPointsReachTheEdge) {
    const std::uint32_t marker = MarkerColour(0);
    struct Case {
        const char* name;
        std::vector<double> xs, ys;
        std::vector<std::pair<int, int>> drawn;     // pixels of the line
        std::vector<std::pair<int, int>> undrawn;   // ground
    };
    // A segment toward a point far off is still drawn, but only up to the picture's edge. The
    // diagonal from (-1e12,-1e12) to (20,20) passes through (0,0) but not (1,0).
    const std::vector<Case> cases = {
        {"to the far right", {10, 1e300}, {10, 10}, {{15, 10}, {40, 10}}, {{15, 9}}},
        {"from the far left", {-1e300, 30}, {20, 20}, {{0, 20}, {25, 20}}, {{0, 19}}},
        {"far below", {20, 20}, {10, 1e18}, {{20, 15}, {20, 30}}, {{21, 30}}},
        {"diagonal from far off to a point inside", {-1e12, 20}, {-1e12, 20}, {{0, 0}, {10, 10}, {15, 15}}, {{1, 0}}},
        {"NaN breaks the line", {5, kNaN, 35}, {10, 10, 10}, {}, {{12, 10}, {20, 10}, {28, 10}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Image img = Canvas(41, 31);
        DrawFoundPoints(img, {0, 0, 10}, k.xs.data(), k.ys.data(), static_cast<int>(k.xs.size()), nullptr, 0);
        for (auto [x, y] : k.drawn) EXPECT_EQ(At(img, x, y), marker) << x << "," << y;
        for (auto [x, y] : k.undrawn) EXPECT_EQ(At(img, x, y), kGround) << x << "," << y;
    }
}

// ---------------------------------------------------------------------------------
// Grid values.

std::vector<double> ValuesOf(const std::vector<GridLine>& lines, bool vertical) {
    // Keeps the values of one orientation in the order CalibrationGrid gave them.
    std::vector<double> v;
    for (const GridLine& l : lines)
        if (l.vertical == vertical) v.push_back(l.value);
    return v;
}

// Equal but for rounding, judged against the values and the axis's span.
bool Near(double a, double b, double span = 0) {
    // The tolerance is relative to the larger value or to the axis span. A line at 0 on the axis
    // from -1e-5 to 5e-5 may read back as a rounding residue, and the span of 6e-5 admits that.
    // The 1e-300 floor covers the smallest values, such as the 1e-300 decade.
    return std::fabs(a - b) <= 1e-9 * std::max({std::fabs(a), std::fabs(b), span}) + 1e-300;
}

TEST(OverlayGrid, RoundValuesAtTheirPositions) {
    struct Case {
        const char* name;
        AxisLayout layout;
        std::vector<double> xs, ys;  // in the order of their positions
    };
    const ScanRegion r{100, 700, 50, 450};
    // lin builds a plain linear layout. ir builds a two-piece axis whose x runs from L to the
    // middle value at column split, then on to R, with y running 0..100. logs switches either axis
    // to a log scale.
    auto lin = [&](double L, double R, double B, double T) { return AxisLayout{r, {L, R, B, T}}; };
    auto ir = [&](double L, double R, int mid, int split) {
        return AxisLayout{r, {L, R, 0, 100}, true, mid, split};
    };
    auto logs = [&](double L, double R, double B, double T, bool xlog, bool ylog) {
        AxisLayout a{r, {L, R, B, T}};
        a.axes.xlog = xlog;
        a.axes.ylog = ylog;
        return a;
    };
    // Horizontal lines are listed in row order, top row first. Since y falls as the row grows, the
    // values run from 100 down.
    const std::vector<double> percent = {100, 80, 60, 40, 20, 0};
    // The IR case with split 300 runs from 4000 to 2000 over columns 100..300 in steps of 500,
    // then from 2000 to 400 over 300..700 in steps of 200. The middle value 2000 appears once.
    const std::vector<Case> cases = {
        {"0 to 100 and 0 to 1", lin(0, 100, 0, 1), {0, 20, 40, 60, 80, 100}, {1, 0.8, 0.6, 0.4, 0.2, 0}},
        {"falling wavenumbers", lin(4000, 400, 0, 100), {4000, 3500, 3000, 2500, 2000, 1500, 1000, 500}, percent},
        {"edges between the steps", lin(-0.13, 0.87, 7, 3), {0, 0.2, 0.4, 0.6, 0.8}, {3, 3.5, 4, 4.5, 5, 5.5, 6, 6.5, 7}},
        {"across zero", lin(-1, 1, -1e-5, 5e-5), {-1, -0.5, 0, 0.5, 1},
         {5e-5, 4e-5, 3e-5, 2e-5, 1e-5, 0, -1e-5}},
        {"IR: each piece its own step", ir(4000, 400, 2000, 300),
         {4000, 3500, 3000, 2500, 2000, 1800, 1600, 1400, 1200, 1000, 800, 600, 400}, percent},
        {"IR, split on the left edge", ir(4000, 400, 2000, 100),
         {2000, 1800, 1600, 1400, 1200, 1000, 800, 600, 400}, percent},
        {"IR, split on the right edge", ir(4000, 400, 2000, 700), {4000, 3500, 3000, 2500, 2000}, percent},
        {"IR, rising then falling", ir(1000, 400, 2000, 400),
         {1000, 1200, 1400, 1600, 1800, 2000, 1800, 1600, 1400, 1200, 1000, 800, 600, 400}, percent},
        {"IR ignores xlog", [&] { AxisLayout a = ir(4000, 400, 2000, 700); a.axes.xlog = true; return a; }(),
         {4000, 3500, 3000, 2500, 2000}, percent},
        {"log: decades", logs(1, 1000, 0.01, 1e6, true, true), {1, 10, 100, 1000},
         {1e6, 1e5, 1e4, 1000, 100, 10, 1, 0.1, 0.01}},
        {"log: two decades take 2 and 5", logs(100, 1, 1, 100, true, true), {100, 50, 20, 10, 5, 2, 1},
         {100, 50, 20, 10, 5, 2, 1}},
        {"log: within one decade every multiple", logs(2, 8, 0.3, 0.9, true, true), {2, 3, 4, 5, 6, 7, 8},
         {0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3}},
        {"log: a narrow range in linear steps", logs(10, 20, 1, 100, true, false), {10, 12, 14, 16, 18, 20},
         {100, 80, 60, 40, 20}},
        {"log: every hundredth decade", logs(1e-300, 1e300, 1e-300, 1e300, true, true),
         {1e-300, 1e-200, 1e-100, 1, 1e100, 1e200, 1e300}, {1e300, 1e200, 1e100, 1, 1e-100, 1e-200, 1e-300}},
        {"log: twelve decades, every second", logs(1e-6, 1e6, 1, 10, true, true),
         {1e-6, 1e-4, 1e-2, 1, 1e2, 1e4, 1e6}, {10, 5, 2, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<GridLine> lines = CalibrationGrid(k.layout);
        const std::vector<double> xs = ValuesOf(lines, true), ys = ValuesOf(lines, false);
        // At most ten lines each way, but a two-piece x axis may reach twenty, ten for each piece.
        EXPECT_LE(ys.size(), 10u);
        EXPECT_LE(xs.size(), k.layout.twoPiece ? 20u : 10u);
        // ASSERT stops the case when the counts differ, before the loops below index past the
        // shorter vector.
        ASSERT_EQ(xs.size(), k.xs.size()) << ::testing::PrintToString(xs);
        ASSERT_EQ(ys.size(), k.ys.size()) << ::testing::PrintToString(ys);
        for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_TRUE(Near(xs[i], k.xs[i])) << xs[i] << " " << k.xs[i];
        for (std::size_t i = 0; i < ys.size(); ++i) EXPECT_TRUE(Near(ys[i], k.ys[i])) << ys[i] << " " << k.ys[i];
        // Vertical lines first; each kind in the order of its positions, inside the region;
        // the layout reads each line's value back at its position.
        bool seenHorizontal = false;
        double last = -kInf;
        for (const GridLine& l : lines) {
            // On the first horizontal line the previous position resets, so horizontal positions
            // are compared only with each other.
            if (!l.vertical && !seenHorizontal) {
                seenHorizontal = true;
                last = -kInf;
            }
            EXPECT_FALSE(l.vertical && seenHorizontal);
            // Strictly rising positions also rule out two lines on the same column, such as a
            // repeated middle value at the split.
            EXPECT_GT(l.position, last);
            last = l.position;
            if (l.vertical) {
                EXPECT_GE(l.position, r.xmin);
                EXPECT_LE(l.position, r.xmax);
                // A split on the region's right edge leaves the right-hand piece no
                // width, so the conversion has nothing to read there; the split column
                // stands for the middle value.
                const AxisLayout& a = k.layout;
                const double read = a.twoPiece && l.position == a.split ? a.middle : a.XAt(l.position);
                EXPECT_TRUE(Near(read, l.value, std::fabs(a.axes.right - a.axes.left))) << l.value << " at " << l.position;
            } else {
                EXPECT_GE(l.position, r.ymin);
                EXPECT_LE(l.position, r.ymax);
                EXPECT_TRUE(Near(k.layout.YAt(l.position), l.value, std::fabs(k.layout.axes.top - k.layout.axes.bottom)))
                    << l.value << " at " << l.position;
            }
        }
    }
}

TEST(OverlayGrid, PositionsAndLabels) {
    // 4000 to 400 over columns 100..700: 500 apart in value is 600 * 500 / 3600 columns.
    const AxisLayout a{{100, 700, 50, 450}, {4000, 400, 0, 1}};
    const std::vector<GridLine> lines = CalibrationGrid(a);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.front().vertical);
    EXPECT_EQ(lines.front().position, 100);
    EXPECT_EQ(lines.front().label, "4000");
    // The step is 600 * 500 / 3600, about 83.33 columns, so the second line sits at a fractional
    // position and is not rounded to a whole column.
    EXPECT_DOUBLE_EQ(lines[1].position, 100 + 600.0 * 500 / 3600);
    EXPECT_EQ(lines[1].label, "3500");
    // Y falls as the row grows: the top row reads 1.
    const GridLine& top = *std::find_if(lines.begin(), lines.end(), [](const GridLine& l) { return !l.vertical; });
    EXPECT_EQ(top.position, 50);
    EXPECT_EQ(top.label, "1");

    // The program's general number format, short for every round value.
    const AxisLayout small{{0, 100, 0, 100}, {0, 0.5, 1e-7, 5e-7}};
    const std::vector<GridLine> s = CalibrationGrid(small);
    std::vector<std::string> labels;
    for (const GridLine& l : s) labels.push_back(l.label);
    const std::vector<std::string> expected = {"0", "0.05", "0.1", "0.15", "0.2", "0.25", "0.3", "0.35", "0.4", "0.45", "0.5",
                                               "5E-7", "4.5E-7", "4E-7", "3.5E-7", "3E-7", "2.5E-7", "2E-7", "1.5E-7", "1E-7"};
    // Not more than ten each way.
    EXPECT_LE(ValuesOf(s, true).size(), 10u);
    EXPECT_LE(ValuesOf(s, false).size(), 10u);
    for (const std::string& l : labels) {
        EXPECT_NE(std::find(expected.begin(), expected.end(), l), expected.end()) << l;
        for (char c : l) EXPECT_TRUE(HasGlyph(c)) << l;
    }
}

TEST(OverlayGrid, LayoutsThatCannotBeDrawnGiveNoLines) {
    struct Case {
        const char* name;
        AxisLayout layout;
        bool vertical, horizontal;  // whether lines of each kind remain
    };
    const ScanRegion r{100, 700, 50, 450};
    auto with = [&](AxisValues v, bool xlog = false, bool ylog = false) {
        v.xlog = xlog;
        v.ylog = ylog;
        return AxisLayout{r, v};
    };
    auto ir = [&](double L, double R, int mid, int split) {
        return AxisLayout{r, {L, R, 0, 1}, true, mid, split};
    };
    const double big = std::numeric_limits<double>::max();
    // Each axis is judged on its own: a flat or unusable x still leaves horizontal lines, and a
    // flat y still leaves vertical ones. Near 1e20 adjacent doubles are 16384 apart, so round
    // steps of a few thousand across a span of 65536 cannot be told apart.
    const std::vector<Case> cases = {
        {"no region", AxisLayout{{0, 0, 0, 0}, {0, 100, 0, 1}}, false, false},
        {"no width", AxisLayout{{100, 100, 50, 450}, {0, 100, 0, 1}}, false, false},
        {"no height", AxisLayout{{100, 700, 50, 50}, {0, 100, 0, 1}}, false, false},
        {"corners the wrong way round", AxisLayout{{700, 100, 450, 50}, {0, 100, 0, 1}}, false, false},
        {"flat X", with({5, 5, 0, 1}), false, true},
        {"flat Y", with({0, 100, 3, 3}), true, false},
        {"NaN", with({kNaN, 100, 0, kNaN}), false, false},
        {"infinite", with({0, kInf, -kInf, 1}), false, false},
        {"span beyond every double", with({-big, big, -big, big}), false, false},
        {"steps too fine for the values' magnitude", with({1e20, 1e20 + 65536, 0, 1}), false, true},
        {"log through zero", with({0, 100, -1, 10}, true, true), false, false},
        {"log of negatives", with({-10, -1000, 1, 10}, true, false), false, true},
        {"log of NaN", with({1, kNaN, 1, 10}, true, true), false, true},
        {"log flat", with({10, 10, 1, 10}, true, true), false, true},
        {"IR, both pieces flat", ir(2000, 2000, 2000, 400), false, true},
        {"IR, non-finite edge", ir(kNaN, kInf, 2000, 400), false, true},
        {"IR, split outside the region", ir(4000, 400, 2000, 5000), true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<GridLine> lines = CalibrationGrid(k.layout);
        const std::size_t v = ValuesOf(lines, true).size(), h = ValuesOf(lines, false).size();
        EXPECT_EQ(v > 0, k.vertical) << v;
        EXPECT_EQ(h > 0, k.horizontal) << h;
        // Even a rejected or partial layout must stay within the limits and give only finite
        // positions and values.
        EXPECT_LE(v, 20u);
        EXPECT_LE(h, 10u);
        for (const GridLine& l : lines) EXPECT_TRUE(std::isfinite(l.position) && std::isfinite(l.value));
    }
    // One flat piece of a two-piece axis: the other piece still has its lines, and only
    // on its own columns.
    for (const GridLine& l : CalibrationGrid(ir(2000, 400, 2000, 400))) EXPECT_TRUE(!l.vertical || l.position >= 400);
    for (const GridLine& l : CalibrationGrid(ir(4000, 2000, 2000, 400))) EXPECT_TRUE(!l.vertical || l.position <= 400);
}

// ---------------------------------------------------------------------------------
// Grid drawing.

std::uint32_t Tinted(std::uint32_t under) {
    // The colour a default grid line leaves over a pixel of colour under: each channel averaged
    // with the grid blue, using integer division.
    return MakeColour((ColourRed(under) + ColourRed(kGridColour)) / 2, (ColourGreen(under) + ColourGreen(kGridColour)) / 2,
                      (ColourBlue(under) + ColourBlue(kGridColour)) / 2);
}

// Only orientation, position and label are set; the drawing tests never read the value.
GridLine Line(bool vertical, double position, const char* label) {
    GridLine l;
    l.vertical = vertical;
    l.position = position;
    l.label = label;
    return l;
}

// How many pixels carry exactly the label colour.
int LabelPixels(const Image& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += At(img, x, y) == kGridColour;
    return n;
}

TEST(OverlayGridDrawing, LinesAcrossTheRegionOnly) {
    struct Case {
        const char* name;
        OverlayMapping m;
        ScanRegion region;
        double vx, hy;          // picture positions of one vertical and one horizontal line
        int X, Y;               // where they land
        int l, t, r, b;         // the region on the image, edges included
    };
    // At 50 % from origin (20,10), the column 61 maps to (61 - 20) / 2 = 20.5, which becomes 20.
    // The region's left edge 40 maps to 10 and its right edge 150 to 65. At 200 % the region 5..35
    // by 3..23 becomes 10..70 by 6..46.
    const std::vector<Case> cases = {
        {"100 %", {0, 0, 10}, {10, 70, 5, 45}, 20, 30, 20, 30, 10, 5, 70, 45},
        {"50 % from an origin", {20, 10, 20}, {40, 150, 20, 100}, 61, 71, 20, 30, 10, 5, 65, 45},
        {"200 %", {0, 0, 5}, {5, 35, 3, 23}, 10, 15, 20, 30, 10, 6, 70, 46},
        {"region past the edges", {0, 0, 10}, {-50, 500, -20, 300}, 20, 30, 20, 30, -50, -20, 500, 300},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Image img = Canvas(81, 61);
        DrawCalibrationGrid(img, k.m, {Line(true, k.vx, ""), Line(false, k.hy, "")}, k.region);
        for (int y = 0; y < 61; ++y)
            for (int x = 0; x < 81; ++x) {
                const bool onV = x == k.X && y >= k.t && y <= k.b;
                const bool onH = y == k.Y && x >= k.l && x <= k.r;
                std::uint32_t want = kGround;
                // Where the two lines cross, the pixel is blended twice, once for each line.
                if (onV) want = Tinted(want);
                if (onH) want = Tinted(want);
                // ASSERT ends the case at the first wrong pixel instead of reporting thousands.
                ASSERT_EQ(At(img, x, y), want) << x << "," << y;
            }
    }
    // Lines outside the region, NaN positions and regions without area draw nothing.
    Image img = Canvas(81, 61);
    // Columns 5 and 71 lie outside 10..70 and row 4 lies above 5; the NaN and 1e300 positions
    // cannot be placed. None of these lines is drawn, and neither are their labels.
    DrawCalibrationGrid(img, {0, 0, 10}, {Line(true, 5, "1"), Line(true, 71, "1"), Line(false, 4, "1"), Line(false, kNaN, "1"), Line(true, 1e300, "1")},
                        {10, 70, 5, 45});
    // A region with no width and a mapping with zero scale must each draw nothing.
    DrawCalibrationGrid(img, {0, 0, 10}, {Line(true, 20, "1")}, {10, 10, 5, 45});
    DrawCalibrationGrid(img, {0, 0, 0}, {Line(true, 20, "1")}, {10, 70, 5, 45});
    EXPECT_TRUE(img.samePixels(Canvas(81, 61))) << FirstDifference(img, Canvas(81, 61));
}

TEST(OverlayGridDrawing, LabelsBesideTheirLinesWithoutOverlapping) {
    const ScanRegion region{10, 70, 5, 45};
    // A vertical line's label right of it, its foot 3 pixels above the bottom edge; a
    // horizontal line's above it, 3 pixels in from the left edge.
    Image img = Canvas(81, 61);
    DrawCalibrationGrid(img, {0, 0, 10}, {Line(true, 20, "7"), Line(false, 25, "1")}, region);
    // "7": the top row across, its foot in the second column.
    for (int x = 23; x <= 27; ++x) EXPECT_EQ(At(img, x, 45 - 9), kGridColour) << x;
    EXPECT_EQ(At(img, 24, 45 - 3), kGridColour);
    // A pixel in the glyph's box that is not a stroke shows the label halo, not the ground.
    EXPECT_EQ(At(img, 23, 45 - 3), kGridLabelHalo);
    // "1": its foot (three pixels wide) on row 25 - 3, from column 10 + 3 + 1.
    for (int x = 14; x <= 16; ++x) EXPECT_EQ(At(img, x, 22), kGridColour) << x;
    EXPECT_EQ(At(img, 13, 22), kGridLabelHalo);

    // A label that would cover another is left out; so is one that does not fit.
    const int eight = 17;  // strokes of "8"
    struct Case {
        const char* name;
        std::vector<GridLine> lines;
        ScanRegion region;
        int strokes;
    };
    // Two labels 2 columns apart, or 5 rows apart, would overlap, so only one of each pair is
    // drawn. A label at the right edge moves inside the region rather than being dropped. A region
    // too short, or a label too wide, gives no label at all.
    const std::vector<Case> cases = {
        {"one label", {Line(true, 20, "8")}, region, eight},
        {"two lines far apart", {Line(true, 20, "8"), Line(true, 40, "8")}, region, 2 * eight},
        {"two lines 2 pixels apart", {Line(true, 20, "8"), Line(true, 22, "8")}, region, eight},
        {"line at the right edge: label pushed inside", {Line(true, 70, "8")}, region, eight},
        {"horizontal lines 5 pixels apart", {Line(false, 20, "8"), Line(false, 25, "8")}, region, eight},
        {"bottom line's label meets the left edge's", {Line(true, 10, "8"), Line(false, 45, "8")}, region, eight},
        {"region too low for a label", {Line(true, 20, "8")}, {10, 70, 5, 15}, 0},
        {"label wider than the region", {Line(true, 20, "88888888888")}, {10, 70, 5, 45}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A white ground keeps blended line pixels from matching the label colour, so LabelPixels
        // counts strokes only.
        Image canvas = Canvas(81, 61, 0xFFFFFF);
        DrawCalibrationGrid(canvas, {0, 0, 10}, k.lines, k.region);
        EXPECT_EQ(LabelPixels(canvas), k.strokes);
    }
}

TEST(OverlayGridDrawing, GridOfALayoutOverAPicture) {
    // The grid's lines fall on the columns and rows the layout gives, at any zoom.
    const AxisLayout a{{40, 340, 20, 220}, {0, 150, 0, 20}};
    const std::vector<GridLine> lines = CalibrationGrid(a);
    for (int zoom : {5, 10, 20}) {
        SCOPED_TRACE(zoom);
        Image img = Canvas(800, 500, 0xFFFFFF);
        DrawCalibrationGrid(img, {0, 0, zoom}, lines, a.region);
        for (const GridLine& l : lines) {
            const int p = static_cast<int>(l.position * 10 / zoom);
            if (l.vertical)
                EXPECT_EQ(At(img, p, 20 * 10 / zoom + 1), Tinted(0xFFFFFF)) << l.label;
            else
                EXPECT_EQ(At(img, 340 * 10 / zoom - 1, p), Tinted(0xFFFFFF)) << l.label;
        }
    }
}

}  // namespace
}  // namespace vq

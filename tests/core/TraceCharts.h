// Synthetic scanned spectra with known values, for holding the curve extraction to its
// accuracy: a transmittance curve with sharp and broad bands drawn anti-aliased on grey,
// grainy paper, with a grid, a frame, dust, peak labels and pen marks, tilted as a page
// on a scanner, saved as JPEG and levelled again with the program's own rotation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "digitise/Scan.h"
#include "imaging/Image.h"

namespace vq::test {

struct ChartStyle {
    std::string name;
    int plotWidth = 1200, plotHeight = 700;  // the frame's size on the page, in pixels
    double line = 2;                         // the curve's thickness in pixels
    int bands = 10;                          // absorption bands
    double sharpest = 2.5;                   // the narrowest band's standard deviation, pixels
    bool inkFrame = false;  // frame and ticks in the curve's colour (else a light blue-grey)
    int gridStep = 100;     // light grey grid lines this far apart; 0 for none
    int specks = 40;        // dust and specks in the curve's colour
    int labelsAbove = 2;    // band labels above the curve over the band
    int labelsBeside = 3;   // band labels beside the band's tip
    int marks = 2;          // short pen strokes near the curve
    int quality = 75;       // JPEG quality
    double tilt = 0.5;      // degrees, counter-clockwise on screen
    int regionMargin = 0;   // the dragged region this far outside the frame's line centres
    int tolerance = 160;    // what a user would set for this picture
    std::uint32_t seed = 1;
};

struct TraceChart {
    ChartStyle style;
    Image picture;      // levelled, as the user scans it
    ScanRegion region;  // the frame as the user drags it over the levelled picture
    int red = 0, green = 0, blue = 0;  // the curve's colour

    // How far the point at (x, y) of the levelled picture (continuous positions: pixel
    // column c spans c..c+1) lies below the drawn curve's centre line, in rows of the
    // drawing; and the frame's height in those rows, the chart's Y range.
    double ErrorRows(double x, double y) const;
    double rangeRows = 0;

    // The drawing's geometry, used by ErrorRows.
    double frameLeft = 0, frameRight = 0, frameTop = 0, frameBottom = 0;
    std::vector<double> bandAt, bandWidth, bandDepth;
    double baseA = 0, baseB = 0, basePhase = 0;
    double tiltAngle = 0, levelAngle = 0;
    int tiltMinX = 0, tiltMinY = 0, levelMinX = 0, levelMinY = 0;

    // The curve's row at column position x of the drawing.
    double CurveRow(double x) const;
};

TraceChart MakeTraceChart(const ChartStyle& style);

// The charts the extraction is measured on.
std::vector<ChartStyle> TraceChartStyles();

struct ChartScore {
    double rms = 0;    // % of the Y range
    double worst = 0;  // % of the Y range
    double share = 0;  // % of the sampled columns with a point
    int points = 0;
    int columns = 0;
};

// Scans the chart's region with one point per pixel column (middle of the run) by the
// method given and scores the points against the drawn curve.
ChartScore ScoreChart(const TraceChart& chart, ScanMethod method);

}  // namespace vq::test

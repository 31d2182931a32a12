// Charts drawn with Qt's painter the way plotting programs and chart recorders print them:
// a frame with ticks, numbered labels in a real font, axis titles, a title, a note, one or
// two curves, and then the damage of a scan (slant, grey paper, specks, blur, JPEG). Each
// chart comes with its truth: where the frame was drawn and which value every pixel column
// and row stands for, so a calibration read from the picture can be held to it.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "imaging/Image.h"

namespace vq::test {

inline constexpr double kFrameValue = std::numeric_limits<double>::quiet_NaN();

enum class Scale { Linear, Log, TwoPiece };
enum class TickSide { In, Out, Both };
enum class GridStyle { None, Solid, Dotted };
enum class FrameStyle { Box, Spines };
// How a logarithmic axis writes its decades: "1000" (or "1,000" with thousands), "10" with
// a raised small "3", or "1e3".
enum class Powers { Plain, Raised, ENotation };
enum class CurveShape { Smooth, Spectrum };

struct AxisPlan {
    Scale scale = Scale::Linear;
    // The values at the frame's sides: X at the left and right, Y at the bottom and top.
    // Either may be the larger (an IR axis runs from 4000 down to 400).
    double from = 0, to = 100;
    // Labelled ticks from `first` towards `last` every `step` (the step's sign is taken
    // from their order); NaN first or last means the frame's value. A logarithmic axis
    // labels every decade within the frame instead.
    double first = kFrameValue, last = kFrameValue, step = 20;
    // Two-piece: the value the scale changes at, how many times more pixels per unit the
    // second piece has, and the second piece's label step.
    double breakValue = 2000, pieceRatio = 2, stepAfter = 200;
    int minor = 0;  // unlabelled ticks between labelled ones; log: any value gives 2..9
    int decimals = 0;
    bool unicodeMinus = false;  // U+2212 instead of the hyphen
    bool thousands = false;     // "1,000"
    Powers powers = Powers::Plain;
    // The labels show value / 10^multiplier and "×10^multiplier" stands at the axis's end.
    int multiplier = 0;
    int rotation = 0;       // X labels turned 0, 45 or 90 degrees
    bool opposite = false;  // labels right of the frame (Y) or above it (X)
    std::string title;
    // Words written at the labelled ticks in place of the numbers, in turn.
    std::vector<std::string> words;
};

struct CurvePlan {
    CurveShape shape = CurveShape::Smooth;
    std::uint32_t colour = 0;  // 0x00BBGGRR
    double width = 2;
    bool peaksUp = false;  // spectrum: bands rise from a low baseline (absorbance)
    std::uint32_t seed = 1;
};

struct ChartPlan {
    int width = 1200, height = 800;
    std::string font = "DejaVu Sans";
    int fontPixels = 16;
    double lineWidth = 1;  // frame and ticks
    FrameStyle frame = FrameStyle::Box;
    TickSide ticks = TickSide::In;
    int tickLength = 0;       // 0: half the font's size
    bool mirrorTicks = true;  // a box also has ticks on its top and right sides
    GridStyle grid = GridStyle::None;
    AxisPlan x, y;
    std::string title;     // above the frame
    std::string note;      // inside the frame, away from the curve
    bool noteBox = false;  // a thin rectangle round the note
    bool legend = false;   // a swatch and a name per curve inside the frame
    std::vector<CurvePlan> curves = std::vector<CurvePlan>(1);
    bool drawFrame = true;   // false: the labels and curve float with no axis lines or ticks
    bool drawLabels = true;  // false: no text at all

    // The damage, in the order made.
    int specks = 0;           // small dark dots anywhere
    bool greyPaper = false;   // the page's tint and grain
    double slantDegrees = 0;  // turned on the scanner glass, positive clockwise
    bool blur = false;        // a slightly soft scan
    int jpegQuality = 0;      // saved as JPEG and read back; 0 not
    std::uint32_t seed = 1;
};

// Positions are pixel positions: column c is the centre of the picture's column c.
struct ChartTruth {
    // The frame lines' centres in the drawing (before the slant).
    double left = 0, top = 0, right = 0, bottom = 0;
    Scale xScale = Scale::Linear, yScale = Scale::Linear;
    double xFrom = 0, xTo = 0, yFrom = 0, yTo = 0;  // the values at the frame's sides
    double breakValue = 0, breakColumn = 0;         // two-piece X
    double inward = 0;                   // how far the frame's lines and ticks reach into it
    std::vector<std::uint32_t> colours;  // the curves', 0x00BBGGRR
    double slantDegrees = 0;
    double centreX = 0, centreY = 0;  // what the slant turned about

    // The values at a column and a row of the drawing.
    double XAt(double column) const;
    double YAt(double row) const;
    // Where a value lies in the drawing.
    double ColumnOf(double X) const;
    double RowOf(double Y) const;
    // The drawing to the picture delivered (the slant) and back.
    void ToPicture(double x, double y, double& px, double& py) const;
    void ToDrawing(double px, double py, double& x, double& y) const;
    // The axes' spans to measure errors against: values, or decades on a log axis.
    double XError(double value, double truth) const;
    double YError(double value, double truth) const;
};

struct Chart {
    Image picture;
    ChartTruth truth;
};

// Throws std::invalid_argument for a plan that leaves no room for a frame.
Chart MakeChart(const ChartPlan& plan);

// A transmittance IR spectrum as a spectrometer's recorder prints it: the two-piece X axis
// from 4000 to 400 with the scale doubling at 2000, Y from 0 to 100, outward ticks.
ChartPlan IrChart();

// The curve's value at X, exactly what was drawn.
double CurveValue(const ChartPlan& plan, std::size_t curve, double X);

// Something like a photograph: soft shapes, a horizon, gradients and grain.
Image MakePhotoLike(int width, int height, std::uint32_t seed);

QImage ToQImage(const Image& picture);
Image FromQImage(const QImage& image);

// A calibration as the program takes it: the edge values, the two-piece split column,
// the log boxes and the region (normalised). The values at a pixel follow the program's
// formulas, written out here on their own.
struct CalibrationValues {
    double left = 0, middle = 0, right = 0, bottom = 0, top = 0;
    bool ir = false;
    int split = 0;
    bool xlog = false, ylog = false;
    int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};
double CalibratedX(const CalibrationValues& c, double x);
double CalibratedY(const CalibrationValues& c, double y);

}  // namespace vq::test

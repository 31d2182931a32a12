// The document: what a chart's digitising consists of, free of any window. The picture it
// came from, the corrections made to it as steps that can be replayed, the region, the
// calibration and the curves with their points. The window shows one document and its
// commands are the functions below; the batch tool builds the same document from its
// options and runs the same functions; a project file (.vqp) stores it.
//
// The working picture itself is not part of the value: it is large, and the history shares
// it between steps (document/PictureHolder.h). Everything here is cheap to copy, so the
// history keeps a whole Document per step.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "correct/Corrections.h"
#include "digitise/Calibration.h"
#include "digitise/Scan.h"
#include "imaging/Image.h"

namespace vq {

// A curve holds at most as many points as a scan of the most divisions gives.
inline constexpr int kMaxCurvePoints = kMaxDivisions;

// Where the picture came from.
struct PictureSource {
    std::string path;           // the file as opened; "" for a picture pasted from the clipboard
    int page = 0;               // the page of a TIFF or PDF, from 1; 0 for a file of one picture
    int dpi = 0;                // the resolution a PDF page was drawn at; 0 for other files
    std::string sha256;         // of the file's bytes, 64 lowercase hex digits; "" when pasted
    int width = 0, height = 0;  // the picture as decoded, before any correction

    // The file's name without its folder; "" for a pasted picture.
    std::string Name() const;
};

// A dab of the paint tool: a disc of radius r centred in the box x - r .. x + r - 1.
struct PaintStroke {
    int x = 0, y = 0, radius = 1;
    std::uint32_t colour = 0xFFFFFF;  // 0x00BBGGRR
};

// One correction with what it needs to be made again on the picture before it.
struct CorrectionStep {
    enum class Kind { Rotate, Level, Median, Grey, Binarise, Paint };
    Kind kind = Kind::Median;
    double angle = 0;                    // Rotate: radians, positive counter-clockwise
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // Level: the line drawn along the axis
    int threshold = 0;                   // Binarise: 0..255
    std::vector<PaintStroke> strokes;    // Paint: in the order painted

    bool operator==(const CorrectionStep&) const = default;
};

// The step made on work (the picture before it) in place of work. A levelling line
// without length leaves the picture as it is. Throws what the correction throws.
void ApplyCorrection(const CorrectionStep& step, Image& work, const RowHooks& hooks = {});

// The corners of a rectangle as dragged: a drag keeps its start and end corners, which
// need not be the top-left and bottom-right ones.
struct Corners {
    int left = 0, top = 0, right = 0, bottom = 0;

    ScanRegion Normalised() const { return NormaliseRegion(left, top, right, bottom); }
    // Some columns and some rows.
    bool HasArea() const;
    bool operator==(const Corners&) const = default;
};

// The calibration as the user gave it: the axis values as typed (read as numbers only
// when a layout is made, so a text that is not a number fails then, at its field), the IR
// mode with its split column, and the log axes.
struct Calibration {
    std::string left, middle, right, bottom, top;
    bool ir = false;
    int split = 0;
    bool xlog = false, ylog = false;

    bool operator==(const Calibration&) const = default;
};

// A field of the calibration whose text cannot be used, with the program's message.
class CalibrationError : public std::runtime_error {
  public:
    enum class Field { Left, Middle, Right, Bottom, Top };
    CalibrationError(Field field, const std::string& message)
        : std::runtime_error(message), field(field) {}
    Field field;
};

// The four edge values read (left, right, bottom, top, in the start-scan's order) and the
// log axes checked; the first edge a log axis refuses is the field named. Throws
// CalibrationError.
AxisValues ReadAxisValues(const Calibration& c);

// The one place a calibration and a region become the layout the scan, the grid and the
// pointer's values use: the four edge values read (left, right, bottom, top, in the
// start-scan's order), the log axes checked (the two-piece X axis is never logarithmic),
// and in IR mode the middle value read as a whole number. Throws CalibrationError.
AxisLayout MakeLayout(const Calibration& c, const ScanRegion& region);
// The same without a message: none when a field cannot be read or the region is empty.
std::optional<AxisLayout> TryMakeLayout(const Calibration& c, const ScanRegion& region);

// How a curve is scanned.
struct CurveSettings {
    std::uint32_t colour = 0;  // 0x00BBGGRR
    int tolerance = 0;
    int divisions = 0;
    int position = 0;  // 認識位置: 0 top, 1 middle, 2 bottom, -1 none chosen (middle)
    int method = 0;    // 0 first run, 1 curve tracing

    bool operator==(const CurveSettings&) const = default;
};

// How a point came to be: found by a scan, or later moved, added or typed by hand.
enum class PointOrigin { Scanned, Moved, Added, Typed };

struct CurvePoint {
    double X = 0, Y = 0;  // in the chart's units
    double x = 0, y = 0;  // where in the picture: the column position and the row
    PointOrigin origin = PointOrigin::Scanned;
    bool selected = false;

    bool operator==(const CurvePoint&) const = default;
};

struct Curve {
    std::string name;
    CurveSettings settings;
    std::vector<CurvePoint> points;  // in column order
    // A scan has run (its points are shown, an empty result included).
    bool scanned = false;
    // The points were read from the picture as it was before a rotation or levelling:
    // they keep their values, their markers are not shown, and a part scan reads the whole
    // region until the next scan.
    bool beforeCorrection = false;
    // The layout the points were converted with; none before the first scan.
    std::optional<AxisLayout> scannedWith;

    int SelectedCount() const;
};

// A point of known value marked by a person to calibrate an axis: a tick, or any point whose
// value on that axis is known. Its column counts for the X axis, its row for the Y axis.
struct KnownPoint {
    bool xAxis = true;
    double x = 0, y = 0;  // in the corrected picture's pixels
    std::string value;    // as typed
    bool operator==(const KnownPoint&) const = default;
};

struct Document {
    PictureSource source;
    std::vector<CorrectionStep> corrections;
    Corners region;
    // A part of the region marked to be scanned again; no area for none.
    Corners part;
    Calibration calibration;
    // The points a calibration by known points was made from, in the order marked.
    std::vector<KnownPoint> knownPoints;
    // At least one; the window shows the first.
    std::vector<Curve> curves = std::vector<Curve>(1);
    // The project file's JSON as it was read ("" for a new document): the keys a later
    // version wrote that this one does not know are written back with it.
    std::string keptJson;

    Curve& curve() { return curves.front(); }
    const Curve& curve() const { return curves.front(); }
};

// The calibration and the curve's settings as the settings model holds them, and back.
Calibration CalibrationOf(const ScanSettings& s);
CurveSettings CurveSettingsOf(const ScanSettings& s);
void StoreInto(ScanSettings& s, const Calibration& c, const CurveSettings& curve);

// A document of nothing yet, with the calibration and the curve settings of s.
Document NewDocument(const ScanSettings& s);

// The scan's set-up for the curve over the document's region.
ScanSetup CurveScanSetup(const Curve& curve, const AxisLayout& layout);

// What a scan of the document needs besides the picture. Each may be left empty.
struct ScanHooks {
    std::function<void()> beforeColumn;
    std::function<void()> pump;
    // The settings a point is converted with, read anew for every point (a window lets the
    // user change them meanwhile); else the document's.
    std::function<PointSettings()> settings;
    // Each point as it joins the curve (a whole scan), with its index.
    std::function<void(const CurvePoint&, int index)> added;
    // Each point of a part scan as it is found (they join the curve at the end).
    std::function<void(const ScanPoint&)> partFound;
};

struct CurveScanResult {
    ScanSummary summary;
    bool part = false;
    int partFound = 0;  // points a part scan found
};

// Scans the curve over the document's region with its calibration (the edge values: a field
// that cannot be used throws CalibrationError before anything changes; the IR middle value
// is read as each point needs it). A region without area finds no points.
// A whole scan replaces the curve's points, in column order, at most kMaxCurvePoints; a
// scan stopped by a failure keeps the points found so far and throws. With a part marked
// and points not read before a correction, only the part is scanned and its points take
// the place of those within its columns (MergePartPoints); the part is then done with.
CurveScanResult ScanIntoCurve(Document& doc, const Image& picture, const ScanHooks& hooks = {});

// The points a part's scan found take the place of the curve's points within the part's
// columns [xmin, xmax); the others stay, all in column order, at most kMaxCurvePoints (the
// ones furthest right go). The merged points are unselected.
void MergePartPoints(Curve& curve, const std::vector<ScanPoint>& found, const ScanRegion& part);

// The selected points go; the rest keep their order. How many went.
int DeleteSelectedPoints(Curve& curve);

// The selected points (all when none is) as tab-separated lines under "X\tY", the numbers
// as the CSV file has them.
std::string PointsText(const Curve& curve);

// Which way each axis of the plot runs: told by the first two points that differ in both
// place and value, else by the edge values the scan used. Rows grow downward, so an axis
// whose values fall with the row is the usual upward Y axis.
struct PlotDirections {
    bool reverseX = false, reverseY = false;
};
PlotDirections PlotDirectionsOf(const Curve& curve);

// The points' values and places as plain arrays, for the writers and the drawing that take
// them so.
struct PointArrays {
    std::vector<double> X, Y, x, y;
    std::vector<std::uint8_t> selected;
};
PointArrays ArraysOf(const Curve& curve);

}  // namespace vq

// Setting a chart up by itself: the plot frame becomes the region, the tick labels read
// beside the axes give the axis values, and the curve's ink gives its colour. Every field is
// either read and checked, or left as it was with the reason; nothing is guessed.
//
// 1. Frame (digitise/AutoFrame.h). A slanted chart is levelled first when asked, and the
//    frame found again on the levelled picture.
// 2. Strips. Beside each drawn axis, outside the frame, the band its labels sit in: from
//    the ticks' outer ends out to the first blank gap wider than the labels are tall.
// 3. Reading. Each strip is read (digitise/TextReader.h), upright and, when its ink stands
//    in columns, turned a quarter; words are grouped into labels by their gaps.
// 4. Pairing. A label belongs to the tick its centre faces (its centre along the axis within
//    half the ticks' spacing and nearer that tick than any other label); a label facing no
//    tick, or text inside the frame or past the axis's ends, is not a tick label. The
//    axis-end text that is a multiplier or offset (digitise/TickLabel.h) scales the axis.
// 5. Fit (digitise/AxisFit.h). Per axis: linear, logarithmic or, for X, two-piece, with
//    misread labels dropped; the edge values at the frame's sides follow by extrapolation.
// 6. Colour (digitise/InkColours.h), the labels' boxes set aside.
// 7. Fields. A field is filled only when its axis's fit is confident; each other field keeps
//    its value and gets the reason. The set-up is complete when every field the chart needs
//    is filled (the middle value only for a two-piece X axis) and a colour was found.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "digitise/AutoFrame.h"
#include "digitise/AxisFit.h"
#include "digitise/InkColours.h"
#include "digitise/TextReader.h"
#include "digitise/TickLabel.h"
#include "document/Document.h"
#include "imaging/Image.h"

namespace vq {

// A tick label as read and what became of it.
struct AutoLabel {
    std::string text;             // as read
    TextBox box;                  // in the picture's pixels
    double tick = 0;              // the tick it was paired with (a column for X, a row for Y)
    std::optional<double> value;  // none when the text is not a number
    bool kept = false;            // agreed with the axis's fit
};

struct AutoAxis {
    bool found = false;  // labels were read and fitted
    AxisKind kind = AxisKind::Linear;
    std::vector<double> ticks;      // every tick found on the side read
    std::vector<AutoLabel> labels;  // every label read beside it
    AxisScale scale;                // a multiplier or offset read at its end
    std::optional<AxisFit> fit;
    bool confident = false;
    std::string reason;  // why not confident, in the program's words
};

// One field of the calibration as the set-up left it.
struct AutoField {
    bool filled = false;
    std::string text;    // the value written into the field when filled
    std::string reason;  // why it was not filled
};

struct AutoResult {
    FoundFrame frame;
    std::optional<CorrectionStep> levelling;  // the rotation made first, when asked and slanted
    Corners region;                           // the frame as a region (zero when not found)
    AutoAxis x, y;
    AutoField left, middle, right, bottom, top;
    bool ir = false;
    int split = 0;
    bool xlog = false, ylog = false;
    std::vector<InkColour> colours;  // largest first
    int colour = -1;                 // the one a batch run takes (WidestInk), -1 none
    std::string colourReason;        // why none was found
    // A template mapped onto this picture's frame: the largest distance in pixels between
    // the template's ticks, mapped, and the ticks found here. NaN when none was mapped.
    double templateResidual = 0;

    // Every field the chart needs is filled and a colour was found.
    bool Complete() const;
    // The first field that needs a person, in the program's words, or "" when complete.
    std::string NeedsAPerson() const;
};

struct AutoOptions {
    bool level = false;  // level a slanted chart first
    // Called between steps with a share of the work done (0 .. 100); may pump events.
    std::function<void(int)> progress;
};

// Steps 1 to 7 on the picture. Never throws for a picture's content; the reader's own
// failure (no English data) is thrown as it comes.
AutoResult AutoSetup(const Image& picture, TextReader& reader, const AutoOptions& options = {});

// The fields again for another region (one given by hand): each confident axis's fit is
// extrapolated to the region's sides. The two-piece split stays at its tick.
void SetAutoRegion(AutoResult& result, const Corners& region);

// A template's set-up carried onto a picture of the same chart form at another size or
// offset: the template's region and split moved and scaled as its frame (found on the
// template's own picture) maps onto this picture's frame; its calibration and curve settings
// as they are. residual: the largest distance in pixels between a tick of the template's frame,
// so mapped, and the nearest tick found here (NaN when either has none). ok when both frames
// were found and the residual is within the tolerance; reason says why not.
struct TemplateMapping {
    bool ok = false;
    double residual = 0;
    std::string reason;
};
TemplateMapping MapTemplate(const Document& tmpl, const FoundFrame& tmplFrame,
                            const FoundFrame& frame, Document& doc, double tolerance = 1.5);

// Calibration by points of known value (the document's knownPoints) over the document's
// region: per axis the points' values against their positions fitted as tick labels are, and
// the fields filled as the set-up fills them. Two points on an axis cannot tell its kind: it
// follows the calibration's boxes (対数; IR needs three points, the one at the middle value
// among them). With three or more the fit decides, and a point that disagrees by more than two
// pixels leaves the axis unfilled, with the reason: a person's point is never dropped
// silently. The result has no frame; ApplyAutoSetup then keeps the document's region.
AutoResult CalibrateFromKnownPoints(const Document& doc);

// The filled fields, the region (when a frame was found), the IR mode and split, the log boxes
// and the chosen colour written into the document; the fields not filled are left as they are. The
// levelling step, when one was made, is added to the document's corrections (the caller applies it
// to its picture). The found frame and ticks are kept in the document for later templates.
void ApplyAutoSetup(Document& doc, const AutoResult& result, int colourChoice);

// What was found, as the batch tool's report: frame, tilt, per axis the kind, every tick
// (pixel, text read, value, kept or dropped), the fitted edge values, confidences and the
// colour candidates. UTF-8 JSON.
std::string AutoReportJson(const AutoResult& result);

}  // namespace vq

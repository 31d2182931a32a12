// The automatic set-up held to charts drawn with known axes: for each chart the region and
// the axis values it writes must give, at every position across the frame, the values the
// chart was drawn with (within 1 % of the axis's span), or leave the fields empty with a
// reason. A field filled with a wrong value is never acceptable; leaving one for a person
// is, now and then. Pictures that are not charts must leave every field empty.
//
// VELQUOR_CHART_DIR=folder keeps every chart drawn here as a PNG file in that folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ChartMaker.h"
#include "common/Numbers.h"
#include "correct/Corrections.h"
#include "digitise/AutoSetup.h"
#include "imaging/Rotate.h"

namespace vq {
namespace {

using test::Chart;
using test::ChartPlan;
using test::ChartTruth;
using test::CurveShape;
using test::FrameStyle;
using test::GridStyle;
using test::Powers;
using test::Scale;
using test::TickSide;

// Reading needs Tesseract's English data; one reader serves every chart.
TextReader& Reader() {
    // Built on the first call and kept for the rest of the run, so Tesseract's data is loaded once
    // however many charts and pictures are read; the initialisation of a function-local static
    // happens only once, even if several threads reach it.
    static const std::unique_ptr<TextReader> reader = MakeTesseractReader();
    return *reader;
}

void Keep(const std::string& name, const Image& picture) {
    // Nothing is written unless the variable is set to a folder name that is not empty; the empty
    // picture of the not-a-chart cases is never written either.
    const char* dir = std::getenv("VELQUOR_CHART_DIR");
    if (!dir || !*dir || picture.empty()) return;
    // The file name is the folder, a slash, the case's name and ".png"; a file already there under
    // that name is overwritten.
    test::ToQImage(picture).save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// Every caller passes two numbers, and a format that uses only one simply ignores the second, as
// the "(truth %.6g)" calls below do with their 0. Text longer than 95 characters is cut off. For
// example " (truth %.6g, %.1f %% off)" with 12.5 and 3.2 gives " (truth 12.5, 3.2 % off)".
std::string Format(const char* format, double a, double b) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// --- The charts.

ChartPlan Plain() {
    // A linear chart from 0 to 100 across and 0 to 50 up; every field not set here keeps
    // ChartPlan's default. Most cases start from this plan and change only what they test.
    ChartPlan s;
    s.x.from = 0;
    s.x.to = 100;
    s.x.step = 20;
    s.x.title = "Time / min";
    s.y.from = 0;
    s.y.to = 50;
    s.y.step = 10;
    s.y.title = "Signal / mV";
    return s;
}

// The IR layout: 4000 to 400 cm-1, the scale doubling at 2000.
ChartPlan Matplotlib() {
    // from and to are the values at the frame's sides (the maker test checks XAt(left) against
    // x.from), while first and last bound the labels, so a margin of 0.5 across and 0.1 up lies
    // between the outermost labels and the frame.
    ChartPlan s;
    s.fontPixels = 14;
    s.frame = FrameStyle::Spines;
    s.ticks = TickSide::Out;
    s.x.from = -0.5;
    s.x.to = 10.5;
    s.x.first = 0;
    s.x.last = 10;
    s.x.step = 2;
    s.x.title = "x";
    s.y.from = -1.1;
    s.y.to = 1.1;
    s.y.first = -1;
    s.y.last = 1;
    s.y.step = 0.5;
    s.y.decimals = 1;
    s.y.title = "amplitude";
    s.curves[0].colour = MakeColour(31, 119, 180);
    s.curves[0].width = 1.5;
    return s;
}

// Plain with a shorter x axis and a logarithmic y axis spanning six decades, 1e-3 to 1e3, with one
// minor tick between labels.
ChartPlan LogY() {
    ChartPlan s = Plain();
    s.x.to = 10;
    s.x.step = 2;
    s.x.title = "Dose / Gy";
    s.y.scale = Scale::Log;
    s.y.from = 1e-3;
    s.y.to = 1e3;
    s.y.powers = Powers::Raised;
    s.y.minor = 1;
    s.y.title = "Rate / s-1";
    return s;
}

// Five decades across, from 1 to 1e5, on a logarithmic x axis with a solid grid, and a y axis that
// runs from -60 up to 0.
ChartPlan Bode() {
    ChartPlan s = Plain();
    s.grid = GridStyle::Solid;
    s.x.scale = Scale::Log;
    s.x.from = 1;
    s.x.to = 1e5;
    s.x.powers = Powers::Raised;
    s.x.minor = 1;
    s.x.title = "Frequency / Hz";
    s.y.from = -60;
    s.y.to = 0;
    s.y.step = 10;
    s.y.title = "Gain / dB";
    return s;
}

// One table entry: the plan is base() with change() applied afterwards. The lambdas in the table
// capture nothing, which is what lets them convert to these plain function pointers.
struct Case {
    const char* name;
    ChartPlan (*base)();
    void (*change)(ChartPlan&);
};

// A case's seed is its index plus one, so inserting, removing or reordering entries changes the
// seeds, and with them the curves and specks, of every case after that point.
const Case kCases[] = {
    // Frames, ticks and grids.
    {"box_inward_ticks", Plain, [](ChartPlan&) {}},
    {"box_outward_ticks_nimbus_sans", Plain,
     [](ChartPlan& s) {
         s.ticks = TickSide::Out;
         s.font = "Nimbus Sans";
         s.fontPixels = 18;
     }},
    {"ticks_both_sides", Plain,
     [](ChartPlan& s) {
         s.ticks = TickSide::Both;
         s.tickLength = 10;
     }},
    {"spines_hyphen_minus", Matplotlib, [](ChartPlan&) {}},
    {"spines_unicode_minus", Matplotlib, [](ChartPlan& s) { s.y.unicodeMinus = true; }},
    {"grid_solid", Plain, [](ChartPlan& s) { s.grid = GridStyle::Solid; }},
    {"grid_dotted_serif", Plain,
     [](ChartPlan& s) {
         s.grid = GridStyle::Dotted;
         s.font = "DejaVu Serif";
         s.fontPixels = 17;
     }},
    {"minor_ticks", Plain,
     [](ChartPlan& s) {
         s.x.minor = 3;
         s.y.minor = 1;
     }},
    {"nimbus_roman_thick_lines", Plain,
     [](ChartPlan& s) {
         s.font = "Nimbus Roman";
         s.fontPixels = 20;
         s.lineWidth = 2;
     }},
    // Sizes.
    {"small_600x400_font12", Plain,
     [](ChartPlan& s) {
         s.width = 600;
         s.height = 400;
         s.fontPixels = 12;
         s.curves[0].width = 1.5;
     }},
    {"small_600x400_font10", Plain,
     [](ChartPlan& s) {
         s.width = 600;
         s.height = 400;
         s.fontPixels = 10;
         s.curves[0].width = 1;
     }},
    {"large_3000x2000_font28_width3", Plain,
     [](ChartPlan& s) {
         s.width = 3000;
         s.height = 2000;
         s.fontPixels = 28;
         s.lineWidth = 3;
         s.tickLength = 18;
         s.curves[0].width = 4;
     }},
    {"large_3000x2000_font20_grid", Plain,
     [](ChartPlan& s) {
         s.width = 3000;
         s.height = 2000;
         s.fontPixels = 20;
         s.grid = GridStyle::Solid;
         s.x.minor = 4;
     }},
    // Numbers.
    {"absorbance_two_decimals", Plain,
     [](ChartPlan& s) {
         s.x.from = 4000;
         s.x.to = 400;
         s.x.step = 400;
         s.x.title = "Wavenumber / cm-1";
         s.y.to = 1.5;
         s.y.step = 0.25;
         s.y.decimals = 2;
         s.y.title = "Absorbance";
         s.curves[0].shape = CurveShape::Spectrum;
         s.curves[0].peaksUp = true;
         s.curves[0].width = 1.5;
     }},
    {"negatives_both_axes", Plain,
     [](ChartPlan& s) {
         s.x.from = -50;
         s.x.to = 50;
         s.x.step = 25;
         s.y.from = -200;
         s.y.to = 100;
         s.y.step = 50;
     }},
    {"negative_decimals_unicode_minus", Plain,
     [](ChartPlan& s) {
         s.x.from = -2.5;
         s.x.to = 2.5;
         s.x.step = 0.5;
         s.x.decimals = 1;
         s.x.unicodeMinus = true;
         s.y.from = -0.03;
         s.y.to = 0.03;
         s.y.step = 0.01;
         s.y.decimals = 2;
         s.y.unicodeMinus = true;
     }},
    {"thousands_separators", Plain,
     [](ChartPlan& s) {
         s.x.to = 5000;
         s.x.step = 1000;
         s.x.thousands = true;
         s.y.to = 25000;
         s.y.step = 5000;
         s.y.thousands = true;
     }},
    {"large_numbers_plain", Plain,
     [](ChartPlan& s) {
         s.x.to = 20000;
         s.x.step = 5000;
         s.y.to = 60000;
         s.y.step = 10000;
     }},
    {"multiplier_x", Plain,
     [](ChartPlan& s) {
         s.x.to = 50000;
         s.x.step = 10000;
         s.x.multiplier = 4;
     }},
    {"multiplier_y_negative_exponent", Plain,
     [](ChartPlan& s) {
         s.y.to = 0.003;
         s.y.step = 0.0005;
         s.y.decimals = 1;
         s.y.multiplier = -3;
     }},
    {"frame_beyond_labels", Plain,
     [](ChartPlan& s) {
         s.x.from = -0.3;
         s.x.to = 10.4;
         s.x.first = 0;
         s.x.last = 10;
         s.x.step = 1;
         s.y.from = 3.2;
         s.y.to = 8.9;
         s.y.first = 4;
         s.y.last = 8;
         s.y.step = 1;
     }},
    {"x_decreasing_ppm", Plain,
     [](ChartPlan& s) {
         s.x.from = 10;
         s.x.to = 0;
         s.x.step = 1;
         s.x.title = "Shift / ppm";
         s.y.to = 1;
         s.y.step = 0.2;
         s.y.decimals = 1;
         s.y.title = "Intensity";
     }},
    // Label placement.
    {"y_labels_right", Plain, [](ChartPlan& s) { s.y.opposite = true; }},
    {"x_labels_top", Plain, [](ChartPlan& s) { s.x.opposite = true; }},
    {"x_labels_turned_45", Plain,
     [](ChartPlan& s) {
         s.x.from = 1990;
         s.x.to = 2020;
         s.x.step = 5;
         s.x.rotation = 45;
         s.x.title = "Year";
     }},
    {"x_labels_turned_90", Plain,
     [](ChartPlan& s) {
         s.x.to = 1000;
         s.x.step = 100;
         s.x.rotation = 90;
     }},
    // Other text and curves.
    {"title_note_legend", Plain,
     [](ChartPlan& s) {
         s.title = "Sample 12 \u2014 run 2023";
         s.note = "T = 298 K";
         s.noteBox = true;
         s.legend = true;
     }},
    {"two_curves_blue_red", Plain,
     [](ChartPlan& s) {
         s.curves.resize(2);
         s.curves[0].colour = MakeColour(30, 60, 200);
         s.curves[1].colour = MakeColour(200, 30, 30);
         s.curves[1].seed = 7;
         s.legend = true;
     }},
    {"blue_curve_black_frame", Plain,
     [](ChartPlan& s) { s.curves[0].colour = MakeColour(0, 0, 210); }},
    // Logarithmic axes.
    {"log_y_raised_powers", LogY, [](ChartPlan&) {}},
    {"log_x_bode", Bode, [](ChartPlan&) {}},
    {"log_x_plain_decades", Plain,
     [](ChartPlan& s) {
         s.x.scale = Scale::Log;
         s.x.from = 0.1;
         s.x.to = 1000;
         s.x.thousands = true;
         s.x.minor = 1;
         s.x.title = "Concentration / mM";
     }},
    {"log_y_e_notation", LogY,
     [](ChartPlan& s) {
         s.y.from = 1e-4;
         s.y.to = 1;
         s.y.powers = Powers::ENotation;
     }},
    {"log_log_unicode_minus", LogY,
     [](ChartPlan& s) {
         s.x.scale = Scale::Log;
         s.x.from = 10;
         s.x.to = 1e4;
         s.x.powers = Powers::Raised;
         s.x.minor = 1;
         s.y.from = 1e-6;
         s.y.to = 1e-1;
         s.y.unicodeMinus = true;
     }},
    {"log_y_edges_between_decades", LogY,
     [](ChartPlan& s) {
         s.y.from = 0.5;
         s.y.to = 2000;
     }},
    // IR spectra.
    {"ir_two_piece", test::IrChart, [](ChartPlan&) {}},
    {"ir_sparse_labels_minor_ticks", test::IrChart,
     [](ChartPlan& s) {
         s.x.step = 1000;
         s.x.stepAfter = 500;
         s.x.minor = 1;
         s.y.minor = 1;
     }},
    {"ir_serif_dotted_grid", test::IrChart,
     [](ChartPlan& s) {
         s.font = "DejaVu Serif";
         s.fontPixels = 16;
         s.grid = GridStyle::Dotted;
         s.ticks = TickSide::In;
         s.mirrorTicks = true;
     }},
    {"ir_large_3000x2000", test::IrChart,
     [](ChartPlan& s) {
         s.width = 3000;
         s.height = 2000;
         s.fontPixels = 26;
         s.lineWidth = 2;
         s.tickLength = 14;
         s.curves[0].width = 3;
     }},
    {"ir_small_800x500", test::IrChart,
     [](ChartPlan& s) {
         s.width = 800;
         s.height = 500;
         s.fontPixels = 12;
         s.curves[0].width = 1;
     }},
    {"ir_absorbance", test::IrChart,
     [](ChartPlan& s) {
         s.y.to = 1.5;
         s.y.step = 0.5;
         s.y.decimals = 1;
         s.y.title = "Absorbance";
         s.curves[0].peaksUp = true;
     }},
    {"ir_single_scale", test::IrChart,
     [](ChartPlan& s) {
         s.x.scale = Scale::Linear;
         s.x.step = 400;
     }},
    {"ir_slant_1deg_jpeg", test::IrChart,
     [](ChartPlan& s) {
         s.slantDegrees = 1;
         s.jpegQuality = 60;
     }},
    {"ir_scanned_page", test::IrChart,
     [](ChartPlan& s) {
         s.font = "Nimbus Sans";
         s.greyPaper = true;
         s.specks = 300;
         s.slantDegrees = -0.7;
         s.blur = true;
         s.jpegQuality = 60;
     }},
    // Damage.
    {"slant_0_5", Plain, [](ChartPlan& s) { s.slantDegrees = 0.5; }},
    {"slant_minus_1_2", Plain, [](ChartPlan& s) { s.slantDegrees = -1.2; }},
    {"slant_2_grid", Plain,
     [](ChartPlan& s) {
         s.slantDegrees = 2;
         s.grid = GridStyle::Solid;
     }},
    {"slant_minus_2_spines", Matplotlib, [](ChartPlan& s) { s.slantDegrees = -2; }},
    {"jpeg_q60", Plain, [](ChartPlan& s) { s.jpegQuality = 60; }},
    {"specks_400", Plain, [](ChartPlan& s) { s.specks = 400; }},
    {"grey_paper", Plain, [](ChartPlan& s) { s.greyPaper = true; }},
    {"blur", Plain, [](ChartPlan& s) { s.blur = true; }},
    {"scanned_page", Plain,
     [](ChartPlan& s) {
         s.font = "Nimbus Roman";
         s.fontPixels = 18;
         s.slantDegrees = 1.5;
         s.greyPaper = true;
         s.specks = 200;
         s.blur = true;
         s.jpegQuality = 60;
     }},
    {"log_y_slant_jpeg", LogY,
     [](ChartPlan& s) {
         s.slantDegrees = -1;
         s.jpegQuality = 60;
     }},
};

// The plan's seed is set before change() runs, so a change may override it. Each curve's seed is
// raised by seed*31: for the fifth case (seed 5) by 155. Curves that change() adds, or seeds that
// it sets, are not raised, so the second curve of two_curves_blue_red keeps seed 7.
ChartPlan PlanOf(const Case& c, std::uint32_t seed) {
    ChartPlan s = c.base();
    s.seed = seed;
    for (std::size_t i = 0; i < s.curves.size(); ++i) s.curves[i].seed += seed * 31;
    c.change(s);
    return s;
}

// --- Judging a result.

enum class Outcome { Full, Abstain, Wrong };

// Wrong leaves the switch, so it and any value outside the three enumerators all give "WRONG".
const char* Name(Outcome o) {
    switch (o) {
        case Outcome::Full:
            return "FULL";
        case Outcome::Abstain:
            return "ABSTAIN";
        case Outcome::Wrong:
            break;
    }
    return "WRONG";
}

// Starts as an abstention with no detail; Judge always overwrites both fields.
struct Verdict {
    Outcome outcome = Outcome::Abstain;
    std::string detail;
};

// Positions in the picture the result's region refers to (levelled when the set-up levelled
// it) taken back to the drawing: through the levelling's own rotation (a destination pixel
// samples the source where RotateRowReference looks), then through the slant.
class ResultPositions {
  public:
    // With no levelling step the mapping is the identity. A Rotate step gives its angle directly,
    // and a Level step gives one derived from its two points. If LevelAngle fails, the constructor
    // returns with turned_ still false, which is the same as no rotation. Any other kind of step
    // is only flagged, and positions then go straight to the truth.
    ResultPositions(const AutoResult& result, const Image& picture, const ChartTruth* truth)
        : truth_(truth) {
        if (!result.levelling) return;
        const CorrectionStep& step = *result.levelling;
        double angle = 0;
        if (step.kind == CorrectionStep::Kind::Rotate) {
            angle = step.angle;
        } else if (step.kind == CorrectionStep::Kind::Level) {
            if (!LevelAngle(step.x1, step.y1, step.x2, step.y2, angle)) return;
        } else {
            unexpected_ = true;
            return;
        }
        turned_ = true;
        // The geometry is computed from the size of the picture as drawn, before levelling, which
        // is the picture the set-up received.
        geometry_ = ComputeRotation(picture.width(), picture.height(), angle);
    }

    bool unexpected() const { return unexpected_; }
    double levelledDegrees() const {
        // geometry_.angle is in radians, as the cos and sin below take it; 0.01745 gives 1.00
        // degree. The value is 0 whenever no rotation was taken on.
        return turned_ ? geometry_.angle * 180 / 3.14159265358979 : 0;
    }

    // The levelled position is first moved by the rotated picture's minX and minY offsets and then
    // turned by the angle, which gives the position in the unlevelled picture. The truth then
    // takes that position back through the slant to the drawing.
    void ToDrawing(double x, double y, double& dx, double& dy) const {
        double px = x, py = y;
        if (turned_) {
            const double c = std::cos(geometry_.angle), s = std::sin(geometry_.angle);
            const double u = x + geometry_.minX, v = y + geometry_.minY;
            px = u * c - v * s;
            py = u * s + v * c;
        }
        truth_->ToDrawing(px, py, dx, dy);
    }
    // y still matters for X, because with levelling a point's column in the drawing depends on its
    // row too.
    double X(double x, double y) const {
        double dx, dy;
        ToDrawing(x, y, dx, dy);
        return truth_->XAt(dx);
    }
    double Y(double x, double y) const {
        double dx, dy;
        ToDrawing(x, y, dx, dy);
        return truth_->YAt(dy);
    }

  private:
    // Not owned: the truth must outlive this object, as it does in Judge, where the chart is held
    // by the caller.
    const ChartTruth* truth_;
    bool turned_ = false;
    bool unexpected_ = false;
    // Meaningful only when turned_ is true.
    RotationGeometry geometry_;
};

// The middle field counts here too, so a non-IR result with only its middle filled is still
// "filled".
bool AnyFilled(const AutoResult& r) {
    return r.left.filled || r.middle.filled || r.right.filled || r.bottom.filled || r.top.filled;
}

// What every result must hold whatever the picture: complete means every needed field
// filled and a colour, and a result that is not complete says why.
void CheckConsistent(const AutoResult& r, std::vector<std::string>& wrong) {
    // The middle field is required only when the result is a two-piece IR axis. The colour must be
    // a valid index into colours, which rules out -1.
    if (r.Complete()) {
        if (!r.left.filled || !r.right.filled || !r.bottom.filled || !r.top.filled ||
            (r.ir && !r.middle.filled))
            wrong.push_back("complete with a needed field empty");
        if (r.colour < 0 || r.colour >= static_cast<int>(r.colours.size()))
            wrong.push_back("complete without a colour");
    } else if (r.NeedsAPerson().empty()) {
        wrong.push_back("not complete, yet nothing needs a person");
    }
    // A filled field whose region has no area has no position to be checked at; Judge skips such
    // fields, so this check is what catches them.
    if (AnyFilled(r) && !r.region.HasArea()) wrong.push_back("fields filled without a region");
}

// Of the pixels inside the frame (its lines and ticks aside) within a small distance of the
// colour, the share that lies on a drawn curve, on 201 columns across the frame.
double ShareOnCurves(const Chart& chart, const ChartPlan& plan, std::uint32_t colour) {
    const ChartTruth& t = chart.truth;
    const Image& picture = chart.picture;
    // Three pixels beyond the inward ticks keeps the frame's lines and ticks out of the count.
    const double inset = t.inward + 3;
    long long on = 0, all = 0;
    for (int k = 0; k <= 200; ++k) {
        // k runs from 0 to 200 inclusive, so the first and last columns sit exactly an inset
        // inside the left and right sides.
        const double col = t.left + inset + k * (t.right - t.left - 2 * inset) / 200;
        // The rows each curve passes through from half a column before to half after.
        std::vector<std::pair<double, double>> spans;
        for (std::size_t i = 0; i < plan.curves.size(); ++i) {
            // Start at values no row can reach, so the first of the three samples sets both ends.
            double lo = 1e9, hi = -1e9;
            for (double dc : {-0.5, 0.0, 0.5}) {
                const double row = t.RowOf(test::CurveValue(plan, i, t.XAt(col + dc)));
                lo = std::min(lo, row);
                hi = std::max(hi, row);
            }
            // The span is widened by half the curve's width plus 2 pixels. For a curve of width
            // 1.5 whose rows are 100.2, 101 and 101.8, the span is 97.45 to 104.55.
            const double reach = plan.curves[i].width / 2 + 2;
            spans.emplace_back(lo - reach, hi + reach);
        }
        // Rows step in drawing coordinates; ToPicture carries each one through the slant, and
        // positions that land outside the picture are skipped.
        for (double row = t.top + inset; row <= t.bottom - inset; row += 1) {
            double px, py;
            t.ToPicture(col, row, px, py);
            const int x = static_cast<int>(std::lround(px)), y = static_cast<int>(std::lround(py));
            if (x < 0 || y < 0 || x >= picture.width() || y >= picture.height()) continue;
            // Pixels are stored blue, green, red, so p[2] is red. Any pixel more than 48 away from
            // the colour in RGB distance is not counted at all.
            const std::uint8_t* p = picture.row(y) + 3 * x;
            if (std::hypot(p[2] - ColourRed(colour), p[1] - ColourGreen(colour),
                           p[0] - ColourBlue(colour)) > 48)
                continue;
            ++all;
            for (const auto& [lo, hi] : spans)
                if (row >= lo && row <= hi) {
                    ++on;
                    break;
                }
        }
    }
    // When no pixel near the colour is found the share is 0, which Judge treats as a colour that
    // traces no curve.
    return all == 0 ? 0 : static_cast<double>(on) / static_cast<double>(all);
}

Verdict Judge(const AutoResult& r, const Chart& chart, const ChartPlan& plan) {
    const ChartTruth& truth = chart.truth;
    // Every problem found is collected rather than stopping at the first, so the detail lists them
    // all.
    std::vector<std::string> wrong;
    CheckConsistent(r, wrong);
    const ResultPositions at(r, chart.picture, &truth);
    if (at.unexpected()) wrong.push_back("levelling by a step that is not a rotation");

    const ScanRegion region = r.region.Normalised();
    test::CalibrationValues cal;
    cal.ir = r.ir;
    cal.split = r.split;
    cal.xlog = r.xlog;
    cal.ylog = r.ylog;
    cal.xmin = region.xmin;
    cal.xmax = region.xmax;
    cal.ymin = region.ymin;
    cal.ymax = region.ymax;
    // Fields for x are read at the vertical middle of the region and fields for y at its
    // horizontal middle; with levelling, the position chosen changes the truth it is compared
    // with.
    const double xm = (region.xmin + region.xmax) / 2.0;
    const double ym = (region.ymin + region.ymax) / 2.0;

    // Each filled field against the truth where the program puts its value.
    struct Field {
        const char* name;
        // These are references: writing value fills the matching member of cal, which the sweeps
        // below convert with.
        const AutoField& field;
        double& value;
        bool isX;
        double x, y;
    };
    const Field fields[] = {
        {"left", r.left, cal.left, true, static_cast<double>(region.xmin), ym},
        {"middle", r.middle, cal.middle, true, static_cast<double>(r.split), ym},
        {"right", r.right, cal.right, true, static_cast<double>(region.xmax), ym},
        {"bottom", r.bottom, cal.bottom, false, xm, static_cast<double>(region.ymax)},
        {"top", r.top, cal.top, false, xm, static_cast<double>(region.ymin)},
    };
    // A field is usable only if it is filled, parses as a finite number and the region has area. A
    // field that is filled but not a number is counted as wrong even when there is no region.
    bool usable[5] = {};
    for (int i = 0; i < 5; ++i) {
        const Field& f = fields[i];
        if (!f.field.filled) continue;
        const std::optional<double> v = TryStrToFloat(f.field.text);
        if (!v || !std::isfinite(*v)) {
            wrong.push_back(std::string(f.name) + " '" + f.field.text + "' is no number");
            continue;
        }
        if (!r.region.HasArea()) continue;
        f.value = *v;
        usable[i] = true;
        // When the axis is not two-piece, the middle value is still stored and marked usable but
        // never compared, and the x sweep below does not need it.
        if (i == 1 && !r.ir) continue;  // the middle value counts only for a two-piece axis
        const double t = f.isX ? at.X(f.x, f.y) : at.Y(f.x, f.y);
        const double e = f.isX ? truth.XError(*v, t) : truth.YError(*v, t);
        // Written as a negation so that an error of NaN also counts as wrong.
        if (!(e <= 0.01))
            wrong.push_back(std::string(f.name) + " " + f.field.text +
                            Format(" (truth %.6g, %.1f %% off)", t, 100 * e));
    }

    // An axis with every field it needs filled, across the frame as the program converts.
    if (usable[0] && usable[2] && (!r.ir || usable[1]))
        for (int k = 0; k <= 4; ++k) {
            // Five columns at the region's quarters: a region from 100 to 900 gives 100, 300, 500,
            // 700 and 900. Only the first column that reads wrong is reported.
            const double x = region.xmin + k * (region.xmax - region.xmin) / 4.0;
            const double v = test::CalibratedX(cal, x), t = at.X(x, ym);
            if (!(truth.XError(v, t) <= 0.01)) {
                wrong.push_back(Format("X at column %.0f reads %.6g", x, v) +
                                Format(" (truth %.6g)", t, 0));
                break;
            }
        }
    if (usable[3] && usable[4])
        for (int k = 0; k <= 4; ++k) {
            // The same sweep for rows, with the truth read at the region's horizontal middle.
            const double y = region.ymin + k * (region.ymax - region.ymin) / 4.0;
            const double v = test::CalibratedY(cal, y), t = at.Y(xm, y);
            if (!(truth.YError(v, t) <= 0.01)) {
                wrong.push_back(Format("Y at row %.0f reads %.6g", y, v) +
                                Format(" (truth %.6g)", t, 0));
                break;
            }
        }

    // The colour a batch run takes must trace a curve: most of the frame's pixels of that
    // colour lie on one. Its value alone says little, since a thin or blurred black line is
    // grey at its most frequent and a light grid is grey too.
    if (r.colour >= 0 && r.colour < static_cast<int>(r.colours.size())) {
        // A negative index, or one past the list, skips this check; CheckConsistent already
        // rejects a complete result without a valid colour.
        const std::uint32_t c = r.colours[static_cast<std::size_t>(r.colour)].colour;
        const double share = ShareOnCurves(chart, plan, c);
        if (share < 0.5) {
            char text[96];
            // The colour is printed as six hex digits, zero-padded.
            std::snprintf(text, sizeof text, "colour %06X: %.0f %% of its pixels on a curve",
                          static_cast<unsigned>(c), 100 * share);
            wrong.push_back(text);
        }
    }

    Verdict v;
    // Any problem at all makes the verdict Wrong, even for a complete result; the problems are
    // joined with "; ".
    if (!wrong.empty()) {
        v.outcome = Outcome::Wrong;
        for (const std::string& w : wrong) v.detail += (v.detail.empty() ? "" : "; ") + w;
    } else if (r.Complete()) {
        v.outcome = Outcome::Full;
        // A full result gets a detail only when it was levelled, giving the angle it took on.
        if (r.levelling) v.detail = Format("levelled %.2f deg", at.levelledDegrees(), 0);
    } else {
        v.outcome = Outcome::Abstain;
        v.detail = r.NeedsAPerson();
    }
    return v;
}

AutoResult RunSetUp(const Image& picture) {
    AutoOptions options;
    // Levelling is switched on here, so slanted charts can be straightened before they are read;
    // pictures that are not charts go through the same options.
    options.level = true;
    return AutoSetup(picture, Reader(), options);
}

// Every chart in the table: no field may be filled wrongly, and nearly all must be set up
// completely. The table of outcomes is printed whatever happens, so a change that trades
// one chart for another shows.
TEST(AutoCharts, SetsUpPrintedChartsOrLeavesThemToAPerson) {
    // The table has 54 cases, and each one is drawn, saved if asked, set up and judged in turn.
    const std::size_t n = std::size(kCases);
    int full = 0, abstain = 0, wrongs = 0;
    std::string table, failures;
    for (std::size_t i = 0; i < n; ++i) {
        const Case& c = kCases[i];
        const ChartPlan plan = PlanOf(c, static_cast<std::uint32_t>(i + 1));
        const Chart chart = test::MakeChart(plan);
        Keep(c.name, chart.picture);
        const Verdict v = Judge(RunSetUp(chart.picture), chart, plan);
        (v.outcome == Outcome::Full ? full : v.outcome == Outcome::Abstain ? abstain : wrongs)++;
        char line[160];
        std::snprintf(line, sizeof line, "  %-34s %-8s ", c.name, Name(v.outcome));
        table += line + v.detail + "\n";
        if (v.outcome == Outcome::Wrong) failures += std::string(c.name) + ": " + v.detail + "\n";
    }
    std::printf("%s  full %d, left to a person %d, wrong %d of %zu charts\n", table.c_str(), full,
                abstain, wrongs, n);
    EXPECT_EQ(wrongs, 0) << failures;
    // Compared in whole numbers: 95 % of the table's 54 cases is 51.3, so at least 52 must be
    // full, which leaves room for at most two abstentions when none are wrong.
    EXPECT_GE(full * 100, static_cast<int>(95 * n))
        << "only " << full << " of " << n << " charts set up completely";
}

// --- Pictures that are not charts a reader could set up.

struct NotAChart {
    const char* name;
    Image (*make)();
};

// A fixed seed of 99 gives every picture drawn from Plain the same curve, whatever the change.
Image Drawn(void (*change)(ChartPlan&)) {
    ChartPlan s = Plain();
    s.seed = 99;
    change(s);
    return test::MakeChart(s).picture;
}

// Besides pictures with no chart at all, these are charts missing a frame or numeric labels:
// labels that are words or written in other scripts must not be read as values.
const NotAChart kNotCharts[] = {
    {"empty", [] { return Image(); }},
    {"one_pixel",
     [] {
         Image i(1, 1);
         i.fill(255, 255, 255);
         return i;
     }},
    {"blank_page",
     [] {
         Image i(800, 600);
         i.fill(255, 255, 255);
         return i;
     }},
    {"photo_like", [] { return test::MakePhotoLike(1024, 768, 5); }},
    {"no_frame", [] { return Drawn([](ChartPlan& s) { s.drawFrame = false; }); }},
    {"no_text", [] { return Drawn([](ChartPlan& s) { s.drawLabels = false; }); }},
    {"words_not_numbers",
     [] {
         return Drawn([](ChartPlan& s) {
             s.x.words = {"none", "low", "medium", "high", "very high", "most"};
             s.y.words = {"nil", "few", "some", "many", "lots", "all"};
         });
     }},
    {"japanese_numerals",
     [] {
         return Drawn([](ChartPlan& s) {
             s.font = "IPAGothic";
             s.x.words = {"\u96f6",       "\u4e8c\u5341", "\u56db\u5341",
                          "\u516d\u5341", "\u516b\u5341", "\u767e"};
             s.y.words = {"\u96f6",       "\u5341",       "\u4e8c\u5341",
                          "\u4e09\u5341", "\u56db\u5341", "\u4e94\u5341"};
             s.x.title = "\u6642\u9593";
             s.y.title = "\u4fe1\u53f7";
         });
     }},
    {"cyrillic_words",
     [] {
         return Drawn([](ChartPlan& s) {
             s.x.words = {"\u043d\u0443\u043b\u044c",
                          "\u043c\u0430\u043b\u043e",
                          "\u0441\u0440\u0435\u0434\u043d\u0435",
                          "\u043c\u043d\u043e\u0433\u043e",
                          "\u0432\u0441\u0451",
                          "\u043a\u043e\u043d\u0435\u0446"};
             s.y.words = {"\u043d\u0438\u0437", "\u0440\u044f\u0434", "\u0432\u0435\u0440\u0445",
                          "\u043f\u0438\u043a", "\u0434\u043d\u043e", "\u043a\u0440\u0430\u0439"};
             s.x.title = "\u0412\u0440\u0435\u043c\u044f";
             s.y.title = "\u0421\u0438\u0433\u043d\u0430\u043b";
         });
     }},
};

// gtest calls this to show a parameter by its name instead of dumping its bytes.
void PrintTo(const NotAChart& c, std::ostream* os) { *os << c.name; }

class NotAChartTest : public ::testing::TestWithParam<NotAChart> {};

TEST_P(NotAChartTest, LeavesEveryFieldToAPerson) {
    // Each call to make() builds its picture anew.
    const Image picture = GetParam().make();
    Keep(std::string("not_a_chart_") + GetParam().name, picture);
    const AutoResult r = RunSetUp(picture);
    std::vector<std::string> wrong;
    CheckConsistent(r, wrong);
    // Each inconsistency is reported as a separate failure, and the checks below still run.
    for (const std::string& w : wrong) ADD_FAILURE() << w;
    EXPECT_FALSE(r.Complete());
    EXPECT_FALSE(r.NeedsAPerson().empty());
    EXPECT_FALSE(AnyFilled(r)) << "left '" << r.left.text << "' right '" << r.right.text
                               << "' bottom '" << r.bottom.text << "' top '" << r.top.text << "'";
}

// The generated names become part of the test names, so each must be made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Pictures, NotAChartTest, ::testing::ValuesIn(kNotCharts),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The charts themselves: the truth must describe the picture drawn, through the slant,
// or every verdict above would be measured against the wrong thing.

struct DrawnCase {
    const char* name;
    ChartPlan (*base)();
    void (*change)(ChartPlan&);
};

// Unlike kCases, no seed is applied here, so each chart is drawn with the seed its plan already
// carries.
const DrawnCase kDrawn[] = {
    {"box", Plain, [](ChartPlan&) {}},
    {"box_slanted_2", Plain, [](ChartPlan& s) { s.slantDegrees = 2; }},
    {"spines_slanted_minus_1_5", Matplotlib, [](ChartPlan& s) { s.slantDegrees = -1.5; }},
    {"ir_outward_ticks", test::IrChart, [](ChartPlan&) {}},
    {"log_y", LogY, [](ChartPlan& s) { s.slantDegrees = 0.8; }},
};

void PrintTo(const DrawnCase& c, std::ostream* os) { *os << c.name; }

class ChartMakerTest : public ::testing::TestWithParam<DrawnCase> {};

// Off the picture counts as white, so a position outside it never reads as ink.
int Luma(const Image& picture, double x, double y) {
    const int c = static_cast<int>(std::lround(x)), r = static_cast<int>(std::lround(y));
    if (c < 0 || r < 0 || c >= picture.width() || r >= picture.height()) return 255;
    const std::uint8_t* p = picture.row(r) + 3 * c;
    // The weights add up to 256, so the shift divides by it. Bytes are blue, green, red: pure red
    // (0, 0, 255) gives 77 * 255 / 256, which is 76.
    return (p[0] * 29 + p[1] * 150 + p[2] * 77) >> 8;
}

// The darkest pixel within a pixel of the point: lines of one pixel drawn at fractional
// positions and turned spread their ink over two.
int DarkestNear(const Image& picture, double x, double y) {
    int darkest = 255;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) darkest = std::min(darkest, Luma(picture, x + dx, y + dy));
    return darkest;
}

TEST_P(ChartMakerTest, TruthLiesOnTheInkDrawn) {
    ChartPlan plan = GetParam().base();
    GetParam().change(plan);
    // Frame lines of width 2 and a thick red curve make sure the frame's ink and the curve are
    // each found, and that they can be told apart by colour.
    plan.lineWidth = 2;
    plan.curves[0].colour = MakeColour(220, 0, 0);
    plan.curves[0].width = 3;
    const Chart chart = test::MakeChart(plan);
    const ChartTruth& t = chart.truth;
    Keep(std::string("maker_") + GetParam().name, chart.picture);
    const auto inkAt = [&](double x, double y) {
        double px, py;
        t.ToPicture(x, y, px, py);
        return DarkestNear(chart.picture, px, py);
    };
    // Nineteen points at 5 % steps along each side, k = 1 to 19, which keeps the corners out.
    for (int k = 1; k < 20; ++k) {
        const double f = k / 20.0;
        const double row = t.top + f * (t.bottom - t.top), col = t.left + f * (t.right - t.left);
        EXPECT_LT(inkAt(t.left, row), 100) << "left side, row " << row;
        EXPECT_LT(inkAt(col, t.bottom), 100) << "bottom side, column " << col;
        // The curve, where the truth says it is: red, not black.
        const double x = t.XAt(col), y = test::CurveValue(plan, 0, x);
        double px, py;
        t.ToPicture(col, t.RowOf(y), px, py);
        // The curve pixel is read exactly at its rounded position, with no search around it, and
        // must be strongly red and low in green, which a black frame or grid line is not.
        const std::uint8_t* p = chart.picture.row(static_cast<int>(std::lround(py))) +
                                3 * static_cast<int>(std::lround(px));
        EXPECT_GT(p[2], 150) << "curve at column " << col;
        EXPECT_LT(p[1], 110) << "curve at column " << col;
    }
    // The values at the frame's sides and the labelled ticks' positions.
    EXPECT_DOUBLE_EQ(t.XAt(t.left), plan.x.from);
    EXPECT_NEAR(t.XAt(t.right), plan.x.to, 1e-9 * std::fabs(plan.x.to));
    EXPECT_DOUBLE_EQ(t.YAt(t.bottom), plan.y.from);
    EXPECT_NEAR(t.YAt(t.top), plan.y.to, 1e-9 * std::fabs(plan.y.to));
    // Only the two-piece x axis has a break column to check.
    if (plan.x.scale == Scale::TwoPiece) {
        EXPECT_NEAR(t.XAt(t.breakColumn), plan.x.breakValue, 1e-9);
        // Outward ticks below the bottom side at the labelled values, half as far apart per
        // unit before the break as after it.
        for (double v : {4000.0, 3000.0, 2000.0, 1000.0, 600.0})
            EXPECT_LT(inkAt(t.ColumnOf(v), t.bottom + 4), 100) << "tick at " << v;
        // A ratio of 2: a thousand units after the break take twice as many columns as a thousand
        // before it.
        EXPECT_NEAR((t.ColumnOf(1000) - t.ColumnOf(2000)) / (t.ColumnOf(2000) - t.ColumnOf(3000)),
                    2, 1e-9);
    }
}

// As above, the case names become the test names.
INSTANTIATE_TEST_SUITE_P(Charts, ChartMakerTest, ::testing::ValuesIn(kDrawn),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vq

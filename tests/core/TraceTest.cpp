// Curve tracing: the runs gathered from the picture, the curve chosen among them, the
// points read from it, and its accuracy on synthetic scanned spectra beside the first-run
// rule's.
#include "digitise/Trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "TraceCharts.h"
#include "common/Messages.h"
#include "common/Settings.h"
#include "digitise/Calibration.h"
#include "digitise/Scan.h"
#include "digitise/ScanSettings.h"

namespace vq {
namespace {

// Components are plain ints, so test colours can be built by adding offsets to kInk's components;
// Put narrows them to bytes.
struct Rgb {
    int r, g, b;
};
// Paper lies about 344 from kInk (230, 208, 150 apart per component), far past the default
// tolerance of 100, so paper never joins a run at that tolerance.
constexpr Rgb kPaper{250, 248, 240};
// Distinct components, so a channel read in the wrong place shows.
constexpr Rgb kInk{20, 40, 90};

// Writes one pixel and silently ignores positions off the image, so drawings may run past its
// edges. The bytes go blue, green, red, and Paper's fill passes its components in the same order.
void Put(Image& img, int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return;
    std::uint8_t* p = img.row(y) + 3 * x;
    p[0] = static_cast<std::uint8_t>(c.b);
    p[1] = static_cast<std::uint8_t>(c.g);
    p[2] = static_cast<std::uint8_t>(c.r);
}

Image Paper(int w, int h) {
    Image img(w, h);
    img.fill(kPaper.b, kPaper.g, kPaper.r);
    return img;
}

// A wavy curve, one row per column unless thicker, every column 8-connected to the next.
int Wave(int c) { return 30 + static_cast<int>(std::lround(9 * std::sin(c / 11.0))); }

// Each column c gets thick ink rows downward from row(c), so the line's middle is row(c) + thick /
// 2 in continuous rows. With thick 2 that is Wave(c) + 1, the value several tests expect.
void DrawCurve(Image& img, int x0, int x1, int thick, int (*row)(int) = Wave) {
    for (int c = x0; c < x1; ++c)
        for (int k = 0; k < thick; ++k) Put(img, c, row(c) + k, kInk);
}

// What a scan produced: the recorded points in order, and how many times the scan announced a
// sampled column, whether or not that column gave a point.
struct Traced {
    std::vector<ScanPoint> points;
    int columns = 0;  // sampled columns visited
};

// Builds a setup that looks for kInk over region with divisions sampled columns and the given
// method; part and the other fields keep their defaults.
ScanSetup MakeSetup(const ScanRegion& region, int divisions, ScanMethod method, double tolerance = 100) {
    ScanSetup s;
    s.layout.region = region;
    s.red = kInk.r;
    s.green = kInk.g;
    s.blue = kInk.b;
    s.tolerance = tolerance;
    s.divisions = divisions;
    s.method = method;
    // X is the column position and Y the row position, so points read back directly.
    s.layout.axes = AxisValues{static_cast<double>(region.xmin), static_cast<double>(region.xmax),
                               static_cast<double>(region.ymax), static_cast<double>(region.ymin)};
    return s;
}

// Calls RunScan with callbacks that count columns, collect each recorded point and answer every
// settings request with default point settings except the recognition position; no pump is set.
Traced Scan(const Image& img, const ScanSetup& setup,
            RecognitionPosition position = RecognitionPosition::Middle) {
    Traced t;
    ScanCallbacks cb;
    cb.beforeColumn = [&t] { ++t.columns; };
    cb.settings = [position] {
        PointSettings now;
        now.position = position;
        return now;
    };
    cb.record = [&t](const ScanPoint& p) { t.points.push_back(p); };
    RunScan(img, setup, cb);
    return t;
}

// The traced row of pixel column c, or NaN where the trace gives no point.
double RowAt(const Traced& t, int c) {
    // Exact comparison works because points sit at column centres c + 0.5, which a double holds
    // exactly; the first match wins.
    for (const ScanPoint& p : t.points)
        if (p.x == c + 0.5) return p.yr;
    return std::numeric_limits<double>::quiet_NaN();
}

// --- The runs ------------------------------------------------------------------------

void ExpectSameRuns(const ColumnRuns& a, const ColumnRuns& b) {
    // Areas, first and every run must agree. The float weight and moment are compared byte for
    // byte, so the fast gathering must reproduce the reference's arithmetic exactly, not merely to
    // within rounding.
    EXPECT_EQ(a.area.xmin, b.area.xmin);
    EXPECT_EQ(a.area.xmax, b.area.xmax);
    EXPECT_EQ(a.area.ymin, b.area.ymin);
    EXPECT_EQ(a.area.ymax, b.area.ymax);
    ASSERT_EQ(a.first, b.first);
    // ASSERT on the size so the loop below cannot index past the shorter list.
    ASSERT_EQ(a.runs.size(), b.runs.size());
    for (std::size_t i = 0; i < a.runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.runs[i].top, b.runs[i].top);
        EXPECT_EQ(a.runs[i].bottom, b.runs[i].bottom);
        EXPECT_EQ(std::memcmp(&a.runs[i].weight, &b.runs[i].weight, sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(&a.runs[i].moment, &b.runs[i].moment, sizeof(float)), 0);
    }
}

// Pixels scattered about the graph colour, many exactly at whole distances, so runs start
// and end everywhere and the tolerance's own distance occurs.
Image Speckled(int w, int h, std::uint32_t seed) {
    Image img(w, h);
    // A xorshift generator (shifts 13, 17, 5) whose state is derived from the seed, so the same
    // seed always gives the same picture.
    std::uint32_t s = seed * 2654435761u + 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            // Each pixel is paper, ink, or one of two colours at distance exactly 100: (100, 0, 0)
            // off, and (60, 80, 0) off, since 60² + 80² = 100².
            const int pick = static_cast<int>(s % 4);
            Rgb c = kPaper;
            if (pick == 1) c = kInk;
            if (pick == 2) c = Rgb{kInk.r + 100, kInk.g, kInk.b};       // exactly 100 away
            if (pick == 3) c = Rgb{kInk.r + 60, kInk.g + 80, kInk.b};  // exactly 100 away
            // About one pixel in five is then overwritten with random red and green and ink's own
            // blue of 90, giving distances over a wide range, fractional ones included.
            if ((s >> 8) % 5 == 0) c = Rgb{static_cast<int>((s >> 12) & 255), static_cast<int>((s >> 20) & 255), 90};
            Put(img, x, y, c);
        }
    return img;
}

// CollectRuns must give exactly the runs of CollectRunsReference on every case: widths around five
// and six columns, areas clipped or wholly off the picture, an empty row range, and tolerances
// that are zero, negative, NaN, fractional, huge, and either side of 256.
TEST(TraceRuns, RowByRowGatheringMatchesTheColumnWalk) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        int w, h;
        ScanRegion area;
        double tolerance;
    };
    const std::vector<Case> cases = {
        {"one column", 1, 9, {0, 1, 0, 9}, 100},
        {"two columns, one row", 2, 1, {0, 2, 0, 1}, 100},
        {"three by two", 3, 2, {0, 3, 0, 2}, 100},
        {"five columns: no full block of five with a sixth", 5, 7, {0, 5, 0, 7}, 100},
        {"six columns: one block and a tail", 6, 3, {0, 6, 0, 3}, 100},
        {"eleven columns", 11, 17, {0, 11, 0, 17}, 100},
        {"wide", 97, 31, {0, 97, 0, 31}, 100},
        {"area partly outside the picture", 23, 19, {-7, 40, -3, 25}, 100},
        {"area inside, odd offsets", 40, 30, {3, 34, 5, 29}, 100},
        {"area wholly right of the picture", 10, 10, {12, 20, 0, 10}, 100},
        {"area wholly below the picture", 10, 10, {0, 10, 11, 30}, 100},
        {"area without rows", 10, 10, {0, 10, 4, 4}, 100},
        {"tolerance 0 matches nothing", 17, 9, {0, 17, 0, 9}, 0},
        {"negative tolerance", 17, 9, {0, 17, 0, 9}, -5},
        {"NaN tolerance", 17, 9, {0, 17, 0, 9}, nan},
        {"fractional tolerance", 29, 13, {0, 29, 0, 13}, 99.5},
        {"tolerance past every distance", 29, 13, {0, 29, 0, 13}, 1e300},
        {"tolerance 255: the quick test still holds", 29, 13, {0, 29, 0, 13}, 255},
        {"tolerance 256: every pixel tested exactly", 29, 13, {0, 29, 0, 13}, 256},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Cases of the same size share a picture and differ only in tolerance or area.
        const Image img = Speckled(k.w, k.h, static_cast<std::uint32_t>(k.w * 131 + k.h));
        ColumnRuns fast, slow;
        CollectRuns(img, kInk.r, kInk.g, kInk.b, k.tolerance, k.area, fast);
        CollectRunsReference(img, kInk.r, kInk.g, kInk.b, k.tolerance, k.area, slow);
        ExpectSameRuns(fast, slow);
    }
    // A scanned chart: JPEG noise, anti-aliased lines, the turn's white corners.
    const test::TraceChart chart = test::MakeTraceChart(test::TraceChartStyles()[1]);
    ColumnRuns fast, slow;
    CollectRuns(chart.picture, chart.red, chart.green, chart.blue, chart.style.tolerance,
                chart.region, fast);
    CollectRunsReference(chart.picture, chart.red, chart.green, chart.blue,
                         chart.style.tolerance, chart.region, slow);
    ExpectSameRuns(fast, slow);
    // More than a thousand runs, so agreement on this chart is a comparison of substantial lists.
    EXPECT_GT(fast.runs.size(), 1000u);
}

TEST(TraceRuns, EveryRunOfAColumnWithItsWeightedCentre) {
    // Rows: paper, ink, 60 away, ink, paper, exactly 100 away (starts nothing), ink, exactly
    // 100 away (continues), paper, ink at the last row.
    const Rgb at60{kInk.r + 60, kInk.g, kInk.b};
    // 60² + 80² = 100², so this colour sits exactly at the tolerance.
    const Rgb at100{kInk.r + 60, kInk.g + 80, kInk.b};
    const std::vector<Rgb> column = {kPaper, kInk, at60, kInk, kPaper, at100, kInk, at100, kPaper, kInk};
    Image img(1, static_cast<int>(column.size()));
    for (int y = 0; y < img.height(); ++y) Put(img, 0, y, column[static_cast<std::size_t>(y)]);
    ColumnRuns runs;
    CollectRuns(img, kInk.r, kInk.g, kInk.b, 100, ScanRegion{0, 1, 0, img.height()}, runs);
    // Three runs: rows 1 to 3, rows 6 and 7, and row 9; bottom is one past a run's last row.
    ASSERT_EQ(runs.runs.size(), 3u);
    const TraceRun& a = runs.runs[0];
    EXPECT_EQ(a.top, 1);
    EXPECT_EQ(a.bottom, 4);
    // Weights 100, 40, 100 at offsets 0, 1, 2.
    EXPECT_FLOAT_EQ(a.weight, 240.0f);
    // The moment sums weight × offset: 40 × 1 + 100 × 2 = 240, so the weighted centre lies moment
    // / weight = 1 row below the top.
    EXPECT_FLOAT_EQ(a.moment, 240.0f);
    const TraceRun& b = runs.runs[1];
    EXPECT_EQ(b.top, 6);
    EXPECT_EQ(b.bottom, 8);
    // Ink at row 6 weighs 100 at offset 0. The pixel exactly 100 away keeps the run open but
    // weighs 100 − 100 = 0, so the moment stays 0.
    EXPECT_FLOAT_EQ(b.weight, 100.0f);
    EXPECT_FLOAT_EQ(b.moment, 0.0f);
    const TraceRun& c = runs.runs[2];
    EXPECT_EQ(c.top, 9);
    EXPECT_EQ(c.bottom, 10);  // still open at the last row
}

TEST(TraceRuns, AColumnKeepsItsFirstRunsUpToTheCap) {
    // Column 1 gets ink on every other row, making kMaxRunsPerColumn + 20 separate one-row runs;
    // columns 0 and 2 stay paper.
    Image img = Paper(3, 2 * kMaxRunsPerColumn + 40);
    for (int y = 0; y < img.height(); y += 2) Put(img, 1, y, kInk);
    ColumnRuns runs;
    CollectRuns(img, kInk.r, kInk.g, kInk.b, 100, ScanRegion{0, 3, 0, img.height()}, runs);
    // begin and end take the column's x. Exactly the cap is kept, and the runs kept are the
    // topmost, the last starting at row 2 × (cap − 1).
    ASSERT_EQ(runs.end(1) - runs.begin(1), kMaxRunsPerColumn);
    EXPECT_EQ(runs.begin(1)->top, 0);
    EXPECT_EQ((runs.end(1) - 1)->top, 2 * (kMaxRunsPerColumn - 1));
}

TEST(TraceRuns, TooManyRunsAreRefusedWithTheProgramsMessage) {
    // Every column full of one-row runs: more columns at the cap than the runs allowed.
    const int w = static_cast<int>(kMaxTraceRuns / kMaxRunsPerColumn) + 2;
    const int h = 2 * kMaxRunsPerColumn;
    Image img(w, h);
    // Rows are filled directly in the byte order Put uses: ink on even rows, paper on odd.
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = img.row(y);
        const Rgb c = y % 2 == 0 ? kInk : kPaper;
        for (int x = 0; x < w; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(c.b);
            row[3 * x + 1] = static_cast<std::uint8_t>(c.g);
            row[3 * x + 2] = static_cast<std::uint8_t>(c.r);
        }
    }
    ScanSetup setup = MakeSetup(ScanRegion{0, w, 0, h}, 500, ScanMethod::Trace);
    try {
        Scan(img, setup);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), msg::kTraceTooManyRuns);
    }
}

TEST(TraceRuns, ThePumpRunsWhileTheRegionIsReadAndMayStopIt) {
    Image img = Paper(600, 900);
    DrawCurve(img, 0, 600, 2);
    ScanSetup setup = MakeSetup(ScanRegion{0, 600, 0, 900}, 100, ScanMethod::Trace);
    int pumps = 0;
    ScanCallbacks cb;
    cb.pump = [&pumps] { ++pumps; };
    RunScan(img, setup, cb);
    // At least two pump calls on a 600 × 900 region, so the pump is called more than once while
    // the picture is read.
    EXPECT_GE(pumps, 2);
    int recorded = 0;
    cb.pump = [&pumps] {
        if (--pumps == 0) throw std::runtime_error("stopped");
    };
    cb.record = [&recorded](const ScanPoint&) { ++recorded; };
    // On the second run the pump throws on its second call. The error must come out of RunScan
    // with no point recorded, so the stop happens before any point is handed on.
    pumps = 2;
    EXPECT_THROW(RunScan(img, setup, cb), std::runtime_error);
    EXPECT_EQ(recorded, 0);
}

// --- Reading the curve -----------------------------------------------------------------

TEST(TraceScan, AOnePixelLineReadsExactlyAtTheColumnCentres) {
    // One ink row per column and 70 divisions over 70 columns, so each pixel column is sampled
    // once.
    Image img = Paper(70, 50);
    DrawCurve(img, 0, 70, 1);
    const ScanRegion region{0, 70, 0, 50};
    struct Case {
        RecognitionPosition position;
        double offset;  // from the line's row
    };
    // Top, middle and bottom read the ink pixel's upper edge, centre and lower edge in continuous
    // rows: Wave(c), Wave(c) + 0.5 and Wave(c) + 1.
    for (const Case& k : {Case{RecognitionPosition::Top, 0}, Case{RecognitionPosition::Middle, 0.5},
                          Case{RecognitionPosition::Bottom, 1}}) {
        SCOPED_TRACE(static_cast<int>(k.position));
        const Traced t = Scan(img, MakeSetup(region, 70, ScanMethod::Trace), k.position);
        ASSERT_EQ(t.points.size(), 70u);
        for (int c = 0; c < 70; ++c) {
            const ScanPoint& p = t.points[static_cast<std::size_t>(c)];
            EXPECT_EQ(p.x, c + 0.5);
            // X and Y equal x and yr because MakeSetup's axes map positions onto themselves.
            EXPECT_EQ(p.X, c + 0.5);
            EXPECT_EQ(p.yr, Wave(c) + k.offset) << c;
            EXPECT_EQ(p.Y, Wave(c) + k.offset) << c;
        }
    }
}

// Rows Wave, Wave + 1 and Wave + 2 weigh 40, 100 and 100. A moment of 0 + 100 + 200 = 300 over a
// weight of 240 puts the centre 1.25 rows below the top row, and half a row for the pixel's centre
// gives Wave(c) + 1.75.
TEST(TraceScan, TheMiddleWeighsEachPixelByItsClosenessToTheColour) {
    Image img = Paper(60, 50);
    DrawCurve(img, 0, 60, 3);
    // The top row of the line lighter: 60 away, so it weighs 40 against the others' 100.
    for (int c = 0; c < 60; ++c) Put(img, c, Wave(c), Rgb{kInk.r + 60, kInk.g, kInk.b});
    const Traced t = Scan(img, MakeSetup(ScanRegion{0, 60, 0, 50}, 60, ScanMethod::Trace));
    ASSERT_EQ(t.points.size(), 60u);
    for (int c = 0; c < 60; ++c)
        EXPECT_DOUBLE_EQ(t.points[static_cast<std::size_t>(c)].yr, Wave(c) + 0.5 + 300.0 / 240.0) << c;
}

// A picture with the curve, and the same with things around it that are not the curve.
struct Clutter {
    // A named drawing applied to a copy of the clean curve's picture.
    const char* name;
    void (*draw)(Image&);
};

// Two-pixel specks seven to nine rows above the curve at scattered columns. One pixel sits below
// it at column 45, leaving four paper rows between it and the two-row curve.
void Specks(Image& img) {
    for (int c : {5, 17, 33, 34, 61, 88, 101, 130})
        for (int k = 0; k < 2; ++k) Put(img, c + k, Wave(c) - 7 - (c % 3), kInk);
    Put(img, 45, Wave(45) + 6, kInk);
}

void LabelAbove(Image& img) {
    // A "7" beside a band, clear of the curve: a bar and a slanted stroke.
    const int x0 = 60, y0 = Wave(62) - 17;
    // The bar of the 7, seventeen rows above the curve's row at column 62.
    for (int x = x0; x < x0 + 7; ++x) Put(img, x, y0, kInk);
    // The stroke moves one column left every two rows, from column 66 to column 62.
    for (int k = 0; k < 9; ++k) Put(img, x0 + 6 - k / 2, y0 + 1 + k, kInk);
    // and a "1" further on.
    for (int k = 0; k < 9; ++k) Put(img, 95, Wave(95) - 14 + k, kInk);
}

void PenMark(Image& img) {
    // Twelve pixels from column 110, starting eight rows below the curve there and sinking one row
    // every three columns.
    for (int k = 0; k < 12; ++k) Put(img, 110 + k, Wave(110) + 8 + k / 3, kInk);
}

TEST(TraceScan, SpecksLabelsAndMarksBesideTheCurveGiveNoPoints) {
    Image clean = Paper(140, 60);
    DrawCurve(clean, 0, 140, 2);
    const ScanRegion region{0, 140, 0, 60};
    // The clean picture's trace is the reference that each cluttered copy must reproduce exactly.
    const Traced expected = Scan(clean, MakeSetup(region, 140, ScanMethod::Trace));
    ASSERT_EQ(expected.points.size(), 140u);
    for (const Clutter& k : {Clutter{"specks", Specks}, Clutter{"labels", LabelAbove},
                             Clutter{"a pen mark", PenMark}}) {
        SCOPED_TRACE(k.name);
        Image img = clean;
        k.draw(img);
        const Traced t = Scan(img, MakeSetup(region, 140, ScanMethod::Trace));
        ASSERT_EQ(t.points.size(), expected.points.size());
        for (std::size_t i = 0; i < t.points.size(); ++i) {
            EXPECT_EQ(t.points[i].x, expected.points[i].x);
            EXPECT_EQ(t.points[i].yr, expected.points[i].yr) << "column " << i;
        }
    }
    // The first-run rule reads the specks above the curve.
    Image img = clean;
    Specks(img);
    // Column 17's speck lies above the curve, so the first-run rule takes it where tracing did
    // not.
    const Traced first = Scan(img, MakeSetup(region, 140, ScanMethod::FirstRun));
    EXPECT_LT(first.points[17].yr, Wave(17));
}

TEST(TraceScan, WhereAColumnHoldsSeveralRunsOfTheCurveContinuityChooses) {
    // A stroke branches off the curve and ends: in its columns the curve's piece has two
    // runs, and the one the curve continues through is taken.
    Image img = Paper(90, 60);
    // A one-pixel line, so the middle of each curve pixel is Wave(c) + 0.5.
    DrawCurve(img, 0, 90, 1);
    // Up and away from the curve where the curve itself goes down.
    for (int k = 1; k <= 12; ++k) Put(img, 5 + k, Wave(5) - k, kInk);
    const Traced t = Scan(img, MakeSetup(ScanRegion{0, 90, 0, 60}, 90, ScanMethod::Trace));
    ASSERT_EQ(t.points.size(), 90u);
    // Every column, the stroke's included, must give the curve's own row.
    for (int c = 0; c < 90; ++c) EXPECT_EQ(RowAt(t, c), Wave(c) + 0.5) << c;
}

TEST(TraceScan, AColumnWithoutACurveRunGivesNoPoint) {
    Image img = Paper(120, 60);
    DrawCurve(img, 0, 50, 2);
    DrawCurve(img, 58, 120, 2);  // a gap of eight columns, then the curve again
    Put(img, 53, 5, kInk);       // and a speck in the gap, far from the curve
    Put(img, 54, 5, kInk);
    Put(img, 55, 5, kInk);
    const Traced t = Scan(img, MakeSetup(ScanRegion{0, 120, 0, 60}, 120, ScanMethod::Trace));
    // The gap's columns still count as visited, but only the 112 columns with curve ink give
    // points; the lone speck is not taken for the curve.
    EXPECT_EQ(t.columns, 120);
    EXPECT_EQ(t.points.size(), 112u);
    for (int c = 0; c < 120; ++c) {
        if (c >= 50 && c < 58)
            EXPECT_TRUE(std::isnan(RowAt(t, c))) << c;
        else
            EXPECT_EQ(RowAt(t, c), Wave(c) + 1.0) << c;
    }
}

TEST(TraceScan, RuledLinesInTheCurvesColourGiveNoPoints) {
    struct Case {
        const char* name;
        int margin;  // the region this far outside the frame
        bool grid;   // a horizontal grid line across, crossing the curve
    };
    for (const Case& k : {Case{"frame on the region's edges", 0, false},
                          Case{"frame inside the region", 3, false},
                          Case{"grid line across the curve", 0, true}}) {
        SCOPED_TRACE(k.name);
        Image img = Paper(140, 80);
        // The frame lines lie on these columns and rows. The curve runs from the left line to the
        // right line, so it touches both.
        const int left = 10, right = 130, top = 8, bottom = 62;  // the frame's columns and rows
        for (int x = left; x <= right; ++x) {
            Put(img, x, top, kInk);
            Put(img, x, bottom, kInk);
        }
        for (int y = top; y <= bottom; ++y) {
            Put(img, left, y, kInk);
            Put(img, right, y, kInk);
        }
        const int gridRow = 30;
        if (k.grid)
            for (int x = left; x <= right; ++x) Put(img, x, gridRow, kInk);
        DrawCurve(img, left, right + 1, 2);  // from frame line to frame line
        // xmax and ymax are one past the last column and row, so with margin 0 the frame lines are
        // the region's outermost pixels.
        const ScanRegion region{left - k.margin, right + 1 + k.margin, top - k.margin,
                                bottom + 1 + k.margin};
        const int n = region.xmax - region.xmin;
        const Traced t = Scan(img, MakeSetup(region, n, ScanMethod::Trace));
        for (int c = region.xmin; c < region.xmax; ++c) {
            const double row = RowAt(t, c);
            // The frame's own columns are ink from top to bottom, and the margin columns hold no
            // ink; neither may give a point.
            if (c <= left || c >= right) {
                EXPECT_TRUE(std::isnan(row)) << c;
            } else if (k.grid && std::abs(Wave(c) + 1 - (gridRow + 0.5)) < 4) {
                // Where the curve meets the line the two share their pixels.
                if (!std::isnan(row)) {
                    EXPECT_NEAR(row, Wave(c) + 1, 2) << c;
                }
            } else {
                EXPECT_EQ(row, Wave(c) + 1.0) << c;
            }
        }
        // The columns strictly between the frame lines number right − left − 1 = 119, and the grid
        // crossing may cost up to 12 of them.
        EXPECT_GE(t.points.size(), static_cast<std::size_t>(right - left - 1 - (k.grid ? 12 : 0)));
        // The first-run rule reads the frame's top line.
        const Traced first = Scan(img, MakeSetup(region, n, ScanMethod::FirstRun));
        if (k.margin == 0) {
            // With 121 divisions every column from 10 gives a first-run point, so index 50 is
            // column 60. Its first run is the one-row top line, whose middle is 8 + 0.5.
            EXPECT_EQ(first.points[50].yr, top + 0.5);
        }
    }
}

TEST(TraceScan, APartTracesOnlyItsRowsAndColumns) {
    Image img = Paper(160, 90);
    DrawCurve(img, 0, 160, 2);
    // A second, longer line lower down, which the part's rows leave out.
    for (int x = 0; x < 160; ++x)
        for (int k = 0; k < 3; ++k) Put(img, x, 70 + (x / 9) % 4 + k, kInk);
    const ScanRegion region{0, 160, 0, 90};
    ScanSetup setup = MakeSetup(region, 80, ScanMethod::Trace);
    // Only columns 41 to 100 and rows 0 to 49 are traced; the lower line, on rows 70 to 75, lies
    // outside them.
    setup.part = ScanRegion{41, 101, 0, 50};
    const Traced t = Scan(img, setup);
    ASSERT_EQ(t.columns, 30);  // every second column in 41..100: 42, 44, ..., 100
    ASSERT_EQ(t.points.size(), 30u);
    for (const ScanPoint& p : t.points) {
        const int c = static_cast<int>(p.x);
        EXPECT_GE(c, 41);
        EXPECT_LT(c, 101);
        EXPECT_EQ(p.yr, Wave(c) + 1.0);
        // Converted with the whole region: X is the column position.
        EXPECT_EQ(p.X, c + 0.5);
    }
}

TEST(TraceScan, PointsSitAtTheirColumnsCentreOnEveryAxis) {
    Image img = Paper(80, 50);
    DrawCurve(img, 0, 80, 1);
    const ScanRegion region{0, 80, 0, 50};
    struct Case {
        const char* name;
        AxisValues axes;
        bool ir;
    };
    AxisValues logX{10, 1000, 0, 1};
    logX.xlog = true;
    AxisValues logY{0, 1, 1, 100};
    logY.ylog = true;
    for (const Case& k : {Case{"linear", AxisValues{4000, 400, 0, 100}, false},
                          Case{"logarithmic X", logX, false}, Case{"logarithmic Y", logY, false},
                          Case{"IR, two pieces", AxisValues{4000, 400, 0, 100}, true}}) {
        SCOPED_TRACE(k.name);
        ScanSetup setup = MakeSetup(region, 80, ScanMethod::Trace);
        setup.layout.axes = k.axes;
        setup.layout.split = 30;
        // The expected values come from a layout with the same region, axes, IR flag, middle 2000
        // and split 30 that the settings report. The check is that each point sits at its column's
        // centre and the curve pixel's middle, converted the same way.
        AxisLayout layout{region, k.axes, k.ir, 2000, 30};
        Traced t;
        ScanCallbacks cb;
        cb.settings = [&k] {
            PointSettings now;
            now.ir = k.ir;
            now.middle = 2000;
            now.splitNow = 30;
            return now;
        };
        cb.record = [&t](const ScanPoint& p) { t.points.push_back(p); };
        RunScan(img, setup, cb);
        ASSERT_EQ(t.points.size(), 80u);
        for (int c = 0; c < 80; ++c) {
            const ScanPoint& p = t.points[static_cast<std::size_t>(c)];
            EXPECT_DOUBLE_EQ(p.X, layout.XAt(c + 0.5)) << c;
            EXPECT_DOUBLE_EQ(p.Y, layout.YAt(Wave(c) + 0.5)) << c;
        }
    }
}

TEST(TraceScan, MoreDivisionsThanColumnsGiveOnePointPerColumn) {
    Image img = Paper(50, 50);
    DrawCurve(img, 0, 50, 1);
    // 175 divisions over 50 columns step 50 / 175 of a column, so each column is visited three or
    // four times yet gives just one point.
    const Traced t = Scan(img, MakeSetup(ScanRegion{0, 50, 0, 50}, 175, ScanMethod::Trace));
    EXPECT_EQ(t.columns, 175);
    ASSERT_EQ(t.points.size(), 50u);
    for (int c = 0; c < 50; ++c) EXPECT_EQ(t.points[static_cast<std::size_t>(c)].x, c + 0.5);
}

TEST(TraceScan, OddRegionsAndTolerancesGiveNoPointsAndNoFailure) {
    Image img = Paper(40, 50);
    DrawCurve(img, 0, 40, 2);
    struct Case {
        const char* name;
        ScanRegion region;
        double tolerance;
        std::size_t points;
    };
    const std::vector<Case> cases = {
        {"no width", {10, 10, 0, 50}, 100, 0},
        {"no height", {0, 40, 12, 12}, 100, 0},
        {"wholly outside the picture", {100, 200, 100, 200}, 100, 0},
        {"left of and above the picture", {-300, -10, -300, -10}, 100, 0},
        {"tolerance 0", {0, 40, 0, 50}, 0, 0},
        {"NaN tolerance", {0, 40, 0, 50}, std::numeric_limits<double>::quiet_NaN(), 0},
        {"half outside: points only over the picture", {-40, 40, -10, 70}, 100, 40},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // 80 divisions: over the half-outside region's 80 columns that is one per column, and only
        // the 40 over the picture give points.
        const Traced t = Scan(img, MakeSetup(k.region, 80, ScanMethod::Trace, k.tolerance));
        EXPECT_EQ(t.points.size(), k.points);
    }
}

// --- The first-run rule stays as it is ---------------------------------------------------

TEST(TraceScan, TheFirstRunRuleIsUnchanged) {
    // The rule as stated, one pixel at a time with the square root, against the scan on a
    // scanned chart with specks and labels, where the two methods part.
    const test::TraceChart chart = test::MakeTraceChart(test::TraceChartStyles()[2]);
    // Uses the chart's own colour and tolerance, with axes unlike the pixel positions, so the
    // converted X and Y are compared as well.
    ScanSetup setup = MakeSetup(chart.region, 700, ScanMethod::FirstRun, chart.style.tolerance);
    setup.red = chart.red;
    setup.green = chart.green;
    setup.blue = chart.blue;
    setup.layout.axes = AxisValues{4000, 400, 0, 100};
    const Traced t = Scan(chart.picture, setup);
    std::vector<ScanPoint> expected;
    const ScanRegion& r = chart.region;
    // x advances by repeated addition of width / 700 for at most 700 columns, and the scan's
    // points must match these x values exactly.
    const double step = static_cast<double>(r.xmax - r.xmin) / 700;
    int visited = 0;
    for (double x = r.xmin; x < r.xmax && visited < 700; x += step, ++visited) {
        const int c = static_cast<int>(x);
        bool started = false;
        // bottom stays ymax when the run reaches the region's last row.
        int top = 0, bottom = r.ymax;
        for (int y = r.ymin; y < r.ymax; ++y) {
            const std::uint8_t* p = chart.picture.row(y) + 3 * c;
            const double d = std::sqrt(std::pow(p[2] - chart.red, 2.0) + std::pow(p[1] - chart.green, 2.0) +
                                       std::pow(p[0] - chart.blue, 2.0));
            // A run starts below the tolerance and ends at the first row above it. A distance
            // exactly equal to the tolerance continues a started run but starts none.
            if (!started && d < chart.style.tolerance) {
                started = true;
                top = y;
            }
            if (started && d > chart.style.tolerance) {
                bottom = y;
                break;
            }
        }
        // Columns where nothing matches give no point.
        if (!started) continue;
        ScanPoint p;
        p.x = x;
        // The run's middle: rows 20 to 22 (bottom 23) give 21.5.
        p.yr = (top + bottom) * 0.5;
        p.X = ConvertXLinear(x, r, setup.layout.axes);
        p.Y = ConvertY(p.yr, r, setup.layout.axes);
        expected.push_back(p);
    }
    ASSERT_EQ(t.points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(t.points[i].x, expected[i].x);
        EXPECT_EQ(t.points[i].yr, expected[i].yr);
        EXPECT_EQ(t.points[i].X, expected[i].X);
        EXPECT_EQ(t.points[i].Y, expected[i].Y);
    }
    const Traced traced = Scan(chart.picture, [&] {
        ScanSetup s = setup;
        s.method = ScanMethod::Trace;
        return s;
    }());
    // The same chart traced. Requiring more than five points over five rows apart confirms that
    // this chart tells the methods apart, so the match above is a real test of the first-run path.
    int differ = 0;
    for (std::size_t i = 0; i < std::min(traced.points.size(), t.points.size()); ++i)
        differ += std::abs(traced.points[i].yr - t.points[i].yr) > 5;
    EXPECT_GT(differ, 5);
}

TEST(TraceScan, TheSettingsChooseTheMethod) {
    struct Case {
        int method;
        ScanMethod expected;
    };
    for (const Case& k : {Case{0, ScanMethod::FirstRun}, Case{1, ScanMethod::Trace},
                          Case{2, ScanMethod::FirstRun}, Case{-1, ScanMethod::FirstRun}}) {
        ScanSettings s;
        // Only 1 selects tracing; 0, 2 and −1 all give the first-run rule, and the settings
        // default to 0.
        s.method = k.method;
        EXPECT_EQ(MakeScanSetup(s, AxisLayout{}).method, k.expected) << k.method;
    }
    EXPECT_EQ(ScanSettings{}.method, 0);
}

// --- Accuracy on scanned spectra ---------------------------------------------------------

TEST(TraceCharts, TracingMeetsItsAccuracyWhereTheFirstRunRuleErrsBySeveralPercent) {
    std::vector<double> traceRms, firstRms;
    // A table header; each chart's row follows with both methods' RMS, worst error and share.
    std::printf("%-32s %26s   %26s\n", "", "first run: RMS  max  share", "tracing: RMS  max  share");
    for (const test::ChartStyle& style : test::TraceChartStyles()) {
        SCOPED_TRACE(style.name);
        const test::TraceChart chart = test::MakeTraceChart(style);
        const test::ChartScore first = test::ScoreChart(chart, ScanMethod::FirstRun);
        const test::ChartScore traced = test::ScoreChart(chart, ScanMethod::Trace);
        std::printf("%-32s %9.2f %5.2f %6.1f %%   %9.2f %5.2f %6.1f %%\n", style.name.c_str(), first.rms,
                    first.worst, first.share, traced.rms, traced.worst, traced.share);
        // Per chart, tracing must stay within 1 % of the Y range in RMS and give a point in at
        // least 98 % of the sampled columns.
        EXPECT_LE(traced.rms, 1.0);
        EXPECT_GE(traced.share, 98.0);
        traceRms.push_back(traced.rms);
        firstRms.push_back(first.rms);
    }
    // Takes its argument by value, so sorting leaves the lists alone. For an even count it
    // averages the two middle values (indices 1 and 2 of four); for an odd count both indices are
    // the same.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
    };
    EXPECT_LE(median(traceRms), 0.5);
    // The first-run rule must err by at least 3 % at the median, so these charts separate the two
    // methods.
    EXPECT_GE(median(firstRms), 3.0);
}

}  // namespace
}  // namespace vq

// The document's commands: the scan into a curve, the part scanned again, the point edits,
// the corrections replayed as steps, and the working picture shared with the history.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "common/Messages.h"
#include "correct/Corrections.h"
#include "document/Document.h"
#include "document/PictureHolder.h"
#include "imaging/Paint.h"

namespace vq {
namespace {

// ---- A chart drawn in code.

constexpr int kWidth = 60, kHeight = 40;

// The curve's top row in column c: a falling line with a step at column 25, so a part
// scanned over it shows which side each point came from.
int CurveRow(int c) { return 30 - c / 3 - (c >= 25 ? 4 : 0); }
// Columns left blank: the scan gives them no point.
bool InGap(int c) { return c >= 40 && c <= 42; }

// Writes one pixel as three bytes in blue, green, red order at byte 3x of row y, so the image is
// taken to hold three bytes per pixel.
void SetPixel(Image& img, int x, int y, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    std::uint8_t* p = img.row(y) + 3 * x;
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

// White, with the curve two rows thick in near black.
Image Chart(const std::function<int(int)>& row = CurveRow) {
    // Each drawn column gets rows row(c) and row(c)+1. For example, CurveRow(24) = 30 - 8 = 22,
    // and CurveRow(25) = 30 - 8 - 4 = 18, so the step lifts the curve four rows at column 25.
    Image img(kWidth, kHeight);
    img.fill(255, 255, 255);
    for (int c = 0; c < kWidth; ++c) {
        // Columns 40, 41 and 42 stay white, so of the 50 scanned columns 5..54 only 47 carry a
        // point.
        if (InGap(c)) continue;
        SetPixel(img, c, row(c), 20, 10, 0);
        SetPixel(img, c, row(c) + 1, 20, 10, 0);
    }
    return img;
}

// The region covers columns 5..54 and rows 2..37, dragged from the bottom right, and the
// calibration makes X = 2 (x - 5) and Y = 38 - y exactly; 50 divisions sample every column.
Document ChartDocument() {
    Document doc;
    // The corners are given in drag order; the layout kept after a scan reports them as xmin 5,
    // xmax 55, ymin 2 and ymax 38.
    doc.region = Corners{55, 38, 5, 2};
    // The fields read left, middle, right, bottom, top, two-piece flag, split column, X log, Y
    // log. Left 0 and right 100 across the 50 columns give X = 2 (x - 5). Bottom 0 and top 36
    // across rows 38..2 give Y = 38 - y. The middle value is unused while the two-piece flag is
    // off.
    doc.calibration = Calibration{"0", "50", "100", "0", "36", false, 30, false, false};
    // The fields read colour, tolerance, divisions, position, method. Fifty divisions over the
    // fifty region columns give one sampled column each.
    doc.curve().settings = CurveSettings{0x000000, 100, 50, 0, 0};
    return doc;
}

// Points the document held before a scan, to see what a scan keeps.
std::vector<CurvePoint> EarlierPoints() {
    // One typed point that is selected and one moved point that is not, so a scan that keeps
    // either, or its selection, shows up in the comparison.
    return {{1, 2, 7.5, 3, PointOrigin::Typed, true}, {4, 5, 20, 6, PointOrigin::Moved, false}};
}

// Pixel columns of the points in stored order, used to check both which points remain and their
// order.
std::vector<double> Columns(const Curve& curve) {
    std::vector<double> x;
    for (const CurvePoint& p : curve.points) x.push_back(p.x);
    return x;
}

TEST(DocumentScan, AWholeScanFillsThePointsInColumnOrderWithCalibratedValues) {
    struct Case {
        const char* name;
        Calibration calibration;
        int position;
        std::function<double(int c)> X;
        std::function<double(int top)> row;  // the recognition row of a run from top
    };
    const Calibration linear = ChartDocument().calibration;
    // Two-piece axis split at pixel column 30. Left 4000 to middle 2000 spans columns 5..30, 80
    // per column. Middle 2000 to right 400 spans columns 30..55, 64 per column. At column 55 that
    // gives 2000 - 64 * 25 = 400.
    const Calibration ir{"4000", "2000", "400", "0", "36", true, 30, true, false};
    const std::vector<Case> cases = {
        {"linear, top of the run", linear, 0, [](int c) { return 2.0 * (c - 5); },
         [](int top) { return top; }},
        {"linear, bottom of the run", linear, 2, [](int c) { return 2.0 * (c - 5); },
         [](int top) { return top + 2; }},
        // Two pieces split at column 30; the X log flag means nothing to them.
        {"IR, middle of the run", ir, 1,
         [](int c) { return c < 30 ? 4000 - 80.0 * (c - 5) : 2000 - 64.0 * (c - 30); },
         [](int top) { return top + 1; }},
    };
    const Image picture = Chart();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Document doc = ChartDocument();
        doc.calibration = k.calibration;
        doc.curve().settings.position = k.position;
        // Earlier points and the before-correction flag are set so the test shows that a whole
        // scan throws the points away and clears the flag.
        doc.curve().points = EarlierPoints();
        doc.curve().beforeCorrection = true;
        std::vector<int> announced;
        ScanHooks hooks;
        // Records the index each new point is announced with; the checks below expect 0, 1, 2 and
        // so on, one per point in column order.
        hooks.added = [&](const CurvePoint&, int index) { announced.push_back(index); };

        const CurveScanResult result = ScanIntoCurve(doc, picture, hooks);

        std::vector<CurvePoint> want;
        // Builds the expected points for linear position 0. Column 5 has CurveRow 29, so y = 29, Y
        // = 38 - 29 = 9 and X = 2 * 0 = 0.
        for (int c = 5; c < 55; ++c) {
            if (InGap(c)) continue;
            const double y = k.row(CurveRow(c));
            want.push_back({k.X(c), 38 - y, static_cast<double>(c), y});
        }
        EXPECT_EQ(doc.curve().points, want);
        EXPECT_EQ(result.summary.columns, 50);
        EXPECT_EQ(result.summary.withPoint, static_cast<int>(want.size()));
        // No part was set, so the result reports a whole scan.
        EXPECT_FALSE(result.part);
        ASSERT_EQ(announced.size(), want.size());
        for (std::size_t i = 0; i < announced.size(); ++i)
            EXPECT_EQ(announced[i], static_cast<int>(i));
        EXPECT_TRUE(doc.curve().scanned);
        EXPECT_FALSE(doc.curve().beforeCorrection);
        ASSERT_TRUE(doc.curve().scannedWith);
        const AxisLayout& l = *doc.curve().scannedWith;
        EXPECT_EQ(l.region.xmin, 5);
        EXPECT_EQ(l.region.xmax, 55);
        EXPECT_EQ(l.region.ymin, 2);
        EXPECT_EQ(l.region.ymax, 38);
        EXPECT_EQ(l.twoPiece, k.calibration.ir);
        // The layout kept is the one the values came from: the grid and the export read it.
        for (const CurvePoint& p : doc.curve().points) {
            EXPECT_EQ(l.XAt(p.x), p.X) << p.x;
            EXPECT_EQ(l.YAt(p.y), p.Y) << p.x;
        }
    }
}

TEST(DocumentScan, AnEdgeThatCannotBeUsedNamesItsFieldAndChangesNothing) {
    using F = CalibrationError::Field;
    struct Case {
        const char* name;
        std::function<void(Calibration&)> change;
        std::optional<F> field;  // none: the scan runs
        std::string message;
    };
    // Every log-axis refusal carries this same message; only the field named tells which edge
    // failed.
    const std::string notPositive = msg::kLogAxisNotPositive;
    const std::vector<Case> cases = {
        {"left not a number", [](Calibration& c) { c.left = "abc"; }, F::Left,
         msg::Format(msg::kNotAFloat, "abc")},
        {"right empty", [](Calibration& c) { c.right = ""; }, F::Right,
         msg::Format(msg::kNotAFloat, "")},
        {"bottom with a comma", [](Calibration& c) { c.bottom = "1,5"; }, F::Bottom,
         msg::Format(msg::kNotAFloat, "1,5")},
        {"top beyond a double", [](Calibration& c) { c.top = "1e999"; }, F::Top,
         msg::Format(msg::kNotAFloat, "1e999")},
        {"log X, zero left", [](Calibration& c) { c.xlog = true; }, F::Left, notPositive},
        {"log X, negative right",
         [](Calibration& c) {
             // Left is moved to 1 so it passes the log check. The refusal must then name the right
             // edge, which shows a valid left does not hide a bad right.
             c.xlog = true;
             c.left = "1";
             c.right = "-100";
         },
         F::Right, notPositive},
        {"log Y, zero bottom", [](Calibration& c) { c.ylog = true; }, F::Bottom, notPositive},
        {"log Y, negative top",
         [](Calibration& c) {
             c.ylog = true;
             c.bottom = "1";
             c.top = "-36";
         },
         F::Top, notPositive},
        {"log X on a two-piece axis is ignored",
         [](Calibration& c) {
             // With the two-piece flag on, the X log flag is not applied, so left 0 raises no
             // refusal here.
             c.xlog = true;
             c.ir = true;
         },
         std::nullopt, ""},
    };
    const Image picture = Chart();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Document doc = ChartDocument();
        k.change(doc.calibration);
        doc.curve().points = EarlierPoints();
        // A case with no field expects the scan to finish without any exception.
        if (!k.field) {
            EXPECT_NO_THROW(ScanIntoCurve(doc, picture));
            continue;
        }
        try {
            ScanIntoCurve(doc, picture);
            // Reached only if the scan returns instead of throwing.
            ADD_FAILURE() << "no refusal";
        } catch (const CalibrationError& e) {
            EXPECT_EQ(e.field, *k.field);
            EXPECT_EQ(std::string(e.what()), k.message);
        }
        // A refused edge leaves the points, the scanned flag and the stored layout exactly as they
        // were before the call.
        EXPECT_EQ(doc.curve().points, EarlierPoints());
        EXPECT_FALSE(doc.curve().scanned);
        EXPECT_FALSE(doc.curve().scannedWith);
    }
}

TEST(DocumentScan, AnIrMiddleThatIsNoWholeNumberStopsAtTheFirstPoint) {
    for (bool scannedBefore : {false, true}) {
        SCOPED_TRACE(scannedBefore);
        Document doc = ChartDocument();
        doc.calibration.ir = true;
        // The edges are valid, but the two-piece middle must be a whole number and 50.5 is not.
        doc.calibration.middle = "50.5";
        doc.curve().points = EarlierPoints();
        doc.curve().scanned = scannedBefore;
        int columns = 0;
        ScanHooks hooks;
        // Counts the columns started. The refusal comes after the first column, so it is raised
        // while the first point is being converted, not in the check made before scanning.
        hooks.beforeColumn = [&] { ++columns; };
        try {
            ScanIntoCurve(doc, Chart(), hooks);
            ADD_FAILURE() << "no refusal";
        } catch (const CalibrationError& e) {
            EXPECT_EQ(e.field, CalibrationError::Field::Middle);
            EXPECT_EQ(std::string(e.what()), msg::Format(msg::kNotAnInteger, "50.5"));
        }
        EXPECT_EQ(columns, 1);
        // Unlike an edge refusal, this one leaves the earlier points already cleared, while the
        // scanned flag keeps whatever value it had before.
        EXPECT_TRUE(doc.curve().points.empty());
        EXPECT_EQ(doc.curve().scanned, scannedBefore);
    }
}

// The curve after a whole scan of the chart, then a part over columns 20..29 scanned again
// on a picture whose curve lies lower there.
TEST(DocumentScan, APartReplacesOnlyThePointsWithinItsColumns) {
    Document doc = ChartDocument();
    ScanIntoCurve(doc, Chart());
    const std::vector<CurvePoint> whole = doc.curve().points;
    // The selection is set after the copy, so the expected points are unselected. The merge must
    // therefore leave every point unselected, not only the new ones.
    for (CurvePoint& p : doc.curve().points) p.selected = true;
    // Dragged from the right, and taller than the region: only its columns count.
    doc.part = Corners{30, 45, 20, -5};
    // The second picture has its curve three rows lower. Only points taken from it in columns
    // 20..29 change y, and so Y.
    const auto lower = [](int c) { return CurveRow(c) + 3; };
    int found = 0;
    ScanHooks hooks;
    hooks.partFound = [&](const ScanPoint&) { ++found; };

    const CurveScanResult result = ScanIntoCurve(doc, Chart(lower), hooks);

    EXPECT_TRUE(result.part);
    // Columns 20..29 each hold one point, giving ten found; none of them falls in the gap.
    EXPECT_EQ(result.partFound, 10);
    EXPECT_EQ(found, 10);
    EXPECT_EQ(result.summary.columns, 10);
    // The part is cleared once it has been used.
    EXPECT_FALSE(doc.part.HasArea());
    EXPECT_TRUE(doc.curve().scanned);
    // The count stays the same because each replaced column had exactly one old point and gets
    // exactly one new one.
    ASSERT_EQ(doc.curve().points.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const CurvePoint& p = doc.curve().points[i];
        CurvePoint want = whole[i];
        if (p.x >= 20 && p.x < 30) {
            want.y = lower(static_cast<int>(p.x));
            want.Y = 38 - want.y;
        }
        EXPECT_EQ(p, want) << p.x;
    }
}

TEST(DocumentScan, APartIsIgnoredForPointsReadBeforeACorrection) {
    Document doc = ChartDocument();
    doc.curve().points = EarlierPoints();
    doc.curve().beforeCorrection = true;
    // A part is set, but because the points were read before a correction, the whole region is
    // scanned anyway.
    doc.part = Corners{20, 0, 30, 40};
    const auto lower = [](int c) { return CurveRow(c) + 3; };

    const CurveScanResult result = ScanIntoCurve(doc, Chart(lower));

    EXPECT_FALSE(result.part);
    EXPECT_FALSE(doc.part.HasArea());
    EXPECT_FALSE(doc.curve().beforeCorrection);
    EXPECT_EQ(result.summary.columns, 50);
    // All 47 drawn columns are scanned from the lower picture. Column 5 reads y = CurveRow(5) + 3
    // = 32.
    ASSERT_EQ(doc.curve().points.size(), 47u);
    EXPECT_EQ(doc.curve().points.front().x, 5);
    EXPECT_EQ(doc.curve().points.front().y, lower(5));
}

TEST(DocumentScan, ARegionWithoutAreaFindsNoPoints) {
    // Zero width, zero height, and default corners. Each still clears the points and marks the
    // curve scanned, even though no point is found.
    for (const Corners& region : {Corners{20, 10, 20, 30}, Corners{10, 15, 50, 15}, Corners{}}) {
        SCOPED_TRACE(region.left);
        Document doc = ChartDocument();
        doc.region = region;
        doc.curve().points = EarlierPoints();
        ScanIntoCurve(doc, Chart());
        EXPECT_TRUE(doc.curve().points.empty());
        EXPECT_TRUE(doc.curve().scanned);
    }
}

// ---- Editing the points.

CurvePoint At(double x, bool selected = false) {
    // X is ten times the column, Y is minus the column and y is fixed at 7, so any point moved or
    // altered by an edit shows up in a comparison.
    return CurvePoint{x * 10, -x, x, 7, PointOrigin::Scanned, selected};
}

TEST(DocumentPoints, APartsPointsMergeInColumnOrderUnselected) {
    Curve curve;
    for (double x : {1.0, 5.0, 5.5, 6.0, 9.5, 10.0, 12.0}) curve.points.push_back(At(x, true));
    // The part covers columns 5 up to 10. Old points at 10 and 12 survive unchanged, while 5.5, 6
    // and 9.5 give way to the found points.
    const ScanRegion part{5, 10, 0, 40};
    // Found out of order, and one at the part's left edge.
    const std::vector<ScanPoint> found = {{0, 0, 7.25, 3}, {0, 0, 5, 2}, {0, 0, 9.75, 4}};

    MergePartPoints(curve, found, part);

    // The found points are sorted into column order among the kept ones. Only one point stands at
    // the left-edge column 5.
    EXPECT_EQ(Columns(curve), (std::vector<double>{1, 5, 7.25, 9.75, 10, 12}));
    for (const CurvePoint& p : curve.points) EXPECT_FALSE(p.selected) << p.x;
    // Points outside the part keep their values; only their selection is cleared.
    EXPECT_EQ(curve.points[0], At(1));
    EXPECT_EQ(curve.points[4], At(10));
    EXPECT_EQ(curve.points[2].y, 3);
    EXPECT_EQ(curve.points[2].origin, PointOrigin::Scanned);
}

TEST(DocumentPoints, AMergeBeyondTheLimitDropsThePointsFurthestRight) {
    Curve curve;
    // The curve is already at the limit, one point per column from 0 to kMaxCurvePoints - 1.
    for (int x = 0; x < kMaxCurvePoints; ++x) curve.points.push_back(At(x));
    // Ten points in columns 100..109 give way to twenty.
    std::vector<ScanPoint> found;
    for (int i = 0; i < 20; ++i) found.push_back({0, 0, 100 + i * 0.5, 1});

    // Removing the ten old points in 100..109 and adding twenty found points leaves ten too many.
    // The ten rightmost are dropped, so the last kept column is kMaxCurvePoints - 11.
    MergePartPoints(curve, found, ScanRegion{100, 110, 0, 10});

    ASSERT_EQ(curve.points.size(), static_cast<std::size_t>(kMaxCurvePoints));
    EXPECT_EQ(curve.points[100].x, 100);
    EXPECT_EQ(curve.points[101].x, 100.5);
    // Column 110 sits just after the twenty new points, at index 100 + 20.
    EXPECT_EQ(curve.points[120].x, 110);
    EXPECT_EQ(curve.points.back().x, kMaxCurvePoints - 11);
}

TEST(DocumentPoints, DeleteSelectedPointsKeepsTheRestInOrder) {
    struct Case {
        const char* name;
        std::vector<bool> selected;
        std::vector<double> kept;
    };
    const std::vector<Case> cases = {
        {"none selected", {false, false, false}, {0, 1, 2}},
        {"some", {true, false, true, true, false, false}, {1, 4, 5}},
        {"all", {true, true}, {}},
        {"no points", {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Curve curve;
        for (std::size_t i = 0; i < k.selected.size(); ++i)
            curve.points.push_back(At(static_cast<double>(i), k.selected[i]));
        // The return value is the number removed, for example six points minus three kept gives
        // three.
        EXPECT_EQ(DeleteSelectedPoints(curve), static_cast<int>(k.selected.size() - k.kept.size()));
        EXPECT_EQ(Columns(curve), k.kept);
    }
}

TEST(DocumentPoints, PointsTextCopiesTheSelectionOrAllPoints) {
    struct Case {
        const char* name;
        std::vector<bool> selected;
        std::string text;
    };
    const std::vector<CurvePoint> points = {
        {4000.5, -0.25, 1, 1}, {1e-7, 1e20, 2, 2}, {-0.0, 123.4567891, 3, 3}};
    const std::vector<Case> cases = {
        {"none selected: all",
         {false, false, false},
         "X\tY\n4000.500000\t-0.250000\n0.000000\t100000000000000000000.000000\n"
         "-0.000000\t123.456789\n"},
        {"the selected only",
         {false, true, true},
         "X\tY\n0.000000\t100000000000000000000.000000\n-0.000000\t123.456789\n"},
        {"one selected", {true, false, false}, "X\tY\n4000.500000\t-0.250000\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Curve curve;
        curve.points = points;
        for (std::size_t i = 0; i < points.size(); ++i) curve.points[i].selected = k.selected[i];
        EXPECT_EQ(PointsText(curve), k.text);
    }
    // An empty curve still gives the header line.
    EXPECT_EQ(PointsText(Curve{}), "X\tY\n");
}

TEST(DocumentPoints, PlotDirectionsComeFromThePointsElseFromTheEdgeValues) {
    struct Case {
        const char* name;
        std::vector<CurvePoint> points;  // X, Y, x, y
        std::optional<AxisValues> edges;
        bool reverseX, reverseY;
    };
    // The fields read left, right, bottom, top. The IR edges fall from 4000 to 400 and have bottom
    // above top, so they give reverse on both axes; the usual edges give neither.
    const AxisValues usual{0, 100, 0, 1}, ir{4000, 400, 1, 0};
    const std::vector<Case> cases = {
        {"usual axes", {{0, 10, 5, 20}, {5, 12, 6, 18}}, ir, false, false},
        {"X falls to the right", {{4000, 10, 5, 20}, {3990, 12, 6, 18}}, usual, true, false},
        {"Y rises downward", {{0, 10, 5, 20}, {5, 12, 6, 22}}, usual, false, true},
        // The second point differs from the first in X's place only and in Y's value only:
        // the third tells.
        {"first point that differs in both",
         {{0, 10, 5, 20}, {0, 15, 6, 20}, {-5, 12, 7, 21}},
         usual,
         true,
         true},
        {"points that never differ: the IR edges",
         {{0, 10, 5, 20}, {0, 10, 6, 20}},
         ir,
         true,
         true},
        {"no points: the usual edges", {}, usual, false, false},
        {"no points, no scan", {}, std::nullopt, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Curve curve;
        curve.points = k.points;
        // Edge values are reached only through the stored layout. With no layout and no points,
        // neither axis is reversed.
        if (k.edges) {
            curve.scannedWith = AxisLayout{};
            curve.scannedWith->axes = *k.edges;
        }
        const PlotDirections d = PlotDirectionsOf(curve);
        EXPECT_EQ(d.reverseX, k.reverseX);
        EXPECT_EQ(d.reverseY, k.reverseY);
    }
}

// ---- The settings model.

TEST(DocumentSettings, CalibrationAndCurveSettingsGoIntoTheSettingsAndBack) {
    ScanSettings s;
    s.divisions = 1234;
    s.tolerance = 77;
    s.position = -1;
    s.ir = true;
    s.left = "4000";
    s.middle = "2000";
    s.right = "400.5";
    s.split = 321;
    s.bottom = "-1e3";
    // Text fields are carried as they stand, even "abc" and "-1e3". Nothing in this path checks
    // them.
    s.top = "abc";
    s.colour = 0x123456;
    s.method = 1;
    s.xlog = true;
    s.ylog = true;

    const Document doc = NewDocument(s);
    EXPECT_EQ(doc.calibration, CalibrationOf(s));
    EXPECT_EQ(doc.calibration,
              (Calibration{"4000", "2000", "400.5", "-1e3", "abc", true, 321, true, true}));
    // The settings' colour, tolerance, divisions, position and method become the first curve's
    // settings, in that field order.
    EXPECT_EQ(doc.curve().settings, (CurveSettings{0x123456, 77, 1234, -1, 1}));
    EXPECT_EQ(doc.curves.size(), 1u);
    EXPECT_TRUE(doc.curve().points.empty());

    ScanSettings back;
    // Writing the calibration and curve settings back and reading them again must give the same
    // values: the mapping loses nothing.
    StoreInto(back, doc.calibration, doc.curve().settings);
    EXPECT_EQ(CalibrationOf(back), doc.calibration);
    EXPECT_EQ(CurveSettingsOf(back), doc.curve().settings);
}

// ---- Corrections as steps.

CorrectionStep StepOf(CorrectionStep::Kind kind) {
    CorrectionStep step;
    step.kind = kind;
    return step;
}

TEST(DocumentCorrections, EachStepMakesWhatItsCorrectionMakes) {
    using K = CorrectionStep::Kind;
    struct Case {
        const char* name;
        CorrectionStep step;
        std::function<Image(const Image&)> expected;
    };
    CorrectionStep paint = StepOf(K::Paint);
    // Each stroke reads x, y, radius, colour, and the strokes are painted in list order, as the
    // expected image below paints them.
    paint.strokes = {{3, 2, 2, 0x0000FF}, {7, 6, 3, 0x00FF00}, {0, 0, 1, 0x123456}};
    CorrectionStep level = StepOf(K::Level);
    level.x1 = 2;
    level.y1 = 3;
    level.x2 = 40;
    level.y2 = 5;
    CorrectionStep flat = StepOf(K::Level);
    // Both ends are the same point, so the level line has no length and the step leaves the
    // picture unchanged.
    flat.x1 = flat.x2 = 9;
    flat.y1 = flat.y2 = 4;
    CorrectionStep rotate = StepOf(K::Rotate);
    rotate.angle = 0.3;
    CorrectionStep binarise = StepOf(K::Binarise);
    binarise.threshold = 97;
    const std::vector<Case> cases = {
        {"rotate", rotate,
         [](const Image& src) {
             Image out;
             RotatePicture(src, out, 0.3);
             return out;
         }},
        {"level", level,
         [](const Image& src) {
             double angle;
             // A line with length yields an angle; the level step must rotate by exactly that
             // angle.
             EXPECT_TRUE(LevelAngle(2, 3, 40, 5, angle));
             Image out;
             RotatePicture(src, out, angle);
             return out;
         }},
        {"level along a line without length", flat, [](const Image& src) { return src; }},
        {"median", StepOf(K::Median),
         [](const Image& src) {
             // The median output starts as a copy of the source before the filter writes into it.
             Image out = src;
             MedianPicture(src, out);
             return out;
         }},
        {"greyscale", StepOf(K::Grey),
         [](const Image& src) {
             Image out;
             GreyscalePicture(src, out);
             return out;
         }},
        {"binarise", binarise,
         [](const Image& src) {
             Image out;
             BinarisePicture(src, out, 97);
             return out;
         }},
        {"paint", paint,
         [](const Image& src) {
             Image out = src;
             PaintDisc(out, 3, 2, 2, 0x0000FF);
             PaintDisc(out, 7, 6, 3, 0x00FF00);
             PaintDisc(out, 0, 0, 1, 0x123456);
             return out;
         }},
    };
    const Image src = vq::test::Speckled(13, 9, 7);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Image want = k.expected(src);
        Image work = src;
        ApplyCorrection(k.step, work);
        // Sizes are asserted first, so the pixel comparison runs only on pictures of matching
        // shape.
        ASSERT_EQ(work.width(), want.width());
        ASSERT_EQ(work.height(), want.height());
        EXPECT_TRUE(work.samePixels(want));
    }
}

// ---- The working picture shared with the history.

TEST(DocumentPicture, AnUnchangedPictureIsSharedOnce) {
    PictureHolder holder;
    holder.working = vq::test::Speckled(5, 3, 1);
    // Sharing hands out a read-only copy with the working picture's pixels, and asking again while
    // unchanged returns the same pointer.
    const std::shared_ptr<const Image> first = holder.Share(false);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->samePixels(holder.working));
    EXPECT_TRUE(holder.IsShared(first));
    EXPECT_EQ(holder.Share(false), first);
    // Asking to release a picture already shared hands out the shared one and keeps it.
    EXPECT_EQ(holder.Share(true), first);
    EXPECT_TRUE(holder.working.samePixels(*first));

    PaintDisc(holder.working, 1, 1, 1, 0xFFFFFF);
    // After the working picture is painted, Changed makes the earlier share stale, so the next
    // Share makes a fresh copy.
    holder.Changed();
    EXPECT_FALSE(holder.IsShared(first));
    const std::shared_ptr<const Image> second = holder.Share(false);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->samePixels(holder.working));
    // The first share kept its old pixels, so it is independent of later edits to the working
    // picture.
    EXPECT_FALSE(second->samePixels(*first));
    EXPECT_TRUE(holder.IsShared(second));
}

TEST(DocumentPicture, CopiesAndReplacementsKeepThePicturesBytes) {
    PictureHolder holder;
    holder.working = vq::test::Speckled(7, 5, 2);
    const Image original = holder.working;
    // A shared picture let go leaves its buffer as the spare, with its old pixels in it;
    // every copy made from the spare must be the new picture all the same.
    holder.Share(false).reset();
    for (const Image& source :
         {vq::test::Speckled(3, 2, 3), vq::test::Speckled(9, 6, 4), Image()}) {
        // Copies of a smaller picture, a larger one and an empty one must each match their source
        // exactly, whatever size the spare has.
        const Image copy = holder.CopyOf(source);
        ASSERT_EQ(copy.width(), source.width());
        ASSERT_EQ(copy.height(), source.height());
        EXPECT_TRUE(copy.samePixels(source));
    }

    // The working picture replaced: its old buffer is the spare now, still holding the
    // old pixels, and a copy of a picture of the same size must not show them.
    const Image next = vq::test::Speckled(5, 1, 5);
    // Replace takes the new picture as the working one, and the old buffer becomes the spare.
    holder.Replace(Image(next));
    EXPECT_EQ(holder.working.width(), 5);
    EXPECT_TRUE(holder.working.samePixels(next));
    const Image other = vq::test::Speckled(7, 5, 9);
    const Image copy = holder.CopyOf(other);
    EXPECT_TRUE(copy.samePixels(other));
    // The copy must not show the old working picture's pixels left in the spare.
    EXPECT_FALSE(copy.samePixels(original));
    EXPECT_TRUE(holder.working.samePixels(next));
}

TEST(DocumentPicture, ARestoredStepIsSharedAsItself) {
    PictureHolder holder;
    holder.working = vq::test::Speckled(4, 4, 6);
    // The share taken before the change stands for the earlier step in the history.
    const std::shared_ptr<const Image> before = holder.Share(false);

    // The picture is changed, then the step before is restored (undo): whatever was made
    // from the changed picture is out of date.
    holder.working = vq::test::Speckled(4, 4, 8);
    holder.Changed();
    // The version after the change, so the test can show that a restore moves it on again.
    const unsigned long long changed = holder.Version();
    const std::shared_ptr<const Image> after = holder.Share(false);
    holder.working = *before;
    // Restoring the earlier share makes it the shared picture again and makes the share taken from
    // the changed picture stale.
    holder.Restored(before);
    EXPECT_NE(holder.Version(), changed);
    EXPECT_TRUE(holder.IsShared(before));
    EXPECT_FALSE(holder.IsShared(after));
    EXPECT_EQ(holder.Share(false), before);

    // Restoring the picture that is shared already is no change.
    const unsigned long long now = holder.Version();
    // Restoring the share that is current already leaves the version where it was.
    holder.Restored(before);
    EXPECT_EQ(holder.Version(), now);
}

}  // namespace
}  // namespace vq

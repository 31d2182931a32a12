// The automatic set-up's own logic, without reading text: calibration by known points, a
// template carried onto another frame, the fields for a region given by hand, the report, and
// pictures with nothing to set up. The charts read by OCR are the auto tests' (tests/auto).
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "common/Messages.h"
#include "common/Numbers.h"
#include "digitise/AutoSetup.h"
#include "imaging/Draw.h"

namespace vq {
namespace {

// A reader that must not be asked: a picture with no frame has no strips.
class NoReader : public TextReader {
  public:
    std::vector<ReadWord> Read(const GreyStrip&) override {
        ++asked;
        return {};
    }
    int asked = 0;
};

double Value(const AutoField& f) { return StrToFloat(f.text); }

// ---- Known points.

struct KnownCase {
    const char* name;
    Calibration boxes;  // the IR and log boxes as the person left them
    std::vector<KnownPoint> points;
    Corners region;
    // Expected edge values (NaN: the axis is not filled) and kinds.
    double left, right, bottom, top;
    bool ir = false;
    double middle = 0;
    int split = 0;
    bool xlog = false, ylog = false;
};

void PrintTo(const KnownCase& c, std::ostream* out) { *out << c.name; }

Calibration Boxes(bool ir, bool xlog, bool ylog) {
    Calibration c;
    c.ir = ir;
    c.xlog = xlog;
    c.ylog = ylog;
    return c;
}

const double kNone = std::nan("");

class KnownPoints : public testing::TestWithParam<KnownCase> {};

TEST_P(KnownPoints, FillTheFieldsTheyDetermineAndNoOthers) {
    const KnownCase& c = GetParam();
    Document doc;
    doc.calibration = c.boxes;
    doc.knownPoints = c.points;
    doc.region = c.region;
    const AutoResult r = CalibrateFromKnownPoints(doc);
    auto expect = [](const AutoField& f, double want, const char* name) {
        if (std::isnan(want)) {
            EXPECT_FALSE(f.filled) << name << " filled with " << f.text;
            EXPECT_FALSE(f.reason.empty()) << name;
        } else {
            ASSERT_TRUE(f.filled) << name << ": " << f.reason;
            EXPECT_NEAR(Value(f), want, std::abs(want) * 1e-6 + 1e-9) << name;
        }
    };
    expect(r.left, c.left, "left");
    expect(r.right, c.right, "right");
    expect(r.bottom, c.bottom, "bottom");
    expect(r.top, c.top, "top");
    EXPECT_EQ(r.ir, c.ir);
    if (c.ir) {
        expect(r.middle, c.middle, "middle");
        EXPECT_EQ(r.split, c.split);
    }
    EXPECT_EQ(r.xlog, c.xlog);
    EXPECT_EQ(r.ylog, c.ylog);

    // Applied, the filled fields replace the document's and the rest stay as they were.
    Document applied = doc;
    applied.calibration.left = applied.calibration.bottom = "keep";
    ApplyAutoSetup(applied, r, -1);
    EXPECT_EQ(applied.region, doc.region);
    EXPECT_EQ(applied.calibration.left, r.left.filled ? r.left.text : "keep");
    EXPECT_EQ(applied.calibration.bottom, r.bottom.filled ? r.bottom.text : "keep");
}

INSTANTIATE_TEST_SUITE_P(
    AutoSetup, KnownPoints,
    testing::Values(
        // Ticks at 20 and 80 clicked at columns 300 and 900 over a region 100..1100: 10 units
        // per 100 pixels, so 0 at the left side and 100 at the right. Y: 0 at row 500 and
        // 50 at row 250 over rows 0..500.
        KnownCase{"two points per axis, linear",
                  Boxes(false, false, false),
                  {{true, 300, 999, "20"},
                   {true, 900, 7, "80"},
                   {false, 3, 500, "0"},
                   {false, 3, 250, "50"}},
                  {100, 0, 1100, 500},
                  0,
                  100,
                  0,
                  100},
        // The region dragged either way round gives the same fields.
        KnownCase{"region dragged from the bottom right",
                  Boxes(false, false, false),
                  {{true, 300, 0, "20"},
                   {true, 900, 0, "80"},
                   {false, 0, 500, "0"},
                   {false, 0, 250, "50"}},
                  {1100, 500, 100, 0},
                  0,
                  100,
                  0,
                  100},
        // Two points on a log axis: the 対数 box tells the kind. 1 at row 400, 10 at row 300.
        KnownCase{
            "two points on a log Y axis",
            Boxes(false, false, true),
            {{true, 0, 0, "0"}, {true, 100, 0, "1"}, {false, 0, 400, "1"}, {false, 0, 300, "10"}},
            {0, 100, 100, 400},
            0,
            1,
            1,
            1000,
            false,
            0,
            0,
            false,
            true},
        // Three points decide a log axis by themselves, whatever the box says.
        KnownCase{"three points make a log X axis",
                  Boxes(false, false, false),
                  {{true, 100, 0, "1"},
                   {true, 200, 0, "10"},
                   {true, 300, 0, "100"},
                   {false, 0, 100, "0"},
                   {false, 0, 0, "1"}},
                  {0, 0, 400, 100},
                  0.1,
                  1000,
                  0,
                  1,
                  false,
                  0,
                  0,
                  true,
                  false},
        // The IR layout: 4000 at column 0, 2000 at 400, 400 at 1200 (twice the pixels per
        // unit on the right), split at the middle value's point.
        KnownCase{"IR: three points with the middle one",
                  Boxes(true, false, false),
                  {{true, 0, 0, "4000"},
                   {true, 400, 0, "2000"},
                   {true, 1200, 0, "400"},
                   {false, 0, 0, "100"},
                   {false, 0, 100, "0"}},
                  {0, 0, 1200, 100},
                  4000,
                  400,
                  0,
                  100,
                  true,
                  2000,
                  400},
        KnownCase{"IR with only two points",
                  Boxes(true, false, false),
                  {{true, 0, 0, "4000"},
                   {true, 400, 0, "2000"},
                   {false, 0, 0, "100"},
                   {false, 0, 100, "0"}},
                  {0, 0, 1200, 100},
                  kNone,
                  kNone,
                  0,
                  100},
        // A point five pixels off its line is a mis-click: the axis is left to the person.
        KnownCase{"a point that disagrees",
                  Boxes(false, false, false),
                  {{true, 100, 0, "10"},
                   {true, 200, 0, "20"},
                   {true, 305, 0, "30"},
                   {false, 0, 100, "0"},
                   {false, 0, 0, "1"}},
                  {0, 0, 400, 100},
                  kNone,
                  kNone,
                  0,
                  1},
        KnownCase{
            "a value that is not a number",
            Boxes(false, false, false),
            {{true, 100, 0, "10"}, {true, 200, 0, "2O"}, {false, 0, 100, "0"}, {false, 0, 0, "1"}},
            {0, 0, 400, 100},
            kNone,
            kNone,
            0,
            1},
        KnownCase{"one point on an axis, none on the other",
                  Boxes(false, false, false),
                  {{true, 100, 0, "10"}},
                  {0, 0, 400, 100},
                  kNone,
                  kNone,
                  kNone,
                  kNone},
        KnownCase{
            "two points in one place",
            Boxes(false, false, false),
            {{true, 100, 0, "10"}, {true, 100, 5, "20"}, {false, 0, 100, "0"}, {false, 0, 0, "1"}},
            {0, 0, 400, 100},
            kNone,
            kNone,
            0,
            1},
        KnownCase{
            "a log axis through zero",
            Boxes(false, false, true),
            {{true, 0, 0, "0"}, {true, 100, 0, "1"}, {false, 0, 100, "0"}, {false, 0, 0, "10"}},
            {0, 0, 100, 100},
            0,
            1,
            kNone,
            kNone}),
    [](const testing::TestParamInfo<KnownCase>& i) {
        std::string n = i.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(AutoSetup, KnownPointsNameTheirProblem) {
    Document doc;
    doc.region = {0, 0, 400, 100};
    doc.knownPoints = {{true, 100, 0, "10"}, {true, 200, 0, "2O"}};
    const AutoResult r = CalibrateFromKnownPoints(doc);
    EXPECT_NE(r.left.reason.find(msg::Format(msg::kKnownBadValue, "2O")), std::string::npos)
        << r.left.reason;
    EXPECT_NE(r.bottom.reason.find(msg::Format(msg::kKnownTooFew, 0)), std::string::npos)
        << r.bottom.reason;
    EXPECT_FALSE(r.Complete());
}

// ---- A region given by hand.

TEST(AutoSetup, ARegionGivenByHandGetsTheFitsExtrapolated) {
    Document doc;
    doc.region = {100, 0, 1100, 500};
    doc.knownPoints = {
        {true, 300, 0, "20"}, {true, 900, 0, "80"}, {false, 0, 500, "0"}, {false, 0, 250, "50"}};
    AutoResult r = CalibrateFromKnownPoints(doc);
    SetAutoRegion(r, Corners{600, 450, 200, 50});
    EXPECT_DOUBLE_EQ(Value(r.left), 10);
    EXPECT_DOUBLE_EQ(Value(r.right), 50);
    EXPECT_DOUBLE_EQ(Value(r.bottom), 10);
    EXPECT_DOUBLE_EQ(Value(r.top), 90);
    EXPECT_EQ(r.region, (Corners{200, 50, 600, 450}));
}

// ---- Templates on another frame.

FoundFrame Frame(double l, double t, double r, double b, std::vector<double> xticks,
                 std::vector<double> yticks) {
    FoundFrame f;
    f.problem = FoundFrame::Problem::None;
    f.left.position = l, f.top.position = t, f.right.position = r, f.bottom.position = b;
    f.left.drawn = f.bottom.drawn = true;
    for (double x : xticks) f.bottom.ticks.push_back({x, 0, 5, false});
    for (double y : yticks) f.left.ticks.push_back({y, 0, 5, false});
    return f;
}

TEST(AutoSetup, ATemplateMovesAndScalesWithTheFrame) {
    Document tmpl;
    tmpl.region = {100, 50, 1100, 550};
    tmpl.calibration = Calibration{"4000", "2000", "400", "0", "100", true, 500, false, false};
    tmpl.curve().settings.colour = 0x123456;
    const FoundFrame from = Frame(100, 50, 1100, 550, {100, 300, 500, 700}, {50, 300, 550});
    // The same form scanned at half the size, shifted by (20, 10).
    const FoundFrame to = Frame(70, 35, 570, 285, {70, 170, 270, 370.4}, {35, 160, 285});
    Document doc;
    const TemplateMapping m = MapTemplate(tmpl, from, to, doc);
    EXPECT_TRUE(m.ok) << m.reason;
    EXPECT_NEAR(m.residual, 0.4, 1e-9);
    EXPECT_EQ(doc.region, (Corners{70, 35, 570, 285}));
    EXPECT_EQ(doc.calibration.split, 270);
    EXPECT_EQ(doc.calibration.left, "4000");
    EXPECT_EQ(doc.curve().settings.colour, 0x123456u);

    // Ticks that do not land on this picture's ticks: another form of chart.
    const FoundFrame other = Frame(70, 35, 570, 285, {70, 190, 310}, {35, 160, 285});
    Document untouched;
    const TemplateMapping bad = MapTemplate(tmpl, from, other, untouched);
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.reason.find("ピクセル"), std::string::npos) << bad.reason;

    FoundFrame none;
    EXPECT_EQ(MapTemplate(tmpl, none, to, untouched).reason, msg::kAutoTemplateNoFrame);
}

// ---- Pictures with nothing to set up.

struct Empty {
    const char* name;
    Image picture;
};

void PrintTo(const Empty& c, std::ostream* out) { *out << c.name; }

class NothingToSetUp : public testing::TestWithParam<Empty> {};

TEST_P(NothingToSetUp, LeavesEveryFieldWithAReason) {
    NoReader reader;
    const AutoResult r = AutoSetup(GetParam().picture, reader);
    EXPECT_FALSE(r.Complete());
    EXPECT_FALSE(r.NeedsAPerson().empty());
    for (const AutoField* f : {&r.left, &r.right, &r.bottom, &r.top}) {
        EXPECT_FALSE(f->filled);
        EXPECT_FALSE(f->reason.empty());
    }
    EXPECT_EQ(reader.asked, 0);
    // Applied, nothing changes but what was found.
    Document doc;
    doc.region = {1, 2, 3, 4};
    doc.calibration.left = "7";
    ApplyAutoSetup(doc, r, r.colour);
    EXPECT_EQ(doc.region, (Corners{1, 2, 3, 4}));
    EXPECT_EQ(doc.calibration.left, "7");
    const nlohmann::json report = nlohmann::json::parse(AutoReportJson(r));
    EXPECT_EQ(report["complete"], false);
    EXPECT_EQ(report["needsAPerson"], r.NeedsAPerson());
    EXPECT_EQ(report["frame"]["found"], false);
}

Image Filled(int w, int h, std::uint32_t colour) {
    Image i(w, h);
    i.fill(static_cast<std::uint8_t>(ColourBlue(colour)),
           static_cast<std::uint8_t>(ColourGreen(colour)),
           static_cast<std::uint8_t>(ColourRed(colour)));
    return i;
}

Image Noise(int w, int h) {
    Image i(w, h);
    std::uint32_t s = 12345;
    for (std::size_t k = 0; k < i.byteSize(); ++k) {
        s = s * 1103515245u + 12345u;
        i.data()[k] = static_cast<std::uint8_t>(s >> 23);
    }
    return i;
}

INSTANTIATE_TEST_SUITE_P(
    AutoSetup, NothingToSetUp,
    testing::Values(Empty{"NoPicture", Image()}, Empty{"OnePixel", Filled(1, 1, 0)},
                    Empty{"WhitePage", Filled(300, 200, 0xFFFFFF)},
                    Empty{"BlackPage", Filled(300, 200, 0)}, Empty{"Noise", Noise(301, 203)}),
    [](const testing::TestParamInfo<Empty>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace vq

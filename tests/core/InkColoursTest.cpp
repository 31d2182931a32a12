// The curve inks inside a found frame: small charts drawn here, each with its frame given by
// hand, against the inks drawn into them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "digitise/InkColours.h"
#include "document/PictureFile.h"
#include "imaging/Draw.h"
#include "imaging/Glyphs5x7.h"

namespace vq {
namespace {

// Distinct blue, green and red in every colour, so a channel swap shows.
constexpr std::uint32_t kPaper = 0xF8FBFD;
// Tests FindInkColours, which takes a picture, a FoundFrame and a list of set-aside boxes and
// returns the inks it finds inside the frame, each with a pixel count and a reach; it also tests
// WidestInk, which picks one of those inks. Every test first builds a small chart by hand. Framed
// paints the paper, a one-pixel frame and its ticks, and fills in a matching FoundFrame. AddGrid,
// AddCurve and AddSmoothCurve then draw into the same Chart, and AddGrid also records its lines in
// the frame. The tables compare the returned inks, in order, with the inks drawn. Further tests
// cover slanted frames, broken frame numbers and cases where nothing should be found.
constexpr std::uint32_t kFrameInk = 0x03060A;  // near black
constexpr std::uint32_t kGridInk = 0xC8C0B8;   // light grey, far enough from the paper to be ink
constexpr std::uint32_t kBlue = 0xB04018;
constexpr std::uint32_t kRed = 0x2818D0;
constexpr std::uint32_t kGreen = 0x30A040;

// The frame: line centres at these columns and rows, in a picture a little larger.
constexpr int kWidth = 241, kHeight = 163;
// Between line centres the frame is 200 columns wide and 130 rows high. The loops that step by 20
// from these values give 9 inner tick and grid columns (40 to 200) and 6 inner rows (32 to 132).
// The interior between the side lines is columns 21 to 219, which is 199 columns.
constexpr int kLeft = 20, kRight = 220, kTop = 12, kBottom = 142;

// Holds everything FindInkColours takes, so that the builders can change picture, frame and boxes
// together and keep the frame describing what was actually drawn.
struct Chart {
    Image picture;
    FoundFrame frame;
    std::vector<InkRect> setAside;
};

// Reads three bytes per pixel, stored blue, green, red, which is the order Framed passes to fill.
// It does no bounds check, so x and y must lie inside the picture.
std::uint32_t At(const Image& img, int x, int y) {
    const std::uint8_t* p = img.row(y) + 3 * x;
    return MakeColour(p[2], p[1], p[0]);
}

// Drops pixels outside the picture. This lets AddSmoothCurve's band of ±12 rows and the dust loop
// draw without checking their own bounds.
void Put(Image& img, int x, int y, std::uint32_t c) {
    if (x >= 0 && y >= 0 && x < img.width() && y < img.height()) SetPixel(img, x, y, c);
}

// Gives the Euclidean distance between two colours in RGB. For example, two colours that differ by
// 3 in every channel are sqrt(27), about 5.2, apart. It is used only by cases with a nonzero
// `near`.
double Distance(std::uint32_t a, std::uint32_t b) {
    const double dr = ColourRed(a) - ColourRed(b), dg = ColourGreen(a) - ColourGreen(b),
                 db = ColourBlue(a) - ColourBlue(b);
    return std::sqrt(dr * dr + dg * dg + db * db);
}

// Blends each channel linearly and rounds the result. A cover of 1 gives the ink and 0 gives the
// paper; a channel of 200 over 100 at cover 0.5 gives 150.
std::uint32_t Mix(std::uint32_t ink, std::uint32_t paper, double cover) {
    const auto ch = [&](int i, int p) {
        return static_cast<int>(std::lround(i * cover + p * (1 - cover)));
    };
    return MakeColour(ch(ColourRed(ink), ColourRed(paper)),
                      ch(ColourGreen(ink), ColourGreen(paper)),
                      ch(ColourBlue(ink), ColourBlue(paper)));
}

// Scans the whole picture for an exact colour. The lossy case uses it to require that a reported
// ink is a colour the picture really has, not an average of several.
bool Occurs(const Image& img, std::uint32_t c) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (At(img, x, y) == c) return true;
    return false;
}

// A small deterministic generator for grain and specks.
struct Noise {
    // The seed. Equal seeds give equal sequences, so the noisy charts come out the same on every
    // run.
    std::uint32_t state;
    int Next(int n) {
        // A linear congruential step that wraps modulo 2^32 through unsigned overflow. Shifting
        // right by 8 drops the low bits, which repeat with short periods. The modulo then gives a
        // value from 0 to n-1, so n must be positive.
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
    }
    // Roughly normal, with the standard deviation given: four uniform draws summed.
    int Grain(double sigma) {
        int sum = 0;
        for (int k = 0; k < 4; ++k) sum += Next(2001) - 1000;
        // Each draw is uniform on -1000..1000, with a standard deviation of 1000/sqrt(3). Four
        // summed have a deviation of 2000/sqrt(3). Scaling by sigma/1000 times sqrt(3)/2 therefore
        // leaves a deviation of sigma.
        return static_cast<int>(std::lround(sum * sigma / 1000 * std::sqrt(3.0) / 2));
    }
};

// A plain page with a 1-pixel frame, its ticks reaching 4 pixels in on every side.
Chart Framed(std::uint32_t frameInk = kFrameInk, std::uint32_t paper = kPaper) {
    Chart c;
    c.picture = Image(kWidth, kHeight);
    c.picture.fill(static_cast<std::uint8_t>(ColourBlue(paper)),
                   static_cast<std::uint8_t>(ColourGreen(paper)),
                   static_cast<std::uint8_t>(ColourRed(paper)));
    DrawRect(c.picture, kLeft, kTop, kRight + 1, kBottom + 1, frameInk);
    FoundFrame& f = c.frame;
    // The frame record is filled in by hand to match the drawing: each side is marked as present,
    // placed at its line's centre and given width 1, and its ticks are added below.
    f.problem = FoundFrame::Problem::None;
    f.left = {true, kLeft, 1, {}};
    f.right = {true, kRight, 1, {}};
    f.top = {true, kTop, 1, {}};
    f.bottom = {true, kBottom, 1, {}};
    // Ticks go every 20 pixels from 40 to 200. Each is both drawn and recorded on its side, so
    // FindInkColours is told where they are. WhatIsNotSetAsideIsACandidate clears these lists to
    // show that the ticks would otherwise count as ink.
    for (int x = kLeft + 20; x < kRight; x += 20) {
        DrawLine(c.picture, x, kBottom - 4, x, kBottom + 4, frameInk);
        DrawLine(c.picture, x, kTop + 1, x, kTop + 5, frameInk);
        f.bottom.ticks.push_back({double(x), 4, 3, false});
        f.top.ticks.push_back({double(x), 4, 0, false});
    }
    for (int y = kTop + 20; y < kBottom; y += 20) {
        DrawLine(c.picture, kLeft - 3, y, kLeft + 5, y, frameInk);
        DrawLine(c.picture, kRight - 4, y, kRight, y, frameInk);
        f.left.ticks.push_back({double(y), 4, 3, false});
        f.right.ticks.push_back({double(y), 4, 0, false});
    }
    return c;
}

// Grid lines every 20 pixels, `width` pixels wide, their first pixel on the tick.
void AddGrid(Chart& c, int width = 1) {
    for (int x = kLeft + 20; x < kRight; x += 20) {
        // The lines run from kTop+1 to kBottom, between the frame lines. The recorded position is
        // the line's middle, x + (width-1)/2: at x=40, width 2 gives 40.5, between its two pixels,
        // and width 5 gives 42.
        FillRect(c.picture, x, kTop + 1, x + width, kBottom, kGridInk);
        c.frame.gridColumns.push_back(x + (width - 1) / 2.0);
    }
    for (int y = kTop + 20; y < kBottom; y += 20) {
        FillRect(c.picture, kLeft + 1, y, kRight, y + width, kGridInk);
        c.frame.gridRows.push_back(y + (width - 1) / 2.0);
    }
}

// The rows run from 32 to 122 (77±45), which stays inside the frame rows 12..142 and crosses the
// grid rows.
double CurveRow(double x) { return 77 + 45 * std::sin((x - kLeft) / 23.0); }
// A second curve, crossing the first and clear of the grid's rows where it turns.
double OtherRow(double x) { return 90 + 25 * std::sin((x - kLeft) / 17.0 + 1); }

// The curve as straight pieces between columns x0 .. x1, `thickness` rows deep.
void AddCurve(Chart& c, std::uint32_t ink, int thickness = 2, int x0 = kLeft + 1, int x1 = kRight,
              double (*rowAt)(double) = CurveRow) {
    // Every column from x0 to x1-1 is joined from its own rounded row to the next column's, with
    // `thickness` parallel lines one row apart. The defaults cover the 199 inner columns, 21 to
    // 219.
    for (int x = x0; x < x1; ++x) {
        const int y0 = static_cast<int>(std::lround(rowAt(x)));
        const int y1 = static_cast<int>(std::lround(rowAt(x + 1)));
        for (int t = 0; t < thickness; ++t) DrawLine(c.picture, x, y0 + t, x + 1, y1 + t, ink);
        // Writes each column's own top pixels directly, so every column carries ink at its rounded
        // row whatever DrawLine does at the ends of its segments.
        for (int t = 0; t < thickness; ++t) Put(c.picture, x, y0 + t, ink);
    }
}

// The curve drawn anti-aliased: full ink within `core` pixels of its centre line, a fringe
// fading into the paper over the next `fringe` pixels.
void AddSmoothCurve(Chart& c, std::uint32_t ink, double core = 0.5, double fringe = 1,
                    std::uint32_t paper = kPaper) {
    for (int x = kLeft + 1; x < kRight; ++x) {
        const double yc = CurveRow(x);
        // The change in row over one column. `across` is the cosine of the curve's angle, so a
        // vertical offset times `across` gives the distance perpendicular to the curve.
        const double slope = (CurveRow(x + 0.5) - CurveRow(x - 0.5));
        const double across = 1 / std::sqrt(1 + slope * slope);
        // The ±12-row band is enough even at the steepest point. There the slope is about 45/23,
        // close to 2, so `across` is about 0.45, and the blurred case's reach of 1.5+3 = 4.5 needs
        // only about 10 rows.
        for (int y = static_cast<int>(yc) - 12; y <= static_cast<int>(yc) + 12; ++y) {
            const double d = std::fabs(y - yc) * across;
            // With core 0.5 and fringe 1, a pixel at distance 0.5 gets full ink, one at 1.0 gets
            // cover 0.5, and any at 1.5 or more is left as paper.
            const double cover = std::clamp((core + fringe - d) / fringe, 0.0, 1.0);
            if (cover > 0) Put(c.picture, x, y, Mix(ink, paper, cover));
        }
    }
}


// Lists the found inks for failure messages, and gives "none" when the list is empty.
std::string Describe(const std::vector<InkColour>& inks) {
    std::string s;
    for (const InkColour& ink : inks) {
        char text[80];
        std::snprintf(text, sizeof text, "%06X (%lld px, reach %.2f) ", ink.colour, ink.pixels,
                      ink.reach);
        s += text;
    }
    return s.empty() ? "none" : s;
}

struct Case {
    const char* name;
    std::function<Chart()> make;
    std::vector<std::uint32_t> inks;  // the colours expected, largest first
    // 0: each colour exactly as drawn; else as close as this, nearer than to the other inks,
    // and one the picture has (JPEG turns a thin line's colour towards the paper's).
    double near = 0;
};

TEST(InkColours, FindsTheCurveInksOnceTheFrameGridAndLabelsAreSetAside) {
    const std::vector<Case> cases = {
        {"black curve on a black frame with inward ticks",
         [] {
             Chart c = Framed();
             AddCurve(c, kFrameInk);
             return c;
         },
         {kFrameInk}},
        {"frame lines three pixels wide",
         [] {
             Chart c = Framed();
             // Each side becomes three pixels thick, centred on its one-pixel line: columns 19 to
             // 21 for the left side. The frame record is then told width 3 to match.
             FillRect(c.picture, kLeft - 1, kTop - 1, kRight + 2, kTop + 2, kFrameInk);
             FillRect(c.picture, kLeft - 1, kBottom - 1, kRight + 2, kBottom + 2, kFrameInk);
             FillRect(c.picture, kLeft - 1, kTop - 1, kLeft + 2, kBottom + 2, kFrameInk);
             FillRect(c.picture, kRight - 1, kTop - 1, kRight + 2, kBottom + 2, kFrameInk);
             for (FoundAxisLine* side :
                  {&c.frame.left, &c.frame.right, &c.frame.top, &c.frame.bottom})
                 side->width = 3;
             AddCurve(c, kBlue);
             return c;
         },
         {kBlue}},
        {"blue curve on a light grey grid",
         [] {
             Chart c = Framed();
             AddGrid(c);
             AddCurve(c, kBlue);
             return c;
         },
         {kBlue}},
        {"grid lines two pixels wide, found between their pixels",
         [] {
             Chart c = Framed();
             AddGrid(c, 2);
             AddCurve(c, kBlue);
             return c;
         },
         {kBlue}},
        {"grid lines five pixels wide",
         [] {
             Chart c = Framed();
             AddGrid(c, 5);
             AddCurve(c, kBlue);
             return c;
         },
         {kBlue}},
        {"label text inside the frame, its box set aside",
         [] {
             Chart c = Framed();
             AddCurve(c, kRed);
             // The labels are drawn in frame ink and in green. Each box covers its label's text
             // from the left edge to LabelWidth and seven rows down, and the end values are
             // exclusive.
             DrawLabel(c.picture, 150, 120, "-12.5e3", kFrameInk, kPaper);
             c.setAside.push_back({150, 120, 150 + LabelWidth("-12.5e3"), 127});
             DrawLabel(c.picture, 40, 20, "0.25", kGreen, kPaper);
             c.setAside.push_back({40, 20, 40 + LabelWidth("0.25"), 27});
             return c;
         },
         {kRed}},
        {"anti-aliased curve: the fringe joins its ink, whose full colour is taken",
         [] {
             Chart c = Framed();
             AddGrid(c);
             AddSmoothCurve(c, kBlue);
             return c;
         },
         {kBlue}},
        {"blurred curve: a fringe three pixels deep each side",
         [] {
             Chart c = Framed();
             AddGrid(c);
             AddSmoothCurve(c, kRed, 1.5, 3);
             return c;
         },
         {kRed}},
        {"anti-aliased black curve on a black frame",
         [] {
             Chart c = Framed();
             AddSmoothCurve(c, kFrameInk);
             return c;
         },
         {kFrameInk}},
        {"a speck of four pixels is under the size floor",
         [] {
             Chart c = Framed();
             AddCurve(c, kBlue);
             // FillRect's ends are exclusive: columns 100 to 101 by rows 30 to 31 make 4 pixels.
             // The next case, 3 by 2, makes 6. The size floor therefore lies between the two.
             FillRect(c.picture, 100, 30, 102, 32, kGreen);
             return c;
         },
         {kBlue}},
        {"a speck of six pixels is not",
         [] {
             Chart c = Framed();
             AddCurve(c, kBlue);
             FillRect(c.picture, 100, 30, 103, 32, kGreen);
             return c;
         },
         {kBlue, kGreen}},
        {"dust scattered over the page, no two grains together",
         [] {
             Chart c = Framed();
             AddCurve(c, kBlue);
             Noise noise{7};
             for (int k = 0; k < 120; ++k) {
                 // Positions step by 3, so two grains never touch: columns 24 to 213 and rows 16
                 // to 133. The 120 draws may land on the same spot more than once.
                 const int x = kLeft + 4 + 3 * noise.Next(64), y = kTop + 4 + 3 * noise.Next(40);
                 Put(c.picture, x, y, kGreen);
             }
             return c;
         },
         {kBlue}},
        {"grey paper with blotchy grain, some blotches far from its mean",
         [] {
             const std::uint32_t grey = 0xB4BCC4;
             Chart c = Framed(kFrameInk, grey);
             AddCurve(c, kFrameInk, 2);
             Noise noise{3};
             // Each 2×2 block gets one random offset per colour channel, where k is the byte
             // within the pixel. This makes blotches rather than single-pixel noise. Because the
             // height is odd, the bottom row is left unchanged.
             for (int y = 0; y + 1 < kHeight; y += 2)
                 for (int x = 0; x + 1 < kWidth; x += 2)
                     for (int k = 0; k < 3; ++k) {
                         const int grain = noise.Grain(18);
                         for (int dy = 0; dy < 2; ++dy)
                             for (int dx = 0; dx < 2; ++dx) {
                                 std::uint8_t* p = c.picture.row(y + dy) + 3 * (x + dx) + k;
                                 *p = static_cast<std::uint8_t>(std::clamp(*p + grain, 0, 255));
                             }
                     }
             return c;
         },
         {kFrameInk},
         40},
        {"red and blue curves with a grid, through JPEG at quality 60",
         [] {
             Chart c = Framed();
             AddGrid(c);
             AddCurve(c, kRed, 3);
             // The blue curve covers only the left 119 columns, so it has fewer pixels than the
             // thicker red one and comes second.
             AddCurve(c, kBlue, 2, kLeft + 1, kLeft + 120, OtherRow);
             c.picture = test::ThroughJpeg(c.picture, 60);
             return c;
         },
         {kRed, kBlue},
         120},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Chart c = k.make();
        const std::vector<InkColour> inks = FindInkColours(c.picture, c.frame, c.setAside);
        ASSERT_EQ(inks.size(), k.inks.size()) << Describe(inks);
        for (std::size_t i = 0; i < inks.size(); ++i) {
            // With a zero `near` the match must be exact. Otherwise each ink must be within `near`
            // of its expected colour, no nearer to another expected ink, and a colour the picture
            // really contains.
            if (k.near == 0) {
                EXPECT_EQ(inks[i].colour, k.inks[i]) << Describe(inks);
            } else {
                EXPECT_LE(Distance(inks[i].colour, k.inks[i]), k.near) << Describe(inks);
                for (const std::uint32_t other : k.inks)
                    EXPECT_LE(Distance(inks[i].colour, k.inks[i]), Distance(inks[i].colour, other));
                EXPECT_TRUE(Occurs(c.picture, inks[i].colour)) << Describe(inks);
            }
            // The inks must come in order of pixel count, largest first. Equal counts pass.
            if (i > 0) {
                EXPECT_GE(inks[i - 1].pixels, inks[i].pixels);
            }
        }
    }
}

// What each set-aside is for: the same chart with one of them left out shows that ink too.
TEST(InkColours, WhatIsNotSetAsideIsACandidate) {
    struct Row {
        const char* name;
        bool grid;  // a grid, whose lines would also cover the ticks
        std::function<void(Chart&)> leaveOut;
        std::uint32_t appears;
    };
    // The ticks case has no grid, whose lines would cover the ticks. Only the bottom ticks, the
    // grid rows or the label box are left out, and that alone must bring back frame ink, grid ink
    // or green.
    const std::vector<Row> rows = {
        {"ticks", false, [](Chart& c) { c.frame.bottom.ticks.clear(); }, kFrameInk},
        {"grid", true, [](Chart& c) { c.frame.gridRows.clear(); }, kGridInk},
        {"label box", true, [](Chart& c) { c.setAside.clear(); }, kGreen},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Chart c = Framed();
        if (r.grid) AddGrid(c);
        AddCurve(c, kBlue);
        DrawLabel(c.picture, 60, 24, "100", kGreen, kPaper);
        c.setAside.push_back({60, 24, 60 + LabelWidth("100"), 31});
        // With everything set aside only the curve is found. This proves the extra ink in `more`
        // comes from the part left out. The order of the two inks is not checked.
        const std::vector<InkColour> all = FindInkColours(c.picture, c.frame, c.setAside);
        ASSERT_EQ(all.size(), 1u) << Describe(all);
        EXPECT_EQ(all[0].colour, kBlue);
        r.leaveOut(c);
        const std::vector<InkColour> more = FindInkColours(c.picture, c.frame, c.setAside);
        ASSERT_EQ(more.size(), 2u) << Describe(more);
        EXPECT_TRUE(more[0].colour == r.appears || more[1].colour == r.appears) << Describe(more);
    }
}

TEST(InkColours, OffersEveryCurveLargestFirstWithTheShareOfColumnsItCrosses) {
    struct Row {
        const char* name;
        int blueFrom, blueTo;  // columns of the thin blue curve
        double blueReach;
    };
    const std::vector<Row> rows = {
        {"across the frame", kLeft + 1, kRight, 1.0},
        {"the left half", kLeft + 1, kLeft + 101, 0.5},
        {"a quarter in the middle", kLeft + 75, kLeft + 125, 0.25},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Chart c = Framed();
        AddCurve(c, kRed, 4);
        AddCurve(c, kBlue, 1, r.blueFrom, r.blueTo, OtherRow);
        const std::vector<InkColour> inks = FindInkColours(c.picture, c.frame, c.setAside);
        ASSERT_EQ(inks.size(), 2u) << Describe(inks);
        EXPECT_EQ(inks[0].colour, kRed);
        EXPECT_EQ(inks[1].colour, kBlue);
        EXPECT_GT(inks[0].pixels, inks[1].pixels);
        EXPECT_NEAR(inks[0].reach, 1.0, 0.03);
        EXPECT_NEAR(inks[1].reach, r.blueReach, 0.03);
        EXPECT_EQ(WidestInk(inks), 0);
    }
}

// A legend swatch or a filled box has more pixels than a thin curve but stays in a few columns.
TEST(InkColours, ALegendSwatchIsOfferedButTheCurveRunsWidest) {
    Chart c = Framed();
    AddCurve(c, kBlue, 1);
    // The box fills 40×20 = 800 pixels in 40 of the 199 inner columns, a reach of about 0.20. The
    // one-row curve has fewer pixels but spans the frame, so WidestInk picks index 1.
    FillRect(c.picture, 170, 20, 210, 40, kGreen);
    const std::vector<InkColour> inks = FindInkColours(c.picture, c.frame, c.setAside);
    ASSERT_EQ(inks.size(), 2u) << Describe(inks);
    EXPECT_EQ(inks[0].colour, kGreen);
    EXPECT_EQ(inks[0].pixels, 40 * 20);
    EXPECT_NEAR(inks[0].reach, 40.0 / 199, 0.02);
    EXPECT_EQ(inks[1].colour, kBlue);
    EXPECT_EQ(WidestInk(inks), 1);
}

// The frame's sides, ticks and grid follow the slant the frame was found with, and the slant
// levelling left over when the frame was found level.
TEST(InkColours, FollowsTheSlantOfTheFramesLines) {
    struct Row {
        const char* name;
        double drawn, told;  // degrees, clockwise
        int scale;           // the frame's size in multiples of the small chart's
    };
    const std::vector<Row> rows = {
        {"slanted clockwise", 3.0, 3.0, 1},
        {"slanted counter-clockwise", -3.0, -3.0, 1},
        {"a wide frame a little slanted", 0.3, 0.3, 6},
        {"left slanted after levelling, found level", 0.3, 0, 6},
        {"the other way", -0.4, 0, 6},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const int left = kLeft * r.scale, right = kRight * r.scale;
        const int top = kTop * r.scale, bottom = kBottom * r.scale;
        // The tangent of the drawn slant, with acos(-1) giving pi. At 3° it is about 0.052.
        const double t = std::tan(r.drawn * std::acos(-1.0) / 180);
        const double midRow = (top + bottom) / 2.0, midCol = (left + right) / 2.0;
        // Shifts a vertical line by its distance from the middle row. rowAt does the same for
        // horizontal lines about the middle column. For example, at 3° row 12 lies 65 rows above
        // the middle (77), so a column there moves about 3.4 pixels.
        const auto columnAt = [&](double c, double y) { return c - (y - midRow) * t; };
        const auto rowAt = [&](double y, double x) { return y + (x - midCol) * t; };
        Chart c;
        c.picture = Image(kWidth * r.scale, kHeight * r.scale);
        c.picture.fill(0xFD, 0xFB, 0xF8);
        const auto line = [&](double x0, double y0, double x1, double y1, std::uint32_t ink) {
            DrawLine(c.picture, static_cast<int>(std::lround(x0)),
                     static_cast<int>(std::lround(y0)), static_cast<int>(std::lround(x1)),
                     static_cast<int>(std::lround(y1)), ink);
        };
        FoundFrame& f = c.frame;
        f.problem = FoundFrame::Problem::None;
        // The slant the frame is reported with. Rows where it is 0 but the drawing is slanted
        // stand for the small slant left after a picture was levelled.
        f.tiltDegrees = r.told;
        f.left = {true, double(left), 1, {}};
        f.right = {true, double(right), 1, {}};
        f.top = {true, double(top), 1, {}};
        f.bottom = {true, double(bottom), 1, {}};
        for (int x = left + 20; x < right; x += 20) {
            line(columnAt(x, top), top, columnAt(x, bottom), bottom, kGridInk);
            f.gridColumns.push_back(x);
        }
        for (int y = top + 20; y < bottom; y += 20) {
            line(left, rowAt(y, left), right, rowAt(y, right), kGridInk);
            f.gridRows.push_back(y);
        }
        for (const int x : {left, right})
            line(columnAt(x, top - 2), top - 2, columnAt(x, bottom + 2), bottom + 2, kFrameInk);
        for (const int y : {top, bottom})
            line(left - 2, rowAt(y, left - 2), right + 3, rowAt(y, right + 3), kFrameInk);
        // The ticks fall halfway between grid columns and lean with the slant. Each rises 6 rows
        // and is recorded 5 deep.
        for (int x = left + 10; x < right; x += 20) {
            const double y = rowAt(bottom, x);
            line(x, y, x + 6 * t, y - 6, kFrameInk);
            f.bottom.ticks.push_back({double(x), 5, 0, false});
        }
        for (int x = left + 3; x < right - 3; ++x) {
            // A curve two rows thick, with an amplitude of 0.35 of the frame height. Its period
            // grows with the scale, so the larger frames hold the same number of waves.
            const double y =
                midRow + (bottom - top) * 0.35 * std::sin((x - left) / (23.0 * r.scale));
            FillRect(c.picture, x, static_cast<int>(y), x + 1, static_cast<int>(y) + 2, kBlue);
        }
        const std::vector<InkColour> inks = FindInkColours(c.picture, c.frame, c.setAside);
        ASSERT_EQ(inks.size(), 1u) << Describe(inks);
        EXPECT_EQ(inks[0].colour, kBlue);
        EXPECT_GT(inks[0].reach, 0.6);  // less where the dense grid hides its flat stretches
    }
}

TEST(InkColours, NothingWhenThereIsNoFrameOrOnlyPaperInIt) {
    struct Row {
        const char* name;
        std::function<void(Chart&)> change;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Row> rows = {
        {"frame, grid and ticks only",
         [](Chart& c) {
             // Replaces the whole chart with one that has no curve, so the frame, grid and ticks
             // are the only ink in it.
             c = Framed();
             AddGrid(c);
         }},
        {"frame not found", [](Chart& c) { c.frame.problem = FoundFrame::Problem::NoFrame; }},
        {"no lines", [](Chart& c) { c.frame.problem = FoundFrame::Problem::NoLines; }},
        {"empty picture", [](Chart& c) { c.picture = Image(); }},
        {"frame right of the picture",
         [](Chart& c) {
             // Moving both sides by 1000 puts the whole frame beyond the picture's 241 columns.
             c.frame.left.position += 1000;
             c.frame.right.position += 1000;
         }},
        {"sides swapped", [](Chart& c) { std::swap(c.frame.left, c.frame.right); }},
        {"no height", [](Chart& c) { c.frame.bottom.position = c.frame.top.position; }},
        {"position not a number", [nan](Chart& c) { c.frame.top.position = nan; }},
        {"position out of all range", [](Chart& c) { c.frame.right.position = 1e300; }},
        {"slant not a number", [nan](Chart& c) { c.frame.tiltDegrees = nan; }},
        {"everything set aside",
         [](Chart& c) {
             // The box covers the whole picture, so no pixel is left to count.
             c.setAside.push_back({-5, -5, 1000, 1000});
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Chart c = Framed();
        AddGrid(c);
        AddCurve(c, kBlue);
        r.change(c);
        EXPECT_TRUE(FindInkColours(c.picture, c.frame, c.setAside).empty());
    }
}

// Whatever the frame's numbers, the search stays inside the picture and ends.
TEST(InkColours, OddFrameNumbersAreSafe) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        std::function<void(Chart&)> change;
    };
    const std::vector<Row> rows = {
        {"frame larger than the picture",
         [](Chart& c) {
             c.frame.left.position = -500;
             c.frame.right.position = 900;
             c.frame.top.position = -300;
             c.frame.bottom.position = 700;
         }},
        {"huge widths and reaches",
         [](Chart& c) {
             c.frame.left.width = 1 << 30;
             c.frame.bottom.ticks.push_back({100, 1 << 30, 1 << 30, true});
         }},
        {"negative widths and reaches",
         [](Chart& c) {
             c.frame.top.width = -7;
             c.frame.left.ticks.push_back({50, -4, -4, false});
         }},
        {"ticks and grid off the picture or not numbers",
         [inf](Chart& c) {
             c.frame.bottom.ticks.push_back({inf, 3, 0, false});
             c.frame.gridColumns.push_back(-1e12);
             c.frame.gridRows.push_back(inf);
         }},
        {"set-aside boxes inverted and far off",
         [](Chart& c) {
             c.setAside.push_back({100, 100, 50, 50});
             // The box runs from -2e9 to 2e9 in x. Its width, 4e9, does not fit in an int.
             c.setAside.push_back({-2000000000, 0, 2000000000, 1});
         }},
        {"a one-pixel picture", [](Chart& c) { c.picture = Image(1, 1); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Chart c = Framed();
        AddCurve(c, kBlue);
        r.change(c);
        const std::vector<InkColour> inks = FindInkColours(c.picture, c.frame, c.setAside);
        // Only the shape of the result is checked: a reach within 0..1 and a positive pixel count.
        // The case passes as long as the call returns.
        for (const InkColour& ink : inks) {
            EXPECT_GE(ink.reach, 0);
            EXPECT_LE(ink.reach, 1);
            EXPECT_GT(ink.pixels, 0);
        }
    }
}

TEST(InkColours, WidestInkTakesTheLargestReachThenTheMostPixels) {
    struct Row {
        const char* name;
        std::vector<InkColour> inks;
        int widest;
    };
    // The entries are colour, pixels and reach. An empty list gives -1. Reach decides before
    // pixels, more pixels break a tie in reach, and a full tie goes to the earlier entry.
    const std::vector<Row> rows = {
        {"none", {}, -1},
        {"one", {{kBlue, 10, 0.1}}, 0},
        {"reach before pixels", {{kGreen, 900, 0.2}, {kBlue, 300, 0.9}, {kRed, 200, 0.5}}, 1},
        {"equal reach, more pixels", {{kGreen, 300, 0.9}, {kBlue, 500, 0.9}}, 1},
        {"all equal: the first", {{kGreen, 300, 0.9}, {kBlue, 300, 0.9}}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(WidestInk(r.inks), r.widest);
    }
}

}  // namespace
}  // namespace vq

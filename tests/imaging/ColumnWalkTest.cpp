/*
 * Tests three pieces of the column scan. The first is the scan that finds the first run of pixels
 * near a colour within one image column. The second is the walker that spreads column positions
 * across a region. The last are the helpers that order drag corners and pick a row inside a run.
 * Each run case is checked against its expected numbers and against ReferenceFindRun, a row-by-row
 * statement of the rules, and a random test compares the two over thousands of small pictures. The
 * tolerance tests check RunMatcher's integer limits startBelow and endFrom against the square root
 * of every squared sum up to kMaxSum.
 */
#include "imaging/ColumnWalk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace vq {
namespace {

// Plain ints, so colour differences and squares are worked out without byte wrap-around; only Put
// and Filled narrow them to bytes.
struct Rgb {
    int r, g, b;
};

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
// Distinct components, so reading the bytes in the wrong order shows.
constexpr Rgb kCurve{10, 20, 200};

// Rows hold three bytes per pixel in blue, green, red order, so c.b is written first. There is no
// bounds check: x and y must lie inside img.
void Put(Image& img, int x, int y, Rgb c) {
    std::uint8_t* p = img.row(y) + 3 * x;
    p[0] = static_cast<std::uint8_t>(c.b);
    p[1] = static_cast<std::uint8_t>(c.g);
    p[2] = static_cast<std::uint8_t>(c.r);
}

// fill takes its components in the same blue, green, red order as the bytes.
Image Filled(int w, int h, Rgb c) {
    Image img(w, h);
    img.fill(static_cast<std::uint8_t>(c.b), static_cast<std::uint8_t>(c.g),
             static_cast<std::uint8_t>(c.r));
    return img;
}

// One column, drawn top to bottom.
Image Column(const std::vector<Rgb>& pixels) {
    // The height equals the number of pixels, and pixels[0] becomes row 0, the top.
    Image img(1, static_cast<int>(pixels.size()));
    for (int y = 0; y < img.height(); ++y) Put(img, 0, y, pixels[y]);
    return img;
}

// The scan as its rules state it, one row at a time, with every bound tested in place.
bool ReferenceFindRun(const Image& img, int c, int ymin, int ymax, Rgb colour, double tol,
                      ColumnRun& run) {
    // A column outside the picture matches nothing. Rows outside it are handled one by one inside
    // the loop.
    if (c < 0 || c >= img.width()) return false;
    bool started = false;
    for (int y = ymin; y < ymax; ++y) {
        if (y < 0) continue;
        // The first row past the bottom ends the scan. An open run ends at the picture's height
        // (height 3 gives bottom 3), and with no run started nothing is found.
        if (y >= img.height()) {
            if (!started) return false;
            run.bottom = y;
            return true;
        }
        const std::uint8_t* p = img.row(y) + 3 * c;
        const int b = p[0], g = p[1], r = p[2];
        // The Euclidean distance in RGB; its largest possible value is sqrt(3·255²) =
        // sqrt(195075), about 441.67.
        const double d = std::sqrt(static_cast<double>((r - colour.r) * (r - colour.r) +
                                                       (g - colour.g) * (g - colour.g) +
                                                       (b - colour.b) * (b - colour.b)));
        // A run starts only strictly within the tolerance. Tolerance 0 or a negative one never
        // starts a run, and with NaN both comparisons are false, so nothing starts either.
        if (!started && d < tol) {
            started = true;
            run.top = y;
        }
        // The run ends only strictly beyond the tolerance, so a pixel at exactly the tolerance
        // neither starts nor ends one. bottom is exclusive: it is one past the last row that
        // matched.
        if (started && d > tol) {
            run.bottom = y;
            return true;
        }
    }
    // A run still open after the last examined row ends at ymax itself, which is never examined.
    if (!started) return false;
    run.bottom = ymax;
    return true;
}

// A new matcher is built for each call, so every case also goes through the constructor, which
// throws on components outside 0..255.
bool Find(const Image& img, int c, int ymin, int ymax, Rgb colour, double tol, ColumnRun& run) {
    return RunMatcher(colour.r, colour.g, colour.b, tol).find(img, c, ymin, ymax, run);
}

// Collects, in order, every x position the walker yields for region r split into n divisions.
std::vector<double> Positions(const ScanRegion& r, int n) {
    ColumnWalker walker(r, n);
    std::vector<double> xs;
    double x;
    while (walker.next(x)) xs.push_back(x);
    return xs;
}

// --- Runs in one column -------------------------------------------------------------

struct RunCase {
    const char* name;
    std::vector<Rgb> column;
    int ymin, ymax;
    Rgb colour;
    double tolerance;
    bool found;
    // top and bottom are compared only when found is true; bottom is one past the last matching
    // row.
    int top, bottom;
};

TEST(RunMatcher, RunsInOneColumn) {
    const Rgb at100{100, 0, 0};  // exactly 100 from black
    const Rgb near{60, 60, 0};   // about 84.9 from black
    const Rgb beyond{101, 0, 0};
    // 9999 leaves 7 when divided by 8, so no three squares sum to it; 9998 and 10001 are therefore
    // the nearest reachable squared sums on either side of 10000.
    const Rgb justBeyond{100, 1, 0};  // squared distance 10001
    const Rgb justWithin{99, 14, 1};  // squared distance 9998
    // For example, in "rows below the picture end an open run" rows 1 and 2 are black and row 3 is
    // past the height, so the result is top 1, bottom 3. In "only the first run counts", rows 1
    // and 2 at about 84.9 start a run that white row 3 ends, before the closer black rows are
    // reached.
    const std::vector<RunCase> cases = {
        {"tolerance 0 never starts, even on the exact colour", {kBlack, kBlack, kBlack}, 0, 3,
         kBlack, 0.0, false, 0, 0},
        {"negative tolerance never starts", {kBlack, kBlack}, 0, 2, kBlack, -1.0, false, 0, 0},
        {"pixel at exactly the tolerance does not start a run",
         {kWhite, at100, kBlack, kWhite}, 0, 4, kBlack, 100.0, true, 2, 3},
        {"pixel at exactly the tolerance does not end a run",
         {kWhite, kBlack, at100, kWhite}, 0, 4, kBlack, 100.0, true, 1, 3},
        {"just beyond the tolerance ends a run", {kBlack, beyond, kBlack}, 0, 3, kBlack, 100.0,
         true, 0, 1},
        {"the nearest distance beyond the tolerance ends a run",
         {kWhite, kBlack, justWithin, justBeyond, kBlack}, 0, 5, kBlack, 100.0, true, 1, 3},
        {"the nearest distance within the tolerance starts a run",
         {kWhite, justWithin, at100, kWhite}, 0, 4, kBlack, 100.0, true, 1, 3},
        {"one-row run", {kWhite, kBlack, kWhite}, 0, 3, kBlack, 100.0, true, 1, 2},
        {"only the first run counts, though the second is closer",
         {kWhite, near, near, kWhite, kBlack, kBlack, kWhite}, 0, 7, kBlack, 100.0, true, 1, 3},
        {"run still open at the last examined row ends at ymax",
         {kWhite, kBlack, kBlack, kBlack, kWhite}, 0, 3, kBlack, 100.0, true, 1, 3},
        {"run touching the picture's bottom ends at its height",
         {kWhite, kWhite, kBlack}, 0, 3, kBlack, 100.0, true, 2, 3},
        {"rows below the picture end an open run", {kWhite, kBlack, kBlack}, 1, 9, kBlack,
         100.0, true, 1, 3},
        {"rows above the picture are skipped", {kBlack, kWhite}, -4, 2, kBlack, 100.0, true, 0,
         1},
        {"region wholly above the picture", {kBlack, kBlack}, -5, -1, kBlack, 100.0, false, 0, 0},
        {"region wholly below the picture", {kBlack, kBlack}, 2, 6, kBlack, 100.0, false, 0, 0},
        {"height 0 examines nothing", {kBlack, kBlack, kBlack}, 2, 2, kBlack, 100.0, false, 0,
         0},
        {"row ymax itself is not examined", {kWhite, kWhite, kBlack}, 0, 2, kBlack, 100.0, false,
         0, 0},
        {"walk starts at ymin", {kBlack, kWhite, kBlack, kBlack}, 1, 4, kBlack, 100.0, true, 2,
         4},
        {"bytes are blue, green, red", {kWhite, Rgb{200, 20, 10}, kCurve, kWhite}, 0, 4, kCurve,
         100.0, true, 2, 3},
    };
    for (const RunCase& k : cases) {
        SCOPED_TRACE(k.name);
        const Image img = Column(k.column);
        // Both fields start at -7, so a result that left one of them unset would show.
        ColumnRun run{-7, -7};
        const bool found = Find(img, 0, k.ymin, k.ymax, k.colour, k.tolerance, run);
        ASSERT_EQ(found, k.found);
        if (found) {
            EXPECT_EQ(run.top, k.top);
            EXPECT_EQ(run.bottom, k.bottom);
        }
        ColumnRun ref;
        // The reference must agree on whether a run is found; full agreement on top and bottom is
        // left to the random test.
        ASSERT_EQ(ReferenceFindRun(img, 0, k.ymin, k.ymax, k.colour, k.tolerance, ref), k.found);
    }
}

TEST(RunMatcher, ColumnsOutsideThePictureNeverMatch) {
    const Image img = Filled(3, 2, kBlack);
    // 3 equals the width, so it is the first column past the right edge; the int extremes check
    // that the column bound test does not overflow.
    for (int c : {-1000, -1, 3, 4, std::numeric_limits<int>::max(),
                  std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(c);
        ColumnRun run;
        EXPECT_FALSE(Find(img, c, 0, 2, kBlack, 100.0, run));
    }
    // A default-constructed picture must not match in any column either.
    const Image none;
    ColumnRun run;
    EXPECT_FALSE(Find(none, 0, 0, 5, kBlack, 100.0, run));
}

TEST(RunMatcher, ExtremeRowBoundsStayInsideThePicture) {
    const Image img = Column({kWhite, kBlack, kBlack});
    ColumnRun run;
    // With the full int range of rows, the answer must equal the one for rows 0..3: top 1, bottom
    // 3, the picture's height.
    ASSERT_TRUE(Find(img, 0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                     kBlack, 100.0, run));
    EXPECT_EQ(run.top, 1);
    EXPECT_EQ(run.bottom, 3);
}

TEST(RunMatcher, ColourOutsideTheByteRangeIsRefused) {
    // 256 and -1 lie just outside the byte range, one per component tested.
    EXPECT_THROW(RunMatcher(256, 0, 0, 100.0), std::invalid_argument);
    EXPECT_THROW(RunMatcher(0, -1, 0, 100.0), std::invalid_argument);
}

// --- The tolerance as a limit on the squared distance ---------------------------------

TEST(RunMatcher, WholeTolerancesCompareTheSquaredDistanceWithTheirSquare) {
    // For a whole t, startBelow is t² and endFrom is t²+1, each capped at kMaxSum+1. For example,
    // t = 100 gives 10000 and 10001, so a squared sum of exactly 10000 neither starts nor ends a
    // run. Going up to 450 also exercises the cap.
    for (int t = 0; t <= 450; ++t) {
        const RunMatcher m(0, 0, 0, t);
        const std::uint32_t sq = static_cast<std::uint32_t>(t * t);
        EXPECT_EQ(m.startBelow(), std::min(sq, RunMatcher::kMaxSum + 1)) << t;
        EXPECT_EQ(m.endFrom(), std::min(sq + 1, RunMatcher::kMaxSum + 1)) << t;
    }
}

TEST(RunMatcher, LimitsAgreeWithTheSquareRootForAnyTolerance) {
    const double inf = std::numeric_limits<double>::infinity();
    // The list covers values one ulp either side of 100, √2 written two ways, values near the
    // largest distance, signed zero, huge and tiny values, both infinities, negatives and NaN.
    const std::vector<double> tolerances = {
        0.0, -0.0, 1.0, 2.0, 99.0, 100.0, 300.0, 441.0, 442.0,
        std::nextafter(100.0, 0.0), std::nextafter(100.0, 200.0), 0.5, 1.4142135623730951,
        std::sqrt(2.0), 99.99999, 100.00001, 441.6729559300637, 441.67295593006372,
        std::nextafter(std::sqrt(195075.0), inf), -1.0, -300.0, 1e300, 1e-300, inf, -inf,
        std::numeric_limits<double>::quiet_NaN()};
    for (double tol : tolerances) {
        SCOPED_TRACE(tol);
        const RunMatcher m(0, 0, 0, tol);
        // Every reachable squared sum is tried, so the integer limits must reproduce the floating
        // comparisons exactly. For NaN, this forces startBelow to 0 and endFrom above kMaxSum.
        for (std::uint32_t s = 0; s <= RunMatcher::kMaxSum; ++s) {
            const double d = std::sqrt(static_cast<double>(s));
            ASSERT_EQ(s < m.startBelow(), d < tol) << s;
            ASSERT_EQ(s >= m.endFrom(), d > tol) << s;
        }
    }
}

// --- Column positions -----------------------------------------------------------------

TEST(ColumnWalker, HalfPixelStepVisitsEachPixelColumnTwice) {
    const ScanRegion r{30, 280, 0, 1};
    // A width of 250 over 500 divisions gives a step of 0.5, which is exact in binary, so each
    // position truncates to 30 + k/2.
    const std::vector<double> xs = Positions(r, 500);
    ASSERT_EQ(xs.size(), 500u);
    for (int k = 0; k < 500; ++k) {
        EXPECT_EQ(xs[k], 30 + 0.5 * k);
        EXPECT_EQ(static_cast<int>(xs[k]), 30 + k / 2);
    }
}

TEST(ColumnWalker, AccumulatedRoundingKeepsTheEleventhColumnOnTheFirstPixel) {
    const ScanRegion r{100, 200, 0, 1};
    // A step of 0.1 is not exact in binary, and positions are built by repeated addition. After
    // ten steps x is 100.99999999999994, which truncates to column 100 rather than 101.
    const std::vector<double> xs = Positions(r, 1000);
    ASSERT_EQ(xs.size(), 1000u);
    EXPECT_EQ(xs[10], 100.99999999999994);
    EXPECT_EQ(static_cast<int>(xs[10]), 100);
    EXPECT_LT(xs.back(), 199.9);
    EXPECT_GT(xs.back(), 199.89);
    EXPECT_EQ(static_cast<int>(xs.back()), 199);
    // The same sums, added one after the other.
    double x = 100.0;
    for (double v : xs) {
        EXPECT_EQ(v, x);
        x += 0.1;
    }
}

TEST(ColumnWalker, CountsAndEdges) {
    struct Case {
        const char* name;
        ScanRegion region;
        int divisions;
        std::size_t visits;
    };
    // "one column, many divisions" puts three positions inside [4, 5). "widest region" has a width
    // that does not fit in an int, yet it must still yield ten positions starting at INT_MIN.
    const std::vector<Case> cases = {
        {"width 0 visits nothing", {0, 0, 0, 0}, 500, 0},
        {"width 0 elsewhere", {7, 7, 2, 9}, 10, 0},
        {"height 0 still visits every column", {0, 10, 5, 5}, 10, 10},
        {"fewer divisions than columns", {0, 250, 0, 1}, 10, 10},
        {"one division", {3, 8, 0, 1}, 1, 1},
        {"zero divisions", {0, 100, 0, 1}, 0, 0},
        {"negative divisions", {0, 100, 0, 1}, -5, 0},
        {"one column, many divisions", {4, 5, 0, 1}, 3, 3},
        {"widest region", {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0, 1},
         10, 10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<double> xs = Positions(k.region, k.divisions);
        EXPECT_EQ(xs.size(), k.visits);
        // Every position must lie in [xmin, xmax), starting exactly on xmin.
        if (!xs.empty()) {
            EXPECT_EQ(xs.front(), static_cast<double>(k.region.xmin));
            EXPECT_LT(xs.back(), static_cast<double>(k.region.xmax));
        }
    }
}

TEST(NormaliseRegion, EitherDragDirectionGivesTheSameBounds) {
    struct Case {
        const char* name;
        int left, top, right, bottom;
    };
    const std::vector<Case> cases = {
        {"top-left to bottom-right", 10, 20, 110, 70},
        {"bottom-right to top-left", 110, 70, 10, 20},
        {"top-right to bottom-left", 110, 20, 10, 70},
        {"bottom-left to top-right", 10, 70, 110, 20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The corners are sorted per axis, so any drag direction gives xmin 10, xmax 110, ymin 20,
        // ymax 70.
        const ScanRegion r = NormaliseRegion(k.left, k.top, k.right, k.bottom);
        EXPECT_EQ(r.xmin, 10);
        EXPECT_EQ(r.xmax, 110);
        EXPECT_EQ(r.ymin, 20);
        EXPECT_EQ(r.ymax, 70);
    }
}

TEST(RecognitionRow, TopMiddleBottom) {
    const ColumnRun oneRow{40, 41};
    const ColumnRun fiveRows{40, 45};
    // Top is run.top, Bottom is the exclusive run.bottom, and Middle is their mean, so 40 and 41
    // give 40.5.
    EXPECT_EQ(RecognitionRow(oneRow, RecognitionPosition::Top), 40.0);
    EXPECT_EQ(RecognitionRow(oneRow, RecognitionPosition::Middle), 40.5);
    EXPECT_EQ(RecognitionRow(oneRow, RecognitionPosition::Bottom), 41.0);
    EXPECT_EQ(RecognitionRow(fiveRows, RecognitionPosition::Middle), 42.5);
    EXPECT_EQ(RecognitionRow(fiveRows, RecognitionPosition::Bottom), 45.0);
    // No item chosen: the middle.
    EXPECT_EQ(RecognitionRow(fiveRows, static_cast<RecognitionPosition>(-1)), 42.5);
    const ColumnRun large{std::numeric_limits<int>::max() - 1, std::numeric_limits<int>::max()};
    // The mean of INT_MAX-1 and INT_MAX must come out as 2147483646.5, without int overflow.
    EXPECT_EQ(RecognitionRow(large, RecognitionPosition::Middle), 2147483646.5);
}

TEST(RunMatcher, AgreesWithTheReferenceOnRandomPictures) {
    // A fixed seed makes every trial repeatable, so a failing trial number can be rerun.
    std::mt19937 rng(20240611);
    // Colours at, just within and just beyond 100 from black, and near the curve colour.
    const Rgb palette[] = {kWhite,         kBlack,          kCurve,           Rgb{100, 0, 0},
                           Rgb{100, 1, 0}, Rgb{99, 14, 1},  Rgb{12, 25, 190}, Rgb{200, 20, 10},
                           Rgb{60, 60, 0}, Rgb{128, 128, 128}};
    constexpr int kLast = static_cast<int>(std::size(palette)) - 1;
    // 84 and 85 bracket the 84.9 distance of {60, 60, 0} from black, and 99, 100 and 101 bracket
    // the boundary colours in the palette.
    const double tolerances[] = {0, -1, 1, 15, 84, 85, 99, 100, 101, 150, 300, 441, 442, 17.5,
                                 std::numeric_limits<double>::quiet_NaN()};
    const int sizes[] = {1, 2, 3, 5, 8};
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int trial = 0; trial < 3000; ++trial) {
        const int w = sizes[uni(0, 4)], h = sizes[uni(0, 4)];
        Image img(w, h);
        // Mostly runs of a few colours, sometimes noise.
        const bool noise = uni(0, 3) == 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                Put(img, x, y,
                    noise ? Rgb{uni(0, 255), uni(0, 255), uni(0, 255)} : palette[uni(0, kLast)]);
        const Rgb colour = uni(0, 2) == 0 ? Rgb{uni(0, 255), uni(0, 255), uni(0, 255)}
                                          : palette[uni(0, kLast)];
        const double tol = tolerances[uni(0, 14)];
        // Each corner may fall up to 3 pixels outside the picture, so regions reaching past every
        // edge are covered.
        const ScanRegion r = NormaliseRegion(uni(-3, w + 3), uni(-3, h + 3), uni(-3, w + 3),
                                             uni(-3, h + 3));
        SCOPED_TRACE(trial);

        // Columns from -2 to w+1 include two on each side of the picture, which must report no run
        // in both scans.
        for (int c = -2; c < w + 2; ++c) {
            ColumnRun a{-9, -9}, b{-9, -9};
            const bool fa = Find(img, c, r.ymin, r.ymax, colour, tol, a);
            const bool fb = ReferenceFindRun(img, c, r.ymin, r.ymax, colour, tol, b);
            ASSERT_EQ(fa, fb) << "column " << c;
            if (fa) {
                ASSERT_EQ(a.top, b.top) << "column " << c;
                ASSERT_EQ(a.bottom, b.bottom) << "column " << c;
            }
        }
    }
}

}  // namespace
}  // namespace vq

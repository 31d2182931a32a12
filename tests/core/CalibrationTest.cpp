#include "digitise/Calibration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace vq {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Calibration, LinearX) {
    struct Case {
        const char* name;
        ScanRegion region;
        AxisValues axes;
        double x;
        double expected;
    };
    const AxisValues design{0, 100, 0, 1};
    const std::vector<Case> cases = {
        {"left edge reads L", {100, 300, 50, 150}, design, 100, 0},
        {"halfway reads the middle", {100, 300, 50, 150}, design, 200, 50},
        {"right edge reads R", {100, 300, 50, 150}, design, 300, 100},
        {"fractional column position", {100, 300, 50, 150}, design, 100.5, 0.25},
        {"falling axis", {100, 700, 0, 1}, {100, 0, 0, 1}, 250, 75},
        {"region left of the picture", {-10, 10, 0, 1}, design, -0.5, 47.5},
        // Dividing the position by the span first would give 33.33333333333333.
        {"product before division", {0, 3, 0, 1}, design, 1, 33.333333333333336},
        {"product before division, seventh", {0, 5, 0, 1}, {0, 7, 0, 1}, 1, 1.4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(ConvertXLinear(k.x, k.region, k.axes), k.expected);
    }
}

TEST(Calibration, TwoPieceX) {
    struct Case {
        const char* name;
        AxisValues axes;
        int middle, split;
        double x;
        double expected;
    };
    const ScanRegion r{100, 700, 0, 1};
    const AxisValues ir{4000, 400, 0, 1};
    const std::vector<Case> cases = {
        {"left piece", ir, 2000, 400, 250, 3000},
        {"the split column reads the middle value", ir, 2000, 400, 400, 2000},
        {"just left of the split", ir, 2000, 400, 399.5, 2003.3333333333333},
        {"right piece", ir, 2000, 400, 550, 1200},
        {"left edge", ir, 2000, 400, 100, 4000},
        // The other order gives 3742.6666666666665.
        {"product before division", ir, 2000, 400, 138.6, 3742.666666666667},
        // With the split on the left edge every column is in the right piece, so L is
        // never read.
        {"split at xmin, left edge", {kNaN, 400, 0, 1}, 2000, 100, 100, 2000},
        {"split at xmin", {kNaN, 400, 0, 1}, 2000, 100, 400, 1200},
        // With the split on the right edge every column is in the left piece.
        {"split at xmax", {4000, kNaN, 0, 1}, 2000, 700, 400, 3000},
        {"split at xmax, last column", {4000, kNaN, 0, 1}, 2000, 700, 699,
         2003.3333333333333},
        {"rising axis", {400, 4000, 0, 1}, 2000, 400, 250, 1200},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(ConvertXTwoPiece(k.x, r, k.axes, k.middle, k.split), k.expected);
    }
}

TEST(Calibration, Y) {
    struct Case {
        const char* name;
        ScanRegion region;
        AxisValues axes;
        double y;
        double expected;
    };
    const AxisValues design{0, 100, 0, 1};
    const std::vector<Case> cases = {
        {"top row reads T", {100, 300, 50, 150}, design, 50, 1},
        {"bottom row reads B", {100, 300, 50, 150}, design, 150, 0},
        {"half row", {100, 300, 50, 150}, design, 100.5, 0.495},
        {"B above T", {0, 1, 0, 10}, {0, 1, 5, -5}, 2, -3},
        // Dividing first would give 66.66666666666667.
        {"product before division", {0, 1, 0, 3}, {0, 1, 0, 100}, 1, 66.66666666666666},
        {"product before division, falling", {0, 1, 0, 3}, {0, 1, 100, 0}, 1,
         33.333333333333336},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(ConvertY(k.y, k.region, k.axes), k.expected);
    }
}

TEST(Calibration, DragDirectionDoesNotMatter) {
    const AxisValues a{0, 100, 0, 1};
    const ScanRegion forward = NormaliseRegion(100, 50, 300, 150);
    const ScanRegion backward = NormaliseRegion(300, 150, 100, 50);
    for (double x : {100.0, 137.25, 299.9}) {
        EXPECT_EQ(ConvertXLinear(x, forward, a), ConvertXLinear(x, backward, a));
        EXPECT_EQ(ConvertXTwoPiece(x, forward, a, 50, 200),
                  ConvertXTwoPiece(x, backward, a, 50, 200));
    }
    for (double y : {50.0, 77.5, 149.0})
        EXPECT_EQ(ConvertY(y, forward, a), ConvertY(y, backward, a));
}


// The layout's inverses: the column of a value holds that value, and a column's value
// leads back to the column, on every kind of axis.
TEST(Calibration, LayoutPositionsAndValuesRoundTrip) {
    struct Case {
        const char* name;
        AxisLayout layout;
        std::vector<double> values;     // X values that lie on the axis
        bool monotonic;                 // each value at one column only
    };
    const ScanRegion r{100, 700, 50, 450};
    auto ir = [&](double L, double R, int mid, int split) {
        return AxisLayout{r, {L, R, 0, 1}, true, mid, split};
    };
    AxisLayout logX{r, {0.01, 1000, 0, 1}};
    logX.axes.xlog = true;
    AxisLayout logFalling{r, {5000, 2, 0, 1}};
    logFalling.axes.xlog = true;
    const std::vector<Case> cases = {
        {"rising", {r, {0, 100, 0, 1}}, {0, 0.1, 33.3, 50, 99.999, 100}, true},
        {"falling", {r, {4000, 400, 0, 1}}, {4000, 3999.5, 2200, 401, 400}, true},
        {"negative to positive", {r, {-2.5e-7, 7.5e-7, 0, 1}}, {-2.5e-7, 0, 1e-7, 7.5e-7}, true},
        {"log", logX, {0.01, 0.02, 1, 3.7, 999, 1000}, true},
        {"log falling", logFalling, {5000, 4000, 100, 2.5, 2}, true},
        {"two pieces", ir(4000, 400, 2000, 300), {4000, 3000, 2000.5, 2000, 1999.5, 1200, 400}, true},
        {"two pieces, split on the left edge", ir(4000, 400, 2000, 100), {2000, 1500, 400}, true},
        {"two pieces, rising then falling", ir(1000, 400, 2000, 400), {1000, 1500, 2000, 800, 400}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const AxisLayout& a = k.layout;
        const double span = std::fabs(a.axes.right - a.axes.left);
        for (double v : k.values) {
            const double x = a.ColumnOf(v);
            ASSERT_FALSE(std::isnan(x)) << v;
            EXPECT_GE(x, r.xmin) << v;
            EXPECT_LE(x, r.xmax) << v;
            EXPECT_NEAR(a.XAt(x), v, 1e-12 * std::max(span, std::fabs(v))) << v << " at " << x;
        }
        if (!k.monotonic) continue;
        for (double x : {100.0, 100.5, 250.0, 299.75, 300.0, 301.0, 699.0}) {
            EXPECT_NEAR(a.ColumnOf(a.XAt(x)), x, 1e-9) << x;
        }
    }
    // Rows the same way, linear and log, rising and falling.
    for (AxisValues axes : {AxisValues{0, 1, 0, 1}, AxisValues{0, 1, 100, -100}, AxisValues{0, 1, 1e-3, 1e3},
                            AxisValues{0, 1, 1e6, 1}}) {
        axes.ylog = axes.bottom > 0 && axes.top > 0;
        const AxisLayout a{r, axes};
        for (double y : {50.0, 50.25, 123.0, 449.0, 450.0}) EXPECT_NEAR(a.RowOf(a.YAt(y)), y, 1e-9) << y;
    }
}

TEST(Calibration, LayoutHasNoPositionForValuesOffTheAxis) {
    struct Case {
        const char* name;
        AxisLayout layout;
        double value;
    };
    const ScanRegion r{100, 700, 50, 450};
    auto ir = [&](double L, double R, int mid, int split) {
        return AxisLayout{r, {L, R, 0, 1}, true, mid, split};
    };
    AxisLayout logX{r, {1, 1000, 0, 1}};
    logX.axes.xlog = true;
    const std::vector<Case> cases = {
        {"flat axis", {r, {5, 5, 0, 1}}, 5},
        {"NaN value", {r, {0, 100, 0, 1}}, kNaN},
        {"log, zero", logX, 0},
        {"log, negative", logX, -10},
        {"two pieces, above both", ir(4000, 400, 2000, 300), 4001},
        {"two pieces, below both", ir(4000, 400, 2000, 300), 399},
        {"two pieces, flat left piece", ir(2000, 400, 2000, 300), 2500},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(std::isnan(k.layout.ColumnOf(k.value)));
    }
    const AxisLayout flatY{r, {0, 1, 3, 3}};
    EXPECT_TRUE(std::isnan(flatY.RowOf(3)));
    // Off the region but on the line of a linear axis, a value still has its column.
    const AxisLayout linear{r, {0, 100, 0, 1}};
    EXPECT_EQ(linear.ColumnOf(150), 1000);
}

// A split on either edge of the region leaves one piece with no width; the other reads
// the whole region, the middle value at the split, and nothing reads as NaN.
TEST(Calibration, SplitOnTheRegionsEdgeReadsTheOtherPiece) {
    const ScanRegion r{100, 700, 50, 450};
    for (int split : {100, 700}) {
        SCOPED_TRACE(split);
        const AxisLayout a{r, {4000, 400, 0, 1}, true, 2000, split};
        EXPECT_EQ(a.XAt(split), 2000);
        for (double x : {100.0, 250.5, 699.0, 700.0}) EXPECT_FALSE(std::isnan(a.XAt(x))) << x;
        EXPECT_EQ(a.XAt(split == 100 ? 700 : 100), split == 100 ? 400 : 4000);
    }
}

// The log flags leave a linear axis's arithmetic as it always was: the product first,
// then the division, then the edge value, to the last bit, whatever the other axis does.
TEST(Calibration, LinearConversionsKeepTheirBits) {
    std::uint64_t seed = 0x243F6A8885A308D3u;
    auto next = [&seed] {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return static_cast<double>(seed >> 11) / 9007199254740992.0;  // 0 <= u < 1
    };
    for (int i = 0; i < 2000; ++i) {
        const int xmin = static_cast<int>(next() * 3000) - 500, ymin = static_cast<int>(next() * 2000);
        const ScanRegion r{xmin, xmin + 1 + static_cast<int>(next() * 5000), ymin, ymin + 1 + static_cast<int>(next() * 4000)};
        AxisValues a{(next() - 0.5) * 1e4, (next() - 0.5) * 1e4, next() * 1e3, next() * 1e3 + 1e-3};
        const double x = r.xmin + next() * (r.xmax - r.xmin), y = r.ymin + next() * (r.ymax - r.ymin);
        const double wantX = a.left + ((x - r.xmin) * (a.right - a.left)) / (r.xmax - r.xmin);
        const double wantY = a.top - ((y - r.ymin) * (a.top - a.bottom)) / (r.ymax - r.ymin);
        for (bool otherLog : {false, true}) {
            AxisValues v = a;
            v.ylog = otherLog;  // Y's flag must not touch X
            EXPECT_EQ(ConvertXLinear(x, r, v), wantX);
            EXPECT_EQ((AxisLayout{r, v}.XAt(x)), wantX);
            AxisValues w = a;
            w.xlog = otherLog;  // X's flag must not touch Y
            EXPECT_EQ(ConvertY(y, r, w), wantY);
            EXPECT_EQ((AxisLayout{r, w}.YAt(y)), wantY);
        }
    }
}
}  // namespace
}  // namespace vq

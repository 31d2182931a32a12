// Logarithmic axes: equal factors over equal distances, the edges reading their own values,
// the two-piece X axis staying linear, and edge values that must be positive.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "common/Messages.h"
#include "digitise/Calibration.h"

namespace vq {
namespace {

// Both log flags are set; callers copy the result and clear one flag to test an axis alone, as the
// end of the first test does.
AxisValues Log(double left, double right, double bottom, double top) {
    AxisValues a{left, right, bottom, top};
    a.xlog = a.ylog = true;
    return a;
}

// The value a fraction f of the way from one edge to the other on a log axis.
double Between(double from, double to, double f) { return from * std::pow(to / from, f); }

// The decades axes span 10 to 10000 over 300 columns, so each 100 columns multiply X by 10. They
// span 1000 down to 0.1 over 100 rows, so each 25 rows down divide Y by 10: row 25 reads 1000 / 10
// = 100.
TEST(LogAxes, ValuesChangeByEqualFactors) {
    struct Case {
        const char* name;
        AxisValues axes;
        bool y;           // a row converted by ConvertY, else a column by ConvertXLinear
        double position;  // column or row
        double expected;
        // Exact cases demand the very double. They sit at the edges, where the edge values must
        // come back unchanged. The others allow a relative error of 1e-13.
        bool exact;
    };
    // Columns 0..300, rows 0..100.
    const ScanRegion r{0, 300, 0, 100};
    const AxisValues decades = Log(10, 10000, 0.1, 1000);
    // Column -150 is a fraction -0.5 of the width, so it extrapolates past L to 10 * 1000^-0.5,
    // about 0.316. The far-apart edges expect 1 written out, because their ratio 1e600 overflows a
    // double and Between would give infinity. For 5000 and 10, the edge columns must give back
    // exactly 5000 and 10, which a round trip through logarithms need not do.
    const std::vector<Case> cases = {
        {"left edge reads L", decades, false, 0, 10, true},
        {"right edge reads R", decades, false, 300, 10000, true},
        {"a third of the way: one decade up", decades, false, 100, 100, false},
        {"half a column", decades, false, 150.5, Between(10, 10000, 150.5 / 300), false},
        {"left of the region", decades, false, -150, Between(10, 10000, -0.5), false},
        {"falling axis, halfway: the geometric mean", Log(4000, 400, 1, 2), false, 150,
         std::sqrt(4000.0 * 400.0), false},
        {"edges far apart", Log(1e-300, 1e300, 1, 2), false, 150, 1, false},
        {"edges whose logarithms round", Log(5000, 10, 1, 2), false, 0, 5000, true},
        {"edges whose logarithms round, right", Log(5000, 10, 1, 2), false, 300, 10, true},
        {"top row reads T", decades, true, 0, 1000, true},
        {"bottom row reads B", decades, true, 100, 0.1, true},
        {"a quarter down: one decade less", decades, true, 25, 100, false},
        {"half row", decades, true, 62.5, Between(1000, 0.1, 0.625), false},
        {"B above T", Log(1, 2, 1000, 1), true, 50, std::sqrt(1000.0), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const double v = k.y ? ConvertY(k.position, r, k.axes) : ConvertXLinear(k.position, r, k.axes);
        if (k.exact) {
            EXPECT_EQ(v, k.expected);
        } else {
            // The tolerance scales with expected, which is positive in every case, so tiny and
            // huge values are held to the same relative precision.
            EXPECT_NEAR(v, k.expected, 1e-13 * k.expected);
        }
    }
    // Each axis follows its own flag.
    AxisValues onlyY = decades;
    // With X linear, column 150 is halfway, so it reads (10 + 10000) / 2 = 5005 exactly. Y keeps
    // its log scale, so row 50 reads sqrt(1000 * 0.1) = 10.
    onlyY.xlog = false;
    EXPECT_EQ(ConvertXLinear(150, r, onlyY), 5005);
    EXPECT_NEAR(ConvertY(50, r, onlyY), 10, 1e-12);
    AxisValues onlyX = decades;
    // Swapped: column 100 on the log X still reads 100, and the linear Y at row 50 gives (1000 +
    // 0.1) / 2 = 500.05.
    onlyX.ylog = false;
    EXPECT_NEAR(ConvertXLinear(100, r, onlyX), 100, 1e-12);
    EXPECT_NEAR(ConvertY(50, r, onlyX), 500.05, 1e-12);
}

// Columns on both sides of 400 must convert identically with or without xlog. This holds both
// through the free function and through an AxisLayout built from the same numbers, and ColumnOf
// must undo XAt.
TEST(LogAxes, TwoPieceXStaysLinear) {
    const ScanRegion r{100, 700, 0, 1};
    AxisValues linear{4000, 400, 1, 2};
    AxisValues log = linear;
    log.xlog = true;
    for (double x : {100.0, 250.0, 399.5, 400.0, 550.0, 699.0}) {
        EXPECT_EQ(ConvertXTwoPiece(x, r, log, 2000, 400), ConvertXTwoPiece(x, r, linear, 2000, 400)) << x;
        AxisLayout layout{r, log, true, 2000, 400};
        EXPECT_EQ(layout.XAt(x), ConvertXTwoPiece(x, r, linear, 2000, 400)) << x;
        EXPECT_NEAR(layout.ColumnOf(layout.XAt(x)), x, 1e-9) << x;
    }
}

TEST(LogAxes, EdgeValuesMustBePositive) {
    struct Case {
        const char* name;
        AxisValues axes;
        bool twoPiece;
        bool refused;
    };
    auto axes = [](double l, double r, double b, double t, bool xlog, bool ylog) {
        AxisValues a{l, r, b, t};
        a.xlog = xlog;
        a.ylog = ylog;
        return a;
    };
    // -0.0 compares equal to 0 and must be refused like it. With twoPiece set, negative X edges
    // pass despite xlog, while a zero Y bottom is still refused.
    const std::vector<Case> cases = {
        {"linear axes take any value", axes(-1, 0, 0, -5, false, false), false, false},
        {"positive log edges", axes(1e-300, 4000, 0.01, 100, true, true), false, false},
        {"X log, left 0", axes(0, 100, 1, 2, true, false), false, true},
        {"X log, right negative", axes(1, -100, 1, 2, true, false), false, true},
        {"X log, left -0", axes(-0.0, 100, 1, 2, true, false), false, true},
        {"Y log, bottom 0", axes(0, 100, 0, 1, false, true), false, true},
        {"Y log, top negative", axes(0, 100, 1, -2, false, true), false, true},
        {"X linear beside a good Y log", axes(-5, 0, 1, 10, false, true), false, false},
        {"two-piece X ignores its log flag", axes(0, -400, 1, 2, true, false), true, false},
        {"two-piece X, Y log still checked", axes(4000, 400, 0, 1, true, true), true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (!k.refused) {
            EXPECT_NO_THROW(CheckLogAxes(k.axes, k.twoPiece));
            continue;
        }
        // A refusal must be a std::runtime_error whose text is exactly kLogAxisNotPositive.
        // ADD_FAILURE is reached only when nothing was thrown.
        try {
            CheckLogAxes(k.axes, k.twoPiece);
            ADD_FAILURE() << "not refused";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), msg::kLogAxisNotPositive);
        }
    }
}

TEST(LogAxes, LayoutFindsThePositionOfAValue) {
    const AxisLayout layout{{0, 300, 0, 100}, Log(10, 10000, 0.1, 1000), false, 0, 0};
    for (double x : {0.0, 0.5, 100.0, 217.25, 300.0}) EXPECT_NEAR(layout.ColumnOf(layout.XAt(x)), x, 1e-9) << x;
    for (double y : {0.0, 25.0, 62.5, 100.0}) EXPECT_NEAR(layout.RowOf(layout.YAt(y)), y, 1e-9) << y;
    // 10 to 1000 is two of the three X decades, so 1000 sits at column 200. 1000 down to 1 is
    // three of the four Y decades, so 1 sits at row 75.
    EXPECT_NEAR(layout.ColumnOf(1000), 200, 1e-9);
    EXPECT_NEAR(layout.RowOf(1), 75, 1e-9);
    // No position holds a value of the wrong sign.
    for (double v : {0.0, -1.0}) {
        // Zero and -1 have no logarithm, so both inverse lookups must answer NaN.
        EXPECT_TRUE(std::isnan(layout.ColumnOf(v))) << v;
        EXPECT_TRUE(std::isnan(layout.RowOf(v))) << v;
    }
}

}  // namespace
}  // namespace vq

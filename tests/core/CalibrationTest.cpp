#include "digitise/Calibration.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vq

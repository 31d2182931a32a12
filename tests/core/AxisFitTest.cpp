// Fitting an axis from labelled ticks: the kind chosen, the misread labels dropped, the values
// read between and beyond the ticks, and when the fit may be trusted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "digitise/AxisFit.h"

namespace vq {
namespace {

// Unreadable ticks carry NaN or infinite positions or values. The same constants also stand for
// bad tolerances, and, as an expected position, for a value with no inverse.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Ticks every `spacing` pixels from p0, labelled with the values given.
std::vector<LabelledTick> Evenly(double p0, double spacing, const std::vector<double>& values,
                                 bool power = false) {
    // Tick i sits at p0 + spacing·i, so Evenly(100, 50, {0, 10, 20}) gives positions 100, 150,
    // 200. A negative spacing, as in the plain decades case, lays the values out right to left.
    // Every tick gets the same power flag.
    std::vector<LabelledTick> ticks;
    for (std::size_t i = 0; i < values.size(); ++i) {
        ticks.push_back({p0 + spacing * static_cast<double>(i), values[i], power});
    }
    return ticks;
}

// Takes the ticks by value and overwrites the label at each listed index, modelling a reading
// error while the position stays true. Each index must be within the list.
std::vector<LabelledTick> Misread(std::vector<LabelledTick> ticks,
                                  const std::vector<std::pair<std::size_t, double>>& reads) {
    for (const auto& [i, v] : reads) ticks[i].value = v;
    return ticks;
}

std::vector<LabelledTick> Shifted(std::vector<LabelledTick> ticks, const std::vector<double>& by) {
    // Offsets apply pairwise up to the shorter list. So the thirteen-entry wobble can shift the
    // seven ticks of the linear refit case, and its remaining entries are ignored.
    for (std::size_t i = 0; i < ticks.size() && i < by.size(); ++i) ticks[i].position += by[i];
    return ticks;
}

// Builds the expected kept mask: true for each of n ticks except the listed indices. For example,
// AllBut(8, {5}) marks only the sixth tick as dropped.
std::vector<bool> AllBut(std::size_t n, const std::vector<std::size_t>& dropped) {
    std::vector<bool> kept(n, true);
    for (std::size_t i : dropped) kept[i] = false;
    return kept;
}

// An IR axis: 4000 to 2000 at 100 px per 500, then 2000 to 400 at 80 px per 200, so the
// right part has twice the pixels per unit. The break is column 400.
const std::vector<double> kIrValues = {4000, 3500, 3000, 2500, 2000, 1800, 1600,
                                       1400, 1200, 1000, 800,  600,  400};
std::vector<LabelledTick> Ir() {
    std::vector<LabelledTick> ticks;
    for (double v : kIrValues) {
        // Left of the break a tick sits at (4000 − v)/5, so 4000 → 0 and 3000 → 200. Right of it,
        // a tick sits at 400 + 0.4·(2000 − v), so 1800 → 480 and 400 → 1040. Both formulas give
        // 400 for 2000, so the pieces meet at the break.
        ticks.push_back({v >= 2000 ? (4000 - v) / 5 : 400 + (2000 - v) * 0.4, v, false});
    }
    return ticks;
}

// A position and the value the fit must give there, checked through ValueAt.
struct Read {
    double position;
    double value;
};

TEST(AxisFit, ChoosesDropsAndReads) {
    // One table row. allTicks are every tick position found, labelled or not, and twoPiece says
    // whether a break may be chosen. The remaining fields are what the fit must produce.
    struct Case {
        const char* name;
        std::vector<LabelledTick> ticks;
        std::vector<double> allTicks;
        bool twoPiece;
        AxisKind kind;
        std::vector<bool> kept;  // empty: every tick kept
        bool confident;
        double maxResidual;
        std::vector<Read> reads;  // positions beyond the ticks check the extrapolation
        double readTolerance;     // relative to the value (absolute below 1)
    };
    const std::vector<double> decimal = {0, 10, 20, 30, 40, 50, 60, 70};
    const std::vector<double> halves = {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5};
    const std::vector<double> signedTens = {-30, -20, -10, 0, 10, 20, 30, 40};
    const std::vector<double> decades = {1, 10, 100, 1000};
    const std::vector<double> tenths = {0.3, -0.2, 0.1, -0.3, 0.25, -0.1, 0.3, -0.25, 0.05, -0.3};
    // The same IR ticks in descending position order, so the expected break, kept mask and reads
    // must not depend on input order.
    std::vector<LabelledTick> irReversed = Ir();
    std::reverse(irReversed.begin(), irReversed.end());
    // Dropping 4000, 3500 and 3000 leaves only 2500 and 2000 left of the break. A two-piece fit
    // would then agree with all ten ticks and a line with nine, and the case expects the line,
    // with 2500 dropped.
    std::vector<LabelledTick> irShortLeft = Ir();
    irShortLeft.erase(irShortLeft.begin(), irShortLeft.begin() + 3);
    std::vector<LabelledTick> minors;
    // Labels 1, 2 and 5 per decade are placed at 100 + 200·log10(v): 1 → 100, 10 → 300, 100 → 500,
    // while 2 and 5 land near 160.2 and 239.8. Only a log fit passes through these uneven
    // spacings.
    for (double v : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0}) {
        minors.push_back({100 + 200 * std::log10(v), v, false});
    }

    // With just two labels, a misread cannot show against the labels themselves, so confidence
    // rests on allTicks. Even ticks between or beyond the labels, or minor ticks every 20, make it
    // confident. An allTicks of only the labels, an uneven 170, or an extra 250 does not. For
    // labels 10 and 100, the power flag alone turns linear into log.
    const std::vector<Case> cases = {
        {"rising linear",
         Evenly(100, 50, decimal),
         {},
         false,
         AxisKind::Linear,
         {},
         true,
         1e-9,
         {{100, 0}, {275, 35}, {450, 70}, {50, -10}, {600, 100}, {-900, -200}},
         1e-12},
        {"Y axis: rows grow down as values grow up",
         Evenly(50, 40, {70, 60, 50, 40, 30, 20, 10}),
         {},
         false,
         AxisKind::Linear,
         {},
         true,
         1e-9,
         {{50, 70}, {290, 10}, {10, 80}, {330, 0}, {1000, -167.5}},
         1e-12},
        {"one misread among eight is dropped",
         Misread(Evenly(100, 50, decimal), {{5, 60}}),
         {},
         false,
         AxisKind::Linear,
         AllBut(8, {5}),
         true,
         1e-9,
         {{350, 50}, {600, 100}},
         1e-12},
        {"misread decimal points",
         Misread(Evenly(0, 60, halves), {{3, 15}, {6, 30}}),
         {},
         false,
         AxisKind::Linear,
         AllBut(8, {3, 6}),
         true,
         1e-9,
         {{180, 1.5}, {-60, -0.5}},
         1e-12},
        {"lost minus sign",
         Misread(Evenly(0, 60, signedTens), {{1, 20}}),
         {},
         true,
         AxisKind::Linear,
         AllBut(8, {1}),
         true,
         1e-9,
         {{60, -20}, {180, 0}},
         1e-12},
        {"two misreads among eight",
         Misread(Evenly(100, 50, decimal), {{1, 70}, {6, 600}}),
         {},
         false,
         AxisKind::Linear,
         AllBut(8, {1, 6}),
         true,
         1e-9,
         {{150, 10}, {400, 60}},
         1e-12},
        {"decades written as powers",
         Evenly(100, 120, decades, true),
         {},
         false,
         AxisKind::Logarithmic,
         {},
         true,
         1e-9,
         {{160, std::sqrt(10.0)}, {340, 100}, {580, 10000}, {-20, 0.1}},
         1e-12},
        {"decades written plainly",
         Evenly(500, -120, {0.01, 0.1, 1, 10, 100}),
         {},
         false,
         AxisKind::Logarithmic,
         {},
         true,
         1e-9,
         {{560, std::sqrt(1e-5)}, {-100, 1000}},
         1e-12},
        {"decades with a misread",
         Misread(Evenly(100, 120, {1, 10, 100, 1000, 1e4}), {{2, 300}}),
         {},
         false,
         AxisKind::Logarithmic,
         AllBut(5, {2}),
         true,
         1e-9,
         {{340, 100}},
         1e-12},
        {"log axis with 2 and 5 labelled",
         minors,
         {},
         false,
         AxisKind::Logarithmic,
         {},
         true,
         1e-9,
         {{200, std::sqrt(10.0)}, {700, 1000}},
         1e-12},
        {"three even decades beat a line",
         Evenly(0, 100, {10, 100, 1000}),
         {},
         false,
         AxisKind::Logarithmic,
         {},
         true,
         1e-9,
         {{50, std::sqrt(1000.0)}},
         1e-12},
        {"three even steps beat a log",
         Evenly(0, 100, {10, 20, 30}),
         {},
         false,
         AxisKind::Linear,
         {},
         true,
         1e-9,
         {{50, 15}, {-100, 0}},
         1e-12},
        {"IR axis breaks at 2000",
         Ir(),
         {},
         true,
         AxisKind::TwoPiece,
         {},
         true,
         1e-9,
         {{200, 3000}, {400, 2000}, {399.5, 2002.5}, {440, 1900}, {-100, 4500}, {1120, 200}},
         1e-12},
        {"IR axis given right to left",
         irReversed,
         {},
         true,
         AxisKind::TwoPiece,
         {},
         true,
         1e-9,
         {{200, 3000}, {800, 1000}},
         1e-12},
        {"IR axis with a misread",
         Misread(Ir(), {{6, 1000}}),
         {},
         true,
         AxisKind::TwoPiece,
         AllBut(13, {6}),
         true,
         1e-9,
         {{480, 1800}, {560, 1600}, {100, 3500}},
         1e-12},
        {"IR axis where a break is not allowed",
         Ir(),
         {},
         false,
         AxisKind::Linear,
         AllBut(13, {0, 1, 2, 3}),
         true,
         1e-9,
         {{800, 1000}},
         1e-12},
        {"a break one tick better stays linear",
         irShortLeft,
         {},
         true,
         AxisKind::Linear,
         AllBut(10, {0}),
         true,
         1e-9,
         {{800, 1000}},
         1e-12},
        {"a misread last label makes no break",
         Misread(Evenly(100, 50, decimal), {{7, 80}}),
         {},
         true,
         AxisKind::Linear,
         AllBut(8, {7}),
         true,
         1e-9,
         {{450, 70}},
         1e-12},
        {"a misread first label makes no break",
         Misread(Evenly(100, 50, decimal), {{0, 5}}),
         {},
         true,
         AxisKind::Linear,
         AllBut(8, {0}),
         true,
         1e-9,
         {{100, 0}},
         1e-12},
        {"positions within a third of a pixel",
         Shifted(Evenly(100, 50, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), tenths),
         {},
         false,
         AxisKind::Linear,
         {},
         true,
         0.6,
         {{100, 0}, {550, 9}, {0, -2}},
         0.02},
        {"two labels between even ticks",
         Evenly(100, 200, {0, 20}),
         {100, 200, 300},
         false,
         AxisKind::Linear,
         {},
         true,
         1e-9,
         {{200, 10}, {0, -10}},
         1e-12},
        {"two labels with even ticks beyond",
         Evenly(100, 100, {0, 10}),
         {400, 100, 300, 200, 412},
         false,
         AxisKind::Linear,
         {},
         true,
         1e-9,
         {{150, 5}},
         1e-12},
        {"two labels among minor ticks",
         Evenly(100, 200, {0, 20}),
         {100, 120, 140, 160, 180, 200, 220, 240, 260, 280, 300},
         false,
         AxisKind::Linear,
         {},
         true,
         1e-9,
         {{200, 10}},
         1e-12},
        {"two labels, no other tick",
         Evenly(100, 200, {0, 20}),
         {},
         false,
         AxisKind::Linear,
         {},
         false,
         1e-9,
         {{200, 10}},
         1e-12},
        {"two labels, only themselves found",
         Evenly(100, 200, {0, 20}),
         {100, 300},
         false,
         AxisKind::Linear,
         {},
         false,
         1e-9,
         {{200, 10}},
         1e-12},
        {"two labels, uneven ticks between",
         Evenly(100, 200, {0, 20}),
         {100, 170, 300},
         false,
         AxisKind::Linear,
         {},
         false,
         1e-9,
         {{200, 10}},
         1e-12},
        {"two labels, one more tick between",
         Evenly(100, 200, {0, 20}),
         {100, 200, 250, 300},
         false,
         AxisKind::Linear,
         {},
         false,
         1e-9,
         {{200, 10}},
         1e-12},
        {"two plain decades read as linear",
         Evenly(100, 200, {10, 100}),
         {100, 300, 500},
         false,
         AxisKind::Linear,
         {},
         true,
         1e-9,
         {{200, 55}},
         1e-12},
        {"two written powers read as log",
         Evenly(100, 200, {10, 100}, true),
         {100, 300, 500},
         false,
         AxisKind::Logarithmic,
         {},
         true,
         1e-9,
         {{200, std::sqrt(1000.0)}, {500, 1e3}},
         1e-12},
        {"unreadable ticks are left out",
         {{kNaN, 5, false}, {100, 0, false}, {200, kInf, false}, {300, 20, false}},
         {},
         false,
         AxisKind::Linear,
         {false, true, false, true},
         false,
         1e-9,
         {{200, 10}},
         1e-12},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A nullopt fails the row outright, since every row here expects some fit.
        const std::optional<AxisFit> fit = FitAxis(k.ticks, k.allTicks, k.twoPiece);
        ASSERT_TRUE(fit.has_value());
        EXPECT_EQ(fit->kind, k.kind);
        const std::vector<bool> kept =
            k.kept.empty() ? std::vector<bool>(k.ticks.size(), true) : k.kept;
        EXPECT_EQ(fit->kept, kept);
        // agreeing must equal the number of kept ticks, so the mask and the count cannot drift
        // apart.
        EXPECT_EQ(fit->agreeing, std::count(kept.begin(), kept.end(), true));
        EXPECT_EQ(fit->confident, k.confident);
        EXPECT_LE(fit->residual, k.maxResidual);
        for (const Read& r : k.reads) {
            // readTolerance is relative above 1 and absolute below. With 0.02, a read of 9 may be
            // off by 0.18, and a read of 0 by 0.02.
            const double slack = k.readTolerance * std::max(1.0, std::fabs(r.value));
            EXPECT_NEAR(fit->ValueAt(r.position), r.value, slack) << "at " << r.position;
        }
        // Every kept tick's value goes back to where it was found.
        for (std::size_t i = 0; i < k.ticks.size(); ++i) {
            if (!kept[i]) continue;
            // PositionOf must invert ValueAt at every kept tick within the allowed residual. This
            // also exercises the inverse on both sides of the IR break.
            EXPECT_NEAR(fit->PositionOf(k.ticks[i].value), k.ticks[i].position,
                        std::max(k.maxResidual, 1e-9))
                << "tick " << i;
        }
    }
}

// Fits that are kept for showing but not trusted, where which ticks agree is not the point.
TEST(AxisFit, NotConfident) {
    struct Case {
        const char* name;
        std::vector<LabelledTick> ticks;
        std::vector<double> allTicks;
        std::vector<Read> reads;
        double readTolerance;
    };
    // Pixel offsets, one per tick of tens. rough varies in size, while alternating swings ±2, so
    // each half of the ticks lies exactly on its own line.
    const std::vector<double> rough = {2, -2, 1.5, -1.8, 2, -1.2, 0.8, -2, 1.9, -1.6};
    const std::vector<double> alternating = {2, -2, 2, -2, 2, -2, 2, -2, 2, -2};
    const std::vector<double> tens = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<Case> cases = {
        {"positions within two pixels",
         Shifted(Evenly(100, 50, tens), rough),
         {},
         {{100, 0}, {550, 9}},
         0.1},
        // Every other tick lies on one line: agreeing with half and dropping the others as
        // misreads would be trusting a tick finder that is two pixels out.
        {"positions alternately two pixels out",
         Shifted(Evenly(100, 50, tens), alternating),
         {},
         {{100, 0}, {550, 9}},
         0.1},
        // Any two of three disagreeing labels fit equally well.
        {"two agree, a third dropped",
         Misread(Evenly(100, 100, {0, 10, 20}), {{1, 50}}),
         {100, 200, 300},
         {},
         0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A break is allowed in every case here. The fit must still exist, agree with at least two
        // ticks, and be marked not confident; the third case has no reads, so its zero tolerance
        // goes unused.
        const std::optional<AxisFit> fit = FitAxis(k.ticks, k.allTicks, true);
        ASSERT_TRUE(fit.has_value());
        EXPECT_FALSE(fit->confident);
        EXPECT_GE(fit->agreeing, 2);
        for (const Read& r : k.reads) {
            EXPECT_NEAR(fit->ValueAt(r.position), r.value, k.readTolerance) << r.position;
        }
    }
}

// The refit against the obvious least squares of position on value (position is what the
// tick finder measures; labels are exact), through the break for each piece of a two-piece.
TEST(AxisFit, RefitIsLeastSquaresOnPositions) {
    struct Case {
        const char* name;
        std::vector<LabelledTick> ticks;
        AxisKind kind;
    };
    // Offsets of at most 0.4 pixel that every tick is expected to survive (checked at 856), so the
    // refit must use them all.
    const std::vector<double> wobble = {0.4,  -0.4, 0.4, 0.1,  0.4, -0.3, 0.2,
                                        -0.4, 0.4,  0.3, -0.2, 0.4, -0.1};
    const std::vector<Case> cases = {
        {"linear", Shifted(Evenly(10, 37, {5, 4, 3, 2, 1, 0, -1}), wobble), AxisKind::Linear},
        {"log", Shifted(Evenly(10, 90, {0.1, 1, 10, 100, 1000}), wobble), AxisKind::Logarithmic},
        {"two-piece", Shifted(Ir(), wobble), AxisKind::TwoPiece},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::optional<AxisFit> fit = FitAxis(k.ticks, {}, true);
        ASSERT_TRUE(fit.has_value());
        ASSERT_EQ(fit->kind, k.kind);
        ASSERT_EQ(fit->agreeing, static_cast<int>(k.ticks.size()));
        const bool log = k.kind == AxisKind::Logarithmic;
        // A log fit works in log10 of the value, so its a and b are compared in decades per pixel.
        auto f = [&](double v) { return log ? std::log10(v) : v; };
        // Slope in value per pixel of the line through (p0, f0) or, with NaN p0, the means.
        auto slope = [&](double p0, double f0, int side) {
            // Regresses position on f(value) about (p0, f0): position − p0 ≈ (sxy/sxx)(f − f0).
            // Inverting gives b = sxx/sxy in value per pixel and a = f0 − b·p0. The sums sp and sf
            // matter only when p0 is NaN, which puts the line through the means.
            double sp = 0, sf = 0, n = 0;
            for (const LabelledTick& t : k.ticks) {
                sp += t.position;
                sf += f(t.value);
                ++n;
            }
            if (std::isnan(p0)) {
                p0 = sp / n;
                f0 = sf / n;
            }
            double sxx = 0, sxy = 0;
            for (const LabelledTick& t : k.ticks) {
                // side −1 keeps ticks at or left of p0, side +1 keeps ticks at or right of it, and
                // side 0 keeps every tick. A tick exactly at the break counts for both pieces.
                if (side * (t.position - p0) < 0) continue;
                sxx += (f(t.value) - f0) * (f(t.value) - f0);
                sxy += (f(t.value) - f0) * (t.position - p0);
            }
            return std::pair{sxx / sxy, f0 - sxx / sxy * p0};
        };
        if (k.kind == AxisKind::TwoPiece) {
            EXPECT_EQ(fit->breakValue, 2000);
            // Each piece is pinned through (breakPosition, 2000), so only its slope is fitted and
            // a follows from the pin.
            const auto [bl, al] = slope(fit->breakPosition, 2000, -1);
            const auto [br, ar] = slope(fit->breakPosition, 2000, 1);
            EXPECT_NEAR(fit->b, bl, 1e-9 * std::fabs(bl));
            EXPECT_NEAR(fit->a, al, 1e-9 * std::fabs(al));
            EXPECT_NEAR(fit->b2, br, 1e-9 * std::fabs(br));
            EXPECT_NEAR(fit->a2, ar, 1e-9 * std::fabs(ar));
        } else {
            // An unconstrained line through the means of all ticks.
            const auto [b, a] = slope(kNaN, 0, 0);
            EXPECT_NEAR(fit->b, b, 1e-9 * std::fabs(b));
            EXPECT_NEAR(fit->a, a, 1e-9 * std::max(1.0, std::fabs(a)));
        }
        EXPECT_TRUE(fit->confident);
    }
}

TEST(AxisFit, TwoPieceBreak) {
    // Label 10 (800 at position 880) is read as 8000 and must be dropped without moving the break
    // from 400. With b = −5, a = 4000 and b2 = −2.5, a2 = 3000, both pieces give 2000 at 400.
    const std::optional<AxisFit> fit = FitAxis(Misread(Ir(), {{10, 8000}}), {}, true);
    ASSERT_TRUE(fit.has_value());
    ASSERT_EQ(fit->kind, AxisKind::TwoPiece);
    EXPECT_EQ(fit->breakPosition, 400);
    EXPECT_EQ(fit->breakValue, 2000);
    EXPECT_NEAR(fit->b, -5, 1e-12);
    EXPECT_NEAR(fit->b2, -2.5, 1e-12);
    EXPECT_NEAR(fit->a + fit->b * fit->breakPosition, 2000, 1e-9);
    EXPECT_NEAR(fit->a2 + fit->b2 * fit->breakPosition, 2000, 1e-9);
    // Values outside the labelled range map outward on their own piece.
    EXPECT_NEAR(fit->PositionOf(4500), -100, 1e-9);
    EXPECT_NEAR(fit->PositionOf(200), 1120, 1e-9);
}

TEST(AxisFit, NoFit) {
    struct Case {
        const char* name;
        std::vector<LabelledTick> ticks;
    };
    // Each case leaves fewer than two usable, distinct points. NaN or infinite entries are
    // skipped, equal labels or one shared position give no slope, and positions 0.5 pixel apart
    // count as one. The even allTicks and allowed break at 927 must not rescue any of them.
    const std::vector<Case> cases = {
        {"no ticks", {}},
        {"one tick", {{100, 5, false}}},
        {"one readable tick", {{100, 5, false}, {kNaN, 6, false}, {200, kNaN, false}}},
        {"every label the same", Evenly(100, 50, {7, 7, 7, 7})},
        {"every tick at one place", {{100, 0, false}, {100, 10, false}, {100, 20, false}}},
        {"ticks closer than the tolerance", {{100, 0, false}, {100.5, 10, false}}},
        {"infinite positions", {{kInf, 0, false}, {-kInf, 10, false}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_FALSE(FitAxis(k.ticks, {100, 150, 200}, true).has_value());
    }
}

TEST(AxisFit, InverseWhereThereIsOne) {
    // value = 10 − 0.5·p, so value 0 lies at 20 and value 1000 at −1980.
    AxisFit linear;
    linear.a = 10;
    linear.b = -0.5;
    // A default-constructed fit, expected to give NaN for the value it is asked.
    AxisFit flat;
    // log10(value) = 1 + 0.01·p, so 1000 gives 3 and p = 200, while 0.01 gives −2 and p = −300.
    // Zero and negatives have no logarithm, so they have no position.
    AxisFit log;
    log.kind = AxisKind::Logarithmic;
    log.a = 1;
    log.b = 0.01;
    // The IR fit traced in TwoPieceBreak. 3000 maps to (3000 − 4000)/−5 = 200 on the left, 1000
    // maps to (1000 − 3000)/−2.5 = 800 on the right, and −1000 extends the right piece to 1600.
    AxisFit two;
    two.kind = AxisKind::TwoPiece;
    two.breakPosition = 400;
    two.breakValue = 2000;
    two.b = -5;
    two.a = 4000;
    two.b2 = -2.5;
    two.a2 = 3000;
    AxisFit folded = two;  // the pieces run opposite ways: no value below 2000 has a place
    // Right of 400 this piece gives 2.5·p + 1000, which is never below 2000. So 1000 would solve
    // only at p = 0, on the left side, and PositionOf must return NaN instead of that.
    folded.b2 = 2.5;
    folded.a2 = 1000;

    struct Case {
        const char* name;
        const AxisFit* fit;
        double value;
        double position;  // NaN: none
    };
    const std::vector<Case> cases = {
        {"linear", &linear, 0, 20},
        {"linear, beyond", &linear, 1000, -1980},
        {"zero slope", &flat, 0, kNaN},
        {"log", &log, 1000, 200},
        {"log below one", &log, 0.01, -300},
        {"log of zero", &log, 0, kNaN},
        {"log of a negative", &log, -10, kNaN},
        {"NaN value", &linear, kNaN, kNaN},
        {"two-piece left", &two, 3000, 200},
        {"two-piece right", &two, 1000, 800},
        {"two-piece break", &two, 2000, 400},
        {"two-piece far right", &two, -1000, 1600},
        {"two-piece NaN", &two, kNaN, kNaN},
        {"folded, above the break", &folded, 3000, 200},
        {"folded, below the break", &folded, 1000, kNaN},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Where an inverse exists, ValueAt of the found position must give the value back, with a
        // relative tolerance above 1.
        const double p = k.fit->PositionOf(k.value);
        if (std::isnan(k.position)) {
            EXPECT_TRUE(std::isnan(p)) << p;
        } else {
            EXPECT_NEAR(p, k.position, 1e-9);
            EXPECT_NEAR(k.fit->ValueAt(p), k.value, 1e-9 * std::max(1.0, std::fabs(k.value)));
        }
    }
}

TEST(AxisFit, ManyTicksWeighOnlyTheFirstHundred) {
    std::vector<LabelledTick> ticks;
    // Positions are 10·i and values 2·i for i < 150. All of them lie on one line, yet only the
    // first hundred are expected to be kept.
    for (int i = 0; i < 150; ++i) ticks.push_back({10.0 * i, 2.0 * i, false});
    const std::optional<AxisFit> fit = FitAxis(ticks, {}, true);
    ASSERT_TRUE(fit.has_value());
    EXPECT_EQ(fit->kind, AxisKind::Linear);
    EXPECT_EQ(fit->agreeing, 100);
    EXPECT_TRUE(fit->kept[99]);
    EXPECT_FALSE(fit->kept[100]);
    EXPECT_TRUE(fit->confident);
    // ValueAt(1495) = 0.2·1495 = 299, so the line fitted on the first hundred still reaches the
    // ticks beyond them.
    EXPECT_NEAR(fit->ValueAt(1495), 299, 1e-9);
}

TEST(AxisFit, BadToleranceFallsBackToOnePixel) {
    // Only tick 1 is off, by 0.5 pixel. The NaN, negative and infinite tolerances must all keep
    // five ticks, as with one pixel, while 0.1 drops that tick and keeps four.
    const std::vector<LabelledTick> ticks =
        Shifted(Evenly(0, 50, {0, 1, 2, 3, 4}), {0, 0.5, 0, 0, 0});
    for (double tol : {kNaN, -1.0, kInf}) {
        const std::optional<AxisFit> fit = FitAxis(ticks, {}, false, tol);
        ASSERT_TRUE(fit.has_value()) << tol;
        EXPECT_EQ(fit->agreeing, 5) << tol;
        EXPECT_TRUE(fit->confident) << tol;
    }
    const std::optional<AxisFit> strict = FitAxis(ticks, {}, false, 0.1);
    ASSERT_TRUE(strict.has_value());
    EXPECT_EQ(strict->agreeing, 4);
}

}  // namespace
}  // namespace vq

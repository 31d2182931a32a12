// Fitting an axis from its labelled ticks: which value each pixel position stands for.
//
// 1. Models. Linear (value = a + b p), logarithmic (log10 value = a + b p, every value
//    positive) and, for an X axis, two-piece: linear on each side of one labelled tick, the
//    two pieces meeting at that tick's value (the IR layout, whose scale changes at
//    2000 cm^-1), the break at a labelled tick whose value is a whole number.
// 2. Consensus. Every pair of labelled ticks proposes a model (two pairs, one on each side
//    of the break, for two-piece); a tick agrees when the position its value maps to lies
//    within the tolerance (1 pixel) of where it was found. The proposal most ticks agree
//    with wins; a tick that agrees with none is a misread and is dropped, never believed.
// 3. Choice. The model with most agreeing ticks wins; on a tie the simpler one (linear, then
//    logarithmic, then two-piece), except that labels all written as powers of ten prefer
//    the logarithmic. A two-piece model must win by at least two ticks over the best
//    one-piece model, so that one misread does not make a break.
// 4. Refit. The winner is refitted by least squares on its agreeing ticks (on log10 of the
//    values for the logarithmic model; each piece on its own for two-piece, through the
//    break), and the residual is the largest distance in pixels between where an agreeing
//    tick was found and where the refitted model puts its value.
// 5. Confidence. Confident when at least three ticks agree and the residual is below the
//    tolerance; or when exactly two labelled ticks agree, none was dropped, and the
//    unlabelled ticks found between and beyond them keep the same spacing (so the two are
//    not a lucky misread pair). Otherwise the fit is kept for showing but not confident.
#pragma once

#include <optional>
#include <vector>

namespace vq {

// A tick with the value its label was read as.
struct LabelledTick {
    double position = 0;  // pixels along the axis: a column for X, a row for Y
    double value = 0;
    bool power = false;  // the label was written as a power of ten
};

enum class AxisKind { Linear, Logarithmic, TwoPiece };

struct AxisFit {
    AxisKind kind = AxisKind::Linear;
    // Linear: value = a + b p. Logarithmic: log10 value = a + b p. Two-piece: the left piece
    // (p < breakPosition) value = a + b p, the right piece value = a2 + b2 p.
    double a = 0, b = 0, a2 = 0, b2 = 0;
    double breakPosition = 0;  // two-piece: the labelled tick the pieces meet at
    double breakValue = 0;
    std::vector<bool> kept;  // per tick given, whether it agreed with the fit
    int agreeing = 0;
    double residual = 0;     // pixels, step 4
    bool confident = false;  // step 5

    // The value at position p and the position of a value (NaN where there is none).
    double ValueAt(double p) const;
    double PositionOf(double value) const;
};

// Steps 1 to 5. ticks: the labelled ticks in any order; allTicks: every tick found on the
// axis, labelled or not, for the spacing test of step 5 (may be empty); allowTwoPiece for an X
// axis. None when fewer than two ticks are labelled or no two agree. Never throws; NaN or
// infinite values and positions are dropped first.
std::optional<AxisFit> FitAxis(const std::vector<LabelledTick>& ticks,
                               const std::vector<double>& allTicks, bool allowTwoPiece,
                               double tolerance = 1.0);

}  // namespace vq

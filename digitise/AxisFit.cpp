#include "digitise/AxisFit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace vq {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Every pair proposes and every tick is checked against each proposal, and the two-piece
// search does that once per candidate break: at 100 ticks that is a few million checks.
// Ticks past the first 100 usable ones are not weighed and come back as not kept.
constexpr std::size_t kMaxTicks = 100;

// A misread label maps a label step or more away from its tick, so a dropped tick close to
// the refitted axis (three tolerances, or a quarter of the closest spacing of the agreeing
// ticks) was found roughly rather than misread: ticks alternately two pixels either side of
// a line would otherwise agree by halves and pass for a clean axis with misreads.
constexpr double kNearMissTolerances = 3.0;
constexpr double kNearMissSpacing = 0.25;

struct Tick {
    double p = 0;
    double v = 0;
    double lv = kNaN;  // log10 of the value, NaN when the value is not positive
    bool power = false;
    std::size_t index = 0;  // in the ticks given
};

// The axis in the scale being fitted (the value, or its log10): f = f0 + slope (p - p0).
struct Line {
    double p0 = 0, f0 = 0, slope = 0;
    double PositionOf(double f) const { return p0 + (f - f0) / slope; }
};

// How well a proposal fits: more agreeing ticks, then the smaller sum of squared pixel
// errors, so equal counts go to the proposal the ticks sit closest to.
struct Tally {
    int count = 0;
    double sse = 0;
    bool BetterThan(const Tally& o) const {
        return count > o.count || (count == o.count && sse < o.sse);
    }
};

// Rounding in the proposal itself must not cost a tick its agreement when the tolerance is 0.
bool Agrees(double err, double p, double tol) {
    return err <= tol + 1e-9 * std::max(1.0, std::fabs(p));
}

double Scaled(const Tick& t, bool log) { return log ? t.lv : t.v; }

Tally Count(const std::vector<Tick>& ticks, const Line& line, bool log, double tol) {
    Tally tally;
    for (const Tick& k : ticks) {
        const double f = Scaled(k, log);
        if (!std::isfinite(f)) continue;
        const double err = std::fabs(line.PositionOf(f) - k.p);
        if (Agrees(err, k.p, tol)) {
            ++tally.count;
            tally.sse += err * err;
        }
    }
    return tally;
}

// A pair closer than the tolerance cannot be told apart, so it fixes no scale.
bool PairLine(const Tick& i, const Tick& j, bool log, double tol, Line& line) {
    const double fi = Scaled(i, log), fj = Scaled(j, log);
    if (!std::isfinite(fi) || !std::isfinite(fj) || fi == fj) return false;
    const double dp = j.p - i.p;
    if (!(std::fabs(dp) > tol)) return false;
    const double slope = (fj - fi) / dp;
    if (!std::isfinite(slope) || slope == 0) return false;
    line = {i.p, fi, slope};
    return true;
}

struct OnePiece {
    bool found = false;
    Line line;
    Tally tally;
};

OnePiece BestOnePiece(const std::vector<Tick>& ticks, bool log, double tol) {
    OnePiece best;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        for (std::size_t j = i + 1; j < ticks.size(); ++j) {
            Line line;
            if (!PairLine(ticks[i], ticks[j], log, tol, line)) continue;
            const Tally tally = Count(ticks, line, log, tol);
            if (!best.found || tally.BetterThan(best.tally)) best = {true, line, tally};
        }
    }
    return best;
}

// Two-piece: both pieces pass through the break tick, so given the break each piece's slope
// is chosen on its own. Which piece a tick is checked against follows from its value: with
// the axis monotone, values on one side of the break's value belong to one piece.
enum class Side { Left, Right, Centre, None };

Side SideOf(double v, double breakValue, double slopeLeft, double slopeRight) {
    const double dv = v - breakValue;
    if (dv == 0) return Side::Centre;
    if (dv / slopeLeft < 0) return Side::Left;
    if (dv / slopeRight > 0) return Side::Right;
    return Side::None;
}

struct TwoPiece {
    bool found = false;
    std::size_t breakTick = 0;
    double slopeLeft = 0, slopeRight = 0;
    Tally tally;
};

struct PieceTally {
    bool found = false;
    double slope = 0;
    Tally tally;
};

// Best slope for one piece through the break t, separately for rising (0) and falling (1)
// axes, since the two pieces must run the same way.
void BestPiece(const std::vector<Tick>& ticks, const Tick& t, bool left, double tol,
               PieceTally best[2]) {
    for (const Tick& i : ticks) {
        const double dp = i.p - t.p;
        if (left ? !(dp < -tol) : !(dp > tol)) continue;
        const double dv = i.v - t.v;
        if (dv == 0) continue;
        const double slope = dv / dp;
        if (!std::isfinite(slope) || slope == 0) continue;
        Tally tally;
        for (const Tick& k : ticks) {
            const double off = (k.v - t.v) / slope;
            if (left ? !(off < 0) : !(off > 0)) continue;
            const double err = std::fabs(t.p + off - k.p);
            if (Agrees(err, k.p, tol)) {
                ++tally.count;
                tally.sse += err * err;
            }
        }
        PieceTally& b = best[slope > 0 ? 0 : 1];
        if (!b.found || tally.BetterThan(b.tally)) b = {true, slope, tally};
    }
}

TwoPiece BestTwoPiece(const std::vector<Tick>& ticks, double tol) {
    TwoPiece best;
    for (std::size_t ti = 0; ti < ticks.size(); ++ti) {
        const Tick& t = ticks[ti];
        if (std::floor(t.v) != t.v) continue;
        PieceTally left[2], right[2];
        BestPiece(ticks, t, true, tol, left);
        BestPiece(ticks, t, false, tol, right);
        Tally centre;
        for (const Tick& k : ticks) {
            const double err = std::fabs(k.p - t.p);
            if (k.v == t.v && Agrees(err, k.p, tol)) {
                ++centre.count;
                centre.sse += err * err;
            }
        }
        for (int s = 0; s < 2; ++s) {
            if (!left[s].found || !right[s].found) continue;
            const Tally tally{left[s].tally.count + right[s].tally.count + centre.count,
                              left[s].tally.sse + right[s].tally.sse + centre.sse};
            if (!best.found || tally.BetterThan(best.tally)) {
                best = {true, ti, left[s].slope, right[s].slope, tally};
            }
        }
    }
    return best;
}

// Least squares of position on value (positions carry the error, labels are exact), through
// the mean or, with a fixed point, through that point; returned as value per pixel.
double SlopeThrough(const std::vector<Tick>& ticks, const std::vector<char>& use, bool log,
                    double pFix, double fFix) {
    double sxx = 0, sxy = 0;
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        if (!use[k]) continue;
        const double dx = Scaled(ticks[k], log) - fFix;
        sxx += dx * dx;
        sxy += dx * (ticks[k].p - pFix);
    }
    return sxx > 0 && sxy != 0 ? sxx / sxy : kNaN;
}

void RefitOnePiece(const std::vector<Tick>& ticks, const std::vector<char>& use, bool log,
                   const Line& proposal, AxisFit& fit) {
    double sp = 0, sf = 0;
    int n = 0;
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        if (!use[k]) continue;
        sp += ticks[k].p;
        sf += Scaled(ticks[k], log);
        ++n;
    }
    const double pm = sp / n, fm = sf / n;
    double b = SlopeThrough(ticks, use, log, pm, fm);
    double a = fm - b * pm;
    if (!std::isfinite(b) || b == 0 || !std::isfinite(a)) {
        b = proposal.slope;
        a = proposal.f0 - b * proposal.p0;
    }
    fit.a = a;
    fit.b = b;
}

// The spacing test for an axis fixed by two labels: between them the ticks found must fall
// on a lattice through both, and at least one unlabelled tick (between or beyond) must sit on
// it. Ticks beyond that leave the lattice end the walk outward without failing it: the end
// of an axis often has a frame line or a stray mark.
bool SpacingSupports(double p1, double p2, const std::vector<double>& allTicks, double tol) {
    if (p1 > p2) std::swap(p1, p2);
    std::vector<double> found;
    found.reserve(allTicks.size() + 2);
    for (double p : allTicks) {
        if (std::isfinite(p)) found.push_back(p);
    }
    found.push_back(p1);
    found.push_back(p2);
    std::sort(found.begin(), found.end());
    std::vector<double> merged;
    merged.reserve(found.size());
    for (double p : found) {
        if (merged.empty() || p - merged.back() > tol) merged.push_back(p);
    }
    auto nearest = [&](double p) {
        std::size_t at = 0;
        for (std::size_t i = 1; i < merged.size(); ++i) {
            if (std::fabs(merged[i] - p) < std::fabs(merged[at] - p)) at = i;
        }
        return at;
    };
    const std::size_t j1 = nearest(p1), j2 = nearest(p2);
    if (j2 <= j1) return false;
    const std::size_t k = j2 - j1;
    const double d = (p2 - p1) / static_cast<double>(k);
    // Ticks closer than twice the tolerance would all pass for a lattice.
    if (!(d > 2 * tol)) return false;
    for (std::size_t m = 1; m < k; ++m) {
        if (std::fabs(merged[j1 + m] - (p1 + static_cast<double>(m) * d)) > tol) return false;
    }
    std::size_t support = k - 1;
    for (std::size_t m = 1; j2 + m < merged.size(); ++m, ++support) {
        if (std::fabs(merged[j2 + m] - (p2 + static_cast<double>(m) * d)) > tol) break;
    }
    for (std::size_t m = 1; m <= j1; ++m, ++support) {
        if (std::fabs(merged[j1 - m] - (p1 - static_cast<double>(m) * d)) > tol) break;
    }
    return support >= 1;
}

}  // namespace

double AxisFit::ValueAt(double p) const {
    switch (kind) {
        case AxisKind::Linear:
            return a + b * p;
        case AxisKind::Logarithmic:
            return std::pow(10.0, a + b * p);
        case AxisKind::TwoPiece:
            return p < breakPosition ? a + b * p : a2 + b2 * p;
    }
    return kNaN;
}

double AxisFit::PositionOf(double value) const {
    switch (kind) {
        case AxisKind::Linear:
            return b != 0 ? (value - a) / b : kNaN;
        case AxisKind::Logarithmic:
            return b != 0 && value > 0 ? (std::log10(value) - a) / b : kNaN;
        case AxisKind::TwoPiece:
            if (b == 0 || b2 == 0 || std::isnan(value)) return kNaN;
            // The piece is chosen by the value's side of the break rather than by where
            // each piece would put it, so the break's own value, rounded either way by the
            // two pieces, still finds a position.
            switch (SideOf(value, breakValue, b, b2)) {
                case Side::Centre:
                    return breakPosition;
                case Side::Left:
                    return (value - a) / b;
                case Side::Right:
                    return (value - a2) / b2;
                case Side::None:
                    return kNaN;
            }
    }
    return kNaN;
}

std::optional<AxisFit> FitAxis(const std::vector<LabelledTick>& ticks,
                               const std::vector<double>& allTicks, bool allowTwoPiece,
                               double tolerance) {
    const double tol = std::isfinite(tolerance) && tolerance >= 0 ? tolerance : 1.0;
    std::vector<Tick> usable;
    usable.reserve(std::min(ticks.size(), kMaxTicks));
    for (std::size_t i = 0; i < ticks.size() && usable.size() < kMaxTicks; ++i) {
        const LabelledTick& t = ticks[i];
        if (!std::isfinite(t.position) || !std::isfinite(t.value)) continue;
        Tick k{t.position, t.value, kNaN, t.power, i};
        if (t.value > 0) k.lv = std::log10(t.value);
        usable.push_back(k);
    }
    if (usable.size() < 2) return std::nullopt;

    const OnePiece linear = BestOnePiece(usable, false, tol);
    const OnePiece logarithmic = BestOnePiece(usable, true, tol);
    if (!linear.found && !logarithmic.found) return std::nullopt;

    bool useLog = false;
    if (logarithmic.found) {
        if (!linear.found || logarithmic.tally.count > linear.tally.count) {
            useLog = true;
        } else if (logarithmic.tally.count == linear.tally.count) {
            bool allPowers = true;
            for (const Tick& k : usable) {
                if (!std::isfinite(k.lv)) continue;
                const double err = std::fabs(logarithmic.line.PositionOf(k.lv) - k.p);
                if (Agrees(err, k.p, tol) && !k.power) allPowers = false;
            }
            useLog = allPowers;
        }
    }
    const OnePiece& one = useLog ? logarithmic : linear;

    TwoPiece two;
    if (allowTwoPiece) two = BestTwoPiece(usable, tol);
    const bool useTwo = two.found && two.tally.count >= one.tally.count + 2;

    AxisFit fit;
    std::vector<char> use(usable.size(), 0);
    if (useTwo) {
        const Tick& t = usable[two.breakTick];
        fit.kind = AxisKind::TwoPiece;
        fit.breakPosition = t.p;
        fit.breakValue = t.v;
        std::vector<char> left(usable.size(), 0), right(usable.size(), 0);
        for (std::size_t k = 0; k < usable.size(); ++k) {
            const Tick& u = usable[k];
            const Side side = SideOf(u.v, t.v, two.slopeLeft, two.slopeRight);
            const double slope = side == Side::Left ? two.slopeLeft : two.slopeRight;
            const double mapped = side == Side::Centre ? t.p : t.p + (u.v - t.v) / slope;
            if (side == Side::None || !Agrees(std::fabs(mapped - u.p), u.p, tol)) continue;
            use[k] = 1;
            left[k] = side == Side::Left;
            right[k] = side == Side::Right;
        }
        double bl = SlopeThrough(usable, left, false, t.p, t.v);
        double br = SlopeThrough(usable, right, false, t.p, t.v);
        if (!std::isfinite(bl) || bl == 0) bl = two.slopeLeft;
        if (!std::isfinite(br) || br == 0) br = two.slopeRight;
        fit.b = bl;
        fit.a = t.v - bl * t.p;
        fit.b2 = br;
        fit.a2 = t.v - br * t.p;
    } else {
        fit.kind = useLog ? AxisKind::Logarithmic : AxisKind::Linear;
        for (std::size_t k = 0; k < usable.size(); ++k) {
            const double f = Scaled(usable[k], useLog);
            if (!std::isfinite(f)) continue;
            use[k] = Agrees(std::fabs(one.line.PositionOf(f) - usable[k].p), usable[k].p, tol);
        }
        RefitOnePiece(usable, use, useLog, one.line, fit);
    }

    fit.kept.assign(ticks.size(), false);
    std::vector<double> agreeingAt;
    agreeingAt.reserve(usable.size());
    for (std::size_t k = 0; k < usable.size(); ++k) {
        if (!use[k]) continue;
        fit.kept[usable[k].index] = true;
        ++fit.agreeing;
        fit.residual = std::max(fit.residual, std::fabs(fit.PositionOf(usable[k].v) - usable[k].p));
        agreeingAt.push_back(usable[k].p);
    }
    std::sort(agreeingAt.begin(), agreeingAt.end());
    double closest = kInf;
    for (std::size_t k = 1; k < agreeingAt.size(); ++k) {
        const double gap = agreeingAt[k] - agreeingAt[k - 1];
        if (gap > tol) closest = std::min(closest, gap);
    }
    const double nearMissWithin = std::max(kNearMissTolerances * tol,
                                           std::isfinite(closest) ? kNearMissSpacing * closest : 0);
    bool nearMiss = false;
    for (std::size_t k = 0; k < usable.size(); ++k) {
        if (!use[k] && std::fabs(fit.PositionOf(usable[k].v) - usable[k].p) <= nearMissWithin) {
            nearMiss = true;
        }
    }

    if (fit.agreeing >= 3) {
        fit.confident = fit.residual < tol && !nearMiss;
    } else if (fit.agreeing == 2 && ticks.size() == 2) {
        fit.confident = SpacingSupports(ticks[0].position, ticks[1].position, allTicks, tol);
    }
    return fit;
}

}  // namespace vq

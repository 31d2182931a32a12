#include "digitise/Overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "common/Numbers.h"
#include "imaging/Draw.h"
#include "imaging/Glyphs5x7.h"

namespace vq {

namespace {

using i64 = std::int64_t;

// ---------------------------------------------------------------------------------
// Where picture positions land.

// Image positions beyond this lie outside any picture drawn on, and a line between two
// such positions still fits the drawing primitives' int coordinates.
constexpr double kFar = 1 << 30;
// Lines reaching further are shortened to this before they are clipped, so the clipping
// arithmetic stays finite; only positions no scan can give come near it.
constexpr double kHuge = 1e15;

class Mapper {
public:
    explicit Mapper(const OverlayMapping& m) : m_(m) {
        scaled_ = m.scaleX > 0 && m.scaleY > 0;
        ok_ = scaled_ ? std::isfinite(m.scaleX) && std::isfinite(m.scaleY) : m.zoom > 0;
        ok_ = ok_ && std::isfinite(m.left) && std::isfinite(m.top);
    }
    bool ok() const { return ok_; }
    // The same arithmetic as the view's crosses: the difference, times ten, divided by
    // the zoom, all in doubles.
    double x(double p) const { return scaled_ ? (p - m_.left) / m_.scaleX : (p - m_.left) * 10 / m_.zoom; }
    double y(double p) const { return scaled_ ? (p - m_.top) / m_.scaleY : (p - m_.top) * 10 / m_.zoom; }

private:
    OverlayMapping m_;
    bool scaled_ = false;
    bool ok_ = false;
};

// Truncation toward zero of an image position; far positions are held at kFar, which
// keeps them outside. False for NaN.
bool Truncate(double v, i64& out) {
    if (std::isnan(v)) return false;
    out = static_cast<i64>(std::clamp(v, -kFar, kFar));
    return true;
}

// ---------------------------------------------------------------------------------
// Colours.

struct Candidate {
    std::uint32_t colour;
    double hue;  // degrees
};

// Saturated colours that show on white paper, spread round the hue circle: magenta,
// orange, green and teal. The grid's blue lies 60 degrees from the nearest of them.
constexpr Candidate kCandidates[] = {
    {0xFF00FF, 300.0},               // red 255, green 0, blue 255
    {0x0080FF, 30.117647058823529},  // red 255, green 128, blue 0
    {0x00B000, 120.0},               // green 176
    {0xA8A800, 180.0},               // green 168, blue 168
};
constexpr int kCandidateCount = 4;

// A colour whose strongest and weakest components lie closer than this is black, white
// or grey for the choice: its hue means nothing (a scanned black line comes out as dark
// grey with a tint of any hue).
constexpr int kGreyChroma = 48;

// The hue of an RGB colour in degrees, or a negative value for a grey one.
double Hue(std::uint32_t c) {
    const int r = ColourRed(c), g = ColourGreen(c), b = ColourBlue(c);
    const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
    const int chroma = hi - lo;
    if (chroma < kGreyChroma) return -1;
    double h;
    if (hi == r)
        h = 60.0 * (g - b) / chroma;
    else if (hi == g)
        h = 60.0 * (b - r) / chroma + 120.0;
    else
        h = 60.0 * (r - g) / chroma + 240.0;
    return h < 0 ? h + 360.0 : h;
}

double HueDistance(double a, double b) {
    const double d = std::fabs(a - b);
    return d > 180.0 ? 360.0 - d : d;
}

// The candidate furthest in hue from the curve; magenta for a grey curve.
int MarkerIndex(std::uint32_t curve) {
    const double h = Hue(curve);
    if (h < 0) return 0;
    int best = 0;
    for (int i = 1; i < kCandidateCount; ++i)
        if (HueDistance(kCandidates[i].hue, h) > HueDistance(kCandidates[best].hue, h)) best = i;
    return best;
}

// Of the other candidates, the one whose nearer neighbour in hue, the curve or the
// marker colour, is furthest away.
int SelectedIndex(std::uint32_t curve) {
    const double h = Hue(curve);
    const int marker = MarkerIndex(curve);
    int best = -1;
    double bestDistance = -1;
    for (int i = 0; i < kCandidateCount; ++i) {
        if (i == marker) continue;
        double d = HueDistance(kCandidates[i].hue, kCandidates[marker].hue);
        if (h >= 0) d = std::min(d, HueDistance(kCandidates[i].hue, h));
        if (d > bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------------
// Points.

// Whether a square of the radius round (x, y) touches the image.
bool Touches(const Image& img, i64 x, i64 y, i64 radius) {
    return x + radius >= 0 && x - radius < img.width() && y + radius >= 0 &&
           y - radius < img.height();
}

// The squares' corners as DrawRect and FillRect take them, the larger ones exclusive.
// Only called for squares that touch the image, whose corners fit an int.
void Square(Image& img, i64 x, i64 y, i64 radius, std::uint32_t colour, bool filled) {
    const int l = static_cast<int>(x - radius), t = static_cast<int>(y - radius);
    const int r = static_cast<int>(x + radius + 1), b = static_cast<int>(y + radius + 1);
    if (filled)
        FillRect(img, l, t, r, b, colour);
    else
        DrawRect(img, l, t, r, b, colour);
}

// Clips the segment to the rectangle [x0, x1] x [y0, y1] (Liang and Barsky); false
// when nothing of it lies inside.
bool ClipSegment(double& ax, double& ay, double& bx, double& by, double x0, double y0, double x1,
                 double y1) {
    const double dx = bx - ax, dy = by - ay;
    double t0 = 0, t1 = 1;
    auto edge = [&](double p, double q) {
        if (p == 0) return q >= 0;
        const double r = q / p;
        if (p < 0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    if (!edge(-dx, ax - x0) || !edge(dx, x1 - ax) || !edge(-dy, ay - y0) || !edge(dy, y1 - ay))
        return false;
    const double sx = ax, sy = ay;
    ax = sx + t0 * dx;
    ay = sy + t0 * dy;
    bx = sx + t1 * dx;
    by = sy + t1 * dy;
    return true;
}

// One piece of the joining line between two image positions, both ends included (the
// line is solid, so a joint drawn twice looks the same).
void Segment(Image& img, double ax, double ay, double bx, double by, std::uint32_t colour) {
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by))
        return;
    const double w = img.width(), h = img.height();
    if (std::max(ax, bx) < -1 || std::min(ax, bx) > w || std::max(ay, by) < -1 ||
        std::min(ay, by) > h)
        return;
    const bool near = std::fabs(ax) <= kFar && std::fabs(ay) <= kFar && std::fabs(bx) <= kFar &&
                      std::fabs(by) <= kFar;
    if (!near) {
        // Only the part over the image (and a pixel round it) is kept; its ends are no
        // longer whole positions, which shifts the line by less than a pixel.
        ax = std::clamp(ax, -kHuge, kHuge);
        ay = std::clamp(ay, -kHuge, kHuge);
        bx = std::clamp(bx, -kHuge, kHuge);
        by = std::clamp(by, -kHuge, kHuge);
        if (!ClipSegment(ax, ay, bx, by, -2, -2, w + 1, h + 1)) return;
    }
    const int ex = static_cast<int>(bx), ey = static_cast<int>(by);
    DrawLine(img, static_cast<int>(ax), static_cast<int>(ay), ex, ey, colour);
    SetPixel(img, ex, ey, colour);
}

// ---------------------------------------------------------------------------------
// Grid values.

constexpr int kMaxLines = 10;

// m x 10^e as the nearest double to the decimal, for the labels' sake: 3 x 10^-1 is
// 3 / 10, which is the double written "0.3", where 3 x 0.1 is not.
double Decimal(double m, int e) {
    if (e >= 0) return m * std::pow(10.0, e);
    if (e >= -22) return m / std::pow(10.0, -e);
    return m * std::pow(10.0, e);
}

// A 1, 2 or 5 step: mantissa and exponent.
struct Step {
    int mantissa = 1;
    int exponent = 0;
    double value() const { return Decimal(mantissa, exponent); }
};

// The smallest step of 1, 2 or 5 times a power of ten that puts at most kMaxLines
// multiples in an interval of the span: at least span / (kMaxLines - 1). The next
// smaller step is at most 2.5 times smaller, so at least four multiples fit.
bool NiceStep(double span, Step& step) {
    if (!(span > 0) || !std::isfinite(span)) return false;
    const double least = span / (kMaxLines - 1);
    if (!(least > 0)) return false;
    int e = static_cast<int>(std::floor(std::log10(least))) - 1;
    for (int tries = 0; tries < 12; ++tries, ++e) {
        for (int m : {1, 2, 5}) {
            const double v = Decimal(m, e);
            if (v >= least) {
                step = {m, e};
                return std::isfinite(v) && v > 0;
            }
        }
    }
    return false;
}

// The multiples of the step between two values (either order), each within a hair of
// the interval so values on its edges are kept despite rounding.
std::vector<double> Multiples(double a, double b, const Step& step) {
    std::vector<double> values;
    const double lo = std::min(a, b), hi = std::max(a, b);
    const double s = step.value();
    const double kLo = std::ceil(lo / s - 1e-9), kHi = std::floor(hi / s + 1e-9);
    // Beyond 2^52 consecutive multiples are no longer distinct doubles.
    constexpr double kExact = 4503599627370496.0;
    if (!(std::fabs(kLo) < kExact) || !(std::fabs(kHi) < kExact) || kHi - kLo > 4 * kMaxLines)
        return values;
    const double slack = (hi - lo) * 1e-9;
    for (double k = kLo; k <= kHi; ++k) {
        const double v = k == 0 ? 0.0 : Decimal(k * step.mantissa, step.exponent);
        if (v >= lo - slack && v <= hi + slack) values.push_back(v);
    }
    return values;
}

// Round values of a linear axis between two edge values.
std::vector<double> LinearValues(double a, double b) {
    Step step;
    if (!std::isfinite(a) || !std::isfinite(b) || !NiceStep(std::fabs(b - a), step)) return {};
    return Multiples(a, b, step);
}

// Round values of a logarithmic axis between two positive edge values: whole decades
// (every second, fifth, tenth ... decade when there are many), else 1, 2 and 5 times
// the decades, else every whole multiple of them, else linear steps; the first choice
// that gives at least four lines.
std::vector<double> LogValues(double a, double b) {
    if (!(a > 0) || !(b > 0) || !std::isfinite(a) || !std::isfinite(b) || a == b) return {};
    const double lo = std::min(a, b), hi = std::max(a, b);
    const double slack = 1e-9;
    const int nLo = static_cast<int>(std::ceil(std::log10(lo) - slack));
    const int nHi = static_cast<int>(std::floor(std::log10(hi) + slack));
    const double relLo = lo * (1 - slack), relHi = hi * (1 + slack);
    auto within = [&](double v) { return v >= relLo && v <= relHi; };

    std::vector<std::vector<double>> choices;
    if (nHi >= nLo) {
        // The decades: every s-th, s the least of 1, 2, 5, 10, 20, 50, 100 ... that
        // leaves at most kMaxLines of them.
        for (int s : {1, 2, 5, 10, 20, 50, 100, 200, 500}) {
            const int first = static_cast<int>(std::ceil(static_cast<double>(nLo) / s));
            const int last = static_cast<int>(std::floor(static_cast<double>(nHi) / s));
            if (last - first + 1 > kMaxLines) continue;
            std::vector<double> decades;
            for (int k = first; k <= last; ++k) decades.push_back(Decimal(1, k * s));
            choices.push_back(std::move(decades));
            break;
        }
    }
    for (const std::vector<int>& mantissas : {std::vector<int>{1, 2, 5}, std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}}) {
        std::vector<double> values;
        for (int n = nLo - 1; n <= nHi && values.size() <= 3 * kMaxLines; ++n)
            for (int m : mantissas) {
                const double v = Decimal(m, n);
                if (within(v)) values.push_back(v);
            }
        if (values.size() <= kMaxLines) choices.push_back(std::move(values));
    }
    choices.push_back(LinearValues(lo, hi));
    for (const std::vector<double>& c : choices)
        if (c.size() >= 4) return c;
    // None reaches four: the fullest.
    const std::vector<double>* fullest = &choices.back();
    for (const std::vector<double>& c : choices)
        if (c.size() > fullest->size()) fullest = &c;
    return *fullest;
}

// Positions of the values along one edge of the region, kept when they lie within it
// (edges included, with a hair of rounding, and then held exactly on the edge).
void AddLines(std::vector<GridLine>& out, bool vertical, const std::vector<double>& values,
              double from, double to, const auto& positionOf) {
    const double lo = std::min(from, to), hi = std::max(from, to);
    const double slack = (hi - lo) * 1e-9;
    for (double v : values) {
        const double p = positionOf(v);
        if (!(p >= lo - slack && p <= hi + slack)) continue;
        GridLine line;
        line.vertical = vertical;
        line.position = std::clamp(p, lo, hi);
        line.value = v;
        line.label = FormatGeneral(v);
        out.push_back(std::move(line));
    }
}

void SortAndMerge(std::vector<GridLine>& lines) {
    std::stable_sort(lines.begin(), lines.end(),
                     [](const GridLine& a, const GridLine& b) { return a.position < b.position; });
    // The middle value of a two-piece axis closes one piece and opens the other.
    lines.erase(std::unique(lines.begin(), lines.end(),
                            [](const GridLine& a, const GridLine& b) {
                                return a.position == b.position && a.value == b.value;
                            }),
                lines.end());
}

// ---------------------------------------------------------------------------------
// Grid drawing.

struct Box {
    i64 l, t, r, b;  // inclusive
    bool overlaps(const Box& o) const { return l <= o.r && o.l <= r && t <= o.b && o.t <= b; }
};

// Past this many labels a view is full of them; the rest are left out.
constexpr std::size_t kMaxLabels = 256;

}  // namespace

std::uint32_t MarkerColour(std::uint32_t curve) { return kCandidates[MarkerIndex(curve)].colour; }

std::uint32_t SelectedMarkerColour(std::uint32_t curve) {
    return kCandidates[SelectedIndex(curve)].colour;
}

std::uint32_t GridColour(std::uint32_t curve) {
    // Dark enough that half way toward them still shows on white; the grid's own blue first.
    constexpr Candidate kGrid[] = {
        {kGridColour, 240.0},  // blue 255
        {0x8000FF, 330.0},     // rose: red 255, blue 128
        {0x00A000, 120.0},     // green 160
        {0xFF0080, 270.0},     // violet: red 128, blue 255
        {0x0000E0, 0.0},       // red 224
        {0x00A0A0, 60.0},      // olive: red 160, green 160
    };
    const double h = Hue(curve);
    const double markers[] = {kCandidates[MarkerIndex(curve)].hue,
                              kCandidates[SelectedIndex(curve)].hue};
    auto apart = [&](double hue) {
        double d = std::min(HueDistance(hue, markers[0]), HueDistance(hue, markers[1]));
        return h < 0 ? d : std::min(d, HueDistance(hue, h));
    };
    if (h < 0 || HueDistance(h, kGrid[0].hue) >= 60.0) return kGridColour;
    int best = 0;
    for (int i = 1; i < static_cast<int>(std::size(kGrid)); ++i)
        if (apart(kGrid[i].hue) > apart(kGrid[best].hue)) best = i;
    return kGrid[best].colour;
}

void DrawFoundPoints(Image& img, const OverlayMapping& m, const double* x, const double* y, int n,
                     const std::uint8_t* selected, std::uint32_t curve) {
    const Mapper map(m);
    if (img.empty() || n <= 0 || !x || !y || !map.ok()) return;
    const std::uint32_t colour = MarkerColour(curve);
    const std::uint32_t chosen = SelectedMarkerColour(curve);
    const std::size_t count = static_cast<std::size_t>(n);
    std::vector<double> vx(count), vy(count);
    for (std::size_t k = 0; k < count; ++k) {
        vx[k] = map.x(x[k]);
        vy[k] = map.y(y[k]);
    }
    auto isSelected = [selected](std::size_t k) { return selected && selected[k] != 0; };

    // Layer by layer, so that a marker's halo never cuts into a neighbour's square or
    // into the line: halos, then the line, then the squares; the selected points over
    // everything, halo and fill.
    auto markers = [&](bool wantSelected, i64 radius, std::uint32_t c, bool filled) {
        for (std::size_t k = 0; k < count; ++k) {
            if (isSelected(k) != wantSelected) continue;
            i64 px, py;
            if (!Truncate(vx[k], px) || !Truncate(vy[k], py) || !Touches(img, px, py, radius)) continue;
            Square(img, px, py, radius, c, filled);
        }
    };
    markers(false, kMarkerRadius + 1, kMarkerHalo, false);
    for (std::size_t k = 1; k < count; ++k) {
        i64 ax, ay, bx, by;
        if (!Truncate(vx[k - 1], ax) || !Truncate(vy[k - 1], ay) || !Truncate(vx[k], bx) ||
            !Truncate(vy[k], by))
            continue;
        // Whole image positions when both ends are near; the real ones, to be clipped,
        // when either lies far out.
        const bool near = std::fabs(vx[k - 1]) < kFar && std::fabs(vy[k - 1]) < kFar &&
                          std::fabs(vx[k]) < kFar && std::fabs(vy[k]) < kFar;
        if (near)
            Segment(img, static_cast<double>(ax), static_cast<double>(ay), static_cast<double>(bx),
                    static_cast<double>(by), colour);
        else
            Segment(img, vx[k - 1], vy[k - 1], vx[k], vy[k], colour);
    }
    markers(false, kMarkerRadius, colour, false);
    if (!selected) return;
    markers(true, kSelectedRadius + 1, kMarkerHalo, true);
    markers(true, kSelectedRadius, chosen, true);
}

std::vector<GridLine> CalibrationGrid(const AxisLayout& layout) {
    std::vector<GridLine> lines;
    const ScanRegion& r = layout.region;
    if (!(r.xmax > r.xmin) || !(r.ymax > r.ymin)) return lines;
    const AxisValues& a = layout.axes;
    const double xmin = r.xmin, xmax = r.xmax;

    std::vector<GridLine> vertical;
    if (layout.twoPiece) {
        // Each piece with its own step, its values placed on its own columns.
        const double mid = layout.middle, split = layout.split;
        struct Piece {
            double c0, c1, v0, v1;
        };
        const Piece pieces[] = {{xmin, split, a.left, mid}, {split, xmax, mid, a.right}};
        for (const Piece& p : pieces) {
            if (!(p.c1 > p.c0) || !std::isfinite(p.v0) || !std::isfinite(p.v1) || p.v0 == p.v1)
                continue;
            const double lo = std::max(p.c0, xmin), hi = std::min(p.c1, xmax);
            if (!(hi > lo)) continue;
            AddLines(vertical, true, LinearValues(p.v0, p.v1), lo, hi,
                     [&p](double v) { return p.c0 + (v - p.v0) / (p.v1 - p.v0) * (p.c1 - p.c0); });
        }
    } else {
        const std::vector<double> values =
            a.xlog ? LogValues(a.left, a.right) : LinearValues(a.left, a.right);
        AddLines(vertical, true, values, xmin, xmax, [&layout](double v) { return layout.ColumnOf(v); });
    }
    SortAndMerge(vertical);

    std::vector<GridLine> horizontal;
    const std::vector<double> values =
        a.ylog ? LogValues(a.bottom, a.top) : LinearValues(a.bottom, a.top);
    AddLines(horizontal, false, values, r.ymin, r.ymax, [&layout](double v) { return layout.RowOf(v); });
    SortAndMerge(horizontal);

    lines = std::move(vertical);
    lines.insert(lines.end(), std::make_move_iterator(horizontal.begin()),
                 std::make_move_iterator(horizontal.end()));
    return lines;
}

void DrawCalibrationGrid(Image& img, const OverlayMapping& m, const std::vector<GridLine>& lines,
                         const ScanRegion& region, std::uint32_t curve) {
    const std::uint32_t tint = GridColour(curve);
    const Mapper map(m);
    if (img.empty() || !map.ok() || !(region.xmax > region.xmin) || !(region.ymax > region.ymin))
        return;
    i64 l, r, t, b;
    if (!Truncate(map.x(region.xmin), l) || !Truncate(map.x(region.xmax), r) ||
        !Truncate(map.y(region.ymin), t) || !Truncate(map.y(region.ymax), b))
        return;
    const i64 W = img.width(), H = img.height();
    // The lines' extent, held to a pixel beyond the image so it fits the primitives' ints.
    const int lineTop = static_cast<int>(std::clamp<i64>(t, -1, H));
    const int lineBottom = static_cast<int>(std::clamp<i64>(b + 1, -1, H));
    const int lineLeft = static_cast<int>(std::clamp<i64>(l, -1, W));
    const int lineRight = static_cast<int>(std::clamp<i64>(r + 1, -1, W));

    for (const GridLine& line : lines) {
        i64 p;
        if (!Truncate(line.vertical ? map.x(line.position) : map.y(line.position), p)) continue;
        if (line.vertical) {
            if (p < l || p > r || p < 0 || p >= W) continue;
            TintRect(img, static_cast<int>(p), lineTop, static_cast<int>(p) + 1, lineBottom, tint);
        } else {
            if (p < t || p > b || p < 0 || p >= H) continue;
            TintRect(img, lineLeft, static_cast<int>(p), lineRight, static_cast<int>(p) + 1, tint);
        }
    }

    // Labels beside their lines inside the region: a vertical line's to its right with
    // the text's foot 3 pixels above the bottom edge, a horizontal line's above it 3
    // pixels in from the left edge. Pushed back inside where the line lies at the far
    // edge.
    std::vector<Box> taken;
    for (bool vertical : {true, false}) {
        for (const GridLine& line : lines) {
            if (line.vertical != vertical || taken.size() >= kMaxLabels) continue;
            i64 p;
            if (!Truncate(vertical ? map.x(line.position) : map.y(line.position), p)) continue;
            if (vertical ? (p < l || p > r) : (p < t || p > b)) continue;
            const i64 w = LabelWidth(line.label);
            if (w <= 0) continue;
            i64 x, y;
            if (vertical) {
                x = std::min(p + 3, r - 2 - w);
                y = b - 2 - kGlyphHeight;
            } else {
                x = l + 3;
                y = std::max(p - 2 - kGlyphHeight, t + 3);
            }
            if (x < l + 2 || x + w > r - 1 || y < t + 2 || y + kGlyphHeight > b - 1) continue;
            const Box box{x - 2, y - 2, x + w + 1, y + kGlyphHeight + 1};
            if (box.r < 0 || box.l >= W || box.b < 0 || box.t >= H) continue;
            if (std::any_of(taken.begin(), taken.end(), [&box](const Box& o) { return o.overlaps(box); }))
                continue;
            taken.push_back(box);
            DrawLabel(img, static_cast<int>(x), static_cast<int>(y), line.label, tint,
                      kGridLabelHalo);
        }
    }
}

}  // namespace vq

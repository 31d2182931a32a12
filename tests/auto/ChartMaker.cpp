/*
 * Draws synthetic chart pictures from a ChartPlan and returns, alongside each picture, the
 * ChartTruth that maps its pixels to values, so tests can check what automatic reading finds.
 * MakeChart builds each axis's ticks and labels, measures the labels to size the margins, and
 * places the frame on whole or half pixels. It then draws the grid, curves, frame, ticks, labels,
 * note and legend, and finally roughens the picture with specks, paper tint, slant, blur and a
 * JPEG round trip. All randomness comes from a small seeded generator, so a given plan gives the
 * same picture on every platform. The remaining helpers convert between Image and QImage and map
 * pixel positions to values through a set of calibration values.
 */
#include "ChartMaker.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vq::test {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The standard library's distributions differ between implementations; these do not, so
// a chart is the same picture everywhere.
class Random {
  public:
    // The product and sum are computed in 32-bit unsigned arithmetic, so they wrap there before
    // being widened into the 64-bit state.
    explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {}
    double Uniform(double lo, double hi) { return lo + (hi - lo) * Next(); }
    // Box–Muller: two uniform draws give one standard normal value. u is kept away from 0 so that
    // the log stays finite.
    double Normal() {
        const double u = std::max(Next(), 1e-12);
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * kPi * Next());
    }

  private:
    // xorshift64*: plenty for placing dots and bands.
    double Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        // Shifting the scrambled 64-bit product right by 11 keeps its top 53 bits. Scaling by
        // 2^-53 then gives a double in [0, 1) that is exactly representable.
        return static_cast<double>((state_ * 2685821657736338717ull) >> 11) * 0x1.0p-53;
    }
    std::uint64_t state_;
};

// Where a value lies along an axis, 0 at the frame's from side and 1 at its to side, and
// back. Two-piece: the break's share of the length follows from the pieces' scales.
double BreakShare(double from, double to, double breakValue, double ratio) {
    const double a = std::fabs(breakValue - from);
    const double b = std::fabs(to - breakValue) * ratio;
    return a / (a + b);
}

// Log needs from, to and v all of the same sign. For TwoPiece, a v on from's side of the break
// (the product is positive) lies in the first share. With the IrChart axis, v = 3000 gives 0.385 *
// (3000 - 4000) / (2000 - 4000) ≈ 0.192.
double FractionOf(Scale scale, double from, double to, double breakValue, double ratio, double v) {
    switch (scale) {
        case Scale::Log:
            return std::log(v / from) / std::log(to / from);
        case Scale::TwoPiece: {
            const double s = BreakShare(from, to, breakValue, ratio);
            if ((v - breakValue) * (from - breakValue) > 0)
                return s * (v - from) / (breakValue - from);
            return s + (1 - s) * (v - breakValue) / (to - breakValue);
        }
        case Scale::Linear:
            break;
    }
    return (v - from) / (to - from);
}

// The inverse of FractionOf. With the same axis, f = 0.192 is below the share 0.385, so the result
// is 4000 + (2000 - 4000) * 0.192 / 0.385 ≈ 3000.
double ValueAt(Scale scale, double from, double to, double breakValue, double ratio, double f) {
    switch (scale) {
        case Scale::Log:
            return from * std::pow(to / from, f);
        case Scale::TwoPiece: {
            const double s = BreakShare(from, to, breakValue, ratio);
            if (f < s) return from + (breakValue - from) * f / s;
            return breakValue + (to - breakValue) * (f - s) / (1 - s);
        }
        case Scale::Linear:
            break;
    }
    return from + (to - from) * f;
}

double FractionOf(const AxisPlan& a, double v) {
    return FractionOf(a.scale, a.from, a.to, a.breakValue, a.pieceRatio, v);
}
double ValueAt(const AxisPlan& a, double f) {
    return ValueAt(a.scale, a.from, a.to, a.breakValue, a.pieceRatio, f);
}

// A label is runs of text, some raised and small (an exponent).
struct Run {
    QString text;
    bool raised = false;
};
using Label = std::vector<Run>;

struct Fonts {
    QFont normal, small;
    double raise = 0;  // how far an exponent's baseline sits above the label's
};

struct LabelSize {
    double width = 0, ascent = 0, descent = 0;
    double Height() const { return ascent + descent; }
};

// The height comes from the normal font; a raised run can only lift the ascent, to raise plus the
// small font's ascent. The width is the sum of every run's advance in its own font.
LabelSize Measure(const Label& label, const Fonts& fonts) {
    const QFontMetricsF fm(fonts.normal), sm(fonts.small);
    LabelSize s;
    s.ascent = fm.ascent();
    s.descent = fm.descent();
    for (const Run& r : label) {
        s.width += (r.raised ? sm : fm).horizontalAdvance(r.text);
        if (r.raised) s.ascent = std::max(s.ascent, fonts.raise + sm.ascent());
    }
    return s;
}

// The label's box relative to its anchor: (ax, ay) is the point of the box, in shares of
// its width and height, that sits on the anchor; the box is then turned about the anchor
// (degrees, positive clockwise on screen).
QRectF Extent(const Label& label, const Fonts& fonts, double ax, double ay, double rotation) {
    const LabelSize s = Measure(label, fonts);
    const QRectF box(-ax * s.width, -ay * s.Height(), s.width, s.Height());
    QTransform t;
    t.rotate(rotation);
    return t.mapRect(box);
}

// It works in the same frame as Extent: origin at the anchor, turned by the rotation. The baseline
// is the box's top plus the ascent, and raised runs sit raise higher. save and restore keep the
// caller's transform and font.
void DrawLabel(QPainter& p, const Label& label, const Fonts& fonts, QPointF anchor, double ax,
               double ay, double rotation) {
    const LabelSize s = Measure(label, fonts);
    const QFontMetricsF fm(fonts.normal), sm(fonts.small);
    p.save();
    p.translate(anchor);
    p.rotate(rotation);
    double x = -ax * s.width;
    const double baseline = -ay * s.Height() + s.ascent;
    for (const Run& r : label) {
        p.setFont(r.raised ? fonts.small : fonts.normal);
        p.drawText(QPointF(x, r.raised ? baseline - fonts.raise : baseline), r.text);
        x += (r.raised ? sm : fm).horizontalAdvance(r.text);
    }
    p.restore();
}

QString Minus(const AxisPlan& a) { return a.unicodeMinus ? QString(QChar(0x2212)) : "-"; }

// A negative exponent is written with the axis's own minus, for example -3 becomes that minus
// followed by "3".
QString Exponent(const AxisPlan& a, int n) {
    return n < 0 ? Minus(a) + QString::number(-n) : QString::number(n);
}

// Powers of ten are labelled by the rounded decade: 0.001 gives n = -3. Other values get the
// axis's decimals, and on a log axis a value below 1 gets at least enough decimals to show it:
// 0.01 gives ceil(2 - 1e-9) = 2, so "0.01". The value is divided by 10^multiplier, so multiplier 3
// turns 2000 into "2".
Label NumberLabel(const AxisPlan& a, double v) {
    if (a.scale == Scale::Log && a.powers != Powers::Plain) {
        const int n = static_cast<int>(std::lround(std::log10(v)));
        // Programs write the e-notation with a plain hyphen whatever their minus sign.
        if (a.powers == Powers::ENotation) return {{"1e" + QString::number(n)}};
        return {{"10"}, {Exponent(a, n), true}};
    }
    int decimals = a.decimals;
    if (a.scale == Scale::Log && v < 1)
        decimals = std::max(decimals, static_cast<int>(std::ceil(-std::log10(v) - 1e-9)));
    double shown = v / std::pow(10.0, a.multiplier);
    // Anything that would round to zero is shown as 0. With 1 decimal, values smaller in size than
    // 0.05 become 0.
    if (std::fabs(shown) < 0.5 * std::pow(10.0, -decimals)) shown = 0;  // never "-0"
    QString text = QString::number(std::fabs(shown), 'f', decimals);
    if (a.thousands) {
        qsizetype point = text.indexOf('.');
        if (point < 0) point = text.size();
        // Commas go every three digits left of the point, but never before the first digit.
        // "12345.6" has its point at 5 and gets one comma at 2, giving "12,345.6"; "123" gets
        // none. The sign is added afterwards, so it is never counted as a digit.
        for (qsizetype i = point - 3; i > 0; i -= 3) text.insert(i, ',');
    }
    if (shown < 0) text = Minus(a) + text;
    return {{text}};
}

struct Tick {
    double value = 0;
    double position = 0;  // column or row in the drawing
    bool major = false;
    Label label;
};

// The tolerance is 1e-9 of the larger end's size, so it grows with the axis. The order of from and
// to does not matter.
bool Within(double v, double from, double to) {
    const double eps = 1e-9 * std::max(std::fabs(from), std::fabs(to));
    return v >= std::min(from, to) - eps && v <= std::max(from, to) + eps;
}

// Majors every step from a towards b (inclusive).
void Steps(double a, double b, double step, std::vector<double>& out) {
    step = std::fabs(step) * (b >= a ? 1 : -1);
    if (step == 0) return;
    const int n = static_cast<int>(std::floor((b - a) / step + 1e-9));
    for (int k = 0; k <= n && k <= 1000; ++k) {
        double v = a + k * step;
        if (std::fabs(v) < 1e-9 * std::fabs(step)) v = 0;
        out.push_back(v);
    }
}

// On a log axis, majors are the decades inside the range and minors are 2 to 9 times each decade.
// Otherwise a linear axis runs one piece from first (or from when first is NaN) to last (or to
// when last is NaN). A two-piece axis runs one piece on each side of the break, each with its own
// step.
std::vector<Tick> MakeTicks(const AxisPlan& a) {
    std::vector<double> majors, minors;
    if (a.scale == Scale::Log) {
        const double lo = std::min(a.from, a.to), hi = std::max(a.from, a.to);
        const int n0 = static_cast<int>(std::floor(std::log10(lo)));
        const int n1 = static_cast<int>(std::ceil(std::log10(hi)));
        for (int n = n0; n <= n1; ++n) {
            const double decade = std::pow(10.0, n);
            if (Within(decade, a.from, a.to)) majors.push_back(decade);
            if (a.minor > 0)
                for (int m = 2; m <= 9; ++m)
                    if (Within(m * decade, a.from, a.to)) minors.push_back(m * decade);
        }
    } else {
        struct Piece {
            double a, b, step;
        };
        std::vector<Piece> pieces;
        if (a.scale == Scale::TwoPiece) {
            pieces.push_back({a.from, a.breakValue, a.step});
            pieces.push_back({a.breakValue, a.to, a.stepAfter});
        } else {
            pieces.push_back({std::isnan(a.first) ? a.from : a.first,
                              std::isnan(a.last) ? a.to : a.last, a.step});
        }
        for (const Piece& piece : pieces) {
            std::vector<double> vs;
            Steps(piece.a, piece.b, piece.step, vs);
            for (double v : vs)
                if (majors.empty() || std::fabs(majors.back() - v) > 1e-9 * std::fabs(piece.step))
                    majors.push_back(v);
            if (a.minor > 0 && vs.size() >= 2) {
                // Minor ticks run on past the first and last labels to the piece's ends.
                const double lo = a.scale == Scale::TwoPiece ? piece.a : a.from;
                const double hi = a.scale == Scale::TwoPiece ? piece.b : a.to;
                // Minor spacing is the major step split into minor + 1 gaps. With step 20 and
                // minor 4, d = 4, and every fifth point (k = 5, 10, ...) is skipped because it is
                // a major. The walk goes both ways from the first major until it leaves the range.
                const double d = (vs[1] - vs[0]) / (a.minor + 1);
                for (int dir : {-1, 1})
                    for (int k = 1; k < 10000; ++k) {
                        const double v = vs[0] + dir * k * d;
                        if (!Within(v, lo, hi)) break;
                        if (k % (a.minor + 1) != 0) minors.push_back(v);
                    }
            }
        }
    }
    std::vector<Tick> ticks;
    std::size_t word = 0;
    for (double v : majors) {
        // first and last may lie outside the axis range, so majors outside it get no tick.
        if (!Within(v, a.from, a.to)) continue;
        Tick t;
        t.value = v;
        t.major = true;
        if (!a.words.empty()) {
            // Word labels are handed out in turn to the kept majors, starting over when the list
            // runs out.
            t.label = {{QString::fromStdString(a.words[word % a.words.size()])}};
            ++word;
        } else {
            t.label = NumberLabel(a, v);
        }
        ticks.push_back(t);
    }
    for (double v : minors) {
        Tick t;
        t.value = v;
        ticks.push_back(t);
    }
    return ticks;
}

// The axis's multiplier is written as a leading sign, then 10 with the multiplier as a raised
// exponent.
Label MultiplierLabel(const AxisPlan& a) {
    return {{QString(QChar(0x00D7)) + "10"}, {Exponent(a, a.multiplier), true}};
}

// A fresh generator is seeded from the curve on every call, so the shape parameters are the same
// for every t and the curve is a fixed function of t. The result is a share of the Y axis. The
// smooth curve stays within 0.56 ± 0.28. Each band factor is at least 1 - depth, which is at least
// 0.15, so through stays in (0, 1].
double CurveFraction(const CurvePlan& c, double t) {
    Random rng(c.seed);
    if (c.shape == CurveShape::Smooth) {
        const double p1 = rng.Uniform(0, 2 * kPi), p2 = rng.Uniform(0, 2 * kPi);
        const double k1 = rng.Uniform(0.8, 1.4), k2 = rng.Uniform(2.5, 3.5);
        return 0.56 + 0.2 * std::sin(2 * kPi * k1 * t + p1) +
               0.08 * std::sin(2 * kPi * k2 * t + p2);
    }
    // Bands multiply the light let through, as in a real spectrum, so overlapping bands
    // never take the curve past the frame.
    double through = 1;
    const int bands = 14;
    for (int i = 0; i < bands; ++i) {
        const double centre = rng.Uniform(0.03, 0.97);
        const double halfWidth = i == 0 ? 0.035 : rng.Uniform(0.002, 0.016);
        const double depth = rng.Uniform(0.15, 0.85);
        const double d = (t - centre) / halfWidth;
        through *= 1 - depth / (1 + d * d);
    }
    // Peaks upward stay in [0.06, 0.70). Otherwise the curve hangs down from a baseline that falls
    // from 0.9 to 0.87 but never goes below 0.3.
    if (c.peaksUp) return 0.06 + 0.64 * (1 - through);
    const double baseline = 0.9 - 0.03 * t;
    return 0.3 + (baseline - 0.3) * through;
}

// Only a spectrum with upward peaks sits low in the frame. For every other curve the bottom band
// stays free, so the note and legend go there instead.
bool NoteAtTop(const ChartPlan& plan) {
    return !plan.curves.empty() && plan.curves.front().shape == CurveShape::Spectrum &&
           plan.curves.front().peaksUp;
}

QColor ToQColor(std::uint32_t c) { return QColor(ColourRed(c), ColourGreen(c), ColourBlue(c)); }

// Ink darkens paper: each channel is the product of the two.
void GreyPaper(QImage& img, std::uint32_t seed) {
    Random rng(seed ^ 0x5A5A5A5Au);
    const int w = img.width(), h = img.height();
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double shade = 1 - 0.05 * x / w - 0.03 * y / h;
            const double grain = 3 * rng.Normal();
            const auto tint = [&](int v, double paper) {
                return std::clamp(static_cast<int>(std::lround(v * paper / 255 * shade + grain)), 0,
                                  255);
            };
            const QRgb p = row[x];
            row[x] = qRgb(tint(qRed(p), 236), tint(qGreen(p), 231), tint(qBlue(p), 218));
        }
    }
}

// A 3 x 3 binomial blur, the softness of a scan.
void Blur(QImage& img) {
    const int w = img.width(), h = img.height();
    if (w < 3 || h < 3) return;
    const QImage src = img.copy();
    for (int y = 0; y < h; ++y) {
        const QRgb* rows[3];
        for (int k = 0; k < 3; ++k)
            rows[k] =
                reinterpret_cast<const QRgb*>(src.constScanLine(std::clamp(y + k - 1, 0, h - 1)));
        QRgb* out = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int sum[3] = {0, 0, 0};
            for (int dy = 0; dy < 3; ++dy)
                for (int dx = 0; dx < 3; ++dx) {
                    const int weight = (dy == 1 ? 2 : 1) * (dx == 1 ? 2 : 1);
                    const QRgb p = rows[dy][std::clamp(x + dx - 1, 0, w - 1)];
                    sum[0] += weight * qRed(p);
                    sum[1] += weight * qGreen(p);
                    sum[2] += weight * qBlue(p);
                }
            out[x] = qRgb((sum[0] + 8) / 16, (sum[1] + 8) / 16, (sum[2] + 8) / 16);
        }
    }
}

}  // namespace

// Maps a pixel column to a value: left maps to xFrom and right to xTo. A two-piece axis
// interpolates each side of the stored break column separately.
double ChartTruth::XAt(double column) const {
    if (xScale == Scale::TwoPiece) {
        if (column < breakColumn)
            return xFrom + (breakValue - xFrom) * (column - left) / (breakColumn - left);
        return breakValue + (xTo - breakValue) * (column - breakColumn) / (right - breakColumn);
    }
    return ValueAt(xScale, xFrom, xTo, 0, 1, (column - left) / (right - left));
}

// Rows grow downward, so bottom maps to yFrom and top maps to yTo.
double ChartTruth::YAt(double row) const {
    return ValueAt(yScale, yFrom, yTo, 0, 1, (bottom - row) / (bottom - top));
}

// The inverse of XAt. A two-piece value on xFrom's side of the break is placed left of the break
// column.
double ChartTruth::ColumnOf(double X) const {
    if (xScale == Scale::TwoPiece) {
        if ((X - breakValue) * (xFrom - breakValue) > 0)
            return left + (breakColumn - left) * (X - xFrom) / (breakValue - xFrom);
        return breakColumn + (right - breakColumn) * (X - breakValue) / (xTo - breakValue);
    }
    return left + (right - left) * FractionOf(xScale, xFrom, xTo, 0, 1, X);
}

double ChartTruth::RowOf(double Y) const {
    return bottom - (bottom - top) * FractionOf(yScale, yFrom, yTo, 0, 1, Y);
}

// Turns a drawing position by slantDegrees about the centre, with y growing downward, so positive
// angles turn clockwise on screen as MakeChart's slant does. ToDrawing below applies the opposite
// turn.
void ChartTruth::ToPicture(double x, double y, double& px, double& py) const {
    const double a = slantDegrees * kPi / 180, c = std::cos(a), s = std::sin(a);
    const double dx = x - centreX, dy = y - centreY;
    px = centreX + dx * c - dy * s;
    py = centreY + dx * s + dy * c;
}

void ChartTruth::ToDrawing(double px, double py, double& x, double& y) const {
    const double a = slantDegrees * kPi / 180, c = std::cos(a), s = std::sin(a);
    const double dx = px - centreX, dy = py - centreY;
    x = centreX + dx * c + dy * s;
    y = centreY - dx * s + dy * c;
}

namespace {
// The error is taken as a share of the axis span. On a log axis it is measured in decades: over
// 4000 to 400 (one decade), reading 110 where the truth is 100 gives log10(1.1) ≈ 0.041. A value
// or truth that is not positive gives HUGE_VAL, which fails any tolerance.
double AxisError(Scale scale, double from, double to, double value, double truth) {
    if (scale == Scale::Log) {
        if (!(value > 0) || !(truth > 0)) return HUGE_VAL;
        return std::fabs(std::log10(value / truth)) / std::fabs(std::log10(to / from));
    }
    return std::fabs(value - truth) / std::fabs(to - from);
}
}  // namespace

double ChartTruth::XError(double value, double truth) const {
    return AxisError(xScale, xFrom, xTo, value, truth);
}
double ChartTruth::YError(double value, double truth) const {
    return AxisError(yScale, yFrom, yTo, value, truth);
}

// An X axis that falls from 4000 to 400, labelled every 500 down to the break at 2000 and every
// 200 after it. Each unit after the break is twice as long, and a spectrum curve is drawn.
ChartPlan IrChart() {
    ChartPlan s;
    s.fontPixels = 15;
    s.ticks = TickSide::Out;
    s.mirrorTicks = false;
    s.x.scale = Scale::TwoPiece;
    s.x.from = 4000;
    s.x.to = 400;
    s.x.breakValue = 2000;
    s.x.pieceRatio = 2;
    s.x.step = 500;
    s.x.stepAfter = 200;
    s.x.title = "Wavenumber / cm-1";
    s.y.from = 0;
    s.y.to = 100;
    s.y.step = 20;
    s.y.title = "Transmittance / %";
    s.curves[0].shape = CurveShape::Spectrum;
    s.curves[0].width = 1.5;
    return s;
}

// X value to X share, then curve share, then Y value: the curve's exact value at X.
double CurveValue(const ChartPlan& plan, std::size_t curve, double X) {
    return ValueAt(plan.y, CurveFraction(plan.curves.at(curve), FractionOf(plan.x, X)));
}

Chart MakeChart(const ChartPlan& plan) {
    const int W = plan.width, H = plan.height;
    // Sizes outside 200 to 8000 across or 150 to 8000 down are rejected with invalid_argument.
    if (W < 200 || H < 150 || W > 8000 || H > 8000)
        throw std::invalid_argument("chart size out of range");
    const double f = plan.fontPixels;
    Fonts fonts;
    fonts.normal = QFont(QString::fromStdString(plan.font));
    fonts.normal.setPixelSize(plan.fontPixels);
    fonts.small = fonts.normal;
    // Exponents use 70% of the font size, at least 6 pixels, and sit 0.42 of the font size above
    // the label's baseline.
    fonts.small.setPixelSize(std::max(6, static_cast<int>(std::lround(f * 0.7))));
    fonts.raise = 0.42 * f;
    Fonts titleFonts = fonts;
    titleFonts.normal.setPixelSize(static_cast<int>(std::lround(f * 1.25)));
    titleFonts.normal.setBold(true);

    const int lw = std::max(1, static_cast<int>(std::lround(plan.lineWidth)));
    // When no tick length is given, it is half the font size, at least 4 pixels.
    const double tickLength =
        plan.tickLength > 0 ? plan.tickLength : std::max(4.0, std::round(f * 0.5));
    // Space outside the frame is kept for ticks only when they can point outward and a frame is
    // drawn.
    const double out = plan.ticks == TickSide::In || !plan.drawFrame ? 0 : tickLength;
    const double pad = std::round(0.35 * f) + lw;
    const bool labels = plan.drawLabels;

    std::vector<Tick> xTicks = MakeTicks(plan.x), yTicks = MakeTicks(plan.y);

    // Label placement: which point of each label's box sits on its anchor, and its turn.
    const AxisPlan& xs = plan.x;
    const AxisPlan& ys = plan.y;
    // X labels centre on their tick, below the frame or above it when opposite. Turned labels
    // instead hang by their right end (left when opposite), centred on the anchor's height.
    double xAx = 0.5, xAy = xs.opposite ? 1 : 0, xRot = 0;
    if (xs.rotation != 0) {
        xRot = -xs.rotation;
        xAx = xs.opposite ? 0 : 1;
        xAy = 0.5;
    }
    // Y labels end just left of the frame, or start just right of it when opposite, centred on
    // their tick.
    const double yAx = ys.opposite ? 0 : 1, yAy = 0.5;

    // How far the labels reach out from the axis, and past the frame's ends.
    double xReach = 0, xBefore = 0, xAfter = 0, xLast = 0;
    double yReach = 0, yOver = 0;
    if (labels) {
        for (const Tick& t : xTicks) {
            if (!t.major) continue;
            const QRectF e = Extent(t.label, fonts, xAx, xAy, xRot);
            xReach = std::max(xReach, e.height());
            xBefore = std::max(xBefore, -e.left());
            xAfter = std::max(xAfter, e.right());
            xLast = std::max(xLast, e.right());
        }
        for (const Tick& t : yTicks) {
            if (!t.major) continue;
            const QRectF e = Extent(t.label, fonts, yAx, yAy, 0);
            yReach = std::max(yReach, e.width());
            yOver = std::max(yOver, e.height() / 2);
        }
    }
    const QFontMetricsF fm(fonts.normal), tm(titleFonts.normal);
    const double textHeight = fm.height();
    const double xTitle = labels && !xs.title.empty() ? 0.5 * f + textHeight : 0;
    const double yTitle = labels && !ys.title.empty() ? 0.6 * f + textHeight : 0;
    const double title = labels && !plan.title.empty() ? tm.height() + 0.8 * f : 0;
    const LabelSize xMult = Measure(MultiplierLabel(xs), fonts);
    const LabelSize yMult = Measure(MultiplierLabel(ys), fonts);
    // The multiplier is shown only when it is nonzero and the axis uses numbers rather than words.
    const bool xMultiplied = labels && xs.multiplier != 0 && xs.words.empty();
    const bool yMultiplied = labels && ys.multiplier != 0 && ys.words.empty();

    // A slanted page keeps its corners: the margin grows by what the slant moves them.
    const double m = std::max(f, 0.03 * std::min(W, H)) +
                     std::fabs(std::sin(plan.slantDegrees * kPi / 180)) * std::max(W, H) / 2;
    const double xBand = labels ? out + pad + xReach + xTitle : 0;
    const double yBand = labels ? out + pad + yReach + yTitle : 0;
    // The side carrying the labels gets the whole band; the other side gets only the outward tick
    // length. Each side also covers how far end labels stick out.
    double left = m + std::max({ys.opposite ? out : yBand, xBefore});
    double right = m + std::max({ys.opposite ? yBand : out, xAfter});
    if (xMultiplied) right = std::max(right, m + xLast + f + xMult.width);
    double top =
        m + title +
        std::max({xs.opposite ? xBand : out, yOver, yMultiplied ? yMult.Height() + 0.6 * f : 0.0});
    double bottom = m + std::max({xs.opposite ? out : xBand, yOver});

    ChartTruth truth;
    // Frame edges are in pixel-centre coordinates. An odd line width centred on a whole number
    // covers whole pixels. An even width is centred half a pixel over, so width 2 at 100.5 covers
    // exactly pixels 100 and 101.
    const double even = lw % 2 == 0 ? 0.5 : 0;
    truth.left = std::round(left) + even;
    truth.right = std::round(W - right) + even;
    truth.top = std::round(top) + even;
    truth.bottom = std::round(H - bottom) + even;
    // A frame smaller than 80 by 60 pixels is rejected.
    if (truth.right - truth.left < 80 || truth.bottom - truth.top < 60)
        throw std::invalid_argument("no room for the frame");
    truth.xScale = xs.scale;
    truth.yScale = ys.scale;
    truth.xFrom = xs.from;
    truth.xTo = xs.to;
    truth.yFrom = ys.from;
    truth.yTo = ys.to;
    if (xs.scale == Scale::TwoPiece) {
        truth.breakValue = xs.breakValue;
        // The break column follows from the axis's piece ratio. XAt and ColumnOf then use that
        // column directly.
        truth.breakColumn = truth.left + (truth.right - truth.left) * FractionOf(xs, xs.breakValue);
    }
    // How far into the plot area the frame's ink reaches from the frame line: half the line width,
    // plus the tick length whenever a drawn frame has ticks that are not only outward.
    truth.inward = lw / 2.0 + (plan.drawFrame && plan.ticks != TickSide::Out ? tickLength : 0);
    for (const CurvePlan& c : plan.curves) truth.colours.push_back(c.colour);
    truth.slantDegrees = plan.slantDegrees;
    // The picture centre in pixel-centre coordinates, the same point the slant turns about.
    truth.centreX = (W - 1) / 2.0;
    truth.centreY = (H - 1) / 2.0;
    for (Tick& t : xTicks) t.position = truth.ColumnOf(t.value);
    for (Tick& t : yTicks) t.position = truth.RowOf(t.value);

    const double L = truth.left, R = truth.right, T = truth.top, B = truth.bottom;
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Pixel positions are the pixels' centres.
        p.translate(0.5, 0.5);
        const QColor ink(20, 20, 20);

        // Majors within 2 pixels of a frame edge get no grid line, so the frame is not thickened.
        if (plan.grid != GridStyle::None) {
            QPen pen(plan.grid == GridStyle::Solid ? QColor(205, 205, 205) : QColor(140, 140, 140));
            pen.setWidthF(1);
            if (plan.grid == GridStyle::Dotted) pen.setStyle(Qt::DotLine);
            p.setPen(pen);
            for (const Tick& t : xTicks)
                if (t.major && t.position > L + 2 && t.position < R - 2)
                    p.drawLine(QPointF(t.position, T), QPointF(t.position, B));
            for (const Tick& t : yTicks)
                if (t.major && t.position > T + 2 && t.position < B - 2)
                    p.drawLine(QPointF(L, t.position), QPointF(R, t.position));
        }

        p.save();
        p.setClipRect(QRectF(L, T, R - L, B - T));
        for (std::size_t i = 0; i < plan.curves.size(); ++i) {
            QPainterPath line;
            // One sample per pixel column, from L to R, clipped to the frame.
            for (double c = L; c <= R; c += 1) {
                const QPointF at(c, truth.RowOf(CurveValue(plan, i, truth.XAt(c))));
                if (c == L)
                    line.moveTo(at);
                else
                    line.lineTo(at);
            }
            QPen pen(ToQColor(plan.curves[i].colour));
            pen.setWidthF(plan.curves[i].width);
            // Round joins leave a nub where the curve turns over between two samples.
            pen.setJoinStyle(Qt::MiterJoin);
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.drawPath(line);
        }
        p.restore();

        QPen pen(ink);
        pen.setWidthF(lw);
        pen.setJoinStyle(Qt::MiterJoin);
        // Square caps close the frame's corners. Flat caps for the ticks, set below, keep each
        // tick exactly its length.
        pen.setCapStyle(Qt::SquareCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const bool box = plan.frame == FrameStyle::Box;
        if (plan.drawFrame) {
            if (box) {
                p.drawRect(QRectF(L, T, R - L, B - T));
            } else {
                p.drawPolyline(QPolygonF() << QPointF(L, T) << QPointF(L, B) << QPointF(R, B));
            }
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            const double inward = plan.ticks == TickSide::Out ? 0 : tickLength;
            const double outward = plan.ticks == TickSide::In ? 0 : tickLength;
            const double half = lw / 2.0;
            // A tick on a side: from the line's outer edge outward, from its inner edge
            // inward; direction +1 when outward is down or right.
            const auto tick = [&](bool vertical, double at, double line, double dir, bool major) {
                const double k = major ? 1 : 0.55;
                const double a = line - dir * (half + inward * k);
                const double b = line + dir * (half + outward * k);
                if (vertical)
                    p.drawLine(QPointF(at, a), QPointF(at, b));
                else
                    p.drawLine(QPointF(a, at), QPointF(b, at));
            };
            // Ticks repeat on the far side only with a box frame and mirroring on; an opposite
            // axis puts its ticks on the far side in any case.
            const bool mirror = box && plan.mirrorTicks;
            for (const Tick& t : xTicks) {
                if (!xs.opposite || mirror) tick(true, t.position, B, 1, t.major);
                if (box && (xs.opposite || mirror)) tick(true, t.position, T, -1, t.major);
            }
            for (const Tick& t : yTicks) {
                if (!ys.opposite || mirror) tick(false, t.position, L, -1, t.major);
                if (box && (ys.opposite || mirror)) tick(false, t.position, R, 1, t.major);
            }
        }

        p.setPen(ink);
        if (labels) {
            // Labels start out + pad beyond the frame line, the same gap the margins reserved.
            const double xAnchor = xs.opposite ? T - out - pad : B + out + pad;
            for (const Tick& t : xTicks)
                if (t.major)
                    DrawLabel(p, t.label, fonts, QPointF(t.position, xAnchor), xAx, xAy, xRot);
            const double yAnchor = ys.opposite ? R + out + pad : L - out - pad;
            for (const Tick& t : yTicks)
                if (t.major)
                    DrawLabel(p, t.label, fonts, QPointF(yAnchor, t.position), yAx, yAy, 0);
            // The X multiplier sits f past the furthest label overhang beyond the right edge,
            // within the room reserved for it on that side.
            if (xMultiplied) {
                if (xs.opposite)
                    DrawLabel(p, MultiplierLabel(xs), fonts, QPointF(R + xLast + f, xAnchor), 0, 1,
                              0);
                else
                    DrawLabel(p, MultiplierLabel(xs), fonts, QPointF(R + xLast + f, xAnchor), 0, 0,
                              0);
            }
            if (yMultiplied)
                DrawLabel(p, MultiplierLabel(ys), fonts, QPointF(yAnchor, T - 0.6 * f), yAx, 1, 0);
            if (!xs.title.empty()) {
                const double at = xs.opposite ? T - out - pad - xReach - 0.5 * f
                                              : B + out + pad + xReach + 0.5 * f;
                DrawLabel(p, {{QString::fromStdString(xs.title)}}, fonts, QPointF((L + R) / 2, at),
                          0.5, xs.opposite ? 1 : 0, 0);
            }
            if (!ys.title.empty()) {
                const double at = ys.opposite ? R + out + pad + yReach + 0.6 * f
                                              : L - out - pad - yReach - 0.6 * f;
                // Turned -90 degrees so it reads bottom to top. ay puts the edge nearer the frame
                // on the anchor.
                DrawLabel(p, {{QString::fromStdString(ys.title)}}, fonts, QPointF(at, (T + B) / 2),
                          0.5, ys.opposite ? 0 : 1, -90);
            }
            if (!plan.title.empty()) {
                // The same top band the margin reserved, less 0.8 f, so the title's bottom edge
                // sits just above it.
                double at = T - 0.8 * f -
                            std::max({xs.opposite ? xBand : out, yOver,
                                      yMultiplied ? yMult.Height() + 0.6 * f : 0.0});
                DrawLabel(p, {{QString::fromStdString(plan.title)}}, titleFonts,
                          QPointF((L + R) / 2, at), 0.5, 1, 0);
            }

            // The note and the legend stand in the band of the frame the curve keeps out of.
            const bool atTop = NoteAtTop(plan);
            const double inset = 1.2 * f;
            if (!plan.note.empty()) {
                const Label note = {{QString::fromStdString(plan.note)}};
                // The note sits in the free band inside the frame's right corner, inset 1.2 f. Its
                // optional box leaves a gap of 0.4 f around the text.
                const QPointF anchor(R - inset, atTop ? T + inset : B - inset);
                DrawLabel(p, note, fonts, anchor, 1, atTop ? 0 : 1, 0);
                if (plan.noteBox) {
                    const LabelSize s = Measure(note, fonts);
                    const double g = 0.4 * f;
                    const double y0 = atTop ? anchor.y() : anchor.y() - s.Height();
                    QPen thin(ink);
                    thin.setWidthF(1);
                    p.setPen(thin);
                    p.drawRect(QRectF(anchor.x() - s.width - g, y0 - g, s.width + 2 * g,
                                      s.Height() + 2 * g));
                    p.setPen(ink);
                }
            }
            if (plan.legend) {
                const double row = textHeight * 1.2;
                for (std::size_t i = 0; i < plan.curves.size(); ++i) {
                    const double k = static_cast<double>(plan.curves.size() - 1 - i);
                    // At the top, rows go down from the first curve. At the bottom, k counts from
                    // the last curve, so the last curve takes the lowest row and the block grows
                    // upward.
                    const double y = atTop ? T + inset + textHeight / 2 + i * row
                                           : B - inset - textHeight / 2 - k * row;
                    QPen swatch(ToQColor(plan.curves[i].colour));
                    swatch.setWidthF(plan.curves[i].width);
                    p.setPen(swatch);
                    p.drawLine(QPointF(L + inset, y), QPointF(L + inset + 2.5 * f, y));
                    p.setPen(ink);
                    DrawLabel(p, {{QString("sample %1").arg(i + 1)}}, fonts,
                              QPointF(L + inset + 3.1 * f, y), 0, 0.5, 0);
                }
            }
        }
    }

    // Seeded from the plan and used for the specks. GreyPaper seeds its own generator.
    Random rng(plan.seed);
    if (plan.specks > 0) {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < plan.specks; ++i) {
            const double x = rng.Uniform(0, W), y = rng.Uniform(0, H);
            const double r = rng.Uniform(0.5, 1.6);
            // Uniform(0, 90) truncated gives a grey from 0 to 89.
            const int grey = static_cast<int>(rng.Uniform(0, 90));
            p.setBrush(QColor(grey, grey, grey));
            p.drawEllipse(QPointF(x, y), r, r * rng.Uniform(0.7, 1.3));
        }
    }
    if (plan.greyPaper) GreyPaper(img, plan.seed);
    if (plan.slantDegrees != 0) {
        // Corners that the turn uncovers stay white.
        QImage turned(W, H, QImage::Format_RGB32);
        turned.fill(Qt::white);
        QPainter p(&turned);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        // About the picture's centre: in painter positions (pixel edges) that is W/2, H/2,
        // the same point as the truth's centre in pixel-centre positions.
        QTransform t;
        t.translate(W / 2.0, H / 2.0);
        t.rotate(plan.slantDegrees);
        t.translate(-W / 2.0, -H / 2.0);
        p.setTransform(t);
        p.drawImage(QPointF(0, 0), img);
        p.end();
        img = turned;
    }
    if (plan.blur) Blur(img);
    // A quality above 0 round-trips the picture through JPEG in memory at that quality, to add
    // compression artefacts.
    if (plan.jpegQuality > 0) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "JPG", plan.jpegQuality);
        buffer.close();
        QImage back;
        back.loadFromData(bytes, "JPG");
        img = back.convertToFormat(QImage::Format_RGB32);
    }
    return {FromQImage(img), truth};
}

// A picture with no chart in it: a vertical gradient with a sharp step between 0.55 and 0.56 of
// the height, 40 translucent radial blobs, then Gaussian noise with a spread of 8, the same value
// added to all three channels of each pixel.
Image MakePhotoLike(int width, int height, std::uint32_t seed) {
    Random rng(seed);
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(120, 160, 210));
    sky.setColorAt(0.55, QColor(200, 210, 220));
    sky.setColorAt(0.56, QColor(90, 110, 60));
    sky.setColorAt(1, QColor(60, 70, 40));
    p.fillRect(QRectF(0, 0, width, height), sky);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 40; ++i) {
        const QPointF c(rng.Uniform(0, width), rng.Uniform(0, height));
        const double r = rng.Uniform(0.02, 0.25) * std::max(width, height);
        QRadialGradient g(c, r);
        QColor colour(static_cast<int>(rng.Uniform(0, 255)), static_cast<int>(rng.Uniform(0, 255)),
                      static_cast<int>(rng.Uniform(0, 255)),
                      static_cast<int>(rng.Uniform(60, 200)));
        g.setColorAt(0, colour);
        colour.setAlpha(0);
        g.setColorAt(1, colour);
        p.setBrush(g);
        p.drawEllipse(c, r, r * rng.Uniform(0.5, 1.5));
    }
    p.end();
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = static_cast<int>(std::lround(8 * rng.Normal()));
            row[x] =
                qRgb(std::clamp(qRed(row[x]) + n, 0, 255), std::clamp(qGreen(row[x]) + n, 0, 255),
                     std::clamp(qBlue(row[x]) + n, 0, 255));
        }
    }
    return FromQImage(img);
}

// Image rows hold 3 bytes per pixel, in blue, green, red order.
QImage ToQImage(const Image& picture) {
    QImage img(picture.width(), picture.height(), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* in = picture.row(y);
        QRgb* out = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            out[x] = qRgb(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
    }
    return img;
}

Image FromQImage(const QImage& image) {
    // Any input format is converted to 32-bit RGB first, so every pixel is read the same way.
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    Image picture(img.width(), img.height());
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        std::uint8_t* out = picture.row(y);
        for (int x = 0; x < img.width(); ++x) {
            out[3 * x] = static_cast<std::uint8_t>(qBlue(in[x]));
            out[3 * x + 1] = static_cast<std::uint8_t>(qGreen(in[x]));
            out[3 * x + 2] = static_cast<std::uint8_t>(qRed(in[x]));
        }
    }
    return picture;
}

// For ir, the X span is split at pixel split: xmin to split runs from left to middle, and split to
// xmax runs from middle to right. A log axis interpolates geometrically. A linear axis with xmin
// 100, xmax 600, left 0 and right 100 gives 50 at x = 350.
double CalibratedX(const CalibrationValues& c, double x) {
    if (c.ir) {
        if (x < c.split) return c.left + ((x - c.xmin) * (c.middle - c.left)) / (c.split - c.xmin);
        return c.middle + ((x - c.split) * (c.right - c.middle)) / (c.xmax - c.split);
    }
    const double f = (x - c.xmin) / (c.xmax - c.xmin);
    if (c.xlog) return c.left * std::pow(c.right / c.left, f);
    return c.left + ((x - c.xmin) * (c.right - c.left)) / (c.xmax - c.xmin);
}

// Pixel ymin maps to top and ymax to bottom. With ymin 50, ymax 450, top 50 and bottom 0, y = 250
// gives 25. A log axis interpolates geometrically from top to bottom.
double CalibratedY(const CalibrationValues& c, double y) {
    const double f = (y - c.ymin) / (c.ymax - c.ymin);
    if (c.ylog) return c.top * std::pow(c.bottom / c.top, f);
    return c.top - ((y - c.ymin) * (c.top - c.bottom)) / (c.ymax - c.ymin);
}

}  // namespace vq::test

/*
 * Builds synthetic scanned spectra with a known true curve, to measure how far a scan's traced
 * points lie from what was drawn. MakeTraceChart draws the curve, a frame with ticks and
 * seven-segment numbers, band labels, pen marks and dust into coverage layers, and composites them
 * on shaded, grainy paper. It then tilts the page, passes it through JPEG and levels it along the
 * frame's bottom edge, keeping both turns' angles and offsets so ErrorRows can carry a picture
 * position back to the drawn page. ScoreChart runs RunScan over the levelled picture with the ink
 * colour and the frame's region, and summarises the errors.
 */
#include "TraceCharts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "TestFiles.h"
#include "correct/Corrections.h"
#include "document/PictureFile.h"
#include "imaging/Rotate.h"

namespace vq::test {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Colours as (red, green, blue).
struct Rgb {
    double r, g, b;
};
// kInk is also the colour ScoreChart asks the scan to follow, taken before shading, grain and JPEG
// alter it.
constexpr Rgb kInk{30, 30, 38};
constexpr Rgb kPaper{222, 216, 204};
constexpr Rgb kGrid{188, 188, 184};
constexpr Rgb kFrameGrey{168, 176, 200};

// A xorshift generator, so a chart's randomness depends only on its seed. The seed arithmetic
// wraps in 32 bits before it widens to the 64-bit state; next returns bits 11 to 42 of the state
// after each round of shifts.
class Random {
public:
    explicit Random(std::uint32_t seed) : s_(seed * 2654435761u + 0x9E3779B9u) {}
    std::uint32_t next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return static_cast<std::uint32_t>(s_ >> 11);
    }
    double uniform() { return (next() & 0xFFFFFF) / 16777216.0; }
    double between(double a, double b) { return a + (b - a) * uniform(); }
    // About normal: the sum of four uniforms, scaled to a unit spread.
    double normal() { return (uniform() + uniform() + uniform() + uniform() - 2.0) * 1.7320508; }

private:
    std::uint64_t s_;
};

// Coverage of a page by one colour, drawn with anti-aliased strokes and dots: a pixel
// whose centre lies d from a stroke of thickness t is covered t/2 + 1/2 - d, within 0..1.
class Coverage {
public:
    Coverage(int w, int h) : w_(w), h_(h), c_(static_cast<std::size_t>(w) * h, 0.0f) {}
    float at(int x, int y) const { return c_[static_cast<std::size_t>(y) * w_ + x]; }

    // Visits only the segment's bounding box grown by t/2 + 1 and clipped to the page, since
    // coverage is already zero once d reaches t/2 + 1/2. Each pixel centre is projected onto the
    // segment and clamped to its ends, which gives round caps. Example: t = 2 and d = 1.2 give 1 +
    // 0.5 - 1.2 = 0.3.
    void stroke(double x0, double y0, double x1, double y1, double t) {
        const double reach = t / 2 + 1;
        const int xa = std::max(0, static_cast<int>(std::floor(std::min(x0, x1) - reach)));
        const int xb = std::min(w_ - 1, static_cast<int>(std::ceil(std::max(x0, x1) + reach)));
        const int ya = std::max(0, static_cast<int>(std::floor(std::min(y0, y1) - reach)));
        const int yb = std::min(h_ - 1, static_cast<int>(std::ceil(std::max(y0, y1) + reach)));
        const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
        for (int y = ya; y <= yb; ++y)
            for (int x = xa; x <= xb; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                double u = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0;
                u = std::clamp(u, 0.0, 1.0);
                const double ex = px - (x0 + u * dx), ey = py - (y0 + u * dy);
                put(x, y, t / 2 + 0.5 - std::sqrt(ex * ex + ey * ey));
            }
    }

    // A dot of radius r is a zero-length stroke of thickness 2r: fully covered within r - 1/2 of
    // the centre, fading to nothing at r + 1/2.
    void dot(double cx, double cy, double radius) { stroke(cx, cy, cx, cy, 2 * radius); }

private:
    // Keeps the larger coverage rather than summing, so the curve's many short segments, which
    // overlap at every joint, do not darken where they meet.
    void put(int x, int y, double v) {
        float& c = c_[static_cast<std::size_t>(y) * w_ + x];
        c = std::max(c, static_cast<float>(std::clamp(v, 0.0, 1.0)));
    }
    int w_, h_;
    std::vector<float> c_;
};

// Seven-segment digits, as a printer's labels look at small sizes: each digit w wide and
// 2w tall with its top left corner at (x, y). number is at least 0.
void DrawNumber(Coverage& ink, int number, double x, double y, double w, double t) {
    // A negative number would put '-' in digits, and ch - '0' would then index before kSegments.
    if (number < 0) throw std::invalid_argument("negative label");
    static const char* const kSegments[10] = {"abcdef", "bc",  "abdeg", "abcdg",   "bcfg",
                                              "acdfg",  "acdefg", "abc", "abcdefg", "abcdfg"};
    const std::string digits = std::to_string(number);
    for (char ch : digits) {
        const double h = w;
        for (const char* s = kSegments[ch - '0']; *s; ++s) {
            switch (*s) {
                case 'a': ink.stroke(x, y, x + w, y, t); break;
                case 'b': ink.stroke(x + w, y, x + w, y + h, t); break;
                case 'c': ink.stroke(x + w, y + h, x + w, y + 2 * h, t); break;
                case 'd': ink.stroke(x, y + 2 * h, x + w, y + 2 * h, t); break;
                case 'e': ink.stroke(x, y + h, x, y + 2 * h, t); break;
                case 'f': ink.stroke(x, y, x, y + h, t); break;
                case 'g': ink.stroke(x, y + h, x + w, y + h, t); break;
            }
        }
        x += w * 1.8;
    }
}

Image Turned(const Image& src, double angle, RotationGeometry& g) {
    g = ComputeRotation(src.width(), src.height(), angle);
    Image dst;
    RotatePicture(src, dst, angle);
    return dst;
}


struct Point {
    double x, y;
};

// Where a point of the source lands in a picture turned by angle with the turn's
// offsets: the turn samples the source at R(angle) (u + minX, v + minY), pixel centres
// at whole positions.
Point Forward(Point s, double angle, int minX, int minY) {
    const double c = std::cos(angle), sn = std::sin(angle);
    const double x = s.x - 0.5, y = s.y - 0.5;
    return {x * c + y * sn - minX + 0.5, -x * sn + y * c - minY + 0.5};
}

// The inverse of Forward with the same angle and offsets: adding the offsets back and applying
// R(angle) returns the source point.
Point Backward(Point d, double angle, int minX, int minY) {
    const double c = std::cos(angle), sn = std::sin(angle);
    const double u = d.x - 0.5 + minX, v = d.y - 0.5 + minY;
    return {u * c - v * sn + 0.5, u * sn + v * c + 0.5};
}

}  // namespace

// u runs from 0 to 1 across the frame; t starts near baseA with 1.3 periods of a gentle sine, and
// each band multiplies it by one minus its depth times a Gaussian of its width. t = 1 maps to 3%
// below the frame top and t = 0 to 97%, so a dip lies lower; t = 0.87 gives 0.03 + 0.94 × 0.13 ≈
// 15% down.
double TraceChart::CurveRow(double x) const {
    const double u = (x - frameLeft) / (frameRight - frameLeft);
    double t = baseA + baseB * std::sin(2 * kPi * (u * 1.3 + basePhase));
    for (std::size_t k = 0; k < bandAt.size(); ++k) {
        const double z = (x - bandAt[k]) / bandWidth[k];
        t *= 1.0 - bandDepth[k] * std::exp(-0.5 * z * z);
    }
    return frameTop + (0.03 + 0.94 * (1.0 - t)) * (frameBottom - frameTop);
}

// Undoes the levelling first and the tilt second, the reverse of the order they were applied, then
// returns how many rows the point lies below the true curve, negative above it.
double TraceChart::ErrorRows(double x, double y) const {
    const Point tilted = Backward({x, y}, levelAngle, levelMinX, levelMinY);
    const Point drawn = Backward(tilted, tiltAngle, tiltMinX, tiltMinY);
    return drawn.y - CurveRow(drawn.x);
}

TraceChart MakeTraceChart(const ChartStyle& style) {
    TraceChart chart;
    chart.style = style;
    Random rnd(style.seed);
    // The margin leaves room outside the frame for the numbers drawn at L - 40 and B + 14.
    const int margin = 90;
    const int w = style.plotWidth + 2 * margin, h = style.plotHeight + 2 * margin;
    chart.frameLeft = margin + 0.5;
    chart.frameRight = margin + style.plotWidth + 0.5;
    chart.frameTop = margin + 0.5;
    chart.frameBottom = margin + style.plotHeight + 0.5;
    // The frame's height in rows, the unit ScoreChart's percentage errors are measured against.
    chart.rangeRows = chart.frameBottom - chart.frameTop;

    chart.baseA = rnd.between(0.84, 0.9);
    chart.baseB = rnd.between(0.02, 0.05);
    chart.basePhase = rnd.uniform();
    for (int k = 0; k < style.bands; ++k) {
        // Every third band sharp, the rest from narrow to broad.
        const bool sharp = k % 3 == 0;
        const double width = sharp ? rnd.between(style.sharpest, style.sharpest * 2)
                                   : rnd.between(8.0, 60.0);
        chart.bandAt.push_back(rnd.between(chart.frameLeft + 30, chart.frameRight - 30));
        chart.bandWidth.push_back(width);
        chart.bandDepth.push_back(rnd.between(0.2, 0.75));
    }

    Coverage ink(w, h), grid(w, h), frame(w, h);
    // The curve, from frame edge to frame edge.
    const double step = 0.125;
    double px = chart.frameLeft, py = chart.CurveRow(px);
    // Segments an eighth of a pixel long join into the curve; the small tolerance keeps rounding
    // from dropping the last step at frameRight.
    for (double x = px + step; x <= chart.frameRight + 1e-9; x += step) {
        const double y = chart.CurveRow(x);
        ink.stroke(px, py, x, y, style.line);
        px = x;
        py = y;
    }
    // The frame, with ticks inside and numbers outside.
    Coverage& frameInk = style.inkFrame ? ink : frame;
    const double L = chart.frameLeft, R = chart.frameRight, T = chart.frameTop, B = chart.frameBottom;
    frameInk.stroke(L, T, R, T, 2);
    frameInk.stroke(R, T, R, B, 2);
    frameInk.stroke(R, B, L, B, 2);
    frameInk.stroke(L, B, L, T, 2);
    for (double x = L + 50; x < R - 10; x += 50) {
        frameInk.stroke(x, B, x, B - 9, 1.5);
        // Bottom numbers fall linearly from 4000 at the left edge toward 400 at the right; the
        // left-hand numbers fall from 100 at the top toward 0.
        DrawNumber(ink, static_cast<int>(4000 - (x - L) * 3600 / (R - L)), x - 14, B + 14, 5, 1.3);
    }
    for (double y = T + 50; y < B - 10; y += 50) {
        frameInk.stroke(L, y, L + 9, y, 1.5);
        DrawNumber(ink, static_cast<int>(100 - (y - T) * 100 / (B - T)), L - 40, y - 5, 5, 1.3);
    }
    if (style.gridStep > 0) {
        for (double x = L + style.gridStep; x < R - 5; x += style.gridStep) grid.stroke(x, T, x, B, 1);
        for (double y = T + style.gridStep; y < B - 5; y += style.gridStep) grid.stroke(L, y, R, y, 1);
    }
    // Labels of the deepest bands: beside the tip, and above the curve over the band.
    std::vector<std::size_t> deep(chart.bandAt.size());
    for (std::size_t k = 0; k < deep.size(); ++k) deep[k] = k;
    std::sort(deep.begin(), deep.end(),
              [&](std::size_t a, std::size_t b) { return chart.bandDepth[a] > chart.bandDepth[b]; });
    // Highest and lowest curve rows over x0..x1, sampled every half pixel, so a label can be
    // placed clear of the curve.
    auto clearRows = [&](double x0, double x1, double& top, double& bottom) {
        top = 1e9;
        bottom = -1e9;
        for (double x = x0; x <= x1; x += 0.5) {
            top = std::min(top, chart.CurveRow(x));
            bottom = std::max(bottom, chart.CurveRow(x));
        }
    };
    std::size_t used = 0;
    for (int n = 0; n < style.labelsBeside && used < deep.size(); ++n, ++used) {
        const std::size_t k = deep[used];
        const int number = 400 + static_cast<int>(rnd.uniform() * 3200);
        // The label starts three band widths, the line thickness and 6 pixels right of the band's
        // centre; x1 allows 4 × 5 × 1.8 = 36 pixels, room for four digits.
        const double x0 = chart.bandAt[k] + 3 * chart.bandWidth[k] + style.line + 6;
        const double x1 = x0 + 4 * 5 * 1.8;
        double top, bottom;
        clearRows(x0 - 3, x1 + 3, top, bottom);
        // At the tip's height, or clear below the curve where it comes that low.
        const double y = std::max(chart.CurveRow(chart.bandAt[k]) - 12, bottom + 8);
        if (y + 22 < B - 4) DrawNumber(ink, number, x0, y, 5, 1.4);
    }
    for (int n = 0; n < style.labelsAbove && used < deep.size(); ++n, ++used) {
        const std::size_t k = deep[used];
        const int number = 400 + static_cast<int>(rnd.uniform() * 3200);
        const double x0 = chart.bandAt[k] - 16;
        double top, bottom;
        clearRows(x0 - 3, x0 + 36, top, bottom);
        const double y = top - 16 - 20;
        if (y > T + 6) DrawNumber(ink, number, x0, y, 5, 1.4);
    }
    // Short pen strokes near the curve, clear of it, and dust anywhere.
    for (int n = 0; n < style.marks; ++n) {
        const double x = rnd.between(L + 40, R - 40);
        const double y = chart.CurveRow(x) + (rnd.uniform() < 0.5 ? -1 : 1) * rnd.between(14, 40);
        const double a = rnd.between(0, kPi);
        const double len = rnd.between(8, 20);
        const double x1 = x + len * std::cos(a), y1 = y + len * std::sin(a);
        double top, bottom;
        clearRows(std::min(x, x1) - 3, std::max(x, x1) + 3, top, bottom);
        const bool clear = std::max(y, y1) < top - 8 || std::min(y, y1) > bottom + 8;
        if (clear && y > T + 10 && y < B - 10 && y1 > T + 10 && y1 < B - 10)
            ink.stroke(x, y, x1, y1, rnd.between(1, 2));
    }
    for (int n = 0; n < style.specks; ++n) {
        const double x = rnd.between(L + 4, R - 4), y = rnd.between(T + 4, B - 4);
        ink.dot(x, y, rnd.between(0.6, 2.2));
        if (rnd.uniform() < 0.3) ink.dot(x + rnd.between(-3, 3), y + rnd.between(-3, 3), rnd.between(0.5, 1.2));
    }

    // The page: paper with shading and grain, then the grid, the frame and the ink.
    Image page(w, h);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = page.row(y);
        for (int x = 0; x < w; ++x) {
            // Paper darkens by up to 6 levels toward the bottom right, with its own noise per
            // pixel; grid, frame and ink are then blended in that order, so ink covers the rest.
            const double shade = -6.0 * (x + y) / (w + h) + 2.5 * rnd.normal();
            Rgb c{kPaper.r + shade, kPaper.g + shade, kPaper.b + shade};
            auto blend = [&c](const Rgb& over, double a) {
                c.r += (over.r - c.r) * a;
                c.g += (over.g - c.g) * a;
                c.b += (over.b - c.b) * a;
            };
            blend(kGrid, grid.at(x, y));
            blend(kFrameGrey, frame.at(x, y));
            blend(kInk, ink.at(x, y));
            const double grain = 3.0 * rnd.normal();
            auto byte = [grain](double v) {
                return static_cast<std::uint8_t>(std::clamp(std::lround(v + grain), 0L, 255L));
            };
            row[3 * x] = byte(c.b);
            row[3 * x + 1] = byte(c.g);
            row[3 * x + 2] = byte(c.r);
        }
    }

    // Tilted on the scanner, saved as JPEG, levelled along the frame's bottom line as a
    // user draws it.
    chart.tiltAngle = style.tilt * kPi / 180;
    RotationGeometry g;
    const Image tilted = Turned(page, chart.tiltAngle, g);
    // The tilt offsets are copied out now because g is reused, and overwritten, by the levelling
    // turn below.
    chart.tiltMinX = g.minX;
    chart.tiltMinY = g.minY;
    const Image scanned = ThroughJpeg(tilted, style.quality);
    // The frame's bottom corners in the tilted picture, rounded to whole pixels as a user's clicks
    // would be, give LevelAngle the line to level along.
    const Point bl = Forward({L, B}, chart.tiltAngle, g.minX, g.minY);
    const Point br = Forward({R, B}, chart.tiltAngle, g.minX, g.minY);
    double level = 0;
    LevelAngle(static_cast<int>(std::lround(bl.x)), static_cast<int>(std::lround(bl.y)),
               static_cast<int>(std::lround(br.x)), static_cast<int>(std::lround(br.y)), level);
    chart.levelAngle = level;
    chart.picture = Turned(scanned, level, g);
    chart.levelMinX = g.minX;
    chart.levelMinY = g.minY;
    const Point tl = Forward(Forward({L, T}, chart.tiltAngle, chart.tiltMinX, chart.tiltMinY), level,
                             g.minX, g.minY);
    const Point rb = Forward(Forward({R, B}, chart.tiltAngle, chart.tiltMinX, chart.tiltMinY), level,
                             g.minX, g.minY);
    // The user drags from corner to corner of the frame; the positions are the pixels
    // under the pointer.
    const int m = style.regionMargin;
    // floor gives the pixel under the pointer; regionMargin widens the drag beyond the frame on
    // every side.
    chart.region = NormaliseRegion(static_cast<int>(std::floor(tl.x)) - m, static_cast<int>(std::floor(tl.y)) - m,
                                   static_cast<int>(std::floor(rb.x)) + m, static_cast<int>(std::floor(rb.y)) + m);
    chart.red = static_cast<int>(kInk.r);
    chart.green = static_cast<int>(kInk.g);
    chart.blue = static_cast<int>(kInk.b);
    return chart;
}

std::vector<ChartStyle> TraceChartStyles() {
    std::vector<ChartStyle> s(8);
    s[0].name = "thin, clean";
    s[0].line = 1.3, s[0].specks = 20, s[0].labelsAbove = 1, s[0].quality = 80, s[0].tilt = 0.4;
    s[0].tolerance = 180, s[0].seed = 11;
    s[1].name = "thin, dusty";
    s[1].line = 1.5, s[1].specks = 160, s[1].labelsAbove = 3, s[1].quality = 70, s[1].tilt = -0.7;
    s[1].tolerance = 180, s[1].seed = 12;
    s[2].name = "thick, labelled";
    s[2].line = 3.5, s[2].specks = 40, s[2].labelsAbove = 3, s[2].labelsBeside = 4, s[2].quality = 75;
    s[2].tilt = 0.9, s[2].tolerance = 140, s[2].seed = 13;
    s[3].name = "frame in ink";
    s[3].line = 2, s[3].inkFrame = true, s[3].quality = 80, s[3].tilt = 0.3, s[3].seed = 14;
    s[4].name = "thick, JPEG 60";
    s[4].line = 3, s[4].specks = 80, s[4].labelsAbove = 2, s[4].quality = 60, s[4].tilt = -1.0;
    s[4].tolerance = 140, s[4].seed = 15;
    s[5].name = "thin, sharp bands";
    s[5].line = 1.5, s[5].bands = 14, s[5].sharpest = 1.8, s[5].quality = 65, s[5].tilt = 0.6;
    s[5].tolerance = 180, s[5].seed = 16;
    s[6].name = "thick, frame in ink, wide drag";
    s[6].line = 4, s[6].inkFrame = true, s[6].regionMargin = 6, s[6].labelsAbove = 3, s[6].tilt = -0.5;
    s[6].tolerance = 140, s[6].plotWidth = 1500, s[6].plotHeight = 800, s[6].seed = 17;
    s[7].name = "dense grid, dusty";
    s[7].line = 2, s[7].gridStep = 40, s[7].specks = 120, s[7].labelsAbove = 2, s[7].quality = 70;
    s[7].tilt = 0.8, s[7].seed = 18;
    return s;
}

ChartScore ScoreChart(const TraceChart& chart, ScanMethod method) {
    ScanSetup setup;
    setup.layout.region = chart.region;
    setup.red = chart.red;
    setup.green = chart.green;
    setup.blue = chart.blue;
    setup.tolerance = chart.style.tolerance;
    setup.divisions = ClampDivisions(chart.region.xmax - chart.region.xmin);
    setup.method = method;
    setup.layout.axes = AxisValues{0, 1, 0, 1};
    double sum = 0;
    ChartScore score;
    ScanCallbacks cb;
    cb.beforeColumn = [&score] { ++score.columns; };
    // Each point's error is ErrorRows at (p.x, p.yr) as a percentage of the frame height: 3 rows
    // off in a 600-row frame gives 0.5. worst keeps the largest magnitude.
    cb.record = [&](const ScanPoint& p) {
        const double e = 100.0 * chart.ErrorRows(p.x, p.yr) / chart.rangeRows;
        sum += e * e;
        score.worst = std::max(score.worst, std::abs(e));
        ++score.points;
    };
    RunScan(chart.picture, setup, cb);
    // rms is the root mean square of those percentages; share is points per scanned column as a
    // percentage, so 950 points over 1000 columns gives 95. Each is 0 when nothing was counted.
    score.rms = score.points > 0 ? std::sqrt(sum / score.points) : 0;
    score.share = score.columns > 0 ? 100.0 * score.points / score.columns : 0;
    return score;
}

}  // namespace vq::test

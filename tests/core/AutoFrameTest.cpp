// Finding a chart's frame, ticks and grid: charts drawn here with known line centres and
// tick positions, level and slanted, clean and scanned-looking, and pictures with no
// frame at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "digitise/AutoFrame.h"
#include "document/PictureFile.h"
#include "imaging/Draw.h"
#include "imaging/Glyphs5x7.h"
#include "imaging/Rotate.h"

namespace vq {
namespace {

constexpr double kPi = 3.14159265358979323846;

enum class Ticks { None, In, Out, Both };
// Wave: a sine entering through the left side and dipping through the bottom axis twice.
// Bands: a spectrum's baseline near the top with sharp bands down to the bottom axis, one
// touching it, one through it.
enum class Curve { None, Wave, Bands };

struct Chart {
    std::string name;
    int width = 900, height = 640;
    // First column or row of each side's line; the line runs `line` pixels right or down.
    int left = 110, bottom = 540;
    int stepX = 100, stepY = 90;  // major tick spacing; the frame is 7 x 5 steps
    int line = 2;
    bool box = true;
    bool mirror = false;  // the ticks repeated on the top and right sides
    Ticks ticks = Ticks::Out;
    int major = 10, minor = 5;  // tick lengths; minor 0 for none, halfway between majors
    bool grid = false, dotted = false;
    Curve curve = Curve::None;
    std::uint32_t axes = 0x101010;  // the frame's and ticks' colour
    bool clutter = false;           // labels, a title, a legend box, specks
    bool greyPaper = false;
    int jpeg = 0;      // quality, 0 for none
    double slant = 0;  // degrees, clockwise

    int right() const { return left + 7 * stepX; }
    int top() const { return bottom - 5 * stepY; }
};

void PrintTo(const Chart& c, std::ostream* os) { *os << c.name; }

// The curve's row at column x; each column is joined to the next, two pixels thick.
double CurveRow(const Chart& c, int x) {
    const double w = c.right() - c.left, h = c.bottom - c.top();
    if (c.curve == Curve::Wave) {
        const double amp = 0.5 * h + 30;
        return 0.5 * (c.top() + c.bottom) + amp * std::sin((x - c.left + 95) * 2.15 * kPi / w);
    }
    struct Band {
        double at, width, depth;  // depth as a share of the frame's height
    };
    const Band bands[] = {{0.23, 0.004, 0.98},
                          {0.41, 0.012, 0.6},
                          {0.57, 0.003, 1.04},
                          {0.74, 0.02, 0.5},
                          {0.86, 0.006, 0.9}};
    double y = c.top() + 0.08 * h + 0.03 * h * std::sin(x * 0.05);
    for (const Band& b : bands) {
        const double d = (x - c.left - b.at * w) / (b.width * w);
        y += b.depth * h * std::exp(-0.5 * d * d);
    }
    return y;
}

// Whether the curve passes through the box [x0, x1] x [y0, y1].
bool CurveCrosses(const Chart& c, int x0, int x1, int y0, int y1) {
    if (c.curve == Curve::None) return false;
    for (int x = x0 - 1; x <= x1; ++x) {
        const double a = CurveRow(c, x), b = CurveRow(c, x + 1);
        if (std::max(a, b) + 2 >= y0 && std::min(a, b) <= y1) return true;
    }
    return false;
}

// Drawn with integer geometry, so every centre is known exactly: a side's line occupies
// [first, first + line), a tick [first, first + line) across its axis.
class Drawing {
  public:
    explicit Drawing(const Chart& c) : c_(c), img_(c.width, c.height) {
        if (c.greyPaper) {
            std::uint32_t seed = 12345;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    const int n = static_cast<int>((seed >> 16) % 17) - 8;
                    std::uint8_t* p = img_.row(y) + 3 * x;
                    p[0] = static_cast<std::uint8_t>(188 + n);
                    p[1] = static_cast<std::uint8_t>(200 + n);
                    p[2] = static_cast<std::uint8_t>(205 + n);
                }
        } else {
            img_.fill(255, 255, 255);
        }
    }

    Image draw() {
        const Chart& c = c_;
        const int l = c.left, r = c.right(), t = c.top(), b = c.bottom, w = c.line;
        if (c.grid) {
            for (int x = l + c.stepX; x < r; x += c.stepX)
                for (int k = 0; k < w; ++k) gridLine(x + k, t + w, x + k, b);
            for (int y = b - c.stepY; y > t; y -= c.stepY)
                for (int k = 0; k < w; ++k) gridLine(l + w, y + k, r, y + k);
        }
        FillRect(img_, l, t, l + w, b + w, c.axes);
        FillRect(img_, l, b, r + w, b + w, c.axes);
        if (c.box) {
            FillRect(img_, r, t, r + w, b + w, c.axes);
            FillRect(img_, l, t, r + w, t + w, c.axes);
        }
        for (int x = l, k = 0; x <= r; x += c.stepX / 2, ++k) {
            const int len = k % 2 == 0 ? c.major : c.minor;
            tick(x, b, w, len, false, -1);
            if (c.box && c.mirror) tick(x, t, w, len, false, 1);
        }
        for (int y = b, k = 0; y >= t; y -= c.stepY / 2, ++k) {
            const int len = k % 2 == 0 ? c.major : c.minor;
            tick(y, l, w, len, true, 1);
            if (c.box && c.mirror) tick(y, r, w, len, true, -1);
        }
        if (c.clutter) clutter();
        if (c.curve != Curve::None) curve();
        return img_;
    }

  private:
    static constexpr std::uint32_t kInk = 0x101010;
    static constexpr std::uint32_t kGrid = 0x9A9A9A;

    void gridLine(int x0, int y0, int x1, int y1) {
        if (c_.dotted)
            DrawDottedLine(img_, x0, y0, x1, y1, kGrid);
        else
            DrawLine(img_, x0, y0, x1, y1, kGrid);
    }

    // A tick at `at` along an axis whose line starts at `base` across it; inward is the
    // frame's side (+1 toward larger coordinates).
    void tick(int at, int base, int w, int len, bool vertical, int inward) {
        if (len <= 0 || c_.ticks == Ticks::None) return;
        auto fill = [&](int a0, int a1) {  // across the axis, [a0, a1)
            if (vertical)
                FillRect(img_, a0, at, a1, at + w, c_.axes);
            else
                FillRect(img_, at, a0, at + w, a1, c_.axes);
        };
        const bool in = c_.ticks == Ticks::In || c_.ticks == Ticks::Both;
        const bool out = c_.ticks == Ticks::Out || c_.ticks == Ticks::Both;
        if (inward > 0) {
            if (in) fill(base + w, base + w + len);
            if (out) fill(base - len, base);
        } else {
            if (in) fill(base - len, base);
            if (out) fill(base + w, base + w + len);
        }
    }

    // Tick labels beyond the ticks, a title, a legend box inside the frame and specks of
    // dust, none touching the axes.
    void clutter() {
        const Chart& c = c_;
        const int gap = (c.ticks == Ticks::Out || c.ticks == Ticks::Both ? c.major : 0) + 4;
        for (int x = c.left, v = 4000; x <= c.right(); x += c.stepX, v -= 500) {
            const std::string s = std::to_string(v);
            DrawLabel(img_, x - LabelWidth(s) / 2, c.bottom + c.line + gap, s, kInk, kWhite);
        }
        for (int y = c.bottom, v = 0; y >= c.top(); y -= c.stepY, v += 20) {
            const std::string s = std::to_string(v);
            DrawLabel(img_, c.left - gap - LabelWidth(s), y - 3, s, kInk, kWhite);
        }
        DrawLabel(img_, c.left + 200, c.top() - 30, "1234.5-678 90", kInk, kWhite);
        const int bx = c.right() - 180, by = c.top() + 30;
        DrawRect(img_, bx, by, bx + 140, by + 40, kInk);
        DrawLabel(img_, bx + 10, by + 16, "12.5 e-3", kInk, kWhite);
        std::uint32_t seed = 777;
        for (int i = 0; i < 60; ++i) {
            seed = seed * 1103515245u + 12345u;
            const int x = static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(c.width - 2));
            seed = seed * 1103515245u + 12345u;
            const int y = static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(c.height - 2));
            auto near = [](int p, int line) { return p > line - 25 && p < line + 25; };
            if (near(x, c.left) || near(x, c.right()) || near(y, c.top()) || near(y, c.bottom))
                continue;
            FillRect(img_, x, y, x + 2, y + 2, kInk);
        }
    }

    void curve() {
        const Chart& c = c_;
        const int from = c.curve == Curve::Wave ? c.left - 50 : c.left + c.line;
        const int to = c.curve == Curve::Wave ? c.right() + 50 : c.right();
        const std::uint32_t colour = c.axes == kInk ? 0x000000 : 0x2020E0;
        for (int x = from; x < to; ++x) {
            const int y0 = static_cast<int>(std::lround(CurveRow(c, x)));
            const int y1 = static_cast<int>(std::lround(CurveRow(c, x + 1)));
            FillRect(img_, x, std::min(y0, y1), x + 2, std::max(y0, y1) + 2, colour);
        }
    }

    const Chart& c_;
    Image img_;
};


// A turn of the picture by `degrees` clockwise, with where a point of the original lands.
struct Turn {
    RotationGeometry g;
    double c = 1, s = 0;
    void map(double x, double y, double& ox, double& oy) const {
        ox = x * c + y * s - g.minX;
        oy = -x * s + y * c - g.minY;
    }
};

Image Turned(const Image& src, double degrees, Turn& turn) {
    // The rotation turns counter-clockwise for a positive angle.
    const double angle = -degrees * kPi / 180;
    turn.g = ComputeRotation(src.width(), src.height(), angle);
    turn.c = std::cos(angle);
    turn.s = std::sin(angle);
    Image dst(turn.g.newWidth, turn.g.newHeight);
    RotateRows(src, dst, turn.g, 0, turn.g.newHeight);
    return dst;
}

// Positions in the drawing of a level chart, and the same carried through turns.
struct Expected {
    double left, right, top, bottom;
    std::vector<double> bottomTicks, leftTicks;  // every tick, corners included
    std::vector<bool> bottomMinor, leftMinor;
    // Ticks that cannot be told: inward-only at a corner, inside the side line, or under
    // the curve.
    std::vector<bool> bottomHidden, leftHidden;
};

Expected LevelPositions(const Chart& c) {
    const double half = 0.5 * (c.line - 1);
    Expected e;
    e.left = c.left + half;
    e.bottom = c.bottom + half;
    // Without a box, the right side is the bottom line's last column and the top the left
    // line's first row.
    e.right = c.box ? c.right() + half : c.right() + c.line - 1;
    e.top = c.box ? c.top() + half : c.top();
    const bool inOnly = c.ticks == Ticks::In;
    const int reach = std::max(c.major, c.minor) + 3;
    for (int x = c.left, k = 0; x <= c.right(); x += c.stepX / 2, ++k)
        if (k % 2 == 0 || c.minor > 0) {
            e.bottomTicks.push_back(x + half);
            e.bottomMinor.push_back(k % 2 == 1);
            const bool corner = x == c.left || (c.box && x == c.right());
            e.bottomHidden.push_back((inOnly && corner) ||
                                     CurveCrosses(c, x - 3, x + c.line + 2, c.bottom - reach,
                                                  c.bottom + c.line + reach));
        }
    for (int y = c.bottom, k = 0; y >= c.top(); y -= c.stepY / 2, ++k)
        if (k % 2 == 0 || c.minor > 0) {
            e.leftTicks.push_back(y + half);
            e.leftMinor.push_back(k % 2 == 1);
            const bool corner = y == c.bottom || (c.box && y == c.top());
            e.leftHidden.push_back(
                (inOnly && corner) ||
                CurveCrosses(c, c.left - reach, c.left + c.line + reach, y - 3, y + c.line + 2));
        }
    std::reverse(e.leftTicks.begin(), e.leftTicks.end());
    std::reverse(e.leftMinor.begin(), e.leftMinor.end());
    std::reverse(e.leftHidden.begin(), e.leftHidden.end());
    return e;
}

// The level chart's positions through a sequence of turns: each side where its line
// crosses the turned frame's middle row or column, each tick where it crosses its axis.
void TurnedPositions(const Chart& c, const std::vector<Turn>& turns, Expected& e) {
    const Expected lv = LevelPositions(c);
    auto carry = [&](double x, double y, double& ox, double& oy) {
        ox = x;
        oy = y;
        for (const Turn& t : turns) {
            double nx, ny;
            t.map(ox, oy, nx, ny);
            ox = nx;
            oy = ny;
        }
    };
    // Two points of each side's centre line, carried.
    struct Seg {
        double x0, y0, x1, y1;
    };
    auto seg = [&](double ax, double ay, double bx, double by) {
        Seg s;
        carry(ax, ay, s.x0, s.y0);
        carry(bx, by, s.x1, s.y1);
        return s;
    };
    const Seg left = seg(lv.left, lv.top, lv.left, lv.bottom);
    const Seg right = seg(lv.right, lv.top, lv.right, lv.bottom);
    const Seg top = seg(lv.left, lv.top, lv.right, lv.top);
    const Seg bottom = seg(lv.left, lv.bottom, lv.right, lv.bottom);
    auto cross = [](const Seg& a, const Seg& b, double& x, double& y) {
        const double d = (a.x1 - a.x0) * (b.y1 - b.y0) - (a.y1 - a.y0) * (b.x1 - b.x0);
        const double u = ((b.x0 - a.x0) * (b.y1 - b.y0) - (b.y0 - a.y0) * (b.x1 - b.x0)) / d;
        x = a.x0 + u * (a.x1 - a.x0);
        y = a.y0 + u * (a.y1 - a.y0);
    };
    double xm = 0, ym = 0;
    for (const Seg* h : {&top, &bottom})
        for (const Seg* v : {&left, &right}) {
            double x, y;
            cross(*h, *v, x, y);
            xm += 0.25 * x;
            ym += 0.25 * y;
        }
    auto atRow = [](const Seg& s, double y) {
        return s.x0 + (y - s.y0) * (s.x1 - s.x0) / (s.y1 - s.y0);
    };
    auto atColumn = [](const Seg& s, double x) {
        return s.y0 + (x - s.x0) * (s.y1 - s.y0) / (s.x1 - s.x0);
    };
    e.left = atRow(left, ym);
    e.right = atRow(right, ym);
    e.top = atColumn(top, xm);
    e.bottom = atColumn(bottom, xm);
    double other;
    for (double& x : e.bottomTicks) carry(x, lv.bottom, x, other);
    for (double& y : e.leftTicks) carry(lv.left, y, other, y);
}

struct Drawn {
    Image picture;
    std::vector<Turn> turns;
};

Drawn DrawChart(const Chart& c) {
    Drawn d;
    d.picture = Drawing(c).draw();
    if (c.slant != 0) {
        Turn t;
        d.picture = Turned(d.picture, c.slant, t);
        d.turns.push_back(t);
    }
    if (c.jpeg > 0) d.picture = test::ThroughJpeg(d.picture, c.jpeg);
    return d;
}

std::string TickList(const std::vector<FoundTick>& ticks) {
    std::string s;
    char buf[64];
    for (const FoundTick& t : ticks) {
        std::snprintf(buf, sizeof buf, " %.2f(%d/%d%s%s)", t.position, t.outward, t.inward,
                      t.minor ? "m" : "", t.grid ? "g" : "");
        s += buf;
    }
    return s;
}

// Every drawn tick found within a quarter of a pixel with its class, unless it cannot be
// told, and nothing found where no tick was drawn.
void ExpectTicks(const std::vector<FoundTick>& found, const std::vector<double>& drawn,
                 const std::vector<bool>& minor, const std::vector<bool>& hidden, bool grid,
                 double lo, double hi, const std::string& what) {
    SCOPED_TRACE(what + ":" + TickList(found));
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const auto it = std::find_if(found.begin(), found.end(), [&](const FoundTick& t) {
            return std::abs(t.position - drawn[i]) <= 0.25;
        });
        if (it == found.end()) {
            EXPECT_TRUE(hidden[i]) << "tick at " << drawn[i] << " not found";
            continue;
        }
        EXPECT_EQ(it->minor, static_cast<bool>(minor[i])) << "tick at " << drawn[i];
        // The grid stands at the major ticks inside the frame.
        const bool corner = std::abs(drawn[i] - lo) < 1 || std::abs(drawn[i] - hi) < 1;
        EXPECT_EQ(it->grid, grid && !corner && !minor[i]) << "tick at " << drawn[i];
    }
    for (const FoundTick& t : found) {
        const bool drawnThere = std::any_of(
            drawn.begin(), drawn.end(), [&](double d) { return std::abs(t.position - d) <= 0.25; });
        EXPECT_TRUE(drawnThere) << "spurious tick at " << t.position;
    }
}

std::vector<Chart> FrameCharts() {
    std::vector<Chart> v;
    auto add = [&](const std::string& name, auto edit) {
        Chart c;
        c.name = name;
        edit(c);
        v.push_back(c);
    };
    add("box_out_1px", [](Chart& c) { c.line = 1; });
    add("box_in_2px", [](Chart& c) { c.ticks = Ticks::In; });
    add("box_both_3px", [](Chart& c) {
        c.line = 3;
        c.ticks = Ticks::Both;
        c.major = 12;
        c.minor = 6;
    });
    add("box_mirrored_in", [](Chart& c) {
        c.ticks = Ticks::In;
        c.mirror = true;
    });
    add("box_no_minor", [](Chart& c) { c.minor = 0; });
    add("spines_out", [](Chart& c) { c.box = false; });
    add("spines_in_1px", [](Chart& c) {
        c.box = false;
        c.ticks = Ticks::In;
        c.line = 1;
    });
    add("spines_both_3px", [](Chart& c) {
        c.box = false;
        c.ticks = Ticks::Both;
        c.line = 3;
    });
    add("box_grid_solid", [](Chart& c) { c.grid = true; });
    add("box_grid_dotted_in", [](Chart& c) {
        c.grid = true;
        c.dotted = true;
        c.ticks = Ticks::In;
        c.line = 1;
    });
    add("spines_grid", [](Chart& c) {
        c.box = false;
        c.grid = true;
    });
    add("curve_box_in", [](Chart& c) {
        c.curve = Curve::Wave;
        c.ticks = Ticks::In;
    });
    add("curve_spines_out", [](Chart& c) {
        c.curve = Curve::Wave;
        c.box = false;
    });
    add("curve_grid_both", [](Chart& c) {
        c.curve = Curve::Wave;
        c.grid = true;
        c.ticks = Ticks::Both;
    });
    add("clutter", [](Chart& c) { c.clutter = true; });
    add("spectrum_bands_out", [](Chart& c) {
        c.curve = Curve::Bands;
        c.clutter = true;
    });
    add("spectrum_bands_in_3px", [](Chart& c) {
        c.curve = Curve::Bands;
        c.ticks = Ticks::In;
        c.line = 3;
    });
    add("blue_axes_red_curve", [](Chart& c) {
        c.axes = 0x903010;
        c.curve = Curve::Bands;
        c.ticks = Ticks::Both;
    });
    add("no_ticks", [](Chart& c) { c.ticks = Ticks::None; });
    add("grey_paper_jpeg60", [](Chart& c) {
        c.greyPaper = true;
        c.jpeg = 60;
        c.clutter = true;
        c.curve = Curve::Wave;
    });
    add("jpeg60_1px_in", [](Chart& c) {
        c.jpeg = 60;
        c.line = 1;
        c.ticks = Ticks::In;
        c.clutter = true;
    });
    add("small", [](Chart& c) {
        c.width = 260;
        c.height = 200;
        c.left = 40;
        c.bottom = 170;
        c.stepX = 28;
        c.stepY = 28;
        c.line = 1;
        c.major = 6;
        c.minor = 3;
    });
    return v;
}

class FrameChart : public ::testing::TestWithParam<Chart> {};

TEST_P(FrameChart, SidesAndTicksAsDrawn) {
    const Chart& c = GetParam();
    const Drawn d = DrawChart(c);
    const FoundFrame f = FindFrame(d.picture);
    ASSERT_TRUE(f.found()) << static_cast<int>(f.problem);
    const Expected e = LevelPositions(c);
    EXPECT_NEAR(f.tiltDegrees, 0, 0.05);
    // Level lines drawn on whole pixels are found to a fraction of a pixel.
    EXPECT_NEAR(f.left.position, e.left, 0.25);
    EXPECT_NEAR(f.right.position, e.right, 0.25);
    EXPECT_NEAR(f.top.position, e.top, 0.25);
    EXPECT_NEAR(f.bottom.position, e.bottom, 0.25);
    EXPECT_TRUE(f.left.drawn);
    EXPECT_TRUE(f.bottom.drawn);
    EXPECT_EQ(f.right.drawn, c.box);
    EXPECT_EQ(f.top.drawn, c.box);
    EXPECT_NEAR(f.left.width, c.line, 1);
    EXPECT_NEAR(f.bottom.width, c.line, 1);
    EXPECT_EQ(f.Left(), static_cast<int>(std::lround(f.left.position)));
    EXPECT_EQ(f.Bottom(), static_cast<int>(std::lround(f.bottom.position)));

    if (c.ticks == Ticks::None) {
        EXPECT_TRUE(f.bottom.ticks.empty()) << TickList(f.bottom.ticks);
        EXPECT_TRUE(f.left.ticks.empty()) << TickList(f.left.ticks);
        return;
    }
    ExpectTicks(f.bottom.ticks, e.bottomTicks, e.bottomMinor, e.bottomHidden, c.grid, e.left,
                e.right, "bottom");
    ExpectTicks(f.left.ticks, e.leftTicks, e.leftMinor, e.leftHidden, c.grid, e.top, e.bottom,
                "left");
    if (c.box && c.mirror) {
        ExpectTicks(f.top.ticks, e.bottomTicks, e.bottomMinor, e.bottomHidden, c.grid, e.left,
                    e.right, "top");
        ExpectTicks(f.right.ticks, e.leftTicks, e.leftMinor, e.leftHidden, c.grid, e.top, e.bottom,
                    "right");
    } else if (c.box && !c.grid) {
        EXPECT_TRUE(f.top.ticks.empty()) << TickList(f.top.ticks);
        EXPECT_TRUE(f.right.ticks.empty()) << TickList(f.right.ticks);
    }
    if (c.grid) {
        std::vector<double> columns, rows;
        for (std::size_t i = 0; i < e.bottomTicks.size(); ++i)
            if (!e.bottomMinor[i] && e.bottomTicks[i] > e.left + 1 &&
                e.bottomTicks[i] < e.right - 1)
                columns.push_back(e.bottomTicks[i]);
        for (std::size_t i = 0; i < e.leftTicks.size(); ++i)
            if (!e.leftMinor[i] && e.leftTicks[i] > e.top + 1 && e.leftTicks[i] < e.bottom - 1)
                rows.push_back(e.leftTicks[i]);
        ASSERT_EQ(f.gridColumns.size(), columns.size());
        ASSERT_EQ(f.gridRows.size(), rows.size());
        for (std::size_t i = 0; i < columns.size(); ++i)
            EXPECT_NEAR(f.gridColumns[i], columns[i], 0.5);
        for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_NEAR(f.gridRows[i], rows[i], 0.5);
    } else {
        EXPECT_TRUE(f.gridColumns.empty());
        EXPECT_TRUE(f.gridRows.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(AutoFrame, FrameChart, ::testing::ValuesIn(FrameCharts()),
                         [](const auto& info) { return info.param.name; });

// Slanted on the scanner: the slant from the axes, and each side where its line crosses the
// frame's middle, in a frame 1400 pixels wide.
std::vector<Chart> SlantedCharts() {
    std::vector<Chart> v;
    auto add = [&](const std::string& name, double slant, auto edit) {
        Chart c;
        c.name = name;
        c.width = 1700;
        c.height = 1100;
        c.left = 150;
        c.bottom = 950;
        c.stepX = 200;
        c.stepY = 160;
        c.slant = slant;
        edit(c);
        v.push_back(c);
    };
    add("box_2deg", 2, [](Chart&) {});
    add("box_minus_3deg", -3, [](Chart&) {});
    add("box_3deg_in", 3, [](Chart& c) { c.ticks = Ticks::In; });
    add("spines_3deg_1px", 3, [](Chart& c) {
        c.box = false;
        c.line = 1;
    });
    add("spines_minus_3deg_in", -3, [](Chart& c) {
        c.box = false;
        c.ticks = Ticks::In;
    });
    add("grid_curve_half_deg", 0.5, [](Chart& c) {
        c.grid = true;
        c.curve = Curve::Wave;
    });
    add("tenth_deg_3px", -0.1, [](Chart& c) { c.line = 3; });
    add("grey_jpeg60_2deg", 2, [](Chart& c) {
        c.greyPaper = true;
        c.jpeg = 60;
        c.clutter = true;
        c.curve = Curve::Wave;
    });
    add("dotted_grid_minus_1_5deg", -1.5, [](Chart& c) {
        c.grid = true;
        c.dotted = true;
    });
    return v;
}

class SlantedChart : public ::testing::TestWithParam<Chart> {};

// Ticks found on a slanted picture lie where ticks were drawn; most are found already.
void ExpectSlantedTicks(const std::vector<FoundTick>& found, const std::vector<double>& drawn,
                        const std::string& what) {
    SCOPED_TRACE(what + ":" + TickList(found));
    EXPECT_GE(2 * found.size(), drawn.size());
    for (const FoundTick& t : found)
        EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(),
                                [&](double d) { return std::abs(t.position - d) <= 1; }))
            << "spurious tick at " << t.position;
}

// Found on the slanted picture, then found again on the picture levelled by the slant
// found, as the set-up does: there the ticks are held to half a pixel.
TEST_P(SlantedChart, TiltSidesThenLevelledTicks) {
    const Chart& c = GetParam();
    Drawn d = DrawChart(c);
    const FoundFrame f = FindFrame(d.picture);
    ASSERT_TRUE(f.found()) << static_cast<int>(f.problem);
    EXPECT_NEAR(f.tiltDegrees, c.slant, 0.05);
    Expected e = LevelPositions(c);
    TurnedPositions(c, d.turns, e);
    EXPECT_NEAR(f.left.position, e.left, 1);
    EXPECT_NEAR(f.bottom.position, e.bottom, 1);
    EXPECT_NEAR(f.right.position, e.right, 1);
    EXPECT_NEAR(f.top.position, e.top, 1);
    EXPECT_EQ(f.right.drawn, c.box);
    EXPECT_EQ(f.top.drawn, c.box);
    ExpectSlantedTicks(f.bottom.ticks, e.bottomTicks, "slanted bottom");
    ExpectSlantedTicks(f.left.ticks, e.leftTicks, "slanted left");

    Turn back;
    d.picture = Turned(d.picture, -f.tiltDegrees, back);
    d.turns.push_back(back);
    const FoundFrame g = FindFrame(d.picture);
    ASSERT_TRUE(g.found()) << static_cast<int>(g.problem);
    EXPECT_NEAR(g.tiltDegrees, 0, 0.05);
    Expected l = LevelPositions(c);
    TurnedPositions(c, d.turns, l);
    EXPECT_NEAR(g.left.position, l.left, 1);
    EXPECT_NEAR(g.bottom.position, l.bottom, 1);
    EXPECT_NEAR(g.right.position, l.right, 1);
    EXPECT_NEAR(g.top.position, l.top, 1);
    ExpectTicks(g.bottom.ticks, l.bottomTicks, l.bottomMinor, l.bottomHidden, c.grid, l.left,
                l.right, "levelled bottom");
    ExpectTicks(g.left.ticks, l.leftTicks, l.leftMinor, l.leftHidden, c.grid, l.top, l.bottom,
                "levelled left");
}

INSTANTIATE_TEST_SUITE_P(AutoFrame, SlantedChart, ::testing::ValuesIn(SlantedCharts()),
                         [](const auto& info) { return info.param.name; });

// Pictures with no frame give the reason, never a frame.
struct NoFrameCase {
    std::string name;
    Image (*make)();
    FoundFrame::Problem problem;  // None: any reason will do
};

void PrintTo(const NoFrameCase& c, std::ostream* os) { *os << c.name; }

Image Filled(int w, int h, std::uint8_t level) {
    Image img(w, h);
    img.fill(level, level, level);
    return img;
}

// Every pixel of random colour, as a photograph's grain at its worst.
Image Noise() {
    Image img(640, 480);
    std::uint32_t seed = 99;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < 3 * img.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            img.row(y)[x] = static_cast<std::uint8_t>(seed >> 24);
        }
    return img;
}

// Lines of large printed digits filling a page, magnified from the small font so their
// strokes are as long as a small chart's ticks.
Image Text() {
    Image small(160, 120);
    small.fill(255, 255, 255);
    for (int y = 4, k = 0; y + 7 < small.height(); y += 11, ++k)
        DrawLabel(small, 3 + (k % 3) * 4, y, "4000 3500 -1.25e+3 17.0", 0, kWhite);
    Image img(small.width() * 4, small.height() * 4);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const std::uint8_t* p = small.row(y / 4) + 3 * (x / 4);
            std::copy(p, p + 3, img.row(y) + 3 * x);
        }
    return img;
}

// Two long lines crossing in the middle: no corner where one's foot meets the other's end.
Image Cross() {
    Image img = Filled(600, 400, 255);
    FillRect(img, 100, 199, 500, 201, kBlack);
    FillRect(img, 299, 50, 301, 350, kBlack);
    return img;
}

// One long horizontal line and nothing upright.
Image Rule() {
    Image img = Filled(600, 400, 255);
    FillRect(img, 50, 300, 550, 302, kBlack);
    return img;
}

class NoFrame : public ::testing::TestWithParam<NoFrameCase> {};

TEST_P(NoFrame, GivesTheReason) {
    const NoFrameCase& c = GetParam();
    const FoundFrame f = FindFrame(c.make());
    EXPECT_FALSE(f.found());
    if (c.problem != FoundFrame::Problem::None) {
        EXPECT_EQ(f.problem, c.problem);
    }
}

INSTANTIATE_TEST_SUITE_P(
    AutoFrame, NoFrame,
    ::testing::Values(
        NoFrameCase{"empty", [] { return Image(); }, FoundFrame::Problem::EmptyPicture},
        NoFrameCase{"one_white_pixel", [] { return Filled(1, 1, 255); },
                    FoundFrame::Problem::NoInk},
        NoFrameCase{"one_black_pixel", [] { return Filled(1, 1, 0); }, FoundFrame::Problem::NoInk},
        NoFrameCase{"one_row", [] { return Filled(300, 1, 0); }, FoundFrame::Problem::None},
        NoFrameCase{"all_white", [] { return Filled(500, 300, 255); }, FoundFrame::Problem::NoInk},
        NoFrameCase{"all_black", [] { return Filled(500, 300, 0); }, FoundFrame::Problem::NoInk},
        NoFrameCase{"all_grey", [] { return Filled(500, 300, 128); }, FoundFrame::Problem::NoInk},
        NoFrameCase{"noise", Noise, FoundFrame::Problem::None},
        NoFrameCase{"text", Text, FoundFrame::Problem::NoLines},
        NoFrameCase{"crossing_lines", Cross, FoundFrame::Problem::NoFrame},
        NoFrameCase{"one_rule", Rule, FoundFrame::Problem::NoLines}),
    [](const auto& info) { return info.param.name; });

// The ink threshold lies below the paper by more than the paper's grain and above a grid's
// light grey; a picture with no paper has no ink.
struct ThresholdCase {
    std::string name;
    std::uint8_t paper;
    int grain;          // the paper's levels spread over +-grain
    double paperShare;  // the rest is black ink
    int lo, hi;         // the threshold expected within lo .. hi
};

void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.name; }

class InkLevel : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(InkLevel, BelowThePaper) {
    const ThresholdCase& c = GetParam();
    Image img(400, 300);
    std::uint32_t seed = 5;
    const int inkRows = static_cast<int>(std::lround(img.height() * (1 - c.paperShare)));
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            const int n =
                c.grain > 0 ? static_cast<int>((seed >> 16) % (2 * c.grain + 1)) - c.grain : 0;
            const int level = y < inkRows ? 20 : std::clamp(c.paper + n, 0, 255);
            std::uint8_t* p = img.row(y) + 3 * x;
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(level);
        }
    const int t = InkThreshold(img);
    EXPECT_GE(t, c.lo);
    EXPECT_LE(t, c.hi);
}

INSTANTIATE_TEST_SUITE_P(AutoFrame, InkLevel,
                         ::testing::Values(ThresholdCase{"white", 255, 0, 0.9, 170, 220},
                                           ThresholdCase{"grey_grainy_scan", 200, 8, 0.9, 120, 175},
                                           ThresholdCase{"half_ink", 240, 2, 0.55, 150, 205},
                                           ThresholdCase{"little_paper", 230, 2, 0.3, 150, 195},
                                           ThresholdCase{"dark_page", 30, 2, 1.0, 0, 0}),
                         [](const auto& info) { return info.param.name; });

TEST(AutoFrameInkLevel, EmptyPictureHasNoInk) { EXPECT_EQ(InkThreshold(Image()), 0); }

}  // namespace
}  // namespace vq

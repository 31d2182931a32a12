#include "digitise/InkColours.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>

namespace vq {
namespace {

// Colours are counted in 32 levels per channel first: a histogram that stays in the cache
// whatever the picture's size, and fine enough that two inks a user tells apart fall in
// different bins.
constexpr int kBins = 1 << 15;
constexpr int kMergeDistance = 60;   // colours this close (RGB, Euclidean) are one ink
constexpr int kFringeDistance = 90;  // how far off its ink's mixing line a fringe may lie
constexpr double kLeastPaper = 60;   // pixels this close to the paper are paper at least
constexpr double kMostPaper = 100;
constexpr int kMaxSeeds = 256;           // a picture with more distinct colours is no line chart
constexpr int kTracked = 16;             // clusters followed through the second pass
constexpr int kModeBins = 4;             // bins per cluster whose exact colours are counted
constexpr std::size_t kMaxMarks = 1024;  // ticks or grid lines per list; more is no chart
constexpr double kFar = 1e9;
constexpr std::uint8_t kNone = 0xFF;

struct Rgb {
    double r = 0, g = 0, b = 0;
};

double Distance2(const Rgb& a, const Rgb& b) {
    const double dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// Squared distance of c from the segment a..b.
double SegmentDistance2(const Rgb& c, const Rgb& a, const Rgb& b) {
    const Rgb ab{b.r - a.r, b.g - a.g, b.b - a.b};
    const double len2 = ab.r * ab.r + ab.g * ab.g + ab.b * ab.b;
    double t = 0;
    if (len2 > 0)
        t = std::clamp(((c.r - a.r) * ab.r + (c.g - a.g) * ab.g + (c.b - a.b) * ab.b) / len2, 0.0,
                       1.0);
    return Distance2(c, {a.r + t * ab.r, a.g + t * ab.g, a.b + t * ab.b});
}

inline int BinOf(const std::uint8_t* p) {
    return (p[2] >> 3) << 10 | (p[1] >> 3) << 5 | (p[0] >> 3);
}

// A band set aside along a line of the frame. A vertical band follows a line that crosses
// the frame's middle row at column centre and moves lean columns per row below it; it covers
// the columns centre + lo .. centre + hi of that line in rows from .. to. A horizontal band
// is the same turned: centre is the row where it crosses the middle column, lean the rows
// it moves per column, from .. to columns.
struct Band {
    double centre = 0, lo = 0, hi = 0, from = -kFar, to = kFar;
    double lean = 0;
};

// Columns from .. to - 1 of a row.
struct Span {
    int from = 0, to = 0;
};

// The part of the picture the inks are looked for in.
class Area {
  public:
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // bounding box inside the picture, ends exclusive
    double midRow = 0, midCol = 0;
    double slope = 0;  // tangent of the slant: vertical lines lean by -slope, horizontal by slope
    std::vector<Band> vertical, horizontal;
    std::vector<InkRect> boxes;  // clipped to the bounding box

    int width() const { return x1 - x0; }

    // The runs of row y's columns that are looked at, left to right.
    const std::vector<Span>& Open(int y) {
        blocked_.clear();
        for (const Band& v : vertical) {
            if (y < v.from || y > v.to) continue;
            const double c = v.centre + (y - midRow) * v.lean;
            Block(c + v.lo, c + v.hi);
        }
        for (const Band& h : horizontal) {
            const double d = y - h.centre;
            if (std::fabs(h.lean) < 1e-12) {
                if (d >= h.lo && d <= h.hi) Block(h.from, h.to);
                continue;
            }
            double a = midCol + (d - h.hi) / h.lean, b = midCol + (d - h.lo) / h.lean;
            if (h.lean < 0) std::swap(a, b);
            Block(std::max(a, h.from), std::min(b, h.to));
        }
        for (const InkRect& r : boxes)
            if (y >= r.top && y < r.bottom) blocked_.push_back({r.left, r.right});
        std::sort(blocked_.begin(), blocked_.end(),
                  [](const Span& p, const Span& q) { return p.from < q.from; });
        open_.clear();
        int at = x0;
        for (const Span& b : blocked_) {
            if (b.from > at) open_.push_back({at, b.from});
            at = std::max(at, b.to);
        }
        if (at < x1) open_.push_back({at, x1});
        return open_;
    }

  private:
    // Columns ceil(a) .. floor(b), clipped.
    void Block(double a, double b) {
        a = std::max(a, static_cast<double>(x0));
        b = std::min(b, static_cast<double>(x1 - 1));
        if (!(a <= b)) return;
        const int i0 = static_cast<int>(std::ceil(a)), i1 = static_cast<int>(std::floor(b));
        if (i0 <= i1) blocked_.push_back({i0, i1 + 1});
    }

    std::vector<Span> blocked_, open_;
};

bool Finite(double v) { return std::isfinite(v) && std::fabs(v) < kFar; }

// How far a drawn line's pixels reach from its centre, plus slack on each side.
double HalfWidth(int width, double slack) { return std::clamp(width, 1, 64) / 2.0 - 0.5 + slack; }

// The area less the frame's sides and the rectangles given, the sides first in their lists;
// false when nothing of the frame lies in the picture.
bool BuildArea(const Image& picture, const FoundFrame& frame, const std::vector<InkRect>& setAside,
               Area& area) {
    const double left = frame.left.position, right = frame.right.position;
    const double top = frame.top.position, bottom = frame.bottom.position;
    if (!Finite(left) || !Finite(right) || !Finite(top) || !Finite(bottom)) return false;
    if (!(right - left >= 2) || !(bottom - top >= 2)) return false;
    // Levelling leaves a few degrees at most; a frame slanted further is no chart's.
    if (!std::isfinite(frame.tiltDegrees) || std::fabs(frame.tiltDegrees) > 20) return false;
    area.slope = std::tan(frame.tiltDegrees * std::acos(-1.0) / 180);
    area.midRow = (top + bottom) / 2;
    area.midCol = (left + right) / 2;
    const double leanX = std::fabs(area.slope) * (bottom - top) / 2 + 1;
    const double leanY = std::fabs(area.slope) * (right - left) / 2 + 1;
    const auto clip = [](double v, int size) {
        return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(size)));
    };
    area.x0 = clip(std::floor(left - leanX), picture.width());
    area.x1 = clip(std::ceil(right + leanX) + 1, picture.width());
    area.y0 = clip(std::floor(top - leanY), picture.height());
    area.y1 = clip(std::ceil(bottom + leanY) + 1, picture.height());
    if (area.x0 >= area.x1 || area.y0 >= area.y1) return false;

    // A drawn side takes its line and two pixels more, the line's anti-aliased edge and
    // what a slant left after levelling moves it by; a side nobody drew ends at its position.
    const auto reach = [](const FoundAxisLine& side) {
        return side.drawn ? HalfWidth(side.width, 2) : 0.0;
    };
    const double s = area.slope;
    area.vertical.push_back({left, -kFar, reach(frame.left), -kFar, kFar, -s});
    area.vertical.push_back({right, -reach(frame.right), kFar, -kFar, kFar, -s});
    area.horizontal.push_back({top, -kFar, reach(frame.top), -kFar, kFar, s});
    area.horizontal.push_back({bottom, -reach(frame.bottom), kFar, -kFar, kFar, s});

    // Label boxes get a pixel more each side for the anti-aliased edges of their text.
    for (const InkRect& r : setAside) {
        InkRect c{std::max(r.left - 1, area.x0), std::max(r.top - 1, area.y0),
                  std::min(r.right + 1, area.x1), std::min(r.bottom + 1, area.y1)};
        if (r.left < r.right && r.top < r.bottom && c.left < c.right && c.top < c.bottom)
            area.boxes.push_back(c);
    }
    return true;
}

// A tick is taken as thick as its axis line, from the line's centre to its inner end and a
// pixel beyond, and a pixel wider each side; it stands square to its side as the side was
// measured, and over a tick's length a slant moves it by less than that pixel.
void AddTicks(const FoundFrame& frame, Area& area) {
    const auto ticks = [&](const FoundAxisLine& side, const Band& axis, bool vertical,
                           int inwardSign) {
        const double half = HalfWidth(side.width, 1);
        const double line = std::clamp(side.width, 0, 64) / 2.0;
        const std::size_t count = std::min(side.ticks.size(), kMaxMarks);
        for (std::size_t k = 0; k < count; ++k) {
            const FoundTick& t = side.ticks[k];
            if (!Finite(t.position) || t.inward <= 0) continue;
            const double depth = line + std::min(t.inward, 1 << 20) + 1;
            if (vertical) {
                // On a horizontal side: the side's row under the tick, then where the tick's
                // line would cross the middle row.
                const double row = axis.centre + (t.position - area.midCol) * axis.lean;
                const double centre = t.position + (row - area.midRow) * axis.lean;
                const double a = row, b = row + inwardSign * depth;
                area.vertical.push_back(
                    {centre, -half, half, std::min(a, b), std::max(a, b), -axis.lean});
            } else {
                const double col = axis.centre + (t.position - area.midRow) * axis.lean;
                const double centre = t.position + (col - area.midCol) * axis.lean;
                const double a = col, b = col + inwardSign * depth;
                area.horizontal.push_back(
                    {centre, -half, half, std::min(a, b), std::max(a, b), -axis.lean});
            }
        }
    };
    // Copies: adding bands may move the vectors the sides live in.
    const Band left = area.vertical[0], right = area.vertical[1];
    const Band top = area.horizontal[0], bottom = area.horizontal[1];
    ticks(frame.bottom, bottom, true, -1);
    ticks(frame.top, top, true, +1);
    ticks(frame.left, left, false, +1);
    ticks(frame.right, right, false, -1);
}

// The middle of a bin: the colours the clustering works with. The half bin it can be off
// by is far below the distances it compares against.
Rgb BinColour(int bin) {
    return {((bin >> 10) << 3) + 3.5, (((bin >> 5) & 31) << 3) + 3.5, ((bin & 31) << 3) + 3.5};
}

// The paper's colour from every fourth pixel of every fourth row, before the grid is known.
Rgb RoughPaper(const Image& picture, Area& area) {
    std::vector<std::uint32_t> count(kBins);
    const int step = static_cast<long long>(area.width()) * (area.y1 - area.y0) > 40000 ? 4 : 1;
    bool any = false;
    for (int y = area.y0; y < area.y1; y += step) {
        const std::uint8_t* row = picture.row(y);
        for (const Span& s : area.Open(y))
            for (int x = s.from + (step - s.from % step) % step; x < s.to; x += step) {
                ++count[BinOf(row + 3 * static_cast<std::size_t>(x))];
                any = true;
            }
    }
    if (!any) return {255, 255, 255};
    return BinColour(
        static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin()));
}

double Median(std::vector<double>& v) {
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// Where a ruled line runs in the picture, measured rather than taken from the frame: the
// slant the frame was found with can be a little off after levelling, and over a wide frame
// a tenth of a degree moves a line by pixels. The band's line is looked for within
// kLineReach pixels at up to 64 places between along0 and along1: at each, the run of ink
// nearest to where the band puts it (a run reaching kLineReach is a crossing line or a
// filled area, not this one). The runs' middles give the line's offset and lean (medians of
// pairs, so curves crossing it and ticks on it do not pull), their median length its width.
// False when too few places show it (a paper-pale or broken line).
constexpr int kLineReach = 12;

bool FitLine(const Image& picture, const Rgb& paper, bool vertical, double mid, double along0,
             double along1, Band& band, double& width) {
    const int first = static_cast<int>(std::ceil(along0));
    const int last = static_cast<int>(std::floor(along1));
    const int limit = vertical ? picture.height() : picture.width();
    const int span = last - first + 1;
    if (span < 8) return false;
    const int places = std::min(64, span);
    std::vector<double> at, middle, length;
    for (int k = 0; k < places; ++k) {
        const int along = first + static_cast<int>(static_cast<long long>(k) * span / places);
        if (along < 0 || along >= limit) continue;
        const double expected = band.centre + (along - mid) * band.lean;
        const long long base = std::llround(expected);
        std::array<bool, 2 * kLineReach + 1> ink{};
        for (int d = -kLineReach; d <= kLineReach; ++d) {
            const long long across = base + d;
            const int x = vertical
                              ? static_cast<int>(std::clamp<long long>(across, -1, picture.width()))
                              : along;
            const int y =
                vertical ? along
                         : static_cast<int>(std::clamp<long long>(across, -1, picture.height()));
            if (x < 0 || y < 0 || x >= picture.width() || y >= picture.height()) continue;
            const std::uint8_t* p = picture.row(y) + 3 * static_cast<std::size_t>(x);
            ink[d + kLineReach] = Distance2({double(p[2]), double(p[1]), double(p[0])}, paper) >
                                  kLeastPaper * kLeastPaper;
        }
        int hit = -1;
        for (int r = 0; r <= kLineReach && hit < 0; ++r) {
            if (ink[kLineReach - r])
                hit = kLineReach - r;
            else if (ink[kLineReach + r])
                hit = kLineReach + r;
        }
        if (hit < 0) continue;
        int a = hit, b = hit;
        while (a > 0 && ink[a - 1]) --a;
        while (b < 2 * kLineReach && ink[b + 1]) ++b;
        if (a == 0 || b == 2 * kLineReach) continue;
        at.push_back(along - mid);
        middle.push_back(static_cast<double>(base - kLineReach) + (a + b) / 2.0 - expected);
        length.push_back(b - a + 1);
    }
    const std::size_t n = at.size();
    if (n < 6 || n * 3 < static_cast<std::size_t>(places)) return false;
    std::vector<double> slopes;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (at[j] != at[i]) slopes.push_back((middle[j] - middle[i]) / (at[j] - at[i]));
    if (slopes.empty()) return false;
    // A line found leaning more than a degree off the frame is something else.
    const double lean = Median(slopes);
    if (std::fabs(lean) > 0.0175) return false;
    std::vector<double> offsets(n);
    for (std::size_t i = 0; i < n; ++i) offsets[i] = middle[i] - lean * at[i];
    band.centre += std::clamp(Median(offsets), -double(kLineReach), double(kLineReach));
    band.lean += lean;
    width = Median(length);
    return true;
}

struct Cluster {
    Rgb seed;  // its commonest bin's colour
    long long pixels = 0;
    std::vector<int> bins;  // its bins, commonest first
};

struct Tracked {
    int cluster = 0;
    long long pixels = 0;
    long long self = 0;  // pixels with one of its own beside them (8-neighbourhood)
    std::array<long long, kTracked> touch{};  // pixels with one of the other's beside them
    std::uint32_t members = 0;  // the tracked clusters merged into it, itself included
    bool alive = true;
};

}  // namespace

std::vector<InkColour> FindInkColours(const Image& picture, const FoundFrame& frame,
                                      const std::vector<InkRect>& setAside) {
    if (!frame.found() || picture.empty()) return {};
    Area area;
    if (!BuildArea(picture, frame, setAside, area)) return {};
    const int n = area.width();

    // 1. The drawn sides and the grid lines, measured against a first look at the paper. A
    // line not measured keeps the frame's position and slant; a grid line is then taken as
    // one pixel wide.
    {
        const Rgb paper = RoughPaper(picture, area);
        // Places along a side or grid line keep clear of the sides across it.
        const double rowsFrom = frame.top.position + HalfWidth(frame.top.width, 2) + 1;
        const double rowsTo = frame.bottom.position - HalfWidth(frame.bottom.width, 2) - 1;
        const double colsFrom = frame.left.position + HalfWidth(frame.left.width, 2) + 1;
        const double colsTo = frame.right.position - HalfWidth(frame.right.width, 2) - 1;
        const FoundAxisLine* sides[4] = {&frame.left, &frame.right, &frame.top, &frame.bottom};
        for (int k = 0; k < 4; ++k) {
            if (!sides[k]->drawn) continue;
            const bool vertical = k < 2;
            Band& band = vertical ? area.vertical[k] : area.horizontal[k - 2];
            double width = 0;
            if (!FitLine(picture, paper, vertical, vertical ? area.midRow : area.midCol,
                         vertical ? rowsFrom : colsFrom, vertical ? rowsTo : colsTo, band, width))
                continue;
            const double reach = std::max(HalfWidth(sides[k]->width, 2), width / 2 - 0.5 + 2);
            if (k % 2 == 0)
                band.hi = reach;  // left and top: the band runs out of the frame from here
            else
                band.lo = -reach;
        }
        AddTicks(frame, area);
        const auto grid = [&](const std::vector<double>& lines, bool vertical) {
            for (std::size_t k = 0; k < std::min(lines.size(), kMaxMarks); ++k) {
                if (!Finite(lines[k])) continue;
                Band band{lines[k]};
                band.lean = vertical ? -area.slope : area.slope;
                double width = 1;
                FitLine(picture, paper, vertical, vertical ? area.midRow : area.midCol,
                        vertical ? rowsFrom : colsFrom, vertical ? rowsTo : colsTo, band, width);
                // A pixel more each side, and just under half a pixel for the fitted middle's
                // rounding.
                band.lo = -(width / 2 - 0.5) - 1.49;
                band.hi = width / 2 - 0.5 + 1.49;
                (vertical ? area.vertical : area.horizontal).push_back(band);
            }
        };
        grid(frame.gridColumns, true);
        grid(frame.gridRows, false);
    }

    // First pass: the colours of the area, and the columns in which anything could show.
    std::vector<std::uint64_t> count(kBins);
    std::vector<std::uint8_t> openColumn(static_cast<std::size_t>(n));
    for (int y = area.y0; y < area.y1; ++y) {
        const std::uint8_t* row = picture.row(y);
        for (const Span& s : area.Open(y)) {
            std::memset(openColumn.data() + (s.from - area.x0), 1,
                        static_cast<std::size_t>(s.to - s.from));
            const std::uint8_t* p = row + 3 * static_cast<std::size_t>(s.from);
            for (int x = s.from; x < s.to; ++x, p += 3) ++count[BinOf(p)];
        }
    }
    const long long columns = std::count(openColumn.begin(), openColumn.end(), 1);
    if (columns == 0) return {};

    // 2. Paper: the commonest bin's colour, and as far from it as its own spread reaches, so
    // the grain of a grey scan stays paper.
    const Rgb paper =
        BinColour(static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin()));
    double paperLimit = kLeastPaper;
    {
        double weight = 0, spread = 0;
        for (int b = 0; b < kBins; ++b) {
            if (count[b] == 0) continue;
            const double d2 = Distance2(BinColour(b), paper);
            if (d2 > kLeastPaper * kLeastPaper) continue;
            weight += static_cast<double>(count[b]);
            spread += static_cast<double>(count[b]) * d2;
        }
        if (weight > 0)
            paperLimit = std::clamp(3.5 * std::sqrt(spread / weight), kLeastPaper, kMostPaper);
    }

    // 3. Clusters: bins taken commonest first, each joining the nearest cluster within the
    // merge distance or else starting one.
    std::vector<int> order;
    for (int b = 0; b < kBins; ++b)
        if (count[b] > 0 && Distance2(BinColour(b), paper) > paperLimit * paperLimit)
            order.push_back(b);
    if (order.empty()) return {};
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return count[a] > count[b]; });
    std::vector<Cluster> clusters;
    for (int b : order) {
        const Rgb c = BinColour(b);
        int nearest = -1;
        double nearestD2 = double(kMergeDistance) * kMergeDistance;
        for (std::size_t k = 0; k < clusters.size(); ++k) {
            const double d2 = Distance2(c, clusters[k].seed);
            if (d2 <= nearestD2) {
                nearest = static_cast<int>(k);
                nearestD2 = d2;
            }
        }
        if (nearest < 0) {
            if (static_cast<int>(clusters.size()) == kMaxSeeds) continue;
            clusters.push_back(Cluster{c, 0, {}});
            nearest = static_cast<int>(clusters.size()) - 1;
        }
        clusters[nearest].pixels += static_cast<long long>(count[b]);
        clusters[nearest].bins.push_back(b);
    }

    // The largest clusters are followed through a second pass; the rest are too small to be
    // a curve or a fringe worth keeping.
    std::vector<int> byPixels(clusters.size());
    std::iota(byPixels.begin(), byPixels.end(), 0);
    std::stable_sort(byPixels.begin(), byPixels.end(),
                     [&](int a, int b) { return clusters[a].pixels > clusters[b].pixels; });
    const int trackedCount = std::min<int>(kTracked, static_cast<int>(clusters.size()));
    std::vector<Tracked> tracked(static_cast<std::size_t>(trackedCount));
    // Per bin: the tracked cluster in the low byte (kNone for none), its slot in the exact
    // counts plus one above.
    std::vector<std::uint16_t> binInfo(kBins, kNone);
    std::vector<int> slotOwner, slotBin;
    for (int t = 0; t < trackedCount; ++t) {
        const Cluster& c = clusters[byPixels[t]];
        tracked[t].cluster = byPixels[t];
        tracked[t].pixels = c.pixels;
        tracked[t].members = 1u << t;
        for (std::size_t k = 0; k < c.bins.size(); ++k) {
            binInfo[c.bins[k]] = static_cast<std::uint16_t>(t);
            if (k < kModeBins) {
                binInfo[c.bins[k]] |= static_cast<std::uint16_t>((slotOwner.size() + 1) << 8);
                slotOwner.push_back(t);
                slotBin.push_back(c.bins[k]);
            }
        }
    }

    // Second pass: per tracked cluster the columns it shows in, its neighbours, and the exact
    // colours of its commonest bins. Rows of cluster tags are padded with a blank each end;
    // beside each row, where in it the tracked pixels are.
    std::vector<std::uint16_t> columnsOf(static_cast<std::size_t>(n));
    std::vector<std::uint64_t> exact(slotOwner.size() * 512);
    std::vector<std::uint8_t> rows[3];
    std::vector<int> inked[3];
    for (auto& r : rows) r.assign(static_cast<std::size_t>(n) + 2, kNone);
    const auto tagRow = [&](int y, std::vector<std::uint8_t>& out, std::vector<int>& where) {
        for (const int i : where) out[i] = kNone;
        where.clear();
        if (y >= area.y1) return;
        const std::uint8_t* row = picture.row(y);
        for (const Span& s : area.Open(y)) {
            const std::uint8_t* p = row + 3 * static_cast<std::size_t>(s.from);
            for (int x = s.from; x < s.to; ++x, p += 3) {
                const std::uint16_t info = binInfo[BinOf(p)];
                if ((info & 0xFF) == kNone) continue;
                const int i = x - area.x0 + 1;
                out[i] = static_cast<std::uint8_t>(info);
                where.push_back(i);
                if (info >> 8)
                    ++exact[static_cast<std::size_t>((info >> 8) - 1) * 512 +
                            static_cast<std::size_t>((p[2] & 7) << 6 | (p[1] & 7) << 3 |
                                                     (p[0] & 7))];
            }
        }
    };
    int prevIndex = 0, curIndex = 1, nextIndex = 2;
    tagRow(area.y0, rows[curIndex], inked[curIndex]);
    for (int y = area.y0; y < area.y1; ++y) {
        tagRow(y + 1, rows[nextIndex], inked[nextIndex]);
        const std::uint8_t* prev = rows[prevIndex].data();
        const std::uint8_t* cur = rows[curIndex].data();
        const std::uint8_t* next = rows[nextIndex].data();
        for (const int i : inked[curIndex]) {
            const std::uint8_t c = cur[i];
            columnsOf[i - 1] |= static_cast<std::uint16_t>(1u << c);
            std::uint32_t near = 0;
            for (const std::uint8_t t : {prev[i - 1], prev[i], prev[i + 1], cur[i - 1], cur[i + 1],
                                         next[i - 1], next[i], next[i + 1]})
                if (t != kNone) near |= 1u << t;
            Tracked& tc = tracked[c];
            if (near & (1u << c)) ++tc.self;
            near &= ~(1u << c);
            while (near) {
                const int d = std::countr_zero(near);
                ++tc.touch[d];
                near &= near - 1;
            }
        }
        const int freed = prevIndex;
        prevIndex = curIndex;
        curIndex = nextIndex;
        nextIndex = freed;
    }

    // Fringes join their ink: a cluster most of whose pixels border another one joins it when
    // its colour lies between the paper and the other's (a pale fringe, however many pixels a
    // blurred line gives it), or when it is the smaller and near the other's colour (what
    // JPEG's blocks split off a line). Two inks that merely cross or run side by side share
    // too few borders for either.
    const auto fringeOf = [&](int f) {
        const Rgb& fc = clusters[tracked[f].cluster].seed;
        const double near2 = double(kFringeDistance) * kFringeDistance;
        int best = -1;
        long long bestTouch = 0;
        for (int j = 0; j < trackedCount; ++j) {
            if (j == f || !tracked[j].alive) continue;
            const long long touch = std::min(tracked[f].touch[j], tracked[f].pixels);
            if (touch * 10 < tracked[f].pixels * 3 || touch <= bestTouch) continue;
            const Rgb& jc = clusters[tracked[j].cluster].seed;
            const bool paler = Distance2(fc, paper) < Distance2(jc, paper) &&
                               SegmentDistance2(fc, paper, jc) <= near2;
            const bool smaller = tracked[f].pixels < tracked[j].pixels ||
                                 (tracked[f].pixels == tracked[j].pixels && f > j);
            if (!paler && !(smaller && Distance2(fc, jc) <= near2)) continue;
            best = j;
            bestTouch = touch;
        }
        return best;
    };
    for (;;) {
        int f = -1, into = -1;
        for (int k = 0; k < trackedCount; ++k) {
            if (!tracked[k].alive) continue;
            const int j = fringeOf(k);
            if (j >= 0 && (f < 0 || tracked[k].pixels < tracked[f].pixels)) {
                f = k;
                into = j;
            }
        }
        if (f < 0) break;
        Tracked& a = tracked[into];
        Tracked& b = tracked[f];
        a.self = std::min(a.pixels + b.pixels, a.self + b.self + a.touch[f] + b.touch[into]);
        a.pixels += b.pixels;
        a.members |= b.members;
        for (int k = 0; k < trackedCount; ++k) {
            if (k == into || k == f) continue;
            a.touch[k] += b.touch[k];
            tracked[k].touch[into] += tracked[k].touch[f];
        }
        b.alive = false;
    }

    // 4. What is left: clusters above the size floor whose pixels mostly lie together (specks
    // of grain or dust scattered over the page have none of their own beside them).
    const double frameWidth = frame.right.position - frame.left.position;
    std::vector<InkColour> inks;
    for (int k = 0; k < trackedCount; ++k) {
        const Tracked& t = tracked[k];
        if (!t.alive || static_cast<double>(t.pixels) * 40 < frameWidth || t.self * 2 < t.pixels)
            continue;
        long long shown = 0;
        for (const std::uint16_t m : columnsOf) shown += (m & t.members) != 0;
        std::size_t bestSlot = 0;
        std::uint64_t bestCount = 0;
        for (std::size_t s = 0; s < slotOwner.size(); ++s) {
            if (!(t.members & (1u << slotOwner[s]))) continue;
            for (std::size_t e = 0; e < 512; ++e)
                if (exact[s * 512 + e] > bestCount) {
                    bestCount = exact[s * 512 + e];
                    bestSlot = s * 512 + e;
                }
        }
        if (bestCount == 0) continue;
        const int bin = slotBin[bestSlot / 512];
        const int low = static_cast<int>(bestSlot % 512);
        InkColour ink;
        ink.colour =
            MakeColour((bin >> 10) << 3 | low >> 6, ((bin >> 5) & 31) << 3 | ((low >> 3) & 7),
                       (bin & 31) << 3 | (low & 7));
        ink.pixels = t.pixels;
        ink.reach = columns > 0 ? static_cast<double>(shown) / static_cast<double>(columns) : 0;
        inks.push_back(ink);
    }
    std::stable_sort(inks.begin(), inks.end(), [](const InkColour& a, const InkColour& b) {
        if (a.pixels != b.pixels) return a.pixels > b.pixels;
        return a.reach > b.reach;
    });
    return inks;
}

int WidestInk(const std::vector<InkColour>& inks) {
    int best = -1;
    for (std::size_t k = 0; k < inks.size(); ++k) {
        if (best < 0 || inks[k].reach > inks[best].reach ||
            (inks[k].reach == inks[best].reach && inks[k].pixels > inks[best].pixels))
            best = static_cast<int>(k);
    }
    return best;
}

}  // namespace vq

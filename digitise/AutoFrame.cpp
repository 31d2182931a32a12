#include "digitise/AutoFrame.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "imaging/Luma.h"

namespace vq {

int FoundFrame::Left() const { return static_cast<int>(std::lround(left.position)); }
int FoundFrame::Right() const { return static_cast<int>(std::lround(right.position)); }
int FoundFrame::Top() const { return static_cast<int>(std::lround(top.position)); }
int FoundFrame::Bottom() const { return static_cast<int>(std::lround(bottom.position)); }

namespace {

constexpr double kPi = 3.14159265358979323846;
// The slant searched for; a little beyond what a scanner leaves, so a slant at the limit
// still has its best angle inside the search rather than on its edge.
constexpr double kMaxTilt = 3.5 * kPi / 180;
// Runs of ink shorter than this take no part in finding the slant: a one-pixel line
// slanted by 3 degrees still steps only every 19 pixels, while letters and curves rarely
// leave longer runs.
constexpr int kMinRun = 12;
// Long runs are cut into pieces this long, so a line's runs weigh by length and a long
// level run still spreads over bins when a slant is tried.
constexpr int kPieceLength = 16;
// Pieces kept for the slant search, at most one per 24 pixels (half a byte per pixel); on
// pictures with more, every other one is dropped in turn, which leaves the search its lines
// and bounds its memory and time.
constexpr std::size_t kMaxPieces = 1 << 18;
constexpr std::size_t kPixelsPerPiece = 24;
// Line candidates traced per direction, strongest first.
constexpr std::size_t kMaxCandidates = 48;
// Gaps in a line's ink this short are bridged (a JPEG block or a faint pixel).
constexpr int kMaxGap = 3;
// Sections of the frame's span a grid line is checked in; it must show in nearly all.
constexpr int kGridSections = 16;
constexpr int kGridSectionsNeeded = 14;

// Rounding half up without a library call; these run for every piece and traced column.
inline int Floor(double x) {
    const int i = static_cast<int>(x);
    return i - (x < i ? 1 : 0);
}
inline int Round(double x) { return Floor(x + 0.5); }

struct Levels {
    int paper = 0;
    int threshold = 0;
};

// The paper is the commonest bright level, counted over three levels so that paper a JPEG
// spreads over neighbouring levels still counts whole; a page with no bright level that
// common (a dark scan) takes the commonest level at or above the median instead. The
// margin below it grows with the paper's own spread, so the grain of a grey scan stays
// paper. A picture whose paper comes out nearly black has none, and nothing in it counts
// as ink.
Levels MeasureLevels(const Image& picture) {
    Levels lv;
    if (picture.empty()) return lv;
    const int w = picture.width();
    const int h = picture.height();
    const int step = std::max(1, h / 500);
    std::vector<std::uint16_t> keys(static_cast<std::size_t>(w));
    std::array<std::uint64_t, 256> hist{};
    std::uint64_t total = 0;
    for (int y = step / 2; y < h; y += step) {
        LumaKeysRow(picture.row(y), keys.data(), w);
        for (int x = 0; x < w; ++x) ++hist[keys[static_cast<std::size_t>(x)] >> 4];
        total += static_cast<std::uint64_t>(w);
    }
    int median = 0;
    std::uint64_t acc = 0;
    for (int l = 0; l < 256; ++l) {
        acc += hist[static_cast<std::size_t>(l)];
        if (2 * acc >= total) {
            median = l;
            break;
        }
    }
    auto at = [&](int l) { return l < 0 || l > 255 ? 0 : hist[static_cast<std::size_t>(l)]; };
    auto commonest = [&](int from, std::uint64_t& count) {
        int level = from;
        count = 0;
        for (int l = from; l < 256; ++l) {
            const std::uint64_t s = at(l - 1) + at(l) + at(l + 1);
            if (s > count) {
                count = s;
                level = l;
            }
        }
        // The busiest level of the three, so a spread below it is measured from its peak.
        int peak = level;
        for (int l = level - 1; l <= level + 1; ++l)
            if (l >= 0 && l < 256 && at(l) > at(peak)) peak = l;
        return peak;
    };
    std::uint64_t count = 0;
    int paper = commonest(128, count);
    if (count * 10 < total) paper = commonest(median, count);
    lv.paper = paper;
    if (paper < 48) return lv;
    int spread = 0;
    while (paper - spread - 1 >= 0 && at(paper - spread - 1) * 8 >= at(paper)) ++spread;
    const int margin = std::max(40, 3 * spread);
    lv.threshold = std::max(paper - margin, paper / 2);
    return lv;
}

// One bit per pixel, rows of 64-bit words; bits past the picture's width stay clear so a
// run never reaches into them.
class InkMask {
  public:
    void build(const Image& picture, int threshold) {
        width_ = picture.width();
        height_ = picture.height();
        words_ = (static_cast<std::size_t>(width_) + 63) / 64;
        bits_.assign(words_ * static_cast<std::size_t>(height_), 0);
        count_ = 0;
        if (threshold <= 0) return;
        const int limit = threshold << 4;
        std::vector<std::uint16_t> keys(static_cast<std::size_t>(width_));
        std::vector<std::uint8_t> flags(words_ * 64, 0);
        for (int y = 0; y < height_; ++y) {
            LumaKeysRow(picture.row(y), keys.data(), width_);
            for (std::size_t x = 0; x < keys.size(); ++x) flags[x] = keys[x] < limit;
            std::uint64_t* out = bits_.data() + words_ * static_cast<std::size_t>(y);
            for (std::size_t i = 0; i < words_; ++i) {
                std::uint64_t word = 0;
                for (std::size_t b = 0; b < 8; ++b) {
                    // Eight flags of 0 or 1 gathered into a byte, the first in its low bit.
                    std::uint64_t eight;
                    std::memcpy(&eight, flags.data() + 64 * i + 8 * b, 8);
                    word |= ((eight * 0x0102040810204080ULL) >> 56) << (8 * b);
                }
                out[i] = word;
                count_ += static_cast<std::uint64_t>(std::popcount(word));
            }
        }
    }

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t words() const { return words_; }
    std::uint64_t count() const { return count_; }
    const std::uint64_t* row(int y) const {
        return bits_.data() + words_ * static_cast<std::size_t>(y);
    }
    bool at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
        return (row(y)[static_cast<std::size_t>(x) >> 6] >> (x & 63)) & 1;
    }

  private:
    int width_ = 0;
    int height_ = 0;
    std::size_t words_ = 0;
    std::uint64_t count_ = 0;
    std::vector<std::uint64_t> bits_;
};

// The mask seen along one direction: u runs along the lines looked for, v across them.
// The transposed view turns vertical lines into horizontal ones, so one tracer serves
// both; a transposition keeps right angles, so ticks stay perpendicular in either view.
struct View {
    const InkMask* mask = nullptr;
    const Image* picture = nullptr;
    bool transposed = false;
    int paper = 0;
    int floor = 0;   // darkness below this is paper grain
    int margin = 0;  // the paper's level less the threshold

    int along() const { return transposed ? mask->height() : mask->width(); }
    int across() const { return transposed ? mask->width() : mask->height(); }
    bool ink(int u, int v) const { return transposed ? mask->at(v, u) : mask->at(u, v); }
    // Ink twice as far below the paper as the threshold: a line's body, not its blur.
    bool solid(int u, int v) const { return ink(u, v) && dark(u, v) + floor >= 2 * margin; }
    double dark(int u, int v) const {
        const int x = transposed ? v : u;
        const int y = transposed ? u : v;
        if (x < 0 || y < 0 || x >= picture->width() || y >= picture->height()) return 0;
        const std::uint8_t* p = picture->row(y) + 3 * static_cast<std::size_t>(x);
        return std::max(0, paper - floor - PixelLuma(p[2], p[1], p[0]));
    }
};

// A straight line of ink in a view: v = a + b u over u0 .. u1.
struct Line {
    double a = 0, b = 0;
    int u0 = 0, u1 = -1;
    int width = 0;
    double at(double u) const { return a + b * u; }
    int length() const { return u1 - u0 + 1; }
};

struct Piece {
    float u;
    std::int32_t v;
    std::int32_t weight;
};

class PieceStore {
  public:
    explicit PieceStore(std::size_t pixels)
        : cap_(std::clamp<std::size_t>(pixels / kPixelsPerPiece, 64, kMaxPieces)) {}

    void add(int begin, int end, int v) {
        const int len = end - begin;
        const int n = (len + kPieceLength - 1) / kPieceLength;
        for (int k = 0; k < n; ++k) {
            const int p0 = begin + len * k / n;
            const int p1 = begin + len * (k + 1) / n;
            if (seen_++ % stride_ != 0) continue;
            pieces_.push_back({static_cast<float>(0.5 * (p0 + p1 - 1)), v, p1 - p0});
            if (pieces_.size() >= cap_) {
                std::size_t j = 0;
                for (std::size_t i = 0; i < pieces_.size(); i += 2) pieces_[j++] = pieces_[i];
                pieces_.resize(j);
                stride_ *= 2;
            }
        }
    }
    const std::vector<Piece>& pieces() const { return pieces_; }

  private:
    std::size_t cap_;
    std::vector<Piece> pieces_;
    std::uint64_t seen_ = 0;
    std::uint64_t stride_ = 1;
};

// Calls f(begin, end) for every run of set bits in a row of words.
template <class F>
void ForEachRun(const std::uint64_t* words, std::size_t n, F&& f) {
    int begin = -1;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t word = words[i];
        if (begin < 0 && word == 0) continue;
        if (begin >= 0 && word == ~std::uint64_t{0}) continue;
        const int base = static_cast<int>(64 * i);
        int pos = 0;
        while (pos < 64) {
            const std::uint64_t from = ~std::uint64_t{0} << pos;
            const std::uint64_t rest = (begin < 0 ? word : ~word) & from;
            if (rest == 0) break;
            pos = std::countr_zero(rest);
            if (begin < 0) {
                begin = base + pos;
            } else {
                f(begin, base + pos);
                begin = -1;
            }
        }
    }
    if (begin >= 0) f(begin, static_cast<int>(64 * n));
}

// The long runs of both directions as pieces: horizontal ones from the rows, vertical
// ones from where each column's ink starts and stops from one row to the next.
void CollectPieces(const InkMask& mask, PieceStore& rows, PieceStore& columns) {
    const std::size_t n = mask.words();
    for (int y = 0; y < mask.height(); ++y)
        ForEachRun(mask.row(y), n, [&](int b, int e) {
            if (e - b >= kMinRun) rows.add(b, e, y);
        });
    std::vector<int> start(n * 64, 0);
    const std::vector<std::uint64_t> blank(n, 0);
    const std::uint64_t* prev = blank.data();
    for (int y = 0; y <= mask.height(); ++y) {
        const std::uint64_t* cur = y < mask.height() ? mask.row(y) : blank.data();
        for (std::size_t i = 0; i < n; ++i) {
            for (std::uint64_t e = prev[i] & ~cur[i]; e != 0; e &= e - 1) {
                const int x = static_cast<int>(64 * i) + std::countr_zero(e);
                if (y - start[static_cast<std::size_t>(x)] >= kMinRun)
                    columns.add(start[static_cast<std::size_t>(x)], y, x);
            }
            for (std::uint64_t s = cur[i] & ~prev[i]; s != 0; s &= s - 1)
                start[64 * i + static_cast<std::size_t>(std::countr_zero(s))] = y;
        }
        prev = cur;
    }
}

// The pieces of one view projected across a slant: bin v - u slope, each weighed by its
// length. Lines at that slant pile up in few bins.
class Projection {
  public:
    Projection(int along, int across)
        : offset_(static_cast<int>(std::ceil(along * std::tan(kMaxTilt))) + 2),
          bins_(static_cast<std::size_t>(across) + 2 * static_cast<std::size_t>(offset_) + 2, 0) {}

    void fill(const std::vector<Piece>& pieces, double slope) {
        std::fill(bins_.begin(), bins_.end(), 0);
        const int last = static_cast<int>(bins_.size()) - 1;
        for (const Piece& p : pieces) {
            const int b = Round(p.v - p.u * slope) + offset_;
            bins_[static_cast<std::size_t>(std::clamp(b, 0, last))] += p.weight;
        }
    }
    double energy() const {
        double e = 0;
        for (std::int64_t c : bins_) e += static_cast<double>(c * c);
        return e;
    }
    int offset() const { return offset_; }
    const std::vector<std::int64_t>& bins() const { return bins_; }

  private:
    int offset_;
    std::vector<std::int64_t> bins_;
};

// The slant at which the long runs of both directions line up best: coarse steps over the
// whole range, then fine ones around the best. Horizontal lines go as v = a + u tan t in
// the plain view, vertical ones as v = a - u tan t in the transposed one.
double SearchTilt(const std::vector<Piece>& rows, const std::vector<Piece>& columns, Projection& ph,
                  Projection& pv) {
    // The coarse steps need only a share of a crowded picture's pieces to tell its lines.
    constexpr std::size_t kCoarsePieces = 1 << 15;
    auto thin = [](const std::vector<Piece>& all) {
        const std::size_t step = all.size() / kCoarsePieces + 1;
        std::vector<Piece> some;
        some.reserve(all.size() / step + 1);
        for (std::size_t i = 0; i < all.size(); i += step) some.push_back(all[i]);
        return some;
    };
    const std::vector<Piece> fewRows = thin(rows), fewColumns = thin(columns);
    bool coarseStep = true;
    auto energy = [&](double angle) {
        const double t = std::tan(angle);
        ph.fill(coarseStep ? fewRows : rows, t);
        pv.fill(coarseStep ? fewColumns : columns, -t);
        return ph.energy() + pv.energy();
    };
    const double coarse = 0.1 * kPi / 180;
    const double fine = 0.01 * kPi / 180;
    double best = 0;
    double bestEnergy = energy(0);
    const int coarseSteps = static_cast<int>(std::lround(kMaxTilt / coarse));
    // Level first and outward in both directions, so a tie keeps the smaller slant.
    for (int i = 1; i <= coarseSteps; ++i)
        for (int sign : {1, -1}) {
            const double e = energy(sign * i * coarse);
            if (e > bestEnergy) {
                bestEnergy = e;
                best = sign * i * coarse;
            }
        }
    const double centre = best;
    coarseStep = false;
    bestEnergy = energy(centre);
    for (int i = 1; i <= 15; ++i)
        for (int sign : {1, -1}) {
            const double angle = centre + sign * i * fine;
            if (std::abs(angle) > kMaxTilt) continue;
            const double e = energy(angle);
            if (e > bestEnergy) {
                bestEnergy = e;
                best = angle;
            }
        }
    return best;
}

struct Candidate {
    double a = 0;
    double halfBand = 0;
    std::int64_t weight = 0;
};

// Peaks of a projection: where a line of at least half the shortest length a frame line
// may have lies, with its thickness from the bins around the peak.
std::vector<Candidate> FindCandidates(const Projection& p, std::int64_t minWeight) {
    const std::vector<std::int64_t>& h = p.bins();
    const long n = static_cast<long>(h.size());
    auto bin = [&](long i) {
        return i < 0 || i >= n ? std::int64_t{0} : h[static_cast<std::size_t>(i)];
    };
    auto sum3 = [&](long i) { return bin(i - 1) + bin(i) + bin(i + 1); };
    std::vector<Candidate> out;
    for (long i = 0; i < n; ++i) {
        const std::int64_t s = sum3(i);
        if (s < minWeight) continue;
        bool peak = true;
        for (long j = i - 3; j <= i + 3 && peak; ++j)
            if (j != i && (sum3(j) > s || (j < i && sum3(j) == s))) peak = false;
        if (!peak) continue;
        const std::int64_t top = std::max({bin(i - 1), bin(i), bin(i + 1)});
        long lo = i, hi = i;
        while (lo > i - 8 && bin(lo - 1) * 4 >= top) --lo;
        while (hi < i + 8 && bin(hi + 1) * 4 >= top) ++hi;
        double sw = 0, swi = 0;
        for (long j = lo; j <= hi; ++j) {
            sw += static_cast<double>(bin(j));
            swi += static_cast<double>(bin(j)) * static_cast<double>(j);
        }
        Candidate c;
        c.a = (sw > 0 ? swi / sw : static_cast<double>(i)) - p.offset();
        c.halfBand = 0.5 * static_cast<double>(hi - lo + 1) + 1;
        c.weight = s;
        out.push_back(c);
    }
    std::sort(out.begin(), out.end(),
              [](const Candidate& x, const Candidate& y) { return x.weight > y.weight; });
    if (out.size() > kMaxCandidates) out.resize(kMaxCandidates);
    return out;
}

// Least squares v = a + b u, then again without the points more than a pixel off, so a
// stretch where something lies along the line does not bend it.
bool FitPoints(const std::vector<std::pair<double, double>>& pts, double& a, double& b) {
    auto fit = [&](double maxResidual, double& fa, double& fb) {
        double n = 0, su = 0, sv = 0;
        for (const auto& [u, v] : pts)
            if (maxResidual < 0 || std::abs(v - (fa + fb * u)) <= maxResidual) {
                n += 1;
                su += u;
                sv += v;
            }
        if (n < 2) return false;
        const double mu = su / n, mv = sv / n;
        double suu = 0, suv = 0;
        for (const auto& [u, v] : pts)
            if (maxResidual < 0 || std::abs(v - (fa + fb * u)) <= maxResidual) {
                suu += (u - mu) * (u - mu);
                suv += (u - mu) * (v - mv);
            }
        const double nb = suu > 0 ? suv / suu : 0;
        fa = mv - nb * mu;
        fb = nb;
        return true;
    };
    double fa = 0, fb = 0;
    if (!fit(-1, fa, fb)) return false;
    double ga = fa, gb = fb;
    if (fit(1.0, ga, gb)) {
        fa = ga;
        fb = gb;
    }
    a = fa;
    b = fb;
    return true;
}

struct TraceScratch {
    std::vector<int> top, bottom;
    std::vector<int> lengths;
    std::vector<std::pair<double, double>> centres;
};

// Follows v = a + b u across the whole view: a column is covered where ink lies within the
// band, and the line is the longest covered stretch with short gaps bridged. It is a line
// only when most of its columns hold a thin run (crossings, ticks and curves make the
// others thick); noise and dark areas cover the band everywhere but are never thin.
// The centre of each thin column is the darkness-weighted centroid, so the fitted line
// has sub-pixel precision on anti-aliased lines.
bool Trace(const View& view, double a, double b, double halfBand, int minLength, TraceScratch& s,
           Line& out) {
    const int n = view.along();
    const int across = view.across();
    constexpr int kRunLimit = 64;
    s.top.assign(static_cast<std::size_t>(n), -1);
    s.bottom.assign(static_cast<std::size_t>(n), -1);
    const int reach = static_cast<int>(std::ceil(halfBand));
    for (int u = 0; u < n; ++u) {
        const double c = a + b * u;
        if (c < -halfBand || c > across - 1 + halfBand) continue;
        const int vc = Round(c);
        int hit = -1;
        for (int d = 0; d <= reach && hit < 0; ++d) {
            if (view.ink(u, vc - d) && std::abs(vc - d - c) <= halfBand + 0.5)
                hit = vc - d;
            else if (d > 0 && view.ink(u, vc + d) && std::abs(vc + d - c) <= halfBand + 0.5)
                hit = vc + d;
        }
        if (hit < 0) continue;
        int t = hit, e = hit;
        while (t > hit - kRunLimit && view.ink(u, t - 1)) --t;
        while (e < hit + kRunLimit && view.ink(u, e + 1)) ++e;
        s.top[static_cast<std::size_t>(u)] = t;
        s.bottom[static_cast<std::size_t>(u)] = e;
    }
    int bestA = 0, bestB = -1, segA = -1, last = -1;
    for (int u = 0; u <= n; ++u) {
        const bool covered = u < n && s.top[static_cast<std::size_t>(u)] >= 0;
        if (!covered && u < n) continue;
        if (segA >= 0 && (u == n || u - last > kMaxGap + 1)) {
            if (last - segA > bestB - bestA) {
                bestA = segA;
                bestB = last;
            }
            segA = -1;
        }
        if (u == n) break;
        if (segA < 0) segA = u;
        last = u;
    }
    if (bestB - bestA + 1 < minLength) return false;
    s.lengths.clear();
    for (int u = bestA; u <= bestB; ++u)
        if (s.top[static_cast<std::size_t>(u)] >= 0)
            s.lengths.push_back(s.bottom[static_cast<std::size_t>(u)] -
                                s.top[static_cast<std::size_t>(u)] + 1);
    auto mid = s.lengths.begin() + static_cast<std::ptrdiff_t>(s.lengths.size() / 2);
    std::nth_element(s.lengths.begin(), mid, s.lengths.end());
    const int width = *mid;
    s.centres.clear();
    for (int u = bestA; u <= bestB; ++u) {
        const int t = s.top[static_cast<std::size_t>(u)];
        const int e = s.bottom[static_cast<std::size_t>(u)];
        if (t < 0 || e - t + 1 > width + 1) continue;
        double sw = 0, swv = 0;
        for (int v = t - 1; v <= e + 1; ++v) {
            const double w = view.dark(u, v);
            sw += w;
            swv += w * v;
        }
        s.centres.emplace_back(u, sw > 0 ? swv / sw : 0.5 * (t + e));
    }
    const int length = bestB - bestA + 1;
    if (static_cast<double>(s.centres.size()) < 0.45 * length) return false;
    Line line;
    if (!FitPoints(s.centres, line.a, line.b)) return false;
    line.u0 = bestA;
    line.u1 = bestB;
    line.width = width;
    out = line;
    return true;
}

// Every line of one view: each candidate traced from its projection, then again along
// its own fit, which also corrects a slant the search could only approach. Lines found
// twice (a thick line gives two peaks) are kept once.
std::vector<Line> FindLines(const View& view, const Projection& p, double slope, int minLength) {
    std::vector<Line> lines;
    TraceScratch scratch;
    for (const Candidate& c : FindCandidates(p, minLength / 2)) {
        Line first, line;
        if (!Trace(view, c.a, slope, c.halfBand, minLength, scratch, first)) continue;
        if (!Trace(view, first.a, first.b, 0.5 * first.width + 1.0, minLength, scratch, line))
            continue;
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end(),
              [](const Line& x, const Line& y) { return x.length() > y.length(); });
    std::vector<Line> kept;
    for (const Line& l : lines) {
        bool same = false;
        for (const Line& k : kept) {
            const int lo = std::max(l.u0, k.u0), hi = std::min(l.u1, k.u1);
            if (hi - lo + 1 < l.length() / 2) continue;
            const double m = 0.5 * (lo + hi);
            if (std::abs(l.at(m) - k.at(m)) <= 0.5 * (l.width + k.width) + 1) same = true;
        }
        if (!same) kept.push_back(l);
    }
    return kept;
}

// Where a line ends, to a fraction of a pixel: the darkness of its own rows over the last
// few columns, in columns' worth of a full column's darkness, so an end that a slant or a
// blur leaves half dark counts half. Ink crossing there adds nothing, the line's rows being
// dark already.
double LineEnd(const View& view, const Line& line, bool last) {
    const int end = last ? line.u1 : line.u0;
    const int dir = last ? 1 : -1;
    constexpr int kInside = 6, kFull = 16;
    if (line.length() < kInside + kFull) return end;
    auto columnDark = [&](int u) {
        const int lo = Round(line.at(u) - 0.5 * (line.width - 1));
        double d = 0;
        for (int v = lo; v < lo + line.width; ++v) d += view.dark(u, v);
        return d;
    };
    std::vector<double> full;
    for (int k = kInside; k < kInside + kFull; ++k) full.push_back(columnDark(end - dir * k));
    std::nth_element(full.begin(), full.begin() + kFull / 2, full.end());
    const double perColumn = full[kFull / 2];
    if (perColumn <= 0) return end;
    // From the last column counted in full, out to two columns past the end.
    const int from = end - dir * kInside;
    double columns = 0;
    for (int u = from + dir; u != end + 3 * dir; u += dir)
        columns += std::min(1.0, columnDark(u) / perColumn);
    return from + dir * columns;
}

struct Point {
    double x = 0, y = 0;
};

// Where a horizontal line y = h.a + h.b x meets a vertical one x = v.a + v.b y.
Point Cross(const Line& h, const Line& v) {
    const double x = (v.a + v.b * h.a) / (1 - v.b * h.b);
    return {x, h.a + h.b * x};
}

// The frame's sides as lines of the picture, drawn or not.
struct Sides {
    Line bottom, left, top, right;  // bottom and top in the plain view, left and right transposed
    bool topDrawn = false, rightDrawn = false;
};

struct Corner {
    std::size_t h = 0, v = 0;
    double score = 0;
    bool found = false;
};

// The bottom-left corner: a vertical line whose foot meets a horizontal line near its left
// end. Either may run on past the other by an outward tick at the corner, or stop short of
// it by a small gap; the longest such pair wins, less what it misses the corner by.
Corner FindCorner(const std::vector<Line>& hs, const std::vector<Line>& vs, int minLength) {
    Corner best;
    for (std::size_t i = 0; i < hs.size(); ++i)
        for (std::size_t j = 0; j < vs.size(); ++j) {
            const Line& h = hs[i];
            const Line& v = vs[j];
            const Point p = Cross(h, v);
            const double shorter = std::min(h.length(), v.length());
            const double tol = std::max(8.0, 0.03 * shorter);
            const double ext = std::max(12.0, 0.08 * shorter);
            if (h.u0 < p.x - ext || h.u0 > p.x + tol) continue;
            if (v.u1 < p.y - tol || v.u1 > p.y + ext) continue;
            if (h.u1 - p.x < minLength || p.y - v.u0 < minLength) continue;
            const double score =
                h.length() + v.length() - 2 * (std::abs(h.u0 - p.x) + std::abs(v.u1 - p.y));
            if (!best.found || score > best.score) best = {i, j, score, true};
        }
    return best;
}

// The angle of a line in degrees of clockwise turn: a horizontal line falls to the right,
// a vertical one leans to the left going down.
double LineTilt(const Line& l, bool vertical) {
    return (vertical ? -std::atan(l.b) : std::atan(l.b)) * 180 / kPi;
}

// Sheared coordinates along the frame: x' = x + y tan t is constant along its vertical
// lines and y' = y - x tan t along its horizontal ones.
struct Shear {
    double t = 0;
    double xp(double x, double y) const { return x + y * t; }
    double yp(double x, double y) const { return y - x * t; }
};

// The grid lines among counts of ink per bin (n of them) and section of the frame's span:
// a bin with ink in nearly every section, straight (its centre the same from section to
// section but for a few where something crosses it), and not one of a close pair, which is
// the two flanks of a narrow stroke such as a spectrum's sharp band running down to the
// axis. Positions in bins.
void GridPeaks(const std::vector<std::int32_t>& counts, int n, double span,
               std::vector<double>& out) {
    auto at = [&](int b, int s) -> std::int64_t {
        if (b < 0 || b >= n) return 0;
        return counts[static_cast<std::size_t>(b) * kGridSections + static_cast<std::size_t>(s)];
    };
    auto total = [&](int b) {
        std::int64_t t = 0;
        for (int s = 0; s < kGridSections; ++s) t += at(b, s);
        return t;
    };
    auto sum3 = [&](int b) { return total(b - 1) + total(b) + total(b + 1); };
    const double need = 0.2 * span / kGridSections;
    std::vector<double> found, centres, sorted;
    for (int b = 0; b < n; ++b) {
        centres.clear();
        for (int s = 0; s < kGridSections; ++s) {
            double sw = 0, swb = 0;
            for (int k = b - 1; k <= b + 1; ++k) {
                sw += static_cast<double>(at(k, s));
                swb += static_cast<double>(at(k, s)) * k;
            }
            if (sw >= need) centres.push_back(swb / sw);
        }
        if (static_cast<int>(centres.size()) < kGridSectionsNeeded) continue;
        // A stroke's flank drifts steadily across the sections; a grid line stays put.
        const std::size_t half = centres.size() / 2;
        sorted.assign(centres.begin(), centres.begin() + static_cast<std::ptrdiff_t>(half));
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(half / 2),
                         sorted.end());
        const double firstHalf = sorted[half / 2];
        sorted.assign(centres.begin() + static_cast<std::ptrdiff_t>(half), centres.end());
        std::nth_element(sorted.begin(),
                         sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                         sorted.end());
        const double secondHalf = sorted[sorted.size() / 2];
        if (std::abs(secondHalf - firstHalf) > 0.75) continue;
        std::sort(centres.begin(), centres.end());
        if (centres[centres.size() - 3] - centres[2] > 1.5) continue;
        const std::int64_t s = sum3(b);
        bool peak = true;
        for (int j = b - 2; j <= b + 2 && peak; ++j)
            if (j != b && (sum3(j) > s || (j < b && sum3(j) == s))) peak = false;
        if (!peak) continue;
        // The line's centre section by section over the bins it fills, and the median of
        // those, so a curve lying along the line for a stretch does not pull it aside.
        std::int64_t top = 0;
        for (int j = b - 1; j <= b + 1; ++j) top = std::max(top, total(j));
        centres.clear();
        for (int sec = 0; sec < kGridSections; ++sec) {
            double sw = 0, swb = 0;
            for (int j = b - 2; j <= b + 2; ++j) {
                if (total(j) * 4 < top) continue;
                sw += static_cast<double>(at(j, sec));
                swb += static_cast<double>(at(j, sec)) * j;
            }
            if (sw >= need) centres.push_back(swb / sw);
        }
        if (centres.empty()) continue;
        auto mid = centres.begin() + static_cast<std::ptrdiff_t>(centres.size() / 2);
        std::nth_element(centres.begin(), mid, centres.end());
        found.push_back(*mid);
    }
    constexpr double kClosest = 8;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i > 0 && found[i] - found[i - 1] < kClosest) continue;
        if (i + 1 < found.size() && found[i + 1] - found[i] < kClosest) continue;
        out.push_back(found[i]);
    }
}

// Grid lines inside the frame: every ink pixel of the interior counted into the bin of its
// sheared row and column, per section of the span, so a line shows as a bin with ink in
// nearly every section (dotted lines too), while a curve, a legend or a title does not.
void FindGrid(const InkMask& mask, const Shear& sh, double leftP, double rightP, double topP,
              double bottomP, const Point corners[4], double xm, double ym,
              std::vector<double>& columns, std::vector<double>& rows) {
    columns.clear();
    rows.clear();
    // Whole-pixel origins, so a level line's pixels fall on bin centres rather than on
    // the edges between bins, where rounding would shift them half a pixel.
    leftP = std::floor(leftP);
    topP = std::floor(topP);
    const double spanX = rightP - leftP, spanY = bottomP - topP;
    if (spanX < 8 || spanY < 8) return;
    const int nx = static_cast<int>(std::ceil(spanX)) + 1;
    const int ny = static_cast<int>(std::ceil(spanY)) + 1;
    std::vector<std::int32_t> cv(static_cast<std::size_t>(nx) * kGridSections, 0);
    std::vector<std::int32_t> ch(static_cast<std::size_t>(ny) * kGridSections, 0);
    double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, corners[i].x);
        maxX = std::max(maxX, corners[i].x);
        minY = std::min(minY, corners[i].y);
        maxY = std::max(maxY, corners[i].y);
    }
    const int x0 = std::max(0, static_cast<int>(std::floor(minX)));
    const int x1 = std::min(mask.width() - 1, static_cast<int>(std::ceil(maxX)));
    const int y0 = std::max(0, static_cast<int>(std::floor(minY)));
    const int y1 = std::min(mask.height() - 1, static_cast<int>(std::ceil(maxY)));
    if (x0 > x1 || y0 > y1) return;
    for (int y = y0; y <= y1; ++y) {
        const std::uint64_t* r = mask.row(y);
        for (std::size_t i = static_cast<std::size_t>(x0) / 64;
             i <= static_cast<std::size_t>(x1) / 64; ++i) {
            for (std::uint64_t word = r[i]; word != 0; word &= word - 1) {
                const int x = static_cast<int>(64 * i) + std::countr_zero(word);
                if (x < x0 || x > x1) continue;
                const double px = sh.xp(x, y) - leftP, py = sh.yp(x, y) - topP;
                if (px <= 0 || py <= 0 || px >= spanX || py >= spanY) continue;
                const int bx = Round(px);
                const int by = Round(py);
                const int sx =
                    std::min(kGridSections - 1, static_cast<int>(px / spanX * kGridSections));
                const int sy =
                    std::min(kGridSections - 1, static_cast<int>(py / spanY * kGridSections));
                ++cv[static_cast<std::size_t>(bx) * kGridSections + static_cast<std::size_t>(sy)];
                ++ch[static_cast<std::size_t>(by) * kGridSections + static_cast<std::size_t>(sx)];
            }
        }
    }
    std::vector<double> bx, by;
    GridPeaks(cv, nx, spanY, bx);
    GridPeaks(ch, ny, spanX, by);
    // Back from sheared to picture coordinates at the frame's middle row and column.
    for (double b : bx) columns.push_back(leftP + b - ym * sh.t);
    for (double b : by) rows.push_back(topP + b + xm * sh.t);
}

// One axis's line in its view, the side of it the frame lies on, and what meets it.
struct AxisScan {
    const View* view = nullptr;
    const Line* line = nullptr;
    int inward = 1;             // +1 when the frame lies toward larger v
    int uBegin = 0, uEnd = -1;  // the stretch looked along
    int reachMax = 16;          // marks this long or longer are grid lines or sides
    std::vector<std::pair<double, double>> sides;  // drawn perpendicular sides: u, half width
    std::vector<double> grid;                      // grid lines' u where they meet the axis
};

// A mark found along the axis: the stretch u0 .. u1 of the axis it stands on and how far it
// reaches outward and inward (0 when under two pixels).
struct Mark {
    int u0 = 0, u1 = 0;
    int out = 0, in = 0;
    bool outShape = true, inShape = true;
    int cls = -1;
    double centre() const { return 0.5 * (u0 + u1); }
};

class TickFinder {
  public:
    explicit TickFinder(const AxisScan& s) : s_(s), view_(*s.view), line_(*s.line) {}

    std::vector<FoundTick> run() {
        std::vector<FoundTick> ticks;
        const int n = s_.uEnd - s_.uBegin + 1;
        if (n <= 0) return ticks;
        std::vector<int> outR(static_cast<std::size_t>(n)), inR(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            outR[static_cast<std::size_t>(i)] = reach(s_.uBegin + i, -s_.inward);
            inR[static_cast<std::size_t>(i)] = reach(s_.uBegin + i, s_.inward);
        }
        std::vector<Mark> marks;
        for (int i = 0; i < n;) {
            auto on = [&](int k) {
                return outR[static_cast<std::size_t>(k)] >= 2 ||
                       inR[static_cast<std::size_t>(k)] >= 2;
            };
            if (!on(i)) {
                ++i;
                continue;
            }
            int j = i;
            while (j + 1 < n && on(j + 1)) ++j;
            Mark m;
            m.u0 = s_.uBegin + i;
            m.u1 = s_.uBegin + j;
            for (int k = i; k <= j; ++k) {
                m.out = std::max(m.out, outR[static_cast<std::size_t>(k)]);
                m.in = std::max(m.in, inR[static_cast<std::size_t>(k)]);
            }
            if (m.out < 2) m.out = 0;
            if (m.in < 2) m.in = 0;
            m.outShape = m.out == 0 || shaped(m, -s_.inward, m.out, outR, i, j);
            m.inShape = m.in == 0 || shaped(m, s_.inward, m.in, inR, i, j);
            marks.push_back(m);
            i = j + 1;
        }
        const int maxWidth = std::max(5, 2 * line_.width + 2);
        std::vector<std::size_t> shortMarks;
        for (std::size_t i = 0; i < marks.size(); ++i) {
            const Mark& m = marks[i];
            if (m.out >= s_.reachMax || m.in >= s_.reachMax) continue;
            if (!m.outShape || !m.inShape || m.u1 - m.u0 + 1 > maxWidth) continue;
            shortMarks.push_back(i);
        }
        const std::vector<Class> classes = classify(marks, shortMarks);

        // Grid lines meeting the axis, with or without a tick outside them: a mark of no
        // class where a grid line stands, whatever its inward reach (a dotted line may
        // start with a short dash or a gap).
        bool anyGrid = false;
        int gridOut = 0;
        // Per tick: its class; or -1, a grid line's foot; or -2, a mark as long as those.
        std::vector<int> source;
        for (const Mark& m : marks) {
            if (m.cls >= 0 || m.out >= s_.reachMax) continue;
            if (nearGrid(m) < 0 || nearSide(m) >= 0) continue;
            FoundTick t;
            t.grid = true;
            t.inward = m.in;
            if (m.out > 0 && m.outShape) t.outward = m.out;
            t.position = centre(m);
            ticks.push_back(t);
            source.push_back(-1);
            anyGrid = true;
            gridOut = std::max(gridOut, t.outward);
        }

        for (const Mark& m : marks) {
            if (m.cls >= 0) {
                FoundTick t;
                t.position = centre(m);
                t.outward = m.out;
                t.inward = m.in;
                t.grid = nearGrid(m) >= 0;
                ticks.push_back(t);
                source.push_back(m.cls);
                continue;
            }
            // At a corner the perpendicular side hides any inward part; an outward part as
            // long as the ticks' or the grid's outside it is a tick at the frame's edge. A
            // lone mark reaching out as far as the grid's ticks is one of them where the grid
            // stops (the end of an axis without a box).
            if (m.out == 0 || m.out >= s_.reachMax || !m.outShape) continue;
            const bool corner = m.in >= s_.reachMax && nearSide(m) >= 0;
            const bool lone = m.in == 0 && gridOut > 0 && m.u1 - m.u0 + 1 <= maxWidth;
            if (!corner && !lone) continue;
            int matched = gridOut > 0 && std::abs(m.out - gridOut) <= Tolerance(gridOut) ? -2 : -3;
            for (std::size_t c = 0; c < classes.size() && matched == -3; ++c)
                if (classes[c].out > 0 &&
                    std::abs(m.out - classes[c].out) <= Tolerance(classes[c].out))
                    matched = static_cast<int>(c);
            if (matched == -3) continue;
            FoundTick t;
            t.outward = m.out;
            t.position = centreOf(m, -s_.inward, m.out);
            ticks.push_back(t);
            source.push_back(matched);
        }

        // Minor ticks: a class shorter than another, or shorter than the grid lines' ticks
        // (the grid stands at the major ticks, and a tick hidden in it reaches as far as it).
        std::vector<bool> minorClass(classes.size(), false);
        for (std::size_t i = 0; i < classes.size(); ++i) {
            const Class& c = classes[i];
            for (const Class& d : classes)
                if (d.out + d.in > c.out + c.in + Tolerance(c.out + c.in)) minorClass[i] = true;
            if (anyGrid && c.out > 0 && c.out < gridOut - Tolerance(gridOut)) minorClass[i] = true;
            if (anyGrid && gridOut == 0 && c.out == 0) minorClass[i] = true;
        }
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            FoundTick& t = ticks[i];
            if (source[i] >= 0)
                t.minor = minorClass[static_cast<std::size_t>(source[i])];
            else if (source[i] == -1)
                t.minor = t.outward > 0 && t.outward < gridOut - Tolerance(gridOut);
        }
        // Grid lines that reach the axis only in spirit (a dotted line ending in a gap).
        for (double g : s_.grid) {
            if (g < s_.uBegin || g > s_.uEnd) continue;
            bool have = false;
            for (const FoundTick& t : ticks)
                if (std::abs(t.position - g) <= 2.5) have = true;
            for (const auto& [u, hw] : s_.sides)
                if (std::abs(u - g) <= hw + 2) have = true;
            if (have) continue;
            FoundTick t;
            t.grid = true;
            t.position = g;
            ticks.push_back(t);
        }
        std::sort(ticks.begin(), ticks.end(),
                  [](const FoundTick& a, const FoundTick& b) { return a.position < b.position; });
        std::vector<FoundTick> out;
        for (const FoundTick& t : ticks) {
            if (!out.empty() && t.position - out.back().position < 1.0) continue;
            out.push_back(t);
        }
        return out;
    }

  private:
    struct Class {
        int out = 0, in = 0;
        int count = 0;
    };

    static int Tolerance(int length) {
        return std::max(1, static_cast<int>(std::lround(0.2 * length)));
    }

    static bool Matches(const Mark& m, const Class& c) {
        auto one = [](int l, int cl) {
            if (cl == 0) return l == 0;
            return l > 0 && std::abs(l - cl) <= Tolerance(cl);
        };
        return one(m.out, c.out) && one(m.in, c.in);
    }

    // The line's own rows at u, from the fit and the width, as whole pixels.
    void lineRows(double u, int& lo, int& hi) const {
        const double c = line_.at(u);
        lo = Round(c - 0.5 * (line_.width - 1));
        hi = lo + line_.width - 1;
    }

    // The pixel k steps beyond the line's edge at u, toward dir, going perpendicular to the
    // line so a slanted axis's ticks are followed along their own direction.
    std::pair<int, int> pixel(double u, int dir, int k) const {
        int lo, hi;
        lineRows(u, lo, hi);
        const int v = (dir > 0 ? hi + 1 : lo - 1) + dir * k;
        const double shift = -line_.b * (v - line_.at(u));
        return {Round(u + shift), v};
    }

    int reach(int u, int dir) const {
        for (int k = 0; k < s_.reachMax; ++k) {
            const auto [pu, pv] = pixel(u, dir, k);
            if (!view_.ink(pu, pv)) return k;
        }
        return s_.reachMax;
    }

    // A tick is a bar: nearly every column of it reaches about as far, nothing lies beside
    // it, and nothing carries on past its tip. A curve crossing the axis fails one of these:
    // its reach tapers, or it runs on beside or beyond.
    bool shaped(const Mark& m, int dir, int length, const std::vector<int>& r, int i, int j) const {
        if (length >= s_.reachMax) return true;
        const int w = j - i + 1;
        const int near = length - std::max(1, length / 4);
        int full = 0;
        for (int k = i; k <= j; ++k)
            if (r[static_cast<std::size_t>(k)] >= near) ++full;
        if (full < std::max(1, w - 2)) return false;
        // Only solid ink counts beside and beyond: a blurred tick's own edges are faint
        // ink, a curve running past is solid.
        int beside = 0;
        for (int k = 0; k < length; ++k) {
            for (int u : {m.u0 - 1, m.u1 + 1}) {
                const auto [pu, pv] = pixel(u, dir, k);
                if (view_.solid(pu, pv)) ++beside;
            }
        }
        if (beside * 4 > 2 * length) return false;
        int beyondRows = 0;
        for (int k = length; k <= length + 1; ++k) {
            bool any = false;
            for (int u = m.u0 - 1; u <= m.u1 + 1 && !any; ++u) {
                const auto [pu, pv] = pixel(u, dir, k);
                if (view_.solid(pu, pv)) any = true;
            }
            if (any) ++beyondRows;
        }
        return beyondRows < 2;
    }

    // Length classes: the commonest (outward, inward) pair and its near matches, then the
    // next among the rest, up to three classes of two or more marks each. Every class has
    // ink on the same sides of the axis as the first; a stray crossing rarely matches.
    std::vector<Class> classify(std::vector<Mark>& marks, const std::vector<std::size_t>& pool) {
        std::vector<Class> classes;
        std::vector<bool> used(marks.size(), false);
        while (classes.size() < 3) {
            std::size_t bestI = 0;
            int bestCount = 0;
            for (std::size_t i : pool) {
                if (used[i]) continue;
                const Class c{marks[i].out, marks[i].in, 0};
                int count = 0;
                for (std::size_t j : pool)
                    if (!used[j] && Matches(marks[j], c)) ++count;
                const bool better = count > bestCount || (count == bestCount && count > 0 &&
                                                          marks[i].out + marks[i].in >
                                                              marks[bestI].out + marks[bestI].in);
                if (better) {
                    bestCount = count;
                    bestI = i;
                }
            }
            if (bestCount < 2) break;
            const Class centreClass{marks[bestI].out, marks[bestI].in, 0};
            std::vector<int> outs, ins;
            std::vector<std::size_t> members;
            for (std::size_t j : pool)
                if (!used[j] && Matches(marks[j], centreClass)) {
                    members.push_back(j);
                    outs.push_back(marks[j].out);
                    ins.push_back(marks[j].in);
                }
            for (std::size_t j : members) used[j] = true;
            std::nth_element(outs.begin(),
                             outs.begin() + static_cast<std::ptrdiff_t>(outs.size() / 2),
                             outs.end());
            std::nth_element(ins.begin(), ins.begin() + static_cast<std::ptrdiff_t>(ins.size() / 2),
                             ins.end());
            Class c{outs[outs.size() / 2], ins[ins.size() / 2], static_cast<int>(members.size())};
            if (!classes.empty()) {
                const Class& f = classes.front();
                if ((c.out > 0) != (f.out > 0) || (c.in > 0) != (f.in > 0)) continue;
            }
            for (std::size_t j : members) marks[j].cls = static_cast<int>(classes.size());
            classes.push_back(c);
        }
        return classes;
    }

    int nearGrid(const Mark& m) const {
        const double reachU = 0.5 * (m.u1 - m.u0) + 2;
        for (std::size_t i = 0; i < s_.grid.size(); ++i)
            if (std::abs(s_.grid[i] - m.centre()) <= reachU) return static_cast<int>(i);
        return -1;
    }

    int nearSide(const Mark& m) const {
        for (std::size_t i = 0; i < s_.sides.size(); ++i) {
            const auto [u, hw] = s_.sides[i];
            if (m.u1 >= u - hw - 2 && m.u0 <= u + hw + 2) return static_cast<int>(i);
        }
        return -1;
    }

    // The darkness-weighted centre of the mark across the axis, from the rows of its part
    // toward dir clear of the line's edge and of the tip, taken back to where it meets the
    // line.
    bool accumulate(const Mark& m, int dir, int length, double& sw, double& swu) const {
        const int kFrom = length >= 4 ? 1 : 0;
        const int kTo = std::min(length >= 4 ? length - 2 : length - 1, kFrom + 11);
        const double uc = m.centre();
        int lo, hi;
        lineRows(uc, lo, hi);
        for (int k = kFrom; k <= kTo; ++k) {
            const int v = (dir > 0 ? hi + 1 : lo - 1) + dir * k;
            const double shift = -line_.b * (v - line_.at(uc));
            const int a = static_cast<int>(std::floor(m.u0 - 1 + shift));
            const int b = static_cast<int>(std::ceil(m.u1 + 1 + shift));
            for (int u = a; u <= b; ++u) {
                const double w = view_.dark(u, v);
                sw += w;
                swu += w * (u - shift);
            }
        }
        return sw > 0;
    }

    double centreOf(const Mark& m, int dir, int length) const {
        double sw = 0, swu = 0;
        if (length > 0 && accumulate(m, dir, length, sw, swu)) return swu / sw;
        return m.centre();
    }

    double centre(const Mark& m) const {
        double sw = 0, swu = 0;
        if (m.out > 0 && m.out < s_.reachMax) accumulate(m, -s_.inward, m.out, sw, swu);
        if (m.in > 0) accumulate(m, s_.inward, std::min(m.in, 12), sw, swu);
        return sw > 0 ? swu / sw : m.centre();
    }

    const AxisScan& s_;
    const View& view_;
    const Line& line_;
};

}  // namespace

int InkThreshold(const Image& picture) { return MeasureLevels(picture).threshold; }

FoundFrame FindFrame(const Image& picture) {
    FoundFrame f;
    if (picture.empty()) {
        f.problem = FoundFrame::Problem::EmptyPicture;
        return f;
    }
    const Levels lv = MeasureLevels(picture);
    InkMask mask;
    mask.build(picture, lv.threshold);
    if (mask.count() < 16) {
        f.problem = FoundFrame::Problem::NoInk;
        return f;
    }
    const int w = picture.width(), h = picture.height();
    const int minLength = std::max(20, std::min(w, h) / 10);
    if (std::min(w, h) < minLength) {
        f.problem = FoundFrame::Problem::NoLines;
        return f;
    }

    const int floor = std::max(2, (lv.paper - lv.threshold) / 4);
    const View plain{&mask, &picture, false, lv.paper, floor, lv.paper - lv.threshold};
    const View turned{&mask, &picture, true, lv.paper, floor, lv.paper - lv.threshold};
    std::vector<Line> hs, vs;
    {
        const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        PieceStore rows(pixels), columns(pixels);
        CollectPieces(mask, rows, columns);
        if (rows.pieces().empty() && columns.pieces().empty()) {
            f.problem = FoundFrame::Problem::NoLines;
            return f;
        }
        Projection ph(w, h), pv(h, w);
        const double angle = SearchTilt(rows.pieces(), columns.pieces(), ph, pv);
        const double t = std::tan(angle);
        ph.fill(rows.pieces(), t);
        pv.fill(columns.pieces(), -t);
        hs = FindLines(plain, ph, t, minLength);
        vs = FindLines(turned, pv, -t, minLength);
    }
    if (hs.empty() || vs.empty()) {
        f.problem = FoundFrame::Problem::NoLines;
        return f;
    }
    const Corner corner = FindCorner(hs, vs, minLength);
    if (!corner.found) {
        f.problem = FoundFrame::Problem::NoFrame;
        return f;
    }
    Sides sides;
    sides.bottom = hs[corner.h];
    sides.left = vs[corner.v];
    const Point bl = Cross(sides.bottom, sides.left);
    const double shorter = std::min(sides.bottom.length(), sides.left.length());
    const double tol = std::max(8.0, 0.03 * shorter);
    const double ext = std::max(12.0, 0.08 * shorter);

    // A top line closes the box where the left line's top end meets it and it runs to
    // about where the bottom line ends, measured across the slant.
    const double slant = -sides.left.b;
    const double rightX = sides.bottom.u1, rightY = sides.bottom.at(rightX);
    double bestTop = 0;
    for (std::size_t i = 0; i < hs.size(); ++i) {
        if (i == corner.h) continue;
        const Line& c = hs[i];
        const Point p = Cross(c, sides.left);
        if (p.y > bl.y - minLength) continue;
        if (sides.left.u0 < p.y - ext || sides.left.u0 > p.y + tol) continue;
        if (c.u0 < p.x - ext || c.u0 > p.x + tol) continue;
        const double endX = rightX - slant * (c.at(rightX) - rightY);
        if (std::abs(c.u1 - endX) > ext) continue;
        const double miss = std::abs(sides.left.u0 - p.y);
        if (!sides.topDrawn || miss < bestTop) {
            bestTop = miss;
            sides.top = c;
            sides.topDrawn = true;
        }
    }
    // A right line closes it where the bottom line ends, from the bottom up to the top line
    // or, without one, to the height of the left line's top end.
    Line topLevel = sides.top;
    if (!sides.topDrawn) {
        topLevel.b = sides.bottom.b;
        topLevel.a = sides.left.u0 - sides.bottom.b * sides.left.at(sides.left.u0);
    }
    double bestRight = 0;
    for (std::size_t j = 0; j < vs.size(); ++j) {
        if (j == corner.v) continue;
        const Line& c = vs[j];
        const Point p = Cross(sides.bottom, c);
        if (p.x < bl.x + minLength) continue;
        if (sides.bottom.u1 < p.x - tol || sides.bottom.u1 > p.x + ext) continue;
        if (c.u1 < p.y - tol || c.u1 > p.y + ext) continue;
        if (std::abs(c.u0 - Cross(topLevel, c).y) > ext) continue;
        const double miss = std::abs(sides.bottom.u1 - p.x);
        if (!sides.rightDrawn || miss < bestRight) {
            bestRight = miss;
            sides.right = c;
            sides.rightDrawn = true;
        }
    }

    // The slant from the drawn sides, the longer weighing more.
    double sw = 0, swt = 0;
    auto addTilt = [&](const Line& l, bool vertical) {
        const double wgt = static_cast<double>(l.length()) * l.length();
        sw += wgt;
        swt += wgt * LineTilt(l, vertical);
    };
    addTilt(sides.bottom, false);
    addTilt(sides.left, true);
    if (sides.topDrawn) addTilt(sides.top, false);
    if (sides.rightDrawn) addTilt(sides.right, true);
    f.tiltDegrees = swt / sw;
    const double t = std::tan(f.tiltDegrees * kPi / 180);

    // A side not drawn runs through where the drawn lines end, at the frame's slant.
    if (!sides.topDrawn) {
        const double y = LineEnd(turned, sides.left, false);
        const double x = sides.left.at(y);
        sides.top.b = t;
        sides.top.a = y - t * x;
    }
    if (!sides.rightDrawn) {
        const double x = LineEnd(plain, sides.bottom, true);
        const double y = sides.bottom.at(x);
        sides.right.b = -t;
        sides.right.a = x + t * y;
    }
    const Point corners[4] = {Cross(sides.bottom, sides.left), Cross(sides.bottom, sides.right),
                              Cross(sides.top, sides.left), Cross(sides.top, sides.right)};
    double xm = 0, ym = 0;
    for (const Point& p : corners) {
        xm += 0.25 * p.x;
        ym += 0.25 * p.y;
    }
    if (corners[1].x - corners[0].x < minLength || corners[0].y - corners[2].y < minLength) {
        f.problem = FoundFrame::Problem::NoFrame;
        return f;
    }
    f.problem = FoundFrame::Problem::None;
    f.left = {true, sides.left.at(ym), sides.left.width, {}};
    f.bottom = {true, sides.bottom.at(xm), sides.bottom.width, {}};
    f.top = {sides.topDrawn, sides.top.at(xm), sides.topDrawn ? sides.top.width : 0, {}};
    f.right = {sides.rightDrawn, sides.right.at(ym), sides.rightDrawn ? sides.right.width : 0, {}};

    // Grid, inside the sides' own widths.
    const Shear sh{t};
    const double leftP = sh.xp(f.left.position, ym) + 0.5 * f.left.width + 2;
    const double rightP = sh.xp(f.right.position, ym) - 0.5 * f.right.width - 2;
    const double topP = sh.yp(xm, f.top.position) + 0.5 * f.top.width + 2;
    const double bottomP = sh.yp(xm, f.bottom.position) - 0.5 * f.bottom.width - 2;
    FindGrid(mask, sh, leftP, rightP, topP, bottomP, corners, xm, ym, f.gridColumns, f.gridRows);

    // Ticks along each drawn side.
    const double frameW = corners[1].x - corners[0].x;
    const double frameH = corners[0].y - corners[2].y;
    auto scanSide = [&](const View& view, const Line& line, int inward, const Line& firstSide,
                        bool firstDrawn, const Line& lastSide, bool lastDrawn, bool vertical) {
        AxisScan s;
        s.view = &view;
        s.line = &line;
        s.inward = inward;
        const double span = vertical ? frameW : frameH;
        s.reachMax = std::clamp(static_cast<int>(span / 5), 16, 150);
        // Where the perpendicular sides meet this line, along it.
        auto meet = [&](const Line& side) {
            const Point p = vertical ? Cross(side, line) : Cross(line, side);
            return vertical ? p.y : p.x;
        };
        const double a = meet(firstSide), b = meet(lastSide);
        const double ha = firstDrawn ? 0.5 * firstSide.width : 0;
        const double hb = lastDrawn ? 0.5 * lastSide.width : 0;
        s.uBegin = std::max(line.u0, static_cast<int>(std::floor(a - ha)) - 1);
        s.uEnd = std::min(line.u1, static_cast<int>(std::ceil(b + hb)) + 1);
        if (firstDrawn) s.sides.emplace_back(a, ha);
        if (lastDrawn) s.sides.emplace_back(b, hb);
        // Grid positions are given at the frame's middle; carried to this line along the
        // frame's slant.
        for (double g : vertical ? f.gridRows : f.gridColumns) {
            if (vertical) {
                const double x = line.at(g);
                s.grid.push_back(g + t * (x - xm));
            } else {
                const double y = line.at(g);
                s.grid.push_back(g - t * (y - ym));
            }
        }
        return TickFinder(s).run();
    };
    f.bottom.ticks =
        scanSide(plain, sides.bottom, -1, sides.left, true, sides.right, sides.rightDrawn, false);
    f.left.ticks =
        scanSide(turned, sides.left, 1, sides.top, sides.topDrawn, sides.bottom, true, true);
    if (sides.topDrawn)
        f.top.ticks =
            scanSide(plain, sides.top, 1, sides.left, true, sides.right, sides.rightDrawn, false);
    if (sides.rightDrawn)
        f.right.ticks =
            scanSide(turned, sides.right, -1, sides.top, sides.topDrawn, sides.bottom, true, true);
    return f;
}

}  // namespace vq

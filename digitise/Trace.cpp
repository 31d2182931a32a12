#include "digitise/Trace.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include "common/Messages.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vq {

namespace {

// The rows and columns of the area that lie within the picture; an area wholly outside
// keeps its left column with no columns to read.
ScanRegion WithinPicture(const Image& img, const ScanRegion& area) {
    ScanRegion r;
    r.xmin = std::max(area.xmin, 0);
    r.xmax = std::max(r.xmin, std::min(area.xmax, img.width()));
    r.ymin = std::max(area.ymin, 0);
    r.ymax = std::max(r.ymin, std::min(area.ymax, img.height()));
    return r;
}

// The finished runs in the order they end, with the caps applied, sorted into columns
// at the end. Both collectors end each column's runs from the top down, so the sort
// keeps that order.
class RunStore {
public:
    explicit RunStore(int columns) : count_(static_cast<std::size_t>(columns), 0) {}

    void add(int column, int top, int bottom, double weight, double moment) {
        int& n = count_[static_cast<std::size_t>(column)];
        if (n >= kMaxRunsPerColumn) return;
        if (ended_.size() >= kMaxTraceRuns) throw std::runtime_error(msg::kTraceTooManyRuns);
        ++n;
        ended_.push_back(
            {column, TraceRun{top, bottom, static_cast<float>(weight), static_cast<float>(moment)}});
    }

    void finish(const ScanRegion& area, ColumnRuns& out) {
        out.area = area;
        out.first.assign(count_.size() + 1, 0);
        for (std::size_t c = 0; c < count_.size(); ++c)
            out.first[c + 1] = out.first[c] + static_cast<std::uint32_t>(count_[c]);
        out.runs.resize(ended_.size());
        std::vector<std::uint32_t> next(out.first.begin(), out.first.end() - 1);
        for (const Ended& e : ended_) out.runs[next[static_cast<std::size_t>(e.column)]++] = e.run;
    }

private:
    struct Ended {
        int column;
        TraceRun run;
    };
    std::vector<int> count_;
    std::vector<Ended> ended_;
};

// The run open in one column while its rows are read, and the rule that opens, extends
// and ends it: the same rule as the first-run scan's, applied to every run.
struct OpenRun {
    int top = -1;  // -1: none open
    double weight = 0;
    double moment = 0;
};

class RunRule {
public:
    RunRule(const RunMatcher& m, double tolerance)
        : m_(m), limit_(std::min(tolerance, 442.0)) {}

    void pixel(OpenRun& run, RunStore& store, int column, int y, const std::uint8_t* p) const {
        const std::uint32_t d2 = m_.distanceSquared(p);
        if (run.top >= 0) {
            if (d2 >= m_.endFrom()) {
                end(run, store, column, y);
            } else {
                const double w = closeness(d2);
                run.weight += w;
                run.moment += w * (y - run.top);
            }
        } else if (d2 < m_.startBelow()) {
            run.top = y;
            run.weight = closeness(d2);
            run.moment = 0;
        }
    }

    static void end(OpenRun& run, RunStore& store, int column, int y) {
        store.add(column, run.top, y, run.weight, run.moment);
        run.top = -1;
    }

private:
    // The tolerance less the distance; past 442 every colour is closer than the
    // tolerance, and the weights stay finite whatever the tolerance.
    double closeness(std::uint32_t d2) const { return limit_ - std::sqrt(static_cast<double>(d2)); }

    const RunMatcher& m_;
    double limit_;
};

}  // namespace

void CollectRunsReference(const Image& img, int red, int green, int blue, double tolerance,
                          const ScanRegion& area, ColumnRuns& out) {
    const RunMatcher matcher(red, green, blue, tolerance);
    const ScanRegion a = WithinPicture(img, area);
    const int columns = a.xmax - a.xmin;
    RunStore store(columns);
    const RunRule rule(matcher, tolerance);
    for (int i = 0; i < columns; ++i) {
        OpenRun run;
        for (int y = a.ymin; y < a.ymax; ++y)
            rule.pixel(run, store, i, y, img.row(y) + 3 * static_cast<std::size_t>(a.xmin + i));
        if (run.top >= 0) RunRule::end(run, store, i, a.ymax);
    }
    store.finish(a, out);
}

void CollectRuns(const Image& img, int red, int green, int blue, double tolerance,
                 const ScanRegion& area, ColumnRuns& out, const std::function<void()>& pump) {
    const RunMatcher matcher(red, green, blue, tolerance);
    const ScanRegion a = WithinPicture(img, area);
    const int columns = a.xmax - a.xmin;
    RunStore store(columns);
    if (columns == 0 || a.ymax == a.ymin || matcher.startBelow() == 0) {
        // Nothing to read, or no pixel close enough to start a run.
        store.finish(a, out);
        return;
    }
    const RunRule rule(matcher, tolerance);
    std::vector<OpenRun> open(static_cast<std::size_t>(columns));
    // Whether a run is open, one byte per column (with room for an 8-byte read past the
    // last), so a stretch of paper with no run open is passed over at once.
    std::vector<std::uint8_t> isOpen(static_cast<std::size_t>(columns) + 8, 0);

    // A pixel with one component at least `far` away from the colour's is surely beyond
    // the tolerance: its squared distance is at least far^2 >= endFrom.
    int far = 0;
    while (static_cast<std::uint32_t>(far * far) < matcher.endFrom()) ++far;
    const int rowsPerPump = std::max(1, (1 << 18) / columns);
#if defined(__SSE2__)
    // The colour's components in the order of the bytes of three loads one byte apart.
    const std::uint8_t colour[3] = {static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green),
                                    static_cast<std::uint8_t>(red)};
    alignas(16) std::uint8_t pattern[3][16];
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 16; ++j) pattern[k][j] = colour[(j + k) % 3];
    const __m128i c0 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern[0]));
    const __m128i c1 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern[1]));
    const __m128i c2 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern[2]));
    const __m128i near = _mm_set1_epi8(static_cast<char>(std::min(far, 256) - 1));
    auto distance = [](__m128i v, __m128i c) {
        return _mm_or_si128(_mm_subs_epu8(v, c), _mm_subs_epu8(c, v));
    };
#endif

    for (int y = a.ymin; y < a.ymax; ++y) {
        if (pump && (y - a.ymin) % rowsPerPump == 0) pump();
        const std::uint8_t* row = img.row(y) + 3 * static_cast<std::size_t>(a.xmin);
        auto exact = [&](int i) {
            OpenRun& run = open[static_cast<std::size_t>(i)];
            rule.pixel(run, store, i, y, row + 3 * static_cast<std::size_t>(i));
            isOpen[static_cast<std::size_t>(i)] = run.top >= 0;
        };
        int i = 0;
#if defined(__SSE2__)
        if (far <= 255) {
            // Five pixels at a time: three loads one byte apart put the largest of each
            // pixel's three component distances at the pixel's first byte. The loads
            // reach two bytes past the fifth pixel, so a sixth must follow it.
            for (; i + 6 <= columns; i += 5) {
                const std::uint8_t* p = row + 3 * static_cast<std::size_t>(i);
                const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
                const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
                const __m128i most = _mm_max_epu8(distance(v0, c0),
                                                  _mm_max_epu8(distance(v1, c1), distance(v2, c2)));
                const int close = _mm_movemask_epi8(
                                      _mm_cmpeq_epi8(_mm_subs_epu8(most, near), _mm_setzero_si128())) &
                                  0x1249;
                std::uint64_t opened;
                std::memcpy(&opened, isOpen.data() + i, sizeof opened);
                opened &= 0xFFFFFFFFFFull;
                if (close == 0 && opened == 0) continue;
                for (int k = 0; k < 5; ++k) {
                    if (close & (1 << (3 * k))) {
                        exact(i + k);
                    } else if (isOpen[static_cast<std::size_t>(i + k)]) {
                        RunRule::end(open[static_cast<std::size_t>(i + k)], store, i + k, y);
                        isOpen[static_cast<std::size_t>(i + k)] = 0;
                    }
                }
            }
        }
#endif
        for (; i < columns; ++i) exact(i);
    }
    for (int i = 0; i < columns; ++i)
        if (open[static_cast<std::size_t>(i)].top >= 0)
            RunRule::end(open[static_cast<std::size_t>(i)], store, i, a.ymax);
    store.finish(a, out);
}

TraceLimits TraceLimitsFor(const ScanRegion& region) {
    // Three quarters of the region: the frame and the grid run from edge to edge, a
    // curve seldom keeps to one row that far. Small regions have no ruled lines.
    const long long w = static_cast<long long>(region.xmax) - region.xmin;
    const long long h = static_cast<long long>(region.ymax) - region.ymin;
    TraceLimits limits;
    limits.lineLength = static_cast<int>(std::clamp(w * 3 / 4, 32LL, static_cast<long long>(INT_MAX)));
    limits.columnLength = static_cast<int>(std::clamp(h * 3 / 4, 32LL, static_cast<long long>(INT_MAX)));
    return limits;
}

namespace {

// Gaps of up to this many columns keep a ruled line going, and runs this many columns
// apart may still link into one piece (thin lines lose pixels to JPEG noise).
constexpr int kLineGap = 3;
constexpr int kLinkColumns = 3;
// Runs of one column at most this many rows apart belong together.
constexpr int kLinkRows = 2;
// Pieces covering fewer columns are specks.
constexpr int kMinPieceColumns = 3;
// The most pieces the chain is chosen from (the largest), and the most candidates per
// column the choice weighs; both only bound the work on pictures of noise.
constexpr std::size_t kMaxPieces = 4096;
constexpr std::size_t kMaxCandidates = 16;

class Pieces {
public:
    explicit Pieces(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0u); }
    std::uint32_t find(std::uint32_t i) {
        while (parent_[i] != i) {
            parent_[i] = parent_[parent_[i]];
            i = parent_[i];
        }
        return i;
    }
    void join(std::uint32_t a, std::uint32_t b) {
        a = find(a);
        b = find(b);
        if (a != b) parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<std::uint32_t> parent_;
};

enum class Kind : std::uint8_t { Plain, Ruled, Dropped };

// The stretches of rows matched over at least limits.lineLength columns. A run counts for
// its own rows and one row either side, so a thin line that drifts by a row across a
// levelled picture still keeps one row for its whole length.
class RuledRows {
public:
    RuledRows(const ColumnRuns& runs, int lineLength) : ymin_(runs.area.ymin) {
        const int h = runs.area.ymax - runs.area.ymin;
        const int columns = runs.columns();
        rowFirst_.assign(static_cast<std::size_t>(h) + 1, 0);
        if (lineLength > columns || h == 0) return;
        std::vector<int> start(static_cast<std::size_t>(h), 0);
        std::vector<int> last(static_cast<std::size_t>(h), INT_MIN / 2);
        auto close = [&](int k) {
            const std::size_t u = static_cast<std::size_t>(k);
            if (last[u] - start[u] + 1 >= lineLength) found_.push_back({k, start[u], last[u]});
        };
        for (int c = 0; c < columns; ++c) {
            const int x = runs.area.xmin + c;
            for (const TraceRun* r = runs.begin(x); r != runs.end(x); ++r) {
                const int from = std::max(r->top - 1, runs.area.ymin) - ymin_;
                const int to = std::min(r->bottom + 1, runs.area.ymax) - ymin_;
                for (int k = from; k < to; ++k) {
                    const std::size_t u = static_cast<std::size_t>(k);
                    if (last[u] < c - 1 - kLineGap) {
                        close(k);
                        start[u] = c;
                    }
                    last[u] = c;
                }
            }
        }
        for (int k = 0; k < h; ++k) close(k);
        std::sort(found_.begin(), found_.end(), [](const Stretch& a, const Stretch& b) {
            return a.row != b.row ? a.row < b.row : a.from < b.from;
        });
        for (const Stretch& s : found_) ++rowFirst_[static_cast<std::size_t>(s.row) + 1];
        for (int k = 0; k < h; ++k)
            rowFirst_[static_cast<std::size_t>(k) + 1] += rowFirst_[static_cast<std::size_t>(k)];
    }

    bool any() const { return !found_.empty(); }

    // Whether every row of the run in column c (an area column index) lies on a ruled line.
    bool covers(const TraceRun& r, int c) const {
        for (int y = r.top; y < r.bottom; ++y) {
            const std::size_t k = static_cast<std::size_t>(y - ymin_);
            bool on = false;
            for (std::uint32_t i = rowFirst_[k]; i < rowFirst_[k + 1] && !on; ++i)
                on = found_[i].from <= c && c <= found_[i].to;
            if (!on) return false;
        }
        return true;
    }

private:
    struct Stretch {
        int row, from, to;  // area row index, area column indices
    };
    int ymin_;
    std::vector<Stretch> found_;
    std::vector<std::uint32_t> rowFirst_;
};

struct PieceInfo {
    int cover = 0;  // columns with a run of the piece
    int first = -1, last = -1;
    int firstTop = 0, firstBottom = 0;  // the rows the piece spans in its first column
    int lastTop = 0, lastBottom = 0;    // and in its last
    bool ruled = false;
    double worth = 0;
    double best = 0;  // the worth of the best chain ending with this piece
    int before = -1;  // the piece before it in that chain
    bool chosen = false;
};

// What one join of the chain costs: half the rows by which the ends miss each other
// beyond two rows per column between them.
double JoinCost(const PieceInfo& p, const PieceInfo& q) {
    const long long rows = std::max({0LL, static_cast<long long>(q.firstTop) - p.lastBottom,
                                     static_cast<long long>(p.lastTop) - q.firstBottom});
    const long long allowed = 2LL * std::max(1, q.first - p.last);
    return 0.5 * static_cast<double>(std::max(0LL, rows - allowed));
}

struct Candidate {
    int top = 0, bottom = 0;
    double weight = 0, moment = 0;  // moment about top
    double centre() const { return top + 0.5 + moment / weight; }
    double cost = 0;
    int back = -1;
};

}  // namespace

CurveTrace TraceCurve(const ColumnRuns& runs, const TraceLimits& limits) {
    const int columns = runs.columns();
    CurveTrace trace;
    trace.xmin = runs.area.xmin;
    trace.columns.assign(static_cast<std::size_t>(columns), TracedColumn{});
    const std::size_t n = runs.runs.size();
    if (n == 0) return trace;

    // 1. Vertical ruled lines, and runs on horizontal ones.
    std::vector<Kind> kind(n, Kind::Plain);
    const RuledRows ruled(runs, limits.lineLength);
    for (int c = 0; c < columns; ++c) {
        for (std::uint32_t i = runs.first[static_cast<std::size_t>(c)];
             i < runs.first[static_cast<std::size_t>(c) + 1]; ++i) {
            const TraceRun& r = runs.runs[i];
            if (r.bottom - r.top >= limits.columnLength)
                kind[i] = Kind::Dropped;
            else if (ruled.any() && ruled.covers(r, c))
                kind[i] = Kind::Ruled;
        }
    }

    // 2. Pieces.
    Pieces pieces(n);
    auto linkable = [&](std::uint32_t a, std::uint32_t b) {
        return kind[a] != Kind::Dropped && kind[a] == kind[b];
    };
    for (int c = 0; c < columns; ++c) {
        const std::uint32_t a0 = runs.first[static_cast<std::size_t>(c)];
        const std::uint32_t a1 = runs.first[static_cast<std::size_t>(c) + 1];
        for (std::uint32_t i = a0; i + 1 < a1; ++i)
            if (runs.runs[i + 1].top - runs.runs[i].bottom <= kLinkRows && linkable(i, i + 1))
                pieces.join(i, i + 1);
        for (int k = 1; k <= kLinkColumns && c + k < columns; ++k) {
            const int slack = k - 1;
            std::uint32_t j = runs.first[static_cast<std::size_t>(c + k)];
            const std::uint32_t b1 = runs.first[static_cast<std::size_t>(c + k) + 1];
            for (std::uint32_t i = a0; i < a1; ++i) {
                const TraceRun& a = runs.runs[i];
                // The runs of the other column that end above this run's reach never
                // reach the runs further down either.
                while (j < b1 && runs.runs[j].bottom + slack < a.top) ++j;
                for (std::uint32_t m = j; m < b1 && runs.runs[m].top <= a.bottom + slack; ++m)
                    if (linkable(i, m)) pieces.join(i, m);
            }
        }
    }

    // 3. The chain of pieces.
    std::vector<int> pieceOf(n, -1);
    std::vector<PieceInfo> info;
    {
        std::vector<int> idOfRoot(n, -1);
        for (int c = 0; c < columns; ++c) {
            for (std::uint32_t i = runs.first[static_cast<std::size_t>(c)];
                 i < runs.first[static_cast<std::size_t>(c) + 1]; ++i) {
                if (kind[i] == Kind::Dropped) continue;
                const std::uint32_t root = pieces.find(i);
                int& id = idOfRoot[root];
                if (id < 0) {
                    id = static_cast<int>(info.size());
                    info.emplace_back();
                    info.back().ruled = kind[i] == Kind::Ruled;
                }
                pieceOf[i] = id;
                PieceInfo& p = info[static_cast<std::size_t>(id)];
                const TraceRun& r = runs.runs[i];
                if (p.last != c) {
                    ++p.cover;
                    if (p.first < 0) {
                        p.first = c;
                        p.firstTop = r.top;
                        p.firstBottom = r.bottom;
                    }
                    p.last = c;
                    p.lastTop = r.top;
                    p.lastBottom = r.bottom;
                } else {
                    p.lastBottom = r.bottom;
                    if (p.first == c) p.firstBottom = r.bottom;
                }
            }
        }
    }
    std::vector<int> order;
    for (std::size_t id = 0; id < info.size(); ++id) {
        PieceInfo& p = info[id];
        if (p.cover < kMinPieceColumns) continue;
        p.worth = p.ruled ? p.cover / 4.0 : p.cover;
        order.push_back(static_cast<int>(id));
    }
    if (order.size() > kMaxPieces) {
        std::nth_element(order.begin(), order.begin() + kMaxPieces, order.end(), [&](int a, int b) {
            const double wa = info[static_cast<std::size_t>(a)].worth;
            const double wb = info[static_cast<std::size_t>(b)].worth;
            return wa != wb ? wa > wb : a < b;
        });
        order.resize(kMaxPieces);
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const PieceInfo& p = info[static_cast<std::size_t>(a)];
        const PieceInfo& q = info[static_cast<std::size_t>(b)];
        return p.first != q.first ? p.first < q.first : a < b;
    });
    int bestEnd = -1;
    for (std::size_t k = 0; k < order.size(); ++k) {
        PieceInfo& q = info[static_cast<std::size_t>(order[k])];
        q.best = q.worth;
        for (std::size_t m = 0; m < k; ++m) {
            const PieceInfo& p = info[static_cast<std::size_t>(order[m])];
            // Overlapping by at most two columns, and reaching further right.
            if (p.last > q.first + 1 || q.last <= p.last) continue;
            const double value = p.best - JoinCost(p, q) + q.worth;
            if (value > q.best) {
                q.best = value;
                q.before = order[m];
            }
        }
        if (bestEnd < 0 || q.best > info[static_cast<std::size_t>(bestEnd)].best) bestEnd = order[k];
    }
    for (int id = bestEnd; id >= 0; id = info[static_cast<std::size_t>(id)].before)
        info[static_cast<std::size_t>(id)].chosen = true;

    // 4. One run per column by continuity.
    std::vector<Candidate> cand;
    std::vector<std::uint32_t> candFirst(static_cast<std::size_t>(columns) + 1, 0);
    for (int c = 0; c < columns; ++c) {
        candFirst[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(cand.size());
        std::size_t taken = 0;
        for (std::uint32_t i = runs.first[static_cast<std::size_t>(c)];
             i < runs.first[static_cast<std::size_t>(c) + 1] && taken < kMaxCandidates; ++i) {
            const int id = pieceOf[i];
            if (id < 0 || !info[static_cast<std::size_t>(id)].chosen) continue;
            const TraceRun& r = runs.runs[i];
            Candidate g;
            g.top = r.top;
            g.bottom = r.bottom;
            g.weight = r.weight;
            g.moment = r.moment;
            cand.push_back(g);
            ++taken;
        }
    }
    candFirst[static_cast<std::size_t>(columns)] = static_cast<std::uint32_t>(cand.size());

    int before = -1;  // the last column with candidates
    for (int c = 0; c < columns; ++c) {
        const std::uint32_t b0 = candFirst[static_cast<std::size_t>(c)];
        const std::uint32_t b1 = candFirst[static_cast<std::size_t>(c) + 1];
        if (b0 == b1) continue;
        if (before >= 0) {
            const std::uint32_t a0 = candFirst[static_cast<std::size_t>(before)];
            const std::uint32_t a1 = candFirst[static_cast<std::size_t>(before) + 1];
            const int between = c - before - 1;
            for (std::uint32_t j = b0; j < b1; ++j) {
                Candidate& b = cand[j];
                for (std::uint32_t i = a0; i < a1; ++i) {
                    const Candidate& a = cand[i];
                    const double gap = static_cast<double>(
                        std::max({0, b.top - a.bottom - between, a.top - b.bottom - between}));
                    const double shift = b.centre() - a.centre();
                    const double cost = a.cost + gap * gap + shift * shift / 64.0;
                    if (b.back < 0 || cost < b.cost) {
                        b.cost = cost;
                        b.back = static_cast<int>(i);
                    }
                }
            }
        }
        before = c;
    }
    if (before < 0) return trace;
    int at = -1;
    for (std::uint32_t j = candFirst[static_cast<std::size_t>(before)];
         j < candFirst[static_cast<std::size_t>(before) + 1]; ++j)
        if (at < 0 || cand[j].cost < cand[static_cast<std::size_t>(at)].cost) at = static_cast<int>(j);
    // Back from the last column; the columns are found from the candidates' places.
    int c = before;
    while (at >= 0) {
        const Candidate& g = cand[static_cast<std::size_t>(at)];
        while (candFirst[static_cast<std::size_t>(c)] > static_cast<std::uint32_t>(at)) --c;
        TracedColumn& t = trace.columns[static_cast<std::size_t>(c)];
        t.found = true;
        t.top = g.top;
        t.bottom = g.bottom;
        t.centre = g.centre();
        at = g.back;
    }
    return trace;
}

}  // namespace vq

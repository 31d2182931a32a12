#include "digitise/AutoSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "common/Messages.h"
#include "common/Numbers.h"
#include "digitise/AxisLabels.h"
#include "imaging/Luma.h"

namespace vq {
namespace {

using json = nlohmann::ordered_json;

constexpr double kPi = 3.14159265358979323846;

// Which side of the frame a strip lies beside.
enum class Side { Left, Right, Top, Bottom };

bool Horizontal(Side s) { return s == Side::Top || s == Side::Bottom; }

const FoundAxisLine& LineOf(const FoundFrame& f, Side s) {
    switch (s) {
        case Side::Left:
            return f.left;
        case Side::Right:
            return f.right;
        case Side::Top:
            return f.top;
        case Side::Bottom:
            return f.bottom;
    }
    return f.left;
}

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right, bottom one past
    bool Empty() const { return right <= left || bottom <= top; }
};

// The picture the labels are read from and the luma below which a pixel is ink.
struct InkMap {
    const Image& picture;
    int threshold;
    int Width() const { return picture.width(); }
    int Height() const { return picture.height(); }
};

// 2. The band beside a side that its labels sit in. Walking away from the axis line (past
// the ticks' outer ends), blank lines are skipped up to a limit, then lines with ink are
// taken until a gap of blank lines at least `gap` long: the axis title beyond it is left out.
Rect LabelBand(const InkMap& ink, const FoundFrame& frame, Side side) {
    const FoundAxisLine& line = LineOf(frame, side);
    const int fl = frame.Left(), fr = frame.Right(), ft = frame.Top(), fb = frame.Bottom();
    int reach = 0;
    for (const FoundTick& t : line.ticks) reach = std::max(reach, t.outward);
    const int half = line.width / 2 + 1;
    const int span = Horizontal(side) ? fr - fl : fb - ft;
    // Labels at the ends stand half a label past the frame: a tenth of the span either way.
    const int slack = std::max(8, span / 10);
    const int W = ink.Width(), H = ink.Height();
    // Lines run along the axis over [a0, a1); steps go outward from `start` by `dir`.
    int a0, a1, start, dir, limit;
    switch (side) {
        case Side::Bottom:
            a0 = fl - slack, a1 = fr + slack + 1, start = fb + half + reach, dir = 1, limit = H;
            break;
        case Side::Top:
            a0 = fl - slack, a1 = fr + slack + 1, start = ft - half - reach, dir = -1, limit = -1;
            break;
        case Side::Left:
            a0 = ft - slack, a1 = fb + slack + 1, start = fl - half - reach, dir = -1, limit = -1;
            break;
        default:
            a0 = ft - slack, a1 = fb + slack + 1, start = fr + half + reach, dir = 1, limit = W;
            break;
    }
    const int along = Horizontal(side) ? W : H;
    a0 = std::clamp(a0, 0, along);
    a1 = std::clamp(a1, 0, along);
    // Lines are judged over the frame's own span: beyond its ends stand the other axis's
    // labels (a Y label "0" beside the corner reaches below the X axis).
    const int c0 = std::max(a0, (Horizontal(side) ? fl : ft) + line.width),
              c1 = std::min(a1, (Horizontal(side) ? fr : fb) - line.width);
    // The ink of the zone the labels may lie in, specks set aside: out from the axis by a
    // third of its span (a label's width beside a Y axis, a turned label's length under an X
    // axis, with room to spare).
    const int depth = std::max(60, span / 3);
    TextBox zone;
    if (Horizontal(side))
        zone = {c0, dir > 0 ? start : start - depth, c1, dir > 0 ? start + depth : start + 1};
    else
        zone = {dir > 0 ? start : start - depth, c0, dir > 0 ? start + depth : start + 1, c1};
    const InkPatch patch = CleanInk(ink.picture, zone, ink.threshold);
    if (patch.on.empty()) return {};
    std::vector<bool> nearTick(static_cast<std::size_t>(std::max(
                                   0, Horizontal(side) ? patch.box.Width() : patch.box.Height())),
                               false);
    const int along0 = Horizontal(side) ? patch.box.left : patch.box.top;
    // Under or over an X axis only: beside a Y axis a label's minus sign lies on its tick's
    // row, and the band must keep it.
    for (const FoundTick& t : Horizontal(side) ? line.ticks : std::vector<FoundTick>{})
        for (int d = -2; d <= 2; ++d) {
            const long long at = std::llround(t.position) + d - along0;
            if (at >= 0 && at < static_cast<long long>(nearTick.size()))
                nearTick[static_cast<std::size_t>(at)] = true;
        }
    // A line with a pixel or two of ink is a scan's dust, not text.
    auto lineHasInk = [&](int k) {
        if (Horizontal(side) ? (k < patch.box.top || k >= patch.box.bottom)
                             : (k < patch.box.left || k >= patch.box.right))
            return false;
        // Ink in long runs along the line is the blurred edge of the axis itself, or a
        // ruling: only runs shorter than an eighth of the span count.
        int n = 0, run = 0;
        const int p0 = Horizontal(side) ? patch.box.left : patch.box.top;
        const int p1 = Horizontal(side) ? patch.box.right : patch.box.bottom;
        const int longest = std::max(8, span / 8);
        for (int a = p0; a <= p1; ++a) {
            bool on = a < p1 && (Horizontal(side) ? patch.At(a, k) : patch.At(k, a));
            // Nor, under or over an X axis, does ink within two pixels of a tick: the
            // ticks' ends, blurred or longer than they were measured, are no text.
            if (on && nearTick[static_cast<std::size_t>(a - p0)]) on = false;
            if (on) {
                ++run;
                continue;
            }
            if (run > 0 && run <= longest) n += run;
            run = 0;
            if (n >= 2) return true;
        }
        return false;
    };
    const int maxSkip = std::max(6, span / 25);
    int k = start;
    int skipped = 0;
    // Under or over the frame the first run of lines is one row of labels, and the axis
    // title stands at least half a label's height further out. Beside it, digits of labels
    // aligned on the right leave blank columns between them, so the gap must be wider.
    // A run of three lines or fewer is no text: the blurred ends of ticks, or dust.
    int firstRun = 0;
    for (;;) {
        while (k != limit && !lineHasInk(k) && skipped < maxSkip) k += dir, ++skipped;
        if (k == limit || skipped >= maxSkip) return {};
        firstRun = 0;
        for (int j = k; j != limit && lineHasInk(j); j += dir) ++firstRun;
        // Nor is a run whose ink stands in fewer than eight places along the axis: dust
        // beside the axis line, which the speck filter keeps for touching it.
        int places = 0;
        const int p0 = Horizontal(side) ? patch.box.left : patch.box.top;
        const int p1 = Horizontal(side) ? patch.box.right : patch.box.bottom;
        for (int a = p0; a < p1 && places < 8; ++a)
            for (int j = 0; j < firstRun; ++j) {
                const int line = k + dir * j;
                const bool inside = Horizontal(side)
                                        ? line >= patch.box.top && line < patch.box.bottom
                                        : line >= patch.box.left && line < patch.box.right;
                if (inside && !nearTick[static_cast<std::size_t>(a - p0)] &&
                    (Horizontal(side) ? patch.At(a, line) : patch.At(line, a))) {
                    ++places;
                    break;
                }
            }
        if (firstRun > 3 && places >= 8) break;
        k += dir * firstRun;
        skipped += firstRun;
    }
    const int first = k;
    int last = k;
    int blank = 0;
    const int gapMin = Horizontal(side) ? std::max(3, firstRun / 2) : std::max(4, span / 60);
    for (; k != limit; k += dir) {
        if (lineHasInk(k)) {
            last = k;
            blank = 0;
        } else if (++blank >= gapMin) {
            break;
        }
    }
    // Two lines more each way: the thinnest strokes of the labels' ends may be under the
    // count above.
    // Never back over the ticks, though.
    const int end = Horizontal(side) ? H : W;
    const int lo = dir > 0 ? std::max(start, first - 2) : std::max(0, last - 2);
    const int hi = dir > 0 ? std::min(end, last + 3) : std::min(start + 1, first + 3);
    Rect r;
    if (Horizontal(side))
        r = {a0, lo, a1, hi};
    else
        r = {lo, a0, hi, a1};
    return r;
}

// A label as read: its text, its box in the picture and where it points along the axis.
struct ReadLabel {
    std::string text;
    TextBox box;
    double anchor = 0;
};

// 4. Pairs labels with the ticks of their side. The position of a label along the axis is
// its centre; it faces the nearest tick when within half the ticks' usual spacing. Labels
// with no ticks found at all stand at their centres.
struct Paired {
    std::vector<AutoLabel> labels;
    std::vector<double> ticks;
    std::optional<AxisScale> scale;
    bool unreadEnd = false;  // digits beside the axis that are neither a label nor a scale
    int shared = 0;          // numbers dropped for facing a tick with another
};

double MedianSpacing(const std::vector<double>& p) {
    if (p.size() < 2) return 0;
    std::vector<double> d;
    for (std::size_t i = 1; i < p.size(); ++i) d.push_back(p[i] - p[i - 1]);
    std::nth_element(d.begin(), d.begin() + d.size() / 2, d.end());
    return d[d.size() / 2];
}

// A label's value. The reader takes a lone "1" in "1e-3" for an "l" and a "0" for an "O" now
// and then: in a text that has a digit already, those letters are read as the digits they
// stand for. A word is never made a number so: it has other letters too, and a number
// misread so still has to agree with the fit.
std::optional<TickValue> ReadNumber(const std::string& text) {
    if (auto v = ParseTickLabel(text)) return v;
    if (std::none_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::string mended = text;
    for (char& c : mended) {
        if (c == 'l' || c == 'I' || c == '|') c = '1';
        if (c == 'O' || c == 'o') c = '0';
    }
    return mended == text ? std::nullopt : ParseTickLabel(mended);
}

Paired Pair(const std::vector<ReadLabel>& read, const FoundAxisLine& line, bool alongX, double lo,
            double hi) {
    Paired out;
    for (const FoundTick& t : line.ticks) out.ticks.push_back(t.position);
    std::sort(out.ticks.begin(), out.ticks.end());
    // Major ticks carry the labels. Minor ticks stay in `ticks` for the spacing test.
    std::vector<double> major;
    for (const FoundTick& t : line.ticks)
        if (!t.minor || t.grid) major.push_back(t.position);
    std::sort(major.begin(), major.end());
    const double spacing = MedianSpacing(major);
    // The frame's ends are ticks too: the first and last labels often stand at the corners,
    // where the other axis's line is the mark.
    // A mark found within a few pixels of an end is that end seen through the corner's ink.
    for (double end : {lo, hi}) {
        std::erase_if(major, [&](double t) { return std::abs(t - end) <= 4; });
        std::erase_if(out.ticks, [&](double t) { return std::abs(t - end) <= 4; });
        const bool near = std::any_of(major.begin(), major.end(), [&](double t) {
            return std::abs(t - end) < std::max(3.0, spacing / 4);
        });
        if (!near) major.push_back(end);
    }
    std::sort(major.begin(), major.end());
    std::vector<double> all = out.ticks;
    all.insert(all.end(), major.begin(), major.end());
    std::sort(all.begin(), all.end());
    all.erase(
        std::unique(all.begin(), all.end(), [](double a, double b) { return std::abs(a - b) < 1; }),
        all.end());
    for (const ReadLabel& r : read) {
        AutoLabel l;
        l.text = r.text;
        l.box = r.box;
        const double centre = r.anchor;
        const double extent = alongX ? r.box.Width() : r.box.Height();
        if (const auto v = ReadNumber(r.text)) l.value = v->value;
        // The nearest mark of any length: a label stands centred on its tick within a pixel
        // or two, so the nearest one is its own even among minor ticks, and one further than a
        // third of the marks' spacing there is none.
        const auto it = std::min_element(all.begin(), all.end(), [&](double a, double b) {
            return std::abs(a - centre) < std::abs(b - centre);
        });
        double local = spacing > 0 ? spacing : extent;
        const std::size_t at = static_cast<std::size_t>(it - all.begin());
        if (at > 0) local = std::min(local, *it - all[at - 1]);
        if (at + 1 < all.size()) local = std::min(local, all[at + 1] - *it);
        const double limit = std::max(local * 0.7, 4.0);
        // Before the start of the axis (left of an X axis, under a Y axis) stand the other
        // axis's labels: not this axis's business.
        const bool before = alongX ? centre < lo - extent : centre > hi + extent;
        if (before) continue;
        if (centre < lo - extent || centre > hi + extent || std::abs(*it - centre) > limit / 2) {
            // Not facing a tick: the axis's multiplier or offset, or text that is no label.
            // Digits there that say no scale may be one misread, and the labels' values
            // would be off by it: the axis is left to a person.
            const bool past = centre < lo - extent || centre > hi + extent;
            if (auto s = ParseAxisScale(r.text)) {
                out.scale = s;
            } else if (!past && l.value) {
                // A label whose tick was not found: the others carry the fit.
            } else if (std::any_of(r.text.begin(), r.text.end(),
                                   [](char c) { return c >= '0' && c <= '9'; })) {
                out.unreadEnd = true;
            }
            continue;
        }
        l.tick = *it;
        out.labels.push_back(l);
    }
    // Two numbers facing one tick: a label cut in two, or a stray number beside it. Neither
    // is believed.
    std::vector<bool> shared(out.labels.size(), false);
    for (std::size_t i = 0; i < out.labels.size(); ++i)
        for (std::size_t j = 0; j < out.labels.size(); ++j)
            if (i != j && out.labels[i].tick == out.labels[j].tick && out.labels[i].value &&
                out.labels[j].value)
                shared[i] = true;
    for (std::size_t i = 0; i < out.labels.size(); ++i)
        if (shared[i]) out.labels[i].value.reset(), ++out.shared;
    return out;
}

std::string Fixed(double v, int decimals) {
    if (!std::isfinite(v)) return "";
    const double p = std::pow(10.0, decimals);
    double r = std::round(v * p) / p;
    if (r == 0) r = 0;  // no "-0"
    return FormatGeneral(r);
}

// Decimals enough that the text is within a ten-thousandth of the span of the exact value.
int DecimalsFor(double span) {
    if (!(span > 0) || !std::isfinite(span)) return 6;
    return std::clamp(static_cast<int>(std::ceil(4 - std::log10(span))), 0, 12);
}

std::string AxisName(bool x) { return x ? "X" : "Y"; }

// 5. One axis: the bands beside the sides given, read and paired; the side whose labels fit
// best is taken.
AutoAxis ReadAxis(TextReader& reader, const Image& picture, const InkMap& ink,
                  const FoundFrame& frame, std::initializer_list<Side> sides, bool x,
                  const std::function<void(int)>& step) {
    AutoAxis best;
    best.reason = msg::Format(msg::kAutoAxisNotRead, AxisName(x), msg::kAutoNoLabels);
    int bestKept = -1;
    for (Side side : sides) {
        const FoundAxisLine& line = LineOf(frame, side);
        // Labels stand beside a drawn side, or beside the open side's ticks; an undrawn side
        // with no ticks has none.
        if (!line.drawn && line.ticks.empty()) continue;
        const Rect band = LabelBand(ink, frame, side);
        if (step) step(0);
        if (band.Empty()) continue;
        std::vector<ReadLabel> read;
        for (BandLabel& l :
             ReadBandLabels(reader, picture, {band.left, band.top, band.right, band.bottom},
                            Horizontal(side), ink.threshold))
            read.push_back({std::move(l.text), l.box, l.anchor});
        const double lo = x ? frame.left.position : frame.top.position;
        const double hi = x ? frame.right.position : frame.bottom.position;
        Paired p = Pair(read, line, Horizontal(side), lo, hi);
        AutoAxis a;
        a.ticks = p.ticks;
        a.labels = p.labels;
        if (p.scale) a.scale = *p.scale;
        std::vector<LabelledTick> lt;
        std::vector<int> index;
        for (std::size_t i = 0; i < a.labels.size(); ++i) {
            const AutoLabel& l = a.labels[i];
            if (!l.value) continue;
            const auto v = ReadNumber(l.text);
            lt.push_back(
                {l.tick, l.value.value() * a.scale.factor + a.scale.offset, v && v->power});
            index.push_back(static_cast<int>(i));
        }
        for (std::size_t i = 0; i < lt.size(); ++i) a.labels[index[i]].value = lt[i].value;
        a.fit = FitAxis(lt, a.ticks, x);
        int kept = 0;
        if (a.fit) {
            a.found = true;
            a.kind = a.fit->kind;
            for (std::size_t i = 0; i < lt.size(); ++i)
                if (i < a.fit->kept.size() && a.fit->kept[i])
                    a.labels[index[i]].kept = true, ++kept;
            a.confident = a.fit->confident;
            // Checks beyond the fit, each leaving the axis to a person rather than risk a
            // value written wrong with confidence:
            std::string doubt;
            if (a.confident && p.unreadEnd) {
                // text beside the axis that may scale it but could not be read as a scale;
                doubt = msg::kAutoUnreadScale;
            } else if (a.confident && kept * 2 <= static_cast<int>(lt.size())) {
                // most numbers read disagreeing with the fit: the fit is the odd one out;
                doubt = msg::kAutoLabelsDisagree;
            } else if (a.confident && (!x || a.kind == AxisKind::Logarithmic) &&
                       a.fit->ValueAt(x ? hi : lo) < a.fit->ValueAt(x ? lo : hi)) {
                // and a Y axis whose values fall upwards, or a log axis whose values fall to
                // the right: printed so almost never, and read so when every exponent lost its
                // minus sign.
                doubt = msg::kAutoAxisReversed;
            }
            if (!doubt.empty()) {
                a.confident = false;
                a.reason = msg::Format(msg::kAutoAxisNotRead, AxisName(x), doubt);
            } else if (!a.confident) {
                const std::string why =
                    a.fit->agreeing < 3 && a.fit->residual < 1
                        ? msg::Format(msg::kAutoTooFewLabels, a.fit->agreeing)
                        : msg::Format(msg::kAutoResidual, Fixed(a.fit->residual, 1));
                a.reason = msg::Format(msg::kAutoAxisNotRead, AxisName(x), why);
            }
        } else {
            const char* why = lt.empty() ? msg::kAutoNoLabels : nullptr;
            a.reason = msg::Format(msg::kAutoAxisNotRead, AxisName(x),
                                   why             ? std::string(why)
                                   : lt.size() < 2 ? msg::Format(msg::kAutoTooFewLabels,
                                                                 static_cast<long long>(lt.size()))
                                                   : std::string(msg::kAutoLabelsDisagree));
        }
        // A confident side beats one that is not; then the side with more labels kept.
        const int score = kept + (a.confident ? 1000 : 0);
        if (score > bestKept) {
            bestKept = score;
            best = std::move(a);
        }
    }
    if (best.confident) best.reason.clear();
    return best;
}

void NotFilled(AutoField& f, const char* name, const std::string& reason) {
    f.filled = false;
    f.text.clear();
    f.reason = msg::Format(msg::kAutoFieldNotRead, std::string(name), reason);
}

void Filled(AutoField& f, std::string text) {
    f.filled = true;
    f.text = std::move(text);
    f.reason.clear();
}

// 7. The fields from the fits.
// The value at an edge of the region: a kept label's own value when its tick lies within half
// a pixel of the edge (the frame's corners are usually labelled: "0" reads better than
// "-0.001" and is what the chart says), else the fit's.
double EdgeValue(const AutoAxis& a, double edge) {
    for (const AutoLabel& l : a.labels)
        if (l.kept && l.value && std::abs(l.tick - edge) <= 0.5) return *l.value;
    return a.fit->ValueAt(edge);
}

void FillFields(AutoResult& r) {
    const int xmin = r.region.left, xmax = r.region.right, ymin = r.region.top,
              ymax = r.region.bottom;
    const std::string notX = r.x.reason, notY = r.y.reason;
    if (r.x.confident && r.x.fit) {
        const AxisFit& f = *r.x.fit;
        if (f.kind == AxisKind::TwoPiece) {
            r.ir = true;
            r.split = static_cast<int>(std::lround(f.breakPosition));
            const double m = f.breakValue;
            // The window's pieces meet at the split column with the middle value; each edge
            // value is where its piece's line reaches the region's side.
            const double L = EdgeValue(r.x, xmin), R = EdgeValue(r.x, xmax);
            const int d = DecimalsFor(std::abs(R - L));
            Filled(r.left, Fixed(L, d));
            Filled(r.right, Fixed(R, d));
            Filled(r.middle, Fixed(m, 0));
        } else {
            r.xlog = f.kind == AxisKind::Logarithmic;
            const double L = EdgeValue(r.x, xmin), R = EdgeValue(r.x, xmax);
            const int d = r.xlog ? DecimalsFor(std::min(std::abs(L), std::abs(R)))
                                 : DecimalsFor(std::abs(R - L));
            Filled(r.left, Fixed(L, d));
            Filled(r.right, Fixed(R, d));
        }
    } else {
        NotFilled(r.left, msg::kAutoFieldLeft, notX);
        NotFilled(r.right, msg::kAutoFieldRight, notX);
        NotFilled(r.middle, msg::kAutoFieldMiddle, notX);
    }
    if (r.y.confident && r.y.fit) {
        const AxisFit& f = *r.y.fit;
        r.ylog = f.kind == AxisKind::Logarithmic;
        const double B = EdgeValue(r.y, ymax), T = EdgeValue(r.y, ymin);
        const int d =
            r.ylog ? DecimalsFor(std::min(std::abs(B), std::abs(T))) : DecimalsFor(std::abs(T - B));
        Filled(r.bottom, Fixed(B, d));
        Filled(r.top, Fixed(T, d));
    } else {
        NotFilled(r.bottom, msg::kAutoFieldBottom, notY);
        NotFilled(r.top, msg::kAutoFieldTop, notY);
    }
}

std::string FrameProblemText(FoundFrame::Problem p) {
    switch (p) {
        case FoundFrame::Problem::EmptyPicture:
            return msg::kAutoNoPicture;
        case FoundFrame::Problem::NoInk:
            return msg::kAutoNoInk;
        default:
            return msg::kAutoNoFrame;
    }
}

// The frame with the rows and columns of a light grid added to its grid: lines too pale to
// count as ink for the frame, which the curve's colour must not take in. A line is a row or
// column inside the frame that is off the paper over three fifths of its length.
FoundFrame WithLightRulings(const Image& picture, const FoundFrame& frame, const Corners& region) {
    FoundFrame f = frame;
    const int x0 = region.left + 3, x1 = region.right - 3, y0 = region.top + 3,
              y1 = region.bottom - 3;
    if (x1 - x0 < 10 || y1 - y0 < 10) return f;
    const int w = x1 - x0, h = y1 - y0;
    // The paper: the median luma of a sparse sample of the inside.
    std::vector<int> sample;
    for (int y = y0; y < y1; y += std::max(1, h / 64))
        for (int x = x0; x < x1; x += std::max(1, w / 64)) {
            const std::uint8_t* p = picture.row(y) + 3 * static_cast<std::size_t>(x);
            sample.push_back(PixelLuma(p[2], p[1], p[0]));
        }
    std::nth_element(sample.begin(), sample.begin() + sample.size() / 2, sample.end());
    const int off = sample[sample.size() / 2] - 20;
    std::vector<int> rows(h, 0), cols(w, 0);
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* p = picture.row(y) + 3 * static_cast<std::size_t>(x0);
        for (int x = 0; x < w; ++x, p += 3)
            if (PixelLuma(p[2], p[1], p[0]) < off) ++rows[y - y0], ++cols[x];
    }
    for (int y = 0; y < h; ++y)
        if (rows[y] * 10 >= w * 6) f.gridRows.push_back(y0 + y);
    for (int x = 0; x < w; ++x)
        if (cols[x] * 10 >= h * 6) f.gridColumns.push_back(x0 + x);
    return f;
}

// Inks drawn as straight lines across the frame are a grid or ruling too light to be found
// as lines, not a curve: most of their pixels lie on rows or columns they cover almost
// from side to side. Only the first few candidates are looked at.
void DropRulings(const Image& picture, const Corners& frame, std::vector<InkColour>& inks) {
    const int x0 = frame.left + 3, x1 = frame.right - 3, y0 = frame.top + 3, y1 = frame.bottom - 3;
    if (x1 - x0 < 10 || y1 - y0 < 10) return;
    const int w = x1 - x0, h = y1 - y0;
    std::vector<int> rows(h), cols(w);
    for (std::size_t i = 0; i < inks.size() && i < 4;) {
        const int R = ColourRed(inks[i].colour), G = ColourGreen(inks[i].colour),
                  B = ColourBlue(inks[i].colour);
        std::fill(rows.begin(), rows.end(), 0);
        std::fill(cols.begin(), cols.end(), 0);
        long long n = 0;
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* p = picture.row(y) + 3 * static_cast<std::size_t>(x0);
            for (int x = 0; x < w; ++x, p += 3) {
                const int db = p[0] - B, dg = p[1] - G, dr = p[2] - R;
                if (db * db + dg * dg + dr * dr > 1600) continue;
                ++rows[y - y0], ++cols[x], ++n;
            }
        }
        long long onLines = 0;
        for (int c : rows)
            if (c * 10 >= w * 6) onLines += c;
        for (int c : cols)
            if (c * 10 >= h * 6) onLines += c;
        if (n > 0 && onLines * 2 > n)
            inks.erase(inks.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

// A slant that moves the frame's far end by more than a pixel spoils the fit.
bool TooSlanted(const FoundFrame& f) {
    const double span =
        std::max(f.right.position - f.left.position, f.bottom.position - f.top.position);
    return std::abs(std::tan(f.tiltDegrees * kPi / 180)) * span > 1.0;
}

}  // namespace

bool AutoResult::Complete() const { return NeedsAPerson().empty(); }

std::string AutoResult::NeedsAPerson() const {
    for (const AutoField* f : {&left, &right, &bottom, &top})
        if (!f->filled) return f->reason;
    if (ir && !middle.filled) return middle.reason;
    if (colour < 0)
        return msg::Format(msg::kAutoFieldNotRead, std::string(msg::kAutoFieldColour),
                           colourReason);
    return "";
}

AutoResult AutoSetup(const Image& source, TextReader& reader, const AutoOptions& options) {
    AutoResult r;
    r.templateResidual = std::numeric_limits<double>::quiet_NaN();
    auto progress = [&](int p) {
        if (options.progress) options.progress(p);
    };
    // 1. The frame, on the levelled picture when asked.
    progress(0);
    r.frame = FindFrame(source);
    Image levelled;
    const Image* picture = &source;
    if (r.frame.found() && options.level && TooSlanted(r.frame)) {
        CorrectionStep step;
        step.kind = CorrectionStep::Kind::Rotate;
        step.angle = r.frame.tiltDegrees * kPi / 180;
        levelled = source;
        ApplyCorrection(step, levelled);
        r.levelling = step;
        picture = &levelled;
        r.frame = FindFrame(levelled);
    }
    progress(20);
    auto fail = [&](const std::string& why) {
        r.x.reason = why;
        r.y.reason = why;
        FillFields(r);
        r.colourReason = why;
        return r;
    };
    if (!r.frame.found()) return fail(FrameProblemText(r.frame.problem));
    r.region = {r.frame.Left(), r.frame.Top(), r.frame.Right(), r.frame.Bottom()};
    const InkMap ink{*picture, InkThreshold(*picture)};
    int done = 20;
    auto step = [&](int) { progress(done = std::min(90, done + 15)); };
    r.x = ReadAxis(reader, *picture, ink, r.frame, {Side::Bottom, Side::Top}, true, step);
    r.y = ReadAxis(reader, *picture, ink, r.frame, {Side::Left, Side::Right}, false, step);
    if (TooSlanted(r.frame)) {
        const std::string why = msg::Format(msg::kAutoTilted, Fixed(r.frame.tiltDegrees, 2));
        for (AutoAxis* a : {&r.x, &r.y}) a->confident = false, a->reason = why;
    }
    FillFields(r);
    // 6. The colour, with the labels' boxes set aside.
    std::vector<InkRect> aside;
    for (const AutoAxis* a : {&r.x, &r.y})
        for (const AutoLabel& l : a->labels)
            aside.push_back({l.box.left, l.box.top, l.box.right, l.box.bottom});
    r.colours = FindInkColours(*picture, WithLightRulings(*picture, r.frame, r.region), aside);
    DropRulings(*picture, r.region, r.colours);
    r.colour = WidestInk(r.colours);
    if (r.colour < 0) r.colourReason = msg::kAutoNoColour;
    progress(100);
    return r;
}

void SetAutoRegion(AutoResult& r, const Corners& region) {
    const ScanRegion n = region.Normalised();
    r.region = {n.xmin, n.ymin, n.xmax, n.ymax};
    r.ir = r.xlog = r.ylog = false;
    FillFields(r);
    // The split keeps its tick, and so lies on the region's columns only when the region
    // covers it; a two-piece axis whose break is outside the region is one piece there.
    if (r.ir) r.split = std::clamp(r.split, n.xmin, n.xmax);
}

TemplateMapping MapTemplate(const Document& tmpl, const FoundFrame& tf, const FoundFrame& f,
                            Document& doc, double tolerance) {
    TemplateMapping m;
    m.residual = std::numeric_limits<double>::quiet_NaN();
    if (!tf.found()) {
        m.reason = msg::kAutoTemplateNoFrame;
        return m;
    }
    if (!f.found()) {
        m.reason = FrameProblemText(f.problem);
        return m;
    }
    const double tw = tf.right.position - tf.left.position,
                 th = tf.bottom.position - tf.top.position;
    const double sx = (f.right.position - f.left.position) / tw;
    const double sy = (f.bottom.position - f.top.position) / th;
    auto mx = [&](double x) { return f.left.position + (x - tf.left.position) * sx; };
    auto my = [&](double y) { return f.top.position + (y - tf.top.position) * sy; };
    auto round = [](double v) { return static_cast<int>(std::lround(v)); };
    doc.region = {round(mx(tmpl.region.left)), round(my(tmpl.region.top)),
                  round(mx(tmpl.region.right)), round(my(tmpl.region.bottom))};
    doc.part = {};
    doc.calibration = tmpl.calibration;
    doc.calibration.split = round(mx(tmpl.calibration.split));
    for (Curve& c : doc.curves) c.settings = tmpl.curve().settings;
    // Each tick of the template's frame, mapped, against the nearest tick found here on the
    // same side.
    double worst = -1;
    auto compare = [&](const FoundAxisLine& from, const FoundAxisLine& to, auto map) {
        if (from.ticks.empty() || to.ticks.empty()) return;
        for (const FoundTick& t : from.ticks) {
            double nearest = std::numeric_limits<double>::infinity();
            for (const FoundTick& u : to.ticks)
                nearest = std::min(nearest, std::abs(map(t.position) - u.position));
            worst = std::max(worst, nearest);
        }
    };
    compare(tf.bottom, f.bottom, mx);
    compare(tf.top, f.top, mx);
    compare(tf.left, f.left, my);
    compare(tf.right, f.right, my);
    if (worst >= 0) m.residual = worst;
    m.ok = worst >= 0 && worst <= tolerance;
    if (!m.ok)
        m.reason = msg::Format(msg::kAutoTemplateResidual,
                               worst >= 0 ? Fixed(worst, 1) : std::string("?"));
    return m;
}

namespace {

// One axis from known points. pos: each point's column (X) or row (Y).
AutoAxis KnownAxis(const std::vector<std::pair<double, std::string>>& points, bool x,
                   const Calibration& c) {
    AutoAxis a;
    auto fail = [&](const std::string& why) {
        a.reason = msg::Format(msg::kAutoAxisNotRead, AxisName(x), why);
        return a;
    };
    std::vector<LabelledTick> ticks;
    for (const auto& [pos, text] : points) {
        const std::optional<double> v = TryStrToFloat(text);
        if (!v || !std::isfinite(*v)) return fail(msg::Format(msg::kKnownBadValue, text));
        ticks.push_back({pos, *v, false});
        AutoLabel l;
        l.text = text;
        l.tick = pos;
        l.value = *v;
        a.labels.push_back(l);
        a.ticks.push_back(pos);
    }
    const bool ir = x && c.ir;
    if (ticks.size() < 2)
        return fail(msg::Format(msg::kKnownTooFew, static_cast<long long>(ticks.size())));
    if (ir && ticks.size() < 3) return fail(msg::kKnownIrTooFew);
    const bool log = x ? c.xlog && !c.ir : c.ylog;
    AxisFit f;
    if (ticks.size() == 2) {
        // Straight through both: the boxes give the kind.
        const LabelledTick &p = ticks[0], &q = ticks[1];
        if (log && !(p.value > 0 && q.value > 0)) return fail(msg::kKnownLogNotPositive);
        const double u = log ? std::log10(p.value) : p.value,
                     w = log ? std::log10(q.value) : q.value;
        if (p.position == q.position || u == w) return fail(msg::kKnownSamePlace);
        f.kind = log ? AxisKind::Logarithmic : AxisKind::Linear;
        f.b = (w - u) / (q.position - p.position);
        f.a = u - f.b * p.position;
        f.kept = {true, true};
        f.agreeing = 2;
        f.confident = true;
    } else if (ir) {
        // Two pieces meeting at the point of the middle value (else, of three points, the
        // one between the others), each through the points on its side.
        const std::optional<double> middle = TryStrToFloat(c.middle);
        std::vector<LabelledTick> sorted = ticks;
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& p, const auto& q) { return p.position < q.position; });
        auto b = std::find_if(sorted.begin(), sorted.end(),
                              [&](const LabelledTick& t) { return middle && t.value == *middle; });
        if (b == sorted.end() && sorted.size() == 3) b = sorted.begin() + 1;
        if (b == sorted.end() || b == sorted.begin() || b + 1 == sorted.end())
            return fail(msg::kKnownIrTooFew);
        auto slope = [&](auto from, auto to) {
            double num = 0, den = 0;
            for (auto t = from; t != to; ++t) {
                num += (t->position - b->position) * (t->value - b->value);
                den += (t->position - b->position) * (t->position - b->position);
            }
            return den > 0 ? num / den : std::nan("");
        };
        f.kind = AxisKind::TwoPiece;
        f.b = slope(sorted.begin(), b);
        f.b2 = slope(b + 1, sorted.end());
        if (!std::isfinite(f.b) || !std::isfinite(f.b2) || f.b == 0 || f.b2 == 0)
            return fail(msg::kKnownSamePlace);
        f.a = b->value - f.b * b->position;
        f.a2 = b->value - f.b2 * b->position;
        f.breakPosition = b->position;
        f.breakValue = b->value;
        f.kept.assign(ticks.size(), true);
        f.agreeing = static_cast<int>(ticks.size());
        double worst = 0;
        for (const LabelledTick& t : ticks) {
            const double slopeHere = t.position < b->position ? f.b : f.b2;
            worst = std::max(worst,
                             std::abs((t.value - b->value) / slopeHere + b->position - t.position));
        }
        f.residual = worst;
        if (worst > 2.0) return fail(msg::Format(msg::kKnownDisagree, Fixed(worst, 1)));
        f.confident = true;
    } else {
        // Two pixels: a click on a tick is rarely further out, a misplaced one is.
        const auto fit = FitAxis(ticks, {}, false, 2.0);
        if (!fit) return fail(msg::kKnownSamePlace);
        f = *fit;
        if (f.agreeing < static_cast<int>(ticks.size()) || f.residual > 2.0) {
            double worst = 0;
            for (const LabelledTick& t : ticks)
                worst = std::max(worst, std::abs(f.PositionOf(t.value) - t.position));
            return fail(
                msg::Format(msg::kKnownDisagree, Fixed(std::isfinite(worst) ? worst : 0, 1)));
        }
        f.confident = true;
    }
    for (std::size_t i = 0; i < a.labels.size(); ++i) a.labels[i].kept = true;
    a.found = true;
    a.kind = f.kind;
    a.fit = f;
    a.confident = true;
    return a;
}

}  // namespace

AutoResult CalibrateFromKnownPoints(const Document& doc) {
    AutoResult r;
    r.templateResidual = std::numeric_limits<double>::quiet_NaN();
    r.frame.problem = FoundFrame::Problem::NoFrame;
    const ScanRegion n = doc.region.Normalised();
    r.region = {n.xmin, n.ymin, n.xmax, n.ymax};
    std::vector<std::pair<double, std::string>> xs, ys;
    for (const KnownPoint& p : doc.knownPoints)
        (p.xAxis ? xs : ys).emplace_back(p.xAxis ? p.x : p.y, p.value);
    r.x = KnownAxis(xs, true, doc.calibration);
    r.y = KnownAxis(ys, false, doc.calibration);
    FillFields(r);
    // The colour is the person's own choice here.
    r.colour = -1;
    return r;
}

void ApplyAutoSetup(Document& doc, const AutoResult& r, int colourChoice) {
    if (r.levelling) doc.corrections.push_back(*r.levelling);
    if (r.frame.found()) doc.region = r.region;
    Calibration& c = doc.calibration;
    if (r.left.filled) c.left = r.left.text;
    if (r.right.filled) c.right = r.right.text;
    if (r.bottom.filled) c.bottom = r.bottom.text;
    if (r.top.filled) c.top = r.top.text;
    if (r.x.confident) {
        c.ir = r.ir;
        c.xlog = r.xlog;
        if (r.ir) {
            c.middle = r.middle.text;
            c.split = r.split;
        }
    }
    if (r.y.confident) c.ylog = r.ylog;
    if (colourChoice >= 0 && colourChoice < static_cast<int>(r.colours.size()))
        for (Curve& curve : doc.curves) curve.settings.colour = r.colours[colourChoice].colour;
}

std::string AutoReportJson(const AutoResult& r) {
    auto number = [](double v) { return std::isfinite(v) ? json(v) : json(nullptr); };
    json j;
    j["complete"] = r.Complete();
    if (!r.Complete()) j["needsAPerson"] = r.NeedsAPerson();
    json frame;
    frame["found"] = r.frame.found();
    if (r.frame.found()) {
        frame["left"] = r.region.left;
        frame["top"] = r.region.top;
        frame["right"] = r.region.right;
        frame["bottom"] = r.region.bottom;
        json sides = json::object();
        for (auto [name, line] : {std::pair{"left", &r.frame.left},
                                  {"right", &r.frame.right},
                                  {"top", &r.frame.top},
                                  {"bottom", &r.frame.bottom}})
            sides[name] = line->drawn;
        frame["drawn"] = sides;
    }
    frame["tiltDegrees"] = number(r.frame.tiltDegrees);
    frame["levelled"] = r.levelling.has_value();
    if (r.levelling) frame["levellingRadians"] = r.levelling->angle;
    j["frame"] = frame;
    auto axis = [&](const AutoAxis& a) {
        json o;
        const char* kinds[] = {"linear", "logarithmic", "two-piece"};
        o["kind"] = a.found ? json(kinds[static_cast<int>(a.kind)]) : json(nullptr);
        o["confident"] = a.confident;
        if (!a.confident) o["reason"] = a.reason;
        if (a.fit) {
            o["agreeing"] = a.fit->agreeing;
            o["residualPixels"] = number(a.fit->residual);
            if (a.kind == AxisKind::TwoPiece) {
                o["breakPixel"] = number(a.fit->breakPosition);
                o["breakValue"] = number(a.fit->breakValue);
            }
        }
        if (a.scale.factor != 1 || a.scale.offset != 0)
            o["scale"] = {{"factor", a.scale.factor}, {"offset", a.scale.offset}};
        o["ticks"] = a.ticks;
        json labels = json::array();
        for (const AutoLabel& l : a.labels)
            labels.push_back({{"pixel", l.tick},
                              {"text", l.text},
                              {"value", l.value ? json(*l.value) : json(nullptr)},
                              {"kept", l.kept},
                              {"box", {l.box.left, l.box.top, l.box.right, l.box.bottom}}});
        o["labels"] = labels;
        return o;
    };
    j["x"] = axis(r.x);
    j["y"] = axis(r.y);
    json fields;
    for (auto [name, f] : {std::pair{"left", &r.left},
                           {"middle", &r.middle},
                           {"right", &r.right},
                           {"bottom", &r.bottom},
                           {"top", &r.top}}) {
        if (std::string(name) == "middle" && !r.ir) continue;
        json o;
        o["filled"] = f->filled;
        if (f->filled)
            o["value"] = f->text;
        else
            o["reason"] = f->reason;
        fields[name] = o;
    }
    j["fields"] = fields;
    j["ir"] = r.ir;
    if (r.ir) j["split"] = r.split;
    j["xlog"] = r.xlog;
    j["ylog"] = r.ylog;
    json colours = json::array();
    for (const InkColour& c : r.colours) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02x%02x%02x", ColourRed(c.colour), ColourGreen(c.colour),
                      ColourBlue(c.colour));
        colours.push_back({{"colour", hex}, {"pixels", c.pixels}, {"reach", c.reach}});
    }
    j["colours"] = colours;
    j["colourChosen"] = r.colour;
    if (std::isfinite(r.templateResidual)) j["templateResidualPixels"] = r.templateResidual;
    return j.dump(2) + "\n";
}

}  // namespace vq

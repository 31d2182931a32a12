#include "digitise/AxisLabels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "digitise/TickLabel.h"
#include "imaging/Luma.h"

namespace vq {
namespace {

// A grey picture with its origin in the picture, for pieces and their turned forms.
struct Grey {
    int w = 0, h = 0;
    std::vector<std::uint8_t> p;
    std::uint8_t At(int x, int y) const { return p[static_cast<std::size_t>(y) * w + x]; }
    std::uint8_t& At(int x, int y) { return p[static_cast<std::size_t>(y) * w + x]; }
};

Grey Blank(int w, int h) {
    Grey g;
    g.w = std::max(w, 0);
    g.h = std::max(h, 0);
    g.p.assign(static_cast<std::size_t>(g.w) * g.h, 255);
    return g;
}

// The box's luma, paper stretched to white and the darkest ink to black: a grey scan reads
// like a clean print.
Grey Stretched(const Image& picture, const TextBox& b, const std::vector<bool>* keep = nullptr) {
    Grey g = Blank(b.Width(), b.Height());
    std::vector<int> hist(256, 0);
    for (int y = 0; y < g.h; ++y) {
        const std::uint8_t* row = picture.row(b.top + y) + 3 * static_cast<std::size_t>(b.left);
        for (int x = 0; x < g.w; ++x) {
            const int v = PixelLuma(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            g.At(x, y) = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
            ++hist[g.At(x, y)];
        }
    }
    const std::size_t n = g.p.size();
    int ink = 0, paper = 255;
    for (std::size_t seen = 0; ink < 255 && (seen += hist[ink]) == 0;) ++ink;
    // The paper: the level below which nine in ten pixels of the piece lie.
    std::size_t seen = 0;
    for (int v = 0; v < 256; ++v) {
        seen += hist[v];
        if (seen * 10 >= n * 9) {
            paper = v;
            break;
        }
    }
    if (paper - ink < 16) paper = std::min(255, ink + 16);
    for (std::size_t k = 0; k < n; ++k) {
        const int v = (static_cast<int>(g.p[k]) - ink) * 255 / (paper - ink);
        g.p[k] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
        if (keep && !(*keep)[k]) g.p[k] = 255;
    }
    return g;
}

// Bilinear scaling by s.
Grey Scaled(const Grey& g, double s) {
    const int w = std::max(1, static_cast<int>(std::lround(g.w * s)));
    const int h = std::max(1, static_cast<int>(std::lround(g.h * s)));
    Grey out = Blank(w, h);
    for (int y = 0; y < h; ++y) {
        const double sy = std::clamp((y + 0.5) / s - 0.5, 0.0, g.h - 1.0);
        const int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, g.h - 1);
        const double fy = sy - y0;
        for (int x = 0; x < w; ++x) {
            const double sx = std::clamp((x + 0.5) / s - 0.5, 0.0, g.w - 1.0);
            const int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, g.w - 1);
            const double fx = sx - x0;
            const double v = (g.At(x0, y0) * (1 - fx) + g.At(x1, y0) * fx) * (1 - fy) +
                             (g.At(x0, y1) * (1 - fx) + g.At(x1, y1) * fx) * fy;
            out.At(x, y) = static_cast<std::uint8_t>(std::lround(v));
        }
    }
    return out;
}

// Turned by `degrees` counter-clockwise on screen, on a white ground large enough for all of it.
Grey Turned(const Grey& g, int degrees) {
    if (degrees == 0) return g;
    const double t = degrees * 3.14159265358979323846 / 180;
    const double c = std::cos(t), s = std::sin(t);
    const int w = static_cast<int>(std::ceil(std::abs(g.w * c) + std::abs(g.h * s)));
    const int h = static_cast<int>(std::ceil(std::abs(g.w * s) + std::abs(g.h * c)));
    Grey out = Blank(w, h);
    const double cx = g.w / 2.0, cy = g.h / 2.0, ox = w / 2.0, oy = h / 2.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Screen rows grow downwards: a counter-clockwise turn maps the output back by
            // the turn the other way.
            const double dx = x + 0.5 - ox, dy = y + 0.5 - oy;
            const double sx = c * dx - s * dy + cx, sy = s * dx + c * dy + cy;
            const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
            if (ix >= 0 && iy >= 0 && ix < g.w && iy < g.h) out.At(x, y) = g.At(ix, iy);
        }
    }
    return out;
}

// A run of ink along one direction: [from, to).
struct Run {
    int from = 0, to = 0;
};

std::vector<Run> Runs(const std::vector<int>& counts, int join) {
    std::vector<Run> runs;
    for (int k = 0; k < static_cast<int>(counts.size()); ++k) {
        if (!counts[k]) continue;
        if (!runs.empty() && k - runs.back().to < join)
            runs.back().to = k + 1;
        else
            runs.push_back({k, k + 1});
    }
    return runs;
}

int Median(std::vector<int> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// The band's ink, one flag per pixel.
struct Mask {
    int w = 0, h = 0;
    std::vector<bool> on;
    bool At(int x, int y) const { return on[static_cast<std::size_t>(y) * w + x]; }
};

// One label's piece: its box in the picture, and how it is read.
struct Piece {
    TextBox box;
    int quarter = 0;         // 0 upright, 90 counter-clockwise, -90 clockwise, or ±45
    std::vector<bool> keep;  // pixels of the box read (empty: all)
    std::string text;
    float confidence = 0;   // the reader's, the lowest of its words
    bool exponent = false;  // the raised part of the piece before it
};

// 3. The raised trailing part of an upright piece, as a mask over its box; none when there is
// none. Components come from a flood fill of the piece's ink.
std::optional<std::vector<bool>> RaisedPart(const Mask& m, const TextBox& b, const TextBox& band) {
    const int w = b.Width(), h = b.Height();
    if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > 4'000'000) return std::nullopt;
    std::vector<int> label(static_cast<std::size_t>(w) * h, -1);
    struct Comp {
        int left, top, right, bottom;
        std::vector<int> pixels;
    };
    std::vector<Comp> comps;
    std::vector<int> stack;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t k = static_cast<std::size_t>(y) * w + x;
            if (label[k] >= 0 || !m.At(b.left - band.left + x, b.top - band.top + y)) continue;
            Comp c{x, y, x + 1, y + 1, {}};
            const int id = static_cast<int>(comps.size());
            label[k] = id;
            stack.assign(1, static_cast<int>(k));
            while (!stack.empty()) {
                const int q = stack.back();
                stack.pop_back();
                c.pixels.push_back(q);
                const int qx = q % w, qy = q / w;
                c.left = std::min(c.left, qx), c.right = std::max(c.right, qx + 1);
                c.top = std::min(c.top, qy), c.bottom = std::max(c.bottom, qy + 1);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = qx + dx, ny = qy + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        const std::size_t nk = static_cast<std::size_t>(ny) * w + nx;
                        if (label[nk] >= 0 || !m.At(b.left - band.left + nx, b.top - band.top + ny))
                            continue;
                        label[nk] = id;
                        stack.push_back(static_cast<int>(nk));
                    }
            }
            comps.push_back(std::move(c));
        }
    }
    if (comps.size() < 2) return std::nullopt;
    int tall = 0;
    for (const Comp& c : comps) tall = std::max(tall, c.bottom - c.top);
    int foot = 0;
    for (const Comp& c : comps)
        if ((c.bottom - c.top) * 10 >= tall * 6) foot = std::max(foot, c.bottom);
    std::sort(comps.begin(), comps.end(),
              [](const Comp& a, const Comp& c) { return a.left < c.left; });
    // Raised: the foot clearly above the line's, the part clearly smaller than the tallest.
    auto raised = [&](const Comp& c) {
        return c.bottom <= foot - tall * 3 / 10 && (c.bottom - c.top) * 4 <= tall * 3;
    };
    std::size_t first = comps.size();
    for (std::size_t i = comps.size(); i-- > 0;) {
        if (!raised(comps[i])) break;
        first = i;
    }
    // A trailing run after at least one full-height part: "10" then "-3".
    bool fullBefore = false;
    for (std::size_t i = 0; i < first; ++i)
        fullBefore |= (comps[i].bottom - comps[i].top) * 10 >= tall * 6;
    if (first == comps.size() || !fullBefore) return std::nullopt;
    // The raised part must not overlap the base's columns much: a tall glyph's dot or
    // accent is not an exponent.
    int baseRight = 0;
    for (std::size_t i = 0; i < first; ++i) baseRight = std::max(baseRight, comps[i].right);
    if (comps[first].left < baseRight - tall / 4) return std::nullopt;
    std::vector<bool> part(static_cast<std::size_t>(w) * h, false);
    for (std::size_t i = first; i < comps.size(); ++i)
        for (int q : comps[i].pixels) part[static_cast<std::size_t>(q)] = true;
    return part;
}

}  // namespace

InkPatch CleanInk(const Image& picture, const TextBox& boxIn, int inkBelow) {
    InkPatch patch;
    TextBox& b = patch.box;
    b = boxIn;
    b.left = std::max(b.left, 0);
    b.top = std::max(b.top, 0);
    b.right = std::min(b.right, picture.width());
    b.bottom = std::min(b.bottom, picture.height());
    if (b.Width() <= 0 || b.Height() <= 0) {
        b = {};
        return patch;
    }
    const int w = b.Width(), h = b.Height();
    std::vector<bool>& on = patch.on;
    on.assign(static_cast<std::size_t>(w) * h, false);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = picture.row(b.top + y) + 3 * static_cast<std::size_t>(b.left);
        for (int x = 0; x < w; ++x)
            on[static_cast<std::size_t>(y) * w + x] =
                PixelLuma(row[3 * x + 2], row[3 * x + 1], row[3 * x]) < inkBelow;
    }
    std::vector<int> seen(on.size(), 0);
    std::vector<int> stack, part;
    int id = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t k0 = static_cast<std::size_t>(y) * w + x;
            if (!on[k0] || seen[k0]) continue;
            ++id;
            part.clear();
            stack.assign(1, static_cast<int>(k0));
            seen[k0] = id;
            int x0 = x, x1 = x, y0 = y, y1 = y;
            // The fill stops once the part is larger than a speck; the rest of it is marked
            // as seen by later fills of its own.
            while (!stack.empty() && part.size() <= 8) {
                const int q = stack.back();
                stack.pop_back();
                part.push_back(q);
                const int qx = q % w, qy = q / w;
                x0 = std::min(x0, qx), x1 = std::max(x1, qx), y0 = std::min(y0, qy),
                y1 = std::max(y1, qy);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = qx + dx, ny = qy + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        const std::size_t nk = static_cast<std::size_t>(ny) * w + nx;
                        if (!on[nk] || seen[nk]) continue;
                        seen[nk] = id;
                        stack.push_back(static_cast<int>(nk));
                    }
            }
            if (!stack.empty() || part.size() > 8) continue;
            bool alone = true;
            for (int ny = std::max(0, y0 - 4); ny <= std::min(h - 1, y1 + 4) && alone; ++ny)
                for (int nx = std::max(0, x0 - 4); nx <= std::min(w - 1, x1 + 4); ++nx) {
                    const std::size_t nk = static_cast<std::size_t>(ny) * w + nx;
                    if (on[nk] && seen[nk] != id) {
                        alone = false;
                        break;
                    }
                }
            if (alone)
                for (int q : part) on[static_cast<std::size_t>(q)] = false;
        }
    return patch;
}

std::vector<BandLabel> ReadBandLabels(TextReader& reader, const Image& picture,
                                      const TextBox& bandIn, bool alongX, int inkBelow) {
    std::vector<BandLabel> out;
    TextBox band = bandIn;
    band.left = std::max(band.left, 0);
    band.top = std::max(band.top, 0);
    band.right = std::min(band.right, picture.width());
    band.bottom = std::min(band.bottom, picture.height());
    if (band.Width() <= 0 || band.Height() <= 0) return out;

    const InkPatch patch = CleanInk(picture, band, inkBelow);
    Mask m;
    m.w = band.Width();
    m.h = band.Height();
    m.on = patch.on;
    std::vector<int> cols(m.w, 0), rows(m.h, 0);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            if (m.At(x, y)) ++cols[x], ++rows[y];

    // 1. Pieces. The text height: the commonest height of the runs of ink rows beside a Y
    // axis; under an X axis, the common size of single glyphs (a glyph's height, or twice
    // the width of a glyph printed up the page).
    std::vector<TextBox> pieces;
    auto extent = [&](int x0, int x1, int y0, int y1) {
        TextBox b{x1, y1, x0, y0};
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (m.At(x, y)) {
                    b.left = std::min(b.left, x), b.right = std::max(b.right, x + 1);
                    b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y + 1);
                }
        return b;
    };
    int textHeight = 0;
    if (alongX) {
        std::vector<int> sizes;
        for (const Run& r : Runs(cols, 1)) {
            const TextBox b = extent(r.from, r.to, 0, m.h);
            if (b.Width() > 0) sizes.push_back(std::min(b.Height(), 2 * b.Width()));
        }
        textHeight = std::max(Median(sizes), 4);
        for (const Run& r : Runs(cols, std::max(2, textHeight / 2)))
            pieces.push_back(extent(r.from, r.to, 0, m.h));
    } else {
        std::vector<int> sizes;
        for (const Run& r : Runs(rows, 1)) sizes.push_back(r.to - r.from);
        textHeight = std::max(Median(sizes), 4);
        for (const Run& r : Runs(rows, std::max(2, textHeight * 3 / 10)))
            pieces.push_back(extent(0, m.w, r.from, r.to));
    }
    // Specks: fewer pixels than a sixteenth of a text height squared.
    std::vector<Piece> work;
    for (const TextBox& b : pieces) {
        if (b.Width() <= 0 || b.Height() <= 0) continue;
        int n = 0;
        for (int y = b.top; y < b.bottom; ++y)
            for (int x = b.left; x < b.right; ++x) n += m.At(x, y);
        if (n < std::max(4, textHeight * textHeight / 16)) continue;
        Piece p;
        p.box = {b.left + band.left, b.top + band.top, b.right + band.left, b.bottom + band.top};
        work.push_back(std::move(p));
    }
    if (work.empty()) return out;

    // 4. Reads the pieces given, stacked, and gives each its text.
    auto readStack = [&](std::vector<Piece*> list) {
        if (list.empty()) return;
        constexpr int kGap = 24, kMargin = 20;
        std::vector<Grey> lines;
        int width = 0, height = kMargin;
        std::vector<int> tops;
        for (Piece* p : list) {
            Grey g = Stretched(picture, p->box, p->keep.empty() ? nullptr : &p->keep);
            // About 32 pixels of text: the upright height of a line of the piece.
            const int upright = p->quarter == 90 || p->quarter == -90 ? g.w
                                : p->quarter == 0                     ? g.h
                                                                      : std::max(textHeight, 1);
            const int lineHeight =
                alongX ? (p->quarter ? std::min(upright, textHeight * 3 / 2) : upright)
                       : std::min(upright, textHeight * 2);
            const double s = std::clamp(32.0 / std::max(1, lineHeight), 0.25, 8.0);
            g = Turned(Scaled(g, s), p->quarter == 0 ? 0 : -p->quarter);
            tops.push_back(height);
            height += g.h + kGap;
            width = std::max(width, g.w);
            lines.push_back(std::move(g));
        }
        GreyStrip strip;
        strip.width = width + 2 * kMargin;
        strip.height = height + kMargin;
        if (static_cast<long long>(strip.width) * strip.height > 60'000'000) return;
        strip.pixels.assign(static_cast<std::size_t>(strip.width) * strip.height, 255);
        for (std::size_t i = 0; i < lines.size(); ++i)
            for (int y = 0; y < lines[i].h; ++y)
                std::copy_n(
                    &lines[i].p[static_cast<std::size_t>(y) * lines[i].w], lines[i].w,
                    &strip.pixels[static_cast<std::size_t>(tops[i] + y) * strip.width + kMargin]);
        std::vector<std::vector<std::pair<int, std::string>>> words(list.size());
        std::vector<float> confidence(list.size(), 100);
        for (const ReadWord& w : reader.Read(strip)) {
            const int mid = (w.box.top + w.box.bottom) / 2;
            for (std::size_t i = 0; i < list.size(); ++i)
                if (mid >= tops[i] - kGap / 2 && mid < tops[i] + lines[i].h + kGap / 2) {
                    words[i].emplace_back(w.box.left, w.text);
                    confidence[i] = std::min(confidence[i], w.confidence);
                    break;
                }
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::sort(words[i].begin(), words[i].end());
            std::string text;
            for (const auto& [x, t] : words[i]) text += (text.empty() ? "" : " ") + t;
            list[i]->text = text;
            list[i]->confidence = words[i].empty() ? 0 : confidence[i];
        }
    };

    // 2 and 3: the first reading, upright, with raised exponents apart.
    const Mask& mask = m;
    std::vector<Piece> exponents(work.size());
    std::vector<Piece*> first;
    for (std::size_t i = 0; i < work.size(); ++i) {
        Piece& p = work[i];
        if (auto raised = RaisedPart(mask, p.box, band)) {
            Piece& e = exponents[i];
            e.box = p.box;
            e.keep = *raised;
            e.exponent = true;
            p.keep = *raised;
            p.keep.flip();
            first.push_back(&e);
        }
        first.push_back(&p);
    }
    readStack(first);
    auto joined = [&](std::size_t i) {
        return exponents[i].exponent && !exponents[i].text.empty()
                   ? work[i].text + "^" + exponents[i].text
                   : work[i].text;
    };

    // A piece that reads as no number is tried turned: a quarter both ways when it stands
    // tall, 45 degrees both ways otherwise.
    std::vector<Piece> turned;
    std::vector<std::size_t> owner;
    // When most pieces read as no number the labels are turned, and the few that did read
    // may be misread turned labels: then every piece is tried.
    std::size_t failed = 0;
    for (std::size_t i = 0; i < work.size(); ++i) failed += !ParseTickLabel(joined(i));
    const bool all = failed * 2 > work.size();
    for (std::size_t i = 0; i < work.size(); ++i) {
        if (!all && ParseTickLabel(joined(i))) continue;
        const Piece& p = work[i];
        // Under or over an X axis, a piece taller than a glyph of the line may be a label
        // printed up or down the page, or at 45 degrees either way: each turn is tried.
        if (!alongX || p.box.Height() < 8) continue;
        for (int q : {-90, 90, 45, -45}) {
            Piece t;
            t.box = p.box;
            t.quarter = q;
            turned.push_back(std::move(t));
            owner.push_back(i);
        }
    }
    std::vector<Piece*> second;
    for (Piece& t : turned) second.push_back(&t);
    readStack(second);
    std::vector<std::string> texts(work.size());
    std::vector<int> turn(work.size(), 0);
    for (std::size_t i = 0; i < work.size(); ++i) texts[i] = joined(i);
    // Of the turns that read as a number, the one the reader is surest of: a label upside
    // down may read as digits too ("001" for "100"), but less surely.
    std::vector<float> best(work.size(), -1);
    for (std::size_t k = 0; k < turned.size(); ++k) {
        const std::size_t i = owner[k];
        if (!ParseTickLabel(turned[k].text) || turned[k].confidence <= best[i]) continue;
        if (!all && ParseTickLabel(texts[i])) continue;
        best[i] = turned[k].confidence;
        texts[i] = turned[k].text;
        turn[i] = turned[k].quarter;
    }
    if (all)
        for (std::size_t i = 0; i < work.size(); ++i)
            if (best[i] < 0 && ParseTickLabel(texts[i]) && work[i].confidence < 50)
                texts[i].clear();

    for (std::size_t i = 0; i < work.size(); ++i) {
        if (texts[i].empty()) continue;
        const TextBox& b = work[i].box;
        // A label rising to the right ends at its tick with its right end, one falling to
        // the right with its left end.
        double anchor = alongX ? 0.5 * (b.left + b.right) : 0.5 * (b.top + b.bottom);
        if (turn[i] == 45) anchor = b.right - 0.5;
        if (turn[i] == -45) anchor = b.left + 0.5;
        out.push_back({texts[i], b, anchor});
    }
    return out;
}

}  // namespace vq

#include "imaging/Glyphs5x7.h"

#include <climits>
#include <cstddef>
#include <cstdint>

namespace vq {

namespace {

using i64 = std::int64_t;

// Seven rows of five bits each, the leftmost pixel in bit 4.
struct Glyph {
    char c;
    std::uint8_t rows[kGlyphHeight];
};

constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
};

const Glyph* Find(char c) {
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return &g;
    return nullptr;
}

void Put(Image& img, i64 x, i64 y, std::uint32_t colour) {
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return;
    std::uint8_t* p = img.row(static_cast<int>(y)) + 3 * x;
    p[0] = static_cast<std::uint8_t>(colour >> 16);
    p[1] = static_cast<std::uint8_t>(colour >> 8);
    p[2] = static_cast<std::uint8_t>(colour);
}

// Calls f(x, y) for every stroke pixel of the text placed at (x0, y0). Characters wholly
// left or right of the picture are passed over without looking at their pixels.
template <typename F>
void ForEachStroke(const Image& img, i64 x0, i64 y0, const std::string& text, F f) {
    if (y0 + kGlyphHeight + 1 < 0 || y0 - 1 >= img.height()) return;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const i64 gx = x0 + static_cast<i64>(i) * kGlyphAdvance;
        if (gx + kGlyphWidth + 1 < 0) continue;
        if (gx - 1 >= img.width()) return;
        const Glyph* g = Find(text[i]);
        if (!g) continue;
        for (int r = 0; r < kGlyphHeight; ++r)
            for (int c = 0; c < kGlyphWidth; ++c)
                if (g->rows[r] & (0x10 >> c)) f(gx + c, y0 + r);
    }
}

}  // namespace

bool HasGlyph(char c) { return Find(c) != nullptr; }

int LabelWidth(const std::string& text) {
    if (text.empty()) return 0;
    if (text.size() > static_cast<std::size_t>(INT_MAX / kGlyphAdvance)) return INT_MAX;
    return static_cast<int>(text.size()) * kGlyphAdvance - (kGlyphAdvance - kGlyphWidth);
}

void DrawLabel(Image& img, int x, int y, const std::string& text, std::uint32_t colour,
               std::uint32_t halo) {
    if (img.empty()) return;
    // The halo first, round every stroke, then the strokes over it: where two strokes'
    // halos meet another stroke, the stroke wins.
    ForEachStroke(img, x, y, text, [&](i64 px, i64 py) {
        for (i64 dy = -1; dy <= 1; ++dy)
            for (i64 dx = -1; dx <= 1; ++dx) Put(img, px + dx, py + dy, halo);
    });
    ForEachStroke(img, x, y, text, [&](i64 px, i64 py) { Put(img, px, py, colour); });
}

}  // namespace vq

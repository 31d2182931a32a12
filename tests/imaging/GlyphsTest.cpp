// The label font and the filled, outlined and tinted rectangles the overlays draw with.
#include "imaging/Glyphs5x7.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "imaging/Draw.h"

namespace {

using vq::Image;
using Pixels = std::set<std::pair<int, int>>;

// Canvas fills with these same components, so At on an untouched pixel returns exactly kGround;
// tests count such pixels to prove nothing else was written.
constexpr std::uint32_t kGround = 0x00213243;  // red 0x43, green 0x32, blue 0x21
// Ink, halo and ground are three different packed colours, so Of can split a drawing into strokes,
// halo and untouched background.
constexpr std::uint32_t kInk = 0x00A1B2C3;
constexpr std::uint32_t kHalo = 0x00F0E0D0;

Image Canvas(int w, int h) {
    Image img(w, h);
    img.fill(0x21, 0x32, 0x43);
    return img;
}

// Pixels are three bytes stored blue, green, red, so they are read back to front into MakeColour's
// red, green, blue order, which makes the result comparable with kInk, kHalo and kGround.
std::uint32_t At(const Image& img, int x, int y) {
    const std::uint8_t* p = img.row(y) + 3 * x;
    return vq::MakeColour(p[2], p[1], p[0]);
}

// The pixels of one colour.
Pixels Of(const Image& img, std::uint32_t colour) {
    // An ordered set of (x, y) pairs, so two results compare equal whenever they hold the same
    // pixels, whatever order they were found in.
    Pixels s;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (At(img, x, y) == colour) s.insert({x, y});
    return s;
}

// Both corners are inclusive, so Box(2, 2, 6, 8) is the 5 x 7 cell at (2, 2); when x1 < x0 or y1 <
// y0 the set is empty.
Pixels Box(int x0, int y0, int x1, int y1) {
    Pixels s;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) s.insert({x, y});
    return s;
}

TEST(Glyphs, EveryCharacterOfANumberHasItsOwnShape) {
    const std::string chars = "0123456789.-+eE";
    std::set<Pixels> shapes;
    for (char c : chars) {
        SCOPED_TRACE(std::string(1, c));
        EXPECT_TRUE(vq::HasGlyph(c));
        // A 9 x 11 canvas with the cell at (2, 2) leaves room for the one-pixel halo plus one
        // column and row of ground on every side.
        Image img = Canvas(9, 11);
        vq::DrawLabel(img, 2, 2, std::string(1, c), kInk, kHalo);
        const Pixels strokes = Of(img, kInk);
        EXPECT_FALSE(strokes.empty());
        // Inside the 5 x 7 cell, the halo a pixel round it.
        for (const auto& p : strokes) EXPECT_TRUE(Box(2, 2, 6, 8).count(p));
        for (const auto& p : Of(img, kHalo)) EXPECT_TRUE(Box(1, 1, 7, 9).count(p));
        shapes.insert(strokes);
    }
    // The set drops duplicate stroke patterns, so its size reaches fifteen only if no two
    // characters share a shape.
    EXPECT_EQ(shapes.size(), chars.size());
}

TEST(Glyphs, BlanksAndUnknownCharactersOnlyAdvance) {
    EXPECT_TRUE(vq::HasGlyph(' '));
    for (char c : {'x', '%', ',', '\0', static_cast<char>(0xE3)}) EXPECT_FALSE(vq::HasGlyph(c)) << int(c);
    Image spaced = Canvas(30, 11), unknown = Canvas(30, 11);
    vq::DrawLabel(spaced, 2, 2, "1 1", kInk, kHalo);
    // The NUL is appended separately because a string literal stops at its first NUL; matching "1
    // 1" exactly means 'x' advances like a blank and the trailing NUL draws nothing.
    vq::DrawLabel(unknown, 2, 2, std::string("1x1") + '\0', kInk, kHalo);
    EXPECT_TRUE(spaced.samePixels(unknown));
    // The second "1" stands two advances after the first.
    Image one = Canvas(30, 11);
    // An advance is six columns, five for the glyph and one gap, so two advances from x = 2 put
    // the second "1" at 2 + 12 = 14.
    vq::DrawLabel(one, 14, 2, "1", kInk, kHalo);
    Pixels right;
    for (const auto& p : Of(spaced, kInk))
        if (p.first >= 14) right.insert(p);
    EXPECT_EQ(right, Of(one, kInk));
}

TEST(Glyphs, WidthOfALabel) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"", 0}, {"1", 5}, {"-1", 11}, {"4000", 23}, {"1E-300", 35}};
    for (const auto& [text, width] : cases) EXPECT_EQ(vq::LabelWidth(text), width) << text;
}

TEST(Glyphs, HaloRingsEveryStroke) {
    // "-" is one row of five: the halo is the 7 x 3 box round it, less the stroke.
    Image img = Canvas(12, 12);
    // The stroke lands on row 7, the fourth row of a cell that starts at y = 4, across columns 3
    // to 7.
    vq::DrawLabel(img, 3, 4, "-", kInk, kHalo);
    EXPECT_EQ(Of(img, kInk), Box(3, 7, 7, 7));
    // Box(2, 6, 8, 8) holds 21 pixels; removing the five stroke pixels leaves the 16 the halo must
    // cover exactly.
    Pixels halo = Box(2, 6, 8, 8);
    for (const auto& p : Box(3, 7, 7, 7)) halo.erase(p);
    EXPECT_EQ(Of(img, kHalo), halo);
    // Where one character's halo would cover the next one's stroke, the stroke stays.
    Image pair = Canvas(20, 12);
    // The second "8" starts one advance on, at 2 + 6 = 8, where the lone "8" is drawn below.
    vq::DrawLabel(pair, 2, 2, "88", kInk, kHalo);
    Image second = Canvas(20, 12);
    vq::DrawLabel(second, 8, 2, "8", kInk, kHalo);
    for (const auto& p : Of(second, kInk)) EXPECT_EQ(At(pair, p.first, p.second), kInk);
}

// A label cut by the picture's edges leaves exactly the pixels it leaves inside a
// larger picture.
TEST(Glyphs, ClippedAtTheEdges) {
    const std::string text = "-1.5e+2E0";
    // Nine characters make the label 53 columns wide; a margin of 70 keeps every listed place,
    // halo included, inside the big picture, so its copy is never clipped.
    const int w = 13, h = 9, margin = 70;
    Image big = Canvas(w + 2 * margin, h + 2 * margin);
    const std::vector<std::pair<int, int>> places = {
        {0, 0}, {-3, -4}, {-20, 2}, {8, 5}, {11, 8}, {-55, -8}, {12, -7}, {-60, 8}, {13, 9}, {-1, -1}};
    for (auto [x, y] : places) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        Image small = Canvas(w, h);
        vq::DrawLabel(small, x, y, text, kInk, kHalo);
        // The big picture is reused, so the previous label is painted over before each place.
        big.fill(0x21, 0x32, 0x43);
        vq::DrawLabel(big, x + margin, y + margin, text, kInk, kHalo);
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx)
                ASSERT_EQ(At(small, xx, yy), At(big, xx + margin, yy + margin)) << xx << "," << yy;
    }
    // Origins at the ends of the int range, where adding the cell size or an advance to x or y
    // would leave the range; all 117 pixels of the small picture must stay ground.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{INT_MIN, 0}, {INT_MAX, 0}, {0, INT_MIN}, {0, INT_MAX},
                                                        {INT_MAX - 3, INT_MAX - 3}}) {
        Image small = Canvas(w, h);
        vq::DrawLabel(small, x, y, text, kInk, kHalo);
        EXPECT_TRUE(Of(small, kGround).size() == static_cast<std::size_t>(w * h));
    }
    Image empty;
    // Drawing into a default-constructed Image carries no expectation beyond returning.
    vq::DrawLabel(empty, 0, 0, text, kInk, kHalo);
}

// Corners are left, top, right, bottom with right and bottom exclusive: (2, 1, 7, 5) covers
// columns 2 to 6 and rows 1 to 4.
TEST(DrawRectangles, FilledOutlinedAndClipped) {
    struct Case {
        const char* name;
        int l, t, r, b;
        Pixels filled, outline;
    };
    // The outline is the 5 x 4 box less its inner columns 3 to 5 and rows 2 to 3, leaving 14
    // pixels.
    Pixels ring = Box(2, 1, 6, 4);
    for (const auto& p : Box(3, 2, 5, 3)) ring.erase(p);
    const std::vector<Case> cases = {
        {"five by four", 2, 1, 7, 5, Box(2, 1, 6, 4), ring},
        {"corners swapped", 7, 5, 2, 1, Box(2, 1, 6, 4), ring},
        {"one pixel", 4, 4, 5, 5, Box(4, 4, 4, 4), Box(4, 4, 4, 4)},
        {"one column", 3, 1, 4, 6, Box(3, 1, 3, 5), Box(3, 1, 3, 5)},
        {"no width", 3, 1, 3, 6, {}, {}},
        {"no height", 1, 2, 8, 2, {}, {}},
        {"past the top-left corner", -3, -2, 3, 2, Box(0, 0, 2, 1), [] {
             // Clipped at the top-left, only the right edge (column 3 - 1 = 2) and the bottom edge
             // (row 2 - 1 = 1) fall inside; the left and top edges at -3 and -2 are off the
             // picture.
             Pixels s = Box(2, 0, 2, 1);
             s.insert({0, 1});
             s.insert({1, 1});
             return s;
         }()},
        {"past every edge", -5, -5, 20, 20, Box(0, 0, 9, 7), {}},
        {"far outside", INT_MIN, INT_MIN, INT_MIN + 9, INT_MAX, {}, {}},
        {"whole int range", INT_MIN, INT_MIN, INT_MAX, INT_MAX, Box(0, 0, 9, 7), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image filled = Canvas(10, 8), outline = Canvas(10, 8);
        vq::FillRect(filled, c.l, c.t, c.r, c.b, kInk);
        vq::DrawRect(outline, c.l, c.t, c.r, c.b, kInk);
        EXPECT_EQ(Of(filled, kInk), c.filled);
        EXPECT_EQ(Of(outline, kInk), c.outline);
        // 10 x 8 = 80, so every pixel is either ink or untouched ground.
        EXPECT_EQ(Of(filled, kInk).size() + Of(filled, kGround).size(), 80u);
    }
}

// Each channel of each covered pixel becomes (old + tint) / 2, truncated; (1, 1, 3, 3) covers
// columns 1 to 2 and rows 1 to 2 only.
TEST(DrawRectangles, TintGoesHalfWayChannelByChannel) {
    Image img(4, 3);
    img.fill(0x21, 0x32, 0x43);
    // A pixel with odd components, so the truncation shows.
    std::uint8_t* p = img.row(1) + 3 * 2;
    p[0] = 0xFF, p[1] = 0x00, p[2] = 0x81;
    vq::TintRect(img, 1, 1, 3, 3, 0x00FF0000);  // blue 255
    EXPECT_EQ(At(img, 0, 1), kGround);
    EXPECT_EQ(At(img, 3, 2), kGround);
    EXPECT_EQ(At(img, 1, 0), kGround);
    EXPECT_EQ(At(img, 1, 1), vq::MakeColour(0x43 / 2, 0x32 / 2, (0x21 + 0xFF) / 2));
    // Red 0x81 / 2 = 0x40 shows the truncation; blue (0xFF + 0xFF) / 2 stays 0xFF.
    EXPECT_EQ(At(img, 2, 1), vq::MakeColour(0x81 / 2, 0, 0xFF));
    EXPECT_EQ(At(img, 2, 2), vq::MakeColour(0x43 / 2, 0x32 / 2, (0x21 + 0xFF) / 2));
    // Twice is a quarter of the old colour left, not the new colour.
    vq::TintRect(img, 0, 0, 1, 1, 0x00FFFFFF);
    // Swapped corners name the same one-pixel rectangle, so pixel (0, 0) is tinted white twice.
    vq::TintRect(img, 1, 0, 0, 1, 0x00FFFFFF);
    // For red 0x43 = 67: (67 + 255) / 2 = 161, then (161 + 255) / 2 = 208, still short of 255.
    auto twice = [](int c) { return ((c + 255) / 2 + 255) / 2; };
    EXPECT_EQ(At(img, 0, 0), vq::MakeColour(twice(0x43), twice(0x32), twice(0x21)));
    Image empty;
    vq::TintRect(empty, 0, 0, 5, 5, kInk);
    vq::TintRect(img, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0);
    // Black over the whole int range halves every pixel, so ground at (3, 2) becomes red 0x21,
    // green 0x19, blue 0x10.
    EXPECT_EQ(At(img, 3, 2), vq::MakeColour(0x43 / 2, 0x32 / 2, 0x21 / 2));
}

}  // namespace

/*
 * Tests the drawing routines: single pixels, crosses, solid and dotted lines, dotted rectangles
 * and a two-pixel-thick frame. Each test paints kInk onto a Canvas background and collects the
 * changed pixels with Painted as a set of (x, y). Each painted pixel must be exactly the ink, so
 * shapes are compared as whole pixel sets. A colour word's bits 16..23 are stored in the first
 * byte (blue), bits 8..15 in the second (green) and bits 0..7 in the third (red). The clipping
 * tests draw a shape on a small picture and again, shifted, on a large one, then require the small
 * picture to equal the crop.
 */
#include "imaging/Draw.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using vq::Image;
using Pixels = std::set<std::pair<int, int>>;

// A background that no test colour uses, with distinct blue, green and red.
Image Canvas(int w, int h) {
    // fill takes blue, green, red; Painted and the two-colour test compare against these same
    // three bytes.
    Image img(w, h);
    img.fill(0x21, 0x43, 0x65);
    return img;
}

// Each byte differs from the background's, so any written pixel is told apart from an unwritten
// one.
constexpr std::uint32_t kInk = 0x00A1B2C3;  // blue 0xA1, green 0xB2, red 0xC3

// The pixels that differ from the background; each must carry exactly the ink.
Pixels Painted(const Image& img) {
    // Any pixel that is neither background nor ink adds a failure, but it is still counted as
    // painted.
    Pixels out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const std::uint8_t* p = img.row(y) + 3 * x;
            if (p[0] == 0x21 && p[1] == 0x43 && p[2] == 0x65) continue;
            EXPECT_TRUE(p[0] == 0xA1 && p[1] == 0xB2 && p[2] == 0xC3) << "(" << x << "," << y << ")";
            out.insert({x, y});
        }
    return out;
}

// Lists the pixels in set order, x first and then y, for failure messages.
std::string Show(const Pixels& s) {
    std::string t;
    for (const auto& [x, y] : s) t += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    return t;
}

TEST(DrawPixel, WritesBlueGreenRedAndClips) {
    Image img = Canvas(3, 2);
    vq::SetPixel(img, 2, 1, 0x00112233);
    // Pixel (2, 1) starts at byte 3·2 = 6 of row 1.
    const std::uint8_t* p = img.row(1) + 6;
    EXPECT_EQ(p[0], 0x11);
    EXPECT_EQ(p[1], 0x22);
    EXPECT_EQ(p[2], 0x33);
    Image clean = Canvas(3, 2);
    // Every point lies just outside or far outside the 3×2 picture; the int extremes check that
    // the clip does not overflow.
    const int outside[][2] = {{-1, 0}, {3, 0}, {0, -1}, {0, 2}, {INT_MIN, INT_MAX}, {INT_MAX, 0}};
    for (const auto& o : outside) vq::SetPixel(clean, o[0], o[1], kInk);
    EXPECT_TRUE(Painted(clean).empty());
}

TEST(DrawCross, FivePixelPlusClippedAtEdges) {
    struct Case {
        const char* name;
        int x, y;
        Pixels expected;
    };
    // Each arm reaches two pixels from the centre. For example, at (-2, 5) only the right arm's
    // tip lands at x 0, and at (-3, 5) nothing does.
    const std::vector<Case> cases = {
        {"Centre", 20, 20,
         {{18, 20}, {19, 20}, {20, 20}, {21, 20}, {22, 20}, {20, 18}, {20, 19}, {20, 21}, {20, 22}}},
        {"TopLeftCorner", 0, 0, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {0, 2}}},
        {"BottomRightCorner", 40, 29, {{38, 29}, {39, 29}, {40, 29}, {40, 27}, {40, 28}}},
        {"ArmTipOnly", -2, 5, {{0, 5}}},
        {"JustOutside", -3, 5, {}},
        {"BelowPicture", 7, 31, {{7, 29}}},
        {"FarAway", INT_MAX, INT_MIN, {}},
    };
    for (const Case& c : cases) {
        Image img = Canvas(41, 30);
        vq::DrawCross(img, c.x, c.y, kInk);
        EXPECT_EQ(Painted(img), c.expected) << c.name << ": " << Show(Painted(img));
    }
}

// Outline of x 1..6, y 1..4 walked clockwise from (1, 1); even positions drawn.
const Pixels kDottedSixByFour = {{1, 1}, {3, 1}, {5, 1}, {6, 2}, {6, 4}, {4, 4}, {2, 4}, {1, 3}};

TEST(DrawDottedRect, SamePixelsForEveryDragDirection) {
    // The right and bottom bounds are exclusive, so each drag gives an outline over x 1..6, y
    // 1..4: 16 pixels, of which 8 are drawn.
    const int corners[][4] = {{1, 1, 7, 5}, {7, 5, 1, 1}, {7, 1, 1, 5}, {1, 5, 7, 1}};
    for (const auto& c : corners) {
        Image img = Canvas(10, 8);
        vq::DrawDottedRect(img, c[0], c[1], c[2], c[3], kInk);
        EXPECT_EQ(Painted(img), kDottedSixByFour) << c[0] << "," << c[1] << " " << c[2] << "," << c[3];
    }
}

TEST(DrawDottedRect, ThinAndEmptyRectangles) {
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        Pixels expected;
    };
    // In TwoByTwo the outline walks (1,1), (2,1), (2,2), (1,2), and positions 0 and 2 are drawn.
    // OneRow is normalised first to x 2..6 on row 3.
    const std::vector<Case> cases = {
        {"NoWidth", 3, 3, 3, 8, {}},
        {"NoHeight", 2, 3, 7, 3, {}},
        {"OnePixel", 4, 4, 5, 5, {{4, 4}}},
        {"OneColumn", 3, 2, 4, 7, {{3, 2}, {3, 4}, {3, 6}}},
        {"OneRow", 7, 4, 2, 3, {{2, 3}, {4, 3}, {6, 3}}},
        {"TwoByTwo", 1, 1, 3, 3, {{1, 1}, {2, 2}}},
    };
    for (const Case& c : cases) {
        Image img = Canvas(10, 8);
        vq::DrawDottedRect(img, c.x0, c.y0, c.x1, c.y1, kInk);
        EXPECT_EQ(Painted(img), c.expected) << c.name << ": " << Show(Painted(img));
    }
}

// The two-colour pen puts the same dots in the ink and fills exactly the gaps between
// them along the same path: together they cover the solid outline once.
TEST(DrawDotted, TwoColourPenFillsTheGapsOfTheSamePath) {
    constexpr std::uint32_t kGap = 0x00102030;
    struct Case {
        const char* name;
        void (*one)(Image&, std::uint32_t);
        void (*two)(Image&, std::uint32_t, std::uint32_t);
        // The number of distinct outline pixels inside the 9×8 picture. For example,
        // RectPastTheEdges shows only its right edge, x 7 over y 0..7, which is 8 pixels.
        int pathPixels;
    };
    const Case cases[] = {
        {"Rect6x4", [](Image& i, std::uint32_t c) { vq::DrawDottedRect(i, 1, 1, 7, 5, c); },
         [](Image& i, std::uint32_t c, std::uint32_t g) { vq::DrawDottedRect(i, 7, 5, 1, 1, c, g); }, 16},
        {"Rect5x3Odd", [](Image& i, std::uint32_t c) { vq::DrawDottedRect(i, 2, 2, 7, 5, c); },
         [](Image& i, std::uint32_t c, std::uint32_t g) { vq::DrawDottedRect(i, 2, 2, 7, 5, c, g); }, 12},
        {"OneRow", [](Image& i, std::uint32_t c) { vq::DrawDottedRect(i, 7, 4, 2, 3, c); },
         [](Image& i, std::uint32_t c, std::uint32_t g) { vq::DrawDottedRect(i, 7, 4, 2, 3, c, g); }, 5},
        {"RectPastTheEdges", [](Image& i, std::uint32_t c) { vq::DrawDottedRect(i, -3, -2, 8, 20, c); },
         [](Image& i, std::uint32_t c, std::uint32_t g) { vq::DrawDottedRect(i, -3, -2, 8, 20, c, g); }, 8},
        {"SteepLine", [](Image& i, std::uint32_t c) { vq::DrawDottedLine(i, 1, 0, 4, 7, c); },
         [](Image& i, std::uint32_t c, std::uint32_t g) { vq::DrawDottedLine(i, 1, 0, 4, 7, c, g); }, 7},
        {"LineFromOutside", [](Image& i, std::uint32_t c) { vq::DrawDottedLine(i, -5, 3, 9, 6, c); },
         [](Image& i, std::uint32_t c, std::uint32_t g) { vq::DrawDottedLine(i, -5, 3, 9, 6, c, g); }, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image dots = Canvas(9, 8), both = Canvas(9, 8);
        c.one(dots, kInk);
        c.two(both, kInk, kGap);
        int ink = 0, gap = 0;
        for (int y = 0; y < both.height(); ++y)
            for (int x = 0; x < both.width(); ++x) {
                const std::uint8_t* d = dots.row(y) + 3 * x;
                const std::uint8_t* b = both.row(y) + 3 * x;
                const std::uint32_t dc = vq::MakeColour(d[2], d[1], d[0]), bc = vq::MakeColour(b[2], b[1], b[0]);
                // A pixel that is ink in the dotted drawing must be ink in the two-colour one too;
                // any other changed pixel there must carry the gap colour.
                if (dc == kInk) {
                    EXPECT_EQ(bc, kInk) << x << "," << y;
                    ++ink;
                } else if (bc != vq::MakeColour(0x65, 0x43, 0x21)) {
                    EXPECT_EQ(bc, kGap) << x << "," << y;
                    ++gap;
                }
            }
        EXPECT_EQ(ink + gap, c.pathPixels);
        // Dots and gaps alternate, so their counts differ by one at most.
        EXPECT_LE(std::abs(gap - ink), 1);
    }
}

TEST(DrawFrame2, OutlineAndInnerRing) {
    struct Case {
        const char* name;
        int l, t, r, b;
        Pixels expected;
    };
    // Inclusive on both corners, unlike the drawing calls.
    auto box = [](int x0, int y0, int x1, int y1) {
        Pixels s;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) s.insert({x, y});
        return s;
    };
    // For corners 2,1 and 9,8, the frame covers x 2..8, y 1..7, a 7×7 square with the 3×3 centre
    // left empty, so the ring is two pixels thick.
    Pixels frame = box(2, 1, 8, 7);
    for (int y = 3; y <= 5; ++y)
        for (int x = 4; x <= 6; ++x) frame.erase({x, y});
    const std::vector<Case> cases = {
        {"SevenBySeven", 2, 1, 9, 8, frame},
        {"CornersSwapped", 9, 8, 2, 1, frame},
        {"ThreeByTwoIsSolid", 2, 2, 5, 4, box(2, 2, 4, 3)},
        {"FourWideIsSolid", 0, 0, 4, 9, box(0, 0, 3, 8)},
        {"Empty", 3, 3, 3, 9, {}},
    };
    for (const Case& c : cases) {
        Image img = Canvas(12, 10);
        vq::DrawFrame2(img, c.l, c.t, c.r, c.b, kInk);
        EXPECT_EQ(Painted(img), c.expected) << c.name << ": " << Show(Painted(img));
    }
}

TEST(DrawLine, KnownSlopeEndExcluded) {
    Image img = Canvas(8, 4);
    vq::DrawLine(img, 0, 0, 5, 2, kInk);
    // From (0,0) to (5,2) the line covers x 0..4 and steps down at x 2 and 4. Drawn backward, it
    // starts on (5,2) and leaves out (0,0), so the two pixel sets differ.
    EXPECT_EQ(Painted(img), (Pixels{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}));
    Image back = Canvas(8, 4);
    vq::DrawLine(back, 5, 2, 0, 0, kInk);
    EXPECT_EQ(Painted(back), (Pixels{{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}}));
    Image none = Canvas(8, 4);
    vq::DrawLine(none, 3, 3, 3, 3, kInk);
    // A zero-length line draws nothing, solid or dotted.
    vq::DrawDottedLine(none, 3, 3, 3, 3, kInk);
    EXPECT_TRUE(Painted(none).empty());
}

// Every octant and the axes and diagonals between them: one pixel per step of the
// longer axis, starting on the start point, the end point left out, each pixel
// within half a pixel of the ideal line; the dotted line keeps every other one.
TEST(DrawLine, AllOctantsFollowTheIdealLine) {
    const int x0 = 12, y0 = 12;
    // Offsets from -9 to 9 on both axes cover all eight octants and the axes and diagonals between
    // them.
    for (int dy = -9; dy <= 9; ++dy)
        for (int dx = -9; dx <= 9; ++dx) {
            if (dx == 0 && dy == 0) continue;
            Image img = Canvas(25, 25);
            vq::DrawLine(img, x0, y0, x0 + dx, y0 + dy, kInk);
            const Pixels solid = Painted(img);
            const bool xMajor = std::abs(dx) >= std::abs(dy);
            const int n = xMajor ? std::abs(dx) : std::abs(dy);
            ASSERT_EQ(static_cast<int>(solid.size()), n) << dx << "," << dy;
            EXPECT_TRUE(solid.count({x0, y0})) << dx << "," << dy;
            EXPECT_FALSE(solid.count({x0 + dx, y0 + dy})) << dx << "," << dy;
            for (const auto& [x, y] : solid) {
                const int k = xMajor ? std::abs(x - x0) : std::abs(y - y0);
                // The ideal minor-axis offset after k steps along the major axis, e.g. dx 9, dy 4
                // gives 4·k/9.
                const double ideal = xMajor ? dy * double(k) / std::abs(dx) : dx * double(k) / std::abs(dy);
                const double got = xMajor ? y - y0 : x - x0;
                EXPECT_LE(std::abs(got - ideal), 0.5) << dx << "," << dy << " at " << x << "," << y;
                EXPECT_LT(k, n);
            }
            Image dotted = Canvas(25, 25);
            vq::DrawDottedLine(dotted, x0, y0, x0 + dx, y0 + dy, kInk);
            Pixels even;
            for (const auto& [x, y] : solid)
                if ((xMajor ? std::abs(x - x0) : std::abs(y - y0)) % 2 == 0) even.insert({x, y});
            EXPECT_EQ(Painted(dotted), even) << dx << "," << dy;
        }
}

// Drawing on a small picture must give exactly the part of the same drawing on a
// picture large enough to hold it whole: the clipping neither drops nor moves a
// pixel, and the dots keep their phase.
TEST(DrawClipping, SmallPictureShowsCropOfUnclippedDrawing) {
    struct Case {
        const char* name;
        // The same lambda draws on both pictures, so the shape differs only by the shift.
        std::function<void(Image&, int)> draw;  // second argument: offset of the origin
    };
    const std::vector<Case> cases = {
        {"RectOverLeftTop", [](Image& i, int m) { vq::DrawDottedRect(i, m - 5, m - 4, m + 6, m + 5, kInk); }},
        {"RectOverRightBottom", [](Image& i, int m) { vq::DrawDottedRect(i, m + 4, m + 3, m + 17, m + 12, kInk); }},
        {"RectAroundPicture", [](Image& i, int m) { vq::DrawDottedRect(i, m - 3, m - 2, m + 15, m + 11, kInk); }},
        {"RectOddSides", [](Image& i, int m) { vq::DrawDottedRect(i, m + 16, m - 6, m - 7, m + 4, kInk); }},
        {"FrameOverLeftTop", [](Image& i, int m) { vq::DrawFrame2(i, m - 1, m - 1, m + 6, m + 5, kInk); }},
        {"FrameAroundPicture", [](Image& i, int m) { vq::DrawFrame2(i, m - 1, m - 2, m + 14, m + 10, kInk); }},
        {"FrameOverRight", [](Image& i, int m) { vq::DrawFrame2(i, m + 10, m + 2, m + 20, m + 7, kInk); }},
        {"LineSteepAcross", [](Image& i, int m) { vq::DrawLine(i, m - 3, m - 20, m + 9, m + 30, kInk); }},
        {"LineShallowAcross", [](Image& i, int m) { vq::DrawLine(i, m + 40, m + 7, m - 25, m + 1, kInk); }},
        {"DottedLineOddStart", [](Image& i, int m) { vq::DrawDottedLine(i, m - 7, m + 3, m + 30, m + 8, kInk); }},
        {"DottedLineUpward", [](Image& i, int m) { vq::DrawDottedLine(i, m + 5, m + 40, m + 8, m - 9, kInk); }},
        {"Crosses", [](Image& i, int m) {
             for (int y = -2; y <= 11; y += 3)
                 for (int x = -2; x <= 15; x += 4) vq::DrawCross(i, m + x, m + y, kInk);
         }},
    };
    // Every case stays within -25..40 of its origin, so a 50-pixel margin on each side holds the
    // whole drawing inside the big picture.
    const int W = 13, H = 9, M = 50;
    for (const Case& c : cases) {
        Image small = Canvas(W, H);
        Image big = Canvas(W + 2 * M, H + 2 * M);
        c.draw(small, 0);
        c.draw(big, M);
        Pixels crop;
        for (const auto& [x, y] : Painted(big))
            if (x >= M && y >= M && x < M + W && y < M + H) crop.insert({x - M, y - M});
        EXPECT_EQ(Painted(small), crop) << c.name;
    }
}

TEST(DrawClipping, FarCoordinatesDrawOnlyTheVisiblePart) {
    Image img = Canvas(13, 9);
    // The line crosses the whole of row 4, so all 13 of its columns are drawn.
    vq::DrawLine(img, -30, 4, 100000, 4, kInk);
    Pixels row;
    for (int x = 0; x < 13; ++x) row.insert({x, 4});
    EXPECT_EQ(Painted(img), row);

    Image diag = Canvas(13, 9);
    vq::DrawLine(diag, -100000, -100000, 100000, 100000, kInk);
    // The full-range diagonal has the same slope, so it must add no pixel beyond (k, k), and no
    // overflow may move it.
    vq::DrawLine(diag, INT_MIN, INT_MIN, INT_MAX, INT_MAX, kInk);
    Pixels d;
    for (int k = 0; k < 9; ++k) d.insert({k, k});
    EXPECT_EQ(Painted(diag), d);

    // Top edge from x = -100000: positions along the walk are x + 100000, so even x
    // are drawn; the bottom edge is walked backward from x = 99998 at position 200003,
    // so odd x are drawn there.
    Image band = Canvas(13, 9);
    vq::DrawDottedRect(band, -100000, 2, 100000, 6, kInk);
    Pixels expected;
    for (int x = 0; x < 13; ++x) expected.insert({x, x % 2 == 0 ? 2 : 5});
    EXPECT_EQ(Painted(band), expected);

    Image nothing = Canvas(13, 9);
    // Every shape here lies wholly outside the picture: edges at the int extremes, a ring 100000
    // pixels out, and lines that stay left of it or right of it.
    vq::DrawDottedRect(nothing, INT_MIN, INT_MIN, INT_MAX, INT_MAX, kInk);
    vq::DrawFrame2(nothing, -100000, -100000, 100000, 100000, kInk);
    vq::DrawLine(nothing, INT_MIN, 3, INT_MIN + 5, 100, kInk);
    vq::DrawDottedLine(nothing, 200000, -5, 300000, 70000, kInk);
    EXPECT_TRUE(Painted(nothing).empty()) << Show(Painted(nothing));

    Image bar = Canvas(13, 9);
    // The frame covers rows -5..2. Its top rows and left columns fall off the picture and its
    // right side lies far away, so only the bottom rows 1 and 2 show.
    vq::DrawFrame2(bar, -5, -5, 100000, 3, kInk);
    Pixels rows;
    for (int x = 0; x < 13; ++x) {
        rows.insert({x, 1});
        rows.insert({x, 2});
    }
    EXPECT_EQ(Painted(bar), rows);
}

}  // namespace

/*
 * Checks vq::StretchAnd, which draws the source rectangle (sx, sy, sw, sh) into a destination that
 * keeps its size, against hand-drawn results and against vq::StretchAndReference. Pixels outside
 * the picture count as white. When reducing, each destination pixel is the bitwise AND of the
 * source pixels its box covers, so dark wins. Tiny hand cases pin this rule down. Random pictures
 * then compare both forms over zoom steps, odd ratios, rectangles that straddle an edge or lie far
 * outside, and rectangles as large as an int.
 */
#include "imaging/Stretch.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

using vq::Image;

// One pixel in the image's byte order: blue, green and red at 3 * x in a row.
struct Px {
    std::uint8_t b, g, r;
    bool operator==(const Px&) const = default;
};

constexpr Px kW{0xFF, 0xFF, 0xFF};
// Distinct blue, green and red in every pixel, and pairs whose AND differs from both.
constexpr Px kA{0xF0, 0x3C, 0x99};
constexpr Px kB{0x8F, 0xC3, 0x5A};
constexpr Px kC{0x77, 0xEE, 0x0F};
constexpr Px kD{0x1E, 0x7B, 0xE4};
constexpr Px kE{0xCA, 0x55, 0x6D};
constexpr Px kF{0x3B, 0xB6, 0xD2};

// A channel-wise AND, the value expected where a reduced box covers p and q. kW is its identity,
// so white outside a box leaves the inside unchanged.
Px And(Px p, Px q) {
    return {static_cast<std::uint8_t>(p.b & q.b), static_cast<std::uint8_t>(p.g & q.g),
            static_cast<std::uint8_t>(p.r & q.r)};
}

// The width comes from the first row and every row is read up to it, so all rows must be equally
// long; no rows gives a 0 x 0 image.
Image FromRows(std::initializer_list<std::vector<Px>> rows) {
    const int h = static_cast<int>(rows.size());
    const int w = h ? static_cast<int>(rows.begin()->size()) : 0;
    Image img(w, h);
    int y = 0;
    for (const auto& row : rows) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.row(y) + 3 * x;
            p[0] = row[static_cast<std::size_t>(x)].b;
            p[1] = row[static_cast<std::size_t>(x)].g;
            p[2] = row[static_cast<std::size_t>(x)].r;
        }
        ++y;
    }
    return img;
}

Px At(const Image& img, int x, int y) {
    const std::uint8_t* p = img.row(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

// Mostly light pixels with dark bits here and there, like a scan: the AND of a few of
// them stays far from zero, so a wrong box shows.
Image RandomPicture(int w, int h, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Image img(w, h);
    for (std::size_t i = 0; i < img.byteSize(); ++i)
        img.data()[i] = static_cast<std::uint8_t>(rng() | rng() | (rng() & 0x80));
    return img;
}

::testing::AssertionResult SameAsReference(const Image& src, int sx, int sy, int sw, int sh, int W,
                                           int H) {
    Image fast(W, H), ref(W, H);
    fast.fill(0x5A, 0x00, 0xA5);  // any pixel the fast form forgets shows
    // The reference gets a fill that differs from the fast form's, so a pixel one form skips shows
    // unless the other writes that very colour.
    ref.fill(0x00, 0x00, 0x00);
    vq::StretchAnd(src, sx, sy, sw, sh, fast);
    vq::StretchAndReference(src, sx, sy, sw, sh, ref);
    if (fast.width() != W || fast.height() != H)
        return ::testing::AssertionFailure() << "destination size changed";
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (!(At(fast, x, y) == At(ref, x, y)))
                return ::testing::AssertionFailure()
                       << "picture " << src.width() << "x" << src.height() << " rect (" << sx << ","
                       << sy << ") " << sw << "x" << sh << " view " << W << "x" << H
                       << ": first difference at (" << x << "," << y << ")";
    return ::testing::AssertionSuccess();
}

struct Case {
    const char* name;
    Image src;
    int sx, sy, sw, sh;
    // The row count gives the destination height H, and the first row's length gives its width W.
    std::vector<std::vector<Px>> expected;  // rows of the destination
};

// The expected rows agree with this rule. When enlarging, destination x takes source floor(x * sw
// / W), so 2 to 3 gives 0, 0, 1. When reducing, it ANDs source columns from floor(x * sw / W) up
// to floor((x + 1) * sw / W), so 3 to 2 gives [0, 1) and [1, 3). With sx = -1, sw = 4 and W = 2,
// the boxes [-1, 1) and [1, 3) are each half white, leaving A and B.
std::vector<Case> HandCases() {
    const Image row4 = FromRows({{kA, kB, kC, kD}});
    const Image row3 = FromRows({{kA, kB, kC}});
    const Image row2 = FromRows({{kA, kB}});
    const Image grid = FromRows({{kA, kB}, {kC, kD}, {kE, kF}});
    return {
        {"EnlargeTwiceReplicates", row2, 0, 0, 2, 1, {{kA, kA, kB, kB}}},
        {"EnlargeTwoToThreeTakesPixelUnder", row2, 0, 0, 2, 1, {{kA, kA, kB}}},
        {"ReduceHalfAndsPairs", row4, 0, 0, 4, 1, {{And(kA, kB), And(kC, kD)}}},
        {"ReduceThreeToTwoAndsTheLongerBox", row3, 0, 0, 3, 1, {{kA, And(kB, kC)}}},
        {"LeftOfPictureIsWhite", row2, -1, 0, 3, 1, {{kW, kA, kB}}},
        {"PastRightEdgeIsWhite", row2, 1, 0, 3, 1, {{kB, kW, kW}}},
        {"WhiteOutsideLeavesAndOfInside", row2, -1, 0, 4, 1, {{kA, kB}}},
        {"WhollyRightOfPicture", row2, 2, 0, 2, 1, {{kW, kW}}},
        {"WhollyAbovePicture", row2, 0, -1, 2, 1, {{kW, kW}}},
        {"RowsReduceColumnsCopy", grid, 0, 0, 2, 3, {{kA, kB}, {And(kC, kE), And(kD, kF)}}},
        {"BothAxesReduce", grid, 0, 0, 2, 3, {{And(kA, kB)}, {And(And(kC, kE), And(kD, kF))}}},
        {"RowsEnlargeColumnsReduceWithOffset", grid, 0, 1, 2, 1, {{And(kC, kD)}, {And(kC, kD)}}},
        {"EmptyRectangleWidthIsWhite", grid, 0, 0, 0, 3, {{kW, kW}, {kW, kW}}},
        {"NegativeRectangleHeightIsWhite", grid, 0, 0, 2, -1, {{kW, kW}}},
    };
}

class StretchHand : public ::testing::TestWithParam<Case> {};

TEST_P(StretchHand, MatchesDrawnResult) {
    const Case& c = GetParam();
    const int H = static_cast<int>(c.expected.size());
    const int W = static_cast<int>(c.expected[0].size());
    // Both forms must give the drawn result; dst is prefilled so that a skipped pixel fails.
    for (int form = 0; form < 2; ++form) {
        Image dst(W, H);
        dst.fill(0x12, 0x34, 0x56);
        if (form == 0)
            vq::StretchAnd(c.src, c.sx, c.sy, c.sw, c.sh, dst);
        else
            vq::StretchAndReference(c.src, c.sx, c.sy, c.sw, c.sh, dst);
        ASSERT_EQ(dst.width(), W);
        ASSERT_EQ(dst.height(), H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                EXPECT_EQ(At(dst, x, y), c.expected[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)])
                    << (form == 0 ? "fast" : "reference") << " at (" << x << "," << y << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Stretch, StretchHand, ::testing::ValuesIn(HandCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StretchAnd, EmptyPictureGivesWhiteView) {
    Image empty;
    Image dst(3, 2);
    dst.fill(1, 2, 3);
    // A default Image has no pixels, so every box lies outside it and the whole view is white.
    vq::StretchAnd(empty, 0, 0, 5, 5, dst);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(At(dst, x, y), kW);
}

// The view's own rule: the visible area of a W x H view at zoom z from origin (L, T)
// is trunc(L + W * z / 10) - L wide, likewise high.
TEST(StretchAnd, MatchesReferenceAtEveryZoom) {
    struct Size {
        int w, h;
    };
    const Size pictures[] = {{1, 1}, {2, 3}, {5, 2}, {37, 23}, {150, 97}};
    const Size views[] = {{1, 1}, {1, 7}, {9, 1}, {23, 17}, {64, 41}};
    std::uint32_t seed = 1;
    for (const Size& p : pictures) {
        const Image src = RandomPicture(p.w, p.h, seed++);
        const int origins[][2] = {{0, 0}, {3, 1}, {-4, -2}, {p.w - 2, p.h - 1}, {p.w + 1, 0}, {0, p.h + 3}};
        for (const Size& v : views)
            for (const auto& o : origins)
                for (int z = 1; z <= 20; ++z) {
                    // For origin -4, view 9 and zoom 3: -4 + 2.7 = -1.3 truncates toward zero to
                    // -1, so sw = 3.
                    const int sw = static_cast<int>(o[0] + v.w * z / 10.0) - o[0];
                    const int sh = static_cast<int>(o[1] + v.h * z / 10.0) - o[1];
                    ASSERT_TRUE(SameAsReference(src, o[0], o[1], sw, sh, v.w, v.h)) << "zoom " << z;
                }
    }
}

// Ratios the zoom steps never give: odd shrink factors, one pixel more or less than
// the view, rectangles straddling each edge.
TEST(StretchAnd, MatchesReferenceForOddRectangles) {
    const Image src = RandomPicture(41, 29, 99);
    const int views[][2] = {{1, 1}, {2, 3}, {5, 1}, {13, 11}, {40, 28}};
    for (const auto& v : views) {
        const int W = v[0], H = v[1];
        // For the one-pixel view, W - 1 is 0; multiples of W plus or minus one give boxes of
        // uneven length.
        const int widths[] = {1, 2, 3, W - 1, W, W + 1, 2 * W + 1, 3 * W - 1, 5 * W + 3, 41, 97};
        const int heights[] = {1, 2, H - 1, H + 1, 3 * H + 2, 29, 61};
        const int xs[] = {0, -7, 17, 39, -100};
        const int ys[] = {0, -3, 27, 12};
        for (int sw : widths)
            for (int sh : heights)
                for (int sx : xs)
                    for (int sy : ys) ASSERT_TRUE(SameAsReference(src, sx, sy, sw, sh, W, H));
    }
}

TEST(StretchAnd, OneToOneCopiesTheRectangle) {
    const Image src = RandomPicture(30, 20, 5);
    Image dst(12, 7);
    vq::StretchAnd(src, 9, 4, 12, 7, dst);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(At(dst, x, y), At(src, 9 + x, 4 + y));
}

// A rectangle as wide as an int only costs the pixels of the picture it covers.
TEST(StretchAnd, HugeRectanglesAreClippedNotWalked) {
    const Image src = RandomPicture(7, 5, 11);
    // all is the AND of the whole picture, the value of any box that covers all of it.
    Px all = kW;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) all = And(all, At(src, x, y));

    Image one(1, 1);
    vq::StretchAnd(src, 0, 0, INT_MAX, INT_MAX, one);
    EXPECT_EQ(At(one, 0, 0), all);

    // Left half of the rectangle lies entirely left of the picture.
    Image two(2, 1);
    // The boxes are [-1e9, 0) and [0, 1e9): the left one lies wholly outside and stays white, and
    // the right one covers the picture.
    vq::StretchAnd(src, -1000000000, 0, 2000000000, 2000000000, two);
    EXPECT_EQ(At(two, 0, 0), kW);
    EXPECT_EQ(At(two, 1, 0), all);

    Image far(4, 3);
    // The rectangle starts at INT_MAX - 1, far right of the 7-wide picture, and sx + sw lies
    // beyond the int range; every pixel must be white.
    vq::StretchAnd(src, INT_MAX - 1, INT_MIN, INT_MAX, INT_MAX, far);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(far, x, y), kW);

    Image column(5, 2);
    // The 1 x 1 rectangle at (3, 4) on the bottom row, enlarged to 5 x 2, repeats that one pixel.
    vq::StretchAnd(src, 3, 4, 1, 1, column);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(At(column, x, y), At(src, 3, 4));
}

}  // namespace

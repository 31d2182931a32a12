/*
 * Checks ReduceOverview and ReduceOverviewReference, which shrink a blue, green, red picture to
 * kOverviewWidth by kOverviewHeight by averaging a box of source pixels per channel with
 * truncating division. Box edges come from a fractional scale, so neighbouring boxes can share a
 * source column, and the overview's last column and row come out white instead of averaged. A
 * source narrower or shorter than the overview makes both return false and leave the target as it
 * was. The fast form must equal the reference byte for byte, including tall boxes whose sums test
 * 16-bit limits.
 */
#include "imaging/Overview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

namespace {

using vq::Image;
using vq::kOverviewHeight;
using vq::kOverviewWidth;

// Points at the first of the pixel's three bytes; channel c is element c.
const std::uint8_t* PixelAt(const Image& img, int x, int y) { return img.row(y) + 3 * x; }

// Each channel a different function of the position, so a channel swap, a transposed
// box or an off-by-one box shows.
Image Gradient(int w, int h) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
            p[1] = static_cast<std::uint8_t>((x * 13 + y * 29 + 5) % 256);
            // & 0xFF keeps the low byte when 255 - x + 2y is negative: x = 300, y = 0 gives -45,
            // stored as 211.
            p[2] = static_cast<std::uint8_t>((255 - x + 2 * y) & 0xFF);
        }
    return img;
}

Image RandomPicture(int w, int h, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Image img(w, h);
    // Each 32-bit draw fills four bytes, low byte first; the inner bound stops at byteSize when it
    // is not a multiple of four.
    for (std::size_t i = 0; i < img.byteSize(); i += 4) {
        const std::uint32_t v = rng();
        for (std::size_t k = 0; k < 4 && i + k < img.byteSize(); ++k)
            img.data()[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    return img;
}

bool IsWhite(const std::uint8_t* p) { return p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF; }

TEST(ReduceOverview, HalfSizePictureAveragesTwoByTwoBoxes) {
    const Image src = Gradient(398, 254);
    // Form 0 is the fast ReduceOverview and form 1 the reference, both held to the same boxes.
    for (int form = 0; form < 2; ++form) {
        Image dst;
        ASSERT_TRUE(form == 0 ? vq::ReduceOverview(src, dst) : vq::ReduceOverviewReference(src, dst));
        ASSERT_EQ(dst.width(), kOverviewWidth);
        ASSERT_EQ(dst.height(), kOverviewHeight);
        // Twice the overview each way, so pixel (i, r) averages source columns 2i to 2i + 1 and
        // rows 2r to 2r + 1; the sum over 4 truncates, e.g. 1 + 2 + 2 + 2 gives 1.
        for (int r = 0; r < kOverviewHeight - 1; ++r)
            for (int i = 0; i < kOverviewWidth - 1; ++i)
                for (int c = 0; c < 3; ++c) {
                    const int sum = PixelAt(src, 2 * i, 2 * r)[c] + PixelAt(src, 2 * i + 1, 2 * r)[c] +
                                    PixelAt(src, 2 * i, 2 * r + 1)[c] + PixelAt(src, 2 * i + 1, 2 * r + 1)[c];
                    ASSERT_EQ(PixelAt(dst, i, r)[c], sum / 4)
                        << "form " << form << " pixel (" << i << "," << r << ") channel " << c;
                }
        for (int r = 0; r < kOverviewHeight; ++r) EXPECT_TRUE(IsWhite(PixelAt(dst, kOverviewWidth - 1, r)));
        for (int i = 0; i < kOverviewWidth; ++i) EXPECT_TRUE(IsWhite(PixelAt(dst, i, kOverviewHeight - 1)));
    }
}

// 300 columns: sx = 1.5075..., so box 0 takes columns 0 and 1 (1 < 1.5075) and box 1
// starts again at trunc(1.5075) = 1 and runs while column < 3.015: columns 1, 2, 3.
TEST(ReduceOverview, NeighbouringBoxesShareAFractionalColumn) {
    Image src(300, kOverviewHeight);
    // The source has the overview's height and the expectations divide by the column count alone,
    // so each box here is one row tall and row 0 sees only the four set pixels.
    src.fill(0, 0, 0);
    const std::uint8_t values[4][3] = {{10, 200, 1}, {20, 100, 2}, {31, 50, 4}, {41, 0, 8}};
    for (int x = 0; x < 4; ++x) {
        std::uint8_t* p = src.row(0) + 3 * x;
        for (int c = 0; c < 3; ++c) p[c] = values[x][c];
    }
    for (int form = 0; form < 2; ++form) {
        Image dst;
        ASSERT_TRUE(form == 0 ? vq::ReduceOverview(src, dst) : vq::ReduceOverviewReference(src, dst));
        const std::uint8_t* box0 = PixelAt(dst, 0, 0);
        const std::uint8_t* box1 = PixelAt(dst, 1, 0);
        EXPECT_EQ(box0[0], (10 + 20) / 2);
        EXPECT_EQ(box0[1], (200 + 100) / 2);
        EXPECT_EQ(box0[2], (1 + 2) / 2);
        // (20 + 31 + 41) / 3 = 30, (100 + 50 + 0) / 3 = 50 and (2 + 4 + 8) / 3 = 4 after
        // truncation.
        EXPECT_EQ(box1[0], (20 + 31 + 41) / 3);
        EXPECT_EQ(box1[1], (100 + 50 + 0) / 3);
        EXPECT_EQ(box1[2], (2 + 4 + 8) / 3);
    }
}

TEST(ReduceOverview, PictureOfOverviewSizeIsCopied) {
    const Image src = RandomPicture(kOverviewWidth, kOverviewHeight, 3);
    Image dst;
    ASSERT_TRUE(vq::ReduceOverview(src, dst));
    // Each box is one source pixel, so inner pixels are copies; the white last column and row are
    // left out of the loops.
    for (int r = 0; r < kOverviewHeight - 1; ++r)
        for (int i = 0; i < kOverviewWidth - 1; ++i)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(PixelAt(dst, i, r)[c], PixelAt(src, i, r)[c]);
}

TEST(ReduceOverview, SmallOrEmptyPictureLeavesOverviewUntouched) {
    struct Case {
        const char* name;
        int w, h;
    };
    const Case cases[] = {
        {"Narrow", 150, 1000}, {"OneColumnShort", 198, 127}, {"OneRowShort", 1000, 126},
        {"Empty", 0, 0},       {"Tiny", 1, 1},
    };
    for (const Case& c : cases) {
        const Image src = c.w > 0 ? RandomPicture(c.w, c.h, 8) : Image();
        for (int form = 0; form < 2; ++form) {
            // The target's random contents must survive a refused call.
            Image dst = RandomPicture(5, 3, 9);
            const Image before = dst;
            const bool drawn = form == 0 ? vq::ReduceOverview(src, dst) : vq::ReduceOverviewReference(src, dst);
            EXPECT_FALSE(drawn) << c.name;
            EXPECT_TRUE(dst.samePixels(before)) << c.name;
        }
    }
}

TEST(ReduceOverview, FastFormIsIdenticalToReference) {
    struct Case {
        const char* name;
        int w, h;
    };
    const Case cases[] = {
        {"OverviewSize", 199, 127},  {"OneMore", 200, 128},     {"Double", 398, 254},
        {"OddScales", 401, 300},     {"WideLow", 997, 131},     {"Mixed", 1234, 567},
        {"TallNarrow", 199, 2000},   {"AlmostDouble", 397, 253}, {"Prime", 211, 131},
    };
    std::uint32_t seed = 20;
    for (const Case& c : cases) {
        const Image src = RandomPicture(c.w, c.h, seed++);
        // fast starts as a random 3 x 2 picture and ref as an empty one, so both calls must size
        // and fill the target themselves.
        Image fast = RandomPicture(3, 2, 1), ref;
        ASSERT_TRUE(vq::ReduceOverview(src, fast)) << c.name;
        ASSERT_TRUE(vq::ReduceOverviewReference(src, ref)) << c.name;
        EXPECT_TRUE(fast.samePixels(ref)) << c.name;
    }
}

// Large boxes of all-white and all-black pixels: the sums reach their largest values
// and the averages must come out exactly 255 and 0.
TEST(ReduceOverview, ExtremeColoursAverageExactly) {
    // Boxes come out exactly 10 x 11: overview row 10 reads source rows 110 to 120, all white, and
    // row 120 reads rows 1320 to 1330, all black.
    Image src(1990, 1397);
    src.fill(0xFF, 0xFF, 0xFF);
    // Whole rows, stride bytes each, are cleared from row 700 down.
    for (int y = 700; y < 1397; ++y) std::fill(src.row(y), src.row(y) + src.stride(), std::uint8_t{0});
    Image fast, ref;
    ASSERT_TRUE(vq::ReduceOverview(src, fast));
    ASSERT_TRUE(vq::ReduceOverviewReference(src, ref));
    EXPECT_TRUE(fast.samePixels(ref));
    EXPECT_TRUE(IsWhite(PixelAt(fast, 100, 10)));
    EXPECT_EQ(PixelAt(fast, 100, 120)[1], 0);
}

// Box heights either side of the point where 255 x rows stops fitting 16 bits: 32449
// rows give boxes of up to 257 rows (257 x 255 = 65535), 32600 rows boxes of 258.
// White pictures drive every sum to its largest value.
TEST(ReduceOverview, TallBoxesSumWithoutOverflow) {
    for (int h : {32449, 32600}) {
        // The overview's width makes every box one column wide, so each sum spans only the box's
        // rows.
        Image white(kOverviewWidth, h);
        white.fill(0xFF, 0xFF, 0xFF);
        Image fast;
        ASSERT_TRUE(vq::ReduceOverview(white, fast)) << h;
        for (int r = 0; r < kOverviewHeight; ++r)
            for (int i = 0; i < kOverviewWidth; ++i) ASSERT_TRUE(IsWhite(PixelAt(fast, i, r))) << h;

        // Random bytes, seeded with the height, compare the fast form with the reference at both
        // box heights.
        const Image noisy = RandomPicture(kOverviewWidth, h, static_cast<std::uint32_t>(h));
        Image ref;
        ASSERT_TRUE(vq::ReduceOverview(noisy, fast));
        ASSERT_TRUE(vq::ReduceOverviewReference(noisy, ref));
        EXPECT_TRUE(fast.samePixels(ref)) << h;
    }
}

}  // namespace

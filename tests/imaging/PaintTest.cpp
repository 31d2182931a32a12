/*
 * Tests PaintDisc by painting a disc onto a copy of a background layer and comparing every pixel
 * with a direct statement of the rule in InDisc, using ExpectExactlyTheDisc. Each pixel is three
 * bytes, and IsPaint reads them as blue, green, red. The background never matches the paint
 * colour, so a stray painted pixel always shows up. The cases cover the smallest and larger radii,
 * symmetry and fill, clipping at each edge, discs far off the layer up to the int extremes, an
 * empty image, and radii that must be rejected.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "imaging/Paint.h"

namespace {

using vq::Image;
using vq::PaintDisc;

// Red 0x11, green 0x22, blue 0x33: stored blue, green, red.
constexpr std::uint32_t kPaint = 0x332211;

// Rows are packed at three bytes per pixel, so column x starts 3 * x bytes into its row.
const std::uint8_t* PixelAt(const Image& img, int x, int y) { return img.row(y) + 3 * x; }

bool IsPaint(const Image& img, int x, int y) {
    const std::uint8_t* p = PixelAt(img, x, y);
    return p[0] == 0x33 && p[1] == 0x22 && p[2] == 0x11;
}

// Distinct blue, green and red everywhere, none of them the paint's.
Image Background(int w, int h) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.row(y) + 3 * x;
            // Blue stays in 100..149, green in 160..199 and red in 200..249. The paint's 0x33,
            // 0x22 and 0x11 all lie below these ranges, so no background pixel passes IsPaint.
            p[0] = static_cast<std::uint8_t>(100 + (x + 2 * y) % 50);
            p[1] = static_cast<std::uint8_t>(160 + (3 * x + y) % 40);
            p[2] = static_cast<std::uint8_t>(200 + (x * y) % 50);
        }
    return img;
}

// The rule written the obvious way: a pixel whose centre lies within r of the box's
// centre, the box being columns x - r .. x + r - 1 and rows y - r .. y + r - 1.
bool InDisc(int x, int y, int r, int c, int row) {
    // A pixel's centre is at c + 0.5, and the box's centre is x because the box spans x - r .. x +
    // r - 1. For r = 1 and x = 3, column 2 gives dx = -0.5. With row 1 and y = 2, dy is also -0.5,
    // and 0.25 + 0.25 <= 1, so that pixel is painted.
    const double dx = c + 0.5 - x;
    const double dy = row + 0.5 - y;
    // The comparison uses <=, so a pixel centre exactly r away counts as inside.
    return dx * dx + dy * dy <= double(r) * r;
}

// Every pixel is either painted where the rule says so, or untouched.
void ExpectExactlyTheDisc(const Image& before, const Image& after, int x, int y, int r,
                          const std::string& what) {
    ASSERT_EQ(after.width(), before.width());
    ASSERT_EQ(after.height(), before.height());
    for (int row = 0; row < after.height(); ++row)
        for (int c = 0; c < after.width(); ++c) {
            if (InDisc(x, y, r, c, row)) {
                ASSERT_TRUE(IsPaint(after, c, row))
                    << what << ": (" << c << "," << row << ") not painted";
            } else {
                // Pixels outside the disc must keep every channel byte from before.
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(PixelAt(after, c, row)[ch], PixelAt(before, c, row)[ch])
                        << what << ": (" << c << "," << row << ") changed";
            }
        }
}

TEST(PaintDisc, RadiusOneFillsTheTwoByTwoBox) {
    const Image before = Background(7, 6);
    Image layer = before;
    PaintDisc(layer, 3, 2, 1, kPaint);
    for (int row = 0; row < layer.height(); ++row)
        for (int c = 0; c < layer.width(); ++c) {
            // With x = 3, y = 2 and r = 1 the box is columns 2..3 and rows 1..2, and all four
            // centres lie about 0.71 from the box centre.
            const bool box = (c == 2 || c == 3) && (row == 1 || row == 2);
            EXPECT_EQ(IsPaint(layer, c, row), box) << "(" << c << "," << row << ")";
        }
    ExpectExactlyTheDisc(before, layer, 3, 2, 1, "r = 1");
}

TEST(PaintDisc, RadiusFiveIsTenPixelsAcrossWithinItsBox) {
    const Image before = Background(200, 200);
    Image layer = before;
    PaintDisc(layer, 100, 100, 5, kPaint);
    int top = INT_MAX, bottom = INT_MIN, left = INT_MAX, right = INT_MIN;
    for (int row = 0; row < 200; ++row)
        for (int c = 0; c < 200; ++c)
            if (IsPaint(layer, c, row)) {
                top = std::min(top, row);
                bottom = std::max(bottom, row);
                left = std::min(left, c);
                right = std::max(right, c);
            }
    // The box runs from 95 to 104. Column 95 is still reached: its centre gives dx = -4.5, and on
    // row 99 dy = -0.5, so 20.25 + 0.25 <= 25.
    EXPECT_EQ(left, 95);
    EXPECT_EQ(right, 104);
    EXPECT_EQ(top, 95);
    EXPECT_EQ(bottom, 104);
    // Rows 99 and 100 have centres 0.5 from y, so they are the widest rows and must span the full
    // 10 pixels.
    for (int row : {99, 100}) {
        int across = 0;
        for (int c = 0; c < 200; ++c) across += IsPaint(layer, c, row);
        EXPECT_EQ(across, 10) << "row " << row;
    }
    ExpectExactlyTheDisc(before, layer, 100, 100, 5, "r = 5");
}

// Mirror images about the box's centre (x - 1/2, y - 1/2) in both directions and about
// its diagonal; every row and every column a single run; the middle rows and columns
// span the whole box.
TEST(PaintDisc, DiscsAreSymmetricAndFilled) {
    const int x = 30, y = 27;
    for (int r = 1; r <= 20; ++r) {
        const Image before = Background(64, 60);
        Image layer = before;
        PaintDisc(layer, x, y, r, kPaint);
        for (int row = y - r; row < y + r; ++row)
            for (int c = x - r; c < x + r; ++c) {
                const bool in = IsPaint(layer, c, row);
                // Mirroring about x - 1/2 maps column c to 2x - 1 - c; with x = 30, column 10
                // pairs with 49.
                EXPECT_EQ(in, IsPaint(layer, 2 * x - 1 - c, row))
                    << "r " << r << " (" << c << "," << row << ")";
                EXPECT_EQ(in, IsPaint(layer, c, 2 * y - 1 - row))
                    << "r " << r << " (" << c << "," << row << ")";
                // This swaps the offsets from the centre, reflecting about the box's diagonal.
                EXPECT_EQ(in, IsPaint(layer, x + (row - y), y + (c - x)))
                    << "r " << r << " (" << c << "," << row << ")";
            }
        for (int row = 0; row < layer.height(); ++row) {
            int runs = 0;
            for (int c = 0; c < layer.width(); ++c)
                runs += IsPaint(layer, c, row) && (c == 0 || !IsPaint(layer, c - 1, row));
            EXPECT_EQ(runs, (row >= y - r && row < y + r) ? 1 : 0) << "r " << r << " row " << row;
        }
        for (int c = x - r; c < x + r; ++c) {
            EXPECT_TRUE(IsPaint(layer, c, y - 1)) << "r " << r;
            EXPECT_TRUE(IsPaint(layer, c, y)) << "r " << r;
        }
        // Columns x - r - 1 and x + r lie just outside the box on the middle row.
        EXPECT_FALSE(IsPaint(layer, x - r - 1, y));
        EXPECT_FALSE(IsPaint(layer, x + r, y));
        ExpectExactlyTheDisc(before, layer, x, y, r, "r = " + std::to_string(r));
    }
}

TEST(PaintDisc, ClipsAtEveryEdge) {
    struct Case {
        const char* name;
        int x, y, r;
    };
    // The layer is 11 by 9, so these centres put the disc partly or wholly off the layer.
    const Case cases[] = {
        {"left edge", 1, 6, 4},
        {"right edge", 10, 5, 4},
        {"top edge", 5, 0, 3},
        {"bottom edge", 6, 9, 5},
        {"top-left corner", 0, 0, 6},
        {"bottom-right corner", 11, 9, 6},
        {"covers the whole layer", 5, 4, 40},
        {"just outside on the left", -2, 5, 2},
        {"just outside below", 4, 11, 1},
    };
    for (const Case& c : cases) {
        const Image before = Background(11, 9);
        Image layer = before;
        PaintDisc(layer, c.x, c.y, c.r, kPaint);
        ExpectExactlyTheDisc(before, layer, c.x, c.y, c.r, c.name);
    }
}

TEST(PaintDisc, DiscsFarOutsideChangeNothing) {
    const Image before = Background(5, 3);
    // Centres at INT_MIN or INT_MAX with radius 30 put the box's bounds beyond int range, and the
    // layer must still be unchanged.
    const int far[][2] = {
        {-50, 1},           {60, 1},      {2, -40},    {2, 70}, {INT_MIN, INT_MIN},
        {INT_MAX, INT_MAX}, {INT_MAX, 1}, {1, INT_MIN}};
    for (const auto& p : far) {
        Image layer = before;
        PaintDisc(layer, p[0], p[1], 30, kPaint);
        EXPECT_TRUE(layer.samePixels(before)) << p[0] << "," << p[1];
    }
    // A default Image is empty, and painting on it must neither throw nor give it pixels.
    Image empty;
    PaintDisc(empty, 0, 0, 5, kPaint);
    EXPECT_TRUE(empty.empty());
}

TEST(PaintDisc, RejectsRadiiOutsideItsRange) {
    Image layer = Background(5, 5);
    // Accepted radii are 1..kMaxDiscRadius. Zero, negative values and one above the maximum throw
    // std::invalid_argument.
    EXPECT_THROW(PaintDisc(layer, 2, 2, 0, kPaint), std::invalid_argument);
    EXPECT_THROW(PaintDisc(layer, 2, 2, -3, kPaint), std::invalid_argument);
    EXPECT_THROW(PaintDisc(layer, 2, 2, vq::kMaxDiscRadius + 1, kPaint), std::invalid_argument);
}

}  // namespace

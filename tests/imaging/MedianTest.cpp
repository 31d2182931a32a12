/*
 * Checks the 3 x 3 median filter on blue, green, red pictures in three forms: MedianRowReference
 * one row at a time, and MedianRows as dispatched and with portable kernels forced by a guard held
 * from SetUp to TearDown. In each window the centre takes the colour of one of the nine source
 * pixels, chosen by luma with ties settled by window position; kWindows fixes which entry wins,
 * and the comparison pictures then require the fast forms to match the reference byte for byte.
 * Rows and Filter drive the chosen form over half-open row ranges, and targets start from Marked
 * so any write shows. Border rows and columns, pictures under 3 wide or high, and rejected calls
 * must all leave the target unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/Dispatch.h"
#include "imaging/Luma.h"
#include "imaging/Median.h"

namespace {

using vq::Image;
using Colour = std::array<std::uint8_t, 3>;  // blue, green, red

// The reference row by row, and the fast form as dispatched and with its portable
// kernels forced.
struct Form {
    const char* name;
    // Selects MedianRowReference instead of MedianRows; no form sets both flags.
    bool reference;
    bool portable;
};

void PrintTo(const Form& form, std::ostream* os) { *os << form.name; }

const Form kForms[] = {
    {"Reference", true, false},
    {"Dispatched", false, false},
    {"Portable", false, true},
};

class MedianForms : public ::testing::TestWithParam<Form> {
  protected:
    void SetUp() override {
        if (GetParam().portable) portable_.emplace();
    }
    void TearDown() override { portable_.reset(); }

    void Rows(const Image& src, Image& dst, int y0, int y1) const {
        // A fast form takes the whole range [y0, y1) in one call; the reference is called once per
        // row.
        if (!GetParam().reference) return vq::MedianRows(src, dst, y0, y1);
        for (int y = y0; y < y1; ++y) vq::MedianRowReference(src, dst, y);
    }
    // The whole picture the way the command walks it: rows 1 .. H - 2, in calls of at
    // most `rowsPerCall` rows.
    void Filter(const Image& src, Image& dst, int rowsPerCall = 1 << 30) const {
        // With H = 9 and 5 rows per call the calls cover [1, 6) and [6, 8); the end is capped at H
        // - 1 so the bottom row is never passed, and below 3 rows the loop does not run.
        for (int y = 1; y <= src.height() - 2; y += rowsPerCall)
            Rows(src, dst, y, std::min(src.height() - 1, y + rowsPerCall));
    }

  private:
    std::optional<vq::ForcePortableKernels> portable_;
};

INSTANTIATE_TEST_SUITE_P(All, MedianForms, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

Colour At(const Image& img, int x, int y) {
    const std::uint8_t* p = img.row(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

void Set(Image& img, int x, int y, Colour c) {
    std::uint8_t* p = img.row(y) + 3 * x;
    p[0] = c[0];
    p[1] = c[1];
    p[2] = c[2];
}

// PixelLumaReference takes red, green, blue, the reverse of the stored order.
int LumaOf(Colour c) { return vq::PixelLumaReference(c[2], c[1], c[0]); }

// Distinct colours of one luma, blue, green and red all different, in a fixed order.
const std::vector<Colour>& ColoursOfLuma(int luma) {
    static const std::vector<std::vector<Colour>> byLuma = [] {
        std::vector<std::vector<Colour>> t(256);
        // One flag per luma and (red, green) pair, indexed by v >> 8, so each luma keeps at most
        // one colour per such pair.
        std::vector<std::vector<bool>> seen(256, std::vector<bool>(1u << 24 >> 8));
        std::mt19937 rng(7);
        // 400000 draws from a fixed seed give the same table every run; a luma may end with fewer
        // than 64 colours, and the .at() calls then throw std::out_of_range for an index past its
        // end.
        for (int i = 0; i < 400000; ++i) {
            const std::uint32_t v = rng() & 0xFFFFFF;
            const Colour c = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16)};
            // Colours with any two equal channels are skipped, so none is a neutral grey.
            if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) continue;
            const int l = LumaOf(c);
            if (seen[l][v >> 8] || t[l].size() >= 64) continue;  // one per (red, green)
            seen[l][v >> 8] = true;
            t[l].push_back(c);
        }
        return t;
    }();
    return byLuma.at(luma);
}

Image Picture(int w, int h, const std::function<Colour(int, int)>& colour) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) Set(img, x, y, colour(x, y));
    return img;
}

// A picture unlike the source everywhere, so that any pixel written shows.
Image Marked(const Image& src) {
    Image dst = src;
    for (std::size_t i = 0; i < dst.byteSize(); ++i)
        dst.data()[i] = std::uint8_t(~dst.data()[i] ^ 0x5A);
    return dst;
}

struct WindowCase {
    const char* name;
    std::array<int, 9> keys;  // window order: row above, own row, row below
    int entry;                // the window entry whose colour the centre takes
};

// Nine lumas per case and the entry that must win; where several entries share the median luma,
// the index records which tied position is taken, e.g. eight 20s around a bright speck give entry
// 3.
const WindowCase kWindows[] = {
    {"all keys equal give the centre", {80, 80, 80, 80, 80, 80, 80, 80, 80}, 4},
    {"bright speck takes its left neighbour", {20, 20, 20, 20, 200, 20, 20, 20, 20}, 3},
    {"dark speck takes its right neighbour", {200, 200, 200, 200, 20, 200, 200, 200, 200}, 5},
    {"rising keys give the centre", {10, 20, 30, 40, 50, 60, 70, 80, 90}, 4},
    {"falling keys give the centre", {90, 80, 70, 60, 50, 40, 30, 20, 10}, 4},
    {"bottom row bright: first of the rest", {30, 30, 30, 30, 30, 30, 99, 99, 99}, 1},
    {"four bright, the fifth is the first dim", {40, 40, 40, 40, 40, 90, 90, 90, 90}, 0},
    {"alternating: the first of the low ones", {15, 25, 15, 25, 15, 25, 15, 25, 15}, 0},
    {"five equal highest: the last of them", {70, 70, 33, 70, 12, 70, 70, 33, 12}, 6},
    {"ties across rows keep row order", {50, 60, 50, 60, 50, 60, 40, 60, 40}, 0},
    {"median key appears in three places", {10, 55, 90, 55, 95, 55, 99, 10, 55}, 3},
    {"right column bright", {10, 10, 99, 10, 10, 99, 10, 10, 99}, 1},
    {"left column bright", {99, 10, 10, 99, 10, 10, 99, 10, 10}, 2},
};

// Each window is drawn into a 3 x 3 picture and into a 40-wide one at several places,
// with a distinct colour per entry, so the output names the entry that was taken.
TEST_P(MedianForms, WindowTable) {
    std::mt19937 rng(99);
    for (const WindowCase& c : kWindows) {
        SCOPED_TRACE(c.name);
        std::array<Colour, 9> colours;
        // Entry n takes the n-th colour of its luma, so entries with equal keys still differ and
        // the output colour identifies the entry.
        for (int n = 0; n < 9; ++n) colours[n] = ColoursOfLuma(c.keys[n]).at(n);

        Image src = Picture(3, 3, [&](int x, int y) { return colours[3 * y + x]; });
        Image dst = Marked(src);
        const Image before = dst;
        // Row 1 only, the single inner row of a 3 x 3 picture.
        Rows(src, dst, 1, 2);
        EXPECT_EQ(At(dst, 1, 1), colours[c.entry]);
        // Putting the centre back and comparing the whole target proves the call wrote no other
        // pixel.
        Set(dst, 1, 1, At(before, 1, 1));
        EXPECT_TRUE(dst.samePixels(before)) << "a pixel other than the centre was written";

        // Column 1 is the first inner column of a 40-wide picture and 38 the last; the rest of the
        // picture is random.
        for (int centre : {1, 2, 16, 17, 20, 38}) {
            SCOPED_TRACE("centre at column " + std::to_string(centre));
            Image wide = Picture(40, 3, [&](int, int) {
                return Colour{std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())};
            });
            // Entry n goes to column centre - 1 + n % 3 and row n / 3, the window's row-major
            // order.
            for (int n = 0; n < 9; ++n) Set(wide, centre - 1 + n % 3, n / 3, colours[n]);
            Image out = Marked(wide);
            Rows(wide, out, 1, 2);
            EXPECT_EQ(At(out, centre, 1), colours[c.entry]);
        }
    }
}

// Pictures for comparing the fast forms with the reference.
struct PictureCase {
    std::string name;
    Image picture;
};

std::vector<PictureCase> ComparisonPictures() {
    std::vector<PictureCase> cases;
    // The generator is local and seeded, so each call builds the same pictures.
    std::mt19937 rng(2024);
    auto random = [&](int w, int h) {
        return Picture(w, h, [&](int, int) {
            return Colour{std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())};
        });
    };
    // Few colours, several of them sharing a luma with different blue, green, red, so
    // that most windows hold ties and only the window order decides.
    auto fewColours = [&](int w, int h, std::vector<int> lumas, int perLuma) {
        std::vector<Colour> palette;
        for (int l : lumas)
            for (int k = 0; k < perLuma; ++k) palette.push_back(ColoursOfLuma(l).at(k));
        // The palette must hold at least one colour, or size() - 1 wraps round.
        std::uniform_int_distribution<std::size_t> pick(0, palette.size() - 1);
        return Picture(w, h, [&](int, int) { return palette[pick(rng)]; });
    };
    for (auto [w, h] : {std::pair{3, 3}, {4, 5}, {5, 3}, {17, 9}, {64, 64}, {3, 20}})
        cases.push_back({"random " + std::to_string(w) + "x" + std::to_string(h), random(w, h)});
    for (auto [w, h] : {std::pair{3, 3}, {5, 3}, {17, 9}, {64, 64}}) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        cases.push_back({"one luma, four colours " + size, fewColours(w, h, {120}, 4)});
        cases.push_back({"two lumas " + size, fewColours(w, h, {60, 61}, 3)});
        cases.push_back({"three lumas " + size, fewColours(w, h, {30, 100, 200}, 2)});
    }
    // Vector blocks that end on the picture's last byte, and blocks with a short tail.
    for (auto [w, h] : {std::pair{34, 3}, {66, 5}, {35, 4}, {97, 3}})
        cases.push_back({"random " + std::to_string(w) + "x" + std::to_string(h), random(w, h)});
    // Wider than one pass of the fast form: segment joins and a one-column last pass.
    cases.push_back({"random 1030x4", random(1030, 4)});
    cases.push_back({"few colours 2051x3", fewColours(2051, 3, {90, 91, 140}, 3)});
    cases.push_back({"all white", Picture(9, 7, [](int, int) { return Colour{255, 255, 255}; })});
    cases.push_back({"all black", Picture(9, 7, [](int, int) { return Colour{0, 0, 0}; })});
    // Neutral greys around a luma boundary, and a speckled picture.
    cases.push_back({"greys", Picture(33, 6, [&](int, int) {
                         // Greys 124 to 127, whose lumas 123 to 126 lie one level apart.
                         const auto g = std::uint8_t(124 + rng() % 4);
                         return Colour{g, g, g};
                     })});
    cases.push_back({"specks", Picture(40, 12, [&](int x, int y) {
                         // A dark speck wherever (7x + 3y) % 11 == 0, e.g. at (0, 0) and (1, 5),
                         // on a light ground.
                         if ((x * 7 + y * 3) % 11 == 0) return Colour{10, 20, 30};
                         return Colour{230, 235, 240};
                     })});
    return cases;
}

TEST_P(MedianForms, MatchesTheReferenceAndLeavesTheBordersAlone) {
    for (const PictureCase& c : ComparisonPictures()) {
        SCOPED_TRACE(c.name);
        const Image& src = c.picture;
        const Image start = Marked(src);
        Image want = start;
        // The expected picture comes from the reference alone, over every inner row.
        for (int y = 1; y <= src.height() - 2; ++y) vq::MedianRowReference(src, want, y);
        Image got = start;
        // got is not reset between 2 and 5 rows per call: the filter reads only src, so the second
        // pass writes the same values over the first.
        for (int rowsPerCall : {2, 5}) {
            Filter(src, got, rowsPerCall);
            EXPECT_TRUE(got.samePixels(want)) << rowsPerCall << " rows per call";
        }
        got = start;
        Filter(src, got);
        EXPECT_TRUE(got.samePixels(want));

        // After filtering, the outer rows and columns must still hold the marked start values.
        const int W = src.width(), H = src.height();
        for (int x = 0; x < W; ++x) {
            EXPECT_EQ(At(got, x, 0), At(start, x, 0));
            EXPECT_EQ(At(got, x, H - 1), At(start, x, H - 1));
        }
        for (int y = 0; y < H; ++y) {
            EXPECT_EQ(At(got, 0, y), At(start, 0, y));
            EXPECT_EQ(At(got, W - 1, y), At(start, W - 1, y));
        }
    }
}

TEST_P(MedianForms, OutputIsAlwaysOneOfTheNine) {
    for (const PictureCase& c : ComparisonPictures()) {
        SCOPED_TRACE(c.name);
        const Image& src = c.picture;
        Image dst = Marked(src);
        Filter(src, dst);
        for (int y = 1; y < src.height() - 1; ++y)
            for (int x = 1; x < src.width() - 1; ++x) {
                bool found = false;
                // Neighbour n sits at offset (n % 3 - 1, n / 3 - 1); the search stops at the first
                // match.
                for (int n = 0; n < 9 && !found; ++n)
                    found = At(dst, x, y) == At(src, x - 1 + n % 3, y - 1 + n / 3);
                // ASSERT ends the test at the first miss instead of reporting every later pixel.
                ASSERT_TRUE(found) << "(" << x << "," << y << ")";
            }
    }
}

// Pictures without inner pixels stay as they are, whichever side is short.
TEST_P(MedianForms, PicturesUnderThreeWideOrHighAreUnchanged) {
    for (int w : {1, 2, 3, 5}) {
        for (int h : {1, 2, 3, 5}) {
            // Pictures at least 3 in both directions have inner pixels and are left to the other
            // tests.
            if (w >= 3 && h >= 3) continue;
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            const Image src = Picture(w, h, [](int x, int y) {
                return Colour{std::uint8_t(10 + x), std::uint8_t(50 + y),
                              std::uint8_t(200 - x - y)};
            });
            Image dst = src;
            Filter(src, dst);
            // A picture under 3 wide ignores any row; only its height bounds it.
            if (w < 3) Rows(src, dst, 0, h);
            EXPECT_TRUE(dst.samePixels(src));
        }
    }
}

TEST_P(MedianForms, BadCallsThrowAndWriteNothing) {
    const Image src = Picture(5, 4, [](int x, int y) {
        return Colour{std::uint8_t(x * 40), std::uint8_t(y * 60), std::uint8_t(x * y * 9)};
    });
    struct Case {
        const char* name;
        int dstWidth, dstHeight, y;
    };
    // Rows 0 and 3 of a 4-high source have no full window and 4 and -1 lie outside it; a target of
    // another width or height is refused as well.
    const Case cases[] = {
        {"row 0", 5, 4, 0},         {"last row", 5, 4, 3},        {"row below", 5, 4, 4},
        {"negative row", 5, 4, -1}, {"narrower target", 4, 4, 1}, {"shorter target", 5, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image dst(c.dstWidth, c.dstHeight);
        // A fill unrelated to src, so any write by a rejected call shows.
        dst.fill(1, 2, 3);
        const Image before = dst;
        EXPECT_THROW(Rows(src, dst, c.y, c.y + 1), std::invalid_argument);
        EXPECT_TRUE(dst.samePixels(before));
    }
    Image same = src;
    const Image before = same;
    // A target that is the source itself is rejected too, and stays as it was.
    EXPECT_THROW(Rows(same, same, 1, 2), std::invalid_argument);
    EXPECT_TRUE(same.samePixels(before));
}

}  // namespace

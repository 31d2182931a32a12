/*
 * Checks luma conversion, one colour at a time and through the row kernels, against
 * PixelLumaReference, the per-pixel definition. Rows are packed blue, green, red bytes:
 * GreyscaleRow writes each pixel's luma into all three channels, BinariseRow writes 255 or 0 by
 * whether the luma exceeds a threshold, and LumaKeysRow writes the luma shifted left by four into
 * 16-bit keys. Each parameterised test runs twice, once with kernels as dispatched and once while
 * a ForcePortableKernels object is held from SetUp to TearDown. The reference lumas of all 2^24
 * colours are built once into a shared table, indexed by (R << 16) | (G << 8) | B.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "imaging/Dispatch.h"
#include "imaging/Luma.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each row kernel runs its vector form where the processor has one; forcing the
// portable forms holds those to the per-pixel definition too, on any machine.
struct Form {
    // Shown in test names and failure messages.
    const char* name;
    // Whether SetUp holds a ForcePortableKernels for the test.
    bool portable;
};

// GoogleTest prints parameters through PrintTo, so failures name the form instead of dumping its
// bytes.
void PrintTo(const Form& form, std::ostream* os) { *os << form.name; }

const Form kForms[] = {{"Dispatched", false}, {"Portable", true}};

class LumaForms : public ::testing::TestWithParam<Form> {
  protected:
    void SetUp() override {
        // The guard lives in the fixture until TearDown resets it, so it spans exactly the test
        // body; the Dispatched form leaves it empty.
        if (GetParam().portable) portable_.emplace();
    }
    void TearDown() override { portable_.reset(); }

  private:
    std::optional<vq::ForcePortableKernels> portable_;
};

// Each instance takes its form's name as suffix, so tests end in /Dispatched or /Portable.
INSTANTIATE_TEST_SUITE_P(All, LumaForms, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

// A row of `width` copies of one colour (blue, green, red).
Bytes Repeated(int width, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    Bytes row;
    // Three bytes per pixel in blue, green, red order, so the row is 3 x width bytes.
    for (int x = 0; x < width; ++x) row.insert(row.end(), {b, g, r});
    return row;
}

// The extended-precision luma of every colour, indexed by (R << 16) | (G << 8) | B;
// computed once for all forms.
const Bytes& ReferenceLumas() {
    // A static local, built on the first call only: one byte per colour, 16 MiB in all; a byte
    // suffices since the largest luma, white's, is 254.
    static const Bytes table = [] {
        Bytes t(1u << 24);
        for (int r = 0; r < 256; ++r)
            for (int g = 0; g < 256; ++g)
                for (int b = 0; b < 256; ++b)
                    t[(r << 16) | (g << 8) | b] =
                        static_cast<std::uint8_t>(vq::PixelLumaReference(r, g, b));
        return t;
    }();
    return table;
}

TEST(PixelLuma, EveryColourMatchesTheExtendedPrecisionLuma) {
    const Bytes& want = ReferenceLumas();
    int mismatches = 0;
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b)
                if (vq::PixelLuma(r, g, b) != want[(r << 16) | (g << 8) | b] && ++mismatches <= 10)
                    ADD_FAILURE() << "(" << r << "," << g << "," << b
                                  << "): " << vq::PixelLuma(r, g, b) << " instead of "
                                  << int(want[(r << 16) | (g << 8) | b]);
    EXPECT_EQ(mismatches, 0);
}

// Every colour through each row kernel: 256 rows of 65536 pixels, one red value a row.
TEST_P(LumaForms, EveryColourThroughTheRowKernel) {
    const Bytes& want = ReferenceLumas();
    Bytes row(3 * 65536), grey(3 * 65536);
    // Pixel i gets blue i & 0xFF and green i >> 8, so i equals (G << 8) | B and its reference
    // index is (r << 16) | i.
    for (int i = 0; i < 65536; ++i) {
        row[3 * i] = static_cast<std::uint8_t>(i & 0xFF);
        row[3 * i + 1] = static_cast<std::uint8_t>(i >> 8);
    }
    int mismatches = 0;
    for (int r = 0; r < 256; ++r) {
        // Only red changes from pass to pass; blue and green stay as set above.
        for (int i = 0; i < 65536; ++i) row[3 * i + 2] = static_cast<std::uint8_t>(r);
        // Only the first byte of each output pixel is compared here;
        // RowsMatchThePerPixelDefinition checks all three.
        vq::GreyscaleRow(row.data(), grey.data(), 65536);
        for (int i = 0; i < 65536; ++i)
            if (grey[3 * i] != want[(r << 16) | i] && ++mismatches <= 10)
                ADD_FAILURE() << "(" << r << "," << (i >> 8) << "," << (i & 0xFF)
                              << "): " << int(grey[3 * i]) << " instead of "
                              << int(want[(r << 16) | i]);
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(PixelLuma, WorkedValues) {
    struct Case {
        const char* name;
        int r, g, b, luma;
    };
    // White gives 254 and mid grey 126, one below the input, which the next test extends to every
    // grey.
    const Case cases[] = {
        {"red", 255, 0, 0, 76},        {"green", 0, 255, 0, 149},
        {"blue", 0, 0, 255, 29},       {"brown", 200, 100, 50, 124},
        {"white", 255, 255, 255, 254}, {"mid grey", 127, 127, 127, 126},
        {"black", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vq::PixelLumaReference(c.r, c.g, c.b), c.luma);
        EXPECT_EQ(vq::PixelLuma(c.r, c.g, c.b), c.luma);
    }
}

TEST(PixelLuma, NeutralGreysComeOutOneLevelLow) {
    EXPECT_EQ(vq::PixelLumaReference(0, 0, 0), 0);
    for (int k = 1; k <= 255; ++k) {
        // Every grey k from 1 to 255 maps to k - 1 in both forms; only black maps to itself.
        EXPECT_EQ(vq::PixelLumaReference(k, k, k), k - 1) << k;
        EXPECT_EQ(vq::PixelLuma(k, k, k), k - 1) << k;
    }
}

// Each case is checked on a row of one pixel (the scalar tail) and on a row of 37
// (two vector blocks and a tail).
TEST_P(LumaForms, BinarisationIsStrictlyAboveTheThreshold) {
    struct Case {
        const char* name;
        std::uint8_t b, g, r;
        int threshold;
        bool white;
    };
    // White only when the luma is strictly greater than the threshold: white (luma 254) at 254 is
    // black, at 253 white; thresholds below 0 or above 254 fix the result for every colour.
    const Case cases[] = {
        {"white at 255 is black", 255, 255, 255, 255, false},
        {"white at 254 is black (luma 254)", 255, 255, 255, 254, false},
        {"white at 253 stays white", 255, 255, 255, 253, true},
        {"grey 126 at 125 is black (luma 125)", 126, 126, 126, 125, false},
        {"grey 127 at 125 is white (luma 126)", 127, 127, 127, 125, true},
        {"grey 1 at 0 is black (luma 0)", 1, 1, 1, 0, false},
        {"grey 2 at 0 is white (luma 1)", 2, 2, 2, 0, true},
        {"black at 0 is black", 0, 0, 0, 0, false},
        {"red at 75 is white (luma 76)", 0, 0, 255, 75, true},
        {"red at 76 is black", 0, 0, 255, 76, false},
        {"black below any luma is white", 0, 0, 0, -1, true},
        {"far below", 0, 0, 0, -100000, true},
        {"far above", 255, 255, 255, 100000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int width : {1, 37}) {
            const Bytes src = Repeated(width, c.b, c.g, c.r);
            // The target starts at 77, neither 0 nor 255, so any byte left unwritten fails the
            // comparison.
            Bytes dst(src.size(), 77);
            vq::BinariseRow(src.data(), dst.data(), width, c.threshold);
            const std::uint8_t v = c.white ? 255 : 0;
            EXPECT_EQ(dst, Repeated(width, v, v, v)) << "width " << width;
        }
    }
}

// Greyscale output is itself a neutral grey, so a second pass subtracts one again: k becomes k -
// 2, floored at 0, e.g. 1 gives 0 and then 0.
TEST_P(LumaForms, GreyscaleTwiceLowersNeutralGreysByTwo) {
    Bytes src;
    for (int k = 0; k <= 255; ++k)
        src.insert(src.end(), {std::uint8_t(k), std::uint8_t(k), std::uint8_t(k)});
    const int width = static_cast<int>(src.size() / 3);
    Bytes once(src.size()), twice(src.size());
    vq::GreyscaleRow(src.data(), once.data(), width);
    vq::GreyscaleRow(once.data(), twice.data(), width);
    for (int k = 0; k <= 255; ++k) {
        const std::uint8_t o = static_cast<std::uint8_t>(k >= 1 ? k - 1 : 0);
        const std::uint8_t t = static_cast<std::uint8_t>(k >= 2 ? k - 2 : 0);
        EXPECT_EQ(once[3 * k], o) << k;
        EXPECT_EQ(twice[3 * k], t) << k;
        EXPECT_EQ(twice[3 * k + 1], t) << k;
        EXPECT_EQ(twice[3 * k + 2], t) << k;
    }
}

// Random rows of awkward widths against the per-pixel definition, out of place and in
// place, with guard bytes after the row that must survive.
TEST_P(LumaForms, RowsMatchThePerPixelDefinition) {
    // A fixed seed keeps the random rows the same on every run.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    // -1 makes every pixel white, 255 and 256 make every pixel black, since lumas run from 0 to
    // 254.
    const int thresholds[] = {-1, 0, 1, 100, 125, 126, 200, 253, 254, 255, 256};
    for (int width : {1, 2, 3, 5, 15, 16, 17, 31, 33, 64, 1000}) {
        SCOPED_TRACE("width " + std::to_string(width));
        for (int trial = 0; trial < 4; ++trial) {
            const std::size_t n = 3 * static_cast<std::size_t>(width);
            Bytes src(n);
            for (auto& v : src) v = static_cast<std::uint8_t>(byte(rng));
            // Some neutral greys and equal-component colours, which sit on luma boundaries.
            for (int x = trial; x < width; x += 5) src[3 * x] = src[3 * x + 1] = src[3 * x + 2];

            Bytes lumaWant(width), greyWant(n);
            for (int x = 0; x < width; ++x) {
                lumaWant[x] = static_cast<std::uint8_t>(
                    vq::PixelLumaReference(src[3 * x + 2], src[3 * x + 1], src[3 * x]));
                for (int c = 0; c < 3; ++c) greyWant[3 * x + c] = lumaWant[x];
            }

            // The eight keys past the row keep 0xA5A5 only if the kernel writes exactly `width`
            // keys.
            std::vector<std::uint16_t> keys(width + 8, 0xA5A5);
            vq::LumaKeysRow(src.data(), keys.data(), width);
            // A key is the luma times 16, e.g. luma 76 gives key 1216.
            for (int x = 0; x < width; ++x) EXPECT_EQ(keys[x], lumaWant[x] << 4) << x;
            EXPECT_EQ(std::vector<std::uint16_t>(keys.begin() + width, keys.end()),
                      std::vector<std::uint16_t>(8, 0xA5A5));

            Bytes grey(n + 8, 0xA5);
            vq::GreyscaleRow(src.data(), grey.data(), width);
            EXPECT_EQ(Bytes(grey.begin(), grey.begin() + n), greyWant);
            EXPECT_EQ(Bytes(grey.begin() + n, grey.end()), Bytes(8, 0xA5));

            Bytes inPlace = src;
            // Source and target are the same bytes, so each pixel must be read before its own
            // bytes are replaced.
            vq::GreyscaleRow(inPlace.data(), inPlace.data(), width);
            EXPECT_EQ(inPlace, greyWant);

            for (int t : thresholds) {
                Bytes want(n);
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c) want[3 * x + c] = lumaWant[x] > t ? 255 : 0;
                Bytes got(n + 8, 0xA5);
                vq::BinariseRow(src.data(), got.data(), width, t);
                EXPECT_EQ(Bytes(got.begin(), got.begin() + n), want) << "threshold " << t;
                EXPECT_EQ(Bytes(got.begin() + n, got.end()), Bytes(8, 0xA5));
                Bytes same = src;
                vq::BinariseRow(same.data(), same.data(), width, t);
                EXPECT_EQ(same, want) << "in place, threshold " << t;
            }
        }
    }
}

TEST_P(LumaForms, EmptyRowsWriteNothing) {
    const Bytes src = Repeated(4, 1, 2, 3);
    // Zero and negative widths must leave both outputs exactly as filled, 9 in every byte.
    for (int width : {0, -1, -1000}) {
        Bytes dst(12, 9);
        vq::GreyscaleRow(src.data(), dst.data(), width);
        vq::BinariseRow(src.data(), dst.data(), width, 10);
        std::vector<std::uint16_t> keys(4, 9);
        vq::LumaKeysRow(src.data(), keys.data(), width);
        EXPECT_EQ(keys, std::vector<std::uint16_t>(4, 9)) << width;
        EXPECT_EQ(dst, Bytes(12, 9)) << width;
    }
}

}  // namespace

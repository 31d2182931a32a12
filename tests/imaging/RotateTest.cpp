#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/Dispatch.h"
#include "imaging/Rotate.h"

namespace {

using vq::ComputeRotation;
using vq::Image;
using vq::RotateCommandAngle;
using vq::RotationGeometry;

constexpr int kQuarter = 0;  // "90°"
constexpr int kHalf = 1;     // "180°"
constexpr int kFree = 2;     // any whole angle
constexpr bool kClockwise = true;
constexpr bool kCounter = false;

const std::uint8_t* PixelAt(const Image& img, int x, int y) { return img.row(y) + 3 * x; }

bool IsWhite(const std::uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

// Distinct blue, green and red that change with the position in different directions
// and never reach white, so a turn, a flip or a channel swap shows and an unsampled
// pixel cannot pass for a sampled one.
Image Fixture(int w, int h) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(10 + (7 * x + 3 * y) % 200);
            p[1] = static_cast<std::uint8_t>(20 + (5 * x + 11 * y) % 210);
            p[2] = static_cast<std::uint8_t>(30 + (13 * x + 2 * y) % 190);
        }
    return img;
}

enum class Kind { Noise, Sparse, Flat };

// Noise: every byte random. Sparse: a white page with random specks, so that four equal
// neighbours and single differing channels are common. Flat: large uniform blocks of a
// few grey levels, so that blends land exactly on whole numbers.
Image RandomPicture(int w, int h, Kind kind, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.row(y) + 3 * x;
            for (int c = 0; c < 3; ++c) {
                int v = 0;
                switch (kind) {
                    case Kind::Noise:
                        v = static_cast<int>(rng() % 256);
                        break;
                    case Kind::Sparse:
                        v = rng() % 5 == 0 ? static_cast<int>(rng() % 256) : 255;
                        break;
                    case Kind::Flat:
                        v = ((x / 3 + y / 2 + c) % 4) * 60 + (x / 5 % 2);
                        break;
                }
                p[c] = static_cast<std::uint8_t>(v);
            }
        }
    return img;
}

Image TurnReference(const Image& src, const RotationGeometry& g) {
    Image dst(g.newWidth, g.newHeight);
    for (int y = 0; y < g.newHeight; ++y) vq::RotateRowReference(src, dst, g, y);
    return dst;
}

Image TurnFast(const Image& src, const RotationGeometry& g) {
    Image dst(g.newWidth, g.newHeight);
    vq::RotateRows(src, dst, g, 0, g.newHeight);
    return dst;
}

Image Turn(const Image& src, double angle) {
    return TurnFast(src, ComputeRotation(src.width(), src.height(), angle));
}

// First differing pixel, for a readable failure.
std::string FirstDifference(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height()) return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 3; ++c)
                if (PixelAt(a, x, y)[c] != PixelAt(b, x, y)[c])
                    return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") channel " +
                           std::to_string(c) + ": " + std::to_string(PixelAt(a, x, y)[c]) + " vs " +
                           std::to_string(PixelAt(b, x, y)[c]);
    return "identical";
}

// --- Sizes ------------------------------------------------------------------------

struct SizeCase {
    const char* name;
    double angle;
    int width, height;
};

double Levelling(int x0, int y0, int x1, int y1) {
    return std::atan2(double(y1 - y0), double(x1 - x0));
}

TEST(ComputeRotation, SizesOfA600By500Picture) {
    const SizeCase cases[] = {
        {"90 clockwise", RotateCommandAngle(kQuarter, kClockwise, 0), 499, 600},
        {"90 counter-clockwise", RotateCommandAngle(kQuarter, kCounter, 0), 500, 599},
        {"180 clockwise", RotateCommandAngle(kHalf, kClockwise, 0), 600, 499},
        {"180 counter-clockwise", RotateCommandAngle(kHalf, kCounter, 0), 599, 500},
        {"free 0", RotateCommandAngle(kFree, kClockwise, 0), 600, 500},
        {"free 0 counter-clockwise", RotateCommandAngle(kFree, kCounter, 0), 600, 500},
        {"free 1 clockwise", RotateCommandAngle(kFree, kClockwise, 1), 607, 510},
        {"free 1 counter-clockwise", RotateCommandAngle(kFree, kCounter, 1), 608, 509},
        {"free 30 clockwise", RotateCommandAngle(kFree, kClockwise, 30), 768, 733},
        {"free 30 counter-clockwise", RotateCommandAngle(kFree, kCounter, 30), 769, 732},
        {"free 45 clockwise", RotateCommandAngle(kFree, kClockwise, 45), 777, 777},
        {"free 45 counter-clockwise", RotateCommandAngle(kFree, kCounter, 45), 777, 777},
        {"free 90 clockwise", RotateCommandAngle(kFree, kClockwise, 90), 499, 600},
        {"free 90 counter-clockwise", RotateCommandAngle(kFree, kCounter, 90), 500, 599},
        {"level along a line falling to the right", Levelling(100, 200, 500, 220), 624, 528},
        {"level along the same line drawn leftward", Levelling(500, 220, 100, 200), 624, 528},
        {"level along a line rising to the right", Levelling(100, 220, 500, 200), 623, 529},
        {"level along a vertical line drawn downward", Levelling(300, 100, 300, 400), 500, 600},
        {"level along a horizontal line", Levelling(100, 200, 500, 200), 600, 500},
    };
    for (const SizeCase& c : cases) {
        const RotationGeometry g = ComputeRotation(600, 500, c.angle);
        EXPECT_EQ(g.newWidth, c.width) << c.name;
        EXPECT_EQ(g.newHeight, c.height) << c.name;
        EXPECT_EQ(g.angle, c.angle) << c.name;
        EXPECT_LE(g.minX, 0) << c.name;
        EXPECT_LE(g.minY, 0) << c.name;
    }
}

TEST(ComputeRotation, CornersAreCutTowardZero) {
    // A quarter turn by the command's pi leaves corners at -0.99..., which become 0:
    // the clockwise "90°" keeps minY = 0 and loses one column on the left.
    const RotationGeometry cw =
        ComputeRotation(600, 500, RotateCommandAngle(kQuarter, kClockwise, 0));
    EXPECT_EQ(cw.minX, -499);
    EXPECT_EQ(cw.minY, 0);
    const RotationGeometry ccw =
        ComputeRotation(600, 500, RotateCommandAngle(kQuarter, kCounter, 0));
    EXPECT_EQ(ccw.minX, 0);
    EXPECT_EQ(ccw.minY, -599);
}

TEST(ComputeRotation, RejectsWhatNoCommandProduces) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_THROW(ComputeRotation(10, 10, std::numeric_limits<double>::quiet_NaN()),
                 std::invalid_argument);
    EXPECT_THROW(ComputeRotation(10, 10, inf), std::invalid_argument);
    EXPECT_THROW(ComputeRotation(10, 10, -inf), std::invalid_argument);
    EXPECT_THROW(ComputeRotation(-1, 10, 0.5), std::invalid_argument);
    EXPECT_THROW(ComputeRotation(10, vq::kMaxRotationSide + 1, 0.5), std::invalid_argument);
    const RotationGeometry empty = ComputeRotation(0, 0, 0.5);
    EXPECT_EQ(empty.newWidth, 0);
    EXPECT_EQ(empty.newHeight, 0);
}

TEST(RotateCommandAngle, FormsTheAngleWithTheCommandsPi) {
    EXPECT_EQ(RotateCommandAngle(kQuarter, kCounter, 0), 1.570796);
    EXPECT_EQ(RotateCommandAngle(kQuarter, kClockwise, 0), -1.570796);
    EXPECT_EQ(RotateCommandAngle(kHalf, kCounter, 0), 3.141592);
    EXPECT_EQ(RotateCommandAngle(kHalf, kClockwise, 0), -3.141592);
    EXPECT_EQ(RotateCommandAngle(kFree, kCounter, 30), (30 * 1.0 * 3.141592) * (1.0 / 180));
    EXPECT_EQ(RotateCommandAngle(kFree, kClockwise, 30), (30 * -1.0 * 3.141592) * (1.0 / 180));
    // The degrees count only for the free angle.
    EXPECT_EQ(RotateCommandAngle(kQuarter, kClockwise, 77),
              RotateCommandAngle(kQuarter, kClockwise, 0));
    EXPECT_THROW(RotateCommandAngle(3, kClockwise, 0), std::invalid_argument);
    EXPECT_THROW(RotateCommandAngle(-1, kClockwise, 0), std::invalid_argument);
    EXPECT_THROW(RotateCommandAngle(kFree, kClockwise, 181), std::invalid_argument);
    EXPECT_THROW(RotateCommandAngle(kFree, kClockwise, -1), std::invalid_argument);
}

// --- Pixels of the quarter and half turns -----------------------------------------

struct TurnCase {
    const char* name;
    int choice;
    bool clockwise;
};

constexpr TurnCase kTurns[] = {
    {"90 clockwise", kQuarter, kClockwise},
    {"90 counter-clockwise", kQuarter, kCounter},
    {"180 clockwise", kHalf, kClockwise},
    {"180 counter-clockwise", kHalf, kCounter},
};

// Every pixel but the top row and the left column is a sample, and each sample is the
// source pixel it nearly hits or one level below it in a channel: the command's pi
// makes the samples fall a hair's breadth off whole positions, and the blend is
// truncated.
TEST(RotateRows, QuarterAndHalfTurnsSampleTheNearestPixelOrOneLevelBelow) {
    const Image src = Fixture(13, 7);
    for (const TurnCase& t : kTurns) {
        const double angle = RotateCommandAngle(t.choice, t.clockwise, 0);
        const RotationGeometry g = ComputeRotation(src.width(), src.height(), angle);
        const Image dst = TurnFast(src, g);
        const double c = std::cos(angle), s = std::sin(angle);
        for (int y = 0; y < dst.height(); ++y)
            for (int x = 0; x < dst.width(); ++x) {
                const std::uint8_t* p = PixelAt(dst, x, y);
                if (x == 0 || y == 0) {
                    EXPECT_TRUE(IsWhite(p)) << t.name << " (" << x << "," << y << ")";
                    continue;
                }
                ASSERT_FALSE(IsWhite(p)) << t.name << " (" << x << "," << y << ")";
                const int u = x + g.minX, v = y + g.minY;
                const auto sx = static_cast<int>(std::lround(u * c - v * s));
                const auto sy = static_cast<int>(std::lround(u * s + v * c));
                ASSERT_TRUE(sx >= 0 && sx < src.width() && sy >= 0 && sy < src.height()) << t.name;
                const std::uint8_t* q = PixelAt(src, sx, sy);
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_TRUE(p[ch] == q[ch] || p[ch] == q[ch] - 1)
                        << t.name << " (" << x << "," << y << ") channel " << ch << ": "
                        << int(p[ch]) << " from " << int(q[ch]);
            }
    }
}

// The two columns at each side of the source carry marks of their own that change
// down the picture. A quarter turn counter-clockwise brings the right edge to the first
// sampled row, read top to bottom from left to right, and the left edge to the bottom;
// clockwise brings the left edge to the top, read bottom to top, and the right edge to
// the bottom.
TEST(RotateRows, QuarterTurnsBringTheRightOrLeftEdgeToTheTop) {
    const int w = 9, h = 5;
    Image src = Fixture(w, h);
    auto leftMark = [](int y, int c) { return c == 0 ? 1 + 40 * y : c == 1 ? 2 : 3; };
    auto rightMark = [](int y, int c) { return c == 0 ? 200 : c == 1 ? 100 + 30 * y : 50; };
    for (int y = 0; y < h; ++y)
        for (int x : {0, 1, w - 2, w - 1}) {
            std::uint8_t* p = src.row(y) + 3 * x;
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>(x < 2 ? leftMark(y, c) : rightMark(y, c));
        }
    auto near = [](int got, int want) { return got == want || got == want - 1; };

    const Image ccw = Turn(src, RotateCommandAngle(kQuarter, kCounter, 0));
    ASSERT_EQ(ccw.width(), h);
    ASSERT_EQ(ccw.height(), w - 1);
    for (int x = 1; x < ccw.width(); ++x)
        for (int c = 0; c < 3; ++c) {
            EXPECT_PRED2(near, PixelAt(ccw, x, 1)[c], rightMark(x, c)) << "top, column " << x;
            EXPECT_PRED2(near, PixelAt(ccw, x, ccw.height() - 1)[c], leftMark(x, c))
                << "bottom, column " << x;
        }

    const Image cw = Turn(src, RotateCommandAngle(kQuarter, kClockwise, 0));
    ASSERT_EQ(cw.width(), h - 1);
    ASSERT_EQ(cw.height(), w);
    for (int x = 1; x < cw.width(); ++x)
        for (int c = 0; c < 3; ++c) {
            EXPECT_PRED2(near, PixelAt(cw, x, 1)[c], leftMark(h - 1 - x, c)) << "top, column " << x;
            EXPECT_PRED2(near, PixelAt(cw, x, cw.height() - 1)[c], rightMark(h - 1 - x, c))
                << "bottom, column " << x;
        }
}

TEST(RotateRows, TurnByZeroKeepsThePictureButItsLastColumnAndRow) {
    const Image src = Fixture(7, 5);
    const double zeroes[] = {RotateCommandAngle(kFree, kClockwise, 0),
                             RotateCommandAngle(kFree, kCounter, 0), std::atan2(0.0, 400.0)};
    for (double angle : zeroes) {
        const Image dst = Turn(src, angle);
        ASSERT_EQ(dst.width(), src.width());
        ASSERT_EQ(dst.height(), src.height());
        for (int y = 0; y < dst.height(); ++y)
            for (int x = 0; x < dst.width(); ++x) {
                const bool edge = x == src.width() - 1 || y == src.height() - 1;
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_EQ(PixelAt(dst, x, y)[ch], edge ? 255 : PixelAt(src, x, y)[ch])
                        << "(" << x << "," << y << ") channel " << ch;
            }
    }
}

TEST(RotateRows, FreeNinetyEqualsTheQuarterTurnChoice) {
    const Image src = Fixture(13, 8);
    for (bool clockwise : {kClockwise, kCounter}) {
        const Image free = Turn(src, RotateCommandAngle(kFree, clockwise, 90));
        const Image quarter = Turn(src, RotateCommandAngle(kQuarter, clockwise, 0));
        EXPECT_TRUE(free.samePixels(quarter)) << FirstDifference(free, quarter);
    }
}

TEST(RotateRows, PicturesOneLineWideComeOutWhite) {
    // Without a right or lower neighbour nothing can be sampled.
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{1, 6}, std::pair{6, 1}}) {
        const Image src = Fixture(w, h);
        for (double angle : {0.0, 0.3, 1.570796, -2.5}) {
            const Image dst = Turn(src, angle);
            for (int y = 0; y < dst.height(); ++y)
                for (int x = 0; x < dst.width(); ++x)
                    EXPECT_TRUE(IsWhite(PixelAt(dst, x, y))) << w << "x" << h;
        }
    }
}

TEST(RotateRows, RejectsMismatchedArguments) {
    const Image src = Fixture(5, 4);
    const RotationGeometry g = ComputeRotation(5, 4, 0.4);
    Image dst(g.newWidth, g.newHeight);
    Image wrong(g.newWidth + 1, g.newHeight);
    EXPECT_THROW(vq::RotateRows(src, wrong, g, 0, 1), std::invalid_argument);
    EXPECT_THROW(vq::RotateRows(src, dst, g, -1, 1), std::invalid_argument);
    EXPECT_THROW(vq::RotateRows(src, dst, g, 0, g.newHeight + 1), std::invalid_argument);
    EXPECT_THROW(vq::RotateRowReference(src, dst, g, g.newHeight), std::invalid_argument);
    Image same(g.newWidth, g.newHeight);
    EXPECT_THROW(vq::RotateRows(same, same, g, 0, 1), std::invalid_argument);
    RotationGeometry bad = g;
    bad.angle = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(vq::RotateRows(src, dst, bad, 0, 1), std::invalid_argument);
    vq::RotateRows(src, dst, g, 2, 2);  // no rows do nothing
}

// --- The fast forms against the straightforward one --------------------------------

std::vector<double> ManyAngles() {
    std::vector<double> angles;
    for (int d = 0; d <= 180; ++d) {
        angles.push_back(RotateCommandAngle(kFree, kClockwise, d));
        angles.push_back(RotateCommandAngle(kFree, kCounter, d));
    }
    for (int choice : {kQuarter, kHalf}) {
        angles.push_back(RotateCommandAngle(choice, kClockwise, 0));
        angles.push_back(RotateCommandAngle(choice, kCounter, 0));
    }
    const double pi = std::numbers::pi;
    // Levelling angles: slight tilts either way, lines drawn leftward, and the exact
    // axis directions a perfectly straight line gives.
    for (double a : {std::atan2(1.0, 400.0), std::atan2(20.0, 400.0), std::atan2(-20.0, 400.0),
                     std::atan2(20.0, -400.0), std::atan2(-1.0, -4000.0), 1e-3, -1e-3, 0.0, pi, -pi,
                     pi / 2, -pi / 2})
        angles.push_back(a);
    return angles;
}

struct PictureCase {
    int w, h;
    Kind kind;
    std::uint32_t seed;
};

void ExpectFastMatchesReference() {
    // Two of the noise pictures hold blends so close to a whole number that single or
    // double precision alone would truncate them differently from the extended form:
    // the 40 x 30 one turned 176 degrees counter-clockwise, the 64 x 48 one turned by pi.
    const PictureCase pictures[] = {
        {1, 1, Kind::Noise, 1},     {1, 2, Kind::Noise, 2},   {2, 1, Kind::Noise, 3},
        {2, 2, Kind::Noise, 4},     {3, 3, Kind::Noise, 5},   {5, 2, Kind::Sparse, 6},
        {7, 13, Kind::Noise, 7},    {7, 13, Kind::Flat, 8},   {23, 17, Kind::Noise, 9},
        {29, 19, Kind::Sparse, 10}, {31, 22, Kind::Flat, 11}, {40, 30, Kind::Noise, 108},
        {64, 48, Kind::Noise, 64},
    };
    const std::vector<double> angles = ManyAngles();
    for (const PictureCase& pc : pictures) {
        const Image src = RandomPicture(pc.w, pc.h, pc.kind, pc.seed);
        for (double angle : angles) {
            const RotationGeometry g = ComputeRotation(pc.w, pc.h, angle);
            const Image reference = TurnReference(src, g);
            const Image fast = TurnFast(src, g);
            ASSERT_TRUE(fast.samePixels(reference))
                << pc.w << "x" << pc.h << " kind " << int(pc.kind) << " angle " << angle << ": "
                << FirstDifference(fast, reference);
        }
    }
}

TEST(RotateRows, DispatchedFormMatchesTheReference) { ExpectFastMatchesReference(); }

TEST(RotateRows, PortableFormMatchesTheReference) {
    const vq::ForcePortableKernels portable;
    ExpectFastMatchesReference();
}

// Four equal neighbours blend to exactly their value, except along the source's first
// row and column, where a position below 1 carries bits that 1 - fx cannot keep: a
// uniform picture turned by a hair comes out one level below there in places.
TEST(RotateRows, UniformPicturesTurnedByAHair) {
    struct Case {
        int w, h;
        std::uint8_t blue, green, red;
        double angle;
    };
    const Case cases[] = {
        {20, 21, 52, 229, 53, 3.8936463354640668e-06},
        {19, 30, 81, 215, 81, 5.7483856319312003e-11},
        {12, 20, 253, 129, 253, -2.5411719497697844e-10},
        {43, 13, 40, 235, 41, -0.00015278248715275782},
        {35, 14, 243, 134, 243, -1.9827217269134926e-05},
    };
    for (const Case& c : cases) {
        Image src(c.w, c.h);
        src.fill(c.blue, c.green, c.red);
        const RotationGeometry g = ComputeRotation(c.w, c.h, c.angle);
        const Image reference = TurnReference(src, g);
        int lower = 0;
        for (int y = 0; y < reference.height(); ++y)
            for (int x = 0; x < reference.width(); ++x) {
                const std::uint8_t* p = PixelAt(reference, x, y);
                if (IsWhite(p)) continue;
                const int want[3] = {c.blue, c.green, c.red};
                for (int ch = 0; ch < 3; ++ch) {
                    ASSERT_TRUE(p[ch] == want[ch] || p[ch] == want[ch] - 1) << c.angle;
                    lower += p[ch] != want[ch];
                }
            }
        EXPECT_GT(lower, 0) << c.angle;
        for (bool portable : {false, true}) {
            std::optional<vq::ForcePortableKernels> forced;
            if (portable) forced.emplace();
            const Image fast = TurnFast(src, g);
            EXPECT_TRUE(fast.samePixels(reference))
                << c.angle << ": " << FirstDifference(fast, reference);
        }
    }
}

// The extended-precision blend itself: a sample a hair short of a brighter neighbour
// truncates one level below it, and an equal blend of 10 and 11 truncates to 10.
TEST(RotateRowReference, TruncatesTheBlend) {
    Image src(3, 3);
    src.fill(0, 0, 0);
    // Column 1 brighter than column 0 in each channel.
    for (int y = 0; y < 3; ++y) {
        std::uint8_t* p = src.row(y);
        p[0] = 10, p[1] = 20, p[2] = 30;
        p[3] = 11, p[4] = 21, p[5] = 31;
        p[6] = 11, p[7] = 21, p[8] = 31;
    }
    // A quarter turn by the command's pi samples x just short of 1 on its second row.
    const RotationGeometry g = ComputeRotation(3, 3, RotateCommandAngle(kQuarter, kClockwise, 0));
    Image dst(g.newWidth, g.newHeight);
    for (int y = 0; y < g.newHeight; ++y) vq::RotateRowReference(src, dst, g, y);
    const std::uint8_t* p = PixelAt(dst, g.newWidth - 1, 1);
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 30);
}

}  // namespace

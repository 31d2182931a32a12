// The whole-picture corrections as the window and the batch tool call them.
#include "correct/Corrections.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

namespace {

vq::Image Speckled(int w, int h) {
    vq::Image img(w, h);
    std::uint32_t s = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) {
            s = s * 1103515245u + 12345u;
            img.row(y)[x] = static_cast<std::uint8_t>(s >> 24);
        }
    return img;
}

bool RowIs(const vq::Image& a, const vq::Image& b, int y) {
    for (int x = 0; x < 3 * a.width(); ++x)
        if (a.row(y)[x] != b.row(y)[x]) return false;
    return true;
}

bool RowIsWhite(const vq::Image& a, int y) {
    for (int x = 0; x < 3 * a.width(); ++x)
        if (a.row(y)[x] != 255) return false;
    return true;
}

// A rotation stopped part way (the window's event pump throws, as an error box closing
// the program would) hands the failure on and leaves every row either turned or white,
// never half written.
TEST(Corrections, ARotationStoppedPartWayLeavesWholeRows) {
    const vq::Image src = Speckled(301, 203);
    for (double angle : {0.02617993877991494, 0.5235987755982988, -1.5707963267948966}) {
        SCOPED_TRACE(angle);
        vq::Image full;
        vq::RotatePicture(src, full, angle);
        // Stopped by the event pump before any work, or by the progress report once
        // some rows are done.
        for (int stopAt : {-1, 40}) {
            vq::Image part;
            vq::RowHooks hooks;
            if (stopAt < 0)
                hooks.beforeRow = [] { throw std::runtime_error("stop"); };
            else
                hooks.afterRow = [stopAt](int y) {
                    if (y >= stopAt) throw std::runtime_error("stop");
                };
            EXPECT_THROW(vq::RotatePicture(src, part, angle, hooks), std::runtime_error);
            ASSERT_EQ(part.width(), full.width());
            ASSERT_EQ(part.height(), full.height());
            for (int y = 0; y < part.height(); ++y)
                EXPECT_TRUE(RowIs(part, full, y) || RowIsWhite(part, y)) << "row " << y;
        }
    }
}

}  // namespace

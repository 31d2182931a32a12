#include "correct/Corrections.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/Luma.h"
#include "imaging/Median.h"
#include "imaging/Rotate.h"
#include "imaging/ShareRows.h"

namespace vq {

namespace {
void before(const RowHooks& h) {
    if (h.beforeRow) h.beforeRow();
}
void after(const RowHooks& h, int y) {
    if (h.afterRow) h.afterRow(y);
}
}  // namespace

// The rotation and the median take most of a second on a large picture, so they run
// on two threads; the hooks stay on this one (imaging/ShareRows.h): the window's event
// pump runs here between chunks and leaves both pictures alone, while the worker keeps
// writing rows of dst.
void RotatePicture(const Image& src, Image& dst, double angle, const RowHooks& hooks) {
    const RotationGeometry g = ComputeRotation(src.width(), src.height(), angle);
    dst.resize(g.newWidth, g.newHeight);
    // Each row the turn reaches is written whole, white where nothing is sampled, so the
    // picture needs no white ground first; rows a throwing hook leaves unreached are
    // whitened afterwards, as a ground would have left them.
    std::vector<char> reached(static_cast<std::size_t>(g.newHeight), 0);
    try {
        ShareRows(
            0, g.newHeight, ChunkRows(g.newWidth, 8),
            [&](int y0, int y1) {
                RotateRows(src, dst, g, y0, y1);
                std::fill(reached.begin() + y0, reached.begin() + y1, 1);
            },
            hooks.beforeRow, hooks.afterRow);
    } catch (...) {
        if (!dst.empty())
            for (int y = 0; y < g.newHeight; ++y)
                if (!reached[static_cast<std::size_t>(y)])
                    std::memset(dst.row(y), 255, dst.stride());
        throw;
    }
}

void MedianPicture(const Image& src, Image& dst, const RowHooks& hooks) {
    // Row 0 and the last row have no neighbour above or below and stay as they were.
    ShareRows(
        1, src.height() - 1, ChunkRows(src.width(), 2),
        [&](int y0, int y1) { MedianRows(src, dst, y0, y1); }, hooks.beforeRow, hooks.afterRow);
}

void GreyscalePicture(const Image& src, Image& dst, const RowHooks& hooks) {
    dst.resize(src.width(), src.height());
    for (int y = 0; y < src.height(); ++y) {
        before(hooks);
        GreyscaleRow(src.row(y), dst.row(y), src.width());
        after(hooks, y);
    }
}

void BinarisePicture(const Image& src, Image& dst, int threshold, const RowHooks& hooks) {
    dst.resize(src.width(), src.height());
    for (int y = 0; y < src.height(); ++y) {
        before(hooks);
        BinariseRow(src.row(y), dst.row(y), src.width(), threshold);
        after(hooks, y);
    }
}

bool LevelAngle(int x1, int y1, int x2, int y2, double& angle) {
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    if (dx == 0 && dy == 0) return false;
    angle = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
    return true;
}

}  // namespace vq

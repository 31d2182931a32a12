#include "correct/Corrections.h"

#include <cmath>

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
    dst.fill(255, 255, 255);
    ShareRows(
        0, g.newHeight, ChunkRows(g.newWidth, 8),
        [&](int y0, int y1) { RotateRows(src, dst, g, y0, y1); }, hooks.beforeRow, hooks.afterRow);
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

#include "correct/Corrections.h"

#include <cmath>

#include "imaging/Luma.h"
#include "imaging/Median.h"
#include "imaging/Rotate.h"

namespace vq {

namespace {
void before(const RowHooks& h) {
    if (h.beforeRow) h.beforeRow();
}
void after(const RowHooks& h, int y) {
    if (h.afterRow) h.afterRow(y);
}
}  // namespace

void RotatePicture(const Image& src, Image& dst, double angle, const RowHooks& hooks) {
    const RotationGeometry g = ComputeRotation(src.width(), src.height(), angle);
    dst.resize(g.newWidth, g.newHeight);
    dst.fill(255, 255, 255);
    for (int y = 0; y < g.newHeight; ++y) {
        before(hooks);
        RotateRow(src, dst, g, y);
        after(hooks, y);
    }
}

void MedianPicture(const Image& src, Image& dst, const RowHooks& hooks) {
    // Row 0 and the last row have no neighbour above or below and stay as they were.
    for (int y = 1; y <= src.height() - 2; ++y) {
        before(hooks);
        MedianRow(src, dst, y);
        after(hooks, y);
    }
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

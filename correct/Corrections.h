// The corrections over whole pictures, shared by the window and the batch tool. The
// window passes hooks that let pending events run and move the progress bar; the
// pixels are the same either way.
#pragma once

#include <functional>

#include "imaging/Image.h"

namespace vq {

// Both hooks run on the calling thread only. The rotation and the median work on two
// threads in chunks of rows: there beforeRow runs before each chunk the calling thread
// takes (about every millisecond) and afterRow receives an increasing row index as rows
// complete, ending at the last row. Greyscale and binarisation call them once per row.
// A hook may throw: the work stops, no thread is left running, and the exception
// reaches the caller.
struct RowHooks {
    std::function<void()> beforeRow;
    std::function<void(int y)> afterRow;
};

// src turned by angle (radians, positive counter-clockwise) into dst, resized to the
// turned size on a white ground. src and dst must be different pictures.
void RotatePicture(const Image& src, Image& dst, double angle, const RowHooks& hooks = {});

// The 3 x 3 luma median of src into dst. dst must hold a copy of src already: the
// outermost rows and columns are never written.
void MedianPicture(const Image& src, Image& dst, const RowHooks& hooks = {});

// Every pixel to its luma (dst resized to src's size).
void GreyscalePicture(const Image& src, Image& dst, const RowHooks& hooks = {});

// Luma above threshold (strictly) to white, the rest to black (dst resized to src's size).
void BinarisePicture(const Image& src, Image& dst, int threshold, const RowHooks& hooks = {});

// The levelling angle of the line drawn from (x1, y1) to (x2, y2): atan2(dy, dx).
// False for a line of zero length, which has no direction.
bool LevelAngle(int x1, int y1, int x2, int y2, double& angle);

}  // namespace vq

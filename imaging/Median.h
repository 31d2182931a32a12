// The 3 x 3 median ordered by luma: the nine pixels of the window, largest luma first,
// equal lumas in window order (row above left to right, own row, row below), and the
// whole colour of the fifth entry is taken. The filter never invents a colour.
#pragma once

#include "imaging/Image.h"

namespace vq {

// Writes rows y0 .. y1 - 1 (1 <= y0, y1 <= height - 1) of dst, columns 1 .. width - 2,
// from src. Column 0 and width - 1 of dst are left as they are. src and dst have the
// same size and must be different pictures; src must not change during the call. Does
// nothing for pictures under 3 pixels wide or when y0 >= y1. A size mismatch, the same
// picture twice or a row outside 1 .. height - 2 throws std::invalid_argument before
// any pixel is touched. Runs an AVX2 form where the processor has one
// (imaging/Dispatch.h).
void MedianRows(const Image& src, Image& dst, int y0, int y1);

// The straightforward form of one row: nine luma evaluations and a bubble sort per
// pixel. Same contract as MedianRows for the rows y .. y.
void MedianRowReference(const Image& src, Image& dst, int y);

}  // namespace vq

// The 3 x 3 median ordered by luma: the nine pixels of the window, largest luma first,
// equal lumas in window order (row above left to right, own row, row below), and the
// whole colour of the fifth entry is taken. The filter never invents a colour.
#pragma once

#include "imaging/Image.h"

namespace vq {

// Writes row y (1 <= y <= height - 2) of dst, columns 1 .. width - 2, from src.
// Column 0 and width - 1 of dst are left as they are. src and dst have the same size
// and must be different pictures. Does nothing for pictures under 3 pixels wide.
// A size mismatch, the same picture twice or a row outside 1 .. height - 2 throws
// std::invalid_argument before any pixel is touched.
void MedianRow(const Image& src, Image& dst, int y);

// The straightforward form: nine luma evaluations and a bubble sort per pixel.
void MedianRowReference(const Image& src, Image& dst, int y);

// MedianRow picks, once per process, a form built for AVX2 when the processor has it
// and a portable form otherwise; both are reachable here so that tests hold each of
// them to the reference on any machine. Same contract as MedianRow.
namespace median_forms {
void MedianRowPortable(const Image& src, Image& dst, int y);
// Call only when luma_forms::HaveAvx2() (imaging/Luma.h).
void MedianRowAvx2(const Image& src, Image& dst, int y);
}  // namespace median_forms

}  // namespace vq

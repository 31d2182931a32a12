#pragma once

#include "imaging/Image.h"

namespace vq {

// Copies the source rectangle (sx, sy, sw, sh) of src onto the whole of dst
// (dst.width() x dst.height()), as a stretching blit in black-on-white mode does:
// when enlarging, each destination pixel replicates the source pixel under it
// (source index = trunc(d * s / D)); when reducing, the source pixels that fall on
// one destination pixel (indices trunc(d * s / D) .. trunc((d + 1) * s / D) - 1) are
// combined by a bitwise AND, so dark lines on a light ground survive. Source pixels
// outside src count as white. sw or sh <= 0, or an empty src, leaves dst white. dst
// keeps its size. The work is bounded by the view and the part of src it covers, however
// large the rectangle.
void StretchAnd(const Image& src, int sx, int sy, int sw, int sh, Image& dst);

// The straightforward per-pixel form, the reference for StretchAnd. It walks every
// source index of the rectangle, so its cost grows with sw x sh.
void StretchAndReference(const Image& src, int sx, int sy, int sw, int sh, Image& dst);

}  // namespace vq

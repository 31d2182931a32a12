#pragma once

#include <cstdint>

#include "imaging/Image.h"

namespace vq {

// Largest radius PaintDisc accepts; the thickness control stops at 100.
inline constexpr int kMaxDiscRadius = 1 << 16;

// A filled disc in colour (0x00BBGGRR) inscribed in the box x - r .. x + r - 1,
// y - r .. y + r - 1 (right and bottom exclusive, like a filled ellipse with a
// 1-pixel pen of the same colour). Symmetric about the box's centre; clipped at the
// picture's edges. r >= 1.
//
// Pixel (c, row) belongs to the disc when its centre lies within r of the box's
// centre: (2c + 1 - 2x)^2 + (2row + 1 - 2y)^2 <= 4r^2, in whole numbers. A radius
// outside 1 .. kMaxDiscRadius throws std::invalid_argument.
void PaintDisc(Image& layer, int x, int y, int r, std::uint32_t colour);

}  // namespace vq

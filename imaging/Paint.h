#pragma once

#include <cstdint>

#include "imaging/Image.h"

namespace vq {

// A filled disc in colour (0x00BBGGRR) inscribed in the box x - r .. x + r - 1,
// y - r .. y + r - 1 (right and bottom exclusive, like a filled ellipse with a
// 1-pixel pen of the same colour). Symmetric about the box's centre; clipped at the
// picture's edges. r >= 1.
void PaintDisc(Image& layer, int x, int y, int r, std::uint32_t colour);

}  // namespace vq

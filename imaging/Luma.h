// The integer luma that greyscale, binarisation and the median's ordering share.
#pragma once

#include <cstdint>

namespace vq {

// trunc(R x 0.299 + G x 0.587 + B x 0.114) with the double weights, the products and
// sums held in extended precision in exactly that order. Neutral greys come out one
// level low (white gives 254) because the weights add up to slightly less than 1.
int PixelLumaReference(int red, int green, int blue);

// The same value for every one of the 16,777,216 colours, in exact integer arithmetic.
// Each component must lie in 0..255.
int PixelLuma(int red, int green, int blue);

// Greyscale of one row: every pixel of dst := its luma in all three bytes.
void GreyscaleRow(const std::uint8_t* src, std::uint8_t* dst, int width);
// Binarisation of one row: luma > threshold (strictly) gives white, otherwise black.
void BinariseRow(const std::uint8_t* src, std::uint8_t* dst, int width, int threshold);

// The median's sort keys for one row: luma x 16 per pixel, the low four bits left for
// the pixel's place in its window.
void LumaKeysRow(const std::uint8_t* src, std::uint16_t* keys, int width);

// Each row function runs an AVX2 form where the processor has one and a portable form
// otherwise (imaging/Dispatch.h). Greyscale and binarisation may work in place
// (src == dst); a width of 0 or less does nothing.

}  // namespace vq

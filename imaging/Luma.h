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

// The luma of every pixel of one row, one byte per pixel.
void LumaRow(const std::uint8_t* src, std::uint8_t* luma, int width);

// The row functions above pick, once per process, a vector form when the processor has
// AVX2 and a portable form otherwise. Both forms are reachable here so that tests hold
// each of them to the per-pixel definition whatever machine they run on. Greyscale and
// binarisation may work in place (src == dst); a width of 0 or less does nothing.
namespace luma_forms {
bool HaveAvx2();
void GreyscaleRowPortable(const std::uint8_t* src, std::uint8_t* dst, int width);
void BinariseRowPortable(const std::uint8_t* src, std::uint8_t* dst, int width, int threshold);
void LumaRowPortable(const std::uint8_t* src, std::uint8_t* luma, int width);
// The median's sort keys for one row: luma x 16 per pixel (the low four bits are left
// for the pixel's place in its window), and in the same pass a copy of the row's
// 3 x width bytes into `copy`, by which the keys are later known to still fit the row.
void LumaKeysRowPortable(const std::uint8_t* src, std::uint16_t* keys, std::uint8_t* copy,
                         int width);
// Call only when HaveAvx2().
void GreyscaleRowAvx2(const std::uint8_t* src, std::uint8_t* dst, int width);
void BinariseRowAvx2(const std::uint8_t* src, std::uint8_t* dst, int width, int threshold);
void LumaRowAvx2(const std::uint8_t* src, std::uint8_t* luma, int width);
void LumaKeysRowAvx2(const std::uint8_t* src, std::uint16_t* keys, std::uint8_t* copy, int width);
}  // namespace luma_forms

}  // namespace vq

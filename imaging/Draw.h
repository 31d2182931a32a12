// Small drawing primitives on 24-bit pictures, clipped at the edges. Colours are
// 0x00BBGGRR.
#pragma once

#include <cstdint>

#include "imaging/Image.h"

namespace vq {

inline constexpr std::uint32_t kBlack = 0x000000;
inline constexpr std::uint32_t kWhite = 0xFFFFFF;
inline constexpr std::uint32_t kRed = 0x0000FF;

void SetPixel(Image& img, int x, int y, std::uint32_t colour);

// A result cross: (x, y-2)..(x, y+2) and (x-2, y)..(x+2, y).
void DrawCross(Image& img, int x, int y, std::uint32_t colour);

// Outline of the rectangle with corners (x0, y0) and (x1, y1) in either order, the
// larger x and y exclusive, with a dotted 1-pixel pen (every other pixel along the
// outline, gaps transparent). The outline is walked clockwise from its top-left
// pixel, which is always drawn. A rectangle with no width or no height draws nothing.
void DrawDottedRect(Image& img, int x0, int y0, int x1, int y1, std::uint32_t colour);
// The same dots with the gaps between them filled with a second colour, so the
// outline shows on any background.
void DrawDottedRect(Image& img, int x0, int y0, int x1, int y1, std::uint32_t colour, std::uint32_t gap);

// Straight line from (x0, y0) toward (x1, y1), the end point excluded; dotted draws
// every other pixel of it, starting with the first. Pixel k steps k along the longer
// axis and k * (shorter / longer) rounded, halves away from the start, along the other.
// The work is bounded by the picture's size wherever the end points lie.
void DrawLine(Image& img, int x0, int y0, int x1, int y1, std::uint32_t colour);
void DrawDottedLine(Image& img, int x0, int y0, int x1, int y1, std::uint32_t colour);
void DrawDottedLine(Image& img, int x0, int y0, int x1, int y1, std::uint32_t colour, std::uint32_t gap);

// Outline of (left, top)-(right, bottom) with a solid pen 2 pixels wide, lying inside
// the rectangle: the columns left, left + 1, right - 2, right - 1 and the rows top,
// top + 1, bottom - 2, bottom - 1 (right and bottom exclusive, corners in either
// order). Nothing is drawn for a rectangle with no width or no height.
void DrawFrame2(Image& img, int left, int top, int right, int bottom, std::uint32_t colour);

// Every pixel of (left, top)-(right, bottom), right and bottom exclusive, corners in
// either order, clipped at the edges; nothing for a rectangle with no width or height.
void FillRect(Image& img, int left, int top, int right, int bottom, std::uint32_t colour);
// Its outline with a solid 1-pixel pen: the columns left and right - 1, the rows top and
// bottom - 1.
void DrawRect(Image& img, int left, int top, int right, int bottom, std::uint32_t colour);
// Every pixel of the rectangle half way to the colour: each of blue, green and red
// becomes (old + new) / 2, truncated. What lies under it stays visible.
void TintRect(Image& img, int left, int top, int right, int bottom, std::uint32_t colour);

}  // namespace vq

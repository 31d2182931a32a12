// A tiny built-in bitmap font for the numbers written over a picture: the grid's axis
// values. The pixel work has no font library, and the characters a number needs fit in
// a few dozen bytes.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/Image.h"

namespace vq {

// Each character is 5 x 7 pixels and advances 6 columns.
inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = 6;

// True for the characters the font draws: the digits, '.', '-', '+', 'e', 'E' and the
// blank.
bool HasGlyph(char c);

// The width of the text in pixels: 6 per character less the last column of space.
int LabelWidth(const std::string& text);

// Writes the text with its top-left corner at (x, y) in the colour, each stroke ringed
// by a 1-pixel halo in the second colour (its eight neighbours that are not strokes
// themselves), so the text reads over lines and dark marks. Characters without a
// glyph advance as blanks. Clipped at the picture's edges.
void DrawLabel(Image& img, int x, int y, const std::string& text, std::uint32_t colour,
               std::uint32_t halo);

}  // namespace vq

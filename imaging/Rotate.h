// Bilinear rotation onto a white ground. A positive angle turns the picture
// counter-clockwise on screen. Destination pixels are mapped back into the source.
#pragma once

#include "imaging/Image.h"

namespace vq {

struct RotationGeometry {
    int newWidth = 0;   // W'
    int newHeight = 0;  // H'
    int minX = 0;
    int minY = 0;
    double angle = 0;  // t, radians
};

// Largest source side ComputeRotation accepts; far beyond any picture that can be
// opened, and small enough that no corner coordinate can leave the int range.
inline constexpr int kMaxRotationSide = 1 << 24;

// The four corners (0,0), (0,H), (W,H), (W,0) turned by -t, each coordinate truncated
// toward zero straight from extended precision; W' = maxX - minX, H' = maxY - minY.
// Throws std::invalid_argument for a negative or oversized side or a non-finite angle.
RotationGeometry ComputeRotation(int width, int height, double angle);

// The angle of the rotate command, in radians. choice: 0 = "90°", 1 = "180°",
// 2 = a free angle of `degrees` (0..180, read only for choice 2). The command's pi is
// 3.141592, so a "90°" turn is 1.570796 radians and one line of the picture is lost.
// Throws std::invalid_argument for another choice or degrees outside 0..180.
double RotateCommandAngle(int choice, bool clockwise, int degrees);

// Writes destination row y (0 <= y < newHeight) of dst (already newWidth x newHeight)
// from src. Uncovered pixels become white. Throws std::invalid_argument when dst does
// not have the turned size, y is outside it, or src and dst are the same picture.
void RotateRow(const Image& src, Image& dst, const RotationGeometry& g, int y);

// Rows y0 .. y1 - 1 of the destination, identical to calling RotateRow for each, with
// the rows shared by up to `threads` threads (the caller's own thread among them). Meant
// for small bands between two event pumps: about 16 rows keep each call near a
// millisecond on a large picture, and a band lets a steep turn work in column strips
// whose source rows stay in the cache, which row by row calls cannot.
void RotateRows(const Image& src, Image& dst, const RotationGeometry& g, int y0, int y1,
                int threads = 2);

// The straightforward extended-precision form, the reference for RotateRow.
void RotateRowReference(const Image& src, Image& dst, const RotationGeometry& g, int y);

namespace detail {
// Makes RotateRow use its portable loop even where a vector loop is available, so that
// tests can hold both against the reference.
void UsePortableRotateLoop(bool portableOnly);
}  // namespace detail

}  // namespace vq

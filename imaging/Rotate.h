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

// Writes rows y0 .. y1 - 1 of dst (already newWidth x newHeight) from src, each pixel
// as RotateRowReference writes it; uncovered pixels become white. Runs an AVX2 form
// where the processor has one (imaging/Dispatch.h). src must not change during the
// call; a few tens of rows on a large picture take about a millisecond, and more rows
// per call let a steep turn keep its source rows in the cache. Throws
// std::invalid_argument when dst does not have the turned size, a row lies outside
// it, or src and dst are the same picture. y0 >= y1 does nothing.
void RotateRows(const Image& src, Image& dst, const RotationGeometry& g, int y0, int y1);

// The straightforward extended-precision form of one row, the reference for RotateRows.
void RotateRowReference(const Image& src, Image& dst, const RotationGeometry& g, int y);

}  // namespace vq

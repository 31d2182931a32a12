// Finding a chart's plot frame: the rectangle of its axes, the tick marks along them and
// the ruled grid inside, in a picture nobody has marked up.
//
// 1. Ink. A pixel is ink when its luma is below a threshold taken from the picture's own
//    histogram (the paper's level less a margin), so a grey scan and a white page both work.
// 2. Lines. Long straight runs of ink, horizontal and vertical, found by the tilt they share:
//    a scan slanted by up to 3 degrees still gives its axes as lines, and the slant is
//    measured from them.
// 3. Frame. The left axis is the longest vertical line whose foot meets the longest
//    horizontal line near its left end; the bottom axis is that horizontal line. A top line
//    and a right line that close the box are taken when present; a chart with only the left
//    and bottom spines gets its top and right edges from where those two lines end.
// 4. Ticks. Short marks perpendicular to each axis line, inward or outward, evenly matched
//    in length; a ruled grid line counts as a tick where it meets the axis. A mark that
//    tapers, has ink running on beside it or past its tip, or matches no length the
//    axis's other marks share is not a tick: that is how a curve crossing the axis looks.
//    At a corner only a tick's outward part can be told from the side line.
// 5. Grid. Lines parallel to an axis inside the frame that run most of its span.
#pragma once

#include <vector>

#include "imaging/Image.h"

namespace vq {

// A tick mark on one axis: its centre along the axis (a column for the X axes, a row for the
// Y axes, in picture pixels with sub-pixel precision), how far it reaches each side of the
// axis line, whether it is a grid line's foot, and whether it belongs to a shorter class
// than the axis's longest ticks (a minor tick).
struct FoundTick {
    double position = 0;
    // Pixels into the frame beyond the axis line's width; for a grid line's foot, as far as
    // the line was followed. 0 at a corner, where the side line hides it.
    int inward = 0;
    int outward = 0;  // pixels out of the frame
    bool grid = false;
    bool minor = false;
};

// One side of the frame.
struct FoundAxisLine {
    bool drawn = false;  // a line of ink; otherwise the side is where the other lines end
    // Where the line's centre crosses the frame's middle row (vertical sides) or middle
    // column (horizontal sides), with sub-pixel precision.
    double position = 0;
    int width = 0;                 // the line's thickness in pixels, 0 when not drawn
    std::vector<FoundTick> ticks;  // along the side, in increasing position
};

struct FoundFrame {
    // Why no frame was found; None when one was.
    enum class Problem { None, EmptyPicture, NoInk, NoLines, NoFrame };
    Problem problem = Problem::NoFrame;
    bool found() const { return problem == Problem::None; }
    // The slant of the axes in degrees, positive when the picture's content is turned
    // clockwise (the bottom axis falls to the right). Levelling rotates by its negative.
    double tiltDegrees = 0;
    // The frame's sides, each where its line's centre lies.
    FoundAxisLine left, right, top, bottom;
    // Positions of ruled grid lines inside the frame: columns of vertical lines, rows of
    // horizontal lines.
    std::vector<double> gridColumns, gridRows;

    // The frame as a region: columns left .. right, rows top .. bottom, rounded to the
    // nearest pixel.
    int Left() const;
    int Right() const;
    int Top() const;
    int Bottom() const;
};

// The luma level below which a pixel is counted as ink (step 1).
int InkThreshold(const Image& picture);

// Steps 1 to 5 over the whole picture. Never throws for a picture's content; an empty picture
// or one with no frame gives the problem. Reads every pixel once for the ink (and a sample
// of rows for the paper's level), then only the ink and the pixels around the lines found;
// memory is one byte per pixel at most.
FoundFrame FindFrame(const Image& picture);

}  // namespace vq

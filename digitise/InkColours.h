// The inks a chart's curves are drawn in: the colours inside the plot frame once the frame's,
// the ticks', the grid's and the labels' pixels are set aside. Their pixels, not their colour:
// a black curve on a black frame is the common case, so black stays a candidate.
//
// 1. Area. The frame's inside, less a band of the frame lines' width plus two pixels along
//    each drawn side, the ticks' reach into the frame, each grid line's width plus one pixel,
//    and the rectangles given (labels or text boxes read inside the frame).
// 2. Paper. Pixels near the paper's colour (the commonest colour of the area) are no ink.
// 3. Clusters. The remaining pixels are gathered by colour (close colours together, the
//    pale fringes of anti-aliasing joining the ink they border); each cluster's colour is
//    its most frequent colour, not an average that no pixel has.
// 4. Reach. Per cluster, the share of the frame's columns in which it has at least one pixel:
//    a curve runs across the frame, a legend swatch or a speck does not.
// Clusters of fewer pixels than a fortieth of the frame's width are dropped.
#pragma once

#include <cstdint>
#include <vector>

#include "digitise/AutoFrame.h"
#include "imaging/Image.h"

namespace vq {

struct InkRect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom one past the last pixel
};

struct InkColour {
    std::uint32_t colour = 0;  // 0x00BBGGRR
    long long pixels = 0;
    double reach = 0;  // 0 .. 1, step 4
};

// Steps 1 to 4, largest cluster first (by pixels). Empty when the frame was not found or
// nothing but paper is inside it. Never throws for a picture's content.
std::vector<InkColour> FindInkColours(const Image& picture, const FoundFrame& frame,
                                      const std::vector<InkRect>& setAside);

// The candidate whose ink runs furthest across the frame (largest reach, then most pixels);
// the index into inks, or -1 when there are none.
int WidestInk(const std::vector<InkColour>& inks);

}  // namespace vq

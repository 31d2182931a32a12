// Reading the labels in a band beside an axis: the band cut into one piece per label, each
// piece turned upright, and all of them read in one pass of the text reader.
//
// 1. Pieces. Ink is gathered along the axis: columns under or over an X axis, rows beside a
//    Y axis. Runs of ink closer than half a text height join; what is left apart is one
//    label each. Pieces of a few pixels are specks and are dropped.
// 2. Upright. A piece much taller than the band's text under an X axis is a label printed up
//    the page and is turned a quarter clockwise; one that still reads as no number is tried
//    a quarter the other way, and pieces printed at 45 degrees both ways at 45.
// 3. Raised exponents. In an upright piece, the parts standing clearly above the line's foot
//    and clearly smaller than its tallest part are an exponent ("10" with a small raised
//    "-3"); they are read as a piece of their own and joined as "10^-3".
// 4. Reading. The pieces are stacked one under another, each scaled to about 32 pixels of
//    text on a white ground with its contrast stretched, and the reader reads the stack as
//    one block; each line read belongs to the piece it lies on. Reading a stack costs one
//    call of the reader, not one per label, and a label of a single digit is read as well as
//    a long one.
#pragma once

#include <string>
#include <vector>

#include "digitise/TextReader.h"
#include "imaging/Image.h"

namespace vq {

// A label as read, with its piece's box in the picture.
struct BandLabel {
    std::string text;
    TextBox box;
    // Where along the axis the label points at its tick: its centre, or for a label printed
    // at 45 degrees the end nearest the axis.
    double anchor = 0;
};

// The ink of a box of the picture (clipped to it), one flag per pixel, with specks set aside:
// parts of at most 8 pixels with no other ink within 4 pixels. A decimal point is as small
// but stands beside its digits, and stays.
struct InkPatch {
    TextBox box;
    std::vector<bool> on;
    // x, y in the picture, inside box.
    bool At(int x, int y) const {
        return on[static_cast<std::size_t>(y - box.top) * box.Width() + (x - box.left)];
    }
};
InkPatch CleanInk(const Image& picture, const TextBox& box, int inkBelow);

// Steps 1 to 4 over band (a box of the picture, clipped to it). alongX: the band lies under
// or over an X axis. inkBelow: the luma below which a pixel is ink. Never throws for the
// picture's content; what the reader throws passes through.
std::vector<BandLabel> ReadBandLabels(TextReader& reader, const Image& picture, const TextBox& band,
                                      bool alongX, int inkBelow);

}  // namespace vq

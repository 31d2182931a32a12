// Reading printed text from a strip of a picture: the tick labels beside an axis.
// Tesseract (libtesseract) with its English data does the reading; the rest of the program
// sees only this interface, so the set-up's tests can also hand it a reader of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vq {

// A box in the strip's pixels; right and bottom one past the last pixel.
struct TextBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// One character as read, with its box.
struct ReadGlyph {
    std::string text;  // UTF-8
    TextBox box;
};

// One word: characters with no gap wider than a space between them.
struct ReadWord {
    std::string text;  // UTF-8; raised characters (an exponent) are preceded by '^'
    TextBox box;
    float confidence = 0;  // 0 .. 100
    std::vector<ReadGlyph> glyphs;
};

// A grey picture, one byte per pixel, 0 black .. 255 white.
struct GreyStrip {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // row-major, width per row
};

class TextReader {
  public:
    virtual ~TextReader() = default;
    // The words of the strip, each with its box in the strip's pixels.
    virtual std::vector<ReadWord> Read(const GreyStrip& strip) = 0;
};

// The Tesseract reader. Throws std::runtime_error with the program's message when the
// English data is not installed.
std::unique_ptr<TextReader> MakeTesseractReader();

}  // namespace vq

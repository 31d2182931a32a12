// A 24-bit picture: rows of width x 3 bytes (blue, green, red), row 0 at the top,
// no padding between rows. Copies are deep; assigning a picture of the same or a
// smaller size reuses the buffer, since a fresh full-size buffer costs far more in
// page faults than the copy itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

class Image {
public:
    Image() = default;
    Image(int width, int height);
    Image(const Image& other);
    Image(Image&& other) noexcept;
    Image& operator=(const Image& other);
    Image& operator=(Image&& other) noexcept;
    ~Image();

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }
    std::size_t stride() const { return static_cast<std::size_t>(width_) * 3; }
    std::size_t byteSize() const { return stride() * static_cast<std::size_t>(height_); }

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::uint8_t* row(int y) { return data_ + stride() * static_cast<std::size_t>(y); }
    const std::uint8_t* row(int y) const { return data_ + stride() * static_cast<std::size_t>(y); }

    // New size; the pixels are left undefined. Keeps the buffer when it is large enough
    // and not more than four times the size needed.
    void resize(int width, int height);
    // Every pixel := (blue, green, red).
    void fill(std::uint8_t blue, std::uint8_t green, std::uint8_t red);
    // Back to 0 x 0 (the buffer is kept).
    void clear() { width_ = 0; height_ = 0; }

    bool samePixels(const Image& other) const;

private:
    void reserveBytes(std::size_t bytes);

    int width_ = 0;
    int height_ = 0;
    std::uint8_t* data_ = nullptr;
    std::size_t capacity_ = 0;
};

// Colours outside pictures are 0x00BBGGRR, red in the low byte.
inline int ColourRed(std::uint32_t c) { return static_cast<int>(c & 0xFF); }
inline int ColourGreen(std::uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
inline int ColourBlue(std::uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
inline std::uint32_t MakeColour(int red, int green, int blue) {
    return static_cast<std::uint32_t>(red + green * 256 + blue * 65536);
}

}  // namespace vq

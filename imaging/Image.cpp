/*
 * Owns the buffer behind Image. Buffers under 2 MiB come from malloc; larger ones come from 2
 * MiB-aligned posix_memalign with a huge-page hint. All are released with free. resize computes
 * the byte count, and reserveBytes decides whether the current buffer (capacity_) can be kept.
 * Copy assignment resizes and then copies the bytes, while moves transfer the buffer and leave the
 * source empty.
 */
#include "Image.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace vq {

namespace {
constexpr std::size_t kHugePage = 2u << 20;

std::uint8_t* allocateBytes(std::size_t bytes) {
    // Zero bytes yields nullptr, which free accepts; memcpy and memcmp never see it because
    // byteSize is checked first.
    if (bytes == 0) return nullptr;
    void* p = nullptr;
    if (bytes >= kHugePage) {
        // Rounded up to whole 2 MiB pages, so 3 MiB becomes 4 MiB; capacity_ still records the
        // unrounded count.
        std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        if (posix_memalign(&p, kHugePage, rounded) != 0) throw std::bad_alloc();
        // Large pictures are touched page by page on first use; huge pages cut that
        // cost by two orders of magnitude.
        madvise(p, rounded, MADV_HUGEPAGE);
    } else {
        p = std::malloc(bytes);
        if (!p) throw std::bad_alloc();
    }
    return static_cast<std::uint8_t*>(p);
}
}  // namespace

Image::Image(int width, int height) { resize(width, height); }

Image::Image(const Image& other) { *this = other; }

Image::Image(Image&& other) noexcept
    : width_(other.width_), height_(other.height_), data_(other.data_), capacity_(other.capacity_) {
    other.width_ = other.height_ = 0;
    other.data_ = nullptr;
    other.capacity_ = 0;
}

Image& Image::operator=(const Image& other) {
    if (this == &other) return *this;
    resize(other.width_, other.height_);
    if (other.byteSize() > 0) std::memcpy(data_, other.data_, other.byteSize());
    return *this;
}

Image& Image::operator=(Image&& other) noexcept {
    if (this == &other) return *this;
    std::free(data_);
    width_ = other.width_;
    height_ = other.height_;
    data_ = other.data_;
    capacity_ = other.capacity_;
    other.width_ = other.height_ = 0;
    other.data_ = nullptr;
    other.capacity_ = 0;
    return *this;
}

Image::~Image() { std::free(data_); }

void Image::reserveBytes(std::size_t bytes) {
    // A buffer kept for reuse, but not one far larger than the picture it now holds: a
    // small picture after a large one would keep the large one's memory for good.
    const bool wasteful = capacity_ >= kHugePage && bytes < capacity_ / 4;
    if (bytes <= capacity_ && !wasteful) return;
    std::uint8_t* fresh = allocateBytes(bytes);
    // The old buffer is freed only once the new one is obtained, so a bad_alloc leaves the picture
    // as it was.
    std::free(data_);
    data_ = fresh;
    capacity_ = bytes;
}

void Image::resize(int width, int height) {
    if (width < 0 || height < 0) throw std::invalid_argument("negative picture size");
    // A zero side makes both sides zero, so every empty picture matches in samePixels.
    if (width == 0 || height == 0) {
        width = height = 0;
    }
    std::size_t bytes = static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height);
    reserveBytes(bytes);
    width_ = width;
    height_ = height;
}

void Image::fill(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    if (empty()) return;
    if (blue == green && green == red) {
        std::memset(data_, blue, byteSize());
        return;
    }
    std::uint8_t* r0 = row(0);
    for (int x = 0; x < width_; ++x) {
        r0[3 * x] = blue;
        r0[3 * x + 1] = green;
        r0[3 * x + 2] = red;
    }
    for (int y = 1; y < height_; ++y) std::memcpy(row(y), r0, stride());
}

bool Image::samePixels(const Image& other) const {
    if (width_ != other.width_ || height_ != other.height_) return false;
    return byteSize() == 0 || std::memcmp(data_, other.data_, byteSize()) == 0;
}

}  // namespace vq

// Windows BMP reader. No library reads BMP exactly as we need (our size cap, our
// treatment of broken RLE, refusals with our own message), so it is written here.
//
// Decisions where files leave room:
// - Header sizes accepted: 12 (OS/2 1.x, 3-byte palette entries), 16 and 64 (OS/2 2.x),
//   40, 52, 56, 108, 124 (Windows). Any other size is not a bitmap we can trust.
// - Bits per pixel 1, 2, 4, 8, 24 (palette or true colour), 16 and 32 (bit fields, with
//   the Windows defaults 5-5-5 and 8-8-8 when none are given). 2 bits is Windows CE only
//   but costs nothing to read. BI_ALPHABITFIELDS reads like BI_BITFIELDS; alpha is ignored.
//   Embedded JPEG/PNG, OS/2 Huffman and RLE24 are refused.
// - A channel of n bits becomes round(v * 255 / (2^n - 1)), so 5-bit 31 is 255, not 248.
//   There are never ties: 2 * 255 * v is even, (2^n - 1) * odd is odd.
// - Palette indices past the palette read as black. RLE pixels that the data never
//   reaches (skipped by a delta, or after an early end) take palette entry 0, which is
//   what a zero-initialised palette bitmap shows. Runs, literals and deltas are clipped
//   to the picture; data that ends without an end-of-bitmap code ends the picture there.
// - Top-down RLE is refused: the format does not define it.
// - Uncompressed pixel data must be present in full; only the padding of the last row
//   may be missing, which some writers leave out.
// - Header checks come first, then the size cap, then the cross-checks against the file
//   size, so a huge picture is reported as too large even when its data is missing.

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "document/PictureFile.h"
#include "document/PictureIo.h"
#include "common/Messages.h"

namespace vq {

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i64 = std::int64_t;

[[noreturn]] void BadBitmap() { throw std::runtime_error(msg::kBadBitmap); }

[[noreturn]] void TooLarge(i64 width, i64 height) {
    throw std::runtime_error(msg::Format(msg::kPictureTooLarge, width, height));
}

u32 U16(const u8* p) { return static_cast<u32>(p[0] | (p[1] << 8)); }
u32 U32(const u8* p) {
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}
std::int32_t I32(const u8* p) { return static_cast<std::int32_t>(U32(p)); }

// A row is converted a piece at a time so that the file window stays small however wide
// the picture is. A multiple of 8, so pieces of 1-, 2- and 4-bit rows start on a byte.
constexpr i64 kPiecePixels = 16384;
// Large enough for a piece of a 32-bit row, small enough to stay in the cache.
constexpr std::size_t kWindowBytes = 256 * 1024;
constexpr std::size_t kStreamChunk = 64 * 1024;

class MemorySource {
public:
    MemorySource(const u8* data, std::size_t size) : data_(data), size_(size) {}
    u64 size() const { return size_; }
    // Bytes [offset, offset + n); valid until the next call (here: always).
    const u8* view(u64 offset, std::size_t n) {
        if (offset > size_ || n > size_ - offset) BadBitmap();
        return data_ + offset;
    }

private:
    const u8* data_;
    u64 size_;
};

// Reads the file through a small window. The window is kept per thread between
// pictures: a fresh buffer costs page faults on every open.
class FileSource {
public:
    explicit FileSource(const detail::ReadFile& file) : file_(file) {
        thread_local std::vector<u8> window;
        if (window.size() < kWindowBytes) window.resize(kWindowBytes);
        window_ = &window;
    }
    u64 size() const { return file_.size(); }
    const u8* view(u64 offset, std::size_t n) {
        if (offset >= start_ && offset - start_ <= filled_ && n <= filled_ - (offset - start_))
            return window_->data() + (offset - start_);
        const u64 size = file_.size();
        if (offset > size || n > size - offset) BadBitmap();
        std::size_t want = static_cast<std::size_t>(std::min<u64>(window_->size(), size - offset));
        want = std::max(want, n);
        if (want > window_->size()) window_->resize(want);
        // A file that shrinks while we read it is as broken as a short one.
        if (!file_.readAt(offset, window_->data(), want)) BadBitmap();
        start_ = offset;
        filled_ = want;
        return window_->data();
    }

private:
    const detail::ReadFile& file_;
    std::vector<u8>* window_ = nullptr;
    u64 start_ = 0;
    std::size_t filled_ = 0;
};

enum class Coding { Plain, Rle8, Rle4 };

struct Layout {
    i64 width = 0;
    i64 height = 0;  // rows, always positive
    bool topDown = false;
    int bpp = 0;
    Coding coding = Coding::Plain;
    u64 pixelOffset = 0;
    u32 masks[3] = {0, 0, 0};  // red, green, blue
    // Blue, green, red for all 256 indices; entries past the palette stay black.
    u8 palette[256 * 3] = {};
};

template <class Source>
Layout ReadLayout(Source& src) {
    const u64 fileSize = src.size();
    if (fileSize < 18) BadBitmap();
    u8 fileHeader[18];
    std::memcpy(fileHeader, src.view(0, 18), 18);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') BadBitmap();
    // The file-size and reserved fields are ignored: writers get them wrong (OS/2 files
    // keep a hotspot there) and the real size is known anyway.
    const u64 offBits = U32(fileHeader + 10);
    const u32 infoSize = U32(fileHeader + 14);
    switch (infoSize) {
    case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124:
        break;
    default:
        BadBitmap();
    }
    u64 headerEnd = 14 + u64{infoSize};
    if (fileSize < headerEnd) BadBitmap();
    u8 info[124] = {};
    std::memcpy(info, src.view(14, infoSize), infoSize);

    const bool os2v1 = infoSize == 12;
    i64 width, height;
    u32 planes, bpp, compression = 0, clrUsed = 0;
    if (os2v1) {
        width = U16(info + 4);
        height = U16(info + 6);
        planes = U16(info + 8);
        bpp = U16(info + 10);
    } else {
        width = I32(info + 4);
        height = I32(info + 8);
        planes = U16(info + 12);
        bpp = U16(info + 14);
        if (infoSize >= 20) compression = U32(info + 16);
        if (infoSize >= 36) clrUsed = U32(info + 32);
    }
    if (planes != 1) BadBitmap();

    Layout L;
    bool bitFields = false;
    bool alphaField = false;
    switch (compression) {
    case 0:
        break;
    case 1:
        L.coding = Coding::Rle8;
        if (bpp != 8) BadBitmap();
        break;
    case 2:
        L.coding = Coding::Rle4;
        if (bpp != 4) BadBitmap();
        break;
    case 3:
        // In the 64-byte OS/2 header, 3 means Huffman-coded fax data.
        if (infoSize == 64) BadBitmap();
        bitFields = true;
        break;
    case 6:
        bitFields = true;
        alphaField = true;
        break;
    default:
        // 4 and 5: an embedded JPEG or PNG stream (or OS/2 RLE24); others are unknown.
        BadBitmap();
    }
    switch (bpp) {
    case 1: case 2: case 4: case 8: case 24:
        break;
    case 16: case 32:
        if (os2v1) BadBitmap();
        break;
    default:
        BadBitmap();
    }
    if (bitFields && bpp != 16 && bpp != 32) BadBitmap();
    if (width <= 0 || height == 0) BadBitmap();
    L.topDown = height < 0;
    L.width = width;
    L.height = L.topDown ? -height : height;  // 64 bits: -INT32_MIN is fine here
    L.bpp = static_cast<int>(bpp);
    if (L.topDown && L.coding != Coding::Plain) BadBitmap();

    if (bitFields) {
        if (infoSize >= 52) {
            for (int c = 0; c < 3; ++c) L.masks[c] = U32(info + 40 + 4 * c);
        } else {
            const u64 maskBytes = alphaField ? 16 : 12;
            if (fileSize < headerEnd + maskBytes) BadBitmap();
            const u8* m = src.view(headerEnd, 12);
            for (int c = 0; c < 3; ++c) L.masks[c] = U32(m + 4 * c);
            headerEnd += maskBytes;
        }
        bool any = false;
        for (u32 mask : L.masks) {
            if (mask == 0) continue;
            any = true;
            const u64 field = u64{mask} >> std::countr_zero(mask);
            if ((field & (field + 1)) != 0) BadBitmap();  // not one contiguous run of bits
            if (bpp == 16 && mask > 0xFFFF) BadBitmap();
        }
        // No colour at all: nothing in the file could be shown.
        if (!any) BadBitmap();
    } else if (bpp == 16) {
        L.masks[0] = 0x7C00;
        L.masks[1] = 0x03E0;
        L.masks[2] = 0x001F;
    } else if (bpp == 32) {
        L.masks[0] = 0xFF0000;
        L.masks[1] = 0x00FF00;
        L.masks[2] = 0x0000FF;
    }

    if (L.width * L.height > kMaxPicturePixels) TooLarge(L.width, L.height);

    if (offBits < headerEnd || offBits >= fileSize) BadBitmap();
    L.pixelOffset = offBits;

    if (bpp <= 8) {
        const u64 entrySize = os2v1 ? 3 : 4;
        const u64 maxEntries = u64{1} << bpp;
        const u64 available = (offBits - headerEnd) / entrySize;
        u64 used;
        if (infoSize <= 16) {
            // OS/2 headers without a colour count: the palette is what lies before the pixels.
            used = std::min(maxEntries, available);
        } else {
            // A larger palette than the depth can index is fine if it is really there;
            // only the entries the pixels can reach are used.
            const u64 declared = clrUsed == 0 ? maxEntries : clrUsed;
            if (declared > available) BadBitmap();
            used = std::min(declared, maxEntries);
        }
        if (used == 0) BadBitmap();
        const u8* p = src.view(headerEnd, static_cast<std::size_t>(used * entrySize));
        for (u64 i = 0; i < used; ++i) {
            std::memcpy(L.palette + 3 * i, p + i * entrySize, 3);
        }
    }

    if (L.coding == Coding::Plain) {
        const i64 rowBits = L.width * L.bpp;
        const i64 rowBytes = (rowBits + 31) / 32 * 4;
        const u64 needed = static_cast<u64>(rowBytes * (L.height - 1) + (rowBits + 7) / 8);
        if (needed > fileSize - offBits) BadBitmap();
    }
    return L;
}

// Turns one channel's field into 8 bits.
class ChannelScale {
public:
    explicit ChannelScale(u32 mask) : mask_(mask) {
        if (mask == 0) {
            table_.assign(1, 0);
            return;
        }
        shift_ = std::countr_zero(mask);
        bits_ = std::popcount(mask);
        if (bits_ <= 16) {
            table_.resize(std::size_t{1} << bits_);
            for (u64 v = 0; v < table_.size(); ++v) table_[v] = Scale(v, bits_);
        }
    }
    u8 operator()(u32 pixel) const {
        const u32 v = (pixel & mask_) >> shift_;
        return bits_ <= 16 ? table_[v] : Scale(v, bits_);
    }
    // round(v * 255 / (2^bits - 1)) in integers; 64 bits hold a 32-bit field times 510.
    static u8 Scale(u64 v, int bits) {
        const u64 top = (u64{1} << bits) - 1;
        return static_cast<u8>((v * 510 + top) / (2 * top));
    }

private:
    u32 mask_;
    int shift_ = 0;
    int bits_ = 0;
    std::vector<u8> table_;
};

class RowConverter {
public:
    explicit RowConverter(const Layout& L)
        : bpp_(L.bpp), palette_(L.palette), red_(L.masks[0]), green_(L.masks[1]), blue_(L.masks[2]),
          plain32_(L.masks[0] == 0xFF0000 && L.masks[1] == 0x00FF00 && L.masks[2] == 0x0000FF) {}

    // n pixels from src (starting on a byte) to blue, green, red at dst.
    void operator()(const u8* src, i64 n, u8* dst) const {
        switch (bpp_) {
        case 24:
            std::memcpy(dst, src, static_cast<std::size_t>(3 * n));
            return;
        case 8:
            for (i64 i = 0; i < n; ++i) std::memcpy(dst + 3 * i, palette_ + 3 * src[i], 3);
            return;
        case 1: case 2: case 4: {
            const int perByte = 8 / bpp_;
            const int mask = (1 << bpp_) - 1;
            for (i64 i = 0; i < n; ++i) {
                const int shift = 8 - bpp_ * (static_cast<int>(i % perByte) + 1);
                const int index = (src[i / perByte] >> shift) & mask;
                std::memcpy(dst + 3 * i, palette_ + 3 * index, 3);
            }
            return;
        }
        case 16:
            for (i64 i = 0; i < n; ++i) {
                const u32 v = U16(src + 2 * i);
                dst[3 * i] = blue_(v);
                dst[3 * i + 1] = green_(v);
                dst[3 * i + 2] = red_(v);
            }
            return;
        case 32:
            if (plain32_) {
                for (i64 i = 0; i < n; ++i) std::memcpy(dst + 3 * i, src + 4 * i, 3);
                return;
            }
            for (i64 i = 0; i < n; ++i) {
                const u32 v = U32(src + 4 * i);
                dst[3 * i] = blue_(v);
                dst[3 * i + 1] = green_(v);
                dst[3 * i + 2] = red_(v);
            }
            return;
        default:
            BadBitmap();
        }
    }

private:
    int bpp_;
    const u8* palette_;
    ChannelScale red_, green_, blue_;
    bool plain32_;
};

template <class Source>
void DecodePlain(Source& src, const Layout& L, Image& out) {
    const RowConverter convert(L);
    const i64 rowBytes = (L.width * L.bpp + 31) / 32 * 4;
    for (i64 r = 0; r < L.height; ++r) {
        u8* dst = out.row(static_cast<int>(L.topDown ? r : L.height - 1 - r));
        const u64 rowStart = L.pixelOffset + static_cast<u64>(r * rowBytes);
        for (i64 x0 = 0; x0 < L.width; x0 += kPiecePixels) {
            const i64 n = std::min(kPiecePixels, L.width - x0);
            const u64 first = static_cast<u64>(x0 * L.bpp / 8);
            const auto length = static_cast<std::size_t>((n * L.bpp + 7) / 8);
            convert(src.view(rowStart + first, length), n, dst + 3 * x0);
        }
    }
}

// Sequential bytes from offset to the end of the file; -1 at the end.
template <class Source>
class ByteStream {
public:
    ByteStream(Source& src, u64 begin) : src_(src), pos_(begin), end_(src.size()) {}
    int next() {
        if (p_ == e_ && !refill()) return -1;
        return *p_++;
    }

private:
    bool refill() {
        if (pos_ >= end_) return false;
        const auto n = static_cast<std::size_t>(std::min<u64>(kStreamChunk, end_ - pos_));
        p_ = src_.view(pos_, n);
        e_ = p_ + n;
        pos_ += n;
        return true;
    }
    Source& src_;
    u64 pos_;
    u64 end_;
    const u8* p_ = nullptr;
    const u8* e_ = nullptr;
};

template <class Source>
void DecodeRle(Source& src, const Layout& L, Image& out) {
    const u8* pal = L.palette;
    out.fill(pal[0], pal[1], pal[2]);
    const bool four = L.coding == Coding::Rle4;
    ByteStream<Source> in(src, L.pixelOffset);
    // x may run far past the row (clipped runs, deltas); 64 bits cannot overflow on any
    // file size. y counts rows from the bottom, as the file stores them, and only grows,
    // so the picture is done once it passes the top.
    i64 x = 0;
    i64 y = 0;
    u8* row = out.row(static_cast<int>(L.height - 1));
    const auto put = [&](int index) {
        if (x < L.width) std::memcpy(row + 3 * x, pal + 3 * index, 3);
        ++x;
    };
    const auto moveTo = [&](i64 newY) {
        y = newY;
        if (y < L.height) row = out.row(static_cast<int>(L.height - 1 - y));
    };
    while (y < L.height) {
        const int count = in.next();
        const int value = in.next();
        if (value < 0) break;
        if (count > 0) {
            // Only the pixels of the run that lie in the row are drawn; the rest just move
            // x. Two bytes can ask for 255 pixels, so drawing clipped pixels one by one
            // would let a file without end-of-line codes cost 127 steps per byte.
            const int inside = static_cast<int>(std::clamp<i64>(L.width - x, 0, count));
            if (four) {
                for (int i = 0; i < inside; ++i) put((i & 1) ? (value & 15) : (value >> 4));
            } else {
                for (int i = 0; i < inside; ++i) put(value);
            }
            x += count - inside;
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            moveTo(y + 1);
            continue;
        }
        if (value == 1) break;  // end of bitmap
        if (value == 2) {       // delta
            const int dx = in.next();
            const int dy = in.next();
            if (dy < 0) break;
            x += dx;
            moveTo(y + dy);
            continue;
        }
        // A literal run of `value` pixels, its bytes padded to an even count.
        const int bytes = four ? (value + 1) / 2 : value;
        bool cut = false;
        for (int i = 0; i < bytes && !cut; ++i) {
            const int b = in.next();
            if (b < 0) {
                cut = true;
            } else if (four) {
                put(b >> 4);
                if (2 * i + 1 < value) put(b & 15);
            } else {
                put(b);
            }
        }
        if (cut) break;
        if (bytes & 1) in.next();
    }
}

template <class Source>
void Decode(Source& src, Image& out) {
    const Layout L = ReadLayout(src);
    try {
        out.resize(static_cast<int>(L.width), static_cast<int>(L.height));
    } catch (const std::bad_alloc&) {
        TooLarge(L.width, L.height);
    }
    if (L.coding == Coding::Plain) {
        DecodePlain(src, L, out);
    } else {
        DecodeRle(src, L, out);
    }
}

}  // namespace

void DecodeBmp(const std::uint8_t* data, std::size_t size, Image& out) {
    if (data == nullptr) size = 0;
    MemorySource src(data, size);
    Decode(src, out);
}

void DecodeBmpFile(const std::string& path, Image& out) {
    detail::ReadFile file(path);
    FileSource src(file);
    Decode(src, out);
}

}  // namespace vq

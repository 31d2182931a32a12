// PNG through libpng, decoded row by row straight into the picture.
//
// libpng reports errors through a callback that must not return. We leave it with
// longjmp, as for libjpeg: the function that calls setjmp holds no object with a
// destructor, and everything that needs cleaning up lives in its caller.
//
// Decisions:
// - The samples are used as stored: no gamma, sRGB, ICC or chromaticity handling. Those
//   chunks, and every other ancillary chunk but tRNS, are skipped unread (only their
//   CRC is checked as they pass), so a huge or damaged text, profile or unknown chunk
//   costs no memory and refuses nothing.
// - Alpha (an alpha channel or tRNS) is composited over white in our own loop, at 16 bits
//   for 16-bit files, so the rounding happens once, at the end.
// - 16-bit samples without alpha are rounded to 8 bits by libpng (png_set_scale_16).
// - Interlaced files are read pass by pass, each pass row placed at its pixels, so no
//   whole-picture buffer in the file's layout is needed beside the picture.
// - The reading stops after the last row: what follows the image data (more IDAT, later
//   chunks, IEND) is never read, so extra compressed data costs nothing and trailing
//   damage cannot refuse a picture that decoded completely.
// - A file that ends early is refused: libpng cannot go on after the error, and a
//   picture cut at an arbitrary row would be read as complete.

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Messages.h"
#include "document/PictureFile.h"
#include "document/PictureIo.h"

namespace vq {

namespace {

using u8 = std::uint8_t;
using u64 = std::uint64_t;

// Ancillary chunks that would only change the colours (or describe the picture): skipped.
constexpr png_byte kSkippedChunks[] = "bKGD\0cHRM\0cICP\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0mDCv\0cLLi\0"
                                      "oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt";
constexpr int kSkippedChunkCount = static_cast<int>(sizeof kSkippedChunks / 5);

// With every ancillary chunk but tRNS skipped, no chunk libpng keeps in memory comes
// near this; a larger one is damage.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{1} << 20;

struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::jmp_buf jump;
    char error[200] = {};
    bool overUserLimit = false;

    // Where the bytes come from: an open file, or else memory.
    std::FILE* file = nullptr;
    const u8* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    bool endedEarly = false;
    // The first bytes, for the size in a refusal of a picture beyond the user limits:
    // libpng refuses the header before it keeps the size anywhere.
    u8 head[24] = {};

    std::vector<u8> row;  // one file row, for the rows that are not copied straight

    ~Reader() {
        if (png != nullptr) png_destroy_read_struct(&png, &info, nullptr);
    }
};

void OnError(png_structp png, png_const_charp text) {
    auto* r = static_cast<Reader*>(png_get_error_ptr(png));
    std::snprintf(r->error, sizeof r->error, "%s", text != nullptr ? text : "");
    std::longjmp(r->jump, 1);
}

void OnWarning(png_structp png, png_const_charp text) {
    auto* r = static_cast<Reader*>(png_get_error_ptr(png));
    if (text != nullptr && std::strstr(text, "exceeds user limit") != nullptr) r->overUserLimit = true;
}

void OnRead(png_structp png, png_bytep dst, std::size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    std::size_t got;
    if (r->file != nullptr) {
        got = std::fread(dst, 1, n, r->file);
    } else {
        got = std::min(n, r->size - r->pos);
        if (got > 0) std::memcpy(dst, r->data + r->pos, got);
    }
    if (r->pos < sizeof r->head) {
        const std::size_t keep = std::min(got, sizeof r->head - r->pos);
        std::memcpy(r->head + r->pos, dst, keep);
    }
    r->pos += got;
    if (got != n) {
        r->endedEarly = true;
        png_error(png, "read");
    }
}

struct TooLargeError {
    long long width, height;
};

inline u8 Over8(unsigned c, unsigned a) { return static_cast<u8>((c * a + 255 * (255 - a) + 127) / 255); }

// c and a are 16 bits: the 16-bit composite scaled to 8 bits, rounded once.
inline u8 Over16(u64 c, u64 a) {
    constexpr u64 kFull = 65535;
    const u64 v = c * a + kFull * (kFull - a);
    return static_cast<u8>((v * 510 + kFull * kFull) / (2 * kFull * kFull));
}

inline unsigned Be16(const u8* p) { return (unsigned{p[0]} << 8) | p[1]; }

// One decoded row (B, G, R, A at 8 or 16 bits; or B, G, R at 8 bits) onto n pixels of
// dst that are step pixels apart.
void PlaceRow(const u8* src, std::size_t n, bool alpha, bool sixteen, u8* dst, std::size_t step) {
    const std::size_t dstStep = 3 * step;
    if (!alpha) {
        for (std::size_t i = 0; i < n; ++i, src += 3, dst += dstStep) std::memcpy(dst, src, 3);
    } else if (!sixteen) {
        for (std::size_t i = 0; i < n; ++i, src += 4, dst += dstStep) {
            const unsigned a = src[3];
            dst[0] = Over8(src[0], a);
            dst[1] = Over8(src[1], a);
            dst[2] = Over8(src[2], a);
        }
    } else {
        for (std::size_t i = 0; i < n; ++i, src += 8, dst += dstStep) {
            const unsigned a = Be16(src + 6);
            dst[0] = Over16(Be16(src), a);
            dst[1] = Over16(Be16(src + 2), a);
            dst[2] = Over16(Be16(src + 4), a);
        }
    }
}

// Returns false when libpng reported an error (its text is in r.error).
bool RunDecoder(Reader& r, Image& out) {
    if (setjmp(r.jump)) return false;

    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, OnError, OnWarning);
    if (r.png == nullptr) throw std::bad_alloc();
    r.info = png_create_info_struct(r.png);
    if (r.info == nullptr) throw std::bad_alloc();
    png_set_read_fn(r.png, &r, OnRead);
    // Neither side may exceed the pixel cap alone; the product is checked below.
    png_set_user_limits(r.png, static_cast<png_uint_32>(kMaxPicturePixels),
                        static_cast<png_uint_32>(kMaxPicturePixels));
    png_set_chunk_malloc_max(r.png, kMaxChunkBytes);
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);

    png_read_info(r.png, r.info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(r.png, r.info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (static_cast<long long>(width) * height > kMaxPicturePixels) throw TooLargeError{width, height};

    const bool transparent = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
    const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparent;
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
    if (transparent) png_set_tRNS_to_alpha(r.png);
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(r.png);
    png_set_bgr(r.png);
    const bool sixteen = depth == 16 && alpha;
    if (depth == 16 && !alpha) png_set_scale_16(r.png);
    png_read_update_info(r.png, r.info);

    const std::size_t pixelBytes = (alpha ? 4u : 3u) * (sixteen ? 2u : 1u);
    if (png_get_rowbytes(r.png, r.info) != pixelBytes * width) png_error(r.png, "unexpected row layout");

    try {
        out.resize(static_cast<int>(width), static_cast<int>(height));
    } catch (const std::bad_alloc&) {
        throw TooLargeError{width, height};
    }

    if (interlace == PNG_INTERLACE_NONE && !alpha) {
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(r.png, out.row(static_cast<int>(y)), nullptr);
        return true;
    }
    r.row.resize(pixelBytes * width);
    const int passes = interlace == PNG_INTERLACE_NONE ? 1 : 7;
    for (int pass = 0; pass < passes; ++pass) {
        const bool whole = passes == 1;
        const png_uint_32 cols = whole ? width : PNG_PASS_COLS(width, pass);
        const png_uint_32 rows = whole ? height : PNG_PASS_ROWS(height, pass);
        // libpng skips the passes that hold no pixel, and so do we.
        if (cols == 0 || rows == 0) continue;
        const png_uint_32 x0 = whole ? 0 : PNG_PASS_START_COL(pass);
        const png_uint_32 dx = whole ? 1 : (png_uint_32{1} << PNG_PASS_COL_SHIFT(pass));
        const png_uint_32 y0 = whole ? 0 : PNG_PASS_START_ROW(pass);
        const png_uint_32 dy = whole ? 1 : (png_uint_32{1} << PNG_PASS_ROW_SHIFT(pass));
        for (png_uint_32 i = 0; i < rows; ++i) {
            png_read_row(r.png, r.row.data(), nullptr);
            PlaceRow(r.row.data(), cols, alpha, sixteen, out.row(static_cast<int>(y0 + i * dy)) + 3 * x0, dx);
        }
    }
    return true;
}

bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

// libpng's error text, in words a user reads. libpng has no error codes, so its texts are
// matched; anything not matched is damage of some other kind.
std::string ReasonFor(const Reader& r) {
    if (r.endedEarly) return r.pos == 0 ? msg::kReasonEmptyFile : msg::kReasonEndedEarly;
    const char* e = r.error;
    if (Contains(e, "Not a PNG file") || Contains(e, "ASCII conversion")) return msg::kPngReasonNotPng;
    if (Contains(e, "CRC error") || Contains(e, "incorrect data check")) return msg::kReasonBadChecksum;
    if (Contains(e, "Not enough image data")) return msg::kReasonTooLittleData;
    if (Contains(e, "Missing PLTE")) return msg::kReasonNoPalette;
    if (Contains(e, "IHDR") || Contains(e, "PLTE") || Contains(e, "tRNS")) return msg::kReasonBadHeader;
    if (Contains(e, "Out of memory") || Contains(e, "out of memory")) return msg::kOutOfMemory;
    if (Contains(e, "invalid") || Contains(e, "incorrect") || Contains(e, "IDAT") || Contains(e, "too many"))
        return msg::kReasonBadData;
    return msg::kReasonDamaged;
}

u64 Big32(const u8* p) { return (u64{p[0]} << 24) | (u64{p[1]} << 16) | (u64{p[2]} << 8) | p[3]; }

void Decode(Reader& r, Image& out) {
    bool ok;
    try {
        ok = RunDecoder(r, out);
    } catch (const TooLargeError& e) {
        throw std::runtime_error(msg::Format(msg::kPictureTooLarge, e.width, e.height));
    }
    if (ok) return;
    if (r.overUserLimit) {
        throw std::runtime_error(msg::Format(msg::kPictureTooLarge, static_cast<long long>(Big32(r.head + 16)),
                                             static_cast<long long>(Big32(r.head + 20))));
    }
    throw std::runtime_error(msg::Format(msg::kPngError, ReasonFor(r)));
}

}  // namespace

void DecodePngFile(const std::string& path, Image& out) {
    detail::ReadFile file(path);
    const detail::ReadFile::Stream stream = file.stream(path);
    // libpng asks for a few kilobytes at a time; a larger buffer saves system calls.
    std::setvbuf(stream.get(), nullptr, _IOFBF, 1 << 16);
    Reader r;
    r.file = stream.get();
    Decode(r, out);
}

void DecodePngMemory(const std::uint8_t* data, std::size_t size, Image& out) {
    Reader r;
    r.data = data;
    r.size = data == nullptr ? 0 : size;
    Decode(r, out);
}

}  // namespace vq

// TIFF through libtiff.
//
// The files a chart comes in (grey, bilevel fax, palette, RGB(A), CMYK, JPEG-compressed
// YCbCr; strips or tiles; contiguous samples) are decoded a row or a tile at a time and
// converted by our own loop straight into the picture. Anything else libtiff can turn into
// RGBA (separate planes, subsampled YCbCr without JPEG, old-style JPEG, CIE Lab, ...) goes
// through libtiff's RGBA reader one strip or tile row at a time.
//
// Decisions:
// - Alpha (an associated or unassociated extra sample) is composited over white; 16-bit
//   samples are rounded to 8 bits; a 16-bit colour map is rounded to 8 bits, and one whose
//   entries all fit in 8 bits (written by old programs) is taken as 8-bit.
// - CMYK is turned into RGB as R = (255 - C)(255 - K) / 255, rounded, and so on.
// - The orientation tag is applied, transposing for orientations 5 to 8.
// - Every strip or tile must lie inside the file before anything is decoded: a file whose
//   strips claim more bytes than it has is refused rather than read in part.
// - libtiff's messages never reach the terminal; the first error libtiff reports on a
//   file is what its refusal is based on.
// - A file cut short or damaged part-way keeps the pages before the damage: the page count
//   is the pages from the first that can be read, each of them opens with a note that the
//   file is damaged, and a page past them is refused as lost to the damage rather than as
//   a page the file never had.

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/Messages.h"
#include "document/PictureFile.h"
#include "document/PictureIo.h"

namespace vq {

namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

// A single allocation libtiff may make for one file: a strip or tile of the largest
// picture at 16 bits and four samples, with room to spare. Larger requests come from
// headers that lie.
constexpr tmsize_t kMaxTiffAlloc = tmsize_t{1} << 30;

[[noreturn]] void Refuse(const std::string& reason) { throw std::runtime_error(msg::Format(msg::kTiffError, reason)); }

// The bytes of the file (read through pread) or of a buffer in memory, and what libtiff
// said about them.
struct Source {
    const detail::ReadFile* file = nullptr;
    const u8* data = nullptr;
    u64 size = 0;
    u64 pos = 0;
    bool opening = true;
    bool readPastEnd = false;  // libtiff asked for bytes beyond the end of the file
    std::string firstError;
    std::string firstModule;
};

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t n) {
    auto* s = static_cast<Source*>(h);
    if (n <= 0) return 0;
    if (s->pos >= s->size || static_cast<u64>(n) > s->size - s->pos) s->readPastEnd = true;
    if (s->pos >= s->size) return 0;
    const u64 count = std::min<u64>(static_cast<u64>(n), s->size - s->pos);
    if (s->file != nullptr) {
        if (!s->file->readAt(s->pos, buf, static_cast<std::size_t>(count))) return -1;
    } else {
        std::memcpy(buf, s->data + s->pos, static_cast<std::size_t>(count));
    }
    s->pos += count;
    return static_cast<tmsize_t>(count);
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }
toff_t SeekProc(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<Source*>(h);
    u64 base = 0;
    if (whence == SEEK_CUR) base = s->pos;
    if (whence == SEEK_END) base = s->size;
    s->pos = base + off;
    return s->pos;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<Source*>(h)->size; }
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* s = static_cast<Source*>(user);
    if (s->firstError.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, fmt, ap);
        s->firstError = text[0] != '\0' ? text : "?";
        s->firstModule = module != nullptr ? module : "";
    }
    return 1;
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// libtiff's first error in words a user reads.
std::string ReasonFor(const Source& s) {
    const std::string& e = s.firstError;
    const std::string& m = s.firstModule;
    if (s.opening) {
        if (s.size == 0) return msg::kReasonEmptyFile;
        if (Contains(e, "Cannot read TIFF header")) return s.size < 8 ? msg::kReasonEndedEarly : msg::kTiffReasonNotTiff;
        if (Contains(e, "magic number") || Contains(e, "Not a TIFF")) return msg::kTiffReasonNotTiff;
        // The header was whole, so the first directory is what lies past the end.
        if (s.readPastEnd) return msg::kReasonEndedEarly;
        return msg::kReasonBadHeader;
    }
    if (Contains(e, "Read error") || Contains(e, "Seek error") || Contains(e, "end of file")) return msg::kReasonEndedEarly;
    if (Contains(m, "Decode") || Contains(m, "JPEG") || Contains(m, "LZW") || Contains(m, "Fax") ||
        Contains(m, "ZIP") || Contains(m, "PackBits") || Contains(e, "Corrupt") || Contains(e, "corrupt"))
        return msg::kReasonBadData;
    if (Contains(e, "not supported") || Contains(e, "Sorry") || Contains(e, "can not handle") ||
        Contains(e, "Cannot handle") || Contains(e, "unsupported") || Contains(e, "Unsupported"))
        return msg::kReasonUnsupported;
    if (Contains(e, "Out of memory") || Contains(e, "memory")) return msg::kOutOfMemory;
    return msg::kReasonDamaged;
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

TiffPtr Open(Source& s) {
    // Handlers for the messages libtiff sends to no file in particular.
    static const bool quiet = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)quiet;
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!options) throw std::bad_alloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxTiffAlloc);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, &s);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, &s);
    // "m": no memory mapping; our procedures read what is asked for.
    TiffPtr tif(TIFFClientOpenExt("TIFF", "rm", &s, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                  UnmapProc, options.get()));
    if (!tif) Refuse(ReasonFor(s));
    s.opening = false;
    return tif;
}

// ---------------------------------------------------------------------------------
// Where the file's pixels go in the picture.

struct Placement {
    u16 orientation = ORIENTATION_TOPLEFT;
    u32 width = 0, height = 0;  // the file's

    bool transposed() const { return orientation >= ORIENTATION_LEFTTOP; }
    // The picture's address of file pixel (x, y), and the step to pixel (x + 1, y).
    u8* at(Image& out, u32 x, u32 y, std::ptrdiff_t& step) const {
        const std::ptrdiff_t rowStep = static_cast<std::ptrdiff_t>(out.stride());
        u32 px = x, py = y;
        switch (orientation) {
        default:
        case ORIENTATION_TOPLEFT: step = 3; break;
        case ORIENTATION_TOPRIGHT: px = width - 1 - x; step = -3; break;
        case ORIENTATION_BOTRIGHT: px = width - 1 - x; py = height - 1 - y; step = -3; break;
        case ORIENTATION_BOTLEFT: py = height - 1 - y; step = 3; break;
        case ORIENTATION_LEFTTOP: px = y; py = x; step = rowStep; break;
        case ORIENTATION_RIGHTTOP: px = height - 1 - y; py = x; step = rowStep; break;
        case ORIENTATION_RIGHTBOT: px = height - 1 - y; py = width - 1 - x; step = -rowStep; break;
        case ORIENTATION_LEFTBOT: px = y; py = width - 1 - x; step = -rowStep; break;
        }
        return out.row(static_cast<int>(py)) + 3 * std::size_t{px};
    }
};

// ---------------------------------------------------------------------------------
// Our own conversion of the common layouts.

enum class Model { Grey, Palette, Rgb, Cmyk };

struct Layout {
    Model model = Model::Grey;
    int bits = 8;
    int samples = 1;
    bool whiteIsZero = false;
    int alpha = -1;  // the sample holding alpha, or -1
    bool associated = false;
    u8 palette[256 * 3] = {};  // blue, green, red
};

inline u8 Round16(u32 v) { return static_cast<u8>((v * 255 + 32767) / 65535); }
inline u8 Over8(u32 c, u32 a) { return static_cast<u8>((c * a + 255 * (255 - a) + 127) / 255); }
inline u8 OverAssoc8(u32 c, u32 a) { return static_cast<u8>(std::min<u32>(255, c + 255 - a)); }
inline u8 Over16(u64 c, u64 a) {
    constexpr u64 kFull = 65535;
    const u64 v = c * a + kFull * (kFull - a);
    return static_cast<u8>((v * 510 + kFull * kFull) / (2 * kFull * kFull));
}
inline u8 OverAssoc16(u32 c, u32 a) { return Round16(std::min<u32>(65535, c + 65535 - a)); }

inline u32 Sample16(const u8* p, std::size_t i) {
    u16 v;
    std::memcpy(&v, p + 2 * i, 2);
    return v;
}

// n pixels of one file row, starting at its first bit, to blue, green, red at dst with
// step bytes between pixels.
void ConvertSpan(const Layout& L, const u8* src, u32 n, u8* dst, std::ptrdiff_t step) {
    const int spp = L.samples;
    switch (L.model) {
    case Model::Grey:
    case Model::Palette: {
        const bool palette = L.model == Model::Palette;
        if (L.bits < 8) {
            // Every value a pixel can take, as blue, green, red; then the pixels of each
            // byte, leftmost in the high bits.
            const int mask = (1 << L.bits) - 1;
            u8 colours[16 * 3];
            for (int v = 0; v <= mask; ++v) {
                if (palette) {
                    std::memcpy(colours + 3 * v, L.palette + 3 * v, 3);
                } else {
                    const int level = v * (255 / mask);
                    colours[3 * v] = colours[3 * v + 1] = colours[3 * v + 2] =
                        static_cast<u8>(L.whiteIsZero ? 255 - level : level);
                }
            }
            u32 i = 0;
            for (const u8* byte = src; i < n; ++byte) {
                for (int shift = 8 - L.bits; shift >= 0 && i < n; shift -= L.bits, ++i, dst += step)
                    std::memcpy(dst, colours + 3 * ((*byte >> shift) & mask), 3);
            }
            return;
        }
        if (palette) {
            for (u32 i = 0; i < n; ++i, dst += step) std::memcpy(dst, L.palette + 3 * src[i], 3);
            return;
        }
        for (u32 i = 0; i < n; ++i, dst += step) {
            u8 g;
            if (L.bits == 8) {
                u32 v = src[std::size_t{i} * spp];
                if (L.whiteIsZero) v = 255 - v;
                if (L.alpha >= 0) {
                    const u32 a = src[std::size_t{i} * spp + L.alpha];
                    g = L.associated ? OverAssoc8(v, a) : Over8(v, a);
                } else {
                    g = static_cast<u8>(v);
                }
            } else {
                u32 v = Sample16(src, std::size_t{i} * spp);
                if (L.whiteIsZero) v = 65535 - v;
                if (L.alpha >= 0) {
                    const u32 a = Sample16(src, std::size_t{i} * spp + L.alpha);
                    g = L.associated ? OverAssoc16(v, a) : Over16(v, a);
                } else {
                    g = Round16(v);
                }
            }
            dst[0] = dst[1] = dst[2] = g;
        }
        return;
    }
    case Model::Rgb:
        if (L.bits == 8) {
            if (L.alpha < 0 && spp == 3 && step == 3) {
                for (u32 i = 0; i < n; ++i, src += 3, dst += 3) {
                    dst[0] = src[2];
                    dst[1] = src[1];
                    dst[2] = src[0];
                }
                return;
            }
            for (u32 i = 0; i < n; ++i, src += spp, dst += step) {
                if (L.alpha < 0) {
                    dst[0] = src[2];
                    dst[1] = src[1];
                    dst[2] = src[0];
                } else {
                    const u32 a = src[L.alpha];
                    for (int c = 0; c < 3; ++c)
                        dst[2 - c] = L.associated ? OverAssoc8(src[c], a) : Over8(src[c], a);
                }
            }
            return;
        }
        for (u32 i = 0; i < n; ++i, dst += step) {
            const std::size_t p = std::size_t{i} * spp;
            const u32 a = L.alpha >= 0 ? Sample16(src, p + L.alpha) : 65535;
            for (int c = 0; c < 3; ++c) {
                const u32 v = Sample16(src, p + c);
                dst[2 - c] = L.alpha < 0 ? Round16(v) : L.associated ? OverAssoc16(v, a) : Over16(v, a);
            }
        }
        return;
    case Model::Cmyk:
        for (u32 i = 0; i < n; ++i, dst += step) {
            const std::size_t p = std::size_t{i} * spp;
            u32 ink[4];
            for (int c = 0; c < 4; ++c) ink[c] = L.bits == 8 ? src[p + c] : Round16(Sample16(src, p + c));
            const u32 k = 255 - ink[3];
            for (int c = 0; c < 3; ++c) dst[2 - c] = static_cast<u8>(((255 - ink[c]) * k + 127) / 255);
        }
        return;
    }
}

// The layout of the current directory when our own conversion handles it.
bool OwnLayout(TIFF* tif, Layout& L) {
    u16 photometric = 0, bits = 1, spp = 1, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    u16 compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
    if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID) return false;
    if (planar != PLANARCONFIG_CONTIG && spp > 1) return false;
    L.bits = bits;
    L.samples = spp;

    u16 extraCount = 0;
    u16* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    auto findAlpha = [&](int colourSamples) {
        if (extraCount > 0 && extra != nullptr && spp > colourSamples &&
            (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA)) {
            L.alpha = colourSamples;
            L.associated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
        }
    };

    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return false;
        if (spp > 2 || (spp == 2 && bits < 8)) return false;
        L.model = Model::Grey;
        L.whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
        findAlpha(1);
        return true;
    case PHOTOMETRIC_PALETTE: {
        if ((bits != 1 && bits != 2 && bits != 4 && bits != 8) || spp != 1) return false;
        u16 *r = nullptr, *g = nullptr, *b = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) return false;
        const int entries = 1 << bits;
        bool wide = false;
        for (int i = 0; i < entries; ++i) wide = wide || r[i] > 255 || g[i] > 255 || b[i] > 255;
        for (int i = 0; i < entries; ++i) {
            const u16* map[3] = {b, g, r};
            for (int c = 0; c < 3; ++c)
                L.palette[3 * i + c] = wide ? Round16(map[c][i]) : static_cast<u8>(map[c][i]);
        }
        L.model = Model::Palette;
        return true;
    }
    case PHOTOMETRIC_YCBCR:
        // The JPEG codec turns its YCbCr into RGB itself; other YCbCr goes to libtiff's
        // RGBA reader, which knows the subsampling.
        if (compression != COMPRESSION_JPEG || bits != 8 || spp != 3) return false;
        if (!TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) return false;
        L.model = Model::Rgb;
        return true;
    case PHOTOMETRIC_RGB:
        if ((bits != 8 && bits != 16) || spp < 3) return false;
        L.model = Model::Rgb;
        findAlpha(3);
        return true;
    case PHOTOMETRIC_SEPARATED: {
        u16 inkSet = INKSET_CMYK;
        TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
        if (inkSet != INKSET_CMYK || spp < 4 || (bits != 8 && bits != 16)) return false;
        L.model = Model::Cmyk;
        return true;
    }
    default:
        return false;
    }
}

void Fail(const Source& s) { Refuse(ReasonFor(s)); }

void DecodeOwn(TIFF* tif, Source& s, const Layout& L, const Placement& P, Image& out) {
    const u64 rowBits = u64{P.width} * static_cast<u64>(L.samples) * static_cast<u64>(L.bits);
    std::vector<u8> buffer;
    std::ptrdiff_t step = 0;
    if (TIFFIsTiled(tif)) {
        u32 tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        if (tw == 0 || th == 0) Refuse(msg::kReasonBadHeader);
        const u64 tileRowBytes = (u64{tw} * L.samples * L.bits + 7) / 8;
        if (static_cast<u64>(TIFFTileRowSize64(tif)) != tileRowBytes) Refuse(msg::kReasonUnsupported);
        buffer.resize(static_cast<std::size_t>(tileRowBytes * th));
        for (u32 ty = 0; ty < P.height; ty += th) {
            for (u32 tx = 0; tx < P.width; tx += tw) {
                const ttile_t tile = TIFFComputeTile(tif, tx, ty, 0, 0);
                if (TIFFReadEncodedTile(tif, tile, buffer.data(), static_cast<tmsize_t>(buffer.size())) < 0) Fail(s);
                const u32 cols = std::min(tw, P.width - tx);
                const u32 rows = std::min(th, P.height - ty);
                for (u32 r = 0; r < rows; ++r) {
                    u8* dst = P.at(out, tx, ty + r, step);
                    ConvertSpan(L, buffer.data() + r * tileRowBytes, cols, dst, step);
                }
            }
        }
        return;
    }
    const u64 rowBytes = (rowBits + 7) / 8;
    if (static_cast<u64>(TIFFScanlineSize64(tif)) != rowBytes) Refuse(msg::kReasonUnsupported);
    buffer.resize(static_cast<std::size_t>(rowBytes));
    for (u32 y = 0; y < P.height; ++y) {
        // Rows straight into the picture where the file's layout is the picture's.
        if (TIFFReadScanline(tif, buffer.data(), y, 0) < 0) Fail(s);
        u8* dst = P.at(out, 0, y, step);
        ConvertSpan(L, buffer.data(), P.width, dst, step);
    }
}

// libtiff's RGBA reader, one band of strips or tiles at a time, in the file's own row
// order: the orientation is ours to apply, as for every other file.
void DecodeRgba(TIFF* tif, Source& s, const Placement& P, Image& out) {
    char why[1024] = {};
    if (!TIFFRGBAImageOK(tif, why)) Refuse(msg::kReasonUnsupported);
    TIFFRGBAImage img{};
    if (!TIFFRGBAImageBegin(&img, tif, 1, why)) Fail(s);
    struct End {
        TIFFRGBAImage* img;
        ~End() { TIFFRGBAImageEnd(img); }
    } end{&img};
    img.req_orientation = img.orientation;
    u32 band = 0;
    if (TIFFIsTiled(tif)) {
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
    }
    band = std::clamp<u32>(band, 1, P.height);
    std::vector<u32> raster(std::size_t{P.width} * band);
    std::ptrdiff_t step = 0;
    for (u32 y = 0; y < P.height; y += band) {
        const u32 rows = std::min(band, P.height - y);
        img.row_offset = static_cast<int>(y);
        img.col_offset = 0;
        if (!TIFFRGBAImageGet(&img, raster.data(), P.width, rows)) Fail(s);
        for (u32 r = 0; r < rows; ++r) {
            const u32* src = raster.data() + std::size_t{r} * P.width;
            u8* dst = P.at(out, 0, y + r, step);
            // The reader's pixels are premultiplied by alpha, whatever the file held.
            for (u32 i = 0; i < P.width; ++i, dst += step) {
                const u32 a = TIFFGetA(src[i]);
                dst[0] = OverAssoc8(TIFFGetB(src[i]), a);
                dst[1] = OverAssoc8(TIFFGetG(src[i]), a);
                dst[2] = OverAssoc8(TIFFGetR(src[i]), a);
            }
        }
    }
}

u32 StrileCount(TIFF* tif) {
    return TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
}

// Why the strips or tiles of the current directory cannot all be read from the file, or
// null when they lie within it.
const char* StripsOutsideFile(TIFF* tif, const Source& s) {
    const u32 count = StrileCount(tif);
    if (count == 0) return msg::kReasonTooLittleData;
    for (u32 i = 0; i < count; ++i) {
        int err = 0;
        const u64 offset = TIFFGetStrileOffsetWithErr(tif, i, &err);
        const u64 bytes = err ? 0 : TIFFGetStrileByteCountWithErr(tif, i, &err);
        if (err) return msg::kReasonBadHeader;
        if (offset > s.size || bytes > s.size - offset) return msg::kReasonDataPastEnd;
    }
    return nullptr;
}

// Every strip or tile must lie within the file; libtiff would otherwise read what is
// there and fail late, or, for a missing count, guess.
void CheckStripsInFile(TIFF* tif, const Source& s) {
    if (const char* reason = StripsOutsideFile(tif, s)) Refuse(reason);
}

// ---------------------------------------------------------------------------------
// Which pages a damaged file still has.

// Pages past this many are not counted: no scanner or program writes more.
constexpr int kMaxPages = 65535;

bool ReadAt(const Source& s, u64 offset, u8* dst, std::size_t n) {
    if (offset > s.size || n > s.size - offset) return false;
    if (s.file != nullptr) return s.file->readAt(offset, dst, n);
    std::memcpy(dst, s.data + offset, n);
    return true;
}

// The directory chain as the file lays it out, followed by our own reading of its links,
// so that a chain broken off by the end of the file is told from one that loops back.
struct Chain {
    std::vector<u64> entries;  // of each directory whose entries lie wholly in the file
    bool whole = false;        // followed to a zero link
    bool pastEnd = false;      // broken off by the end of the file
};

Chain WalkChain(const Source& s) {
    Chain c;
    u8 head[16];
    if (!ReadAt(s, 0, head, 8)) return c;
    const bool motorola = head[0] == 'M';
    const auto get = [motorola](const u8* p, int n) {
        u64 v = 0;
        for (int i = 0; i < n; ++i) v |= u64{p[motorola ? n - 1 - i : i]} << (8 * i);
        return v;
    };
    const bool big = get(head + 2, 2) == 43;
    if (big && !ReadAt(s, 8, head + 8, 8)) return c;
    const int countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, linkBytes = big ? 8 : 4;
    u64 next = big ? get(head + 8, 8) : get(head + 4, 4);
    // A first link of zero leaves the file without a directory: not a whole file.
    c.whole = next != 0;
    std::unordered_set<u64> seen;
    u8 field[8];
    while (next != 0 && c.entries.size() < static_cast<std::size_t>(kMaxPages)) {
        if (!seen.insert(next).second) {
            c.whole = false;
            return c;
        }
        if (!ReadAt(s, next, field, static_cast<std::size_t>(countBytes))) {
            c.whole = false;
            c.pastEnd = true;
            return c;
        }
        const u64 count = get(field, countBytes);
        const u64 room = s.size - next - static_cast<u64>(countBytes);
        if (count > room / static_cast<u64>(entryBytes)) {
            c.whole = false;
            c.pastEnd = true;
            return c;
        }
        c.entries.push_back(count);
        // A directory whose link alone is cut off still has its page; libtiff reads it
        // as the last one.
        const u64 link = next + static_cast<u64>(countBytes) + count * static_cast<u64>(entryBytes);
        if (!ReadAt(s, link, field, static_cast<std::size_t>(linkBytes))) {
            c.whole = false;
            c.pastEnd = true;
            return c;
        }
        next = get(field, linkBytes);
    }
    return c;
}

struct Survey {
    int readable = 0;  // pages from the first whose directory and strips can be read
    bool damaged = false;
    bool pastEnd = false;                           // the damage is the file ending early
    const char* firstBroken = msg::kReasonDamaged;  // why page 1 cannot be read, when it cannot
};

// Reads every directory and checks that its strips lie within the file, through a handle
// of its own, so the caller's handle and the first error it reports are untouched.
Survey SurveyPages(const Source& from) {
    Source s;
    s.file = from.file;
    s.data = from.data;
    s.size = from.size;
    TiffPtr tif = Open(s);
    const Chain chain = WalkChain(s);
    const int directories = static_cast<int>(chain.entries.size());
    Survey v;
    // Reading a directory costs its entries and checking it its strips. Overlapping
    // directories and shared strip tables can make both far larger than the file, so the
    // work is bounded by the file's size; pages beyond the bound count as readable, and
    // each is checked in full when it is opened.
    u64 budget = s.size / 4 + 4096;
    for (int k = 0; k < directories; ++k) {
        if (k > 0 && !TIFFReadDirectory(tif.get())) break;
        const u64 cost = chain.entries[static_cast<std::size_t>(k)] + 64 + StrileCount(tif.get());
        if (cost > budget) {
            v.readable = directories;
            break;
        }
        budget -= cost;
        if (const char* reason = StripsOutsideFile(tif.get(), s)) {
            v.firstBroken = reason;
            v.pastEnd = reason == msg::kReasonDataPastEnd;
            break;
        }
        ++v.readable;
    }
    v.pastEnd = v.pastEnd || chain.pastEnd || s.readPastEnd;
    // A tag whose values lie past the end is not damage that loses a page: writers leave
    // such tags in whole files, and libtiff passes over them.
    v.damaged = v.readable < directories || !chain.whole;
    return v;
}

int PageCount(const Source& s) {
    // A file whose first page is damaged still counts it: opening it says why it cannot.
    return std::max(SurveyPages(s).readable, 1);
}

PictureLoadNotes DecodePage(Source& s, int page, Image& out) {
    TiffPtr tif = Open(s);
    const Survey v = SurveyPages(s);
    if (page < 1 || page > v.readable) {
        if (page < 1 || !v.damaged)
            throw std::runtime_error(msg::Format(msg::kNoSuchPage, page, std::max(v.readable, 1)));
        if (v.readable > 0)
            Refuse(msg::Format(
                v.pastEnd ? msg::kReasonEndedEarlyAfterPage : msg::kReasonDamagedAfterPage,
                v.readable));
        // The first page is the damaged one: opening it gives its own reason.
        if (page != 1) Refuse(v.firstBroken);
    }
    if (page != 1 && !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page - 1))) Fail(s);
    Placement P;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &P.width) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &P.height))
        Refuse(msg::kReasonBadHeader);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &P.orientation);
    if (P.orientation < ORIENTATION_TOPLEFT || P.orientation > ORIENTATION_LEFTBOT) P.orientation = ORIENTATION_TOPLEFT;
    if (P.width == 0 || P.height == 0) Refuse(msg::kReasonBadHeader);
    const long long w = P.transposed() ? P.height : P.width;
    const long long h = P.transposed() ? P.width : P.height;
    if (w * h > kMaxPicturePixels) throw std::runtime_error(msg::Format(msg::kPictureTooLarge, w, h));
    if (TIFFIsTiled(tif.get())) {
        // A tile far larger than the picture would be allocated whole for nothing.
        u32 tw = 0, th = 0;
        TIFFGetField(tif.get(), TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &th);
        if (u64{tw} * th > std::max<u64>(4 * u64{P.width} * P.height, u64{1} << 20)) Refuse(msg::kReasonBadHeader);
    }
    // A row's size comes from the header alone, and a few compressed bytes can claim rows of
    // any size: beyond eight samples of 16 bits, which no picture needs, the work and the
    // buffers would be the file's to choose.
    u16 spp = 1, bits = 1;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    if (spp < 1 || spp > 8 || bits < 1 || bits > 16) Refuse(msg::kReasonUnsupported);
    CheckStripsInFile(tif.get(), s);

    Layout L;
    const bool own = OwnLayout(tif.get(), L);
    try {
        out.resize(static_cast<int>(w), static_cast<int>(h));
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(msg::Format(msg::kPictureTooLarge, w, h));
    }
    if (own) {
        DecodeOwn(tif.get(), s, L, P, out);
    } else {
        DecodeRgba(tif.get(), s, P, out);
    }
    PictureLoadNotes notes;
    notes.damaged = v.damaged;
    return notes;
}

}  // namespace

int TiffPageCount(const std::string& path) {
    detail::ReadFile file(path);
    Source s;
    s.file = &file;
    s.size = file.size();
    return PageCount(s);
}

int TiffPageCountMemory(const std::uint8_t* data, std::size_t size) {
    Source s;
    s.data = data;
    s.size = data == nullptr ? 0 : size;
    return PageCount(s);
}

PictureLoadNotes DecodeTiffFile(const std::string& path, int page, Image& out) {
    detail::ReadFile file(path);
    Source s;
    s.file = &file;
    s.size = file.size();
    return DecodePage(s, page, out);
}

PictureLoadNotes DecodeTiffMemory(const std::uint8_t* data, std::size_t size, int page,
                                  Image& out) {
    Source s;
    s.data = data;
    s.size = data == nullptr ? 0 : size;
    return DecodePage(s, page, out);
}

}  // namespace vq

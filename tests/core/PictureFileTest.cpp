// Picture files built in the test itself: the extension rule and the messages of the
// open command, BMP variants with hand-made pixels, JPEGs made with libjpeg and decoded
// both by us and by a plain libjpeg call, and the BMP writer.

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <jerror.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "document/PictureFile.h"
#include "common/Messages.h"

namespace {

namespace fs = std::filesystem;
namespace msg = vq::msg;
using vq::Image;
using Bytes = std::vector<std::uint8_t>;
using Bgr = std::array<std::uint8_t, 3>;

// ---------------------------------------------------------------------------------
// Helpers

class TempDir {
public:
    // Tests the picture-file code against inputs built in the test: BmpFile and the packing
    // helpers assemble BMP bytes field by field, EncodeJpeg makes JPEGs through libjpeg, and
    // TempDir gives each test its own folder for files on disk. Decoded pictures are compared
    // pixel by pixel with Difference, either against hand-built expectations or against
    // ReferenceDecode, a direct libjpeg decode with the same settings. ErrorOf turns a thrown
    // runtime_error into text, so refusals are checked as exact messages built from the msg
    // constants or JpegRefusal. Further tests feed every truncation and random damage of small
    // BMPs to the decoder, compare the streamed file reader with the in-memory one, and check the
    // layout, replacement and failure behaviour of WriteBmp24.
    TempDir() {
        // The counter, together with the process id, gives each TempDir a distinct folder: the
        // second one made in process 1234 is named velquor-picture-1234-1.
        static int counter = 0;
        path_ = fs::temp_directory_path() /
                ("velquor-picture-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overload of remove_all reports failure instead of throwing, so a folder
        // that cannot be removed never makes the destructor throw.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // Names are read as UTF-8 through u8path, which the tests with Japanese folder and file names
    // rely on.
    std::string file(const std::string& name) const { return (path_ / fs::u8path(name)).string(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void WriteBytes(const std::string& path, const Bytes& bytes) {
    // The stream opens in binary mode, so bytes are written as given with no newline translation.
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed ASSERT inside a helper returns only from this helper, not from the test that called
    // it.
    ASSERT_TRUE(f.good()) << path;
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // Reads the whole file; when the file is missing the stream fails at once and the result is an
    // empty vector.
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The text of the runtime_error that f throws, or a marker when it throws none.
std::string ErrorOf(const std::function<void()>& f) {
    // Only runtime_error is caught; any other exception escapes to gtest and fails the test as an
    // unexpected throw.
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    // Tests compare against this exact marker text to assert that no error occurred.
    return "(no error)";
}

std::string DecodeError(const Bytes& bytes) {
    // The decoded picture is thrown away; only the error text matters to callers.
    Image out;
    return ErrorOf([&] { vq::DecodeBmp(bytes.data(), bytes.size(), out); });
}

Image Decoded(const Bytes& bytes) {
    Image out;
    // Any exception escapes here, so a test that expects a successful decode fails with the
    // decoder's message.
    vq::DecodeBmp(bytes.data(), bytes.size(), out);
    return out;
}

// Image rows hold three bytes per pixel in blue, green, red order, so pixel x starts at byte 3x of
// its row; callers keep x and y inside the image.
void SetPixel(Image& img, int x, int y, Bgr c) { std::memcpy(img.row(y) + 3 * x, c.data(), 3); }
Bgr PixelAt(const Image& img, int x, int y) {
    const std::uint8_t* p = img.row(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

// Empty when equal; otherwise the first difference, for the failure message.
std::string Difference(const Image& got, const Image& want) {
    // Sizes are compared first, so the pixel loops below never index past either image.
    if (got.width() != want.width() || got.height() != want.height()) {
        return "size " + std::to_string(got.width()) + "x" + std::to_string(got.height()) + ", want " +
               std::to_string(want.width()) + "x" + std::to_string(want.height());
    }
    // Rows are scanned top to bottom and left to right, and the first mismatch is reported, for
    // example "pixel (2,0) BGR 1,2,3, want 1,2,4".
    for (int y = 0; y < want.height(); ++y) {
        for (int x = 0; x < want.width(); ++x) {
            Bgr g = PixelAt(got, x, y), w = PixelAt(want, x, y);
            if (g != w) {
                return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") BGR " + std::to_string(g[0]) +
                       "," + std::to_string(g[1]) + "," + std::to_string(g[2]) + ", want " + std::to_string(w[0]) +
                       "," + std::to_string(w[1]) + "," + std::to_string(w[2]);
            }
        }
    }
    // An empty string means equal, which is why tests write EXPECT_EQ(Difference(...), "").
    return {};
}

Image RandomImage(int w, int h, std::mt19937& rng) {
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        // Every byte of the stride is filled, so any row padding is random as well; each 32-bit
        // draw keeps only its low byte.
        for (std::size_t i = 0; i < img.stride(); ++i) img.row(y)[i] = static_cast<std::uint8_t>(rng());
    }
    return img;
}

void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    // Little-endian: only the low 16 bits of v are kept, so a height of -2 is stored as the bytes
    // FE FF.
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    // Writes the four bytes of v low byte first, as every BMP field is stored.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const Bytes& b, std::size_t at) {
    // The top byte is widened to 32 bits before the shift, so a value such as 0x80 in it cannot
    // overflow a signed int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// A BMP file assembled field by field, so each test states exactly what it stores.
struct BmpFile {
    int infoSize = 40;  // 12 = OS/2 core header with 3-byte palette entries
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: top-down
    int bpp = 8;
    std::uint32_t compression = 0;
    std::uint32_t clrUsed = 0;
    std::vector<std::uint32_t> masks;  // after a 40-byte header, inside a larger one
    std::vector<Bgr> palette;
    Bytes pixels;  // exactly as stored

    // Lays the file out as a 14-byte file header, the info header, any mask words, the palette,
    // then the pixels. For the default file in the refusal tests the pixel offset is 14 + 40 + 0 +
    // 4 × 4 = 70, and eight pixel bytes make a file of 78 bytes.
    Bytes bytes() const {
        const bool core = infoSize == 12;
        // Mask words take extra room only after a 40-byte header; larger headers of 56, 108 or 124
        // bytes already have room for them inside.
        const std::size_t maskBytes = infoSize == 40 ? 4 * masks.size() : 0;
        const std::size_t entry = core ? 3 : 4;
        const std::size_t offBits = 14 + infoSize + maskBytes + entry * palette.size();
        // The buffer starts zeroed, so every field that is not set (the reserved words, and
        // everything after a 16-byte header's bit count) stays zero, as does each fourth palette
        // byte.
        Bytes b(offBits, 0);
        b[0] = 'B';
        b[1] = 'M';
        // The file size field counts the whole file: header, masks, palette and pixels.
        Put32(b, 2, static_cast<std::uint32_t>(offBits + pixels.size()));
        Put32(b, 10, static_cast<std::uint32_t>(offBits));
        Put32(b, 14, static_cast<std::uint32_t>(infoSize));
        if (core) {
            // A core header stores width and height as 16-bit values, so only their low halves
            // reach the file.
            Put16(b, 18, static_cast<std::uint32_t>(width));
            Put16(b, 20, static_cast<std::uint32_t>(height));
            Put16(b, 22, 1);
            Put16(b, 24, static_cast<std::uint32_t>(bpp));
        } else {
            Put32(b, 18, static_cast<std::uint32_t>(width));
            // A signed height stored through its unsigned 32-bit form keeps a negative value's
            // two's-complement bytes, which is how top-down files are made.
            Put32(b, 22, static_cast<std::uint32_t>(height));
            // The plane count is always 1; the refusal tests patch it afterwards to get a wrong
            // value.
            Put16(b, 26, 1);
            Put16(b, 28, static_cast<std::uint32_t>(bpp));
            // A short OS/2 2.x header (16 bytes) ends here.
            if (infoSize >= 40) {
                Put32(b, 30, compression);
                // The image-size field holds the stored pixel bytes, which for run-length data is
                // the compressed length.
                Put32(b, 34, static_cast<std::uint32_t>(pixels.size()));
                // Horizontal and vertical resolution in pixels per metre; both are written with
                // the same value.
                Put32(b, 38, 2835);
                Put32(b, 42, 2835);
                Put32(b, 46, clrUsed);
            }
            for (std::size_t i = 0; i < masks.size(); ++i) {
                // Offset 54 is the end of a 40-byte header, so with a 40-byte header the masks
                // fill the space reserved above, and with a larger header they land in its own
                // mask fields.
                Put32(b, 54 + 4 * i, masks[i]);  // after the 40 bytes, or inside a larger header
            }
        }
        // The palette follows the header and any masks; core headers use 3-byte entries and all
        // other headers use 4, the fourth byte left zero.
        std::size_t at = 14 + infoSize + maskBytes;
        for (const Bgr& c : palette) {
            std::memcpy(&b[at], c.data(), 3);
            at += entry;
        }
        // The pixel bytes go in as given, so each test controls padding, run-length codes and
        // truncation exactly.
        b.insert(b.end(), pixels.begin(), pixels.end());
        return b;
    }
};

// The bits of a row are rounded up to a multiple of 32, giving whole 4-byte words: 3 pixels at 24
// bits take (72 + 31) / 32 × 4 = 12 bytes, and 5 pixels at 1 bit take 4.
std::size_t RowBytes(int width, int bpp) { return (static_cast<std::size_t>(width) * bpp + 31) / 32 * 4; }

// Packs indices (top row first) into stored rows: bottom-up unless topDown, padded.
Bytes PackIndices(const std::vector<int>& idx, int w, int h, int bpp, bool topDown) {
    const std::size_t rowBytes = RowBytes(w, bpp);
    Bytes out(rowBytes * h, 0);
    for (int y = 0; y < h; ++y) {
        // A bottom-up file stores the top row last, so picture row y goes to stored row h - 1 - y.
        std::uint8_t* row = &out[rowBytes * (topDown ? y : h - 1 - y)];
        for (int x = 0; x < w; ++x) {
            const int bit = x * bpp;
            // Pixels are packed from the most significant bit: at 4 bits, x = 0 shifts by 4 into
            // the high nibble and x = 1 shifts by 0 into the low nibble; each index must fit in
            // bpp bits or it spills into its neighbour.
            row[bit / 8] |= static_cast<std::uint8_t>(idx[y * w + x] << (8 - bpp - bit % 8));
        }
    }
    return out;
}

// Stored rows of n-byte little-endian values (top row first in values).
Bytes PackValues(const std::vector<std::uint32_t>& values, int w, int h, int bytesPerPixel, bool topDown) {
    // Rows are padded to 4 bytes as in a real file: three 24-bit pixels take 9 bytes plus 3 of
    // padding.
    const std::size_t rowBytes = RowBytes(w, 8 * bytesPerPixel);
    Bytes out(rowBytes * h, 0);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = &out[rowBytes * (topDown ? y : h - 1 - y)];
        for (int x = 0; x < w; ++x) {
            for (int k = 0; k < bytesPerPixel; ++k) {
                // Each value is stored low byte first, so a 16-bit 0x7C1F is stored as 1F 7C;
                // bytes past bytesPerPixel are dropped.
                row[bytesPerPixel * x + k] = static_cast<std::uint8_t>(values[y * w + x] >> (8 * k));
            }
        }
    }
    return out;
}

std::vector<Bgr> RandomPalette(int n, std::mt19937& rng) {
    std::vector<Bgr> p(n);
    // Each entry takes three draws, blue, green, red, keeping the low byte of each; a braced list
    // evaluates its draws left to right.
    for (Bgr& c : p) c = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
    return p;
}

// The obvious scaling of one field: real division, rounded to nearest.
std::uint8_t ScaledField(std::uint32_t pixel, std::uint32_t mask) {
    // A field whose mask is zero is absent and reads as 0.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const double top = static_cast<double>(mask >> shift);
    const double v = static_cast<double>((pixel & mask) >> shift);
    // The field's largest value maps to 255: with mask 0x03E0 the shift is 5, the top is 31, and a
    // field value of 16 gives 16 × 255 / 31 = 131.6, which rounds to 132.
    return static_cast<std::uint8_t>(std::lround(v * 255.0 / top));
}

// ---------------------------------------------------------------------------------
// The extension rule and the messages of the open command

TEST(PictureKindOf, FollowsTheLastDotOfTheLastComponent) {
    struct Case {
        const char* path;
        vq::PictureKind kind;
        const char* extension;
    };
    using K = vq::PictureKind;
    // The kind comes from the text after the last dot of the last path component, in any letter
    // case; dots in folder names never count, backslashes also separate components, and
    // ExtensionWithoutDot returns the extension exactly as written, or empty when there is no dot
    // or it is the last character.
    const Case cases[] = {
        {"graph.jpg", K::Jpeg, "jpg"},
        {"graph.JPG", K::Jpeg, "JPG"},
        {"graph.Jpeg", K::Jpeg, "Jpeg"},
        {"/data/graph.jpeg", K::Jpeg, "jpeg"},
        {"graph.bmp", K::Bmp, "bmp"},
        {"graph.BMP", K::Bmp, "BMP"},
        {"graph.jpe", K::Unknown, "jpe"},
        {"graph", K::Unknown, ""},
        {"graph.", K::Unknown, ""},
        {"scan.bmp.jpg", K::Jpeg, "jpg"},
        {"scan.jpg.png", K::Png, "png"},
        {"scan.PNG", K::Png, "PNG"},
        {"scan.tif", K::Tiff, "tif"},
        {"scan.Tiff", K::Tiff, "Tiff"},
        {"scan.tif.gz", K::Unknown, "gz"},
        {"spectrum.pdf", K::Pdf, "pdf"},
        {"spectrum.PDF", K::Pdf, "PDF"},
        {"graph.gif", K::Unknown, "gif"},
        {"/data/spectra.v2/graph", K::Unknown, ""},
        {"/data/spectra.jpg/graph", K::Unknown, ""},
        {"/data/spectra.v2/graph.Bmp", K::Bmp, "Bmp"},
        {"C:\\scans.jpg\\graph", K::Unknown, ""},
        {"/data/グラフ.JPG", K::Jpeg, "JPG"},
        {"/data/赤外.スペクトル", K::Unknown, "スペクトル"},
    };
    for (const Case& c : cases) {
        // Labels any failure in the loop with the path being checked.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(vq::PictureKindOf(c.path), c.kind);
        EXPECT_EQ(vq::ExtensionWithoutDot(c.path), c.extension);
    }
}

Bytes SmallBmp() {
    BmpFile f;
    f.width = 3;
    f.height = 2;
    f.bpp = 24;
    // Three 24-bit pixels fill 9 of 12 row bytes; the padding is 0x80 like the pixels, which the
    // decoder ignores.
    f.pixels = Bytes(RowBytes(3, 24) * 2, 0x80);
    return f.bytes();
}

// Declared here so the open-command test can make a JPEG with the encoder defined further down.
Bytes EncodeJpegBgr(const Image& img, int quality);

// What the open command says when libjpeg refuses a JPEG: the code and, for the codes a
// user meets, the reason.
std::string JpegRefusal(int code, const char* reason) {
    // Expected messages carry libjpeg's numeric code from jerror.h followed by the reason text the
    // program gives for that code.
    return "JPEG エラー #" + std::to_string(code) + ": " + reason;
}

TEST(LoadPictureFile, RefusesWithTheOpenCommandsMessages) {
    TempDir dir;
    Image small(4, 3);
    small.fill(10, 20, 30);
    WriteBytes(dir.file("bmp-named.jpg"), SmallBmp());
    WriteBytes(dir.file("jpeg-named.bmp"), EncodeJpegBgr(small, 90));
    WriteBytes(dir.file("empty.bmp"), {});
    WriteBytes(dir.file("empty.jpg"), {});
    // A folder with a picture extension passes the extension check and must fail as a file that
    // cannot be opened.
    fs::create_directories(dir.path() / "folder.bmp");
    fs::create_directories(dir.path() / "scans.jpg");
    // A real BMP file whose own name has no extension, inside a folder named like a JPEG.
    WriteBytes(dir.file("scans.jpg/graph"), SmallBmp());

    struct Case {
        const char* name;
        std::string path;
        std::string message;
    };
    // The extension is judged before the file is looked at (graph.jpe does not exist yet gets the
    // extension message), and the extension alone chooses the decoder: BMP bytes named .jpg reach
    // libjpeg and fail its start-marker check, while JPEG bytes named .bmp fail the BMP reader.
    const Case cases[] = {
        {"unknown extension, file absent", dir.file("graph.jpe"), msg::Format(msg::kUnknownExtension, "jpe")},
        {"no extension", dir.file("scans.jpg/graph"), msg::Format(msg::kUnknownExtension, "")},
        {"missing jpeg", dir.file("missing.JPG"), msg::Format(msg::kCannotOpenFile, dir.file("missing.JPG"))},
        {"missing bmp", dir.file("missing.bmp"), msg::Format(msg::kCannotOpenFile, dir.file("missing.bmp"))},
        {"folder", dir.file("folder.bmp"), msg::Format(msg::kCannotOpenFile, dir.file("folder.bmp"))},
        {"bmp named .jpg", dir.file("bmp-named.jpg"), JpegRefusal(JERR_NO_SOI, "JPEG ファイルではありません")},
        {"jpeg named .bmp", dir.file("jpeg-named.bmp"), msg::kBadBitmap},
        {"empty bmp", dir.file("empty.bmp"), msg::kBadBitmap},
        {"empty jpeg", dir.file("empty.jpg"), JpegRefusal(JERR_INPUT_EMPTY, "ファイルが空です")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image out;
        // Each case decodes into a fresh Image, so no result carries over from an earlier case.
        EXPECT_EQ(ErrorOf([&] { vq::LoadPictureFile(c.path, out); }), c.message);
    }
}

TEST(LoadPictureFile, ReadsJapaneseNames) {
    TempDir dir;
    // The folder name contains a dot, so the extension must come from the file name alone.
    fs::create_directories(dir.path() / fs::u8path("測定.データ"));
    std::mt19937 rng(7);
    const Image picture = RandomImage(5, 3, rng);
    const std::string bmpPath = dir.file("測定.データ/グラフ 1.bmp");
    vq::WriteBmp24(picture, bmpPath);
    Image out;
    vq::LoadPictureFile(bmpPath, out);
    // A BMP round trip is exact, so the whole picture is compared.
    EXPECT_EQ(Difference(out, picture), "");

    const std::string jpegPath = dir.file("測定.データ/スペクトル.JPEG");
    WriteBytes(jpegPath, EncodeJpegBgr(picture, 95));
    vq::LoadPictureFile(jpegPath, out);
    // JPEG is lossy, so only the size of the decoded picture is checked.
    EXPECT_EQ(out.width(), 5);
    EXPECT_EQ(out.height(), 3);
}

// ---------------------------------------------------------------------------------
// BMP: pixel formats

TEST(DecodeBmp, PaletteDepthsMapIndicesToTheirColours) {
    std::mt19937 rng(1);
    // Widths of 9 and 17 cross byte boundaries at 1, 2 and 4 bits and leave partly used padding
    // bytes, and heights of 1 to 3 show whether row order is kept.
    for (int bpp : {1, 2, 4, 8}) {
        for (int w : {1, 2, 3, 5, 9, 17}) {
            for (int h : {1, 2, 3}) {
                for (bool topDown : {false, true}) {
                    SCOPED_TRACE(std::to_string(bpp) + " bpp " + std::to_string(w) + "x" + std::to_string(h) +
                                 (topDown ? " top-down" : ""));
                    BmpFile f;
                    f.width = w;
                    // A negative height marks rows stored top row first.
                    f.height = topDown ? -h : h;
                    f.bpp = bpp;
                    // A full palette of 2^bpp entries, so every index that fits the depth is
                    // defined.
                    f.palette = RandomPalette(1 << bpp, rng);
                    std::vector<int> idx(w * h);
                    Image want(w, h);
                    for (int y = 0; y < h; ++y) {
                        for (int x = 0; x < w; ++x) {
                            // Each index is drawn below 2^bpp, so it fits its bit field and names
                            // a real entry.
                            idx[y * w + x] = static_cast<int>(rng() % (1u << bpp));
                            SetPixel(want, x, y, f.palette[idx[y * w + x]]);
                        }
                    }
                    f.pixels = PackIndices(idx, w, h, bpp, topDown);
                    EXPECT_EQ(Difference(Decoded(f.bytes()), want), "");
                }
            }
        }
    }
}

TEST(DecodeBmp, Os2HeadersTakeThePaletteThatLiesBeforeThePixels) {
    std::mt19937 rng(2);
    struct Case {
        const char* name;
        int infoSize;
        int bpp;
        // clrUsed is left at 0 and these headers have no colour-count field, so the decoder can
        // learn the palette size only from the space between the header and the pixel offset; a
        // short palette of 20 entries tests exactly that.
        int paletteEntries;  // what lies before the pixels
    };
    const Case cases[] = {
        {"1.x, 1 bpp", 12, 1, 2},
        {"1.x, 4 bpp", 12, 4, 16},
        {"1.x, 8 bpp", 12, 8, 256},
        {"1.x, 8 bpp short palette", 12, 8, 20},
        {"2.x 16-byte header, 8 bpp short palette", 16, 8, 20},
        {"2.x 16-byte header, 4 bpp", 16, 4, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = 5, h = 3;
        BmpFile f;
        f.infoSize = c.infoSize;
        f.width = w;
        f.height = h;
        f.bpp = c.bpp;
        f.palette = RandomPalette(c.paletteEntries, rng);
        std::vector<int> idx(w * h);
        Image want(w, h);
        for (int i = 0; i < w * h; ++i) {
            // Indices stay below the entries present, so every expected colour is taken from the
            // file.
            idx[i] = static_cast<int>(rng() % c.paletteEntries);
            SetPixel(want, i % w, i / w, f.palette[idx[i]]);
        }
        f.pixels = PackIndices(idx, w, h, c.bpp, false);
        EXPECT_EQ(Difference(Decoded(f.bytes()), want), "");
    }
    // 24 bits in a core header: no palette at all.
    const Image picture = RandomImage(3, 2, rng);
    BmpFile f;
    f.infoSize = 12;
    f.width = 3;
    f.height = 2;
    f.bpp = 24;
    // A core header and 24 bits give a pixel offset right after the 12-byte header.
    f.pixels = Bytes(RowBytes(3, 24) * 2, 0);
    // Copies the 9 pixel bytes of each picture row into its bottom-up slot, leaving 3 zero bytes
    // of padding per row.
    for (int y = 0; y < 2; ++y) std::memcpy(&f.pixels[RowBytes(3, 24) * (1 - y)], picture.row(y), 9);
    EXPECT_EQ(Difference(Decoded(f.bytes()), picture), "");
}

TEST(DecodeBmp, IndicesPastThePaletteAreBlack) {
    BmpFile f;
    f.width = 6;
    f.height = 1;
    f.bpp = 8;
    // Only three palette entries exist, so indices 3 and 255 in the row below name no entry.
    f.clrUsed = 3;
    f.palette = {Bgr{1, 2, 3}, Bgr{4, 5, 6}, Bgr{7, 8, 9}};
    // Six 8-bit pixels and two bytes of padding make the 8-byte row that RowBytes(6, 8) gives.
    f.pixels = {0, 1, 2, 3, 255, 2, 0, 0};
    const Image out = Decoded(f.bytes());
    const Bgr want[] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0, 0, 0}, {0, 0, 0}, {7, 8, 9}};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(PixelAt(out, x, 0), want[x]) << "x=" << x;
}

TEST(DecodeBmp, TrueColourRowsCopyBlueGreenRed) {
    std::mt19937 rng(3);
    for (int bpp : {24, 32}) {
        for (int w : {1, 2, 3, 5}) {
            for (int h : {1, 2, 3}) {
                for (bool topDown : {false, true}) {
                    SCOPED_TRACE(std::to_string(bpp) + " bpp " + std::to_string(w) + "x" + std::to_string(h) +
                                 (topDown ? " top-down" : ""));
                    const Image want = RandomImage(w, h, rng);
                    std::vector<std::uint32_t> values(w * h);
                    for (int i = 0; i < w * h; ++i) {
                        Bgr c = PixelAt(want, i % w, i / w);
                        // The fourth byte of a default 32-bit pixel is unused, whatever it holds.
                        values[i] = c[0] | (c[1] << 8) | (c[2] << 16) | ((rng() & 0xFFu) << 24);
                    }
                    BmpFile f;
                    f.width = w;
                    f.height = topDown ? -h : h;
                    f.bpp = bpp;
                    // bpp / 8 gives 3 or 4 bytes per stored pixel.
                    f.pixels = PackValues(values, w, h, bpp / 8, topDown);
                    EXPECT_EQ(Difference(Decoded(f.bytes()), want), "");
                }
            }
        }
    }
}

TEST(DecodeBmp, BitFieldsScaleEachChannelToFullRange) {
    struct Case {
        const char* name;
        int bpp;
        int infoSize;
        std::uint32_t compression;
        std::vector<std::uint32_t> masks;  // written to the file; empty: the default
        std::uint32_t r, g, b;             // the masks in force
    };
    // Compression 0 at 16 bits means the default 5-5-5 layout with the top bit unused; 3 takes
    // masks from the file, and 6 also carries an alpha mask; with headers of 108 or 124 bytes the
    // masks sit inside the header, and an alpha mask never affects colour.
    const Case cases[] = {
        {"16 default 5-5-5, top bit set", 16, 40, 0, {}, 0x7C00, 0x03E0, 0x001F},
        {"16 5-6-5", 16, 40, 3, {0xF800, 0x07E0, 0x001F}, 0xF800, 0x07E0, 0x001F},
        {"16 R1 G9 B2 in a V5 header, alpha 4", 16, 124, 3, {0x8000, 0x7FC0, 0x0030, 0x000F}, 0x8000, 0x7FC0, 0x0030},
        {"16 no blue", 16, 40, 3, {0xFF00, 0x00FF, 0}, 0xFF00, 0x00FF, 0},
        {"32 B10 G10 R10 reversed", 32, 40, 3, {0x000003FF, 0x000FFC00, 0x3FF00000}, 0x000003FF, 0x000FFC00, 0x3FF00000},
        {"32 alpha bit fields, R6 G17 B5", 32, 40, 6, {0xFC000000, 0x03FFFE00, 0x000001F0, 0xF}, 0xFC000000, 0x03FFFE00, 0x000001F0},
        {"32 whole-word masks", 32, 56, 3, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0}, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {"32 8-8-8 in the high bytes", 32, 108, 3, {0xFF000000, 0x00FF0000, 0x0000FF00, 0}, 0xFF000000, 0x00FF0000, 0x0000FF00},
    };
    std::mt19937 rng(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = 5, h = 3;
        std::vector<std::uint32_t> values(w * h);
        Image want(w, h);
        for (int i = 0; i < w * h; ++i) {
            std::uint32_t v = rng();
            // A 16-bit pixel holds only 16 bits, so the draw is cut to match.
            if (c.bpp == 16) v &= 0xFFFF;
            // The extremes of every field must map to 0 and 255.
            if (i == 0) v = 0;
            // Pixel 0 is all zeros and pixel 1 all ones, so every field is seen at its lowest and
            // its highest value.
            if (i == 1) v = c.bpp == 16 ? 0xFFFF : 0xFFFFFFFF;
            values[i] = v;
            // The expected pixel is built in blue, green, red order, each channel scaled from its
            // own mask.
            SetPixel(want, i % w, i / w, {ScaledField(v, c.b), ScaledField(v, c.g), ScaledField(v, c.r)});
        }
        BmpFile f;
        f.infoSize = c.infoSize;
        f.width = w;
        f.height = h;
        f.bpp = c.bpp;
        f.compression = c.compression;
        f.masks = c.masks;
        f.pixels = PackValues(values, w, h, c.bpp / 8, false);
        EXPECT_EQ(Difference(Decoded(f.bytes()), want), "");
    }
}

// ---------------------------------------------------------------------------------
// BMP: run-length encoding

std::vector<Bgr> RlePalette() {
    std::vector<Bgr> p;
    for (int i = 0; i < 16; ++i) {
        // Entry i is {10 + i, 100 + 3i, 200 + i}, so all 16 entries differ and any wrong index
        // shows as a wrong colour.
        p.push_back({static_cast<std::uint8_t>(10 + i), static_cast<std::uint8_t>(100 + 3 * i), static_cast<std::uint8_t>(200 + i)});
    }
    return p;
}

// Rows of palette indices, top row first; -1 marks an entry the test leaves out.
Image FromIndices(const std::vector<std::vector<int>>& rows, const std::vector<Bgr>& pal) {
    // The width comes from the first row; every row must have that many entries.
    Image img(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const int i = rows[y][x];
            // Indices at or past the palette size become black, so a case with a short palette can
            // expect 99 where the file holds a missing index.
            SetPixel(img, x, y, i < static_cast<int>(pal.size()) ? pal[i] : Bgr{0, 0, 0});
        }
    }
    return img;
}

TEST(DecodeBmp, RunLengthCodesFollowTheirOpcodes) {
    struct Case {
        const char* name;
        int bpp;
        int w, h;
        int paletteSize;
        Bytes data;
        std::vector<std::vector<int>> want;  // top row first; 0 = never written (entry 0)
    };
    // The first case, traced: bottom row "02 01" gives two 1s, "00 03" a literal 2 3 4 padded to
    // an even count, "00 00" ends the line; middle row "00 02 1 0" moves right by 1, "02 03" gives
    // two 3s; top row "07 05" asks for seven 5s and keeps five, "00 01" ends the bitmap, and the
    // trailing "09 09" is never read.
    const Case cases[] = {
        {"RLE8 runs, padded literal, delta, end of line, clipped run, end of bitmap", 8, 5, 3, 16,
         {0x02, 1, 0x00, 0x03, 2, 3, 4, 0x00, 0x00, 0x00,    // bottom: 1 1 2 3 4
          0x00, 0x02, 1, 0, 0x02, 3, 0x00, 0x00,             // middle: skip 1, then 3 3
          0x07, 5, 0x00, 0x01,                               // top: 7 fives clipped to 5
          0x09, 9},                                          // after the end: ignored
         {{5, 5, 5, 5, 5}, {0, 3, 3, 0, 0}, {1, 1, 2, 3, 4}}},
        {"RLE8 delta up and right, then one pixel", 8, 4, 3, 16,
         {0x00, 0x02, 2, 1, 0x01, 7, 0x00, 0x01},
         {{0, 0, 0, 0}, {0, 0, 7, 0}, {0, 0, 0, 0}}},
        {"RLE8 a run past the row end does not wrap", 8, 3, 2, 16,
         {0x05, 6, 0x01, 2, 0x00, 0x00, 0x01, 8},
         {{8, 0, 0}, {6, 6, 6}}},
        {"RLE8 no end codes: ends with the data", 8, 3, 2, 16,
         {0x03, 4, 0x00, 0x00, 0x01, 9},
         {{9, 0, 0}, {4, 4, 4}}},
        {"RLE8 literal cut short by the end of the data", 8, 5, 1, 16,
         {0x00, 0x05, 1, 2},
         {{1, 2, 0, 0, 0}}},
        {"RLE8 delta past the right edge and past the top", 8, 3, 3, 16,
         {0x01, 1, 0x00, 0x02, 200, 0, 0x02, 2, 0x00, 0x00, 0x01, 3, 0x00, 0x02, 0, 250, 0x03, 4},
         {{0, 0, 0}, {3, 0, 0}, {1, 0, 0}}},
        {"RLE8 index past a short palette is black", 8, 2, 1, 4,
         {0x01, 3, 0x01, 9, 0x00, 0x01},
         {{3, 99}}},
        {"RLE4 alternating run, odd literal padded", 4, 5, 2, 16,
         {0x05, 0x12, 0x00, 0x00,                   // bottom: 1 2 1 2 1
          0x00, 0x05, 0x34, 0x56, 0x70, 0x00,       // top: 3 4 5 6 7, 3 bytes + pad
          0x00, 0x01},
         {{3, 4, 5, 6, 7}, {1, 2, 1, 2, 1}}},
        {"RLE4 even literal unpadded, then delta and run", 4, 6, 2, 16,
         {0x00, 0x03, 0x89, 0xA0,                   // 8 9 10, 2 bytes: no pad
          0x00, 0x02, 1, 1, 0x02, 0xFF,             // to (4, row 1): 15 15
          0x00, 0x01},
         {{0, 0, 0, 0, 15, 15}, {8, 9, 10, 0, 0, 0}}},
        {"RLE4 run past the row end is clipped", 4, 3, 1, 16,
         {0x09, 0xCD, 0x00, 0x01},
         {{12, 13, 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bgr> pal = RlePalette();
        // Cutting the palette to paletteSize entries makes higher indices undefined, which the
        // short-palette case relies on.
        pal.resize(c.paletteSize);
        BmpFile f;
        f.width = c.w;
        f.height = c.h;
        f.bpp = c.bpp;
        // Compression 1 is RLE8 and 2 is RLE4.
        f.compression = c.bpp == 8 ? 1 : 2;
        // The colour count matches the entries written, so the palette the decoder takes is
        // exactly the one the expectation uses.
        f.clrUsed = static_cast<std::uint32_t>(c.paletteSize);
        f.palette = pal;
        f.pixels = c.data;
        EXPECT_EQ(Difference(Decoded(f.bytes()), FromIndices(c.want, pal)), "");
    }
}

// ---------------------------------------------------------------------------------
// BMP: refusals

BmpFile BaseFile() {
    // A 3 × 2 picture at 8 bits with four colours: each stored row is 3 indices plus 1 padding
    // byte, bottom row {0, 1, 2} first and top row {3, 2, 1} second.
    BmpFile f;
    f.width = 3;
    f.height = 2;
    f.bpp = 8;
    f.clrUsed = 4;
    f.palette = {Bgr{1, 2, 3}, Bgr{4, 5, 6}, Bgr{7, 8, 9}, Bgr{10, 11, 12}};
    f.pixels = {0, 1, 2, 0, 3, 2, 1, 0};
    return f;
}

TEST(DecodeBmp, RefusesInvalidHeadersAndMissingData) {
    const std::string bad = msg::kBadBitmap;
    struct Case {
        const char* name;
        std::function<void(BmpFile&)> change;
        std::function<void(Bytes&)> patch;
        std::string message;
    };
    // Cases either change the struct before it is written or patch the written bytes, and these
    // two do nothing.
    const auto none = [](BmpFile&) {};
    const auto keep = [](Bytes&) {};
    // Turns the base file into 16-bit bit fields with no palette; 16 bytes are exactly two rows of
    // RowBytes(3, 16) = 8.
    const auto bits16 = [](BmpFile& f) {
        f.bpp = 16;
        f.clrUsed = 0;
        f.palette.clear();
        f.compression = 3;
        f.pixels = Bytes(16, 0);
    };
    // Byte offsets in the patches follow a 40-byte header: 10 pixel offset, 14 header size, 26
    // planes; the 4-entry palette runs from 54 to 70, so an offset of 60 lands inside it, and a
    // colour count of 0 at 8 bits implies 256 entries where only 4 exist.
    const Case cases[] = {
        {"no BM", none, [](Bytes& b) { b[1] = 'A'; }, bad},
        {"planes 2", none, [](Bytes& b) { b[26] = 2; }, bad},
        {"header size 66", none, [](Bytes& b) { Put32(b, 14, 66); }, bad},
        {"header size 7", none, [](Bytes& b) { Put32(b, 14, 7); }, bad},
        {"header larger than the file", none, [](Bytes& b) { Put32(b, 14, 124); b.resize(100); }, bad},
        {"7 bits", [](BmpFile& f) { f.bpp = 7; }, keep, bad},
        {"64 bits", [](BmpFile& f) { f.bpp = 64; f.palette.clear(); }, keep, bad},
        {"embedded JPEG", [](BmpFile& f) { f.compression = 4; }, keep, bad},
        {"embedded PNG", [](BmpFile& f) { f.compression = 5; }, keep, bad},
        {"compression 99", [](BmpFile& f) { f.compression = 99; }, keep, bad},
        {"RLE4 with 8 bits", [](BmpFile& f) { f.compression = 2; }, keep, bad},
        {"RLE8 with 4 bits", [](BmpFile& f) { f.compression = 1; f.bpp = 4; }, keep, bad},
        {"bit fields with 8 bits", [](BmpFile& f) { f.compression = 3; f.masks = {0xE0, 0x1C, 0x3}; }, keep, bad},
        {"top-down RLE", [](BmpFile& f) { f.compression = 1; f.height = -2; }, keep, bad},
        {"width 0", [](BmpFile& f) { f.width = 0; }, keep, bad},
        {"width negative", [](BmpFile& f) { f.width = -3; }, keep, bad},
        {"height 0", [](BmpFile& f) { f.height = 0; }, keep, bad},
        {"mask with a gap", [&](BmpFile& f) { bits16(f); f.masks = {0x7C00, 0x03E0, 0x0015}; }, keep, bad},
        {"16-bit mask beyond 16 bits", [&](BmpFile& f) { bits16(f); f.masks = {0x1F0000, 0x03E0, 0x001F}; }, keep, bad},
        {"all masks zero", [&](BmpFile& f) { bits16(f); f.masks = {0, 0, 0}; }, keep, bad},
        {"masks missing", [&](BmpFile& f) { bits16(f); f.pixels.clear(); }, keep, bad},
        {"pixel offset inside the header", none, [](Bytes& b) { Put32(b, 10, 20); }, bad},
        {"pixel offset inside the palette", none, [](Bytes& b) { Put32(b, 10, 60); }, bad},
        {"pixel offset at the end", none, [](Bytes& b) { Put32(b, 10, static_cast<std::uint32_t>(b.size())); }, bad},
        {"pixel offset far past the end", none, [](Bytes& b) { Put32(b, 10, 0xFFFFFF00u); }, bad},
        {"palette count beyond what is present", [](BmpFile& f) { f.clrUsed = 5; }, keep, bad},
        {"palette count huge", [](BmpFile& f) { f.clrUsed = 0xFFFFFFFFu; }, keep, bad},
        {"full palette implied but short", [](BmpFile& f) { f.clrUsed = 0; }, keep, bad},
        {"pixels short", [](BmpFile& f) { f.pixels.resize(5); }, keep, bad},
        {"too large", [](BmpFile& f) { f.width = 20000; f.height = 6000; }, keep,
         msg::Format(msg::kPictureTooLarge, 20000, 6000)},
        {"too large top-down, height INT_MIN", [](BmpFile& f) { f.width = 1; f.height = INT32_MIN; }, keep,
         msg::Format(msg::kPictureTooLarge, 1, 2147483648LL)},
        {"too large width INT_MAX", [](BmpFile& f) { f.width = INT32_MAX; f.bpp = 24; f.palette.clear(); f.clrUsed = 0; }, keep,
         msg::Format(msg::kPictureTooLarge, INT32_MAX, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFile f = BaseFile();
        // The change applies to the struct, so the file it writes stays consistent apart from the
        // field under test; the patch then edits raw bytes that bytes() derives itself.
        c.change(f);
        Bytes b = f.bytes();
        c.patch(b);
        EXPECT_EQ(DecodeError(b), c.message);
    }
}

TEST(DecodeBmp, AcceptsHarmlessDeviations) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> patch;
    };
    const Case cases[] = {
        {"last row's padding missing", [](Bytes& b) { b.resize(b.size() - 1); }},
        {"file size and reserved fields wrong", [](Bytes& b) { Put32(b, 2, 26); Put32(b, 6, 0x12345678); }},
        {"image size field absurd", [](Bytes& b) { Put32(b, 34, 0xFFFFFFF0u); }},
        {"gap between palette and pixels", [](Bytes& b) {
             const std::uint32_t off = Get32(b, 10);
             // Six filler bytes go in at the old pixel offset and the offset moves past them, so
             // the palette and pixels are unchanged.
             b.insert(b.begin() + off, 6, 0xEE);
             Put32(b, 10, off + 6);
         }},
    };
    const Image want = Decoded(BaseFile().bytes());
    // The top row is the second stored row, whose first index 3 names the palette entry {10, 11,
    // 12}.
    ASSERT_EQ(PixelAt(want, 0, 0), (Bgr{10, 11, 12}));  // top row is stored second
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = BaseFile().bytes();
        c.patch(b);
        Image out;
        // A fatal check, so a refused file does not go on to a comparison with an empty picture.
        ASSERT_EQ(ErrorOf([&] { vq::DecodeBmp(b.data(), b.size(), out); }), "(no error)");
        EXPECT_EQ(Difference(out, want), "");
    }
    // More palette entries than the depth can index: the first 256 are used.
    BmpFile f = BaseFile();
    f.clrUsed = 300;
    // Entries 0 to 3 stay as they were and 8 bits can index at most 256 entries, so the extra grey
    // entries must change nothing.
    f.palette.resize(300, Bgr{99, 99, 99});
    EXPECT_EQ(Difference(Decoded(f.bytes()), want), "");
}

struct Sample {
    Bytes bytes;
    // Marks run-length samples, which may decode from a prefix that ends early; plain rows may
    // not.
    bool rle;
};

std::vector<Sample> SmallSamples() {
    std::vector<Sample> samples;
    samples.push_back({BaseFile().bytes(), false});
    BmpFile f16;
    f16.width = 3;
    f16.height = 2;
    f16.bpp = 16;
    f16.compression = 3;
    // 5-6-5 masks in a 40-byte header, so the three mask words follow the header.
    f16.masks = {0xF800, 0x07E0, 0x001F};
    f16.pixels = Bytes(RowBytes(3, 16) * 2, 0x5A);
    samples.push_back({f16.bytes(), false});
    BmpFile v5;
    v5.infoSize = 124;
    v5.width = 5;
    v5.height = -3;
    v5.bpp = 32;
    v5.compression = 3;
    // A V5 header holds its masks itself, including an alpha mask, and the height is negative, so
    // rows are stored top-down.
    v5.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    v5.pixels = Bytes(RowBytes(5, 32) * 3, 0x33);
    samples.push_back({v5.bytes(), false});
    BmpFile rle = BaseFile();
    rle.width = 5;
    rle.height = 3;
    rle.compression = 1;
    // RLE8 for 5 × 3: two 1s, a literal 2 3 1 with its pad, end of line, a move right by 1 and up
    // by 1, three 2s, end of bitmap.
    rle.pixels = {0x02, 1, 0x00, 0x03, 2, 3, 1, 0x00, 0x00, 0x00, 0x00, 0x02, 1, 1, 0x03, 2, 0x00, 0x01};
    samples.push_back({rle.bytes(), true});
    BmpFile rle4 = BaseFile();
    rle4.width = 5;
    rle4.height = 2;
    rle4.bpp = 4;
    rle4.compression = 2;
    // RLE4 for 5 × 2: five alternating 1 and 2, end of line, a literal of five nibbles in 3 bytes
    // plus a pad, end of bitmap.
    rle4.pixels = {0x05, 0x12, 0x00, 0x00, 0x00, 0x05, 0x30, 0x12, 0x30, 0x00, 0x00, 0x01};
    samples.push_back({rle4.bytes(), true});
    BmpFile core = BaseFile();
    core.infoSize = 12;
    core.bpp = 1;
    // A core header at 1 bit takes only two palette entries.
    core.palette.resize(2);
    // 0xA0 sets bits for pixels 0 and 2 of the bottom row and 0x40 sets pixel 1 of the top row;
    // each row has three zero padding bytes.
    core.pixels = {0xA0, 0, 0, 0, 0x40, 0, 0, 0};
    samples.push_back({core.bytes(), false});
    return samples;
}

TEST(DecodeBmp, EveryTruncationIsRefusedOrDecodedToTheRightSize) {
    int sample = 0;
    for (const Sample& s : SmallSamples()) {
        SCOPED_TRACE("sample " + std::to_string(sample++));
        const Bytes& full = s.bytes;
        const Image whole = Decoded(full);
        const bool rle = s.rle;
        // Every prefix from empty to one byte short of the file is tried.
        for (std::size_t n = 0; n < full.size(); ++n) {
            Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
            Image out;
            const std::string error = ErrorOf([&] { vq::DecodeBmp(cut.data(), cut.size(), out); });
            if (error == "(no error)") {
                // Only run-length data may end early; plain rows lose at most the last padding.
                EXPECT_TRUE(rle || full.size() - n <= 3) << "prefix " << n;
                // Whatever is accepted keeps the full picture size from the header, even when the
                // data ends early.
                EXPECT_EQ(out.width(), whole.width());
                EXPECT_EQ(out.height(), whole.height());
            } else {
                EXPECT_EQ(error, msg::kBadBitmap) << "prefix " << n;
            }
        }
    }
}

// Random damage to small files must never crash or read outside them (proven under
// AddressSanitizer). The size fields are left alone: the refusal table covers them,
// and a damaged RLE header could legitimately ask for a picture of 100 megapixels.
TEST(DecodeBmp, RandomDamageIsRefusedOrDecoded) {
    std::mt19937 rng(5);
    int decoded = 0, refused = 0;
    for (const Sample& s : SmallSamples()) {
        const Bytes& full = s.bytes;
        for (int round = 0; round < 1500; ++round) {
            Bytes b = full;
            // Each round changes 1 to 4 bytes of a fresh copy of the sample.
            const int changes = 1 + static_cast<int>(rng() % 4);
            for (int k = 0; k < changes; ++k) {
                // Half the picks fall in the first 70 bytes, where the headers, masks and palette
                // lie; the min keeps the pick inside files shorter than that.
                std::size_t at = (rng() & 1) ? rng() % std::min<std::size_t>(b.size(), 70) : rng() % b.size();
                // The width and height fields sit at bytes 18 to 21 in a core header, with 16-bit
                // values, and at 18 to 25 in other headers; byte 14 is the low byte of the header
                // size.
                const bool sizeField = full[14] == 12 ? (at >= 18 && at < 22) : (at >= 18 && at < 26);
                // A skipped pick still counts as one of the round's changes.
                if (sizeField) continue;
                b[at] = static_cast<std::uint8_t>(rng());
            }
            Image out;
            const std::string error = ErrorOf([&] { vq::DecodeBmp(b.data(), b.size(), out); });
            if (error == "(no error)") {
                ++decoded;
                // An accepted damaged file must still yield a non-empty picture.
                EXPECT_FALSE(out.empty());
            } else {
                ++refused;
                EXPECT_EQ(error, msg::kBadBitmap);
            }
        }
    }
    // Both outcomes must occur, so the damage reaches both the refusal paths and the decoding
    // paths.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(refused, 0);
}

// The file reader goes through a small window and converts long rows piece by piece;
// it must give what the in-memory reader gives from the same bytes.
TEST(DecodeBmpFile, ReadsWideRowsAndLongRunDataAsFromMemory) {
    TempDir dir;
    std::mt19937 rng(6);
    struct Case {
        const char* name;
        BmpFile file;
    };
    std::vector<Case> cases;
    {
        // Each row is 40001 × 3 = 120003 pixel bytes plus 1 of padding.
        BmpFile f;  // rows wider than a piece, three rows larger than the window
        f.width = 40001;
        f.height = 3;
        f.bpp = 24;
        // Random bytes fill the padding too, which the decoder must ignore.
        f.pixels.resize(RowBytes(f.width, 24) * 3);
        for (auto& v : f.pixels) v = static_cast<std::uint8_t>(rng());
        cases.push_back({"24 bits, 40001 x 3", f});
    }
    {
        BmpFile f;
        f.width = 33001;
        f.height = 2;
        f.bpp = 1;
        f.palette = RandomPalette(2, rng);
        // RowBytes(33001, 1) is 4128 bytes, so the last 23 bits of each row are padding.
        f.pixels.resize(RowBytes(f.width, 1) * 2);
        for (auto& v : f.pixels) v = static_cast<std::uint8_t>(rng());
        cases.push_back({"1 bit, 33001 x 2", f});
    }
    {
        BmpFile f;  // literal runs across many stream chunks
        f.width = 700;
        f.height = 300;
        f.bpp = 8;
        f.compression = 1;
        f.palette = RandomPalette(256, rng);
        for (int y = 0; y < f.height; ++y) {
            // Each row is four literals of 175 indices: 2 code bytes, 175 indices and a pad, 178
            // bytes in all.
            for (int x = 0; x < f.width; x += 175) {
                f.pixels.push_back(0x00);
                f.pixels.push_back(175);
                for (int i = 0; i < 175; ++i) f.pixels.push_back(static_cast<std::uint8_t>(rng()));
                f.pixels.push_back(0x00);  // 175 is odd: pad
            }
            // An end-of-line code ends each row, and no end-of-bitmap code follows the last one.
            f.pixels.push_back(0x00);
            f.pixels.push_back(0x00);
        }
        cases.push_back({"RLE8, 700 x 300 literals", f});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.file.bytes();
        // The same path is used for every case; the write truncates it each time.
        const std::string path = dir.file("wide.bmp");
        WriteBytes(path, bytes);
        Image fromFile;
        vq::LoadPictureFile(path, fromFile);
        // The result of the file reader must equal that of the memory reader for the same bytes.
        EXPECT_EQ(Difference(fromFile, Decoded(bytes)), "");
    }
    // Spot checks that the memory reader itself is right for the wide rows.
    const Image wide = Decoded(cases[0].file.bytes());
    const std::size_t rowBytes = RowBytes(40001, 24);
    // Checks the first pixel, the last one, and the two pixels on either side of 16384.
    for (int x : {0, 16383, 16384, 40000}) {
        // With three rows stored bottom-up, the third stored row, at rowBytes × 2, is the top row.
        const std::uint8_t* stored = &cases[0].file.pixels[rowBytes * 2 + 3 * x];  // top row is stored last
        EXPECT_EQ(PixelAt(wide, x, 0), (Bgr{stored[0], stored[1], stored[2]})) << "x=" << x;
    }
}

// ---------------------------------------------------------------------------------
// JPEG: our decoder against a plain libjpeg call with the same settings

struct JpegRecipe {
    int quality = 90;
    // JCS_EXT_BGR lets the encoder take the Image's blue, green, red bytes unchanged.
    J_COLOR_SPACE input = JCS_EXT_BGR;  // or JCS_GRAYSCALE, JCS_CMYK
    int progressiveScans = 0;           // greyscale only: this many scans
};

// Greyscale takes the green bytes; CMYK takes C, M, Y from red, green, blue and K from
// the position, so every combination of the inputs occurs.
Bytes EncodeJpeg(const Image& img, const JpegRecipe& recipe) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // libjpeg's standard error manager is used here, so failures go through its own handling
    // rather than through an exception.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and sets its size when compression finishes; the buffer
    // is copied out and freed at the end.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(img.width());
    c.image_height = static_cast<JDIMENSION>(img.height());
    c.in_color_space = recipe.input;
    // One component for grey, four for CMYK, three for BGR.
    c.input_components = recipe.input == JCS_GRAYSCALE ? 1 : recipe.input == JCS_CMYK ? 4 : 3;
    // Defaults depend on in_color_space, so that must be set before this call.
    jpeg_set_defaults(&c);
    // TRUE keeps every quantisation value within baseline limits.
    jpeg_set_quality(&c, recipe.quality, TRUE);
    // CMYK input is stored as YCCK, which the CMYK decode case needs.
    if (recipe.input == JCS_CMYK) jpeg_set_colorspace(&c, JCS_YCCK);
    std::vector<jpeg_scan_info> script;
    if (recipe.progressiveScans > 0) {
        // DC first and every AC coefficient in its own scan, each at half precision,
        // then the refinements: up to 128 valid scans.
        const auto scan = [&](int ss, int se, int ah, int al) {
            jpeg_scan_info s{};
            s.comps_in_scan = 1;
            s.component_index[0] = 0;
            s.Ss = ss;
            s.Se = se;
            s.Ah = ah;
            s.Al = al;
            script.push_back(s);
        };
        // Spectral selection and successive approximation in the script make the output
        // progressive; each scan covers the single grey component.
        scan(0, 0, 0, 1);
        for (int k = 1; k < 64; ++k) scan(k, k, 0, 1);
        scan(0, 0, 1, 0);
        for (int k = 1; k < 64; ++k) scan(k, k, 1, 0);
        // Keeps the first progressiveScans entries: 10 gives the DC first scan and the first scans
        // of AC coefficients 1 to 9.
        script.resize(static_cast<std::size_t>(recipe.progressiveScans));
        // libjpeg reads the script while compressing, so it must stay alive until
        // jpeg_finish_compress, as the local vector does.
        c.scan_info = script.data();
        c.num_scans = recipe.progressiveScans;
    }
    jpeg_start_compress(&c, TRUE);
    // Sized for four components, the widest input, so one buffer serves every colour space.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(img.width()) * 4);
    while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        const std::uint8_t* src = img.row(y);
        for (int x = 0; x < img.width(); ++x) {
            if (recipe.input == JCS_GRAYSCALE) {
                // Grey takes the green byte, index 1 of each BGR pixel.
                row[x] = src[3 * x + 1];
            } else if (recipe.input == JCS_CMYK) {
                row[4 * x] = src[3 * x + 2];
                row[4 * x + 1] = src[3 * x + 1];
                row[4 * x + 2] = src[3 * x];
                // K falls with position: at x = 1, y = 0 it is 255 - 37 = 218, so K varies against
                // all values of C, M and Y.
                row[4 * x + 3] = static_cast<std::uint8_t>(255 - (x * 37 + y * 11) % 256);
            } else {
                // BGR input needs no rearranging; the three bytes are copied as they are.
                std::memcpy(&row[3 * x], src + 3 * x, 3);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Copies the encoded bytes into a vector, after which the malloc'd buffer is freed.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Bytes EncodeJpegBgr(const Image& img, int quality) {
    // Baseline colour at the given quality, with no progressive script.
    JpegRecipe recipe;
    recipe.quality = quality;
    return EncodeJpeg(img, recipe);
}

// The straightforward decode: libjpeg's own RGB (or grey, or CMYK) output with the
// settings the program uses, rearranged here into blue, green, red. CMYK follows djpeg:
// each of R, G, B is C, M, Y times K / 255 in double, rounded.
Image ReferenceDecode(const Bytes& bytes) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, bytes.data(), static_cast<unsigned long>(bytes.size()));
    // The decode settings must be changed after the header is read and before decompression
    // starts.
    jpeg_read_header(&d, TRUE);
    // Float DCT, fancy upsampling and block smoothing must match the program's decoder, since the
    // comparison demands exact equality.
    d.dct_method = JDCT_FLOAT;
    d.do_fancy_upsampling = TRUE;
    d.do_block_smoothing = TRUE;
    const J_COLOR_SPACE in = d.jpeg_color_space;
    // Grey stays grey, CMYK and YCCK come out as CMYK, and everything else is converted to RGB.
    d.out_color_space = in == JCS_GRAYSCALE ? JCS_GRAYSCALE : (in == JCS_CMYK || in == JCS_YCCK) ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&d);
    Image img(static_cast<int>(d.output_width), static_cast<int>(d.output_height));
    std::vector<std::uint8_t> row(d.output_width * static_cast<std::size_t>(d.output_components));
    while (d.output_scanline < d.output_height) {
        const int y = static_cast<int>(d.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&d, rows, 1);
        for (int x = 0; x < img.width(); ++x) {
            Bgr p;
            if (d.out_color_space == JCS_GRAYSCALE) {
                // A grey sample is copied into all three channels.
                p = {row[x], row[x], row[x]};
            } else if (d.out_color_space == JCS_CMYK) {
                const double k = row[4 * x + 3];
                // Each channel is v × K / 255 rounded by adding 0.5 and truncating: C = 200 and K
                // = 128 give 100.39 + 0.5, so 100.
                const auto f = [k](double v) { return static_cast<std::uint8_t>(v * k / 255.0 + 0.5); };
                // Red comes from C, green from M and blue from Y, written here in blue, green, red
                // order.
                p = {f(row[4 * x + 2]), f(row[4 * x + 1]), f(row[4 * x])};
            } else {
                // RGB output is reversed into the Image's blue, green, red order.
                p = {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
            }
            SetPixel(img, x, y, p);
        }
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return img;
}

// A chart-like picture: smooth background, an asymmetric dark block, a coloured line.
Image ChartPicture(int w, int h) {
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Blue runs 200 to 249 across, green 230 down to 191 within each 40 rows, and red is x
            // × y mod 256, so neighbouring pixels differ in all three channels.
            Bgr c = {static_cast<std::uint8_t>(200 + x % 50), static_cast<std::uint8_t>(230 - y % 40),
                     static_cast<std::uint8_t>((x * y) % 256)};
            // The dark block covers the left third of the top quarter, so a flipped or mirrored
            // decode does not match.
            if (x < w / 3 && y < h / 4) c = {20, 30, 40};
            // BGR {0, 0, 255} is pure red, drawn where y equals 2x mod h.
            if (y == (x * 2) % h) c = {0, 0, 255};
            SetPixel(img, x, y, c);
        }
    }
    return img;
}

TEST(DecodeJpegFile, MatchesLibjpegWithTheProgramsSettings) {
    TempDir dir;
    struct Case {
        const char* name;
        int w, h;
        JpegRecipe recipe;
    };
    // Odd sizes, 1 × 1 and 2 × 3 leave partly filled blocks at the edges; greyscale, progressive
    // and YCCK cases reach the other decoding paths.
    const Case cases[] = {
        {"colour 4:2:0 q90", 37, 23, {90, JCS_EXT_BGR, 0}},
        {"colour q75 odd size", 5, 3, {75, JCS_EXT_BGR, 0}},
        {"colour 1x1", 1, 1, {90, JCS_EXT_BGR, 0}},
        {"colour 2x3", 2, 3, {90, JCS_EXT_BGR, 0}},
        {"greyscale", 37, 23, {90, JCS_GRAYSCALE, 0}},
        {"greyscale progressive, 10 scans", 37, 23, {90, JCS_GRAYSCALE, 10}},
        {"CMYK stored as YCCK", 64, 40, {95, JCS_CMYK, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = EncodeJpeg(ChartPicture(c.w, c.h), c.recipe);
        const std::string path = dir.file("picture.jpg");
        WriteBytes(path, bytes);
        Image out;
        vq::DecodeJpegFile(path, out);
        // The comparison is exact: the program's decoder must give the same bytes as the
        // reference, not merely close ones.
        EXPECT_EQ(Difference(out, ReferenceDecode(bytes)), "");
        if (c.recipe.input == JCS_GRAYSCALE) {
            for (int y = 0; y < out.height(); ++y) {
                for (int x = 0; x < out.width(); ++x) {
                    const Bgr p = PixelAt(out, x, y);
                    // Grey input must come out with equal blue, green and red in every pixel.
                    ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
                }
            }
        }
    }
}

TEST(DecodeJpegFile, ScanLimitRefusesOneScanMore) {
    TempDir dir;
    const Image picture = ChartPicture(24, 16);
    Image out;
    JpegRecipe recipe;
    recipe.input = JCS_GRAYSCALE;

    // The script in EncodeJpeg holds 128 scans, so this test needs kMaxJpegScans + 1 to be no more
    // than 128.
    recipe.progressiveScans = vq::kMaxJpegScans;
    Bytes bytes = EncodeJpeg(picture, recipe);
    WriteBytes(dir.file("at-limit.jpg"), bytes);
    EXPECT_EQ(ErrorOf([&] { vq::DecodeJpegFile(dir.file("at-limit.jpg"), out); }), "(no error)");
    // A file at the limit decodes fully and matches the reference.
    EXPECT_EQ(Difference(out, ReferenceDecode(bytes)), "");

    recipe.progressiveScans = vq::kMaxJpegScans + 1;
    WriteBytes(dir.file("over-limit.jpg"), EncodeJpeg(picture, recipe));
    // One scan over the limit is refused with a message that names the limit.
    EXPECT_EQ(ErrorOf([&] { vq::DecodeJpegFile(dir.file("over-limit.jpg"), out); }),
              msg::Format(vq::kJpegTooManyScans, vq::kMaxJpegScans));
}

TEST(DecodeJpegFile, DamageAndSizeLimits) {
    TempDir dir;
    const Bytes good = EncodeJpegBgr(ChartPicture(64, 48), 90);
    Image out;

    // The frame header claims 20000 x 6000: refused before anything is decoded.
    Bytes big = good;
    std::size_t sof = 2;
    while (sof + 9 < big.size() && !(big[sof] == 0xFF && big[sof + 1] == 0xC0)) ++sof;
    ASSERT_LT(sof + 9, big.size());
    // The frame header is marker, 2-byte length, precision, then height and width, each
    // big-endian, so height goes in at +5 and width at +7.
    big[sof + 5] = 6000 >> 8;
    big[sof + 6] = 6000 & 0xFF;
    big[sof + 7] = 20000 >> 8;
    big[sof + 8] = 20000 & 0xFF;
    WriteBytes(dir.file("big.jpg"), big);
    // The message gives the width first, then the height.
    EXPECT_EQ(ErrorOf([&] { vq::DecodeJpegFile(dir.file("big.jpg"), out); }),
              msg::Format(msg::kPictureTooLarge, 20000, 6000));

    // Text is not a JPEG: libjpeg's own code for a missing start marker.
    WriteBytes(dir.file("text.jpg"), Bytes{'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(ErrorOf([&] { vq::DecodeJpegFile(dir.file("text.jpg"), out); }),
              JpegRefusal(JERR_NO_SOI, "JPEG ファイルではありません"));
}

// A file cut short still opens, with libjpeg's grey below the cut, and the caller learns
// that it was cut; a whole file, or one with bytes to spare after its end, is not cut.
TEST(LoadPictureFile, NotesAJpegThatEndsEarly) {
    TempDir dir;
    const Image picture = ChartPicture(64, 48);
    const Bytes whole = EncodeJpegBgr(picture, 90);
    std::size_t scanStart = 0;  // the first byte of the entropy-coded data
    // Walks the marker segments: each is FF, a marker byte and a big-endian length that counts
    // itself, so the next segment starts length + 2 bytes further on.
    for (std::size_t i = 2; i + 3 < whole.size(); i += 2 + (whole[i + 2] << 8 | whole[i + 3])) {
        if (whole[i + 1] == 0xDA) {
            // The scan header's own length is skipped, so scanStart is the first byte of coded
            // data.
            scanStart = i + 2 + (whole[i + 2] << 8 | whole[i + 3]);
            break;
        }
    }
    ASSERT_GT(scanStart, 0u);
    const auto cut = [&](std::size_t size) {
        return Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    };
    Bytes padded = whole;
    // One hundred zero bytes after the end marker must not count as a cut.
    padded.insert(padded.end(), 100, 0x00);
    struct Case {
        const char* name;
        Bytes bytes;
        bool truncated;
        // Every row from here down is libjpeg's grey; -1: none checked. libjpeg decodes
        // the MCU row the cut falls in from zero bits, and fancy upsampling blends its
        // colour into the next few rows, so the check starts below those.
        int greyFromRow;
    };
    // The default 64 × 48 colour picture uses 16-row MCU rows: cut at the start of the data, rows
    // 0 to 15 come from zero bits and upsampling spreads into the next rows, so grey is checked
    // from row 24; cut half way, from row 40.
    const Case cases[] = {
        {"whole", whole, false, -1},
        {"bytes after the end marker", padded, false, -1},
        {"no end marker", cut(whole.size() - 2), true, -1},
        {"cut half way", cut(whole.size() / 2), true, 40},
        {"cut at the start of the data", cut(scanStart), true, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("picture.jpg");
        WriteBytes(path, c.bytes);
        Image out;
        const vq::PictureLoadNotes notes = vq::LoadPictureFile(path, out);
        EXPECT_EQ(notes.truncated, c.truncated);
        // The memory decoder must report the same truncation as the file path.
        EXPECT_EQ(vq::DecodeJpegMemory(c.bytes.data(), c.bytes.size(), out).truncated, c.truncated);
        // A cut file keeps the full size from its frame header.
        ASSERT_EQ(out.width(), picture.width());
        ASSERT_EQ(out.height(), picture.height());
        if (c.greyFromRow < 0) continue;
        for (int y = c.greyFromRow; y < out.height(); ++y) {
            for (int x = 0; x < out.width(); ++x)
                ASSERT_EQ(PixelAt(out, x, y), (Bgr{128, 128, 128})) << x << "," << y;
        }
    }
}

// Marker segments for JPEGs that libjpeg refuses: the marker, the length, the body.
Bytes Segment(std::uint8_t marker, const Bytes& body) {
    // The length counts its own two bytes plus the body: a 65-byte body gives 67, stored as 00 43.
    Bytes b = {0xFF, marker, static_cast<std::uint8_t>((body.size() + 2) >> 8),
               static_cast<std::uint8_t>(body.size() + 2)};
    b.insert(b.end(), body.begin(), body.end());
    return b;
}
// A frame header: precision, 3 x 2 pixels, then per component its id, sampling and table.
Bytes Frame(int precision, const std::vector<std::array<std::uint8_t, 3>>& components) {
    // Body: precision, height 2 and width 3 as big-endian pairs, then the component count; each
    // component adds id, sampling byte and table number.
    Bytes body = {static_cast<std::uint8_t>(precision),        0, 2, 0, 3,
                  static_cast<std::uint8_t>(components.size())};
    for (const auto& c : components) body.insert(body.end(), c.begin(), c.end());
    return Segment(0xC0, body);
}
// A scan of components 1..n with tables 0, then a little data and the end marker.
Bytes ScanOf(int n) {
    Bytes body = {static_cast<std::uint8_t>(n)};
    // Each component of the scan uses DC and AC table 0.
    for (int i = 1; i <= n; ++i) body.insert(body.end(), {static_cast<std::uint8_t>(i), 0x00});
    // Spectral range 0 to 63 with no successive approximation, as a baseline scan has.
    body.insert(body.end(), {0, 63, 0});
    Bytes b = Segment(0xDA, body);
    // Four bytes of coded data and then the end marker.
    b.insert(b.end(), {0x12, 0x34, 0x56, 0x78, 0xFF, 0xD9});
    return b;
}
Bytes Jpeg(const std::vector<Bytes>& parts) {
    // Starts with the start marker, then the parts in order.
    Bytes b = {0xFF, 0xD8};
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

TEST(DecodeJpegMemory, RefusalsGiveTheCodeAndTheReason) {
    // A 65-byte table body: one byte of precision and table number, then 64 values of 1.
    Bytes table(65, 1);
    table[0] = 0x00;  // 8-bit table 0
    const Bytes dqt = Segment(0xDB, table);
    std::vector<std::array<std::uint8_t, 3>> eleven;
    // Eleven components with ids 1 to 11, each sampled 1 × 1 with table 0.
    for (std::uint8_t id = 1; id <= 11; ++id) eleven.push_back({id, 0x11, 0});
    Bytes longFrame = Frame(8, {{1, 0x11, 0}});
    // The low length byte grows by one and a byte is appended, so the segment is self-consistent
    // yet one byte longer than one component needs.
    longFrame[3] += 1;  // one byte more than one component takes
    longFrame.push_back(0);
    struct Case {
        const char* name;
        Bytes bytes;
        std::string message;
    };
    // The Huffman case's body is seventeen 0xFF bytes: one class and table byte, then 16 counts of
    // 255, which is 4080 codes; the restart segment carries 3 bytes where 2 belong; the 3 : 2 : 1
    // case expects only the code, with no reason text.
    const Case cases[] = {
        {"only the start marker", Jpeg({}),
         JpegRefusal(JERR_NO_IMAGE, "ファイルが途中で終わっています")},
        {"cut inside the frame header", Jpeg({Bytes(longFrame.begin(), longFrame.begin() + 7)}),
         JpegRefusal(JERR_BAD_LENGTH, "ファイルが途中で終わっています")},
        {"start and end marker only", Jpeg({{0xFF, 0xD9}}),
         JpegRefusal(JERR_NO_IMAGE, "画像データがありません")},
        {"12-bit samples", Jpeg({dqt, Frame(12, {{1, 0x11, 0}}), ScanOf(1)}),
         JpegRefusal(JERR_BAD_PRECISION, "12 ビット精度の JPEG には対応していません")},
        {"lossless process", Jpeg({Segment(0xC3, {8, 0, 2, 0, 3, 1, 1, 0x11, 0})}),
         JpegRefusal(JERR_SOF_UNSUPPORTED, "対応していない JPEG の符号化方式です")},
        {"frame header longer than its components", Jpeg({dqt, longFrame, ScanOf(1)}),
         JpegRefusal(JERR_BAD_LENGTH, "ヘッダーが壊れています")},
        {"restart interval of the wrong length", Jpeg({Segment(0xDD, {0, 1, 0})}),
         JpegRefusal(JERR_BAD_LENGTH, "ヘッダーが壊れています")},
        {"width 0", Jpeg({dqt, Segment(0xC0, {8, 0, 2, 0, 0, 1, 1, 0x11, 0}), ScanOf(1)}),
         JpegRefusal(JERR_EMPTY_IMAGE, "画像の幅、高さまたは色成分の数が 0 です")},
        {"no quantisation table", Jpeg({Frame(8, {{1, 0x11, 0}}), ScanOf(1)}),
         JpegRefusal(JERR_NO_QUANT_TABLE, "量子化表が定義されていません")},
        {"Huffman table never defined",
         Jpeg({dqt, Frame(8, {{1, 0x11, 0}}), Segment(0xDA, {1, 1, 0x33, 0, 63, 0}), {0xFF, 0xD9}}),
         JpegRefusal(JERR_NO_HUFF_TABLE, "ハフマン表が定義されていません")},
        {"Huffman table of 4080 codes", Jpeg({Segment(0xC4, Bytes(17, 0xFF))}),
         JpegRefusal(JERR_BAD_HUFF_TABLE, "ハフマン表が壊れています")},
        {"two colour components", Jpeg({dqt, Frame(8, {{1, 0x11, 0}, {2, 0x11, 0}}), ScanOf(2)}),
         JpegRefusal(JERR_CONVERSION_NOTIMPL, "対応していない色空間です")},
        {"eleven colour components", Jpeg({dqt, Frame(8, eleven), ScanOf(1)}),
         JpegRefusal(JERR_COMPONENT_COUNT, "色成分が 11 個あります (最大 10 個)")},
        {"sampled 3 : 2 : 1 across",
         Jpeg({dqt, Frame(8, {{1, 0x31, 0}, {2, 0x21, 0}, {3, 0x11, 0}}), ScanOf(3)}),
         "JPEG エラー #" + std::to_string(JERR_FRACT_SAMPLE_NOTIMPL)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image out;
        // Each case decodes into a fresh Image from memory, with no file involved.
        EXPECT_EQ(ErrorOf([&] { vq::DecodeJpegMemory(c.bytes.data(), c.bytes.size(), out); }),
                  c.message);
    }
}

// ---------------------------------------------------------------------------------
// The BMP writer

TEST(WriteBmp24, RoundTripsOddSizesBottomUpWithPaddedRows) {
    TempDir dir;
    std::mt19937 rng(8);
    for (int w : {1, 2, 3, 5}) {
        for (int h : {1, 2, 3}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            const Image picture = RandomImage(w, h, rng);
            const std::string path = dir.file("out.bmp");
            vq::WriteBmp24(picture, path);
            const Bytes b = ReadBytes(path);
            const std::size_t rowBytes = RowBytes(w, 24);
            // 54 bytes of headers, 14 for the file and 40 for the info, with no palette before the
            // padded rows.
            ASSERT_EQ(b.size(), 54 + rowBytes * h);
            EXPECT_EQ(b[0], 'B');
            EXPECT_EQ(b[1], 'M');
            EXPECT_EQ(Get32(b, 2), b.size());
            EXPECT_EQ(Get32(b, 10), 54u);
            EXPECT_EQ(Get32(b, 14), 40u);
            EXPECT_EQ(Get32(b, 18), static_cast<std::uint32_t>(w));
            // A positive height means bottom-up, so stored row r holds picture row h - 1 - r.
            EXPECT_EQ(Get32(b, 22), static_cast<std::uint32_t>(h));  // positive: bottom-up
            EXPECT_EQ(b[26] | (b[27] << 8), 1);
            EXPECT_EQ(b[28] | (b[29] << 8), 24);
            EXPECT_EQ(Get32(b, 30), 0u);
            EXPECT_EQ(Get32(b, 34), rowBytes * h);
            for (int r = 0; r < h; ++r) {
                const std::uint8_t* stored = &b[54 + rowBytes * r];
                EXPECT_EQ(std::memcmp(stored, picture.row(h - 1 - r), 3 * w), 0) << "stored row " << r;
                // Every padding byte after the 3w pixel bytes must be zero.
                for (std::size_t p = 3 * w; p < rowBytes; ++p) EXPECT_EQ(stored[p], 0) << "padding";
            }
            // The file must also read back through the BMP decoder to the same picture.
            EXPECT_EQ(Difference(Decoded(b), picture), "");
        }
    }
}

TEST(WriteBmp24, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    TempDir dir;
    std::mt19937 rng(9);
    const std::string path = dir.file("result.bmp");
    vq::WriteBmp24(RandomImage(5, 3, rng), path);
    const Image second = RandomImage(2, 2, rng);
    // The second write goes to the same path with a different size, so anything left from the
    // first would show.
    vq::WriteBmp24(second, path);
    Image out;
    vq::LoadPictureFile(path, out);
    EXPECT_EQ(Difference(out, second), "");
    // Only the target remains in the folder: no temporary or leftover files.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WriteBmp24, FailuresNameThePathAndLeaveNothingBehind) {
    TempDir dir;
    fs::create_directories(dir.path() / "taken.bmp");
    std::mt19937 rng(10);
    const Image picture = RandomImage(3, 2, rng);
    struct Case {
        const char* name;
        std::string path;
        Image image;
        const char* reason;
    };
    // The message joins the path and a reason: one case has no folder to write into, the other has
    // a folder standing where the file would go.
    const Case cases[] = {
        {"folder missing", dir.file("no-such-folder/out.bmp"), picture, msg::kWriteReasonNoFolder},
        {"target is a folder", dir.file("taken.bmp"), picture, msg::kWriteReasonIsFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf([&] { vq::WriteBmp24(c.image, c.path); }),
                  msg::Format(msg::kCannotWrite, c.path, c.reason));
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
        // After a failed write only the folder made above remains.
        EXPECT_EQ(left, std::vector<std::string>{"taken.bmp"});
    }
}

// An empty picture is refused for what it is, before any file is made, whatever the
// place: a good folder, a missing one, or an existing picture, which stays as it was.
TEST(WriteBmp24, EmptyPictureIsRefusedBeforeAnyFileIsMade) {
    TempDir dir;
    std::mt19937 rng(11);
    const Image kept = RandomImage(3, 2, rng);
    // An existing picture whose bytes must survive a refused write untouched.
    vq::WriteBmp24(kept, dir.file("kept.bmp"));
    const Bytes keptBytes = ReadBytes(dir.file("kept.bmp"));
    for (const std::string& path :
         {dir.file("new.bmp"), dir.file("no-such-folder/new.bmp"), dir.file("kept.bmp")}) {
        SCOPED_TRACE(path);
        // A default Image is empty; every path, even one in a missing folder, gets this same
        // message, so emptiness is checked before the path.
        EXPECT_EQ(ErrorOf([&] { vq::WriteBmp24(Image(), path); }), "画像が空のため保存できません");
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir.path()))
            left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"kept.bmp"});
        // The existing picture must keep exactly the bytes it had.
        EXPECT_EQ(ReadBytes(dir.file("kept.bmp")), keptBytes);
    }
}

}  // namespace

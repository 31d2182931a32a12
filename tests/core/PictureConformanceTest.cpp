// The third-party conformance files and the hostile inputs of the shared test data:
// what each file must give, compared with the reference decodes made by other programs.
// Prints the conformance counts.

#include <gtest/gtest.h>

#include <jerror.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/PictureFile.h"
#include "common/Messages.h"

namespace {

namespace fs = std::filesystem;
namespace msg = vq::msg;
using vq::Image;

const std::string kData = VELQUOR_TESTDATA;

// The files are part of the source tree: a missing folder is a broken checkout.
#define REQUIRE_TESTDATA() \
    ASSERT_TRUE(fs::is_directory(kData)) << "test data folder " << kData << " not found"

// A reference picture: RGB (P6) or grey (P5), top row first, turned into blue, green, red.
bool ReadPnm(const std::string& path, Image& img) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::string magic;
    int w = 0, h = 0, maxValue = 0;
    f >> magic >> w >> h >> maxValue;
    f.get();
    const int channels = magic == "P6" ? 3 : 1;
    if ((magic != "P6" && magic != "P5") || maxValue != 255 || w <= 0 || h <= 0) return false;
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * channels);
    f.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
    if (!f) return false;
    img.resize(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char* s = &px[(static_cast<std::size_t>(y) * w + x) * channels];
            unsigned char* d = img.row(y) + 3 * x;
            d[0] = s[channels == 3 ? 2 : 0];
            d[1] = s[channels == 3 ? 1 : 0];
            d[2] = s[0];
        }
    }
    return true;
}

std::vector<unsigned char> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Largest channel difference over the rows [0, rows) where mask (if given) is 255;
// -1 when the sizes differ.
int MaxDifference(const Image& a, const Image& b, const Image* mask = nullptr, int rows = -1) {
    if (a.width() != b.width() || a.height() != b.height()) return -1;
    if (rows < 0) rows = a.height();
    int worst = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (mask && mask->row(y)[3 * x] != 255) continue;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a.row(y)[3 * x + c] - b.row(y)[3 * x + c]));
        }
    }
    return worst;
}

std::string Load(const std::string& path, Image& out, vq::PictureLoadNotes* notes = nullptr) {
    try {
        const vq::PictureLoadNotes got = vq::LoadPictureFile(path, out);
        if (notes) *notes = got;
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

std::set<std::string> FilesIn(const std::string& folder, const std::string& ext) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() == ext) names.insert(e.path().stem().string());
    }
    return names;
}

// The counts printed at the end of the run.
struct Counts {
    int goodDecoded = 0, goodTotal = 0;
    int questionableDecoded = 0, questionableRefused = 0;
    int badRefused = 0, badDecoded = 0;
    int hostileRefused = 0, hostileDecoded = 0;
    int jpegDecoded = 0, jpegRefused = 0;
    int pngMatched = 0, pngTotal = 0, pngBadRefused = 0, pngBadDecoded = 0;
    int tiffMatched = 0, tiffTotal = 0;
    double slowestHostileMs = 0;
    std::string slowestHostile;
};
Counts& counts() {
    static Counts c;
    return c;
}

class PrintCounts : public ::testing::Environment {
public:
    void TearDown() override {
        const Counts& c = counts();
        if (c.goodTotal == 0 && c.hostileRefused + c.hostileDecoded == 0 && c.pngTotal == 0 && c.tiffTotal == 0)
            return;
        std::printf(
            "[ pictures ] BMP good decoded %d/%d; questionable decoded %d, refused %d; bad refused %d, decoded %d\n"
            "[ pictures ] JPEG decoded %d, refused %d; hostile refused %d, decoded %d; slowest hostile %s %.0f ms\n",
            c.goodDecoded, c.goodTotal, c.questionableDecoded, c.questionableRefused, c.badRefused, c.badDecoded,
            c.jpegDecoded, c.jpegRefused, c.hostileRefused, c.hostileDecoded, c.slowestHostile.c_str(),
            c.slowestHostileMs);
        std::printf("[ pictures ] PNG suite and testpngs equal to the reference %d/%d; bad refused %d, decoded %d\n"
                    "[ pictures ] TIFF equal to the source %d/%d\n",
                    c.pngMatched, c.pngTotal, c.pngBadRefused, c.pngBadDecoded, c.tiffMatched, c.tiffTotal);
    }
};
const auto* const kPrintCounts = ::testing::AddGlobalTestEnvironment(new PrintCounts);

// ---------------------------------------------------------------------------------
// BMP Suite

enum class Ref { None, Magick, Suite };

struct BmpCase {
    const char* name;
    bool decodes;
    Ref ref;        // which reference to compare with
    int tolerance;  // largest channel difference allowed
};

// good/: ImageMagick's decode where it is exact; for 16-bit files ImageMagick shifts
// without filling the low bits, so the suite's properly scaled pictures are the yardstick.
const BmpCase kGood[] = {
    {"pal1", true, Ref::Magick, 0},         {"pal1bg", true, Ref::Magick, 0},
    {"pal1wb", true, Ref::Magick, 0},       {"pal4", true, Ref::Magick, 0},
    {"pal4gs", true, Ref::Magick, 0},       {"pal4rle", true, Ref::Magick, 0},
    {"pal8-0", true, Ref::Magick, 0},       {"pal8", true, Ref::Magick, 0},
    {"pal8gs", true, Ref::Magick, 0},       {"pal8nonsquare", true, Ref::Magick, 0},
    {"pal8os2", true, Ref::Magick, 0},      {"pal8rle", true, Ref::Magick, 0},
    {"pal8topdown", true, Ref::Magick, 0},  {"pal8v4", true, Ref::Magick, 0},
    {"pal8v5", true, Ref::Magick, 0},       {"pal8w124", true, Ref::Magick, 0},
    {"pal8w125", true, Ref::Magick, 0},     {"pal8w126", true, Ref::Magick, 0},
    {"rgb16-565", true, Ref::Suite, 0},     {"rgb16-565pal", true, Ref::Suite, 0},
    {"rgb16", true, Ref::Suite, 0},         {"rgb16bfdef", true, Ref::Suite, 0},
    {"rgb24", true, Ref::Magick, 0},        {"rgb24pal", true, Ref::Magick, 0},
    {"rgb32", true, Ref::Magick, 0},        {"rgb32bf", true, Ref::Magick, 0},
    {"rgb32bfdef", true, Ref::Magick, 0},
};

// questionable/: the suite's renderings (through their masks where pixels are undefined
// or transparent). ImageMagick reads pal8os2v2* from the wrong place, and
// rgb24prof2 only looks right with colour management, which we do not do: there
// ImageMagick's raw decode is what we must equal.
const BmpCase kQuestionable[] = {
    {"pal1huffmsb", false, Ref::None, 0},   // OS/2 Huffman fax coding
    {"pal1p1", true, Ref::Suite, 0},
    {"pal2", true, Ref::Suite, 0},
    {"pal2color", true, Ref::Suite, 0},
    {"pal4rlecut", true, Ref::Magick, 0},   // undefined pixels are entry 0 in both
    {"pal4rletrns", true, Ref::Magick, 0},
    {"pal8offs", true, Ref::Suite, 0},
    {"pal8os2-hs", true, Ref::Suite, 0},
    {"pal8os2-sz", true, Ref::Suite, 0},
    {"pal8os2sp", true, Ref::Suite, 0},
    {"pal8os2v2-16", true, Ref::Suite, 0},
    {"pal8os2v2-40sz", true, Ref::Suite, 0},
    {"pal8os2v2-sz", true, Ref::Suite, 0},
    {"pal8os2v2", true, Ref::Suite, 0},
    {"pal8oversizepal", true, Ref::Suite, 0},
    {"pal8rlecut", true, Ref::Magick, 0},
    {"pal8rletrns", true, Ref::Magick, 0},
    {"rgb16-231", true, Ref::Suite, 0},
    {"rgb16-3103", true, Ref::Suite, 0},
    {"rgb16faketrns", true, Ref::Suite, 0},
    {"rgb24jpeg", false, Ref::None, 0},     // embedded JPEG
    {"rgb24largepal", true, Ref::Suite, 0},
    {"rgb24lprof", true, Ref::Suite, 0},
    {"rgb24png", false, Ref::None, 0},      // embedded PNG
    {"rgb24prof", true, Ref::Suite, 0},
    {"rgb24prof2", true, Ref::Magick, 0},
    {"rgb24rle24", false, Ref::None, 0},    // OS/2 RLE24
    {"rgb32-111110", true, Ref::Suite, 1},  // the suite rounds 11 bits through 16
    {"rgb32-7187", true, Ref::Suite, 0},
    {"rgb32-xbgr", true, Ref::Suite, 0},
    {"rgb32fakealpha", true, Ref::Suite, 0},
    {"rgb32h52", true, Ref::Suite, 0},
    {"rgba16-1924", true, Ref::Suite, 0},
    {"rgba16-4444", true, Ref::Suite, 0},
    {"rgba16-5551", true, Ref::Suite, 0},
    {"rgba32-1", true, Ref::Suite, 0},
    {"rgba32-1010102", true, Ref::Suite, 0},
    {"rgba32-2", true, Ref::Suite, 0},
    {"rgba32-61754", true, Ref::Suite, 0},
    {"rgba32-81284", true, Ref::Suite, 0},
    {"rgba32abf", true, Ref::Suite, 0},
    {"rgba32h56", true, Ref::Suite, 0},
    {"rgba64", false, Ref::None, 0},        // 64 bits per pixel
};

// bad/: refused, or decoded defensively. The six badrle* files overrun rows and the
// picture; their runs are clipped, so they decode to a (garbled) picture of the right
// size. Intact pixel data behind an odd header field is read.
const BmpCase kBad[] = {
    {"badbitcount", false, Ref::None, 0},  {"badbitssize", true, Ref::Suite, 0},
    {"baddens1", true, Ref::Suite, 0},     {"baddens2", true, Ref::Suite, 0},
    {"badfilesize", true, Ref::Suite, 0},  {"badheadersize", false, Ref::None, 0},
    {"badpalettesize", false, Ref::None, 0}, {"badplanes", false, Ref::None, 0},
    {"badrle", true, Ref::None, 0},        {"badrle4", true, Ref::None, 0},
    {"badrle4bis", true, Ref::None, 0},    {"badrle4ter", true, Ref::None, 0},
    {"badrlebis", true, Ref::None, 0},     {"badrleter", true, Ref::None, 0},
    {"badwidth", false, Ref::None, 0},     {"pal8badindex", true, Ref::None, 0},
    {"reallybig", false, Ref::None, 0},    {"rgb16-880", true, Ref::Suite, 0},
    {"rletopdown", false, Ref::None, 0},   {"shortfile", false, Ref::None, 0},
};

// Every bmp/bad file with a reference of the intended picture under another name.
const std::map<std::string, std::string> kBadSuiteNames = {
    {"badbitssize", "pal1"}, {"baddens1", "pal1"}, {"baddens2", "pal1"}, {"badfilesize", "pal1"},
};

void CheckBmpFolder(const std::string& folder, const BmpCase* begin, const BmpCase* end, int& decodedCount,
                    int& refusedCount) {
    const std::string dir = kData + "/bmp/" + folder;
    std::set<std::string> listed;
    for (const BmpCase* c = begin; c != end; ++c) listed.insert(c->name);
    EXPECT_EQ(FilesIn(dir, ".bmp"), listed) << "every file of " << folder << " has a row";

    for (const BmpCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(folder + "/" + c->name);
        Image out;
        const std::string error = Load(dir + "/" + c->name + ".bmp", out);
        if (!error.empty()) {
            ++refusedCount;
            EXPECT_FALSE(c->decodes) << error;
            const std::string tooLarge = msg::Format(msg::kPictureTooLarge, 3000000, 2000000);
            EXPECT_TRUE(error == msg::kBadBitmap || error == tooLarge) << error;
            continue;
        }
        ++decodedCount;
        EXPECT_TRUE(c->decodes) << "decoded, expected a refusal";
        EXPECT_FALSE(out.empty());
        if (c->ref == Ref::None) {
            EXPECT_EQ(out.width(), 127);
            EXPECT_EQ(out.height(), 64);
            continue;
        }
        const auto it = kBadSuiteNames.find(c->name);
        const std::string refName = it != kBadSuiteNames.end() ? it->second : c->name;
        const std::string base = kData + "/bmp/" + (c->ref == Ref::Magick ? "reference/" : "reference_suite/") + refName;
        Image ref, mask;
        ASSERT_TRUE(ReadPnm(base + ".ppm", ref)) << base;
        const bool masked = c->ref == Ref::Suite && ReadPnm(base + "_alpha.pgm", mask);
        EXPECT_LE(MaxDifference(out, ref, masked ? &mask : nullptr), c->tolerance)
            << (MaxDifference(out, ref) < 0 ? "size differs" : "pixels differ");
    }
}

TEST(PictureConformance, BmpSuiteGoodFilesEqualTheirReferences) {
    REQUIRE_TESTDATA();
    int decoded = 0, refused = 0;
    CheckBmpFolder("good", std::begin(kGood), std::end(kGood), decoded, refused);
    counts().goodDecoded = decoded;
    counts().goodTotal = decoded + refused;
    EXPECT_EQ(refused, 0);
}

TEST(PictureConformance, BmpSuiteQuestionableFilesDecodeOrAreRefused) {
    REQUIRE_TESTDATA();
    CheckBmpFolder("questionable", std::begin(kQuestionable), std::end(kQuestionable),
                   counts().questionableDecoded, counts().questionableRefused);
}

TEST(PictureConformance, BmpSuiteBadFilesAreRefusedOrReadDefensively) {
    REQUIRE_TESTDATA();
    CheckBmpFolder("bad", std::begin(kBad), std::end(kBad), counts().badDecoded, counts().badRefused);
}

// ---------------------------------------------------------------------------------
// JPEG conformance set

// What the open command says when libjpeg refuses a JPEG: the code and, for the codes a
// user meets, the reason.
std::string JpegRefusal(int code, const char* reason) {
    return "JPEG エラー #" + std::to_string(code) + ": " + reason;
}

struct JpegCase {
    const char* name;
    std::string error;  // the refusal, or empty when the file must decode
    int intactRows;     // rows to compare with djpeg's picture (within 3); -1: all
    bool truncated;     // the file ends before its end marker
};

// The damaged files are compared only above the damage: below it even two float IDCTs
// disagree. The progressive one is damaged from its 5th scan on, everywhere. The file
// damaged mid-scan is whole, so it is not reported as cut short.
const JpegCase kJpeg[] = {
    {"testorig", "", -1, false},
    {"testimgint", "", -1, false},
    {"testimgari", "", -1, false},
    {"testimgp", "", -1, false},
    {"testimggray", "", -1, false},
    {"testorig12", JpegRefusal(JERR_BAD_PRECISION, "12 ビット精度の JPEG には対応していません"), 0,
     false},
    {"monkey12", JpegRefusal(JERR_BAD_PRECISION, "12 ビット精度の JPEG には対応していません"), 0,
     false},
    {"chart_420", "", -1, false},
    {"chart_422", "", -1, false},
    {"chart_440", "", -1, false},
    {"chart_444", "", -1, false},
    {"chart_progressive", "", -1, false},
    {"chart_gray", "", -1, false},
    {"chart_restart1row", "", -1, false},
    {"chart_restart5mcu", "", -1, false},
    {"chart_arith", "", -1, false},
    {"chart_q20", "", -1, false},
    {"chart_q95_opt", "", -1, false},
    {"chart_cmyk", "", -1, false},
    {"chart_exif_orientation6", "", -1, false},
    {"damaged_truncated60", "", 240, true},
    {"damaged_progressive_truncated45", "", 0, true},
    {"damaged_corrupt_midscan", "", 176, false},
    {"not_a_jpeg", JpegRefusal(JERR_NO_SOI, "JPEG ファイルではありません"), 0, false},
};

TEST(PictureConformance, JpegFilesMatchDjpegOrGiveLibjpegsCode) {
    REQUIRE_TESTDATA();
    const std::string dir = kData + "/jpeg/";
    std::set<std::string> listed;
    for (const JpegCase& c : kJpeg) listed.insert(c.name);
    EXPECT_EQ(FilesIn(dir, ".jpg"), listed);

    for (const JpegCase& c : kJpeg) {
        SCOPED_TRACE(c.name);
        Image out;
        vq::PictureLoadNotes notes;
        const std::string error = Load(dir + c.name + ".jpg", out, &notes);
        if (!c.error.empty()) {
            ++counts().jpegRefused;
            EXPECT_EQ(error, c.error);
            continue;
        }
        ++counts().jpegDecoded;
        ASSERT_EQ(error, "");
        EXPECT_EQ(notes.truncated, c.truncated);
        // djpeg's BMP output; our BMP reader is checked against the BMP Suite above.
        Image ref;
        ASSERT_EQ(Load(dir + "reference/" + c.name + ".bmp", ref), "");
        ASSERT_EQ(out.width(), ref.width());
        ASSERT_EQ(out.height(), ref.height());
        EXPECT_LE(MaxDifference(out, ref, nullptr, c.intactRows), 3);
    }
}

// ---------------------------------------------------------------------------------
// PNG: libpng's copy of PngSuite and its generated set, against ImageMagick's decodes
// (alpha over white, 16 bits rounded, no gamma), within 1 per channel.

// ImageMagick takes a file whose gAMA is exactly 1.0 for linear light and writes its
// references in sRGB; every other gamma it leaves alone. We use the samples as stored, so
// for those files our picture is compared through the sRGB encoding.
bool GammaIsOne(const std::string& path) {
    const std::vector<unsigned char> d = ReadAll(path);
    for (std::size_t i = 8; i + 12 <= d.size();) {
        const std::size_t length = (std::size_t{d[i]} << 24) | (d[i + 1] << 16) | (d[i + 2] << 8) | d[i + 3];
        const std::string type(d.begin() + static_cast<long>(i) + 4, d.begin() + static_cast<long>(i) + 8);
        if (type == "IDAT" || i + 12 + length > d.size()) return false;
        if (type == "gAMA" && length == 4)
            return d[i + 8] == 0 && d[i + 9] == 0x01 && d[i + 10] == 0x86 && d[i + 11] == 0xA0;  // 100000
        i += 12 + length;
    }
    return false;
}

// For a linear-light file: the largest difference, counted in stored sample steps, between
// our picture and ImageMagick's sRGB reference. The encoding is steep near black, so one
// step there spans several reference levels.
int LinearDifference(const Image& ours, const Image& srgbRef) {
    if (ours.width() != srgbRef.width() || ours.height() != srgbRef.height()) return -1;
    int encoded[256];
    for (int v = 0; v < 256; ++v) {
        const double x = v / 255.0;
        encoded[v] = static_cast<int>(std::lround(255 * (x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055)));
    }
    int worst = 0;
    for (std::size_t i = 0; i < ours.byteSize(); ++i) {
        const int v = ours.data()[i], r = srgbRef.data()[i];
        int steps = 0;
        // The least number of steps either side of v whose encodings enclose the reference
        // (give or take the reference's own rounding).
        while (steps < 255 && !(encoded[std::max(v - steps, 0)] - 1 <= r && r <= encoded[std::min(v + steps, 255)] + 1))
            ++steps;
        worst = std::max(worst, steps);
    }
    return worst;
}

TEST(PictureConformance, PngFilesEqualTheirReferences) {
    REQUIRE_TESTDATA();
    for (const char* folder : {"suite", "testpngs"}) {
        const std::string dir = kData + "/png/" + folder + "/";
        const std::set<std::string> names = FilesIn(dir, ".png");
        EXPECT_GT(names.size(), 50u) << folder;
        Image out, ref;
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(folder) + "/" + name);
            ++counts().pngTotal;
            ASSERT_EQ(Load(dir + name + ".png", out), "");
            ASSERT_TRUE(ReadPnm(kData + "/png/reference/" + folder + "/" + name + ".ppm", ref));
            const int diff = GammaIsOne(dir + name + ".png") ? LinearDifference(out, ref) : MaxDifference(out, ref);
            EXPECT_TRUE(diff >= 0 && diff <= 1) << (diff < 0 ? "size differs" : "differs by " + std::to_string(diff));
            if (diff >= 0 && diff <= 1) ++counts().pngMatched;
        }
    }
}

// bad/: pixel indices past a short palette decode (to black, as libpng leaves the missing
// entries); a damaged checksum is refused; a chunk longer than the file is a file cut
// short, whichever chunk it is, since even a skipped chunk is read through for its CRC.
TEST(PictureConformance, PngBadFilesGiveAClearMessageOrAPicture) {
    REQUIRE_TESTDATA();
    const std::string dir = kData + "/png/bad/";
    const std::string checksum = msg::Format(msg::kPngError, msg::kReasonBadChecksum);
    const std::string cut = msg::Format(msg::kPngError, msg::kReasonEndedEarly);
    std::map<std::string, std::string> expected;
    for (const std::string& name : FilesIn(dir, ".png")) {
        if (name.rfind("badpal-", 0) == 0 || name == "crashers-empty_ancillary_chunks") {
            expected[name] = "";
        } else if (name == "crashers-bad_iCCP" || name == "crashers-badadler" || name == "crashers-badcrc") {
            expected[name] = checksum;
        } else {
            expected[name] = cut;
        }
    }
    EXPECT_EQ(expected.size(), 32u);
    Image out;
    for (const auto& [name, message] : expected) {
        SCOPED_TRACE(name);
        const std::string error = Load(dir + name + ".png", out);
        EXPECT_EQ(error, message);
        (error.empty() ? counts().pngBadDecoded : counts().pngBadRefused)++;
        if (error.empty()) {
            EXPECT_FALSE(out.empty());
        }
    }
}

// ---------------------------------------------------------------------------------
// TIFF: files made by tests/data/tiff/make_tiff.sh from the BMP Suite's reference pictures,
// compared with the picture each was made from.

const std::string kTiffData = (fs::path(__FILE__).parent_path().parent_path() / "data" / "tiff").string();

// The picture an orientation tag asks for, from a picture stored top-left: 2 mirrors,
// 3 turns half round, 4 flips, 5 transposes, 6 turns a quarter clockwise, 7 transverses,
// 8 turns a quarter anticlockwise.
Image Oriented(const Image& src, int orientation) {
    const bool swap = orientation >= 5;
    const int w = swap ? src.height() : src.width();
    const int h = swap ? src.width() : src.height();
    Image out(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = w - 1 - x; break;
            case 7: sx = h - 1 - y; sy = w - 1 - x; break;
            case 8: sx = h - 1 - y; sy = x; break;
            default: break;
            }
            std::memcpy(out.row(y) + 3 * x, src.row(sy) + 3 * sx, 3);
        }
    }
    return out;
}

struct TiffCase {
    const char* file;
    const char* source;  // bmp/reference/NAME.ppm, or tests/data/tiff/NAME.ppm when it starts with "tiff:"
    int tolerance;
    int page = 1;
    int orientation = 1;
};

// JPEG is lossy, so those files are compared with ImageMagick's decode of them (libtiff's
// RGBA reader, whose YCbCr conversion differs from libjpeg's by a little). CMYK goes
// through ImageMagick's own rounding both ways.
const TiffCase kTiff[] = {
    {"rgb8_none", "rgb24", 0},
    {"rgb8_lzw", "rgb24", 0},
    {"rgb8_lzw_predictor", "rgb24", 0},
    {"rgb8_deflate_tiles", "rgb24", 0},
    {"rgb8_packbits", "rgb24", 0},
    {"rgb8_separate", "rgb24", 0},
    {"rgb8_jpeg_ycbcr", "tiff:rgb8_jpeg_ycbcr", 3},
    {"rgb8_jpeg_rgb", "tiff:rgb8_jpeg_rgb", 3},
    {"rgb8_jpeg_tiles", "tiff:rgb8_jpeg_tiles", 3},
    {"rgb16_deflate", "rgb24", 0},
    {"cmyk8_lzw", "rgb24", 1},
    {"rgba8_lzw", "tiff:rgba8_lzw", 1},
    {"rgba16_deflate", "tiff:rgba16_deflate", 1},
    {"grey8_lzw", "pal8gs", 0},
    {"grey16_deflate", "pal8gs", 0},
    {"grey8_miniswhite", "pal8gs", 0},
    {"bw1_none", "pal1", 0},
    {"bw1_g3", "pal1", 0},
    {"bw1_g3_2d_lsb2msb", "pal1", 0},
    {"bw1_g4", "pal1", 0},
    {"bw1_g4_tiles", "pal1", 0},
    {"bw1_g4_miniswhite", "pal1", 0},
    {"bw1_packbits_lsb2msb", "pal1", 0},
    {"pal8_lzw", "pal8", 0},
    {"pal4_none", "pal4", 0},
    {"orientation_2", "rgb24", 0, 1, 2},
    {"orientation_3", "rgb24", 0, 1, 3},
    {"orientation_4", "rgb24", 0, 1, 4},
    {"orientation_5", "rgb24", 0, 1, 5},
    {"orientation_6", "rgb24", 0, 1, 6},
    {"orientation_7", "rgb24", 0, 1, 7},
    {"orientation_8", "rgb24", 0, 1, 8},
    {"pages_2", "rgb24", 0, 1},
    {"pages_2", "pal8gs", 0, 2},
};

std::string LoadPage(const std::string& path, Image& out, int page) {
    vq::PictureLoadOptions options;
    options.page = page;
    try {
        vq::LoadPictureFile(path, out, options);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

TEST(PictureConformance, TiffFilesEqualTheirSources) {
    REQUIRE_TESTDATA();
    std::set<std::string> listed = {"cut_strips_past_end"};
    for (const TiffCase& c : kTiff) listed.insert(c.file);
    EXPECT_EQ(FilesIn(kTiffData, ".tif"), listed) << "every file of tests/data/tiff has a row";
    Image out, source;
    for (const TiffCase& c : kTiff) {
        SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.page));
        ++counts().tiffTotal;
        ASSERT_EQ(LoadPage(kTiffData + "/" + c.file + ".tif", out, c.page), "");
        const std::string src = c.source;
        const std::string refPath = src.rfind("tiff:", 0) == 0 ? kTiffData + "/" + src.substr(5) + ".ppm"
                                                               : kData + "/bmp/reference/" + src + ".ppm";
        ASSERT_TRUE(ReadPnm(refPath, source)) << refPath;
        const int diff = MaxDifference(out, Oriented(source, c.orientation));
        EXPECT_TRUE(diff >= 0 && diff <= c.tolerance) << (diff < 0 ? "size differs" : "differs by " + std::to_string(diff));
        if (diff >= 0 && diff <= c.tolerance) ++counts().tiffMatched;
    }
}

TEST(PictureConformance, TiffPagesAndDamage) {
    EXPECT_EQ(vq::PictureFilePageCount(kTiffData + "/pages_2.tif"), 2);
    EXPECT_EQ(vq::PictureFilePageCount(kTiffData + "/rgb8_lzw.tif"), 1);
    Image out;
    EXPECT_EQ(LoadPage(kTiffData + "/pages_2.tif", out, 3), msg::Format(msg::kNoSuchPage, 3, 2));
    EXPECT_EQ(LoadPage(kTiffData + "/pages_2.tif", out, 0), msg::Format(msg::kNoSuchPage, 0, 2));
    EXPECT_EQ(LoadPage(kTiffData + "/cut_strips_past_end.tif", out, 1),
              msg::Format(msg::kTiffError, msg::kReasonDataPastEnd));
}

// ---------------------------------------------------------------------------------
// Hostile inputs

struct HostileCase {
    const char* name;       // file name with extension
    std::string message;    // empty: must decode
    bool hasReference = false;
    int width = 0, height = 0;  // size of a decoded picture without reference
};

std::string TooLarge(long long w, long long h) { return msg::Format(msg::kPictureTooLarge, w, h); }

std::vector<HostileCase> HostileCases() {
    const std::string bad = msg::kBadBitmap;
    const char* const kBadHeader = "ヘッダーが壊れています";
    // libjpeg reads an end marker where the data runs out, and then refuses what follows
    // from it; the reason is the early end.
    const char* const kEndedEarly = "ファイルが途中で終わっています";
    return {
        {"bmp_valid_1x1_24bpp.bmp", "", true},
        {"bmp_valid_1x1_1bpp.bmp", "", true},
        {"bmp_valid_1x20000_24bpp.bmp", "", true},
        {"bmp_valid_20000x1_24bpp.bmp", "", true},
        {"bmp_huge_100000x100000_24bpp.bmp", TooLarge(100000, 100000)},
        {"bmp_huge_65535x65535_8bpp.bmp", TooLarge(65535, 65535)},
        {"bmp_huge_negheight_-100000.bmp", bad},  // 30 MB claimed, 300 bytes present
        {"bmp_height_int_min.bmp", TooLarge(4, 2147483648LL)},
        {"bmp_width_int_max.bmp", TooLarge(2147483647, 1)},
        {"bmp_width_negative.bmp", bad},
        {"bmp_width_zero.bmp", bad},
        {"bmp_height_zero.bmp", bad},
        {"bmp_stride_overflow_32bpp.bmp", TooLarge(0x40000000, 1)},
        {"bmp_stride_overflow_24bpp.bmp", TooLarge(0x55555556, 1)},
        {"bmp_area_overflow_65536x65536_32bpp.bmp", TooLarge(65536, 65536)},
        {"bmp_palette_clrused_65536.bmp", bad},
        {"bmp_palette_clrused_0xffffffff.bmp", bad},
        {"bmp_palette_truncated.bmp", bad},
        {"bmp_palette_missing_8bpp.bmp", bad},
        {"bmp_palette_clrused_300_4bpp.bmp", bad},
        {"bmp_rle8_runs_past_image.bmp", "", false, 16, 8},  // clipped
        {"bmp_rle8_delta_past_image.bmp", "", false, 16, 8},
        {"bmp_rle8_literal_past_eof.bmp", "", false, 16, 8},
        {"bmp_rle4_runs_past_image.bmp", "", false, 16, 8},
        {"bmp_rle8_no_eol_no_eob.bmp", "", false, 16, 8},
        {"bmp_rle8_with_24bpp.bmp", bad},
        {"bmp_offset_past_eof.bmp", bad},
        {"bmp_offset_just_past_eof.bmp", bad},
        {"bmp_offset_into_header.bmp", bad},
        {"bmp_pixels_truncated.bmp", bad},
        {"bmp_infoheader_size_huge.bmp", bad},
        {"bmp_infoheader_size_7.bmp", bad},
        {"bmp_bpp_0.bmp", bad},
        {"bmp_bpp_7.bmp", bad},
        {"bmp_compression_99.bmp", bad},
        {"bmp_bitfields_zero_masks_16bpp.bmp", bad},
        {"bmp_bitfields_full_mask_32bpp.bmp", "", false, 4, 4},  // 32-bit fields, 64-bit arithmetic
        {"bmp_bitfields_missing.bmp", bad},
        {"bmp_v5_profile_offset_past_eof.bmp", "", false, 4, 4},  // profile ignored
        {"bmp_zero_length.bmp", bad},
        {"bmp_only_magic.bmp", bad},
        {"bmp_fileheader_only.bmp", bad},
        {"bmp_infoheader_cut.bmp", bad},
        {"jpeg_sof_65535x65535.jpg",
         JpegRefusal(JERR_IMAGE_TOO_BIG, "画像の幅か高さが 65500 ピクセルを超えています")},
        {"jpeg_sof_65500x65500_truncated.jpg", TooLarge(65500, 65500)},
        {"jpeg_sof_width_0.jpg",
         JpegRefusal(JERR_EMPTY_IMAGE, "画像の幅、高さまたは色成分の数が 0 です")},
        {"jpeg_sof_height_0.jpg",
         JpegRefusal(JERR_EMPTY_IMAGE, "画像の幅、高さまたは色成分の数が 0 です")},
        {"jpeg_sof_components_0.jpg",
         JpegRefusal(JERR_EMPTY_IMAGE, "画像の幅、高さまたは色成分の数が 0 です")},
        {"jpeg_sof_sampling_0.jpg", JpegRefusal(JERR_BAD_SAMPLING, kBadHeader)},
        {"jpeg_sof_sampling_5.jpg", JpegRefusal(JERR_BAD_SAMPLING, kBadHeader)},
        {"jpeg_sof_precision_7.jpg",
         JpegRefusal(JERR_BAD_PRECISION, "7 ビット精度の JPEG には対応していません")},
        {"jpeg_sof3_lossless_claim.jpg",
         JpegRefusal(JERR_SOF_UNSUPPORTED, "対応していない JPEG の符号化方式です")},
        {"jpeg_sos_unknown_component.jpg", JpegRefusal(JERR_BAD_COMPONENT_ID, kBadHeader)},
        {"jpeg_sos_undefined_huffman_table.jpg",
         JpegRefusal(JERR_NO_HUFF_TABLE, "ハフマン表が定義されていません")},
        {"jpeg_dht_counts_overflow.jpg",
         JpegRefusal(JERR_BAD_HUFF_TABLE, "ハフマン表が壊れています")},
        {"jpeg_dqt_length_past_eof.jpg", JpegRefusal(JERR_DQT_INDEX, kEndedEarly)},
        {"jpeg_app1_length_past_eof.jpg", JpegRefusal(JERR_NO_IMAGE, kEndedEarly)},
        {"jpeg_segment_length_0.jpg", "", false, 227, 149},  // libjpeg skips the bad segment
        {"jpeg_zero_length.jpg", JpegRefusal(JERR_INPUT_EMPTY, "ファイルが空です")},
        {"jpeg_only_soi.jpg", JpegRefusal(JERR_NO_IMAGE, kEndedEarly)},
        {"jpeg_soi_eoi.jpg", JpegRefusal(JERR_NO_IMAGE, "画像データがありません")},
        {"jpeg_headers_only_no_scan.jpg", JpegRefusal(JERR_SOF_NO_SOS, "画像データがありません")},
        {"jpeg_dri_without_rst.jpg", "", false, 227, 149},  // warnings only: garbled but whole
        {"jpeg_progressive_scan_bomb_5000.jpg", msg::Format(vq::kJpegTooManyScans, vq::kMaxJpegScans)},
        {"jpeg_progressive_scan_bomb_1scan_valid.jpg", "", false, 4096, 4096},
    };
}

// Empty when the file gave what its row says.
std::string CheckHostile(const HostileCase& c, Image& out) {
    const std::string path = kData + "/hostile/" + c.name;
    const std::string error = Load(path, out);
    if (!c.message.empty()) return error == c.message ? "" : "got \"" + error + "\", want \"" + c.message + "\"";
    if (!error.empty()) return "refused: " + error;
    if (c.hasReference) {
        Image ref;
        const std::string stem = fs::path(c.name).stem().string();
        if (!ReadPnm(kData + "/hostile/reference/" + stem + ".ppm", ref)) return "reference missing";
        const int diff = MaxDifference(out, ref);
        return diff == 0 ? "" : "differs from the reference by " + std::to_string(diff);
    }
    if (out.width() != c.width || out.height() != c.height) return "wrong size";
    return "";
}

TEST(PictureConformance, HostileFilesDecodeOrAreRefusedWithAClearMessage) {
    REQUIRE_TESTDATA();
    const std::vector<HostileCase> cases = HostileCases();
    std::set<std::string> listed;
    for (const HostileCase& c : cases) listed.insert(c.name);
    std::set<std::string> present;
    for (const auto& e : fs::directory_iterator(kData + "/hostile")) {
        const std::string ext = e.path().extension().string();
        if (ext == ".bmp" || ext == ".jpg") present.insert(e.path().filename().string());
    }
    EXPECT_EQ(present, listed);

    Image out;  // reused, as the program reuses its scratch picture
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(CheckHostile(c, out), "");
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        (c.message.empty() ? counts().hostileDecoded : counts().hostileRefused)++;
        if (ms > counts().slowestHostileMs) {
            counts().slowestHostileMs = ms;
            counts().slowestHostile = c.name;
        }
    }
    // The flat grey picture of the valid one-scan bomb: every pixel 128.
    Image grey;
    ASSERT_EQ(Load(kData + "/hostile/jpeg_progressive_scan_bomb_1scan_valid.jpg", grey), "");
    Image flat(grey.width(), grey.height());
    flat.fill(128, 128, 128);
    EXPECT_TRUE(grey.samePixels(flat));
}

// The same files in a child process whose address space is capped at 1 GB above what it
// already uses: a reader that trusted a header and asked for gigabytes would fail there
// with bad_alloc instead of the expected outcome. (Skipped under AddressSanitizer, whose
// shadow memory needs terabytes of address space.)
#if defined(__SANITIZE_ADDRESS__)
#define VQ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VQ_ASAN 1
#endif
#endif

TEST(PictureConformance, HostileFilesNeedNoHugeAllocation) {
    REQUIRE_TESTDATA();
#ifdef VQ_ASAN
    GTEST_SKIP() << "address space cannot be capped under AddressSanitizer";
#endif
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 30);
        const rlimit limit{cap, cap};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(100);
        int failures = 0;
        Image out;
        for (const HostileCase& c : HostileCases()) {
            try {
                if (!CheckHostile(c, out).empty()) {
                    std::fprintf(stderr, "under the memory cap: %s\n", c.name);
                    ++failures;
                }
            } catch (...) {
                std::fprintf(stderr, "under the memory cap, threw: %s\n", c.name);
                ++failures;
            }
        }
        std::fflush(nullptr);
        ::_exit(failures == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended abnormally";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

// The inputs the fuzz harnesses (fuzz/) found troublesome, and a few of their corpus files,
// replayed in the ordinary build through the very checks the harnesses apply: a picture
// decodes within the size cap or is refused with one of the program's messages, the
// memory and file readers agree, the settings writer keeps every line it does not own, and
// the batch tool's parser answers with options or a usage error. Every file in
// tests/data/fuzz/<harness>/ is a case; adding a file adds a test.
//
// The files whose trouble was speed (runs far past the row, scans without end) are checked
// for their exact result here; that they are quick is shown by the fuzz runs themselves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "fuzz/FuzzChecks.h"
#include "fuzz/FuzzProjectChecks.h"
#include "fuzz/FuzzTickLabelChecks.h"

namespace {

namespace fs = std::filesystem;
using vq::Image;

// Beside this source file, so the test finds its data from any build folder.
const fs::path kFuzzData = fs::path(__FILE__).parent_path().parent_path() / "data" / "fuzz";

const char* const kHarnesses[] = {
    "fuzz_bmp",     "fuzz_jpeg",      "fuzz_png",      "fuzz_tiff",
    "fuzz_pdf",     "fuzz_profile",   "fuzz_cli_args", "fuzz_project_archive",
    "fuzz_project", "fuzz_tick_label"};

struct SavedInput {
    std::string harness;
    fs::path path;
};

// The test's name in listings and failures: the harness and the file.
void PrintTo(const SavedInput& in, std::ostream* os) { *os << in.harness << "/" << in.path.filename().string(); }

std::vector<SavedInput> SavedInputs() {
    std::vector<SavedInput> inputs;
    for (const char* harness : kHarnesses) {
        std::error_code ec;
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(kFuzzData / harness, ec))
            if (e.is_regular_file()) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) inputs.push_back({harness, f});
    }
    return inputs;
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

using Bgr = std::vector<std::uint8_t>;

void ExpectRow(const Image& img, int y, const std::vector<Bgr>& pixels) {
    ASSERT_EQ(static_cast<std::size_t>(img.width()), pixels.size());
    for (int x = 0; x < img.width(); ++x) {
        const std::uint8_t* p = img.row(y) + 3 * x;
        EXPECT_EQ(Bgr(p, p + 3), pixels[static_cast<std::size_t>(x)]) << "row " << y << ", column " << x;
    }
}

void ExpectEveryRowBut(const Image& img, int skipped, const Bgr& colour) {
    for (int y = 0; y < img.height(); ++y) {
        if (y != skipped) ExpectRow(img, y, std::vector<Bgr>(static_cast<std::size_t>(img.width()), colour));
    }
}

// The exact result of the inputs that were findings. The RLE files draw a short run and
// then two thousand runs of 255 pixels with no end-of-line code, into a picture a few
// pixels wide: the first row is drawn, everything after its end is clipped, and the rows
// the data never reaches keep palette entry 0.
struct Expectation {
    const char* file;
    std::string error;  // empty: decodes
    int width = 0, height = 0;
    std::function<void(const Image&)> pixels;
};

// The palettes the RLE files were written with: entry i of the 8-bit one is blue i, green
// 255 - i, red 7i; of the 4-bit one blue 16i, green 255 - 16i, red 5i.
Bgr Pal8(int i) {
    return {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(7 * i)};
}
Bgr Pal4(int i) {
    return {static_cast<std::uint8_t>(16 * i), static_cast<std::uint8_t>(255 - 16 * i),
            static_cast<std::uint8_t>(5 * i)};
}

// A project refused for reason, or for a key of project.json whose value is wrong.
std::string ProjectRefusal(const std::string& reason) {
    return vq::msg::Format(vq::msg::kProjectError, "input.vqp", reason);
}
std::string ProjectBadValue(const char* key) {
    return ProjectRefusal(vq::msg::Format(vq::msg::kProjectReasonBadValue, key));
}

// The 4 x 3 picture of the project seeds (fuzz/make_project_seeds.cpp).
void ExpectSeedPicture(const Image& img) {
    for (int y = 0; y < 3; ++y) {
        std::vector<Bgr> row;
        for (int x = 0; x < 4; ++x)
            row.push_back({static_cast<std::uint8_t>(60 * x), static_cast<std::uint8_t>(100 * y),
                           static_cast<std::uint8_t>(255 - 20 * (x + y))});
        ExpectRow(img, y, row);
    }
}

const std::vector<Expectation>& Expectations() {
    static const std::vector<Expectation> table = {
        {"rle8_runs_without_row_ends.bmp", "", 16, 8,
         [](const Image& img) {
             // Run of 5 of index 9, then runs of 255 of index 7.
             std::vector<Bgr> bottom(16, Pal8(7));
             std::fill(bottom.begin(), bottom.begin() + 5, Pal8(9));
             ExpectRow(img, 7, bottom);
             ExpectEveryRowBut(img, 7, Pal8(0));
         }},
        {"rle4_runs_without_row_ends.bmp", "", 15, 3,
         [](const Image& img) {
             // Run of 5 of 0x12, then runs of 255 of 0x3C: the nibbles alternate within each run.
             const int bottom[15] = {1, 2, 1, 2, 1, 3, 12, 3, 12, 3, 12, 3, 12, 3, 12};
             std::vector<Bgr> row;
             for (int i : bottom) row.push_back(Pal4(i));
             ExpectRow(img, 2, row);
             ExpectEveryRowBut(img, 2, Pal4(0));
         }},
        // Timeouts of the fuzz build: a few hundred bytes that decode to 8 to 14 million
        // pixels, legitimately. What was slow there was coverage instrumentation in the
        // per-pixel loops; kept for the large widths and heights they reach.
        {"rle8_8388991x1_from_1281_bytes.bmp", "", 8388991, 1, nullptr},
        {"cmyk_54243x258_from_513_bytes.jpg", "", 54243, 258, nullptr},
        {"adobe_565x15133_from_322_bytes.jpg", "", 565, 15133, nullptr},
        // 8192 uncompressed 4-bit tiles whose offsets all point at the same 512 bytes: 2.6 kB
        // that decode, legitimately, to 8.3 million pixels (three reads of it took over a
        // second with the sanitizers on).
        {"tiles_at_one_offset_127x65524.tif", "", 127, 65524, nullptr},
        // Ninety scans with no data over a 9984 x 9984 greyscale picture: under the scan
        // limit, but 140 million block visits.
        {"progressive_empty_scans_9984x9984.jpg", vq::kJpegTooMuchScanWork, 0, 0, nullptr},
        // The same over 4096 x 4096 stays within both limits: every coefficient is zero, so
        // the picture is flat mid-grey.
        {"progressive_empty_scans_4096x4096.jpg", "", 4096, 4096,
         [](const Image& img) {
             const std::uint8_t* p = img.data();
             EXPECT_TRUE(std::all_of(p, p + img.byteSize(), [](std::uint8_t v) { return v == 128; }));
         }},
        // Project archives: the seeds that are refused, with the reason, and one that reads
        // (an archive holds no picture, so the picture stays empty).
        {"valid_three_entries.vqp", "", 0, 0, nullptr},
        {"truncated_in_directory.vqp",
         vq::msg::Format(vq::msg::kProjectError, "input.vqp", vq::msg::kProjectReasonEndedEarly), 0,
         0, nullptr},
        {"dotdot_name.vqp",
         vq::msg::Format(vq::msg::kProjectError, "input.vqp",
                         vq::msg::Format(vq::msg::kProjectReasonBadName, "../x")),
         0, 0, nullptr},
        {"duplicate_names.vqp",
         vq::msg::Format(vq::msg::kProjectError, "input.vqp",
                         vq::msg::Format(vq::msg::kProjectReasonDuplicateName, "a")),
         0, 0, nullptr},
        // Projects: the ones that open, and each damaged one refused for its own damage.
        {"valid_plain.vqp", "", 4, 3, ExpectSeedPicture},
        {"valid_every_field.vqp", "", 4, 3, nullptr},
        {"valid_pasted.vqp", "", 4, 3, nullptr},
        {"valid_bmp_source_changed.vqp", "", 4, 3, nullptr},
        {"future_version.vqp",
         ProjectRefusal(
             vq::msg::Format(vq::msg::kProjectReasonFutureVersion, 2, vq::kProjectVersion)),
         0, 0, nullptr},
        {"not_json.vqp", ProjectRefusal(vq::msg::kProjectReasonNotJson), 0, 0, nullptr},
        {"missing_corrected.vqp",
         vq::msg::Format(vq::msg::kProjectMissingEntry, "input.vqp", "corrected.png"), 0, 0,
         nullptr},
        {"source_not_a_picture.vqp",
         ProjectRefusal(
             vq::msg::Format(vq::msg::kProjectReasonSourceNotPicture, "source/ir 1.png")),
         0, 0, nullptr},
        {"corrected_size_differs.vqp",
         ProjectRefusal(vq::msg::Format(vq::msg::kProjectReasonPictureSize, "corrected.png")), 0, 0,
         nullptr},
        {"tolerance_out_of_range.vqp", ProjectBadValue("curves/1/tolerance"), 0, 0, nullptr},
        {"stroke_without_colour.vqp", ProjectBadValue("corrections/5/strokes"), 0, 0, nullptr},
        // Findings: values that were read as something else (a colour with signs or blanks
        // in its digits, whole numbers past 64 bits taken modulo 2^64), a source path that a
        // save would store under a name that no longer opens, a nesting that crashed the
        // next save, and a source stored as corrected.png, whose bytes were taken away before
        // the picture was decoded.
        {"colour_with_signs.vqp", ProjectBadValue("curves/0/colour"), 0, 0, nullptr},
        {"colour_with_spaces.vqp", ProjectBadValue("curves/0/colour"), 0, 0, nullptr},
        {"level_line_past_64_bits.vqp", ProjectBadValue("corrections/1/line"), 0, 0, nullptr},
        {"stroke_past_64_bits.vqp", ProjectBadValue("corrections/5/strokes"), 0, 0, nullptr},
        {"source_path_not_a_picture.vqp", ProjectBadValue("source/path"), 0, 0, nullptr},
        {"deep_unknown_key.vqp", ProjectRefusal(vq::msg::kProjectReasonNotJson), 0, 0, nullptr},
        {"source_entry_is_corrected.vqp", "", 4, 3, ExpectSeedPicture},
    };
    return table;
}

const Expectation* ExpectationFor(const fs::path& path) {
    for (const Expectation& e : Expectations())
        if (path.filename() == e.file) return &e;
    return nullptr;
}

TEST(FuzzRegressionData, EveryHarnessHasItsFolderAndEveryExpectationItsFile) {
    for (const char* harness : kHarnesses) EXPECT_TRUE(fs::is_directory(kFuzzData / harness)) << harness;
    for (const Expectation& e : Expectations()) {
        bool found = false;
        for (const SavedInput& in : SavedInputs()) found = found || in.path.filename() == e.file;
        EXPECT_TRUE(found) << e.file;
    }
}

class FuzzRegression : public ::testing::TestWithParam<SavedInput> {};

TEST_P(FuzzRegression, KeepsTheReadersPromises) {
    const SavedInput& in = GetParam();
    const std::vector<std::uint8_t> bytes = ReadBytes(in.path);
    vq::fuzz::ScratchFolder folder;
    vq::fuzz::PictureScratch pictures;
    std::string error;
    try {
        if (in.harness == "fuzz_bmp") {
            error = vq::fuzz::CheckBmp(bytes.data(), bytes.size(), folder.file("input.bmp"), pictures);
        } else if (in.harness == "fuzz_jpeg") {
            error = vq::fuzz::CheckJpeg(bytes.data(), bytes.size(), folder.file("input.jpg"), pictures);
        } else if (in.harness == "fuzz_png") {
            error = vq::fuzz::CheckPng(bytes.data(), bytes.size(), folder.file("input.png"), pictures);
        } else if (in.harness == "fuzz_tiff") {
            error = vq::fuzz::CheckTiff(bytes.data(), bytes.size(), folder.file("input.tif"), pictures);
        } else if (in.harness == "fuzz_pdf") {
            error = vq::fuzz::CheckPdf(bytes.data(), bytes.size(), folder.file("input.pdf"), pictures);
        } else if (in.harness == "fuzz_project_archive") {
            error = vq::fuzz::CheckProjectArchive(bytes.data(), bytes.size());
        } else if (in.harness == "fuzz_project") {
            error = vq::fuzz::CheckProject(bytes.data(), bytes.size(), pictures);
        } else if (in.harness == "fuzz_tick_label") {
            vq::fuzz::CheckTickLabel(bytes.data(), bytes.size());
        } else if (in.harness == "fuzz_profile") {
            vq::fuzz::CheckProfile(bytes.data(), bytes.size(), folder.file("velquor.INI"));
        } else {
            vq::fuzz::CheckCliArgs(bytes.data(), bytes.size());
        }
    } catch (const vq::fuzz::Violation& e) {
        FAIL() << e.what();
    }

    const Expectation* expected = ExpectationFor(in.path);
    if (expected == nullptr) return;
    ASSERT_EQ(error, expected->error);
    if (!error.empty()) return;
    ASSERT_EQ(pictures.first.width(), expected->width);
    ASSERT_EQ(pictures.first.height(), expected->height);
    if (expected->pixels) expected->pixels(pictures.first);
}

// The memory entry point added for the JPEG harness against the file reader, on every JPEG
// of the shared test data (conformance files, damaged and hostile ones): same message or
// same pixels.
TEST(FuzzRegressionData, JpegFromMemoryMatchesTheFileOnTheSharedTestData) {
    const fs::path data = VELQUOR_TESTDATA;
    ASSERT_TRUE(fs::is_directory(data)) << "test data folder " << data << " not found";
    vq::fuzz::ScratchFolder folder;
    vq::fuzz::PictureScratch pictures;
    int files = 0;
    for (const char* sub : {"jpeg", "hostile"}) {
        for (const auto& e : fs::directory_iterator(data / sub)) {
            if (e.path().extension() != ".jpg") continue;
            SCOPED_TRACE(e.path().string());
            const std::vector<std::uint8_t> bytes = ReadBytes(e.path());
            try {
                vq::fuzz::CheckJpeg(bytes.data(), bytes.size(), folder.file("input.jpg"), pictures);
            } catch (const vq::fuzz::Violation& v) {
                ADD_FAILURE() << v.what();
            }
            ++files;
        }
    }
    EXPECT_GT(files, 40);
}

std::string CaseName(const ::testing::TestParamInfo<SavedInput>& info) {
    std::string name = info.param.harness + "_" + info.param.path.filename().string();
    for (char& c : name) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Saved, FuzzRegression, ::testing::ValuesIn(SavedInputs()), CaseName);

}  // namespace

// PDF pages drawn from hand-written files (tests/data/pdf/make_pdf.py) whose every
// coordinate is known, the page and resolution options of the open command, and the
// picture writer choosing BMP or PNG by name.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "common/Messages.h"
#include "document/PictureFile.h"

namespace {

namespace fs = std::filesystem;
namespace msg = vq::msg;
using vq::Image;

const std::string kPdf = (fs::path(__FILE__).parent_path().parent_path() / "data" / "pdf").string();

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

std::string Open(const std::string& path, Image& out, int page = 1, int dpi = vq::kDefaultPdfDpi) {
    vq::PictureLoadOptions o;
    o.page = page;
    o.dpi = dpi;
    return ErrorOf([&] { vq::LoadPictureFile(path, out, o); });
}

// Blue, green, red of the picture at the point (x, y) given in PDF points from the page's
// lower left corner.
struct Bgr {
    int b, g, r;
    bool operator==(const Bgr&) const = default;
};
Bgr At(const Image& img, double xPt, double yPt, int dpi) {
    const int x = static_cast<int>(xPt * dpi / 72);
    const int y = img.height() - 1 - static_cast<int>(yPt * dpi / 72);
    const std::uint8_t* p = img.row(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

TEST(PdfPage, IsDrawnAtTheResolutionAskedForOnWhite) {
    struct Case {
        int dpi, width, height;
    };
    // 288 x 144 points.
    for (const Case& c : {Case{36, 144, 72}, Case{72, 288, 144}, Case{300, 1200, 600}, Case{1200, 4800, 2400}}) {
        SCOPED_TRACE(c.dpi);
        Image out;
        ASSERT_EQ(Open(kPdf + "/chart.pdf", out, 1, c.dpi), "");
        EXPECT_EQ(out.width(), c.width);
        EXPECT_EQ(out.height(), c.height);
        const Bgr white{255, 255, 255}, black{0, 0, 0}, red{0, 0, 255};
        EXPECT_EQ(At(out, 5, 5, c.dpi), white);       // outside the frame
        EXPECT_EQ(At(out, 80, 70, c.dpi), white);     // inside it
        EXPECT_EQ(At(out, 40, 35, c.dpi), red);       // the red box
        EXPECT_EQ(At(out, 120, 35, c.dpi), black);    // the black box
    }
}

TEST(PdfPage, LinesAndTextAreAntialiased) {
    Image out;
    ASSERT_EQ(Open(kPdf + "/chart.pdf", out, 1, 300), "");
    // Along the diagonal line and over the text, some pixels are neither paper nor ink.
    int between = 0;
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const std::uint8_t v = out.row(y)[3 * x];
            between += v != 0 && v != 255;
        }
    }
    EXPECT_GT(between, 500);
}

TEST(PdfPage, PagesRotationAndRefusals) {
    EXPECT_EQ(vq::PictureFilePageCount(kPdf + "/chart.pdf"), 1);
    EXPECT_EQ(vq::PictureFilePageCount(kPdf + "/two_pages.pdf"), 2);
    Image out;
    // Page 2 is 200 x 100 points turned a quarter: 100 x 200 at 72 dpi, blue in its lower half.
    ASSERT_EQ(Open(kPdf + "/two_pages.pdf", out, 2, 72), "");
    EXPECT_EQ(out.width(), 100);
    EXPECT_EQ(out.height(), 200);

    const std::string pdfError = msg::kPdfError;
    struct Case {
        const char* name;
        std::string file;
        int page, dpi;
        std::string message;
    };
    const Case cases[] = {
        {"page past the end", "two_pages.pdf", 3, 300, msg::Format(msg::kNoSuchPage, 3, 2)},
        {"page 0", "chart.pdf", 0, 300, msg::Format(msg::kNoSuchPage, 0, 1)},
        {"dpi below the range", "chart.pdf", 1, 35, msg::Format(msg::kDpiOutOfRange, 36, 1200)},
        {"dpi above the range", "chart.pdf", 1, 1201, msg::Format(msg::kDpiOutOfRange, 36, 1200)},
        {"huge page", "huge_page.pdf", 1, 300,
         msg::Format(msg::Format(msg::kPdfPageTooLarge, 300).c_str(), 60000, 60000)},
        {"password", "locked.pdf", 1, 300, msg::Format(msg::kPdfError, msg::kPdfReasonLocked)},
        // Cut in its first page's contents, before any table or trailer.
        {"damaged", "damaged.pdf", 1, 300, msg::Format(msg::kPdfError, msg::kReasonEndedEarly)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Open(kPdf + "/" + c.file, out, c.page, c.dpi), c.message);
    }
    // Encrypted for its owner only: opens like the plain file.
    Image plain;
    ASSERT_EQ(Open(kPdf + "/chart.pdf", plain, 1, 72), "");
    ASSERT_EQ(Open(kPdf + "/open_encrypted.pdf", out, 1, 72), "");
    EXPECT_TRUE(out.samePixels(plain));
    EXPECT_EQ(ErrorOf([] { vq::PictureFilePageCount(kPdf + "/locked.pdf"); }),
              msg::Format(msg::kPdfError, msg::kPdfReasonLocked));
}

// The huge page fits the cap at the least resolution: 200 inches at 36 dpi.
TEST(PdfPage, LargePageAtLowResolution) {
    Image out;
    ASSERT_EQ(Open(kPdf + "/huge_page.pdf", out, 1, 36), "");
    EXPECT_EQ(out.width(), 7200);
    EXPECT_EQ(out.height(), 7200);
}

TEST(LoadPictureFile, SinglePageFormatsHaveOnlyPageOne) {
    const std::string bmp = std::string(VELQUOR_TESTDATA) + "/bmp/good/pal8.bmp";
    ASSERT_TRUE(fs::exists(bmp)) << bmp << " not found";
    Image out;
    EXPECT_EQ(Open(bmp, out, 2), msg::Format(msg::kNoSuchPage, 2, 1));
    EXPECT_EQ(Open(bmp, out, 1, 5), "");  // the resolution is for PDF alone
    EXPECT_EQ(vq::PictureFilePageCount(bmp), 1);
    EXPECT_EQ(ErrorOf([] { vq::PictureFilePageCount("/nonexistent/x.png"); }),
              msg::Format(msg::kCannotOpenFile, "/nonexistent/x.png"));
    EXPECT_EQ(ErrorOf([] { vq::PictureFilePageCount("x.gif"); }), msg::Format(msg::kUnknownExtension, "gif"));
}

// Asymmetric, odd-sized pictures with distinct blue, green and red.
Image Pattern(int w, int h) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x * 37 + y);
            p[1] = static_cast<std::uint8_t>(y * 53 + 1);
            p[2] = static_cast<std::uint8_t>(x * y + 200);
        }
    return img;
}

TEST(WritePicture, ChoosesTheFormatByNameAndReadsBackTheSamePixels) {
    const fs::path dir = fs::temp_directory_path() / ("velquor-write-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const char* name : {"a.bmp", "a.png", "b.PNG"}) {
        for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{5, 2}, std::pair{3, 1}}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(w) + "x" + std::to_string(h));
            const Image img = Pattern(w, h);
            const std::string path = (dir / name).string();
            vq::WritePicture(img, path);
            Image back;
            ASSERT_EQ(Open(path, back), "");
            EXPECT_TRUE(back.samePixels(img));
        }
    }
    const Image one = Pattern(2, 2);
    EXPECT_EQ(ErrorOf([&] { vq::WritePicture(one, (dir / "a.gif").string()); }),
              msg::Format(msg::kCannotSaveExtension, "gif"));
    EXPECT_EQ(ErrorOf([&] { vq::WritePicture(one, (dir / "a.jpg").string()); }),
              msg::Format(msg::kCannotSaveExtension, "jpg"));
    EXPECT_EQ(ErrorOf([&] { vq::WritePicture(Image(), (dir / "e.png").string()); }), msg::kEmptyPicture);
    EXPECT_FALSE(fs::exists(dir / "e.png"));
    const std::string nowhere = (dir / "missing" / "x.png").string();
    EXPECT_EQ(ErrorOf([&] { vq::WritePicture(one, nowhere); }),
              msg::Format(msg::kCannotWrite, nowhere, msg::kWriteReasonNoFolder));
    fs::remove_all(dir);
}

}  // namespace

// Multi-page TIFF and PDF files cut short or damaged part-way: the pages before the damage
// open with a note, a page past them is refused as lost rather than as missing, and no
// length a file can be cut to makes a reader crash, hang or report a wrong page.

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "common/Messages.h"
#include "document/PictureFile.h"

namespace {

namespace fs = std::filesystem;
namespace msg = vq::msg;
using vq::Image;
using vq::test::ReadAll;
using vq::test::WriteRaw;

const fs::path kData = fs::path(__FILE__).parent_path().parent_path() / "data";

std::string TiffError(const std::string& reason) { return msg::Format(msg::kTiffError, reason); }
std::string PdfError(const std::string& reason) { return msg::Format(msg::kPdfError, reason); }
std::string EndedEarlyAfter(int page) { return msg::Format(msg::kReasonEndedEarlyAfterPage, page); }
std::string NoSuchPage(int page, int pages) { return msg::Format(msg::kNoSuchPage, page, pages); }

// What opening one page gave: the error, or the picture and its notes.
struct Opened {
    std::string error;
    bool damaged = false;
    Image picture;
};

Opened Catch(const std::function<vq::PictureLoadNotes(Image&)>& open) {
    Opened r;
    try {
        r.damaged = open(r.picture).damaged;
    } catch (const std::runtime_error& e) {
        r.error = e.what();
    }
    return r;
}

Opened OpenFile(const std::string& path, int page) {
    vq::PictureLoadOptions o;
    o.page = page;
    o.dpi = vq::kMinPdfDpi;
    return Catch([&](Image& out) { return vq::LoadPictureFile(path, out, o); });
}

// The page count, or the error that stands for it.
std::string CountOf(const std::function<int()>& count) {
    try {
        return std::to_string(count());
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

class ScratchFile {
  public:
    explicit ScratchFile(const std::string& extension) {
        char name[] = "/tmp/velquor-damaged-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        stem_ = name;
        path_ = stem_ + extension;
    }
    ~ScratchFile() {
        std::error_code ec;
        fs::remove(stem_, ec);
        fs::remove(path_, ec);
    }
    const std::string& write(const std::string& bytes) const {
        WriteRaw(path_, bytes);
        return path_;
    }

  private:
    std::string stem_, path_;
};

// ---------------------------------------------------------------------------------
// TIFF

std::uint32_t Le32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
    return v;
}
std::uint16_t Le16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                      static_cast<std::uint8_t>(b[at + 1]) << 8);
}

// Grey pages of 8 bits, one row a strip, so that the strip tables lie outside the
// directories as they do in most files. Pixel (x, y) of a page is first + y * width + x.
struct GreyPage {
    int width, height;
    std::uint8_t first;
};

enum class Order {
    DataFirst,         // each page's pixels, then its directory and tables (libtiff's order)
    DirectoriesFirst,  // every directory and table, then every page's pixels (a scanner's)
};

void Put16(std::string& b, std::uint16_t v) {
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>(v >> 8);
}
void Put32(std::string& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
}
void Set32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// The TIFF of pages, with the last directory's link pointing back at directory
// loopTo (from 0) when it is not negative.
std::string GreyTiff(const std::vector<GreyPage>& pages, Order order, int loopTo = -1) {
    constexpr int kEntries = 9;
    constexpr std::size_t kDirectoryBytes = 2 + 12 * kEntries + 4;
    const auto pixelsOf = [](const GreyPage& p) {
        std::string px;
        for (int i = 0; i < p.width * p.height; ++i) px += static_cast<char>(p.first + i);
        return px;
    };
    const auto tablesBytes = [](const GreyPage& p) {
        return std::size_t{8} * static_cast<std::size_t>(p.height);
    };

    // Where each page's pixels and directory go.
    std::vector<std::size_t> pixelsAt, directoryAt;
    std::size_t at = 8;
    if (order == Order::DataFirst) {
        for (const GreyPage& p : pages) {
            pixelsAt.push_back(at);
            at += static_cast<std::size_t>(p.width * p.height);
            at += at & 1;
            directoryAt.push_back(at);
            at += kDirectoryBytes + tablesBytes(p);
        }
    } else {
        for (const GreyPage& p : pages) {
            directoryAt.push_back(at);
            at += kDirectoryBytes + tablesBytes(p);
        }
        for (const GreyPage& p : pages) {
            pixelsAt.push_back(at);
            at += static_cast<std::size_t>(p.width * p.height);
        }
    }

    std::string b(at, '\0');
    b.replace(0, 4, "II*\0", 4);
    Set32(b, 4, static_cast<std::uint32_t>(directoryAt[0]));
    for (std::size_t k = 0; k < pages.size(); ++k) {
        const GreyPage& p = pages[k];
        const std::string px = pixelsOf(p);
        b.replace(pixelsAt[k], px.size(), px);
        const std::size_t offsetsAt = directoryAt[k] + kDirectoryBytes;
        const std::size_t countsAt = offsetsAt + 4 * static_cast<std::size_t>(p.height);
        std::string d;
        Put16(d, kEntries);
        const auto entry = [&d](std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                                std::uint32_t value) {
            Put16(d, tag);
            Put16(d, type);
            Put32(d, count);
            Put32(d, value);
        };
        const std::uint32_t rows = static_cast<std::uint32_t>(p.height);
        entry(256, 3, 1, static_cast<std::uint32_t>(p.width));
        entry(257, 3, 1, rows);
        entry(258, 3, 1, 8);
        entry(259, 3, 1, 1);
        entry(262, 3, 1, 1);
        entry(273, 4, rows, static_cast<std::uint32_t>(offsetsAt));
        entry(277, 3, 1, 1);
        entry(278, 3, 1, 1);
        entry(279, 4, rows, static_cast<std::uint32_t>(countsAt));
        std::size_t link = 0;
        if (k + 1 < pages.size()) link = directoryAt[k + 1];
        if (k + 1 == pages.size() && loopTo >= 0)
            link = directoryAt[static_cast<std::size_t>(loopTo)];
        Put32(d, static_cast<std::uint32_t>(link));
        for (int r = 0; r < p.height; ++r)
            Put32(d,
                  static_cast<std::uint32_t>(pixelsAt[k] + static_cast<std::size_t>(r * p.width)));
        for (int r = 0; r < p.height; ++r) Put32(d, static_cast<std::uint32_t>(p.width));
        b.replace(directoryAt[k], d.size(), d);
    }
    return b;
}

// Odd sizes and distinct values, so a page read in another's place or a row shifted shows.
const std::vector<GreyPage> kThreePages = {{3, 2, 10}, {2, 3, 100}, {5, 2, 200}};

bool IsPage(const Image& img, const GreyPage& p) {
    if (img.width() != p.width || img.height() != p.height) return false;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t want = static_cast<std::uint8_t>(p.first + y * p.width + x);
            const std::uint8_t* px = img.row(y) + 3 * x;
            if (px[0] != want || px[1] != want || px[2] != want) return false;
        }
    }
    return true;
}

Opened OpenTiffBytes(const std::string& bytes, int page) {
    return Catch([&](Image& out) {
        return vq::DecodeTiffMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                    bytes.size(), page, out);
    });
}

std::string TiffCountOf(const std::string& bytes) {
    return CountOf([&] {
        return vq::TiffPageCountMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                       bytes.size());
    });
}

// An outcome of opening a page: the error, or empty for a page that opens, with the
// damage note it should carry.
struct PageOutcome {
    std::string error;
    bool damaged = false;
};
const PageOutcome kOpens{"", false};
const PageOutcome kOpensDamaged{"", true};

struct TiffCase {
    const char* name;
    std::string bytes;
    std::string count;               // the page count, or its error
    std::vector<PageOutcome> pages;  // pages 1, 2, ...
};

// pages_2.tif is libtiff's layout: page 1's pixels, its directory and tables, then page
// 2's pixels and directory. Its cuts are found from its own directories.
std::vector<TiffCase> TwoPageCases() {
    const std::string whole = ReadAll((kData / "tiff" / "pages_2.tif").string());
    if (whole.size() < 16) return {};
    const std::size_t first = Le32(whole, 4);
    const std::size_t firstEnd = first + 2 + 12 * Le16(whole, first) + 4;
    const std::size_t second = Le32(whole, firstEnd - 4);
    const auto cut = [&whole](std::size_t n) { return whole.substr(0, n); };
    const std::string endedEarly = TiffError(msg::kReasonEndedEarly);
    const std::string lostAfter1 = TiffError(EndedEarlyAfter(1));
    return {
        {"whole", whole, "2", {kOpens, kOpens, {NoSuchPage(3, 2)}}},
        {"cut in page 1's pixels", cut(first / 2), endedEarly, {{endedEarly}, {endedEarly}}},
        {"cut in the first directory", cut(first + 40), endedEarly, {{endedEarly}, {endedEarly}}},
        {"cut in page 2's pixels",
         cut((firstEnd + second) / 2 + 100),
         "1",
         {kOpensDamaged, {lostAfter1}, {lostAfter1}}},
        {"cut just before the last directory",
         cut(second),
         "1",
         {kOpensDamaged, {lostAfter1}, {lostAfter1}}},
        {"cut in the second directory",
         cut(second + 20),
         "1",
         {kOpensDamaged, {lostAfter1}, {lostAfter1}}},
        // Only the last link is lost: both pages are there, the file is still cut short.
        {"cut in the last link",
         cut(whole.size() - 2),
         "2",
         {kOpensDamaged, kOpensDamaged, {TiffError(EndedEarlyAfter(2))}}},
    };
}

TEST(DamagedTiff, PagesBeforeTheCutOpenWithANoteAndLaterOnesAreLost) {
    const std::vector<TiffCase> cases = TwoPageCases();
    ASSERT_FALSE(cases.empty()) << "tests/data/tiff/pages_2.tif";
    Image wholePages[2];
    for (int k = 0; k < 2; ++k) {
        const Opened o = OpenTiffBytes(cases[0].bytes, k + 1);
        ASSERT_EQ(o.error, "");
        wholePages[k] = o.picture;
    }
    const ScratchFile file(".tif");
    for (const TiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& path = file.write(c.bytes);
        EXPECT_EQ(CountOf([&] { return vq::PictureFilePageCount(path); }), c.count);
        EXPECT_EQ(TiffCountOf(c.bytes), c.count);
        for (std::size_t k = 0; k < c.pages.size(); ++k) {
            SCOPED_TRACE("page " + std::to_string(k + 1));
            const int page = static_cast<int>(k + 1);
            const Opened got = OpenFile(path, page);
            EXPECT_EQ(got.error, c.pages[k].error);
            if (!got.error.empty()) continue;
            EXPECT_EQ(got.damaged, c.pages[k].damaged);
            EXPECT_TRUE(got.picture.samePixels(wholePages[k]))
                << "the page as the whole file has it";
            const Opened fromMemory = OpenTiffBytes(c.bytes, page);
            EXPECT_EQ(fromMemory.damaged, got.damaged);
            EXPECT_TRUE(fromMemory.picture.samePixels(got.picture));
        }
    }
}

// Files drawn here: the order of their parts decides what a cut takes.
TEST(DamagedTiff, DamageAnywhereInTheChain) {
    const std::string dataFirst = GreyTiff(kThreePages, Order::DataFirst);
    const std::string directoriesFirst = GreyTiff(kThreePages, Order::DirectoriesFirst);
    // The pixels of pages 1, 2 and 3 end the file, whose directories are whole: a cut in
    // one page's pixels loses that page and the ones after it.
    const std::size_t page3Bytes = 5 * 2, page2Bytes = 2 * 3;
    const std::size_t inPage2Pixels = directoriesFirst.size() - page3Bytes - page2Bytes + 1;
    const std::string lostAfter1 = TiffError(EndedEarlyAfter(1));
    const std::string pastEnd = TiffError(msg::kReasonDataPastEnd);
    const TiffCase cases[] = {
        {"whole, libtiff's order", dataFirst, "3", {kOpens, kOpens, kOpens, {NoSuchPage(4, 3)}}},
        {"whole, directories first",
         directoriesFirst,
         "3",
         {kOpens, kOpens, kOpens, {NoSuchPage(4, 3)}}},
        // The first page is the damaged one: the file counts it, and it says why it cannot open.
        {"directories first, cut in page 1's pixels",
         directoriesFirst.substr(0, inPage2Pixels - 2),
         "1",
         {{pastEnd}, {pastEnd}}},
        {"directories first, cut in page 2's pixels",
         directoriesFirst.substr(0, inPage2Pixels),
         "1",
         {kOpensDamaged, {lostAfter1}, {lostAfter1}, {lostAfter1}}},
        {"directories first, cut in page 3's pixels",
         directoriesFirst.substr(0, directoriesFirst.size() - 1),
         "2",
         {kOpensDamaged, kOpensDamaged, {TiffError(EndedEarlyAfter(2))}}},
        // A chain that loops back is damaged within the file: every page is there once.
        {"last link back to the first",
         GreyTiff(kThreePages, Order::DataFirst, 0),
         "3",
         {kOpensDamaged,
          kOpensDamaged,
          kOpensDamaged,
          {TiffError(msg::Format(msg::kReasonDamagedAfterPage, 3))}}},
        {"last link back to itself",
         GreyTiff(kThreePages, Order::DirectoriesFirst, 2),
         "3",
         {kOpensDamaged,
          kOpensDamaged,
          kOpensDamaged,
          {TiffError(msg::Format(msg::kReasonDamagedAfterPage, 3))}}},
    };
    for (const TiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TiffCountOf(c.bytes), c.count);
        for (std::size_t k = 0; k < c.pages.size(); ++k) {
            SCOPED_TRACE("page " + std::to_string(k + 1));
            const Opened got = OpenTiffBytes(c.bytes, static_cast<int>(k + 1));
            EXPECT_EQ(got.error, c.pages[k].error);
            if (!got.error.empty()) continue;
            EXPECT_EQ(got.damaged, c.pages[k].damaged);
            EXPECT_TRUE(IsPage(got.picture, kThreePages[k]));
        }
    }
}

// Each length the file is cut to, every page: a page opens as the whole file has it and
// noted as damaged, or is refused in the reader's words; the count offers exactly the
// pages that open, and a page past them is lost to the cut.
void CheckCuts(const std::string& whole, const std::vector<std::size_t>& lengths,
               const std::function<bool(const Image&, int)>& isPage, int pages) {
    for (std::size_t n : lengths) {
        SCOPED_TRACE("cut to " + std::to_string(n) + " bytes");
        const std::string bytes = whole.substr(0, n);
        const std::string count = TiffCountOf(bytes);
        int counted = 0;
        if (count.rfind(TiffError(""), 0) != 0) {
            counted = std::stoi(count);
            ASSERT_GE(counted, 1);
            ASSERT_LE(counted, pages);
        }
        bool firstOpened = false;
        for (int page = 1; page <= pages + 1; ++page) {
            const Opened got = OpenTiffBytes(bytes, page);
            if (got.error.empty()) {
                ASSERT_LE(page, counted);
                ASSERT_TRUE(got.damaged);
                ASSERT_TRUE(isPage(got.picture, page));
                firstOpened = firstOpened || page == 1;
                continue;
            }
            ASSERT_EQ(got.error.rfind(TiffError(""), 0), 0u) << got.error;
            if (counted == 0) {
                ASSERT_EQ(got.error, count);
            } else if (firstOpened) {
                // Once the first page opens, every page counted opens; the next is lost.
                ASSERT_GT(page, counted) << got.error;
                ASSERT_EQ(got.error, TiffError(EndedEarlyAfter(counted)));
            } else {
                ASSERT_EQ(counted, 1);
            }
        }
    }
}

TEST(DamagedTiff, EveryCutOfASmallFileIsRefusedOrOpensNotedAsDamaged) {
    for (Order order : {Order::DataFirst, Order::DirectoriesFirst}) {
        SCOPED_TRACE(order == Order::DataFirst ? "libtiff's order" : "directories first");
        const std::string whole = GreyTiff(kThreePages, order);
        std::vector<std::size_t> every(whole.size());
        for (std::size_t n = 0; n < every.size(); ++n) every[n] = n;
        CheckCuts(
            whole, every,
            [](const Image& img, int page) {
                return IsPage(img, kThreePages[static_cast<std::size_t>(page - 1)]);
            },
            3);
    }
}

// The compressed fixture at lengths across its pixels and at every length near its
// directories and tables.
TEST(DamagedTiff, CutsAcrossTheTwoPageFixture) {
    const std::string whole = ReadAll((kData / "tiff" / "pages_2.tif").string());
    ASSERT_GT(whole.size(), 1000u);
    Image wholePages[2];
    for (int k = 0; k < 2; ++k) {
        const Opened o = OpenTiffBytes(whole, k + 1);
        ASSERT_EQ(o.error, "");
        wholePages[k] = o.picture;
    }
    const std::size_t first = Le32(whole, 4);
    const std::size_t second = Le32(whole, first + 2 + 12 * Le16(whole, first));
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const bool nearFirst = n + 16 >= first && n < first + 400;
        if (n % 13 == 0 || nearFirst || n + 16 >= second) lengths.push_back(n);
    }
    CheckCuts(
        whole, lengths,
        [&](const Image& img, int page) { return img.samePixels(wholePages[page - 1]); }, 2);
}

// ---------------------------------------------------------------------------------
// PDF

// A PDF of pages, each a coloured square on a page of the given size. With an early
// trailer it starts the way a linearized file does: a trailer before the objects (whose
// "startxref 0" points at no table), the objects, then the table and the real trailer.
// Cut short, poppler finds the early trailer and builds what it can from the objects that
// are left.
struct PdfPage {
    int width, height;
    const char* colour;  // "r g b"
};

std::string HandPdf(const std::vector<PdfPage>& pages, bool earlyTrailer) {
    std::vector<std::string> objects;
    std::string kids;
    for (std::size_t k = 0; k < pages.size(); ++k) kids += std::to_string(3 + 2 * k) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " +
                      std::to_string(pages.size()) + " >>");
    for (std::size_t k = 0; k < pages.size(); ++k) {
        const std::string content = std::string(pages[k].colour) + " rg 0 0 50 50 re f\n";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                          std::to_string(pages[k].width) + " " + std::to_string(pages[k].height) +
                          "] /Contents " + std::to_string(4 + 2 * k) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                          content + "endstream");
    }
    const std::string size = std::to_string(objects.size() + 1);
    std::string pdf = "%PDF-1.4\n";
    if (earlyTrailer) pdf += "trailer\n<< /Size " + size + " /Root 1 0 R >>\nstartxref\n0\n%%EOF\n";
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        at.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + size + "\n0000000000 65535 f \n";
    for (std::size_t a : at) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", a);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + size + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
    return pdf;
}

const std::vector<PdfPage> kTwoPdfPages = {{288, 144, "1 0 0"}, {200, 100, "0 0 1"}};

// Where the text first occurs; fails the test when it does not.
std::size_t Find(const std::string& in, const std::string& text, std::size_t from = 0) {
    const std::size_t at = in.find(text, from);
    EXPECT_NE(at, std::string::npos) << text;
    return at == std::string::npos ? 0 : at;
}

struct PdfCase {
    const char* name;
    std::string bytes;
    std::string count;
    std::vector<PageOutcome> pages;
    bool cutFromTwoPages = false;  // its pages are two_pages.pdf's
};

TEST(DamagedPdf, CutShortIsSaidSoAndPagesThatDrawAreNoted) {
    const std::string twoPages = ReadAll((kData / "pdf" / "two_pages.pdf").string());
    ASSERT_GT(twoPages.size(), 500u);
    const std::string early = HandPdf(kTwoPdfPages, true);
    // The second page's object, and the end of the first page's contents.
    const std::size_t page2 = Find(early, "5 0 obj");
    const std::size_t afterPage1 = Find(early, "endobj\n", Find(early, "4 0 obj")) + 7;
    const std::string endedEarly = PdfError(msg::kReasonEndedEarly);
    const PdfCase cases[] = {
        {"whole", twoPages, "2", {kOpens, kOpens, {NoSuchPage(3, 2)}}, true},
        {"cut at half",
         twoPages.substr(0, twoPages.size() / 2),
         endedEarly,
         {{endedEarly}, {endedEarly}}},
        {"cut before the table",
         twoPages.substr(0, Find(twoPages, "xref")),
         endedEarly,
         {{endedEarly}}},
        // The trailer is whole and every object is there: only the end marker is lost.
        {"cut before the end marker",
         twoPages.substr(0, Find(twoPages, "%%EOF")),
         "2",
         {kOpensDamaged, kOpensDamaged, {PdfError(EndedEarlyAfter(2))}},
         true},
        {"early trailer, whole", early, "2", {kOpens, kOpens}},
        // poppler finds the catalog and no page: the fault this guards against.
        {"early trailer, cut after the catalog",
         early.substr(0, Find(early, "2 0 obj")),
         endedEarly,
         {{endedEarly}}},
        {"early trailer, cut before page 2",
         early.substr(0, page2),
         "2",
         {kOpensDamaged, {endedEarly}}},
        {"early trailer, cut after page 1",
         early.substr(0, afterPage1),
         "2",
         {kOpensDamaged, {endedEarly}}},
        // Whole but empty: a file with no pages says so.
        {"no pages",
         HandPdf({}, false),
         PdfError(msg::kPdfReasonNoPages),
         {{PdfError(msg::kPdfReasonNoPages)}}},
        {"not a PDF",
         "GIF89a" + twoPages.substr(6, 200),
         PdfError(msg::kPdfReasonDamaged),
         {{PdfError(msg::kPdfReasonDamaged)}}},
    };
    Image whole[2];
    for (int k = 0; k < 2; ++k) {
        const Opened o = OpenFile((kData / "pdf" / "two_pages.pdf").string(), k + 1);
        ASSERT_EQ(o.error, "");
        whole[k] = o.picture;
    }
    const ScratchFile file(".pdf");
    for (const PdfCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& path = file.write(c.bytes);
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        EXPECT_EQ(CountOf([&] { return vq::PictureFilePageCount(path); }), c.count);
        EXPECT_EQ(CountOf([&] { return vq::PdfPageCountMemory(data, c.bytes.size()); }), c.count);
        for (std::size_t k = 0; k < c.pages.size(); ++k) {
            SCOPED_TRACE("page " + std::to_string(k + 1));
            const int page = static_cast<int>(k + 1);
            const Opened got = OpenFile(path, page);
            EXPECT_EQ(got.error, c.pages[k].error);
            const Opened fromMemory = Catch([&](Image& out) {
                return vq::RenderPdfMemory(data, c.bytes.size(), page, vq::kMinPdfDpi, out);
            });
            EXPECT_EQ(fromMemory.error, got.error);
            if (!got.error.empty()) continue;
            EXPECT_EQ(got.damaged, c.pages[k].damaged);
            EXPECT_EQ(fromMemory.damaged, got.damaged);
            EXPECT_TRUE(fromMemory.picture.samePixels(got.picture));
            if (c.cutFromTwoPages) {
                EXPECT_TRUE(got.picture.samePixels(whole[k]))
                    << "the page as the whole file has it";
            }
        }
    }
}

// Every length each PDF can be cut to, every page at the least resolution: what opens is
// noted as damaged, what is refused says the file ends early, until the end marker is
// whole again.
TEST(DamagedPdf, EveryCutIsRefusedAsEndingEarlyOrOpensNotedAsDamaged) {
    const std::string files[] = {ReadAll((kData / "pdf" / "two_pages.pdf").string()),
                                 HandPdf(kTwoPdfPages, true)};
    // poppler sets up its shared state (fonts, encodings) when its first document opens and
    // drops it when the last one closes; one document held open keeps every load of the
    // loop from paying for that again.
    const std::unique_ptr<poppler::document> held(
        poppler::document::load_from_raw_data(files[0].data(), static_cast<int>(files[0].size())));
    const std::string endedEarly = PdfError(msg::kReasonEndedEarly);
    for (const std::string& whole : files) {
        ASSERT_GT(whole.size(), 500u);
        const std::size_t endMarker = whole.rfind("%%EOF");
        for (std::size_t n = 0; n < whole.size(); ++n) {
            SCOPED_TRACE("cut to " + std::to_string(n) + " of " + std::to_string(whole.size()) +
                         " bytes");
            const auto* data = reinterpret_cast<const std::uint8_t*>(whole.data());
            const bool startsAsPdf = n >= 5;
            const bool endsAsPdf = n >= endMarker + 5;
            const std::string count = CountOf([&] { return vq::PdfPageCountMemory(data, n); });
            int counted = 0;
            if (count.rfind(PdfError(""), 0) == 0) {
                if (n == 0) {
                    ASSERT_EQ(count, PdfError(msg::kReasonEmptyFile));
                } else {
                    ASSERT_EQ(count, startsAsPdf ? endedEarly : PdfError(msg::kPdfReasonDamaged));
                }
            } else {
                counted = std::stoi(count);
                ASSERT_GE(counted, 1);
            }
            for (int page = 1; page <= 3; ++page) {
                const Opened got = Catch([&](Image& out) {
                    return vq::RenderPdfMemory(data, n, page, vq::kMinPdfDpi, out);
                });
                if (got.error.empty()) {
                    ASSERT_LE(page, counted);
                    ASSERT_EQ(got.damaged, !endsAsPdf);
                    continue;
                }
                if (counted == 0) {
                    ASSERT_EQ(got.error, count);
                } else if (page > counted) {
                    ASSERT_EQ(got.error, endsAsPdf ? NoSuchPage(page, counted)
                                                   : PdfError(EndedEarlyAfter(counted)));
                } else {
                    ASSERT_FALSE(endsAsPdf) << got.error;
                    ASSERT_EQ(got.error, endedEarly);
                }
            }
        }
    }
}

}  // namespace

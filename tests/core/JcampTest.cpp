// The JCAMP-DX export, read back by a reader written from the format's own rules
// (JcampReader.h), and compared with a slow, obvious resampling of the points.
#include "digitise/JcampFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "JcampReader.h"
#include "TestFiles.h"
#include "common/Messages.h"
#include "common/SafeFile.h"

namespace vq {
namespace {

using test::Problems;
using test::ReadJcamp;
using test::Spectrum;

// ---------------------------------------------------------------------------------
// The slow, obvious resampling: the polyline through the points sorted by X, equal X
// averaged, at any X within their span.

double Reference(const std::vector<double>& xs, const std::vector<double>& ys, double X) {
    // Tests JcampText, which turns points and JcampOptions into JCAMP-DX text or throws
    // std::runtime_error with one of the msg texts. It also tests the unit and file-name helpers
    // and WriteJcampFile. Every text produced is read back by ReadJcamp, which must report no
    // problems before any value is compared. Each resampled Y is then checked against Reference, a
    // plain polyline through the points. The last test shows that ReadJcamp notices the faults
    // these comparisons depend on.
    std::map<double, std::pair<double, int>> byX;
    for (std::size_t k = 0; k < xs.size(); ++k) {
        // The map sorts by X and sums the Ys of equal X, so a repeated X is averaged. In the
        // unsorted case, X=1 with 12 and 8 gives 10, and X=3 with 30 and 34 gives 32.
        byX[xs[k]].first += ys[k];
        byX[xs[k]].second += 1;
    }
    std::vector<std::pair<double, double>> knots;
    for (const auto& [x, sum] : byX) knots.emplace_back(x, sum.first / sum.second);
    // Outside the span the end values are held. Within it each knot pair is interpolated linearly,
    // and the map's keys are distinct, so x1-x0 is never zero.
    if (X <= knots.front().first) return knots.front().second;
    for (std::size_t i = 1; i < knots.size(); ++i) {
        if (X <= knots[i].first) {
            const auto [x0, y0] = knots[i - 1];
            const auto [x1, y1] = knots[i];
            return y0 + (X - x0) / (x1 - x0) * (y1 - y0);
        }
    }
    return knots.back().second;
}

// ---------------------------------------------------------------------------------

TEST(Jcamp, FilesReadBackAsTheResampledPoints) {
    struct Case {
        const char* name;
        std::vector<double> xs, ys;
        double step;
        double firstX, lastX;
        long long npoints;
    };
    // Evenly spaced points of f. `with` then fills in the name, the step given to the export and
    // the expected header.
    auto series = [](double x0, double dx, int n, auto f) {
        Case c{};
        for (int k = 0; k < n; ++k) {
            c.xs.push_back(x0 + dx * k);
            c.ys.push_back(f(x0 + dx * k));
        }
        return c;
    };
    auto with = [](Case c, const char* name, double step, double firstX, double lastX, long long n) {
        c.name = name;
        c.step = step;
        c.firstX = firstX;
        c.lastX = lastX;
        c.npoints = n;
        return c;
    };
    const auto transmittance = [](double X) { return 0.6 + 0.35 * std::sin(X / 97.0); };
    const std::vector<Case> cases = {
        // An IR spectrum as a scan reads it, 4000 down to 400: DELTAX negative.
        with(series(4000, -18, 201, transmittance), "falling X, even spacing", 0, 4000, 400, 201),
        with(series(400, 18, 201, transmittance), "rising X, even spacing", 0, 400, 4000, 201),
        // A step that does not divide the span is kept; the grid stops inside it.
        with(series(4000, -18, 201, transmittance), "given step", 7, 4000, 4000 - 7 * 514, 515),
        with(series(0, 0.5, 11, [](double X) { return X * X; }), "given step dividing the span", 0.25,
             0, 5, 21),
        {"uneven spacing: the median gap, rounded to divide the span",
         {0, 1, 2, 3, 10},
         {0, 1, 4, 9, 100},
         0,
         0,
         10,
         11},
        {"unsorted, with repeated X averaged",
         {3, 1, 2, 1, 0, 3},
         {30, 12, 20, 8, 0, 34},
         0,
         0,
         3,
         4},
        {"a table that ends below its start runs downward",
         {5, 2, 9, 1},
         {1, 2, 3, 4},
         0,
         9,
         1,
         4},  // span 8 over the median gap 3: 2.7, rounded to 3 intervals
        {"two points", {2.5, -2.5}, {-1, 1}, 0, 2.5, -2.5, 2},
        {"tiny Y", {0, 1, 2}, {1e-9, -3e-9, 2.5e-9}, 0, 0, 2, 3},
        {"huge Y and X", {1e12, 2e12, 3e12}, {7e15, -1e16, 3}, 0, 1e12, 3e12, 3},
        {"all Y zero", {0, 1, 2}, {0, 0, 0}, 0, 0, 2, 3},
        // A span far from zero in steps a millionth of the values: the check values
        // still tell each point from the next.
        {"narrow span far from zero", {1000, 1000.00001, 1000.00002}, {1, 2, 3}, 0, 1000, 1000.00002, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        JcampOptions o;
        o.title = "chart.png";
        o.step = k.step;
        const std::string text = JcampText(k.xs.data(), k.ys.data(), static_cast<int>(k.xs.size()), o);
        const Spectrum s = ReadJcamp(text);
        // The reader's problems must be empty before anything else is trusted. The full text goes
        // into the message so the fault can be found.
        ASSERT_EQ(Problems(s), "") << text;
        EXPECT_EQ(s.npoints, k.npoints);
        EXPECT_DOUBLE_EQ(s.firstX, k.firstX);
        EXPECT_NEAR(s.lastX, k.lastX, 1e-9 * std::fabs(k.lastX - k.firstX));
        if (k.step > 0) {
            EXPECT_DOUBLE_EQ(std::fabs(s.deltaX), k.step);
        }
        // Each Y read back must lie within one YFACTOR unit of the reference at its X, the size of
        // the rounding to integers.
        for (std::size_t i = 0; i < s.y.size(); ++i)
            ASSERT_LE(std::fabs(s.y[i] - Reference(k.xs, k.ys, s.x[i])), s.yFactor) << "point " << i;
        // Seven significant digits in the integers of the largest Y.
        const double largest = std::fabs(*std::max_element(s.y.begin(), s.y.end(), [](double a, double b) {
            return std::fabs(a) < std::fabs(b);
        }));
        // The largest |Y| divided by YFACTOR must be a seven-digit integer. For example, a largest
        // Y of 0.95 needs a YFACTOR of about 1e-7.
        if (largest > 0) {
            EXPECT_GE(largest / s.yFactor, 1e6 - 0.5);
            EXPECT_LT(largest / s.yFactor, 1e7 + 0.5);
        }
    }
}

TEST(Jcamp, HeaderNamesTheSpectrumAndItsUnits) {
    const std::vector<double> xs{4000, 3000, 2000}, ys{0.5, 0.25, 1};
    struct Case {
        const char* name;
        bool ir;
        std::string xunits, yunits;
        const char* dataType;
        const char* wantX;
        const char* wantY;
    };
    const std::vector<Case> cases = {
        {"IR, automatic units", true, "", "", "INFRARED SPECTRUM", "1/CM", "ARBITRARY UNITS"},
        {"not IR, automatic units", false, "", "", "UNKNOWN", "ARBITRARY UNITS", "ARBITRARY UNITS"},
        {"IR with arbitrary X and absorbance", true, "ARBITRARY UNITS", "ABSORBANCE", "INFRARED SPECTRUM",
         "ARBITRARY UNITS", "ABSORBANCE"},
        {"not IR with 1/CM and transmittance", false, "1/CM", "TRANSMITTANCE", "UNKNOWN", "1/CM",
         "TRANSMITTANCE"},
        {"unknown names are automatic", true, "HZ", "percent", "INFRARED SPECTRUM", "1/CM",
         "ARBITRARY UNITS"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        JcampOptions o;
        o.title = "kbr.jpg";
        o.ir = k.ir;
        o.xunits = k.xunits;
        o.yunits = k.yunits;
        o.origin = JcampOrigin("kbr.jpg");
        // Unit names outside the known set fall back to the automatic ones. OWNER is written but
        // left empty. ORIGIN is built by JcampOrigin from the file name.
        const Spectrum s = ReadJcamp(JcampText(xs.data(), ys.data(), 3, o));
        ASSERT_EQ(Problems(s), "");
        EXPECT_EQ(s.values.at("TITLE"), "kbr.jpg");
        EXPECT_EQ(s.values.at("DATATYPE"), k.dataType);
        EXPECT_EQ(s.values.at("XUNITS"), k.wantX);
        EXPECT_EQ(s.values.at("YUNITS"), k.wantY);
        EXPECT_EQ(s.values.at("ORIGIN"), "Velquor (digitised from kbr.jpg)");
        EXPECT_EQ(s.values.at("OWNER"), "");
    }
}

TEST(Jcamp, FreeTextsStayPrintableAsciiOnLinesOfEighty) {
    struct Case {
        const char* name;
        std::string title;
        std::string written;  // the title as read back, continuation lines joined
    };
    // Each of the five Japanese characters becomes one question mark, so non-ASCII text is
    // replaced character by character, not byte by byte. Blanks break up "##" and "$$" so that no
    // line reads as a label or a comment.
    const std::vector<Case> cases = {
        {"Japanese name: one ? a character", "スペクトル1.jpg", "?????1.jpg"},
        {"a label start and a comment start are broken up", "a##b$$c###.png", "a# #b$ $c# # #.png"},
        {"control characters", "tab\there\nnewline.bmp", "tab?here?newline.bmp"},
        {"long name on continuation lines", std::string(200, 'n') + ".tif", std::string(200, 'n') + ".tif"},
        {"long name of # only", std::string(100, '#'), [] {
             std::string s = "#";
             for (int i = 1; i < 100; ++i) s += " #";
             return s;
         }()},
    };
    const std::vector<double> xs{0, 1}, ys{0, 1};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        JcampOptions o;
        o.title = k.title;
        o.origin = JcampOrigin(k.title);
        const std::string text = JcampText(xs.data(), ys.data(), 2, o);
        const Spectrum s = ReadJcamp(text);
        ASSERT_EQ(Problems(s), "") << text;
        EXPECT_EQ(s.values.at("TITLE"), k.written);
        EXPECT_EQ(s.values.at("ORIGIN"), "Velquor (digitised from " + k.written + ")");
        // A continuation line of a long name that began with "##" would add a label and change
        // this count.
        EXPECT_EQ(s.labels.size(), 18u) << "no line of a name taken for a label";
    }
}

TEST(Jcamp, DataLinesAreFullAndBeginWithTheirX) {
    // 1000 points: many lines, each packed up to 80 characters.
    std::vector<double> xs, ys;
    for (int k = 0; k < 1000; ++k) {
        xs.push_back(400 + 3.6 * k);
        ys.push_back(-0.5 + std::cos(k / 50.0));
    }
    const std::string text = JcampText(xs.data(), ys.data(), 1000, {});
    const Spectrum s = ReadJcamp(text);
    ASSERT_EQ(Problems(s), "");
    // 22 is the length of "##XYDATA=(X++(Y..Y))" plus CR LF, so `from` is the first data line.
    const std::size_t from = text.find("##XYDATA=(X++(Y..Y))\r\n") + 22;
    const std::size_t to = text.find("##END=");
    std::size_t lines = 0;
    for (std::size_t at = from; at < to; ++lines) {
        const std::size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        // Full: the next value (at most 9 characters with its blank) would not fit.
        if (at < to) {
            // Every line but the last must be so full that one more value of up to 9 characters
            // would pass 80.
            EXPECT_GT(line.size() + 9, 80u) << line;
        }
    }
    // 1000 points on at most 142 lines means about seven or more values per line. The text must
    // end with "##END=" and CR LF, which is 8 characters.
    EXPECT_LE(lines, 1000u / 7);
    EXPECT_EQ(text.substr(text.size() - 8), "##END=\r\n");
}

TEST(Jcamp, PointsThatCannotMakeASpectrumAreRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> xs, ys;
        double step;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no points", {}, {}, 0, msg::kJcampTooFewPoints},
        {"one point", {1}, {1}, 0, msg::kJcampTooFewPoints},
        {"every X the same", {2, 2, 2}, {1, 2, 3}, 0, msg::kJcampTooFewPoints},
        {"Y not a number", {0, 1}, {0, nan}, 0, msg::kJcampNotFinite},
        {"X infinite", {0, inf}, {0, 1}, 0, msg::kJcampNotFinite},
        {"span beyond the doubles", {-1e308, 1e308}, {0, 1}, 0, msg::kJcampSpanTooWide},
        {"negative step", {0, 1}, {0, 1}, -0.5, msg::kJcampStepNotPositive},
        {"step not a number", {0, 1}, {0, 1}, nan, msg::kJcampStepNotPositive},
        {"infinite step", {0, 1}, {0, 1}, inf, msg::kJcampStepNotPositive},
        {"step wider than the span", {0, 1}, {0, 1}, 1.5, msg::kJcampStepTooWide},
        {"step giving a million and one points", {0, 1e6}, {0, 1}, 1, msg::kJcampTooManyPoints},
        {"tiny step over a wide span", {400, 4000}, {0, 1}, 1e-9, msg::kJcampTooManyPoints},
        {"points bunched so the median gap is tiny", {0, 1e-9, 2e-9, 1}, {0, 0, 0, 1}, 0,
         msg::kJcampTooManyPoints},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        JcampOptions o;
        o.step = k.step;
        try {
            JcampText(k.xs.data(), k.ys.data(), static_cast<int>(k.xs.size()), o);
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), k.message);
        }
    }
    // A million points is the most, and is written.
    JcampOptions most;
    // A step of 1 from 0 to 999999 gives exactly 1,000,000 points, the most allowed. Over 0 to 1e6
    // the same step gives one more and is refused above.
    most.step = 1;
    const std::vector<double> xs{0, 999999}, ys{1, 2};
    EXPECT_EQ(ReadJcamp(JcampText(xs.data(), ys.data(), 2, most)).npoints, 1000000);
}

TEST(Jcamp, UnitsAndFileNames) {
    EXPECT_EQ(JcampXUnits("", true), "1/CM");
    EXPECT_EQ(JcampXUnits("", false), "ARBITRARY UNITS");
    EXPECT_EQ(JcampXUnits("ARBITRARY UNITS", true), "ARBITRARY UNITS");
    EXPECT_EQ(JcampXUnits("1/cm", false), "ARBITRARY UNITS");
    EXPECT_EQ(JcampYUnits(""), "ARBITRARY UNITS");
    EXPECT_EQ(JcampYUnits("TRANSMITTANCE"), "TRANSMITTANCE");

    struct Case {
        const char* chosen;
        const char* saved;
    };
    // .jdx and .dx are kept in any case. Any other ending gets .jdx appended, and a dot in a
    // folder name is not taken for an extension.
    for (const Case& k : std::vector<Case>{{"/d/kbr", "/d/kbr.jdx"},
                                           {"/d/kbr.jdx", "/d/kbr.jdx"},
                                           {"/d/kbr.JDX", "/d/kbr.JDX"},
                                           {"/d/kbr.dx", "/d/kbr.dx"},
                                           {"/d/kbr.txt", "/d/kbr.jdx"},
                                           {"/d/kbr.jdx.txt", "/d/kbr.jdx.jdx"},
                                           {"/d.v2/kbr", "/d.v2/kbr.jdx"}})
        EXPECT_EQ(JcampFileName(k.chosen), k.saved) << k.chosen;
}

TEST(Jcamp, FileIsReplacedSafelyOrNotAtAll) {
    namespace fs = std::filesystem;
    char name[] = "/tmp/velquor-jcamp-test-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, making a fresh folder for each run.
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string dir = name;
    const std::string path = dir + "/spectrum.jdx";
    const std::vector<double> xs{0, 1, 2}, ys{3, 4, 5};
    const std::string text = JcampText(xs.data(), ys.data(), 3, {});
    test::WriteRaw(path, "old");
    WriteJcampFile(path, text);
    EXPECT_EQ(test::ReadAll(path), text);

    // A read-only file stays as it is, as the CSV export leaves one.
    test::WriteRaw(path, "kept");
    // Made read-only, the file must cause FileReplaceError and keep its old content. A missing
    // folder must give the message with the no-folder reason.
    chmod(path.c_str(), 0444);
    EXPECT_THROW(WriteJcampFile(path, text), FileReplaceError);
    EXPECT_EQ(test::ReadAll(path), "kept");
    try {
        WriteJcampFile(dir + "/no such folder/a.jdx", text);
        ADD_FAILURE() << "no failure";
    } catch (const FileReplaceError& e) {
        EXPECT_EQ(std::string(e.what()),
                  msg::Format(msg::kCannotWrite, dir + "/no such folder/a.jdx",
                              msg::kWriteReasonNoFolder));
    }
    std::error_code ec;
    // Uses the error_code overload, so the cleanup cannot throw.
    fs::remove_all(dir, ec);
}

// The reader is what the tests above trust; it must see the faults it is there for.
TEST(Jcamp, ReaderSeesBrokenFiles) {
    const std::vector<double> xs{0, 1, 2, 3}, ys{0, 1, 4, 9};
    const std::string good = JcampText(xs.data(), ys.data(), 4, {});
    ASSERT_EQ(Problems(ReadJcamp(good)), "");
    auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string t = good;
        const std::size_t at = t.find(from);
        // Checks that the fragment is really in the good text, so a case cannot silently test an
        // unchanged file.
        EXPECT_NE(at, std::string::npos) << from;
        return t.replace(at, from.size(), to);
    };
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"NPOINTS off by one", replaced("##NPOINTS=4", "##NPOINTS=5")},
        {"LASTX off", replaced("##LASTX=3", "##LASTX=4")},
        {"X check value off", replaced("\r\n0 ", "\r\n2000 ")},
        {"FIRSTY not the first Y", replaced("##FIRSTY=0", "##FIRSTY=1")},
        {"MAXY off", replaced("##MAXY=9", "##MAXY=8")},
        {"a long line", replaced("##OWNER=", "##OWNER=" + std::string(80, 'o'))},
        {"bare LF", replaced("##END=\r\n", "##END=\n")},
        {"no END", replaced("##END=\r\n", "")},
        {"TITLE not first", replaced("##TITLE=\r\n", "")},
    };
    for (const Case& k : cases) EXPECT_NE(Problems(ReadJcamp(k.text)), "") << k.name;
}

}  // namespace
}  // namespace vq

// The project file: a document saved whole and read back equal, the keys of later versions
// kept, every refusal worded, and templates.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "common/Messages.h"
#include "common/Sha256.h"
#include "document/PictureFile.h"
#include "document/Project.h"
#include "document/ProjectArchive.h"
#include "imaging/Paint.h"

namespace vq {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using Entries = std::vector<ArchiveEntry>;

// ---- A project with something in every field.

const std::string kSourceEntry = "source/スペクトル 1.png";

struct Saved {
    Document doc;
    std::shared_ptr<const std::string> source;
    Image corrected;
};

CorrectionStep StepOf(CorrectionStep::Kind kind) {
    CorrectionStep step;
    step.kind = kind;
    return step;
}

Saved FullProject() {
    using K = CorrectionStep::Kind;
    Saved s;
    s.source = std::make_shared<const std::string>(PngBytes(vq::test::Speckled(11, 7, 1)));
    s.corrected = vq::test::Speckled(13, 9, 2);
    Document& d = s.doc;
    d.source = PictureSource{"/data/scans/スペクトル 1.png", 3, 150, Sha256Hex(*s.source), 11, 7};

    CorrectionStep rotate = StepOf(K::Rotate), unturned = StepOf(K::Rotate);
    rotate.angle = 0.1;
    unturned.angle = -0.0;
    CorrectionStep level = StepOf(K::Level);
    level.x1 = 2;
    level.y1 = 3;
    level.x2 = 40;
    level.y2 = -5;
    CorrectionStep binarise = StepOf(K::Binarise);
    binarise.threshold = 255;
    CorrectionStep paint = StepOf(K::Paint);
    paint.strokes = {{3, 2, 2, 0x0000FF}, {-4, 600, kMaxDiscRadius, 0x123456}, {0, 0, 1, 0xABCDEF}};
    d.corrections = {rotate, unturned, level, StepOf(K::Median), StepOf(K::Grey), binarise, paint};

    d.region = Corners{55, 38, 5, -2};
    d.calibration = Calibration{"4000", "2000", "400", "0.1", "1e2", true, 30, true, true};
    d.knownPoints = {{true, 12.5, 40, "4000"}, {false, -3, 1e-300, "１ (全角)"}, {true, 0, 0, ""}};

    Curve& c = d.curve();
    c.name = "試料 A";
    c.settings = CurveSettings{0x0A0B0C, 300, kMaxDivisions, -1, 1};
    c.points = {{0.1, 1 / 3.0, 5.5, 7.25, PointOrigin::Scanned},
                {1e-300, -0.0, 6, 8, PointOrigin::Moved},
                {-2.5e300, 5e-324, 7, 9.5, PointOrigin::Added},
                {4000, 123456789.125, 8.5, -10, PointOrigin::Typed}};
    c.scanned = true;
    c.beforeCorrection = true;
    AxisLayout layout;
    layout.region = ScanRegion{5, 55, -2, 38};
    layout.axes = AxisValues{1 / 3.0, -0.0, 1e-300, 0.1, true, false};
    layout.twoPiece = true;
    layout.middle = -7;
    layout.split = 30;
    c.scannedWith = layout;

    Curve second;
    second.settings = CurveSettings{0xFFFFFF, 0, kMinDivisions, 2, 0};
    // Every flag of the first layout the other way.
    layout.axes = AxisValues{1, 1e6, -1e-3, 1e3, false, true};
    layout.twoPiece = false;
    second.scannedWith = layout;
    d.curves.push_back(second);
    return s;
}

// ---- Comparisons: doubles by their bits, so -0.0 and the last digit count.

void ExpectSame(double got, double want, const std::string& what) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
        << what << ": " << got << " for " << want;
}

void ExpectSameSteps(const std::vector<CorrectionStep>& got,
                     const std::vector<CorrectionStep>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE("step " + std::to_string(k));
        const CorrectionStep &g = got[k], &w = want[k];
        EXPECT_EQ(g.kind, w.kind);
        ExpectSame(g.angle, w.angle, "angle");
        EXPECT_EQ((std::vector<int>{g.x1, g.y1, g.x2, g.y2}),
                  (std::vector<int>{w.x1, w.y1, w.x2, w.y2}));
        EXPECT_EQ(g.threshold, w.threshold);
        ASSERT_EQ(g.strokes.size(), w.strokes.size());
        for (std::size_t i = 0; i < g.strokes.size(); ++i) {
            const PaintStroke &a = g.strokes[i], &b = w.strokes[i];
            EXPECT_EQ((std::vector<long long>{a.x, a.y, a.radius, a.colour}),
                      (std::vector<long long>{b.x, b.y, b.radius, b.colour}))
                << "stroke " << i;
        }
    }
}

void ExpectSameLayout(const AxisLayout& g, const AxisLayout& w) {
    EXPECT_EQ((std::vector<int>{g.region.xmin, g.region.xmax, g.region.ymin, g.region.ymax}),
              (std::vector<int>{w.region.xmin, w.region.xmax, w.region.ymin, w.region.ymax}));
    ExpectSame(g.axes.left, w.axes.left, "left");
    ExpectSame(g.axes.right, w.axes.right, "right");
    ExpectSame(g.axes.bottom, w.axes.bottom, "bottom");
    ExpectSame(g.axes.top, w.axes.top, "top");
    EXPECT_EQ(g.axes.xlog, w.axes.xlog);
    EXPECT_EQ(g.axes.ylog, w.axes.ylog);
    EXPECT_EQ(g.twoPiece, w.twoPiece);
    EXPECT_EQ(g.middle, w.middle);
    EXPECT_EQ(g.split, w.split);
}

void ExpectSameDocument(const Document& got, const Document& want) {
    EXPECT_EQ(got.source.path, want.source.path);
    EXPECT_EQ(got.source.page, want.source.page);
    EXPECT_EQ(got.source.dpi, want.source.dpi);
    EXPECT_EQ(got.source.sha256, want.source.sha256);
    EXPECT_EQ(got.source.width, want.source.width);
    EXPECT_EQ(got.source.height, want.source.height);
    ExpectSameSteps(got.corrections, want.corrections);
    EXPECT_EQ(got.region, want.region);
    EXPECT_EQ(got.calibration, want.calibration);
    EXPECT_EQ(got.knownPoints, want.knownPoints);
    ASSERT_EQ(got.curves.size(), want.curves.size());
    for (std::size_t k = 0; k < got.curves.size(); ++k) {
        SCOPED_TRACE("curve " + std::to_string(k));
        const Curve &g = got.curves[k], &w = want.curves[k];
        EXPECT_EQ(g.name, w.name);
        EXPECT_EQ(g.settings, w.settings);
        EXPECT_EQ(g.scanned, w.scanned);
        EXPECT_EQ(g.beforeCorrection, w.beforeCorrection);
        ASSERT_EQ(g.points.size(), w.points.size());
        for (std::size_t i = 0; i < g.points.size(); ++i) {
            SCOPED_TRACE("point " + std::to_string(i));
            ExpectSame(g.points[i].X, w.points[i].X, "X");
            ExpectSame(g.points[i].Y, w.points[i].Y, "Y");
            ExpectSame(g.points[i].x, w.points[i].x, "x");
            ExpectSame(g.points[i].y, w.points[i].y, "y");
            EXPECT_EQ(g.points[i].origin, w.points[i].origin);
            EXPECT_EQ(g.points[i].selected, w.points[i].selected);
        }
        ASSERT_EQ(g.scannedWith.has_value(), w.scannedWith.has_value());
        if (g.scannedWith) ExpectSameLayout(*g.scannedWith, *w.scannedWith);
    }
}

void ExpectSamePicture(const Image& got, const Image& want) {
    EXPECT_EQ(got.width(), want.width());
    EXPECT_EQ(got.height(), want.height());
    EXPECT_TRUE(got.samePixels(want));
}

const ArchiveEntry& EntryOf(const Entries& entries, const std::string& name) {
    for (const ArchiveEntry& e : entries)
        if (e.name == name) return e;
    throw std::runtime_error("no entry " + name);
}
ArchiveEntry& EntryOf(Entries& entries, const std::string& name) {
    return const_cast<ArchiveEntry&>(EntryOf(static_cast<const Entries&>(entries), name));
}

json ProjectJsonOf(const std::string& archive) {
    return json::parse(EntryOf(ReadArchiveMemory(archive, "p.vqp").entries, "project.json").bytes);
}

class ProjectFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/velquor-project-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string at(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

// ---- Round trips.

TEST(Project, ADocumentReadsBackEqualWithItsPictures) {
    const Saved s = FullProject();
    const std::string bytes = ProjectBytes("p.vqp", s.doc, s.source, s.corrected);
    const Project p = ReadProjectMemory(bytes, "p.vqp");

    ExpectSameDocument(p.document, s.doc);
    ExpectSamePicture(p.corrected, s.corrected);
    ASSERT_TRUE(p.sourceBytes);
    EXPECT_TRUE(*p.sourceBytes == *s.source);
    EXPECT_TRUE(p.warnings.empty());

    const Entries written = ReadArchiveMemory(bytes, "p.vqp").entries;
    EXPECT_TRUE(EntryOf(written, kSourceEntry).bytes == *s.source);
    const json j = ProjectJsonOf(bytes);
    EXPECT_EQ(j["source"]["entry"], kSourceEntry);
    EXPECT_EQ(j["corrected"]["width"], 13);

    // Saved again as it was read, the project holds the same entries.
    const Entries again =
        ReadArchiveMemory(ProjectBytes("p.vqp", p.document, p.sourceBytes, p.corrected), "p.vqp")
            .entries;
    ASSERT_EQ(again.size(), written.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].name, written[i].name);
        EXPECT_TRUE(again[i].bytes == written[i].bytes) << again[i].name;
    }
}

TEST_F(ProjectFiles, ADocumentWrittenToAFileReadsBackEqual) {
    const Saved s = FullProject();
    WriteProject(at("p.vqp"), s.doc, s.source, s.corrected);
    const Project p = ReadProject(at("p.vqp"));
    ExpectSameDocument(p.document, s.doc);
    ExpectSamePicture(p.corrected, s.corrected);
    ASSERT_TRUE(p.sourceBytes);
    EXPECT_TRUE(*p.sourceBytes == *s.source);
    EXPECT_TRUE(p.warnings.empty());
}

TEST(Project, TheSourceIsStoredUnderItsNameOrAPlainOne) {
    struct Case {
        const char* name;
        std::string path;
        std::string entry;
    };
    const std::vector<Case> cases = {
        {"a file in a folder", "/data/scans/chart.PNG", "source/chart.PNG"},
        {"a file without a folder", "chart 2.png", "source/chart 2.png"},
        {"a pasted picture", "", "source/clipboard.png"},
        {"a name that cannot be an entry's", "/data/back\\slash.png", "source/picture.png"},
        {"a control character", "/data/tab\there.png", "source/picture.png"},
    };
    Saved s = FullProject();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        s.doc.source.path = k.path;
        const std::string bytes = ProjectBytes("p.vqp", s.doc, s.source, s.corrected);
        EXPECT_EQ(ProjectJsonOf(bytes)["source"]["entry"], k.entry);
        const Project p = ReadProjectMemory(bytes, "p.vqp");
        EXPECT_EQ(p.document.source.path, k.path);
        EXPECT_TRUE(*p.sourceBytes == *s.source);
        EXPECT_TRUE(p.warnings.empty());
    }
}

TEST(Project, KeysALaterVersionWroteAreWrittenBack) {
    const Saved s = FullProject();
    Entries entries =
        ReadArchiveMemory(ProjectBytes("p.vqp", s.doc, s.source, s.corrected), "p.vqp").entries;
    ArchiveEntry& text = EntryOf(entries, "project.json");
    json later = json::parse(text.bytes);
    json nested = "leaf";
    for (int i = 0; i < 100; ++i) nested = json::array({nested, i});
    // Brackets within a text nest nothing, an escaped quote ends no text.
    const std::string brackets = std::string(300, '[') + "\\\"" + std::string(300, '{');
    later["annotations"] = {{"arrows", {1, 2, 3}}, {"note", brackets}, {"nested", nested}};
    later["source"]["colourProfile"] = "sRGB";
    later["calibration"]["units"] = {{"x", "cm-1"}, {"y", "%T"}};
    later["region"]["snapped"] = true;
    text.bytes = later.dump();

    Project p = ReadProjectMemory(ArchiveBytes("p.vqp", entries), "p.vqp");
    ExpectSameDocument(p.document, s.doc);
    // What the document changed since is its own.
    p.document.calibration.left = "3999";
    p.document.region.left = 56;
    const json again = ProjectJsonOf(ProjectBytes("p.vqp", p.document, p.sourceBytes, p.corrected));

    EXPECT_EQ(again["annotations"], later["annotations"]);
    EXPECT_EQ(again["source"]["colourProfile"], "sRGB");
    EXPECT_EQ(again["calibration"]["units"], later["calibration"]["units"]);
    EXPECT_EQ(again["region"]["snapped"], true);
    EXPECT_EQ(again["calibration"]["left"], "3999");
    EXPECT_EQ(again["calibration"]["right"], "400");
    EXPECT_EQ(again["region"]["left"], 56);
    EXPECT_EQ(again["version"], kProjectVersion);
}

// ---- Refusals.

// How a case spoils the good project's archive.
using Spoil = std::function<std::string(Entries)>;

Spoil EditJson(std::function<void(json&)> edit) {
    return [edit](Entries entries) {
        ArchiveEntry& text = EntryOf(entries, "project.json");
        json j = json::parse(text.bytes);
        edit(j);
        text.bytes = j.dump();
        return ArchiveBytes("p.vqp", entries);
    };
}
Spoil JsonText(const std::string& replacement) {
    return [replacement](Entries entries) {
        EntryOf(entries, "project.json").bytes = replacement;
        return ArchiveBytes("p.vqp", entries);
    };
}
Spoil EditEntries(std::function<void(Entries&)> edit) {
    return [edit](Entries entries) {
        edit(entries);
        return ArchiveBytes("p.vqp", entries);
    };
}
Spoil Without(const std::string& name) {
    return EditEntries([name](Entries& entries) {
        std::erase_if(entries, [&](const ArchiveEntry& e) { return e.name == name; });
    });
}

// The message for a project shown as shown.
using Message = std::function<std::string(const std::string& shown)>;

Message Reason(const std::string& reason) {
    return [reason](const std::string& shown) {
        return msg::Format(msg::kProjectError, shown, reason);
    };
}
Message Missing(const std::string& key) {
    return Reason(msg::Format(msg::kProjectReasonMissingKey, key));
}
Message BadValue(const std::string& key) {
    return Reason(msg::Format(msg::kProjectReasonBadValue, key));
}
Message MissingEntry(const std::string& name) {
    return [name](const std::string& shown) {
        return msg::Format(msg::kProjectMissingEntry, shown, name);
    };
}

struct Refused {
    const char* name;
    Spoil spoil;
    Message message;
};

void PrintTo(const Refused& c, std::ostream* out) { *out << c.name; }

// The corrections of FullProject: 0 and 1 rotate, 2 level, 3 median, 4 greyscale,
// 5 binarise, 6 paint.
std::vector<Refused> RefusedCases() {
    const std::string hugeUnsigned = "18446744073709551615";
    return {
        {"project.json not JSON", JsonText("{\"format\": \"velquor-project\", "),
         Reason(msg::kProjectReasonNotJson)},
        {"project.json empty", JsonText(""), Reason(msg::kProjectReasonNotJson)},
        // Nothing this program writes is nested so deep, and writing it back would recurse
        // once a level.
        {"project.json nested beyond reason", EditEntries([](Entries& e) {
             const std::size_t depth = 100000;
             EntryOf(e, "project.json")
                 .bytes.insert(
                     1, "\"deep\": " + std::string(depth, '[') + std::string(depth, ']') + ",");
         }),
         Reason(msg::kProjectReasonNotJson)},
        {"project.json an array", JsonText("[{\"format\": \"velquor-project\"}]"),
         Reason(msg::kProjectReasonNotJson)},
        {"another format", EditJson([](json& j) { j["format"] = "velquor-template"; }),
         BadValue("format")},
        {"no format", EditJson([](json& j) { j.erase("format"); }), Missing("format")},
        {"a version from the future", EditJson([](json& j) { j["version"] = kProjectVersion + 1; }),
         Reason(
             msg::Format(msg::kProjectReasonFutureVersion, kProjectVersion + 1, kProjectVersion))},
        {"version 0", EditJson([](json& j) { j["version"] = 0; }), BadValue("version")},
        {"version as text", EditJson([](json& j) { j["version"] = "1"; }), BadValue("version")},
        {"no calibration", EditJson([](json& j) { j.erase("calibration"); }),
         Missing("calibration")},
        {"no points", EditJson([](json& j) { j["curves"][0].erase("points"); }),
         Missing("curves/0/points")},
        {"no point origin", EditJson([](json& j) { j["curves"][0]["points"][2].erase("origin"); }),
         Missing("curves/0/points/2/origin")},
        {"no middle in the scan's layout",
         EditJson([](json& j) { j["curves"][0]["scannedWith"].erase("middle"); }),
         Missing("curves/0/scannedWith/middle")},
        {"no threshold", EditJson([](json& j) { j["corrections"][5].erase("threshold"); }),
         Missing("corrections/5/threshold")},
        {"source not an object", EditJson([](json& j) { j["source"] = json::array(); }),
         BadValue("source")},
        {"a region corner as text", EditJson([](json& j) { j["region"]["left"] = "55"; }),
         BadValue("region/left")},
        {"a calibration text as a number",
         EditJson([](json& j) { j["calibration"]["left"] = 4000; }), BadValue("calibration/left")},
        {"known point on a third axis",
         EditJson([](json& j) { j["knownPoints"][1]["axis"] = "z"; }),
         BadValue("knownPoints/1/axis")},
        {"known point without its value",
         EditJson([](json& j) { j["knownPoints"][0].erase("value"); }),
         Missing("knownPoints/0/value")},
        {"known points not a list", EditJson([](json& j) { j["knownPoints"] = json::object(); }),
         BadValue("knownPoints")},
        {"IR as a number", EditJson([](json& j) { j["calibration"]["ir"] = 1; }),
         BadValue("calibration/ir")},
        {"a point value as text", EditJson([](json& j) { j["curves"][0]["points"][1]["X"] = "1"; }),
         BadValue("curves/0/points/1/X")},
        {"a point that is no object", EditJson([](json& j) { j["curves"][0]["points"][0] = 5; }),
         BadValue("curves/0/points/0")},
        {"a tolerance with a fraction",
         EditJson([](json& j) { j["curves"][0]["tolerance"] = 77.5; }),
         BadValue("curves/0/tolerance")},
        {"threshold 300", EditJson([](json& j) { j["corrections"][5]["threshold"] = 300; }),
         BadValue("corrections/5/threshold")},
        {"divisions 5001", EditJson([](json& j) { j["curves"][0]["divisions"] = 5001; }),
         BadValue("curves/0/divisions")},
        {"recognition position 3", EditJson([](json& j) { j["curves"][0]["position"] = 3; }),
         BadValue("curves/0/position")},
        {"a kind of correction unknown",
         EditJson([](json& j) { j["corrections"][0]["kind"] = "sharpen"; }),
         BadValue("corrections/0/kind")},
        {"an origin unknown",
         EditJson([](json& j) { j["curves"][0]["points"][0]["origin"] = "guessed"; }),
         BadValue("curves/0/points/0/origin")},
        {"no curves", EditJson([](json& j) { j["curves"] = json::array(); }), BadValue("curves")},
        {"a checksum in capitals", EditJson([](json& j) {
             std::string sum = j["source"]["sha256"];
             for (char& c : sum) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             j["source"]["sha256"] = sum;
         }),
         BadValue("source/sha256")},
        {"colour of five digits", EditJson([](json& j) { j["curves"][0]["colour"] = "#12345"; }),
         BadValue("curves/0/colour")},
        {"colour of signed parts", EditJson([](json& j) { j["curves"][0]["colour"] = "#-1-1-1"; }),
         BadValue("curves/0/colour")},
        {"colour with blanks", EditJson([](json& j) { j["curves"][0]["colour"] = "# 1 2 3"; }),
         BadValue("curves/0/colour")},
        {"colour not hexadecimal",
         EditJson([](json& j) { j["corrections"][6]["strokes"][0][3] = "#FF00GG"; }),
         BadValue("corrections/6/strokes")},
        {"a stroke of radius 0",
         EditJson([](json& j) { j["corrections"][6]["strokes"][1][2] = 0; }),
         BadValue("corrections/6/strokes")},
        {"a stroke beyond the largest radius",
         EditJson([](json& j) { j["corrections"][6]["strokes"][1][2] = kMaxDiscRadius + 1; }),
         BadValue("corrections/6/strokes")},
        {"a stroke's column beyond any integer", EditJson([=](json& j) {
             j["corrections"][6]["strokes"][0][0] = json::parse(hugeUnsigned);
         }),
         BadValue("corrections/6/strokes")},
        {"a levelling line of three numbers", EditJson([](json& j) {
             j["corrections"][2]["line"] = {1, 2, 3};
         }),
         BadValue("corrections/2/line")},
        {"a levelling line beyond any integer",
         EditJson([=](json& j) { j["corrections"][2]["line"][1] = json::parse(hugeUnsigned); }),
         BadValue("corrections/2/line")},
        {"no project.json", Without("project.json"), MissingEntry("project.json")},
        {"no source entry", Without(kSourceEntry), MissingEntry(kSourceEntry)},
        {"source entry named otherwise",
         EditJson([](json& j) { j["source"]["entry"] = "source/other.png"; }),
         MissingEntry("source/other.png")},
        {"no corrected picture", Without("corrected.png"), MissingEntry("corrected.png")},
        {"a source that is text",
         [](Entries entries) {
             ArchiveEntry& source = EntryOf(entries, kSourceEntry);
             source.name = "source/a.png";
             source.bytes = "not a picture\n";
             return EditJson([](json& j) { j["source"]["entry"] = "source/a.png"; })(entries);
         },
         Reason(msg::Format(msg::kProjectReasonSourceNotPicture, "source/a.png"))},
        {"a source of a kind that does not open",
         [](Entries entries) {
             EntryOf(entries, kSourceEntry).name = "source/a.gif";
             return EditJson([](json& j) {
                 j["source"]["path"] = "/data/a.gif";
                 j["source"]["entry"] = "source/a.gif";
             })(entries);
         },
         Reason(msg::Format(msg::kProjectReasonSourceNotPicture, "source/a.gif"))},
        {"a corrected picture that is no PNG",
         EditEntries([](Entries& e) { EntryOf(e, "corrected.png").bytes = "GIF89a and more"; }),
         Reason(std::string("corrected.png: ") +
                msg::Format(msg::kPngError, msg::kPngReasonNotPng))},
        {"a corrected picture of another size", EditEntries([](Entries& e) {
             EntryOf(e, "corrected.png").bytes = PngBytes(vq::test::Speckled(13, 10, 3));
         }),
         Reason(msg::Format(msg::kProjectReasonPictureSize, "corrected.png"))},
        {"a corrected size recorded otherwise", EditJson([](json& j) {
             j["corrected"]["width"] = 9;
             j["corrected"]["height"] = 13;
         }),
         Reason(msg::Format(msg::kProjectReasonPictureSize, "corrected.png"))},
        {"an archive cut short",
         [](Entries entries) {
             std::string bytes = ArchiveBytes("p.vqp", entries);
             bytes.resize(bytes.size() / 2);
             return bytes;
         },
         Reason(msg::kProjectReasonEndedEarly)},
        {"a file of no bytes", [](Entries) { return std::string(); },
         Reason(msg::kProjectReasonEmptyFile)},
    };
}

class RefusedProject : public ProjectFiles, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedProject, IsRefusedWithItsReason) {
    const Saved s = FullProject();
    const Entries good =
        ReadArchiveMemory(ProjectBytes("p.vqp", s.doc, s.source, s.corrected), "p.vqp").entries;
    const std::string bytes = GetParam().spoil(good);
    const std::string shown = "シート 1.vqp";
    try {
        ReadProjectMemory(bytes, shown);
        ADD_FAILURE() << "read from memory";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message(shown));
    }
    test::WriteRaw(at("p.vqp"), bytes);
    try {
        ReadProject(at("p.vqp"));
        ADD_FAILURE() << "read from a file";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message(at("p.vqp")));
    }
}

INSTANTIATE_TEST_SUITE_P(Project, RefusedProject, ::testing::ValuesIn(RefusedCases()),
                         [](const ::testing::TestParamInfo<Refused>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(Project, ASourceChangedSinceOpensWithAWarningAndTheStoredPicture) {
    const Saved s = FullProject();
    Entries entries =
        ReadArchiveMemory(ProjectBytes("p.vqp", s.doc, s.source, s.corrected), "p.vqp").entries;
    const std::string other = PngBytes(vq::test::Speckled(11, 7, 5));
    EntryOf(entries, kSourceEntry).bytes = other;

    const Project p = ReadProjectMemory(ArchiveBytes("p.vqp", entries), "p.vqp");
    EXPECT_EQ(p.warnings,
              std::vector<std::string>{msg::Format(msg::kProjectSourceChanged, kSourceEntry)});
    ExpectSamePicture(p.corrected, s.corrected);
    ExpectSameDocument(p.document, s.doc);
    EXPECT_TRUE(*p.sourceBytes == other);
}

// A project.json past its cap (spaces a valid text could hold) is refused before it is parsed,
// whatever it holds; the cap itself still opens.
TEST(Project, AProjectJsonBeyondItsCapIsRefusedUnread) {
    const Saved s = FullProject();
    Entries entries =
        ReadArchiveMemory(ProjectBytes("p.vqp", s.doc, s.source, s.corrected), "p.vqp").entries;
    ArchiveEntry& text = EntryOf(entries, "project.json");
    text.bytes.resize(kMaxProjectJsonBytes, ' ');
    EXPECT_NO_THROW(ReadProjectMemory(ArchiveBytes("p.vqp", entries), "p.vqp"));
    text.bytes += ' ';
    try {
        ReadProjectMemory(ArchiveBytes("p.vqp", entries), "p.vqp");
        ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(),
                  msg::Format(msg::kProjectError, "p.vqp",
                              msg::Format(msg::kProjectReasonEntryTooLarge, "project.json")));
    }
}

// ---- Writing.

TEST_F(ProjectFiles, WritingRefusesADocumentWithoutSourceBytesOrPicture) {
    Saved s = FullProject();
    s.doc.source.path = "/data/scans/large scan.tif";
    const std::string path = at("p.vqp");
    try {
        WriteProject(path, s.doc, nullptr, s.corrected);
        ADD_FAILURE() << "written without source bytes";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  msg::Format(msg::kCannotWrite, path,
                              msg::Format(msg::kSourceTooLargeForProject, "large scan.tif")));
    }
    try {
        WriteProject(path, s.doc, s.source, Image());
        ADD_FAILURE() << "written without a picture";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), msg::kNoPictureForProject);
    }
    EXPECT_FALSE(fs::exists(path));
}

// ---- Templates.

TEST_F(ProjectFiles, ATemplateIsItsDocumentCheckedWithoutItsPictures) {
    const Saved s = FullProject();
    WriteProject(at("t.vqp"), s.doc, s.source, s.corrected);
    ExpectSameDocument(ReadTemplate(at("t.vqp")), s.doc);

    Entries entries = ReadArchive(at("t.vqp")).entries;
    EntryOf(entries, "corrected.png").bytes = "not looked at";
    EntryOf(entries, kSourceEntry).bytes = "nor this";
    WriteArchive(at("pictures spoilt.vqp"), entries);
    ExpectSameDocument(ReadTemplate(at("pictures spoilt.vqp")), s.doc);

    std::erase_if(entries, [](const ArchiveEntry& e) { return e.name == kSourceEntry; });
    WriteArchive(at("no source.vqp"), entries);
    try {
        ReadTemplate(at("no source.vqp"));
        ADD_FAILURE() << "read without its source";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  msg::Format(msg::kProjectMissingEntry, at("no source.vqp"), kSourceEntry));
    }

    EntryOf(entries, "project.json").bytes = "[]";
    WriteArchive(at("not json.vqp"), entries);
    try {
        ReadTemplate(at("not json.vqp"));
        ADD_FAILURE() << "read without its document";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  msg::Format(msg::kProjectError, at("not json.vqp"), msg::kProjectReasonNotJson));
    }
}

TEST(ProjectTemplate, AppliesOnlyToPicturesOfItsSourcesSize) {
    const Document tmpl = FullProject().doc;  // 11 x 7
    EXPECT_NO_THROW(CheckTemplateSize(tmpl, 11, 7));
    for (const auto& [w, h] : {std::pair{12, 7}, {11, 6}, {7, 11}, {0, 0}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        try {
            CheckTemplateSize(tmpl, w, h);
            ADD_FAILURE() << "applied";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), msg::Format(msg::kTemplateSizeMismatch, 11, 7, w, h));
        }
    }
}

TEST(ProjectTemplate, GivesItsSettingsAndKeepsTheTargetsSourceWithoutPoints) {
    const Document tmpl = FullProject().doc;
    Document doc;
    doc.source = PictureSource{"/data/other.png", 0, 0, std::string(64, 'a'), 11, 7};
    doc.corrections = {StepOf(CorrectionStep::Kind::Grey)};
    doc.region = Corners{1, 1, 3, 3};
    doc.part = Corners{1, 1, 2, 2};
    doc.curve().points = {{1, 2, 3, 4}};
    doc.curve().scanned = true;
    doc.curve().scannedWith = AxisLayout{};
    const PictureSource own = doc.source;

    ApplyTemplate(tmpl, doc);

    ExpectSameSteps(doc.corrections, tmpl.corrections);
    EXPECT_EQ(doc.region, tmpl.region);
    EXPECT_EQ(doc.calibration, tmpl.calibration);
    EXPECT_FALSE(doc.part.HasArea());
    EXPECT_EQ(doc.source.path, own.path);
    EXPECT_EQ(doc.source.sha256, own.sha256);
    ASSERT_EQ(doc.curves.size(), tmpl.curves.size());
    for (std::size_t k = 0; k < doc.curves.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(doc.curves[k].name, tmpl.curves[k].name);
        EXPECT_EQ(doc.curves[k].settings, tmpl.curves[k].settings);
        EXPECT_TRUE(doc.curves[k].points.empty());
        EXPECT_FALSE(doc.curves[k].scanned);
        EXPECT_FALSE(doc.curves[k].beforeCorrection);
        EXPECT_FALSE(doc.curves[k].scannedWith);
    }
}

}  // namespace
}  // namespace vq

// Writes the seeds of fuzz_project into the folder given (tests/data/fuzz/fuzz_project):
// small projects of a 4 x 3 picture made by the program's own writer, and damaged ones made
// from them by changing project.json or the entries and packing the archive again, so that
// every damage reaches the project reader rather than the container's checksums.
//
//   cmake --build build-fuzz --target make_project_seeds
//   build-fuzz/make_project_seeds tests/data/fuzz/fuzz_project
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/Sha256.h"
#include "document/PictureFile.h"
#include "document/Project.h"
#include "document/ProjectArchive.h"

namespace {

using nlohmann::json;
using vq::ArchiveEntry;

vq::Image Picture() {
    vq::Image img(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* p = img.row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(60 * x);
            p[1] = static_cast<std::uint8_t>(100 * y);
            p[2] = static_cast<std::uint8_t>(255 - 20 * (x + y));
        }
    return img;
}

vq::Curve MakeCurve(const std::string& name, std::uint32_t colour) {
    vq::Curve c;
    c.name = name;
    c.settings = vq::CurveSettings{colour, 40, 100, 1, 0};
    return c;
}

// A picture opened from a PNG file, with nothing done to it yet.
vq::Document Plain(const std::string& sourceBytes) {
    vq::Document d;
    d.source.path = "/home/user/scans/ir 1.png";
    d.source.sha256 = vq::Sha256Hex(sourceBytes);
    d.source.width = 4;
    d.source.height = 3;
    d.region = vq::Corners{0, 0, 4, 3};
    d.calibration = vq::Calibration{"4000", "2000", "400", "0", "100", false, 0, false, false};
    d.curves = {MakeCurve("", 0x000000)};
    return d;
}

// Every kind of correction, two curves with points of every origin, one of them scanned
// with a two-piece layout, and keys of a later version that must survive a save.
vq::Document Full(const std::string& sourceBytes) {
    vq::Document d = Plain(sourceBytes);
    using K = vq::CorrectionStep::Kind;
    vq::CorrectionStep rotate{K::Rotate, 0.0125, 0, 0, 0, 0, 0, {}};
    vq::CorrectionStep level{K::Level, 0, 0, 2, 3, 1, 0, {}};
    vq::CorrectionStep median{K::Median, 0, 0, 0, 0, 0, 0, {}};
    vq::CorrectionStep grey{K::Grey, 0, 0, 0, 0, 0, 0, {}};
    vq::CorrectionStep binarise{K::Binarise, 0, 0, 0, 0, 0, 128, {}};
    vq::CorrectionStep paint{K::Paint, 0, 0, 0,
                             0,        0, 0, {{1, 1, 1, 0xFFFFFF}, {-2, 5, 3, 0x1020A0}}};
    d.corrections = {rotate, level, median, grey, binarise, paint};
    d.region = vq::Corners{3, 2, 0, 0};
    d.calibration = vq::Calibration{"4000", "2000", "400", "0.5", "100", true, 2, false, true};
    vq::Curve a = MakeCurve("sample", 0x0000FF);
    a.scanned = true;
    a.points = {{4000, 50, 0.5, 1.25, vq::PointOrigin::Scanned, false},
                {3000, 75.5, 1, 2, vq::PointOrigin::Moved, false},
                {1500, 1e-300, 2.5, 0, vq::PointOrigin::Added, false},
                {400, -0.0, 3, 2.75, vq::PointOrigin::Typed, false}};
    vq::AxisLayout layout;
    layout.region = vq::ScanRegion{0, 3, 0, 2};
    layout.axes = vq::AxisValues{4000, 400, 0.5, 100, false, true};
    layout.twoPiece = true;
    layout.middle = 2000;
    layout.split = 2;
    a.scannedWith = layout;
    vq::Curve b = MakeCurve("reference", 0xA0B0C0);
    b.beforeCorrection = true;
    b.settings.method = 1;
    b.settings.position = -1;
    d.curves = {a, b};
    d.keptJson = R"({"laterKey": {"list": [1, 2, {"x": null}], "text": "kept"},
                     "source": {"laterSourceKey": true}, "version": 1})";
    return d;
}

void Write(const std::string& folder, const std::string& name, const std::string& bytes) {
    std::ofstream f(folder + "/" + name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + name);
    std::printf("%6zu %s\n", bytes.size(), name.c_str());
}

// The entries of a project, to be damaged and packed again.
std::vector<ArchiveEntry> Entries(const std::string& bytes) {
    return vq::ReadArchiveMemory(bytes, "seed").entries;
}

ArchiveEntry& Find(std::vector<ArchiveEntry>& entries, const std::string& name) {
    for (ArchiveEntry& e : entries)
        if (e.name == name) return e;
    throw std::runtime_error("no entry " + name);
}

// The project with its project.json changed.
std::string EditJson(const std::string& bytes, const std::function<void(json&)>& edit) {
    std::vector<ArchiveEntry> entries = Entries(bytes);
    ArchiveEntry& e = Find(entries, vq::kProjectJsonEntry);
    json j = json::parse(e.bytes);
    edit(j);
    e.bytes = j.dump();
    return vq::ArchiveBytes("seed", entries);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_project_seeds FOLDER\n");
        return 2;
    }
    const std::string out = argv[1];
    const vq::Image picture = Picture();
    const auto png = std::make_shared<const std::string>(vq::PngBytes(picture));

    const std::string plain = vq::ProjectBytes("seed", Plain(*png), png, picture);
    const std::string full = vq::ProjectBytes("seed", Full(*png), png, picture);
    Write(out, "valid_plain.vqp", plain);
    Write(out, "valid_every_field.vqp", full);

    // A pasted picture: its PNG stands for the file.
    vq::Document pasted = Plain(*png);
    pasted.source.path.clear();
    Write(out, "valid_pasted.vqp", vq::ProjectBytes("seed", pasted, png, picture));

    // A BMP source (deflated in the archive) whose bytes no longer match the checksum:
    // opens with a warning.
    vq::Document bmp = Plain(*png);
    bmp.source.path = "C:/scans/chart.BMP";
    const auto bmpBytes =
        std::make_shared<const std::string>(std::string("BM") + std::string(60, '\0'));
    Write(out, "valid_bmp_source_changed.vqp", vq::ProjectBytes("seed", bmp, bmpBytes, picture));

    // Refusals, each of one thing.
    Write(out, "future_version.vqp", EditJson(plain, [](json& j) { j["version"] = 2; }));
    Write(out, "not_json.vqp", [&] {
        std::vector<ArchiveEntry> e = Entries(plain);
        Find(e, vq::kProjectJsonEntry).bytes = "{\"format\": \"velquor-project\", \"version\": 1,";
        return vq::ArchiveBytes("seed", e);
    }());
    Write(out, "missing_corrected.vqp", [&] {
        std::vector<ArchiveEntry> e = Entries(plain);
        e.pop_back();
        return vq::ArchiveBytes("seed", e);
    }());
    Write(out, "source_not_a_picture.vqp", [&] {
        std::vector<ArchiveEntry> e = Entries(plain);
        Find(e, "source/ir 1.png").bytes = "GIF89a";
        return vq::ArchiveBytes("seed", e);
    }());
    Write(out, "corrected_size_differs.vqp",
          EditJson(plain, [](json& j) { j["corrected"]["width"] = 5; }));
    Write(out, "tolerance_out_of_range.vqp",
          EditJson(full, [](json& j) { j["curves"][1]["tolerance"] = 301; }));
    Write(out, "stroke_without_colour.vqp",
          EditJson(full, [](json& j) { j["corrections"][5]["strokes"][0].erase(3); }));

    // Values the reader once took for what they were not.
    Write(out, "colour_with_signs.vqp",
          EditJson(plain, [](json& j) { j["curves"][0]["colour"] = "#-1-1-1"; }));
    Write(out, "colour_with_spaces.vqp",
          EditJson(plain, [](json& j) { j["curves"][0]["colour"] = "# 1 2 3"; }));
    Write(out, "level_line_past_64_bits.vqp", EditJson(full, [](json& j) {
              j["corrections"][1]["line"][0] = 18446744073709551611ull;
          }));
    Write(out, "stroke_past_64_bits.vqp", EditJson(full, [](json& j) {
              j["corrections"][5]["strokes"][1][1] = 18446744073709551615ull;
          }));
    // A source path whose name is no picture: saved again, the source would be stored
    // under that name, and the project would no longer open.
    Write(out, "source_path_not_a_picture.vqp",
          EditJson(plain, [](json& j) { j["source"]["path"] = "/home/user/notes.txt"; }));
    // The source stored as corrected.png itself.
    Write(out, "source_entry_is_corrected.vqp", [&] {
        std::vector<ArchiveEntry> e = Entries(plain);
        ArchiveEntry& j = Find(e, vq::kProjectJsonEntry);
        json doc = json::parse(j.bytes);
        doc["source"]["entry"] = vq::kCorrectedEntry;
        j.bytes = doc.dump();
        e.erase(e.begin() + 1);
        return vq::ArchiveBytes("seed", e);
    }());
    // A key of a later version nested 100,000 deep: reading it is linear, but writing it
    // out again recursed once per level.
    Write(out, "deep_unknown_key.vqp", [&] {
        std::vector<ArchiveEntry> e = Entries(plain);
        std::string& text = Find(e, vq::kProjectJsonEntry).bytes;
        const std::size_t close = text.rfind('}');
        text = text.substr(0, close) + ",\"laterKey\":" + std::string(100000, '[') +
               std::string(100000, ']') + "}";
        return vq::ArchiveBytes("seed", e);
    }());
    return 0;
}

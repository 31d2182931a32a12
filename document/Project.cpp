/*
 * Saves and opens project archives holding project.json, the source picture and the corrected
 * picture as PNG. To save, ProjectJson turns a Document into JSON, laid over the JSON the project
 * was read from so keys this version does not know survive. ProjectBytes then packs the three
 * entries and WriteProjectFile writes them. To open, ParseProjectJson checks every value through
 * JsonReader, whose refusals name the slash path of the bad key. FromContents then checks the
 * source's leading bytes, hashes it on a second thread while corrected.png decodes, and compares
 * sizes and checksum. Templates reuse the same parse but pass on only corrections, region,
 * calibration and curve settings.
 */
#include "document/Project.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>
#include <utility>

#include "common/Messages.h"
#include "common/SafeFile.h"
#include "common/Sha256.h"
#include "document/PictureIo.h"
#include "document/ProjectArchive.h"
#include "imaging/Paint.h"

namespace vq {

using nlohmann::json;

namespace {

// ---------------------------------------------------------------- names and kinds

const char* const kKindNames[] = {"rotate", "level", "median", "greyscale", "binarise", "paint"};
// Both name tables are indexed by enum value when written, and Kind returns the index of the
// matching name when read, so each table's order must follow its enum and must not change without
// breaking saved files.
const char* const kOriginNames[] = {"scanned", "moved", "added", "typed"};

// Two hex digits per channel, upper case: red 255, green 128, blue 0 gives "#FF8000". Seven
// characters plus the terminator fill the eight bytes. Colour reads either case back.
std::string ColourText(std::uint32_t c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", ColourRed(c), ColourGreen(c), ColourBlue(c));
    return text;
}

// The PNG, JPEG and PDF a source usually is are compressed already.
ArchiveMethod MethodFor(const std::string& name) {
    // Only names of PNG or JPEG kind are stored as they are; every other kind goes through
    // Deflate.
    const PictureKind kind = PictureKindOf(name);
    return kind == PictureKind::Png || kind == PictureKind::Jpeg ? ArchiveMethod::Store
                                                                 : ArchiveMethod::Deflate;
}

// Whether bytes begin as a picture of the kind the name says.
bool LooksLike(PictureKind kind, std::string_view b) {
    // substr clamps at the end of b, so bytes shorter than the magic simply fail to match.
    auto starts = [&b](std::string_view magic) { return b.substr(0, magic.size()) == magic; };
    switch (kind) {
        case PictureKind::Jpeg:
            return starts("\xFF\xD8\xFF");
        case PictureKind::Png:
            return starts("\x89PNG\r\n\x1A\n");
        case PictureKind::Bmp:
            return starts("BM");
        case PictureKind::Tiff:
            // Little- and big-endian headers for both the 42 and the 43 (BigTIFF) forms. The
            // explicit length is needed because each literal holds a NUL byte, which would end a
            // plain C string early.
            return starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)) ||
                   starts(std::string_view("II+\0", 4)) || starts(std::string_view("MM\0+", 4));
        case PictureKind::Pdf:
            // The PDF marker need not open the file; any occurrence within the first 1024 bytes is
            // accepted.
            return b.substr(0, 1024).find("%PDF-") != std::string_view::npos;
        case PictureKind::Unknown:
            return false;
    }
    // Reached only by a kind value outside the listed cases.
    return false;
}

// The entry the source is stored under: its file name, or a plain one where the name
// cannot be an entry's.
std::string SourceEntry(const PictureSource& source) {
    // A source with no name, as from the clipboard, takes the clipboard picture name, so the entry
    // always has a file part.
    std::string name = source.Name();
    if (name.empty()) name = msg::kClipboardPictureName;
    std::string entry = "source/" + name;
    // The entry is used as named when the archive accepts it. Otherwise the name is replaced by
    // "picture" keeping the extension, so the kind PictureKindOf sees is unchanged.
    if (ArchiveNameProblem(entry).empty()) return entry;
    const std::string ext = ExtensionWithoutDot(name);
    // An extension holding '/' is dropped rather than let it add a directory level, giving plain
    // "source/picture".
    return "source/picture" + (ext.empty() || ext.find('/') != std::string::npos ? "" : "." + ext);
}

// ---------------------------------------------------------------- writing

json CornersJson(const Corners& c) {
    return json{{"left", c.left}, {"top", c.top}, {"right", c.right}, {"bottom", c.bottom}};
}

// The axis values lie at the top level beside "region", not under an "axes" object; ReadLayout
// reads exactly these keys.
json LayoutJson(const AxisLayout& l) {
    return json{{"region",
                 {{"xmin", l.region.xmin},
                  {"xmax", l.region.xmax},
                  {"ymin", l.region.ymin},
                  {"ymax", l.region.ymax}}},
                {"left", l.axes.left},
                {"right", l.axes.right},
                {"bottom", l.axes.bottom},
                {"top", l.axes.top},
                {"xlog", l.axes.xlog},
                {"ylog", l.axes.ylog},
                {"twoPiece", l.twoPiece},
                {"middle", l.middle},
                {"split", l.split}};
}

json StepJson(const CorrectionStep& s) {
    // The kind is written by name for every step. Only Rotate, Level, Binarise and Paint carry
    // further values.
    json j{{"kind", kKindNames[static_cast<int>(s.kind)]}};
    switch (s.kind) {
        case CorrectionStep::Kind::Rotate:
            j["angle"] = s.angle;
            break;
        case CorrectionStep::Kind::Level:
            // The levelling line is a four-element array [x1, y1, x2, y2]; ReadStep demands
            // exactly four whole numbers.
            j["line"] = {s.x1, s.y1, s.x2, s.y2};
            break;
        case CorrectionStep::Kind::Binarise:
            j["threshold"] = s.threshold;
            break;
        case CorrectionStep::Kind::Paint: {
            json strokes = json::array();
            for (const PaintStroke& p : s.strokes)
                strokes.push_back({p.x, p.y, p.radius, ColourText(p.colour)});
            j["strokes"] = std::move(strokes);
            break;
        }
        // Median and greyscale steps have nothing beyond their kind.
        default:
            break;
    }
    return j;
}

json CurveJson(const Curve& c) {
    json points = json::array();
    for (const CurvePoint& p : c.points)
        points.push_back({{"X", p.X},
                          {"Y", p.Y},
                          {"x", p.x},
                          {"y", p.y},
                          {"origin", kOriginNames[static_cast<int>(p.origin)]}});
    json j{{"name", c.name},
           {"colour", ColourText(c.settings.colour)},
           {"tolerance", c.settings.tolerance},
           {"divisions", c.settings.divisions},
           {"position", c.settings.position},
           {"method", c.settings.method},
           {"scanned", c.scanned},
           {"beforeCorrection", c.beforeCorrection},
           {"points", std::move(points)}};
    // Written only when the curve has a layout; the reader treats an absent key as none.
    if (c.scannedWith) j["scannedWith"] = LayoutJson(*c.scannedWith);
    return j;
}

// ---------------------------------------------------------------- reading

// Reads project.json with every refusal worded as the open command words it.
class JsonReader {
  public:
    // Holds the shown name by reference, so the reader must not outlive the string it was given.
    explicit JsonReader(const std::string& shown) : shown_(shown) {}

    // Every refusal of the file goes through here as a runtime_error naming the shown file and the
    // reason.
    [[noreturn]] void Fail(const std::string& reason) const {
        throw std::runtime_error(msg::Format(msg::kProjectError, shown_, reason));
    }
    // For a value of the wrong type or range; path is a slash path such as "curves/2/tolerance".
    [[noreturn]] void Bad(const std::string& path) const {
        Fail(msg::Format(msg::kProjectReasonBadValue, path));
    }

    // A parent that is not an object is reported at the parent's own path; a missing key at the
    // full path to the key.
    const json& Need(const json& obj, const char* key, const std::string& at) const {
        const std::string path = at.empty() ? key : at + "/" + key;
        if (!obj.is_object()) Bad(at);
        const auto it = obj.find(key);
        if (it == obj.end()) Fail(msg::Format(msg::kProjectReasonMissingKey, path));
        return *it;
    }
    // get<long long> on an unsigned value above LLONG_MAX would wrap, so any unsigned value over
    // max becomes max + 1 and fails the range check. Example: 18446744073709551615 with max 255
    // becomes 256 and is refused.
    long long Integer(const json& obj, const char* key, const std::string& at, long long min,
                      long long max) const {
        const json& v = Need(obj, key, at);
        if (!v.is_number_integer()) Bad(Path(at, key));
        const long long n = v.is_number_unsigned() && v.get<unsigned long long>() >
                                                          static_cast<unsigned long long>(max)
                                ? max + 1
                                : v.get<long long>();
        if (n < min || n > max) Bad(Path(at, key));
        return n;
    }
    // The cast keeps the value, because the bounds are ints and Integer has already checked
    // against them.
    int Int(const json& obj, const char* key, const std::string& at, int min, int max) const {
        return static_cast<int>(Integer(obj, key, at, min, max));
    }
    // Integers pass as well as reals; a non-finite value is refused.
    double Real(const json& obj, const char* key, const std::string& at) const {
        const json& v = Need(obj, key, at);
        if (!v.is_number() || !std::isfinite(v.get<double>())) Bad(Path(at, key));
        return v.get<double>();
    }
    bool Flag(const json& obj, const char* key, const std::string& at) const {
        const json& v = Need(obj, key, at);
        if (!v.is_boolean()) Bad(Path(at, key));
        return v.get<bool>();
    }
    std::string Text(const json& obj, const char* key, const std::string& at) const {
        const json& v = Need(obj, key, at);
        if (!v.is_string()) Bad(Path(at, key));
        return v.get<std::string>();
    }
    std::uint32_t Colour(const json& v, const std::string& path) const {
        if (!v.is_string()) Bad(path);
        const std::string& t = v.get_ref<const std::string&>();
        // sscanf's %x alone would also take a sign or blanks ("#-1-1-1", "# 1 2 3").
        unsigned r, g, b;
        // Length, '#' and six hex digits are checked before sscanf, which then reads three pairs.
        // Example: "#1a2B3c" gives red 26, green 43, blue 60.
        if (t.size() != 7 || t[0] != '#' ||
            t.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos ||
            std::sscanf(t.c_str(), "#%2x%2x%2x", &r, &g, &b) != 3)
            Bad(path);
        return MakeColour(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
    }
    // Returns the position of the text among names; text matching none is a bad value. Bad never
    // returns, so the end of the function is not reached.
    int Kind(const json& obj, const char* key, const std::string& at, const char* const* names,
             int count) const {
        const std::string name = Text(obj, key, at);
        for (int i = 0; i < count; ++i)
            if (name == names[i]) return i;
        Bad(Path(at, key));
    }
    // Only an upper bound is checked; an empty array passes, and callers needing a size check it
    // themselves.
    const json& Array(const json& obj, const char* key, const std::string& at,
                      std::size_t max) const {
        const json& v = Need(obj, key, at);
        if (!v.is_array() || v.size() > max) Bad(Path(at, key));
        return v;
    }

    // Builds the same path as Need, for reporting values found under a key.
    static std::string Path(const std::string& at, const char* key) {
        return at.empty() ? key : at + "/" + key;
    }

  private:
    const std::string& shown_;
};

// Picture coordinates: a region dragged beyond the picture's edge is held in pixels, so any
// 32-bit value that leaves room for arithmetic is accepted.
constexpr int kCoordinate = 1 << 30;
// Array lengths beyond these are refused before any element is read, bounding memory and time for
// a hostile or broken file.
constexpr std::size_t kMaxCorrections = 100000;
constexpr std::size_t kMaxStrokes = 1'000'000;
constexpr std::size_t kMaxCurves = 256;
constexpr std::size_t kMaxKnownPoints = 1000;
// This version's keys lie five levels deep; a later version's may lie deeper.
constexpr int kMaxJsonDepth = 256;

// A whole number of an array within [min, max]. A number beyond long long's range is out of
// range too, rather than read wrapped round into it.
bool WholeWithin(const json& v, long long min, long long max, long long& out) {
    // The same rule as JsonReader::Integer for array elements, which have no key of their own; it
    // reports by returning false so the caller can name the whole array.
    if (!v.is_number_integer()) return false;
    if (v.is_number_unsigned() &&
        v.get<unsigned long long>() > static_cast<unsigned long long>(max))
        return false;
    out = v.get<long long>();
    return out >= min && out <= max;
}

Corners ReadCorners(const JsonReader& r, const json& j, const std::string& at) {
    // Each edge is checked against plus or minus 2^30.
    return Corners{r.Int(j, "left", at, -kCoordinate, kCoordinate),
                   r.Int(j, "top", at, -kCoordinate, kCoordinate),
                   r.Int(j, "right", at, -kCoordinate, kCoordinate),
                   r.Int(j, "bottom", at, -kCoordinate, kCoordinate)};
}

CorrectionStep ReadStep(const JsonReader& r, const json& j, const std::string& at) {
    CorrectionStep s;
    // Six names, as many as kKindNames holds.
    s.kind = static_cast<CorrectionStep::Kind>(r.Kind(j, "kind", at, kKindNames, 6));
    switch (s.kind) {
        case CorrectionStep::Kind::Rotate:
            s.angle = r.Real(j, "angle", at);
            break;
        case CorrectionStep::Kind::Level: {
            // Array only caps the length at four, so a shorter line is caught by the exact size
            // check below.
            const json& line = r.Array(j, "line", at, 4);
            const std::string path = at + "/line";
            if (line.size() != 4) r.Bad(path);
            // Pointers to the four fields let one loop fill them in the order they are written.
            int* ends[] = {&s.x1, &s.y1, &s.x2, &s.y2};
            for (std::size_t i = 0; i < 4; ++i) {
                long long v;
                // A bad end is reported at the line's path, not at the element's index.
                if (!WholeWithin(line[i], -kCoordinate, kCoordinate, v)) r.Bad(path);
                *ends[i] = static_cast<int>(v);
            }
            break;
        }
        case CorrectionStep::Kind::Binarise:
            // A threshold is one 8-bit level, 0 to 255.
            s.threshold = r.Int(j, "threshold", at, 0, 255);
            break;
        case CorrectionStep::Kind::Paint: {
            // The stroke count is already bounded when it is used to reserve.
            const json& strokes = r.Array(j, "strokes", at, kMaxStrokes);
            const std::string path = at + "/strokes";
            s.strokes.reserve(strokes.size());
            for (const json& p : strokes) {
                long long x, y, radius;
                // A stroke must be an array of exactly four. The radius must be 1 to
                // kMaxDiscRadius, and the colour is checked by Colour, which reports at the same
                // strokes path.
                if (!p.is_array() || p.size() != 4 ||
                    !WholeWithin(p[0], -kCoordinate, kCoordinate, x) ||
                    !WholeWithin(p[1], -kCoordinate, kCoordinate, y) ||
                    !WholeWithin(p[2], 1, kMaxDiscRadius, radius))
                    r.Bad(path);
                s.strokes.push_back(PaintStroke{static_cast<int>(x), static_cast<int>(y),
                                                static_cast<int>(radius), r.Colour(p[3], path)});
            }
            break;
        }
        // Median and greyscale read nothing more; other keys on such a step are ignored.
        default:
            break;
    }
    return s;
}

AxisLayout ReadLayout(const JsonReader& r, const json& j, const std::string& at) {
    AxisLayout l;
    // A region that is not an object is refused by the first Int below, at the region's path.
    const json& region = r.Need(j, "region", at);
    const std::string rp = at + "/region";
    l.region.xmin = r.Int(region, "xmin", rp, -kCoordinate, kCoordinate);
    l.region.xmax = r.Int(region, "xmax", rp, -kCoordinate, kCoordinate);
    l.region.ymin = r.Int(region, "ymin", rp, -kCoordinate, kCoordinate);
    l.region.ymax = r.Int(region, "ymax", rp, -kCoordinate, kCoordinate);
    l.axes.left = r.Real(j, "left", at);
    l.axes.right = r.Real(j, "right", at);
    l.axes.bottom = r.Real(j, "bottom", at);
    l.axes.top = r.Real(j, "top", at);
    l.axes.xlog = r.Flag(j, "xlog", at);
    l.axes.ylog = r.Flag(j, "ylog", at);
    l.twoPiece = r.Flag(j, "twoPiece", at);
    // The middle may be any int, unlike the other coordinates, which stay within 2^30.
    l.middle =
        r.Int(j, "middle", at, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    l.split = r.Int(j, "split", at, -kCoordinate, kCoordinate);
    return l;
}

Curve ReadCurve(const JsonReader& r, const json& j, const std::string& at) {
    Curve c;
    c.name = r.Text(j, "name", at);
    // The colour is fetched with Need first, so a missing key is reported as missing rather than
    // as a bad value.
    c.settings.colour = r.Colour(r.Need(j, "colour", at), at + "/colour");
    // Tolerance 0 to 300, position -1 to 2 and method 0 or 1 are the only values taken.
    c.settings.tolerance = r.Int(j, "tolerance", at, 0, 300);
    c.settings.divisions = r.Int(j, "divisions", at, kMinDivisions, kMaxDivisions);
    c.settings.position = r.Int(j, "position", at, -1, 2);
    c.settings.method = r.Int(j, "method", at, 0, 1);
    c.scanned = r.Flag(j, "scanned", at);
    c.beforeCorrection = r.Flag(j, "beforeCorrection", at);
    // Text above has already proved j an object, so contains and the lookup act on an object.
    if (j.contains("scannedWith"))
        c.scannedWith = ReadLayout(r, j["scannedWith"], at + "/scannedWith");
    const json& points = r.Array(j, "points", at, static_cast<std::size_t>(kMaxCurvePoints));
    c.points.reserve(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
        // Each point's path carries its index, as in "curves/0/points/3/X".
        const std::string pp = at + "/points/" + std::to_string(k);
        const json& p = points[k];
        CurvePoint point;
        point.X = r.Real(p, "X", pp);
        point.Y = r.Real(p, "Y", pp);
        point.x = r.Real(p, "x", pp);
        point.y = r.Real(p, "y", pp);
        point.origin = static_cast<PointOrigin>(r.Kind(p, "origin", pp, kOriginNames, 4));
        c.points.push_back(point);
    }
    return c;
}

// Whether the arrays and objects of text nest more than most levels. Only brackets outside
// strings count; text that is no JSON at all is left to the parser.
bool NestedDeeperThan(std::string_view text, int most) {
    // Counts the nesting of brackets outside strings. A backslash skips the next character, so an
    // escaped quote does not end a string. Example: "[[1]]" with most 1 reaches depth 2 at the
    // second '[' and returns true. Unbalanced closers can drive the depth below zero; the parser
    // refuses such text later.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > most) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The parse result: the document plus the values kept outside it, namely the source's entry name
// and the recorded corrected size.
struct ReadJson {
    Document document;
    std::string sourceEntry;
    int correctedWidth = 0, correctedHeight = 0;
};

ReadJson ParseProjectJson(std::string_view text, const std::string& shown) {
    const JsonReader r(shown);
    // The parser keeps its own stack, but writing the kept keys back recurses once a level:
    // a file nested far beyond any schema is refused now rather than crash the next save.
    if (NestedDeeperThan(text, kMaxJsonDepth)) r.Fail(msg::kProjectReasonNotJson);
    // Parsed without exceptions: malformed text yields a discarded value, refused below with the
    // same reason.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) r.Fail(msg::kProjectReasonNotJson);
    if (!j.is_object()) r.Fail(msg::kProjectReasonNotJson);
    if (r.Text(j, "format", "") != "velquor-project") r.Bad("format");
    // Versions 1 up to the current one open. A later one is refused and named with both numbers,
    // rather than read in part.
    const long long version = r.Integer(j, "version", "", 1, std::numeric_limits<int>::max());
    if (version > kProjectVersion)
        r.Fail(msg::Format(msg::kProjectReasonFutureVersion, version, kProjectVersion));

    ReadJson out;
    Document& d = out.document;
    const json& source = r.Need(j, "source", "");
    d.source.path = r.Text(source, "path", "source");
    d.source.page = r.Int(source, "page", "source", 0, std::numeric_limits<int>::max());
    d.source.dpi = r.Int(source, "dpi", "source", 0, std::numeric_limits<int>::max());
    d.source.sha256 = r.Text(source, "sha256", "source");
    // The checksum must be 64 lower-case hex digits, as Sha256Hex gives, so the later comparison
    // is exact.
    if (d.source.sha256.size() != 64 ||
        d.source.sha256.find_first_not_of("0123456789abcdef") != std::string::npos)
        r.Bad("source/sha256");
    // Width and height are each bounded by the smaller of the pixel limit and the coordinate
    // limit.
    const int most = static_cast<int>(std::min<std::int64_t>(kMaxPicturePixels, kCoordinate));
    d.source.width = r.Int(source, "width", "source", 1, most);
    d.source.height = r.Int(source, "height", "source", 1, most);
    out.sourceEntry = r.Text(source, "entry", "source");
    // Saved again, the source goes under the entry its path names (SourceEntry): a path of
    // another kind than the stored source would make a project that no longer opens.
    if (PictureKindOf(SourceEntry(d.source)) != PictureKindOf(out.sourceEntry))
        r.Bad("source/path");

    const json& corrected = r.Need(j, "corrected", "");
    out.correctedWidth = r.Int(corrected, "width", "corrected", 1, most);
    out.correctedHeight = r.Int(corrected, "height", "corrected", 1, most);

    // Steps keep the file's order, since each applies to the result of the one before.
    const json& steps = r.Array(j, "corrections", "", kMaxCorrections);
    for (std::size_t k = 0; k < steps.size(); ++k)
        d.corrections.push_back(ReadStep(r, steps[k], "corrections/" + std::to_string(k)));
    d.region = ReadCorners(r, r.Need(j, "region", ""), "region");

    const json& c = r.Need(j, "calibration", "");
    const std::string cp = "calibration";
    d.calibration.left = r.Text(c, "left", cp);
    d.calibration.middle = r.Text(c, "middle", cp);
    d.calibration.right = r.Text(c, "right", cp);
    d.calibration.bottom = r.Text(c, "bottom", cp);
    d.calibration.top = r.Text(c, "top", cp);
    d.calibration.ir = r.Flag(c, "ir", cp);
    // split is bounded like the picture coordinates.
    d.calibration.split = r.Int(c, "split", cp, -kCoordinate, kCoordinate);
    d.calibration.xlog = r.Flag(c, "xlog", cp);
    d.calibration.ylog = r.Flag(c, "ylog", cp);

    // Known points came after the first projects, which have none.
    if (j.contains("knownPoints")) {
        // When present, knownPoints must still be a valid array of at most kMaxKnownPoints.
        const json& known = r.Array(j, "knownPoints", "", kMaxKnownPoints);
        for (std::size_t k = 0; k < known.size(); ++k) {
            const std::string at = "knownPoints/" + std::to_string(k);
            const json& p = known[k];
            if (!p.is_object()) r.Bad(at);
            KnownPoint kp;
            const std::string axis = r.Text(p, "axis", at);
            // Only "x" or "y"; any other axis text is refused rather than taken as y.
            if (axis != "x" && axis != "y") r.Bad(at + "/axis");
            kp.xAxis = axis == "x";
            kp.x = r.Real(p, "x", at);
            kp.y = r.Real(p, "y", at);
            kp.value = r.Text(p, "value", at);
            d.knownPoints.push_back(std::move(kp));
        }
    }

    const json& curves = r.Array(j, "curves", "", kMaxCurves);
    // A project with no curves is refused.
    if (curves.empty()) r.Bad("curves");
    // Cleared, so only the file's curves remain whatever a fresh Document starts with.
    d.curves.clear();
    for (std::size_t k = 0; k < curves.size(); ++k)
        d.curves.push_back(ReadCurve(r, curves[k], "curves/" + std::to_string(k)));
    // The whole text is kept for ProjectJson to lay the next save over, so unknown keys survive a
    // round trip.
    d.keptJson = std::string(text);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- sources

SourceFile ReadSourceFile(const std::string& path) {
    // An empty SourceFile; only its checksum and possibly its bytes are filled below.
    SourceFile out;
    detail::ReadFile file(path);
    // A file too large for a project is described by its checksum alone; saving a project
    // of it says why it cannot.
    if (file.size() > ArchiveLimits::kDefaultEntryBytes) {
        // A file over the archive's entry limit gets its checksum streamed from disk, and bytes
        // stays null. ProjectBytes later refuses to save with that reason.
        out.sha256 = Sha256HexOfFile(path);
        return out;
    }
    auto bytes = std::make_shared<std::string>(static_cast<std::size_t>(file.size()), '\0');
    // An empty file skips the read; its checksum is that of no bytes.
    if (!bytes->empty() && !file.readAt(0, bytes->data(), bytes->size()))
        throw std::runtime_error(msg::Format(msg::kCannotReadFile, path));
    out.sha256 = Sha256Hex(*bytes);
    out.bytes = std::move(bytes);
    return out;
}

// A picture with no file behind it is stored as PNG bytes, and the checksum is of those bytes, so
// reopening compares like with like.
SourceFile SourceOfPicture(const Image& picture) {
    SourceFile out;
    auto bytes = std::make_shared<std::string>(PngBytes(picture));
    out.sha256 = Sha256Hex(*bytes);
    out.bytes = std::move(bytes);
    return out;
}

// ---------------------------------------------------------------- the file

std::string ProjectJson(const Document& doc, const std::string& sourceEntry, int correctedWidth,
                        int correctedHeight) {
    // Arrays are built first so they can be moved into the object below.
    json steps = json::array();
    for (const CorrectionStep& s : doc.corrections) steps.push_back(StepJson(s));
    json curves = json::array();
    for (const Curve& c : doc.curves) curves.push_back(CurveJson(c));
    const Calibration& c = doc.calibration;
    // ours holds every key this version writes, built from the document alone.
    json ours{
        {"format", "velquor-project"},
        {"version", kProjectVersion},
        {"source",
         {{"name",
           doc.source.Name().empty() ? std::string(msg::kClipboardPictureName) : doc.source.Name()},
          {"path", doc.source.path},
          {"entry", sourceEntry},
          {"page", doc.source.page},
          {"dpi", doc.source.dpi},
          {"sha256", doc.source.sha256},
          {"width", doc.source.width},
          {"height", doc.source.height}}},
        {"corrected",
         {{"entry", kCorrectedEntry}, {"width", correctedWidth}, {"height", correctedHeight}}},
        {"corrections", std::move(steps)},
        {"region", CornersJson(doc.region)},
        {"calibration",
         {{"left", c.left},
          {"middle", c.middle},
          {"right", c.right},
          {"bottom", c.bottom},
          {"top", c.top},
          {"ir", c.ir},
          {"split", c.split},
          {"xlog", c.xlog},
          {"ylog", c.ylog}}},
        {"curves", std::move(curves)}};
    if (!doc.knownPoints.empty()) {
        json known = json::array();
        for (const KnownPoint& p : doc.knownPoints)
            known.push_back(
                {{"axis", p.xAxis ? "x" : "y"}, {"x", p.x}, {"y", p.y}, {"value", p.value}});
        ours["knownPoints"] = std::move(known);
    }
    // Keys a later version wrote and this one does not know stay as they were; the ones
    // this version writes are its own.
    json out = doc.keptJson.empty() ? json::object() : json::parse(doc.keptJson, nullptr, false);
    if (!out.is_object()) out = json::object();
    // Merging objects recursively lets unknown keys inside "source", "calibration" and the other
    // nested objects survive beside the ones written here.
    out.update(ours, true);
    // Arrays are written whole: an update merges objects only.
    out["corrections"] = ours["corrections"];
    out["curves"] = ours["curves"];
    // Erased when there are none, since update never removes a key; a kept list from the read file
    // would otherwise come back.
    if (doc.knownPoints.empty())
        out.erase("knownPoints");
    else
        out["knownPoints"] = ours["knownPoints"];
    out["version"] = kProjectVersion;
    // A tab per level, non-ASCII text kept as UTF-8, and invalid UTF-8 in any string replaced
    // instead of throwing mid-save.
    return out.dump(1, '\t', false, json::error_handler_t::replace) + "\n";
}

std::string ProjectBytes(const std::string& path, const Document& doc,
                         const std::shared_ptr<const std::string>& sourceBytes,
                         const Image& corrected) {
    // A project needs a corrected picture; this is checked first, before the source.
    if (corrected.empty()) throw std::runtime_error(msg::kNoPictureForProject);
    // Null bytes come from a source too large to hold, as left by ReadSourceFile.
    if (!sourceBytes)
        throw std::runtime_error(
            msg::Format(msg::kCannotWrite, path,
                        msg::Format(msg::kSourceTooLargeForProject, doc.source.Name())));
    // The entry is worked out once and used both inside the JSON and as the archive name, so the
    // two agree.
    const std::string entry = SourceEntry(doc.source);
    std::string text = ProjectJson(doc, entry, corrected.width(), corrected.height());
    // What could not be opened again is not written.
    if (text.size() > kMaxProjectJsonBytes)
        throw std::runtime_error(
            msg::Format(msg::kCannotWrite, path, msg::kWriteReasonProjectTooLarge));
    std::vector<ArchiveEntry> entries;
    // project.json comes first, then the source and the corrected PNG, which is stored since PNG
    // is compressed already.
    entries.push_back({kProjectJsonEntry, std::move(text), ArchiveMethod::Deflate});
    entries.push_back({entry, *sourceBytes, MethodFor(entry)});
    entries.push_back({kCorrectedEntry, PngBytes(corrected), ArchiveMethod::Store});
    return ArchiveBytes(path, entries);
}

void WriteProjectFile(const std::string& path, const std::string& bytes) {
    // All bytes are written before commit is called.
    SafeFileWriter out(path);
    out.write(bytes.data(), bytes.size());
    out.commit();
}

void WriteProject(const std::string& path, const Document& doc,
                  const std::shared_ptr<const std::string>& sourceBytes, const Image& corrected) {
    WriteProjectFile(path, ProjectBytes(path, doc, sourceBytes, corrected));
}

// Only the document is returned; the entry name and corrected size are dropped.
Document DocumentFromJson(std::string_view json, const std::string& shownPath) {
    return ParseProjectJson(json, shownPath).document;
}

namespace {

void FromContents(ArchiveContents contents, const std::string& shown, Project& p) {
    const JsonReader r(shown);
    // The size is checked before parsing, since the parsed tree is many times the text.
    const std::string& text = contents.bytes(kProjectJsonEntry);
    // The parsed text takes many times its size in memory: a project.json beyond any this
    // program writes is refused before it is parsed.
    if (text.size() > kMaxProjectJsonBytes)
        r.Fail(msg::Format(msg::kProjectReasonEntryTooLarge, std::string(kProjectJsonEntry)));
    ReadJson read = ParseProjectJson(text, shown);
    // Warnings and source bytes are reset so nothing from an earlier open remains in p.
    p.warnings.clear();
    p.sourceBytes.reset();
    p.document = std::move(read.document);

    // The source: present, and a picture of a kind that opens.
    const std::string& source = contents.bytes(read.sourceEntry);
    const PictureKind kind = PictureKindOf(read.sourceEntry);
    // The source's first bytes must match the kind its entry name gives, or opening stops here.
    if (!LooksLike(kind, source))
        r.Fail(msg::Format(msg::kProjectReasonSourceNotPicture, read.sourceEntry));

    // The source's checksum is worked out on the other core while the picture decodes.
    // A checksum that fails (no memory) stays empty, which reads as a changed source.
    std::string sourceSha;
    // The thread captures by reference; both strings live in contents, which outlives it. Any
    // failure leaves sourceSha empty.
    std::thread checksum([&sourceSha, &source] {
        try {
            sourceSha = Sha256Hex(source);
        } catch (...) {
        }
    });
    // If decoding throws, this joins the thread before the strings it reads are destroyed; a
    // std::thread still joinable at destruction calls std::terminate.
    struct Join {
        std::thread& t;
        ~Join() {
            if (t.joinable()) t.join();
        }
    } join{checksum};

    // The corrected picture, as recorded, into the caller's buffer where it has one.
    const std::string& png = contents.bytes(kCorrectedEntry);
    try {
        // Decodes into p.corrected, reusing any buffer ReadProject lent it.
        DecodePngMemory(reinterpret_cast<const std::uint8_t*>(png.data()), png.size(), p.corrected);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        r.Fail(std::string(kCorrectedEntry) + ": " + e.what());
    }
    // The decoded picture must have the size recorded in project.json.
    if (p.corrected.width() != read.correctedWidth || p.corrected.height() != read.correctedHeight)
        r.Fail(msg::Format(msg::kProjectReasonPictureSize, std::string(kCorrectedEntry)));

    // Joined before the bytes are moved, since the thread is still reading them.
    checksum.join();
    // Moved out of the archive only now: the source may be stored as corrected.png itself,
    // and the checksum has been read from it.
    for (ArchiveEntry& e : contents.entries)
        if (e.name == read.sourceEntry)
            p.sourceBytes = std::make_shared<const std::string>(std::move(e.bytes));
    // A changed or unhashed source only warns; the project still opens.
    if (sourceSha != p.document.source.sha256)
        p.warnings.push_back(msg::Format(msg::kProjectSourceChanged, read.sourceEntry));
}

}  // namespace

Project ReadProject(const std::string& path) {
    Project p;
    ReadProject(path, p);
    return p;
}

void ReadProject(const std::string& path, Project& into) {
    // The caller's picture buffer is lent to the new project. On failure it is handed back and
    // into is left otherwise as it was; on success into is replaced whole.
    Project p;
    p.corrected = std::move(into.corrected);
    try {
        FromContents(ReadArchive(path), path, p);
    } catch (...) {
        into.corrected = std::move(p.corrected);
        throw;
    }
    into = std::move(p);
}

Project ReadProjectMemory(std::string_view bytes, const std::string& shownPath) {
    Project p;
    // The same checks as a file, on bytes already in memory.
    FromContents(ReadArchiveMemory(bytes, shownPath), shownPath, p);
    return p;
}

// ---------------------------------------------------------------- templates

Document ReadTemplate(const std::string& path) {
    // The whole archive is read, though only project.json is used.
    const ArchiveContents contents = ReadArchive(path);
    ReadJson read = ParseProjectJson(contents.bytes(kProjectJsonEntry), path);
    // The source entry is looked up and its bytes are dropped; a template carries no picture.
    contents.bytes(read.sourceEntry);
    return std::move(read.document);
}

// A template fits only a source of exactly its recorded width and height.
void CheckTemplateSize(const Document& tmpl, int width, int height) {
    if (width != tmpl.source.width || height != tmpl.source.height)
        throw std::runtime_error(msg::Format(msg::kTemplateSizeMismatch, tmpl.source.width,
                                             tmpl.source.height, width, height));
}

// Corrections, region and calibration are copied. The part is reset, and known points and the
// source stay as they were.
void ApplyTemplate(const Document& tmpl, Document& doc) {
    doc.corrections = tmpl.corrections;
    doc.region = tmpl.region;
    doc.part = Corners{};
    doc.calibration = tmpl.calibration;
    doc.curves.clear();
    for (const Curve& c : tmpl.curves) {
        // Each curve keeps only its name and settings, so it starts with no points and no scan.
        Curve fresh;
        fresh.name = c.name;
        fresh.settings = c.settings;
        doc.curves.push_back(std::move(fresh));
    }
}

}  // namespace vq

/*
 * Keeps one table of keys and maps each row to its field of Settings through a function that
 * returns a reference to that field. SettingKeys builds the table once and numbers its rows.
 * DefaultSettings, DesignedSettings and ReadSettings fill a Settings by walking the rows in order,
 * and WriteSettings walks them again. WriteSettings holds the ProfileFile's writes until every key
 * is set in memory, then writes the file once, so a failure part way leaves the file on disk as it
 * was.
 */
#include "common/Settings.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "common/Numbers.h"
#include "common/ProfileFile.h"

namespace vq {

namespace {

using Kind = SettingKey::Kind;

// Fields go by position: section, key, kind, fallback, fallbackText, designed, designedText,
// limited, min, max. The accessors are set after construction, while the other three accessors
// keep their nullptr defaults. With limited false, ReadSettings keeps any int it reads unchanged.
SettingKey Integer(const char* section, const char* key, int fallback, int designed,
                   int& (*at)(Settings&)) {
    SettingKey k{section,  key,     Kind::Integer, fallback, nullptr,
                 designed, nullptr, false,         INT_MIN,  INT_MAX};
    k.integer = at;
    return k;
}

// ReadSettings holds a value read for such a key within min..max with std::clamp: a stored Divide
// of 8 reads as 10, and 9000 reads as 5000.
SettingKey Limited(const char* section, const char* key, int fallback, int designed, int min,
                   int max, int& (*at)(Settings&)) {
    SettingKey k = Integer(section, key, fallback, designed, at);
    k.limited = true;
    k.min = min;
    k.max = max;
    return k;
}

// The flag goes into both fallback and designed as 0 or 1, so a reset and a first start agree. In
// the table, only ShowPoints passes true.
SettingKey Flag(const char* section, const char* key, bool& (*at)(Settings&), bool on = false) {
    SettingKey k{section, key, Kind::Flag, on, nullptr, on, nullptr, false, INT_MIN, INT_MAX};
    k.flag = at;
    return k;
}

// Both numbers stay 0: a real lives in the model as text. ReadSettings parses fallbackText with
// StrToFloat, so it must be a number's text.
SettingKey Real(const char* section, const char* key, const char* fallback, const char* designed,
                std::string& (*at)(Settings&)) {
    SettingKey k{section, key, Kind::Real, 0, fallback, 0, designed, false, INT_MIN, INT_MAX};
    k.text = at;
    return k;
}

// Empty fallback and designed texts: a missing key gives "", and a stored text is kept as it is.
SettingKey Text(const char* section, const char* key, std::string& (*at)(Settings&)) {
    SettingKey k{section, key, Kind::Text, 0, "", 0, "", false, INT_MIN, INT_MAX};
    k.text = at;
    return k;
}

// A 32-bit colour fits in the long long fields, and Put casts it back to std::uint32_t.
SettingKey Colour(const char* section, const char* key, std::uint32_t fallback,
                  std::uint32_t designed, std::uint32_t& (*at)(Settings&)) {
    SettingKey k{section,  key,     Kind::Colour, fallback, nullptr,
                 designed, nullptr, false,        INT_MIN,  INT_MAX};
    k.colour = at;
    return k;
}

// Window places are set on the windows as they are stored; the designed main window is
// 1000 x 751 and the dialogs start where the defaults put them.
std::vector<SettingKey> BuildKeys() {
    // Row order must match SettingId exactly, because SettingKeys numbers rows by position. The
    // count check there catches a missing or extra row but not two rows swapped. Both lists have
    // 44 entries. The order is also the order WriteSettings sets keys in, so keys added to the
    // file appear in this order.
    return {
        Integer("MainForm", "Top", 0, 0, [](Settings& s) -> int& { return s.places.mainTop; }),
        Integer("MainForm", "Left", 0, 0, [](Settings& s) -> int& { return s.places.mainLeft; }),
        Integer("MainForm", "Width", 800, 1000,
                [](Settings& s) -> int& { return s.places.mainWidth; }),
        Integer("MainForm", "Height", 600, 751,
                [](Settings& s) -> int& { return s.places.mainHeight; }),
        Integer("LevelingForm", "Top", 100, 100,
                [](Settings& s) -> int& { return s.places.levelTop; }),
        Integer("LevelingForm", "Left", 100, 100,
                [](Settings& s) -> int& { return s.places.levelLeft; }),
        Integer("SelectColorForm", "Top", 100, 100,
                [](Settings& s) -> int& { return s.places.colourTop; }),
        Integer("SelectColorForm", "Left", 100, 100,
                [](Settings& s) -> int& { return s.places.colourLeft; }),
        Integer("PaintForm", "Top", 100, 100,
                [](Settings& s) -> int& { return s.places.paintTop; }),
        Integer("PaintForm", "Left", 100, 100,
                [](Settings& s) -> int& { return s.places.paintLeft; }),
        Limited("ScanConfig", "Divide", 500, 500, 10, 5000,
                [](Settings& s) -> int& { return s.scan.divisions; }),
        Limited("ScanConfig", "ErrColor", 100, 100, 0, 300,
                [](Settings& s) -> int& { return s.scan.tolerance; }),
        Limited("ScanConfig", "ScanPosition", 1, 1, -1, 2,
                [](Settings& s) -> int& { return s.scan.position; }),
        Flag("ScanConfig", "IRMode", [](Settings& s) -> bool& { return s.scan.ir; }),
        Real("ScanConfig", "LeftValue", "0", "0",
             [](Settings& s) -> std::string& { return s.scan.left; }),
        Real("ScanConfig", "MidValue", "50", "50",
             [](Settings& s) -> std::string& { return s.scan.middle; }),
        Real("ScanConfig", "RightValue", "100", "100",
             [](Settings& s) -> std::string& { return s.scan.right; }),
        // The split is held by the track bar, whose range follows the region.
        Integer("ScanConfig", "DivPosition", 0, 50,
                [](Settings& s) -> int& { return s.scan.split; }),
        Real("ScanConfig", "BottomValue", "0", "0",
             [](Settings& s) -> std::string& { return s.scan.bottom; }),
        Real("ScanConfig", "TopValue", "1", "1",
             [](Settings& s) -> std::string& { return s.scan.top; }),
        Colour("ScanConfig", "ScanColor", 0, 0,
               [](Settings& s) -> std::uint32_t& { return s.scan.colour; }),
        Limited("Rotation", "Angle", 0, 0, -1, 2,
                [](Settings& s) -> int& { return s.correction.angleChoice; }),
        Limited("Rotation", "Optional", 0, 0, 0, 180,
                [](Settings& s) -> int& { return s.correction.freeAngle; }),
        Limited("Binarization", "Threshold", 150, 125, 0, 255,
                [](Settings& s) -> int& { return s.correction.threshold; }),
        Colour("Paint", "Color", 0xFFFFFF, 0xFFFFFF,
               [](Settings& s) -> std::uint32_t& { return s.correction.penColour; }),
        Limited("Paint", "Girth", 20, 5, 1, 100,
                [](Settings& s) -> int& { return s.correction.penThickness; }),
        // Added after the keys above, in sections of their own.
        Text("Folders", "Last", [](Settings& s) -> std::string& { return s.folders.last; }),
        Text("RecentFiles", "File1",
             [](Settings& s) -> std::string& { return s.folders.recent[0]; }),
        Text("RecentFiles", "File2",
             [](Settings& s) -> std::string& { return s.folders.recent[1]; }),
        Text("RecentFiles", "File3",
             [](Settings& s) -> std::string& { return s.folders.recent[2]; }),
        Text("RecentFiles", "File4",
             [](Settings& s) -> std::string& { return s.folders.recent[3]; }),
        Text("RecentFiles", "File5",
             [](Settings& s) -> std::string& { return s.folders.recent[4]; }),
        Text("RecentFiles", "File6",
             [](Settings& s) -> std::string& { return s.folders.recent[5]; }),
        Text("RecentFiles", "File7",
             [](Settings& s) -> std::string& { return s.folders.recent[6]; }),
        Text("RecentFiles", "File8",
             [](Settings& s) -> std::string& { return s.folders.recent[7]; }),
        Limited("Extraction", "Method", 0, 0, 0, 1,
                [](Settings& s) -> int& { return s.scan.method; }),
        Flag("Axes", "XLog", [](Settings& s) -> bool& { return s.scan.xlog; }),
        Flag("Axes", "YLog", [](Settings& s) -> bool& { return s.scan.ylog; }),
        Flag(
            "Display", "ShowPoints", [](Settings& s) -> bool& { return s.view.showPoints; }, true),
        Flag("Display", "ShowGrid", [](Settings& s) -> bool& { return s.view.showGrid; }),
        Limited("History", "UndoSteps", 20, 20, 1, 100,
                [](Settings& s) -> int& { return s.view.undoSteps; }),
        Text("JCAMP-DX", "XUnits", [](Settings& s) -> std::string& { return s.jcamp.xunits; }),
        Text("JCAMP-DX", "YUnits", [](Settings& s) -> std::string& { return s.jcamp.yunits; }),
        Limited("PDF", "Resolution", 300, 300, 36, 1200,
                [](Settings& s) -> int& { return s.pdf.dpi; }),
    };
}

// Puts one value into the model, the designed or the default one.
void Put(const SettingKey& k, Settings& s, long long number, const char* text) {
    // Only the accessor for k.kind is called, and it is the only one the builders set.
    // ReadSettings passes a null text, but it handles Real and Text before it calls Put, so a null
    // text never reaches the text cases.
    switch (k.kind) {
        case Kind::Integer:
            k.integer(s) = static_cast<int>(number);
            break;
        case Kind::Flag:
            k.flag(s) = number != 0;
            break;
        case Kind::Real:
        case Kind::Text:
            k.text(s) = text;
            break;
        case Kind::Colour:
            k.colour(s) = static_cast<std::uint32_t>(number);
            break;
    }
}

}  // namespace

const std::vector<SettingKey>& SettingKeys() {
    // A function-local static is built once, on first use, and C++ makes that build thread-safe.
    // If the check throws, the static stays unbuilt, and the next call builds and checks it again.
    static const std::vector<SettingKey> keys = [] {
        std::vector<SettingKey> built = BuildKeys();
        // The ids name the table's rows in order; a row added without its id is a slip
        // that would bind a control to the wrong key.
        if (built.size() != static_cast<std::size_t>(SettingId::Count))
            throw std::logic_error("the settings table and its ids differ in length");
        // A row's id is its position, so Setting(id) can index the table directly.
        for (std::size_t i = 0; i < built.size(); ++i) built[i].id = static_cast<SettingId>(i);
        return built;
    }();
    return keys;
}

const SettingKey& Setting(SettingId id) {
    const std::vector<SettingKey>& keys = SettingKeys();
    const auto i = static_cast<std::size_t>(id);
    // SettingId::Count, or any number cast to SettingId beyond the table, fails here rather than
    // reading past the end.
    if (i >= keys.size()) throw std::logic_error("no such setting");
    return keys[i];
}

// A linear search with an exact, case-sensitive match on the table's spelling. ProfileFile itself
// matches names without regard to case.
const SettingKey& FindSettingKey(const char* section, const char* key) {
    for (const SettingKey& k : SettingKeys())
        if (std::string(k.section) == section && std::string(k.key) == key) return k;
    throw std::logic_error(std::string("no setting ") + section + "/" + key);
}

// For example, this gives MainWidth 800 and Threshold 150. DesignedSettings gives 1000 and 125 for
// the same keys.
Settings DefaultSettings() {
    Settings s;
    for (const SettingKey& k : SettingKeys()) Put(k, s, k.fallback, k.fallbackText);
    return s;
}

Settings DesignedSettings() {
    Settings s;
    for (const SettingKey& k : SettingKeys()) Put(k, s, k.designed, k.designedText);
    return s;
}

Settings ReadSettings(const ProfileFile& file) {
    Settings s;
    for (const SettingKey& k : SettingKeys()) {
        if (k.kind == Kind::Text) {
            std::string text;
            // A key that is there but empty keeps "". Only a missing key falls back, unlike the
            // number kinds, where an empty value gives the fallback too.
            k.text(s) = file.readString(k.section, k.key, text) ? text : k.fallbackText;
            continue;
        }
        if (k.kind == Kind::Real) {
            // The fallback text is parsed on every read, then the number read is written back as
            // general-format text. A missing MidValue, for example, becomes "50".
            const double fallback = StrToFloat(k.fallbackText);
            k.text(s) = FormatGeneral(ReadProfileReal(file, k.section, k.key, fallback));
            continue;
        }
        // Integer, Flag and Colour keys are all read as int, with the fallback narrowed to int.
        // Put then turns any nonzero flag into true.
        int v = ReadProfileInt(file, k.section, k.key, static_cast<int>(k.fallback));
        // For example, a Girth of 0 becomes 1, and a Threshold of 300 becomes 255.
        if (k.limited) v = std::clamp(v, k.min, k.max);
        Put(k, s, v, nullptr);
    }
    return s;
}

void WriteSettings(ProfileFile& file, const Settings& settings) {
    // The copy exists because the accessors take a non-const Settings&.
    Settings s = settings;
    // From here on, each writeString changes only the text in memory. If a BadSettingText or
    // another exception leaves the loop, the flush below is never reached, and the file on disk is
    // not written.
    file.holdWrites();
    for (const SettingKey& k : SettingKeys()) {
        std::string value;
        switch (k.kind) {
            case Kind::Integer:
                value = std::to_string(k.integer(s));
                break;
            case Kind::Flag:
                value = k.flag(s) ? "1" : "0";
                break;
            case Kind::Real:
                try {
                    // Round-tripping through a number stores the general format, not the typed
                    // text. A text such as "1.50" is stored as "1.5".
                    value = FormatGeneral(StrToFloat(k.text(s)));
                } catch (const std::runtime_error& e) {
                    // The key travels with the message, so the caller can point at the field whose
                    // text failed.
                    throw BadSettingText(k, e.what());
                }
                break;
            case Kind::Colour:
                // A colour is written as unsigned decimal: 0xFFFFFF is written as "16777215".
                value = std::to_string(k.colour(s));
                break;
            case Kind::Text:
                // A line of the file cannot hold a line break; such a text is not kept.
                value = k.text(s).find_first_of("\r\n") == std::string::npos ? k.text(s)
                                                                             : std::string();
                break;
        }
        file.writeString(k.section, k.key, value);
    }
    // This is the single write of the whole file. If it fails, it throws as writeString does, and
    // nothing is replaced.
    file.flush();
}

}  // namespace vq

// The user's working settings as plain values: the scan settings, the correction
// settings and the window places, with the one table of keys that says how each is
// stored in the settings file, its default and its limits. The window, its settings
// file and the batch tool all read and write them through this model.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vq {

class ProfileFile;

// The scan settings as the window's controls hold them. The values start empty: every
// default and every limit is the key table's (DefaultSettings, SettingKeys). The axis
// values are kept as the texts of their edits: a text is read as a number only when a scan starts
// or the settings are saved, and a text that is not a number fails then, at that field.
struct ScanSettings {
    int divisions{};         // 分割数, 10..5000
    int tolerance{};         // 色調誤差, 0..300
    int position{};          // 認識位置: 0 top, 1 middle, 2 bottom, -1 none chosen
    bool ir{};               // IRスペクトルモード
    std::string left;        // X at the region's left edge
    std::string middle;      // X at the split (a whole number when a point needs it)
    std::string right;       // X at the region's right edge
    int split{};             // the split column
    std::string bottom;      // Y at the region's bottom edge
    std::string top;         // Y at the region's top edge
    std::uint32_t colour{};  // the graph colour, 0x00BBGGRR
    int method{};  // 抽出方法: 0 最初の線 (first run), 1 曲線追跡 (curve tracing)
    bool xlog{};   // X axis logarithmic (never for the two-piece IR axis)
    bool ylog{};   // Y axis logarithmic
};

struct CorrectionSettings {
    int angleChoice{};          // 回転角度: 0 "90°", 1 "180°", 2 free, -1 none
    int freeAngle{};            // 0..180
    int threshold{};            // 閾値, 0..255
    std::uint32_t penColour{};  // 0x00BBGGRR
    int penThickness{};         // ペンの太さ, 1..100
};

struct WindowPlaces {
    int mainTop{}, mainLeft{}, mainWidth{}, mainHeight{};
    int levelTop{}, levelLeft{};
    int colourTop{}, colourLeft{};
    int paintTop{}, paintLeft{};
};

// Where the open and save dialogs start when no picture is open, and the pictures
// opened last, newest first ("" for an unused place).
struct FolderSettings {
    std::string last;
    std::array<std::string, 8> recent;
};

// What the view draws over the picture, and how deep the undo history goes.
struct ViewSettings {
    bool showPoints{};  // 検出点を表示
    bool showGrid{};    // 目盛り線を表示
    int undoSteps{};    // undo history depth, 1..100
};

// The units the JCAMP-DX export writes; "" lets the export choose (1/CM in IR mode,
// else ARBITRARY UNITS for X; ARBITRARY UNITS for Y).
struct JcampSettings {
    std::string xunits;
    std::string yunits;
};

// The resolution a PDF page was last drawn at, offered for the next one (36..1200 dpi).
struct PdfSettings {
    int dpi{};
};

struct Settings {
    WindowPlaces places;
    ScanSettings scan;
    CorrectionSettings correction;
    FolderSettings folders;
    ViewSettings view;
    JcampSettings jcamp;
    PdfSettings pdf;
};

// Every key of the table, in its order: the window binds its controls to keys by these
// rather than by spelling a section and a key again.
enum class SettingId {
    MainTop,
    MainLeft,
    MainWidth,
    MainHeight,
    LevelTop,
    LevelLeft,
    ColourTop,
    ColourLeft,
    PaintTop,
    PaintLeft,
    Divide,
    ErrColor,
    ScanPosition,
    IRMode,
    LeftValue,
    MidValue,
    RightValue,
    DivPosition,
    BottomValue,
    TopValue,
    ScanColor,
    RotationAngle,
    RotationOptional,
    Threshold,
    PaintColor,
    Girth,
    FoldersLast,
    RecentFile1,
    RecentFile2,
    RecentFile3,
    RecentFile4,
    RecentFile5,
    RecentFile6,
    RecentFile7,
    RecentFile8,
    ExtractionMethod,
    XLog,
    YLog,
    ShowPoints,
    ShowGrid,
    UndoSteps,
    JcampXUnits,
    JcampYUnits,
    PdfResolution,
    Count
};

// How a key is stored and held.
struct SettingKey {
    enum class Kind { Integer, Flag, Real, Colour, Text };
    const char* section;
    const char* key;
    Kind kind;
    // The value when the file lacks the key (reals as their text in the general format).
    long long fallback;
    const char* fallbackText;
    // The value the window is built with, before the file is read.
    long long designed;
    const char* designedText;
    // Integers read from the file are held within these, as the control holding them
    // does; a key without limits takes any 32-bit value.
    bool limited;
    int min, max;
    // Where the value lives in the model: exactly one of these is set.
    int& (*integer)(Settings&) = nullptr;
    bool& (*flag)(Settings&) = nullptr;
    std::string& (*text)(Settings&) = nullptr;
    std::uint32_t& (*colour)(Settings&) = nullptr;
    SettingId id = SettingId::Count;
};

// The keys in the order the settings file reads and writes them.
const std::vector<SettingKey>& SettingKeys();
// The key of section/key (names as the table spells them); throws if there is none.
const SettingKey& FindSettingKey(const char* section, const char* key);
const SettingKey& Setting(SettingId id);

// Every key at its default: what a first start with no file gives.
Settings DefaultSettings();
// Every key at the value the window is built with, before the file is read.
Settings DesignedSettings();

// Reads every key by the restore rules: a missing key, an empty value or a text that is
// not a number of its kind gives the default; integers may be "0x"/"$" hexadecimal;
// limited keys are held within their limits; reals become their text in the general
// format (a stored 050.0 becomes "50"). Never fails.
Settings ReadSettings(const ProfileFile& file);

// A real's text that is not a number, met while saving: the key it belongs to and the
// message "'%s' は浮動小数点数ではありません".
class BadSettingText : public std::runtime_error {
public:
    BadSettingText(const SettingKey& key, const std::string& message)
        : std::runtime_error(message), key_(&key) {}
    const SettingKey& key() const { return *key_; }

private:
    const SettingKey* key_;
};

// Writes every key in order: integers in decimal, reals as their text read as a number
// and written in the general format, texts as they are. A real text that is not a number
// throws BadSettingText at its key; a file that cannot be written throws "%s に書き込めま
// せん". Either way the file is left as it was: the keys are stored all together.
void WriteSettings(ProfileFile& file, const Settings& settings);

}  // namespace vq

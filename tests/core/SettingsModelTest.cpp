// The settings model: its key table read from and written to a settings file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/ProfileFile.h"
#include "common/Settings.h"

namespace {

// Each test gets its own folder from mkdtemp, so no two tests share a settings file. Load and Save
// both load the file through a ProfileFile before use, so Save works on the file's current
// contents and Read afterwards shows exactly what WriteSettings left on disk.
class SettingsModel : public ::testing::Test {
protected:
    // TearDown removes only path and then the folder, so rmdir fails if a test leaves any other
    // file behind.
    std::string folder, path;
    void SetUp() override {
        std::string pattern = "/tmp/velquor-settings-XXXXXX";
        // mkdtemp rewrites the trailing XXXXXX in place, which is why the pattern is held in a
        // writable std::string.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        path = folder + "/velquor.INI";
    }
    void TearDown() override {
        ::unlink(path.c_str());
        ::rmdir(folder.c_str());
    }
    void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string Read() {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    vq::Settings Load() {
        vq::ProfileFile file(path);
        file.load();
        return vq::ReadSettings(file);
    }
    void Save(const vq::Settings& s) {
        vq::ProfileFile file(path);
        file.load();
        vq::WriteSettings(file, s);
    }
};

// Sections are written in a fixed order, one Key=value per line, parted by one blank line with
// none after the last; an empty string is written as Key= with nothing after it.
TEST_F(SettingsModel, DefaultsWriteTheTwentySixKeysInOrderAndReadBackUnchanged) {
    Save(vq::DefaultSettings());
    // A new section follows a blank line.
    EXPECT_EQ(
        Read(),
        "[MainForm]\nTop=0\nLeft=0\nWidth=800\nHeight=600\n\n"
        "[LevelingForm]\nTop=100\nLeft=100\n\n[SelectColorForm]\nTop=100\nLeft=100\n\n"
        "[PaintForm]\nTop=100\nLeft=100\n\n"
        "[ScanConfig]\nDivide=500\nErrColor=100\nScanPosition=1\nIRMode=0\nLeftValue=0\n"
        "MidValue=50\nRightValue=100\nDivPosition=0\nBottomValue=0\nTopValue=1\nScanColor=0\n\n"
        "[Rotation]\nAngle=0\nOptional=0\n\n[Binarization]\nThreshold=150\n\n"
        "[Paint]\nColor=16777215\nGirth=20\n\n"
        "[Folders]\nLast=\n\n"
        "[RecentFiles]\nFile1=\nFile2=\nFile3=\nFile4=\nFile5=\nFile6=\nFile7=\nFile8=\n\n"
        "[Extraction]\nMethod=0\n\n[Axes]\nXLog=0\nYLog=0\n\n"
        "[Display]\nShowPoints=1\nShowGrid=0\n\n[History]\nUndoSteps=20\n\n"
        "[JCAMP-DX]\nXUnits=\nYUnits=\n\n[PDF]\nResolution=300\n");

    // Every value away from its default survives a write and a read.
    vq::Settings s;
    s.places = {-5, 7, 1024, 700, 1, 2, 3, 4, 5, 6};
    // Position -1 round-trips here, while ScanPosition=7 reads as 2 below; axis texts stay
    // strings, so "1E-6" returns exactly as written.
    s.scan = {5000, 0, -1, true, "4000", "2000", "400", 1024, "-0.5", "1E-6", 0x0000FFu};
    s.correction = {2, 180, 0, 0x123456u, 100};
    // Non-ASCII folder names and a space in a file name must come back byte for byte.
    s.folders.last = "/home/ユーザー/スペクトル";
    s.folders.recent[0] = "/home/ユーザー/スペクトル/a b.png";
    // An '=' inside a value, so reading must split each line at its first '=' only.
    s.folders.recent[7] = "/tmp/last=one.tif";
    s.scan.method = 1;
    s.scan.ylog = true;
    s.view = {false, true, 7};
    s.jcamp = {"1/CM", "ABSORBANCE"};
    s.pdf.dpi = 600;
    Save(s);
    const vq::Settings back = Load();
    EXPECT_EQ(back.places.mainTop, -5);
    EXPECT_EQ(back.places.paintLeft, 6);
    EXPECT_EQ(back.scan.divisions, 5000);
    EXPECT_EQ(back.scan.position, -1);
    EXPECT_TRUE(back.scan.ir);
    EXPECT_EQ(back.scan.middle, "2000");
    EXPECT_EQ(back.scan.split, 1024);
    EXPECT_EQ(back.scan.bottom, "-0.5");
    EXPECT_EQ(back.scan.top, "1E-6");
    EXPECT_EQ(back.scan.colour, 0x0000FFu);
    EXPECT_EQ(back.correction.angleChoice, 2);
    EXPECT_EQ(back.correction.penColour, 0x123456u);
    EXPECT_EQ(back.correction.penThickness, 100);
    EXPECT_EQ(back.folders.last, "/home/ユーザー/スペクトル");
    EXPECT_EQ(back.folders.recent[0], "/home/ユーザー/スペクトル/a b.png");
    EXPECT_EQ(back.folders.recent[1], "");
    EXPECT_EQ(back.folders.recent[7], "/tmp/last=one.tif");
    EXPECT_EQ(back.scan.method, 1);
    EXPECT_FALSE(back.scan.xlog);
    EXPECT_TRUE(back.scan.ylog);
    EXPECT_FALSE(back.view.showPoints);
    EXPECT_TRUE(back.view.showGrid);
    EXPECT_EQ(back.view.undoSteps, 7);
    EXPECT_EQ(back.jcamp.xunits, "1/CM");
    EXPECT_EQ(back.jcamp.yunits, "ABSORBANCE");
    EXPECT_EQ(back.pdf.dpi, 600);
}

// The file has no blank lines, leaves keys out and puts sections out of the written order; each
// check below is what the reader keeps for the text given.
TEST_F(SettingsModel, ReadingHoldsValuesAsTheControlsDoAndFallsBackOnAnythingElse) {
    Write(
        "[ScanConfig]\nDivide=7\nErrColor=$10\nScanPosition=7\nIRMode=2\nLeftValue=abc\n"
        "MidValue=050.0\nDivPosition=1500\nBottomValue=\nScanColor=0x0000FF\n"
        "[Binarization]\nThreshold=-5\n[Paint]\nGirth=0\n[Rotation]\nAngle=-3\nOptional=x\n"
        "[PDF]\nResolution=5000\n");
    const vq::Settings s = Load();
    // Divide=7 comes back as 10, ErrColor=$10 as 16 with $ read as a hex prefix, ScanPosition=7 as
    // 2 and IRMode=2 as true.
    EXPECT_EQ(s.scan.divisions, 10);
    EXPECT_EQ(s.scan.tolerance, 16);
    EXPECT_EQ(s.scan.position, 2);
    EXPECT_TRUE(s.scan.ir);
    // Text that is not a number reads as "0", and 050.0 is rewritten as "50".
    EXPECT_EQ(s.scan.left, "0");
    EXPECT_EQ(s.scan.middle, "50");
    // The split is held by the track bar, whose range follows the region.
    EXPECT_EQ(s.scan.split, 1500);
    EXPECT_EQ(s.scan.bottom, "0");
    EXPECT_EQ(s.scan.colour, 0x0000FFu);
    // Threshold -5 rises to 0, Girth 0 to 1, Angle -3 to -1, and the non-numeric Optional=x falls
    // back to 0.
    EXPECT_EQ(s.correction.threshold, 0);
    EXPECT_EQ(s.correction.penThickness, 1);
    EXPECT_EQ(s.correction.angleChoice, -1);
    EXPECT_EQ(s.correction.freeAngle, 0);
    // Only resolutions a page is drawn at.
    EXPECT_EQ(s.pdf.dpi, 1200);
}

// WriteSettings throws BadSettingText for "1,5", which is not a floating-point number, and names
// the key the text belongs to.
TEST_F(SettingsModel, AnAxisTextThatIsNotANumberSavesNothingAndNamesItsKey) {
    Write("[ScanConfig]\nDivide=600\n");
    vq::Settings s = vq::DefaultSettings();
    s.scan.divisions = 120;
    s.scan.top = "1,5";
    try {
        Save(s);
        FAIL() << "saved";
    } catch (const vq::BadSettingText& bad) {
        EXPECT_STREQ(bad.key().key, "TopValue");
        EXPECT_STREQ(bad.what(), "'1,5' は浮動小数点数ではありません");
    }
    // Divide=120 comes before TopValue in the key order yet was not written either, so the failed
    // save left the file exactly as it was.
    EXPECT_EQ(Read(), "[ScanConfig]\nDivide=600\n");
}

// The window is built with these before the file is read; a first start replaces them.
TEST_F(SettingsModel, DesignedValuesDifferFromTheDefaultsWhereTheWindowWasDrawnOtherwise) {
    const vq::Settings d = vq::DesignedSettings(), f = vq::DefaultSettings();
    EXPECT_EQ(d.places.mainWidth, 1000);
    EXPECT_EQ(d.places.mainHeight, 751);
    EXPECT_EQ(d.scan.split, 50);
    EXPECT_EQ(d.correction.threshold, 125);
    EXPECT_EQ(d.correction.penThickness, 5);
    EXPECT_EQ(f.scan.split, 0);
    EXPECT_EQ(f.correction.threshold, 150);
    EXPECT_EQ(f.correction.penThickness, 20);
    EXPECT_EQ(d.scan.divisions, f.scan.divisions);
    EXPECT_EQ(d.scan.middle, f.scan.middle);
}

}  // namespace

// The window binds its controls by id: each id must name its own row of the table.
TEST(SettingIds, NameTheirOwnRowsOfTheTable) {
    struct Case {
        vq::SettingId id;
        const char* section;
        const char* key;
    };
    const Case cases[] = {
        {vq::SettingId::MainTop, "MainForm", "Top"},
        {vq::SettingId::Divide, "ScanConfig", "Divide"},
        {vq::SettingId::ErrColor, "ScanConfig", "ErrColor"},
        {vq::SettingId::MidValue, "ScanConfig", "MidValue"},
        {vq::SettingId::ScanColor, "ScanConfig", "ScanColor"},
        {vq::SettingId::RotationOptional, "Rotation", "Optional"},
        {vq::SettingId::Threshold, "Binarization", "Threshold"},
        {vq::SettingId::Girth, "Paint", "Girth"},
        {vq::SettingId::RecentFile8, "RecentFiles", "File8"},
        {vq::SettingId::UndoSteps, "History", "UndoSteps"},
        {vq::SettingId::PdfResolution, "PDF", "Resolution"},
    };
    // Setting(id) must give the named section and key, and FindSettingKey on those names must
    // return that very row, compared by address rather than by value.
    for (const Case& c : cases) {
        const vq::SettingKey& k = vq::Setting(c.id);
        EXPECT_STREQ(k.section, c.section);
        EXPECT_STREQ(k.key, c.key);
        EXPECT_EQ(&vq::FindSettingKey(c.section, c.key), &k);
    }
    const auto& keys = vq::SettingKeys();
    // Exactly Count rows, with row i carrying id i, so an id is its own row's index and none is
    // missing or repeated.
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(vq::SettingId::Count));
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(keys[i].id, static_cast<vq::SettingId>(i));
}

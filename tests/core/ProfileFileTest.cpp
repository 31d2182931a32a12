/*
 * Tests ProfileFile, which reads and rewrites a sectioned "key=value" settings file. load reads
 * the text, readString looks up a section and key with any letter case, and writeString edits the
 * text and puts it on disk before it returns; text() shows the text held in memory. The fixture
 * gives each test its own temporary folder holding one path, velquor.INI, and removes that folder
 * afterwards. The tests check that hand-written lines, line ends, permission bits and links
 * survive a write. They also check that every refused or failed write leaves the old file whole,
 * with no other file left in the folder.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Unprivileged.h"
#include "common/Messages.h"
#include "common/ProfileFile.h"
#include "common/SafeFile.h"

namespace {

using vq::ProfileFile;
using vq::WriteFailureReason;
namespace msg = vq::msg;

class ProfileFileTest : public ::testing::Test {
protected:
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer;
    // each test gets a folder no other test shares.
    void SetUp() override {
        std::string pattern = "/tmp/velquor-profile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        // entries() later expects exactly this name and nothing else in the folder.
        path_ = folder_ + "/velquor.INI";
    }

    void TearDown() override {
        ::chmod(folder_.c_str(), 0700);
        std::string command = "rm -rf '" + folder_ + "'";
        // The test fails if the folder cannot be removed.
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    static void put(const std::string& path, const std::string& text) {
        // Binary mode lets carriage returns reach the file unchanged, which the CR LF tests depend
        // on.
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    static std::string get(const std::string& path) {
        // Binary mode keeps carriage returns. A path that cannot be opened inserts nothing, so the
        // result is the empty string.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Lists every name in the folder except "." and "..". Tests compare it with {"velquor.INI"} to
    // show that no temporary or backup file was left beside the profile.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(folder_.c_str())) {
            while (dirent* entry = ::readdir(dir)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            ::closedir(dir);
        }
        return names;
    }

    static std::string cannotWrite(const std::string& path, const std::string& reason) {
        // The expected message is spelled out literally, so the tests pin its exact wording rather
        // than reuse the program's own format string.
        return path + " に書き込めません: " + reason;
    }

    // Runs a write that must fail; returns its message.
    static std::string failure(ProfileFile& file, const char* section, const char* key,
                               const char* value) {
        try {
            file.writeString(section, key, value);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        // A write that unexpectedly succeeds yields this text, so the comparison fails instead of
        // passing silently.
        return "(no exception)";
    }

    std::string folder_;
    std::string path_;
};

// Keys written to a file that does not exist yet create their sections in the order first seen. A
// later key for an existing section joins that section, so Width follows Left, and every section
// after the first starts after one blank line.
TEST_F(ProfileFileTest, NoFileCreatesSectionsInTheOrderWritten) {
    {
        ProfileFile file(path_);
        // Loading a missing file is no error; it leaves an empty profile in which every read finds
        // nothing.
        file.load();
        std::string value;
        EXPECT_FALSE(file.readString("MainForm", "Top", value));
        file.writeString("MainForm", "Top", "0");
        file.writeString("MainForm", "Left", "0");
        file.writeString("LevelingForm", "Top", "100");
        file.writeString("ScanConfig", "Divide", "500");
        file.writeString("MainForm", "Width", "800");
    }
    EXPECT_EQ(get(path_),
              "[MainForm]\nTop=0\nLeft=0\nWidth=800\n"
              "\n[LevelingForm]\nTop=100\n"
              "\n[ScanConfig]\nDivide=500\n");
    ProfileFile again(path_);
    again.load();
    std::string value;
    // Both the section name and the key match without regard to letter case.
    ASSERT_TRUE(again.readString("scanconfig", "DIVIDE", value));
    EXPECT_EQ(value, "500");
    EXPECT_EQ(entries(), std::vector<std::string>{"velquor.INI"});
}

// Replacing a value changes only the text after '='. The leading blanks, the blanks around '=' and
// the tab of "  ErrColor =\t30  " stay, while the trailing blanks after 30 go with the old value.
// The headers and keys match with any case ([scanconfig], DIVIDE), and stray lines, comments,
// unknown keys and repeated blank lines are copied unchanged.
TEST_F(ProfileFileTest, ReplacesInPlaceAndKeepsEveryOtherLine) {
    const std::string before =
        "; written by hand\n"
        "stray=before any section\n"
        "[MainForm]\n"
        "Top=10\n"
        "\n"
        "[scanconfig]\n"
        "DIVIDE=7\n"
        "  ErrColor =\t30  \n"
        "Unknown=keep me\n"
        ";Divide=comment, not a key\n"
        "\n"
        "\n"
        "[Mine]\n"
        "Anything = at all\n";
    put(path_, before);
    ProfileFile file(path_);
    file.load();
    file.writeString("ScanConfig", "Divide", "500");
    file.writeString("ScanConfig", "ErrColor", "100");
    file.writeString("MainForm", "Top", "-3");
    EXPECT_EQ(get(path_),
              "; written by hand\n"
              "stray=before any section\n"
              "[MainForm]\n"
              "Top=-3\n"
              "\n"
              "[scanconfig]\n"
              "DIVIDE=500\n"
              "  ErrColor =\t100\n"
              "Unknown=keep me\n"
              ";Divide=comment, not a key\n"
              "\n"
              "\n"
              "[Mine]\n"
              "Anything = at all\n");
    // After a write the text held in memory equals the bytes on disk.
    EXPECT_EQ(file.text(), get(path_));
}

// A missing key goes after the last non-blank line of the first section with that name, counting
// comments as content, and before the blank lines that close the section. A missing section goes
// at the end after one blank line, and a line end is first added to a last line that lacks one.
// For "[A]\nx=1\n\n" the existing blank line already separates, so no second blank is added before
// [B].
TEST_F(ProfileFileTest, AddsAMissingKeyAtTheEndOfItsSection) {
    struct Case {
        const char* name;
        const char* before;
        const char* section;
        const char* key;
        const char* after;
    };
    const Case cases[] = {
        {"before the blank lines that end the section", "[A]\nx=1\n\n\n[B]\ny=2\n", "A", "z",
         "[A]\nx=1\nz=9\n\n\n[B]\ny=2\n"},
        {"directly before the next section", "[A]\nx=1\n[B]\ny=2\n", "a", "z",
         "[A]\nx=1\nz=9\n[B]\ny=2\n"},
        {"after a comment that ends the section", "[A]\nx=1\n; note\n\n[B]\n", "A", "z",
         "[A]\nx=1\n; note\nz=9\n\n[B]\n"},
        {"empty section", "[A]\n\n[B]\ny=2\n", "A", "z", "[A]\nz=9\n\n[B]\ny=2\n"},
        {"last section without a final line end", "[A]\nx=1", "A", "z", "[A]\nx=1\nz=9\n"},
        {"new section after a last line without a line end", "[A]\nx=1", "B", "z",
         "[A]\nx=1\n\n[B]\nz=9\n"},
        {"new section after a blank last line", "[A]\nx=1\n\n", "B", "z", "[A]\nx=1\n\n[B]\nz=9\n"},
        {"blanks inside the brackets", "[ A ]\nx=1\n", "A", "z", "[ A ]\nx=1\nz=9\n"},
        {"only the first of two equal sections", "[A]\nx=1\n\n[B]\n\n[a]\nz=0\n", "A", "z",
         "[A]\nx=1\nz=9\n\n[B]\n\n[a]\nz=0\n"},
        {"key of the same name in another section", "[B]\nz=0\n[A]\n", "A", "z",
         "[B]\nz=0\n[A]\nz=9\n"},
        {"empty file", "", "A", "z", "[A]\nz=9\n"},
    };
    // Each case rewrites the file and builds a fresh ProfileFile, so no case sees another's edits.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(path_, c.before);
        ProfileFile file(path_);
        file.load();
        file.writeString(c.section, c.key, "9");
        EXPECT_EQ(get(path_), c.after);
    }
}

// In a file that uses CR LF throughout, the added key, the blank separator and the new section
// header all end with CR LF.
TEST_F(ProfileFileTest, CrLfFileStaysCrLf) {
    put(path_, "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    ProfileFile file(path_);
    file.load();
    std::string value;
    ASSERT_TRUE(file.readString("A", "x", value));
    EXPECT_EQ(value, "1");
    file.writeString("A", "x", "5");
    file.writeString("A", "z", "6");
    file.writeString("C", "w", "7");
    EXPECT_EQ(get(path_), "[A]\r\nx=5\r\nz=6\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nw=7\r\n");
}

// A replaced line keeps its own line end, so x=3 keeps CR LF and y=4 keeps LF. Here the added key
// ends with LF, like the line before it.
TEST_F(ProfileFileTest, MixedLineEndsKeepTheirCarriageReturns) {
    put(path_, "[A]\r\nx=1\r\ny=2\n");
    ProfileFile file(path_);
    file.load();
    std::string value;
    ASSERT_TRUE(file.readString("A", "x", value));
    EXPECT_EQ(value, "1");
    file.writeString("A", "x", "3");
    file.writeString("A", "y", "4");
    file.writeString("A", "z", "5");
    EXPECT_EQ(get(path_), "[A]\r\nx=3\r\ny=4\nz=5\n");
}

// Values are trimmed on both sides, and an empty or blank value is found as "". The first '='
// splits key from value, and a line starting with ';' or lacking '=' is no key. A key before the
// first header belongs to no section, and a carriage return at the end of a header or value is not
// part of it.
TEST_F(ProfileFileTest, Reads) {
    put(path_,
        "top=outside\n"
        "[ScanConfig]\n"
        "  LeftValue  =  4000.5  \n"
        "Empty=\n"
        "Blank=   \n"
        "Equals=a=b\n"
        ";Hidden=1\n"
        "NoEquals\n"
        "[Paint]\r\n"
        "Color=$FFFFFF\r\n"
        "[Other]\n"
        "Top=5\n");
    ProfileFile file(path_);
    file.load();
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        bool found;
        const char* value;
    };
    const Case cases[] = {
        {"blanks trimmed", "ScanConfig", "LeftValue", true, "4000.5"},
        {"any case", "SCANCONFIG", "leftvalue", true, "4000.5"},
        {"empty value", "ScanConfig", "Empty", true, ""},
        {"blank value", "ScanConfig", "Blank", true, ""},
        {"first equals sign splits", "ScanConfig", "Equals", true, "a=b"},
        {"comment is no key", "ScanConfig", ";Hidden", false, ""},
        {"commented key missing", "ScanConfig", "Hidden", false, ""},
        {"line without equals", "ScanConfig", "NoEquals", false, ""},
        {"missing key", "ScanConfig", "Divide", false, ""},
        {"missing section", "Rotation", "Angle", false, ""},
        {"key before any section", "ScanConfig", "top", false, ""},
        {"key of another section", "Paint", "Top", false, ""},
        {"stray carriage return", "Paint", "Color", true, "$FFFFFF"},
        {"later section", "Other", "Top", true, "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The preset value shows that readString leaves its output untouched when it returns
        // false.
        std::string value = "unchanged";
        EXPECT_EQ(file.readString(c.section, c.key, value), c.found);
        EXPECT_EQ(value, c.found ? c.value : "unchanged");
    }
}

// The folder is writable, so the file's own read-only mode is what refuses both a replaced value
// and a new section. Disk, memory and folder listing all stay as they were.
TEST_F(ProfileFileTest, ReadOnlyFileIsNotReplaced) {
    const std::string before = "[A]\nx=1\n";
    put(path_, before);
    ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
    ProfileFile file(path_);
    file.load();
    EXPECT_EQ(failure(file, "A", "x", "2"), cannotWrite(path_, msg::kWriteReasonNoPermission));
    EXPECT_EQ(failure(file, "B", "y", "2"), cannotWrite(path_, msg::kWriteReasonNoPermission));
    EXPECT_EQ(get(path_), before);
    EXPECT_EQ(file.text(), before);
    EXPECT_EQ(entries(), std::vector<std::string>{"velquor.INI"});

    // The failed values were never taken: once writable, only the new key is added.
    ASSERT_EQ(::chmod(path_.c_str(), 0644), 0);
    // Only z is added and x is still 1, so neither refused value was kept in memory.
    file.writeString("A", "z", "3");
    EXPECT_EQ(get(path_), "[A]\nx=1\nz=3\n");
}

// A rewritten file keeps its mode. Masking with 07777 compares the permission, set-id and sticky
// bits and drops the file-type bits.
TEST_F(ProfileFileTest, PermissionBitsAreKept) {
    put(path_, "[A]\nx=1\n");
    ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
    ProfileFile file(path_);
    file.load();
    file.writeString("A", "x", "2");
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(get(path_), "[A]\nx=2\n");
}

// A write into a folder that does not exist is refused with the no-folder reason; loading from
// that path does not throw.
TEST_F(ProfileFileTest, MissingFolderThrows) {
    std::string path = folder_ + "/no such folder/velquor.INI";
    ProfileFile file(path);
    file.load();
    EXPECT_EQ(failure(file, "A", "x", "1"), cannotWrite(path, msg::kWriteReasonNoFolder));
}

// The file itself stays writable, so the refusal comes from the read-only folder. The write runs
// inside AsUnprivilegedUser, since a privileged process would pass the folder's mode check.
TEST_F(ProfileFileTest, ReadOnlyFolderThrows) {
    put(path_, "[A]\nx=1\n");
    ASSERT_EQ(::chmod(folder_.c_str(), 0555), 0);
    vq::test::AsUnprivilegedUser([&] {
        ProfileFile file(path_);
        file.load();
        EXPECT_EQ(failure(file, "A", "x", "2"), cannotWrite(path_, msg::kWriteReasonNoPermission));
    });
    EXPECT_EQ(get(path_), "[A]\nx=1\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"velquor.INI"});
}

// A folder standing at the profile's path reads as empty, and a write is refused with the
// is-folder reason. The folder is left in place.
TEST_F(ProfileFileTest, SomethingThatIsNotAFileIsNotReplaced) {
    ASSERT_EQ(::mkdir(path_.c_str(), 0700), 0);
    ProfileFile file(path_);
    file.load();
    std::string value;
    EXPECT_FALSE(file.readString("A", "x", value));
    EXPECT_EQ(failure(file, "A", "x", "1"), cannotWrite(path_, msg::kWriteReasonIsFolder));
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

// A full disk, played by a file size limit in a child process: the write of the
// temporary file fails, and the old file must be there, whole, with no leftovers.
TEST_F(ProfileFileTest, FailedWriteLeavesTheOldFile) {
    const std::string before = "[A]\nx=1\n";
    put(path_, before);
    // The file size limit is set only in the child process, so the test process can go on writing
    // normally.
    pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        // The old file is 8 bytes. The new text, "[A]\nx=" plus the long value, runs past 16
        // bytes, so the write fails while loading still succeeds.
        rlimit limit{16, 16};
        // _exit ends the child without running the exit handlers and output flushing copied from
        // the parent. Each exit code tells the parent which step went wrong.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        ProfileFile file(path_);
        file.load();
        std::string message = failure(file, "A", "x", "a value far longer than sixteen bytes");
        ::_exit(message == cannotWrite(path_, WriteFailureReason(EFBIG)) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // An exit code of 0 means the child saw exactly the EFBIG message.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The old file is whole, and nothing was left beside it.
    EXPECT_EQ(get(path_), before);
    EXPECT_EQ(entries(), std::vector<std::string>{"velquor.INI"});
}

// Writing through a symbolic link changes the file it points to. lstat shows that the profile path
// is still a link rather than a regular file put in its place.
TEST_F(ProfileFileTest, SymbolicLinkStaysALink) {
    std::string real = folder_ + "/real.INI";
    put(real, "[A]\nx=1\n");
    ASSERT_EQ(::symlink("real.INI", path_.c_str()), 0);
    ProfileFile file(path_);
    file.load();
    file.writeString("A", "x", "2");
    struct stat info {};
    ASSERT_EQ(::lstat(path_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(get(real), "[A]\nx=2\n");
}

// Without load, writeString still keeps the existing lines and only adds the new key.
TEST_F(ProfileFileTest, WritingWithoutLoadingKeepsTheFile) {
    put(path_, "[A]\nx=1\n");
    ProfileFile file(path_);
    file.writeString("A", "y", "2");
    EXPECT_EQ(get(path_), "[A]\nx=1\ny=2\n");
}

// Each name or value here would not read back as written: a section with ']', a key with '=', an
// empty key, a key starting with ';', and a value holding a line end and header. Each is refused
// before any file is created.
TEST_F(ProfileFileTest, NamesThatCannotBeReadBackAreRefused) {
    ProfileFile file(path_);
    file.load();
    EXPECT_EQ(failure(file, "A]", "x", "1"), cannotWrite(path_, msg::kWriteReasonBadSetting));
    EXPECT_EQ(failure(file, "A", "x=y", "1"), cannotWrite(path_, msg::kWriteReasonBadSetting));
    EXPECT_EQ(failure(file, "A", "", "1"), cannotWrite(path_, msg::kWriteReasonBadSetting));
    EXPECT_EQ(failure(file, "A", ";x", "1"), cannotWrite(path_, msg::kWriteReasonBadSetting));
    EXPECT_EQ(failure(file, "A", "x", "1\n[B]"), cannotWrite(path_, msg::kWriteReasonBadSetting));
    EXPECT_TRUE(entries().empty());
}

}  // namespace

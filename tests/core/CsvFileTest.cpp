/*
 * Tests for CSV output: how the file name is derived, the exact text for a set of points, and
 * writing that text to disk. CsvText is compared byte for byte. The CsvWrite fixture gives each
 * test a fresh temporary folder, so after each write it can check both the file's contents and
 * that no other entry was left behind. Open failures are checked by their Create stage and by the
 * message CsvWriteFailureText builds. A full disk is imitated in a forked child under a file size
 * limit, so the limit never applies to the test process.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "common/Messages.h"
#include "digitise/CsvFile.h"

namespace vq {
namespace {

namespace fs = std::filesystem;

// Only a dot after the last slash starts an extension: "archive.tar.gz" keeps ".tar",
// "/tmp/a.b/result" has ".csv" appended because its dot lies in a folder name, and an empty name
// becomes ".csv" alone.
TEST(CsvFileName, ExtensionReplacedOrAppended) {
    struct Case {
        const char* chosen;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"result", "result.csv"},
        {"result.dat", "result.csv"},
        {"data.txt", "data.csv"},
        {"x.csv", "x.csv"},
        {"archive.tar.gz", "archive.tar.csv"},
        {"/tmp/a.b/result", "/tmp/a.b/result.csv"},
        {"/tmp/a.b/result.txt", "/tmp/a.b/result.csv"},
        {"/home/user/spectrum", "/home/user/spectrum.csv"},
        {"trailing.", "trailing.csv"},
        {"", ".csv"},
    };
    for (const Case& k : cases) EXPECT_EQ(CsvFileName(k.chosen), k.expected) << k.chosen;
}

// The expected text follows printf's %f, with six decimals and CRLF endings under the header
// "X,Y," and its trailing comma: 1e-7 prints as 0.000000, while -0.0000004 prints as -0.000000 and
// keeps its sign.
TEST(CsvText, ExactBytes) {
    struct Case {
        const char* name;
        std::vector<double> xs, ys;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"no points: the header alone", {}, {}, "X,Y,\r\n"},
        {"three points",
         {3999.87654, -0.5, 0.0},
         {0.25, 1e-7, -1234567.0000006},
         "X,Y,\r\n"
         "3999.876540,0.250000\r\n"
         "-0.500000,0.000000\r\n"
         "0.000000,-1234567.000001\r\n"},
        {"rounding of the sixth decimal and large values",
         {0.0000015, 123456789012.125},
         {2.0000005, -0.0000004},
         "X,Y,\r\n"
         "0.000002,2.000001\r\n"
         "123456789012.125000,-0.000000\r\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(CsvText(k.xs.data(), k.ys.data(), static_cast<int>(k.xs.size())), k.expected);
    }
}

// The expected text is built with the same format, so the test also counts lines: 320 points plus
// the header give 321 CRLF pairs.
TEST(CsvText, ManyPointsOneLineEach) {
    // 320 points, as when 320 of 500 columns found the curve.
    std::vector<double> xs, ys;
    std::string expected = "X,Y,\r\n";
    for (int k = 0; k < 320; ++k) {
        xs.push_back(4000.0 - k * 11.125);
        ys.push_back(0.5 - k / 320.0);
        char line[128];
        std::snprintf(line, sizeof line, "%f,%f\r\n", xs.back(), ys.back());
        expected += line;
    }
    const std::string text = CsvText(xs.data(), ys.data(), 320);
    EXPECT_EQ(text, expected);
    std::size_t lines = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '\r' && text[i + 1] == '\n') ++lines;
    EXPECT_EQ(lines, 321u);
    // The first '\n' sits right after the first "\r\n" begins, so the first line feed is preceded
    // by a carriage return.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
}

// A negative count, or a null array with a positive count, is refused, while null arrays with a
// count of zero give the header alone.
TEST(CsvText, BadCountsAreRefused) {
    const double v = 1;
    EXPECT_THROW(CsvText(&v, &v, -1), std::invalid_argument);
    EXPECT_THROW(CsvText(nullptr, &v, 1), std::invalid_argument);
    EXPECT_EQ(CsvText(nullptr, nullptr, 0), "X,Y,\r\n");
}

using test::ReadAll;
using test::WriteRaw;

class CsvWrite : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so after the call pattern holds the new folder's
        // name.
        char pattern[] = "/tmp/velquor-csv-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps TearDown from throwing when the folder cannot be removed.
        fs::remove_all(dir_, ec);
    }
    std::string at(const std::string& name) const { return dir_ + "/" + name; }
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.insert(e.path().filename().string());
        return out;
    }
    // The umask can only be read by setting it, so the old value is put straight back.
    static int umaskNow() {
        const mode_t old = umask(022);
        umask(old);
        return static_cast<int>(old);
    }

    std::string dir_;
    const std::vector<double> xs_{1.5, -0.5, 3999.87654};
    const std::vector<double> ys_{0.25, 0.0, -12.5};
    const std::string text_ =
        "X,Y,\r\n1.500000,0.250000\r\n-0.500000,0.000000\r\n3999.876540,-12.500000\r\n";
};

TEST_F(CsvWrite, NewFileHoldsTheTextAndNothingElseIsLeft) {
    const std::string path = at("result.csv");
    ASSERT_NO_THROW(WriteCsvFile(path, xs_.data(), ys_.data(), 3));
    EXPECT_EQ(ReadAll(path), text_);
    EXPECT_EQ(names(), std::set<std::string>{"result.csv"});
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // A new file gets 0666 less the umask; with a umask of 022 that is 0644.
    EXPECT_EQ(static_cast<int>(st.st_mode & 0777), 0666 & ~umaskNow());
}

TEST_F(CsvWrite, ExistingFileIsReplacedAndKeepsItsMode) {
    const std::string path = at("old.csv");
    WriteRaw(path, std::string(5000, 'z'));
    // The mode set here must survive the replacement, as the check after the write shows.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_NO_THROW(WriteCsvFile(path, xs_.data(), ys_.data(), 3));
    EXPECT_EQ(ReadAll(path), text_);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(static_cast<int>(st.st_mode & 0777), 0640);
    EXPECT_EQ(names(), std::set<std::string>{"old.csv"});
}

TEST_F(CsvWrite, NoPointsWritesTheHeaderAlone) {
    const std::string path = at("empty.csv");
    ASSERT_NO_THROW(WriteCsvFile(path, nullptr, nullptr, 0));
    EXPECT_EQ(ReadAll(path), "X,Y,\r\n");
}

// Writing through a symbolic link must leave the link in place and put the text into its target,
// with no third entry left.
TEST_F(CsvWrite, ThroughALinkTheLinkedFileIsWritten) {
    const std::string target = at("target.csv");
    const std::string link = at("link.csv");
    WriteRaw(target, "old");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_NO_THROW(WriteCsvFile(link, xs_.data(), ys_.data(), 3));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(target), text_);
    EXPECT_EQ(names(), (std::set<std::string>{"link.csv", "target.csv"}));
}

TEST_F(CsvWrite, FilesThatCannotBeOpenedAreOpenFailures) {
    const std::string readOnly = at("readonly.csv");
    WriteRaw(readOnly, "keep me\r\n");
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    // A folder named like a CSV file makes the chosen path a directory.
    fs::create_directory(at("folder.csv"));
    struct Case {
        const char* name;
        std::string path;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"read-only file", readOnly, msg::kWriteReasonNoPermission},
        {"missing folder", at("missing/result.csv"), msg::kWriteReasonNoFolder},
        {"a folder", at("folder.csv"), msg::kWriteReasonIsFolder},
        {"empty name", "", msg::kWriteReasonNoFolder},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        try {
            WriteCsvFile(k.path, xs_.data(), ys_.data(), 3);
            ADD_FAILURE() << "no FileReplaceError";
        } catch (const FileReplaceError& e) {
            EXPECT_EQ(e.stage(), FileReplaceError::Stage::Create);
            // The message is the open headline, a newline, the path, ": " and the reason.
            EXPECT_EQ(CsvWriteFailureText(e),
                      std::string(msg::kCsvOpenFailed) + "\n" + k.path + ": " + k.reason);
        }
    }
    // The failed attempts leave the read-only file unchanged and create nothing new.
    EXPECT_EQ(ReadAll(readOnly), "keep me\r\n");
    EXPECT_EQ(names(), (std::set<std::string>{"readonly.csv", "folder.csv"}));
}

// The values are passed back as the child's exit status; 100 is kept apart to mean that setrlimit
// failed.
enum class CsvWriteResult { Ok, OpenFailed, WriteFailed, WrongText };

// Runs WriteCsvFile in a child whose files may not grow beyond a few bytes, as on a full
// disk: writes fail with EFBIG once the limit is reached, under the write headline.
CsvWriteResult WriteWithFileSizeLimit(const std::string& path, const std::vector<double>& xs,
                                      const std::vector<double>& ys, rlim_t limit) {
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(100);
        CsvWriteResult r = CsvWriteResult::Ok;
        try {
            WriteCsvFile(path, xs.data(), ys.data(), static_cast<int>(xs.size()));
        } catch (const FileReplaceError& e) {
            // A failure at the Create stage counts as an open failure and any later stage as a
            // write failure; a message other than the write headline with the EFBIG reason
            // overrides both as WrongText.
            r = e.stage() == FileReplaceError::Stage::Create ? CsvWriteResult::OpenFailed
                                                             : CsvWriteResult::WriteFailed;
            if (CsvWriteFailureText(e) !=
                std::string(msg::kCsvWriteFailed) + "\n" + path + ": " + WriteFailureReason(EFBIG))
                r = CsvWriteResult::WrongText;
        }
        _exit(static_cast<int>(r));
    }
    int status = 0;
    // A child ended by a signal gives no result and is reported as an error.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        throw std::runtime_error("child did not exit normally");
    if (WEXITSTATUS(status) == 100) throw std::runtime_error("setrlimit failed");
    return static_cast<CsvWriteResult>(WEXITSTATUS(status));
}

// Each of the 320 lines is at least 21 bytes, for example "451.125000,-0.496875\r\n", so the whole
// text passes 6700 bytes, well over the 4096-byte limit.
TEST_F(CsvWrite, FullDiskLeavesTheOldFileAndNoTemporary) {
    std::vector<double> xs(320), ys(320);
    for (int k = 0; k < 320; ++k) {
        xs[k] = 4000.0 - k * 11.125;
        ys[k] = 0.5 - k / 320.0;
    }
    const std::string old = at("spectrum.csv");
    const std::string oldText = "X,Y,\r\n1.000000,2.000000\r\n";
    WriteRaw(old, oldText);
    // The old file keeps its text, and the folder holds nothing else, so no temporary file remains
    // after the failed write.
    EXPECT_EQ(WriteWithFileSizeLimit(old, xs, ys, 4096), CsvWriteResult::WriteFailed);
    EXPECT_EQ(ReadAll(old), oldText);
    EXPECT_EQ(names(), std::set<std::string>{"spectrum.csv"});

    const std::string fresh = at("fresh.csv");
    EXPECT_EQ(WriteWithFileSizeLimit(fresh, xs, ys, 4096), CsvWriteResult::WriteFailed);
    // A failed write to a new path creates no file there.
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(names(), std::set<std::string>{"spectrum.csv"});

    // The same limit lets a small file through.
    EXPECT_EQ(WriteWithFileSizeLimit(fresh, xs_, ys_, 4096), CsvWriteResult::Ok);
    // The three-point text is under 100 bytes, so it fits within the same 4096-byte limit.
    EXPECT_EQ(ReadAll(fresh), text_);
}

}  // namespace
}  // namespace vq

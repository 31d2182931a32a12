#include "common/SafeFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ProfileFile.h"
#include "digitise/CsvFile.h"
#include "document/PictureFile.h"

#include "TestFiles.h"

namespace vq {
namespace {

namespace fs = std::filesystem;
using Stage = FileReplaceError::Stage;

using test::ReadAll;
using test::WriteRaw;

int ModeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

bool IsLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class SafeFile : public ::testing::Test {
public:
    std::string at(const std::string& name) const { return dir_ + "/" + name; }

protected:
    void SetUp() override {
        char pattern[] = "/tmp/velquor-safefile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // A known umask, so a new file's mode (0644) differs from a kept one (0640).
        oldUmask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(oldUmask_);
        ::chmod(dir_.c_str(), 0700);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.insert(e.path().filename().string());
        return out;
    }
    // The stage of the error that f throws; fails the test when it throws none.
    static Stage StageOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const FileReplaceError& e) {
            return e.stage();
        }
        ADD_FAILURE() << "no FileReplaceError";
        return Stage::Create;
    }

    std::string dir_;
    mode_t oldUmask_ = 022;
};

TEST_F(SafeFile, ReplacesTheFileThePathReaches) {
    struct Case {
        const char* name;
        std::function<void(SafeFile&)> setUp;
        std::string written;  // the name written to
        std::string reached;  // the plain file that must hold the new contents
        int mode;
        std::set<std::string> names;
    };
    const std::vector<Case> cases = {
        {"new file: 0666 less the umask", [](SafeFile&) {}, "new.txt", "new.txt", 0644, {"new.txt"}},
        {"existing file keeps its mode",
         [](SafeFile& t) {
             WriteRaw(t.at("old.txt"), std::string(5000, 'z'));
             ::chmod(t.at("old.txt").c_str(), 0640);
         },
         "old.txt", "old.txt", 0640, {"old.txt"}},
        {"read-only file, not refused unless asked",
         [](SafeFile& t) {
             WriteRaw(t.at("ro.txt"), "old");
             ::chmod(t.at("ro.txt").c_str(), 0444);
         },
         "ro.txt", "ro.txt", 0444, {"ro.txt"}},
        {"relative link, its file replaced",
         [](SafeFile& t) {
             WriteRaw(t.at("real.txt"), "old");
             ::chmod(t.at("real.txt").c_str(), 0640);
             ::symlink("real.txt", t.at("link.txt").c_str());
         },
         "link.txt", "real.txt", 0640, {"link.txt", "real.txt"}},
        {"link to a link into a subfolder",
         [](SafeFile& t) {
             fs::create_directory(t.at("sub"));
             WriteRaw(t.at("sub/real.txt"), "old");
             ::chmod(t.at("sub/real.txt").c_str(), 0600);
             ::symlink((t.at("sub") + "/real.txt").c_str(), t.at("sub/inner").c_str());
             ::symlink("sub/inner", t.at("outer").c_str());
         },
         "outer", "sub/real.txt", 0600, {"outer", "sub"}},
        {"dangling link creates the file it names",
         [](SafeFile& t) { ::symlink("later.txt", t.at("link.txt").c_str()); },
         "link.txt", "later.txt", 0644, {"link.txt", "later.txt"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        k.setUp(*this);
        const bool wasLink = IsLink(at(k.written));
        ReplaceFileContents(at(k.written), "new contents\n");
        EXPECT_EQ(ReadAll(at(k.reached)), "new contents\n");
        EXPECT_EQ(ModeOf(at(k.reached)), k.mode);
        EXPECT_EQ(IsLink(at(k.written)), wasLink);
        EXPECT_EQ(names(), k.names);
    }
}

TEST_F(SafeFile, RefusalsCreateNothingAndKeepTheOldFile) {
    WriteRaw(at("ro.txt"), "keep me");
    ASSERT_EQ(::chmod(at("ro.txt").c_str(), 0444), 0);
    fs::create_directory(at("folder.txt"));
    ASSERT_EQ(::symlink("missing/file.txt", at("dangling").c_str()), 0);
    ASSERT_EQ(::symlink("loop", at("loop").c_str()), 0);
    struct Case {
        const char* name;
        std::string path;
        SafeFileOptions options;
    };
    const std::vector<Case> cases = {
        {"folder missing", at("missing/new.txt"), {}},
        {"target is a folder", at("folder.txt"), {}},
        {"read-only file when a writable one is required", at("ro.txt"), {.requireWritableTarget = true}},
        {"link into a missing folder", at("dangling"), {}},
        {"link to itself", at("loop"), {}},
        {"empty name", "", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(StageOf([&] { ReplaceFileContents(k.path, "new", k.options); }), Stage::Create);
    }
    EXPECT_EQ(ReadAll(at("ro.txt")), "keep me");
    EXPECT_EQ(names(), (std::set<std::string>{"ro.txt", "folder.txt", "dangling", "loop"}));
}

TEST_F(SafeFile, ReadOnlyFolderIsACreateError) {
    if (::geteuid() == 0) GTEST_SKIP() << "root creates files in any folder";
    WriteRaw(at("old.txt"), "old");
    ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
    EXPECT_EQ(StageOf([&] { ReplaceFileContents(at("old.txt"), "new"); }), Stage::Create);
    EXPECT_EQ(ReadAll(at("old.txt")), "old");
}

TEST_F(SafeFile, OwnerIsKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
    WriteRaw(at("old.txt"), "old");
    ASSERT_EQ(::chown(at("old.txt").c_str(), 1234, 5678), 0);
    ReplaceFileContents(at("old.txt"), "new");
    struct stat st;
    ASSERT_EQ(::stat(at("old.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
}

// Pieces smaller and larger than the writer's buffer, in an order that crosses its
// boundary every way, must come out as their plain concatenation.
TEST_F(SafeFile, StreamedPiecesArriveInOrder) {
    std::string expected;
    SafeFileWriter out(at("stream.bin"));
    for (std::size_t size : {1u, 3u, 70000u, 5u, 300000u, 200000u, 100000u, 2u, 600000u, 0u, 7u}) {
        std::string piece(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            piece[i] = static_cast<char>((expected.size() + i) * 7 % 251);
        out.write(piece.data(), piece.size());
        expected += piece;
    }
    EXPECT_FALSE(fs::exists(at("stream.bin")));
    out.commit();
    EXPECT_EQ(ReadAll(at("stream.bin")), expected);
    EXPECT_EQ(names(), std::set<std::string>{"stream.bin"});
}

TEST_F(SafeFile, WriterDroppedBeforeCommitLeavesTheOldFile) {
    WriteRaw(at("old.txt"), "old");
    {
        SafeFileWriter out(at("old.txt"));
        out.write("new", 3);
        EXPECT_EQ(names().size(), 2u);
    }
    EXPECT_EQ(ReadAll(at("old.txt")), "old");
    EXPECT_EQ(names(), std::set<std::string>{"old.txt"});
}

// A full disk, played by a file size limit in a child: 0 when the child saw a Write
// error, 1 a Create error, 2 no error.
int StreamWithFileSizeLimit(const std::string& path, std::size_t pieces, std::size_t pieceSize,
                            rlim_t limit) {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(100);
        const std::string piece(pieceSize, 'x');
        try {
            SafeFileWriter out(path);
            for (std::size_t i = 0; i < pieces; ++i) out.write(piece.data(), piece.size());
            out.commit();
        } catch (const FileReplaceError& e) {
            ::_exit(e.stage() == Stage::Write ? 0 : 1);
        }
        ::_exit(2);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        throw std::runtime_error("child did not exit normally");
    if (WEXITSTATUS(status) == 100) throw std::runtime_error("setrlimit failed");
    return WEXITSTATUS(status);
}

TEST_F(SafeFile, FullDiskIsAWriteErrorAndLeavesTheOldFile) {
    struct Case {
        const char* name;
        std::size_t pieces, pieceSize;
    };
    const std::vector<Case> cases = {
        {"fails when the gathered pieces are flushed at commit", 10, 1000},
        {"fails while streaming", 2000, 1000},
        {"fails on one large piece", 1, 1u << 20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WriteRaw(at("old.txt"), "old");
        EXPECT_EQ(StreamWithFileSizeLimit(at("old.txt"), k.pieces, k.pieceSize, 4096), 0);
        EXPECT_EQ(ReadAll(at("old.txt")), "old");
        EXPECT_EQ(StreamWithFileSizeLimit(at("new.txt"), k.pieces, k.pieceSize, 4096), 0);
        EXPECT_EQ(names(), std::set<std::string>{"old.txt"});
    }
    // The same limit lets a small file through.
    EXPECT_EQ(StreamWithFileSizeLimit(at("old.txt"), 4, 1000, 4096), 2);
    EXPECT_EQ(ReadAll(at("old.txt")), std::string(4000, 'x'));
}

// Every writer of the program replaces a file the same way.
TEST_F(SafeFile, WritersKeepALinkAndTheMode) {
    const double xs[] = {1.5, -2.0};
    const double ys[] = {0.25, 3.0};
    Image picture(3, 2);
    picture.fill(10, 20, 30);
    struct Case {
        const char* name;
        std::function<void(const std::string&)> write;
    };
    const std::vector<Case> cases = {
        {"CSV export",
         [&](const std::string& path) {
             EXPECT_EQ(WriteCsvFile(path, xs, ys, 2), CsvWriteResult::Ok);
         }},
        {"settings file", [](const std::string& path) { ProfileFile(path).writeString("A", "x", "2"); }},
        {"BMP", [&](const std::string& path) { WriteBmp24(picture, path); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        WriteRaw(at("real"), "[A]\nx=1\n");
        ASSERT_EQ(::chmod(at("real").c_str(), 0640), 0);
        ASSERT_EQ(::symlink("real", at("link").c_str()), 0);
        k.write(at("link"));
        EXPECT_TRUE(IsLink(at("link")));
        EXPECT_NE(ReadAll(at("real")), "[A]\nx=1\n");
        EXPECT_EQ(ModeOf(at("real")), 0640);
        EXPECT_EQ(names(), (std::set<std::string>{"link", "real"}));
    }
}

}  // namespace
}  // namespace vq

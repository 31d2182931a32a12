/*
 * Tests the routines that replace a file's contents, ReplaceFileContents and SafeFileWriter, along
 * with the FileReplaceError they throw and the reason text each errno maps to. Each fixture test
 * runs in a fresh directory made by mkdtemp, with the umask set to 022. It builds plain files,
 * links, folders, pipes, sockets or descriptors there and writes through them. It then checks the
 * contents, the mode, whether a link is still a link, and the exact set of names left, so a stray
 * temporary file fails the test. Failures are checked by the Stage of the thrown error, Create or
 * Write, and a forked child with a file size limit stands in for a full disk.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "Unprivileged.h"
#include "common/Messages.h"
#include "common/ProfileFile.h"
#include "common/SafeFile.h"
#include "digitise/CsvFile.h"
#include "digitise/JcampFile.h"
#include "document/PictureFile.h"

namespace vq {
namespace {

namespace fs = std::filesystem;
using Stage = FileReplaceError::Stage;

using test::ReadAll;
using test::WriteRaw;

// Returns the permission bits, setuid, setgid and sticky included, of whatever the path finally
// reaches, because stat follows links. It returns -1 when the path cannot be reached, so a missing
// file never matches an expected mode.
int ModeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Uses lstat, so this looks at the name itself rather than what it points to. A missing name gives
// false.
bool IsLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Fixture shared by the TEST_F cases. at() builds a path inside the per-test directory, and
// names() shows what that directory holds, so a test can assert nothing extra was left behind.
class SafeFile : public ::testing::Test {
public:
    std::string at(const std::string& name) const { return dir_ + "/" + name; }

protected:
    void SetUp() override {
        // The pattern must be a writable array, because mkdtemp rewrites the XXXXXX in place and
        // dir_ is taken from it afterwards.
        char pattern[] = "/tmp/velquor-safefile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // A known umask, so a new file's mode (0644) differs from a kept one (0640).
        oldUmask_ = ::umask(022);
    }
    // Write permission is given back to the directory before removal, because
    // ReadOnlyFolderIsACreateError leaves it at 0555 and remove_all could not delete its entries
    // otherwise. Errors are swallowed through the error_code overload.
    void TearDown() override {
        ::umask(oldUmask_);
        ::chmod(dir_.c_str(), 0700);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Lists only the top level and does not recurse, so a case with a subfolder shows "sub" and
    // not "sub/real.txt". A set makes the comparison independent of directory order.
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
        // This value only satisfies the return type. The test is already marked failed by
        // ADD_FAILURE.
        return Stage::Create;
    }

    std::string dir_;
    mode_t oldUmask_ = 022;
};

// Each case names the path it writes to and the plain file that must end up holding the new
// contents. The two differ when the written name is a link. A new file's expected mode is 0666 &
// ~022 = 0644, while an existing file's mode must survive the replacement.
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
             // The inner link is absolute and the outer one relative, so both kinds must be
             // resolved to reach sub/real.txt.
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
        // Every case starts from an empty directory, because names() is compared against the whole
        // listing.
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        k.setUp(*this);
        // Recorded before the call, so the later check shows the replacement neither turned a link
        // into a plain file nor the reverse.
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
    // A link that names itself cannot be resolved; the kernel reports ELOOP for it.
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
        // The lambda captures the case by reference, which is safe only because StageOf calls it
        // before the loop moves on.
        EXPECT_EQ(StageOf([&] { ReplaceFileContents(k.path, "new", k.options); }), Stage::Create);
    }
    EXPECT_EQ(ReadAll(at("ro.txt")), "keep me");
    EXPECT_EQ(names(), (std::set<std::string>{"ro.txt", "folder.txt", "dangling", "loop"}));
}

// With the folder at 0555, no new entry can be made beside old.txt. The call runs inside
// test::AsUnprivilegedUser because root ignores directory permission bits and the replacement
// would then succeed.
TEST_F(SafeFile, ReadOnlyFolderIsACreateError) {
    WriteRaw(at("old.txt"), "old");
    ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
    test::AsUnprivilegedUser([&] {
        EXPECT_EQ(StageOf([&] { ReplaceFileContents(at("old.txt"), "new"); }), Stage::Create);
    });
    EXPECT_EQ(ReadAll(at("old.txt")), "old");
    EXPECT_EQ(names(), std::set<std::string>{"old.txt"});
}

TEST_F(SafeFile, OwnerIsKept) {
    // Handing a file to arbitrary ids such as 1234:5678 needs root, so other users skip this test.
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
    // Each byte is (absolute offset * 7) % 251, so a reordered, repeated or dropped byte changes
    // the result. For example, offset 40 holds 280 % 251 = 29.
    std::string expected;
    SafeFileWriter out(at("stream.bin"));
    // The list includes a zero-length write, which must add nothing, and pieces both far above and
    // below a few bytes, so buffered and direct paths are mixed.
    for (std::size_t size : {1u, 3u, 70000u, 5u, 300000u, 200000u, 100000u, 2u, 600000u, 0u, 7u}) {
        std::string piece(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            piece[i] = static_cast<char>((expected.size() + i) * 7 % 251);
        out.write(piece.data(), piece.size());
        expected += piece;
    }
    // Until commit() the target name must not exist, which shows the bytes are gathered somewhere
    // else first.
    EXPECT_FALSE(fs::exists(at("stream.bin")));
    out.commit();
    EXPECT_EQ(ReadAll(at("stream.bin")), expected);
    // After commit() only the target remains, so the temporary entry was renamed or removed.
    EXPECT_EQ(names(), std::set<std::string>{"stream.bin"});
}

TEST_F(SafeFile, WriterDroppedBeforeCommitLeavesTheOldFile) {
    WriteRaw(at("old.txt"), "old");
    {
        SafeFileWriter out(at("old.txt"));
        out.write("new", 3);
        // While the writer is open, a second entry sits next to old.txt. That entry must disappear
        // when the writer is destroyed without commit().
        EXPECT_EQ(names().size(), 2u);
    }
    EXPECT_EQ(ReadAll(at("old.txt")), "old");
    EXPECT_EQ(names(), std::set<std::string>{"old.txt"});
}

// A full disk, played by a file size limit in a child: 0 when the child saw a Write
// error, 1 a Create error, 2 no error.
int StreamWithFileSizeLimit(const std::string& path, std::size_t pieces, std::size_t pieceSize,
                            rlim_t limit) {
    // The limit is set in a forked child so that it never constrains the test process itself.
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{limit, limit};
        // Exit code 100 is kept apart from the 0, 1 and 2 results so a failed setup is never
        // mistaken for a write outcome.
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
    // A child ended by a signal, for example SIGXFSZ if ignoring it failed, counts as an error
    // rather than a result.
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
    // All three cases exceed the 4096-byte limit: 10 × 1000 = 10000 bytes, 2000 × 1000 = 2000000
    // bytes, and one piece of 1048576 bytes. They differ in when the writer first has to put bytes
    // on disk.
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
        // The same failures aimed at a name that does not yet exist must not create it. The
        // names() check below also confirms that no temporary file was left over.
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
        {"CSV export", [&](const std::string& path) { WriteCsvFile(path, xs, ys, 2); }},
        {"settings file",
         [](const std::string& path) { ProfileFile(path).writeString("A", "x", "2"); }},
        {"BMP", [&](const std::string& path) { WriteBmp24(picture, path); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        // The old contents are in settings syntax so that ProfileFile can read them before
        // writing. Every writer's output must differ from them.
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

// Checks both the errno-to-reason mapping and that FileReplaceError keeps the errno and path and
// builds what() as the path, a fixed phrase, and then the reason.
TEST(WriteFailureReason, EachErrnoInTheProgramsWords) {
    struct Case {
        const char* name;
        int error;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"missing folder", ENOENT, msg::kWriteReasonNoFolder},
        {"no permission", EACCES, msg::kWriteReasonNoPermission},
        {"not permitted", EPERM, msg::kWriteReasonNoPermission},
        {"disk full", ENOSPC, msg::kWriteReasonDiskFull},
        {"quota full", EDQUOT, msg::kWriteReasonDiskFull},
        {"read-only file system", EROFS, msg::kWriteReasonReadOnlyFileSystem},
        {"a folder of that name", EISDIR, msg::kWriteReasonIsFolder},
        {"name too long", ENAMETOOLONG, msg::kWriteReasonNameTooLong},
        {"part of the path no folder", ENOTDIR, msg::kWriteReasonNotFolder},
        {"anything else: the system's text", EIO,
         msg::Format(msg::kWriteReasonOther, std::strerror(EIO))},
        {"an unknown number", 4321, msg::Format(msg::kWriteReasonOther, std::strerror(4321))},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(WriteFailureReason(k.error), k.reason);
        const FileReplaceError e(FileReplaceError::Stage::Write, k.error, "/x/a.bmp");
        EXPECT_EQ(e.error(), k.error);
        EXPECT_EQ(e.path(), "/x/a.bmp");
        EXPECT_EQ(std::string(e.what()), "/x/a.bmp に書き込めません: " + k.reason);
    }
    // The fallback reason must embed the system's strerror text rather than a fixed phrase.
    EXPECT_NE(WriteFailureReason(EIO).find("Input/output error"), std::string::npos);
    // A name may hold "%s" itself; it is shown as it is.
    EXPECT_EQ(std::string(
                  FileReplaceError(FileReplaceError::Stage::Create, ENOENT, "/x/100%s.csv").what()),
              std::string("/x/100%s.csv に書き込めません: ") + msg::kWriteReasonNoFolder);
}

// Every writer's failure names the file as given and the reason, in the same words; the
// CSV export puts them on a line below its headline of the stage that failed.
TEST_F(SafeFile, EveryWriterNamesTheFileAndTheReason) {
    const double xs[] = {1.5, -2.0};
    const double ys[] = {0.25, 3.0};
    Image picture(3, 2);
    picture.fill(10, 20, 30);
    // Noise does not compress: either file outgrows the writer's buffer, so a full device
    // fails in the middle of the encoding rather than at commit().
    Image noise(401, 300);
    // A linear congruential generator fills the image. Only the top byte of each state is kept,
    // since the low bits of such a generator repeat quickly. The image holds 401 × 300 × 3 =
    // 360900 bytes.
    unsigned state = 12345;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < 3 * noise.width(); ++x) {
            state = state * 1103515245u + 12345u;
            noise.row(y)[x] = static_cast<std::uint8_t>(state >> 24);
        }
    WriteRaw(at("plain"), "a file, no folder");
    fs::create_directory(at("folder"));

    struct Writer {
        const char* name;
        std::function<void(const std::string&)> write;
        bool csv;
    };
    // The csv flag selects the CsvWriteFailureText check. Every other writer is checked through
    // what().
    const std::vector<Writer> writers = {
        {"CSV", [&](const std::string& path) { WriteCsvFile(path, xs, ys, 2); }, true},
        {"JCAMP-DX",
         [](const std::string& path) { WriteJcampFile(path, "##TITLE=x\r\n##END=\r\n"); }, false},
        {"BMP", [&](const std::string& path) { WriteBmp24(picture, path); }, false},
        {"PNG", [&](const std::string& path) { WritePng(picture, path); }, false},
        {"large BMP", [&](const std::string& path) { WriteBmp24(noise, path); }, false},
        {"large PNG", [&](const std::string& path) { WritePng(noise, path); }, false},
        {"settings file",
         [](const std::string& path) { ProfileFile(path).writeString("A", "x", "1"); }, false},
    };
    struct Case {
        const char* name;
        std::string path;
        const char* reason;
        Stage stage;
        bool settingsToo;
    };
    // Each fails for root as for anyone: /proc takes no new file, /proc/version is
    // read-only for everyone, and /dev/full takes no byte.
    const std::vector<Case> cases = {
        {"missing folder", at("missing/out"), msg::kWriteReasonNoFolder, Stage::Create, true},
        {"a folder as the name", at("folder"), msg::kWriteReasonIsFolder, Stage::Create, true},
        {"a file in the middle of the path", at("plain/out"), msg::kWriteReasonNotFolder,
         Stage::Create, true},
        {"a name under /proc", "/proc/velquor-out", msg::kWriteReasonNoPermission, Stage::Create,
         true},
        {"/proc/version", "/proc/version", msg::kWriteReasonNoPermission, Stage::Create, true},
        {"a name too long", at(std::string(300, 'n')), msg::kWriteReasonNameTooLong, Stage::Create,
         true},
        // The settings file is only ever a plain file: a device it cannot read as one is
        // not written over (see ProfileFile).
        {"a full device", "/dev/full", msg::kWriteReasonDiskFull, Stage::Write, false},
    };
    for (const Case& k : cases) {
        for (const Writer& w : writers) {
            // The settings writer is left out of cases marked settingsToo = false, as noted above
            // the /dev/full case.
            if (!k.settingsToo && w.name == std::string("settings file")) continue;
            SCOPED_TRACE(std::string(k.name) + ", " + w.name);
            try {
                w.write(k.path);
                ADD_FAILURE() << "no FileReplaceError";
            } catch (const FileReplaceError& e) {
                EXPECT_EQ(e.stage(), k.stage);
                // The CSV text is a headline chosen by stage, a line break, and then the path as
                // given, a colon, and the reason.
                if (w.csv) {
                    const char* headline =
                        k.stage == Stage::Create ? msg::kCsvOpenFailed : msg::kCsvWriteFailed;
                    EXPECT_EQ(CsvWriteFailureText(e),
                              std::string(headline) + "\n" + k.path + ": " + k.reason);
                } else {
                    EXPECT_EQ(std::string(e.what()),
                              msg::Format(msg::kCannotWrite, k.path, k.reason));
                }
            }
        }
    }
    // No writer may leave a temporary file or a partial output in the test directory, and the
    // plain file used as a path component must be untouched.
    EXPECT_EQ(names(), (std::set<std::string>{"plain", "folder"}));
    EXPECT_EQ(ReadAll(at("plain")), "a file, no folder");
}

// stat follows links, so a link to a device counts as a device.
bool IsCharacterDevice(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// /dev/null is written both directly and through a link. It must stay a character device, not be
// renamed over by a regular file, and the link must stay a link.
TEST_F(SafeFile, DeviceIsWrittenWhereItStands) {
    ASSERT_EQ(::symlink("/dev/null", at("discard.csv").c_str()), 0);
    const std::string big(700000, 'x');
    for (const std::string& path : {std::string("/dev/null"), at("discard.csv")}) {
        SCOPED_TRACE(path);
        EXPECT_NO_THROW(ReplaceFileContents(path, big));
        // The device is writable, so requireWritableTarget must not refuse it.
        EXPECT_NO_THROW(ReplaceFileContents(path, "small", {.requireWritableTarget = true}));
    }
    EXPECT_TRUE(IsCharacterDevice("/dev/null"));
    EXPECT_TRUE(IsLink(at("discard.csv")));
    EXPECT_EQ(names(), std::set<std::string>{"discard.csv"});
}

// Reads a named pipe or a socket in a thread of its own, as another program would.
class Reader {
  public:
    // The thread starts as soon as the object is built. opened() may block, as opening a FIFO for
    // reading or accept() do. Reading stops at end of file or on an error.
    explicit Reader(std::function<int()> opened)
        : thread_([this, opened] {
              const int fd = opened();
              if (fd < 0) return;
              char buffer[65536];
              ssize_t n;
              while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
                  got_.append(buffer, static_cast<std::size_t>(n));
              ::close(fd);
          }) {}
    // Joining in the destructor keeps the thread from outliving got_ or the test's locals its
    // callback captured.
    ~Reader() { finish(); }
    // release() lets a reader that waits for a writer go, should none have come.
    std::string finish(const std::function<void()>& release = {}) {
        // The joinable check lets finish() be called again, as the destructor does. A later call
        // just returns got_.
        if (thread_.joinable()) {
            if (release) release();
            thread_.join();
        }
        return got_;
    }

  private:
    // got_ is declared before thread_, so it is constructed before the thread starts appending to
    // it. Swapping the two declarations would let the thread touch an unconstructed string.
    std::string got_;
    std::thread thread_;
};

// Piece sizes grow as 1, 10, 73, 514, 3601, 25210, 176473, ... and the last piece is cut to land
// exactly on total. For 900000, the first seven sum to 205882, so the eighth piece is 694118
// bytes.
std::string Streamed(SafeFileWriter& out, std::size_t total) {
    std::string sent;
    for (std::size_t size = 1; sent.size() < total; size = size * 7 + 3) {
        std::string piece(std::min(size, total - sent.size()), '\0');
        for (std::size_t i = 0; i < piece.size(); ++i)
            piece[i] = static_cast<char>((sent.size() + i) * 13 % 251);
        out.write(piece.data(), piece.size());
        sent += piece;
    }
    return sent;
}

// A named pipe is opened as it is, which waits for its reader, and streamed through: no
// temporary file beside it, no rename over it.
TEST_F(SafeFile, NamedPipeIsStreamedToItsReader) {
    const std::string fifo = at("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO read-only blocks until a writer opens it, so this must run in the reader's
    // thread before the writer below opens the FIFO.
    Reader reader([&] { return ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC); });
    std::string sent;
    try {
        SafeFileWriter out(fifo);
        sent = Streamed(out, 900000);
        out.commit();
    } catch (const FileReplaceError& e) {
        ADD_FAILURE() << e.what();
    }
    // If the writer never opened the FIFO, the reader is still blocked in open(). A non-blocking
    // write open succeeds only while a reader waits, and closing it at once gives that reader end
    // of file so the join can finish.
    const std::string got = reader.finish([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    EXPECT_EQ(got.size(), 900000u);
    EXPECT_EQ(got, sent);
    struct stat st;
    // lstat checks the name itself: it must still be the FIFO and not a regular file renamed over
    // it.
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(names(), std::set<std::string>{"fifo"});
}

TEST_F(SafeFile, SocketIsConnectedToAndWritten) {
    const std::string path = at("sock");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path has to fit in sun_path. The short mkdtemp directory keeps it well within that size.
    std::strcpy(address.sun_path, path.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // accept4 runs in the reader's thread and returns the connection that ReplaceFileContents
    // makes to the socket path.
    Reader reader([&] { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); });
    EXPECT_NO_THROW(ReplaceFileContents(path, "X,Y,\r\n1,2\r\n"));
    // Shutting the listener down lets an accept4 that never got a connection return, so the join
    // does not hang.
    const std::string got = reader.finish([&] { ::shutdown(listener, SHUT_RDWR); });
    ::close(listener);
    EXPECT_EQ(got, "X,Y,\r\n1,2\r\n");
    EXPECT_EQ(names(), std::set<std::string>{"sock"});
}

// /proc/self/fd/N and /dev/fd/N (and so /dev/stdout) write to a copy of descriptor N: a
// file opened for appending is appended to, not replaced, and N stays open.
TEST_F(SafeFile, OwnDescriptorIsWrittenThroughACopy) {
    struct Case {
        const char* name;
        std::string prefix;
    };
    const std::vector<Case> cases = {
        {"/proc/self/fd", "/proc/self/fd/"},
        {"/dev/fd", "/dev/fd/"},
        {"/proc/thread-self/fd", "/proc/thread-self/fd/"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WriteRaw(at("log"), "before\n");
        const int fd = ::open(at("log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ReplaceFileContents(k.prefix + std::to_string(fd), "after\n",
                            {.requireWritableTarget = true});
        // F_GETFD returns -1 only when the descriptor is no longer open.
        EXPECT_NE(::fcntl(fd, F_GETFD), -1);
        ASSERT_EQ(::write(fd, "more\n", 5), 5);
        ::close(fd);
        // With O_APPEND, "after" lands behind "before", and the caller's later "more" follows it.
        EXPECT_EQ(ReadAll(at("log")), "before\nafter\nmore\n");
        EXPECT_EQ(names(), std::set<std::string>{"log"});

        // A pipe's write end, read back from its other end.
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ReplaceFileContents(k.prefix + std::to_string(ends[1]), "through the pipe");
        ::close(ends[1]);
        char buffer[64] = {};
        // 16 is the length of "through the pipe". The zeroed buffer terminates the string built
        // from it.
        EXPECT_EQ(::read(ends[0], buffer, sizeof buffer), 16);
        EXPECT_EQ(std::string(buffer), "through the pipe");
        ::close(ends[0]);
    }
    // A number no descriptor has: nothing is made in its place.
    const int gone = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(gone, 0);
    ::close(gone);
    try {
        ReplaceFileContents("/dev/fd/" + std::to_string(gone), "x");
        ADD_FAILURE() << "no FileReplaceError";
    } catch (const FileReplaceError& e) {
        EXPECT_EQ(e.stage(), Stage::Create);
        EXPECT_EQ(e.error(), EBADF);
    }
}

// A reader that has gone is a failure like any other, not the end of the program.
TEST_F(SafeFile, PipeWithoutReaderFailsWithoutSignal) {
    // With the read end closed, a write gets EPIPE and would normally raise SIGPIPE.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    try {
        ReplaceFileContents("/dev/fd/" + std::to_string(ends[1]), "nobody reads this");
        ADD_FAILURE() << "no FileReplaceError";
    } catch (const FileReplaceError& e) {
        EXPECT_EQ(e.stage(), Stage::Write);
        EXPECT_EQ(e.error(), EPIPE);
    }
    ::close(ends[1]);
    // A blocked SIGPIPE would show here as pending, while an unblocked one with its default action
    // would have ended the test program already.
    sigset_t pending;
    ASSERT_EQ(::sigpending(&pending), 0);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

}  // namespace
}  // namespace vq

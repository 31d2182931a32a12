// The batch tool end to end: the executable is run on pictures drawn here, and what it
// writes is held against the shared functions called in this process, against numbers
// worked out by hand, and against the exact messages of the window.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <jerror.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/Messages.h"
#include "correct/Corrections.h"
#include "digitise/CsvFile.h"
#include "digitise/JcampFile.h"
#include "digitise/Overlay.h"
#include "digitise/Scan.h"
#include "document/PictureFile.h"
#include "imaging/Rotate.h"

#ifndef VELQUOR_CLI
#error "VELQUOR_CLI must name the velquor-cli executable"
#endif

#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;
namespace msg = vq::msg;
using vq::Image;

// The path comes from the build's VELQUOR_CLI definition, which the #error above makes compulsory.
// It is both argv[0] and the path handed to execv, which does not search PATH, so it must name the
// file itself.
const std::string kCli = VELQUOR_CLI;
// Root of the shared sample pictures. The tests that read from it first assert that it is a
// folder, so a missing folder fails with its name instead of with a file error.
const std::string kData = VELQUOR_TESTDATA;

// The warnings of a run that still succeeds, on standard error.
const std::string kNoPointsWarning = "velquor-cli: 警告: 点が見つかりませんでした\n";
// Printed for a JPEG cut short. When a scan also finds nothing, this line comes before
// kNoPointsWarning on standard error.
const std::string kCutShortWarning =
    "velquor-cli: 警告: ファイルが途中で終わっています。欠けた部分は灰色で表示されます\n";

// What one run of the tool left behind: its exit status and everything it wrote on standard output
// and standard error.
struct Outcome {
    // -1 marks a run whose status was never collected, for example when the pipes could not be
    // made. A real status is 0..255, or 128 plus a signal number.
    int code = -1;
    std::string out, err;
};

// Runs the executable with args and collects both streams and the exit code. Standard
// input is /dev/null; both pipes are drained together so neither can fill and stall.
Outcome RunCli(const std::vector<std::string>& args) {
    // The executable's path leads the argument list, as argv[0] does for any program.
    std::vector<std::string> all{kCli};
    all.insert(all.end(), args.begin(), args.end());
    // execv takes non-const char pointers, so they are taken from the strings in all. That vector
    // is not touched again before execv, so the pointers stay valid.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    // execv needs the list to end with a null pointer.
    argv.push_back(nullptr);

    int outPipe[2], errPipe[2];
    // O_CLOEXEC closes the original pipe descriptors in the child at exec. Only the copies dup2
    // makes on 1 and 2 survive, and they do not carry the flag, so the tool keeps no stray write
    // end that would hold off end of file.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        // The default Outcome has code -1, which no case expects.
        return {};
    }
    // On failure fork returns -1 and the code below still runs in the parent. Both reads then end
    // at once, and the pid check after the loop reports the failure.
    const pid_t pid = fork();
    // Child side: redirect, then replace this process with the tool.
    if (pid == 0) {
        // Standard input is /dev/null, so a tool that reads input sees end of file at once instead
        // of waiting on the test's terminal.
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0 || dup2(outPipe[1], 1) < 0 || dup2(errPipe[1], 2) < 0)
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must drop its own write ends. While it holds one, read never returns 0 on that
    // pipe and the drain loop below never ends.
    close(outPipe[1]);
    close(errPipe[1]);
    Outcome r;
    // Both read ends are watched at once. Reading one to its end before the other could stall the
    // tool once it fills the unread pipe.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    // sinks[i] is the string for fds[i]: index 0 is standard output, index 1 standard error.
    std::string* sinks[2] = {&r.out, &r.err};
    // Counts the pipes still open; the loop runs until both have reached end of file or failed.
    int streams = 2;
    while (streams > 0) {
        // A timeout of -1 blocks until a pipe is readable or hangs up. A signal (EINTR) retries;
        // any other poll error gives up with what has been read so far.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // poll ignores a negative descriptor and leaves its revents at 0, so a closed stream
            // is skipped. A hang-up without data still gets a read, which returns 0 and closes it.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            // A read takes at most 64 KiB; larger output arrives over several turns of the loop.
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // Setting -1 takes the stream out of later polls.
                fds[i].fd = -1;
                --streams;
            }
        }
    }
    int status = 0;
    // Reaping the child also catches a fork that failed (pid < 0). The output read so far is still
    // returned, with code left at -1.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        ADD_FAILURE() << "could not run " << kCli;
        return r;
    }
    // A normal exit gives its status. A death by signal gives 128 plus the signal, as a shell
    // shows it: a SIGSEGV (11) reads as 139.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// Runs the executable with standard output appended to the file out, as a shell's
// ">> out" gives it, and standard error into the file err; returns the exit code.
int RunCliAppending(const std::vector<std::string>& args, const std::string& out,
                    const std::string& err) {
    // The argument list is built exactly as in RunCli: executable first, pointers into strings
    // that are not touched again, and a null at the end.
    std::vector<std::string> all{kCli};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // No pipes here: both streams go to files, so the parent only waits and nothing has to be
    // drained.
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        // O_APPEND without O_CREAT: the file must already exist, and every write lands at its end,
        // as after ">>". A missing file makes the child exit with 126.
        const int o = open(out.c_str(), O_WRONLY | O_APPEND);
        // The error file is created or emptied on each run, so it holds only this run's messages.
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Any failed open or redirection ends the child with 126, which the caller sees as the
        // return value.
        if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // -1 means the child could not be started or waited for; otherwise the status is read as in
    // RunCli.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A usage error: exit status 2, nothing on standard output, the first line of standard
// error in the tool's voice naming the argument at fault, and the usage text after it
// (shown holds a piece of that text).
void ExpectUsageError(const Outcome& r, const std::string& named, const std::string& shown) {
    // Status 2 is what tells a usage error apart from a failed run, which exits with 1.
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    // With no newline, find returns npos and substr keeps the whole text as the first line.
    const std::string firstLine = r.err.substr(0, r.err.find('\n'));
    // rfind starting at position 0 can only match there, so comparing with 0 tests that the line
    // starts with the prefix.
    EXPECT_EQ(firstLine.rfind("velquor-cli: ", 0), 0u) << r.err;
    // The argument at fault is looked for in the first line only; the usage text after it names
    // every option and would always match.
    EXPECT_NE(firstLine.find(named), std::string::npos) << r.err;
    // shown is looked for anywhere in standard error, since the usage text follows the first line.
    EXPECT_NE(r.err.find(shown), std::string::npos) << r.err;
}

using vq::test::ReadAll;
// A reference to the function vq::test::WriteRaw under the name the tests use for writing text
// files.
constexpr auto& WriteText = vq::test::WriteRaw;

// Image rows hold three bytes a pixel in blue, green, red order, so red is written last. There is
// no bounds check; callers keep x and y inside the picture.
void SetPixel(Image& img, int x, int y, int red, int green, int blue) {
    std::uint8_t* p = img.row(y) + 3 * x;
    p[0] = static_cast<std::uint8_t>(blue);
    p[1] = static_cast<std::uint8_t>(green);
    p[2] = static_cast<std::uint8_t>(red);
}

// Distinct blue, green and red everywhere, and a dark block near the top-left corner, so
// a turn, a flip or a channel swap shows.
Image Pattern(int width, int height) {
    // Each channel mixes x and y with its own weights, masked into 0..255, so swapping axes,
    // mirroring or swapping channels changes the pixels. At x 1, y 0 the pixel is red 102, green
    // 22, blue 37.
    Image img(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            SetPixel(img, x, y, (x * x + 3 * y + 101) & 255, (x * 5 + y * 53 + 17) & 255,
                     (x * 37 + y * 11) & 255);
    // The dark block covers columns 2..3 and rows 1..3, clipped by the picture's size; a picture 2
    // or fewer pixels wide gets none.
    for (int y = 1; y < std::min(height, 4); ++y)
        for (int x = 2; x < std::min(width, 4); ++x) SetPixel(img, x, y, 10, 20, 30);
    return img;
}

// 31 x 21, white, a band of red 200 green 30 blue 60 on rows 4..6 and a black band on
// rows 12..13, across every column: each column gives the same rows.
Image Bands() {
    Image img(31, 21);
    // White everywhere outside the two bands, so under the default black target with tolerance 100
    // only the black band matches.
    img.fill(255, 255, 255);
    for (int x = 0; x < 31; ++x) {
        // Red 200, green 30, blue 60 on rows 4 to 6 of every column.
        for (int y = 4; y <= 6; ++y) SetPixel(img, x, y, 200, 30, 60);
        // Black on rows 12 and 13 of every column.
        for (int y = 12; y <= 13; ++y) SetPixel(img, x, y, 0, 0, 0);
    }
    return img;
}

// Parses the CSV text into (X, Y) pairs, checking its frame: the header, CR LF line ends.
std::vector<std::pair<double, double>> ParseCsv(const std::string& text) {
    std::vector<std::pair<double, double>> points;
    // The header has a comma after Y and ends in CR LF; it is the whole output of a scan that
    // finds nothing.
    const std::string header = "X,Y,\r\n";
    // EXPECT, not ASSERT, so the data lines are still parsed and counted after a wrong header.
    EXPECT_EQ(text.substr(0, header.size()), header);
    std::size_t at = header.size();
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        // A last line without CR LF is reported and parsing stops, so a cut-off line is never
        // counted as a point.
        if (end == std::string::npos) {
            ADD_FAILURE() << "line without CR LF at the end";
            break;
        }
        const std::string line = text.substr(at, end - at);
        double x = 0, y = 0;
        char junk = 0;
        // The trailing %c makes sscanf return 3 when any character follows the Y field, so a
        // return of 2 proves the line holds exactly two numbers and a comma.
        EXPECT_EQ(std::sscanf(line.c_str(), "%lf,%lf%c", &x, &y, &junk), 2) << line;
        // The pair is added even after a failed parse, so the caller's count still matches the
        // number of lines.
        points.emplace_back(x, y);
        // Skip past CR and LF to the start of the next line.
        at = end + 2;
    }
    return points;
}

// The column positions of a walk: xmin, then adding step while below xmax, N at most.
std::vector<double> Columns(double xmin, double xmax, int divisions) {
    std::vector<double> xs;
    // Columns(0, 30, 10) steps by 3 and gives 0, 3, ..., 27. Then x reaches 30, which is not below
    // xmax, and the walk stops at ten.
    const double step = (xmax - xmin) / divisions;
    // The count cap keeps rounding in the repeated additions from adding one more column just
    // under xmax. That column would make the list longer than the number of points the tool
    // reports.
    for (double x = xmin; x < xmax && static_cast<int>(xs.size()) < divisions; x += step)
        xs.push_back(x);
    return xs;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A tool that has not been built skips the test instead of failing it.
        if (access(kCli.c_str(), X_OK) != 0)
            GTEST_SKIP() << "velquor-cli not built at " << kCli << " (cmake --build builds it)";
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
        // string literal. It creates the folder with mode 0700.
        char name[] = "/tmp/velquor-cli-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        // dir_ is set only once the folder exists. A failed ASSERT returns from SetUp with dir_
        // still empty, which TearDown checks before removing anything.
        dir_ = name;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload reports a failed removal instead of throwing from TearDown.
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    // Every file a test makes lies in its own temporary folder, which TearDown removes as a whole.
    std::string P(const std::string& name) const { return dir_ + "/" + name; }
    std::string Picture(const std::string& name, const Image& img) const {
        // Always BMP, whatever the name; an existing file of that name is overwritten.
        vq::WriteBmp24(img, P(name));
        return P(name);
    }

    std::string dir_;
};

// ---------------------------------------------------------------------------------
// Corrections: the saved picture equals the shared functions applied here.

void Turn(Image& img, double angle) {
    // RotatePicture writes into a separate picture, which then replaces the input. That lets Turn
    // work in place, as the chained steps need.
    Image out;
    vq::RotatePicture(img, out, angle);
    img = std::move(out);
}
// In the cases below, choice 0 goes with the 90-degree options, 1 with 180, and 2 with a free
// angle given in degrees. The closure captures its arguments by value.
std::function<void(Image&)> Rotate(int choice, bool clockwise, int degrees = 0) {
    return [=](Image& img) { Turn(img, vq::RotateCommandAngle(choice, clockwise, degrees)); };
}
std::function<void(Image&)> Level(int x1, int y1, int x2, int y2) {
    return [=](Image& img) {
        double angle;
        // LevelAngle returning false leaves the picture unturned; the zero-length case below
        // expects exactly that.
        if (vq::LevelAngle(x1, y1, x2, y2, angle)) Turn(img, angle);
    };
}
void Median(Image& img) {
    // Unlike the other steps, the output starts as a full copy of the input before the shared
    // median filter runs.
    Image out = img;
    vq::MedianPicture(img, out);
    img = std::move(out);
}
void Grey(Image& img) {
    Image out;
    vq::GreyscalePicture(img, out);
    img = std::move(out);
}
std::function<void(Image&)> Binarise(int threshold) {
    return [=](Image& img) {
        Image out;
        vq::BinarisePicture(img, out, threshold);
        img = std::move(out);
    };
}
// The steps run in the order given. The two pipeline cases use the same steps in opposite orders,
// and each must match its own order.
std::function<void(Image&)> Chain(std::vector<std::function<void(Image&)>> steps) {
    return [=](Image& img) {
        for (const auto& s : steps) s(img);
    };
}

// Each case runs the tool, then builds the expected picture in this process by loading the input
// back and applying the same shared step functions in the same order.
TEST_F(CliTest, SavedImageEqualsTheSharedCorrections) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        std::function<void(Image&)> apply;
        // -1 skips the size check. For free turns and levelling the size is only known from the
        // shared functions themselves.
        int width = -1, height = -1;  // the turned size where it is known independently
    };
    // A 23 x 17 source: the command's pi of 3.141592 costs a quarter and a half turn one line.
    const std::vector<Case> cases = {
        {"no step", {}, [](Image&) {}, 23, 17},
        {"90 clockwise", {"--rotate", "90cw"}, Rotate(0, true), 16, 23},
        {"90 counter-clockwise", {"--rotate", "90ccw"}, Rotate(0, false), 17, 22},
        {"180 clockwise", {"--rotate", "180cw"}, Rotate(1, true), 23, 16},
        {"180 counter-clockwise", {"--rotate", "180ccw"}, Rotate(1, false), 22, 17},
        {"free 0", {"--rotate", "0cw"}, Rotate(2, true, 0), 23, 17},
        {"free 7 clockwise", {"--rotate", "7cw"}, Rotate(2, true, 7)},
        {"free 7 counter-clockwise", {"--rotate", "7ccw"}, Rotate(2, false, 7)},
        {"free 135 counter-clockwise", {"--rotate=135ccw"}, Rotate(2, false, 135)},
        {"level, right end lower", {"--level", "1,2,20,5"}, Level(1, 2, 20, 5)},
        {"level drawn right to left", {"--level", "20,5,1,2"}, Level(20, 5, 1, 2)},
        {"level, negative and outside the picture",
         {"--level", "-40,3,60,-2"},
         Level(-40, 3, 60, -2)},
        {"level of zero length changes nothing", {"--level", "7,7,7,7"}, [](Image&) {}, 23, 17},
        {"median", {"--median"}, Median, 23, 17},
        {"median twice", {"--median", "--median"}, Chain({Median, Median}), 23, 17},
        {"grey", {"--grey"}, Grey, 23, 17},
        {"binarise 0", {"--binarise", "0"}, Binarise(0), 23, 17},
        {"binarise 128", {"--binarise", "128"}, Binarise(128), 23, 17},
        {"binarise 255", {"--binarise", "255"}, Binarise(255), 23, 17},
        {"pipeline left to right",
         {"--median", "--rotate", "7cw", "--grey", "--binarise", "100"},
         Chain({Median, Rotate(2, true, 7), Grey, Binarise(100)})},
        {"the same steps in another order",
         {"--binarise", "100", "--grey", "--rotate", "7cw", "--median"},
         Chain({Binarise(100), Grey, Rotate(2, true, 7), Median})},
        {"turns and levelling in a row",
         {"--rotate", "90ccw", "--level", "0,0,10,-1", "--rotate", "180cw"},
         Chain({Rotate(0, false), Level(0, 0, 10, -1), Rotate(1, true)})},
    };
    // 23 x 17 is not square, so a quarter turn shows in the saved size as well as in the pixels.
    const Image source = Pattern(23, 17);
    // One input file serves every case; only the output is written afresh each time.
    const std::string in = Picture("in.bmp", source);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Every case writes the same name; the removal at the end of the loop keeps a later case
        // from passing on a leftover file.
        const std::string out = P("out.bmp");
        std::vector<std::string> args{in};
        args.insert(args.end(), k.steps.begin(), k.steps.end());
        // The save option comes after the steps, so the saved picture is the one they produce.
        args.insert(args.end(), {"--save-image", out});
        const Outcome r = RunCli(args);
        // ASSERT stops the case here, since with a failed run there is no picture to load.
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "");
        // A successful correction run writes nothing to either stream.
        EXPECT_EQ(r.err, "");

        Image expected;
        // The expected picture starts from the written BMP read back with the same loader, not
        // from source. Both sides then go through the same reader.
        vq::LoadPictureFile(in, expected);
        k.apply(expected);
        Image got;
        vq::LoadPictureFile(out, got);
        ASSERT_EQ(got.width(), expected.width());
        ASSERT_EQ(got.height(), expected.height());
        // Sizes are asserted first, so samePixels only ever compares pictures of equal size.
        EXPECT_TRUE(got.samePixels(expected));
        if (k.width >= 0) {
            EXPECT_EQ(got.width(), k.width);
            // The width and height known independently guard against both sides agreeing on a
            // wrong size.
            EXPECT_EQ(got.height(), k.height);
        }
        std::remove(out.c_str());
    }
}

TEST_F(CliTest, TinyPicturesThroughEveryStep) {
    // One-pixel and one-line pictures, where a filter or a turn meets its edges on every side.
    const std::vector<std::pair<int, int>> sizes = {{1, 1}, {2, 3}, {3, 1}, {5, 2}, {1, 3}};
    // The same chain is applied in this process below: median, grey, binarise at 77, a free
    // 3-degree counter-clockwise turn, median again.
    const std::vector<std::string> steps = {"--median", "--grey", "--binarise", "77",
                                            "--rotate", "3ccw",   "--median"};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const std::string in = Picture("tiny.bmp", Pattern(w, h));
        const std::string out = P("tiny-out.bmp");
        // Removed first because the empty-picture branch checks that no file exists afterwards.
        std::remove(out.c_str());
        std::vector<std::string> args{in};
        args.insert(args.end(), steps.begin(), steps.end());
        args.insert(args.end(), {"--save-image", out});
        // The status is checked later: whether the run should succeed depends on whether the steps
        // leave any picture.
        const Outcome r = RunCli(args);

        Image expected;
        vq::LoadPictureFile(in, expected);
        Chain({Median, Grey, Binarise(77), Rotate(2, false, 3), Median})(expected);
        // The expected picture decides which outcome is right, so the test does not have to know
        // which sizes a 3-degree turn empties.
        if (expected.empty()) {
            // A turn can leave nothing of a one-line picture, and an empty picture has no
            // BMP form: the write is refused for that reason, not blamed on the disk.
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err, "画像が空のため保存できません.\n");
            // The refused write must not leave a file behind.
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        // Any size the turn leaves non-empty must save and reload to the same pixels.
        ASSERT_EQ(r.code, 0) << r.err;
        Image got;
        vq::LoadPictureFile(out, got);
        ASSERT_EQ(got.width(), expected.width());
        ASSERT_EQ(got.height(), expected.height());
        EXPECT_TRUE(got.samePixels(expected));
    }
}

TEST_F(CliTest, InputIsReadAsTheOpenCommandReadsIt) {
    // These inputs come from the shared data folder, not from pictures drawn here.
    ASSERT_TRUE(fs::is_directory(kData)) << "test data folder " << kData << " not found";
    // A colour JPEG, a greyscale JPEG and a run-length encoded 8-bit palette BMP, each read
    // through the tool and saved as a 24-bit BMP.
    for (const char* name : {"jpeg/testorig.jpg", "jpeg/testimggray.jpg", "bmp/good/pal8rle.bmp"}) {
        SCOPED_TRACE(name);
        const std::string in = kData + "/" + name;
        const std::string out = P("read.bmp");
        // No step is given, so the saved picture must be the input exactly as the shared loader
        // decodes it.
        const Outcome r = RunCli({in, "--save-image", out});
        ASSERT_EQ(r.code, 0) << r.err;
        Image expected, got;
        // Default load options, as for any input given without --page or --dpi.
        vq::LoadPictureFile(in, expected);
        vq::LoadPictureFile(out, got);
        ASSERT_EQ(got.width(), expected.width());
        ASSERT_EQ(got.height(), expected.height());
        EXPECT_TRUE(got.samePixels(expected));
    }
}

// Every other format the window opens, with its page and resolution, saved as PNG or BMP:
// the tool's picture is the open command's.
TEST_F(CliTest, PagesAndResolutionReachTheReader) {
    // Two levels up from this source file, then data: the folder holding the TIFF and PDF samples.
    const fs::path data = fs::path(__FILE__).parent_path().parent_path() / "data";
    struct Case {
        std::string input;
        std::vector<std::string> options;
        // The page and resolution the in-process loader is given. The cases without --dpi expect
        // 300, which must be the tool's default.
        int page, dpi;
        const char* out;
    };
    const Case cases[] = {
        {(data / "tiff" / "pages_2.tif").string(), {"--page", "2"}, 2, 300, "p.png"},
        {(data / "pdf" / "two_pages.pdf").string(), {"--page", "2", "--dpi", "50"}, 2, 50, "p.bmp"},
        {(data / "pdf" / "chart.pdf").string(), {}, 1, 300, "p.png"},
        {(data / "tiff" / "rgb8_lzw.tif").string(), {"--dpi", "100"}, 1, 100, "p.png"},  // dpi unused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::vector<std::string> args = {c.input};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"--save-image", P(c.out)});
        const Outcome r = RunCli(args);
        ASSERT_EQ(r.code, 0) << r.err;
        Image expected, got;
        vq::PictureLoadOptions o;
        o.page = c.page;
        o.dpi = c.dpi;
        // The same file loaded here with the same page and resolution must give the saved pixels.
        vq::LoadPictureFile(c.input, expected, o);
        // The output is loaded with defaults; its format comes from the extension the case chose.
        vq::LoadPictureFile(P(c.out), got);
        EXPECT_TRUE(got.samePixels(expected));
    }
    // A two-page TIFF asked for page 3.
    const Outcome past = RunCli({(data / "tiff" / "pages_2.tif").string(), "--page", "3"});
    EXPECT_EQ(past.code, 1);
    // The message names the page asked for and the count of pages, 3 and 2, and the run exits with
    // 1.
    EXPECT_EQ(past.err, msg::WithFullStop(msg::Format(msg::kNoSuchPage, 3, 2)) + "\n");
}

// ---------------------------------------------------------------------------------
// The scan.

TEST_F(CliTest, ScanOfADrawnCurveReadsTheFunction) {
    // g(X) drawn one dark grey pixel per column, on a chart whose X falls from 4000 at
    // the left edge to 400 at the right (18 units a column) and whose Y runs 0..1 upward.
    auto g = [](double X) { return 0.5 + 0.35 * std::sin(X / 300.0); };
    // Columns 0..200 and rows 0..120, matching the scan region 0,0,200,120 below.
    Image img(201, 121);
    img.fill(255, 255, 255);
    for (int c = 0; c <= 200; ++c) {
        // Column 0 is X 4000 and column 200 is 4000 - 18 * 200 = 400, the --x values given to the
        // tool.
        const double X = 4000.0 - 18.0 * c;
        // The row is (1 - g) * 120, cut to a whole row, so Y 1 falls on row 0 and Y 0 on row 120.
        SetPixel(img, c, static_cast<int>((1.0 - g(X)) * 120.0), 30, 30, 30);
    }
    const std::string in = Picture("curve.bmp", img);
    const Outcome r =
        RunCli({in, "--scan", "0,0,200,120", "--x", "4000,400", "--y", "0,1", "--divisions", "40"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto points = ParseCsv(r.out);
    // Columns(0, 200, 40) gives 0, 5, ..., 195: forty positions, one per point expected.
    const std::vector<double> columns = Columns(0, 200, 40);
    ASSERT_EQ(points.size(), columns.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
        const auto [X, Y] = points[k];
        // Within 18, the width of one column in X.
        EXPECT_NEAR(X, 4000.0 - 18.0 * columns[k], 18.0) << "point " << k + 1;
        // Within 1/120, one row's worth of Y, so cutting to a whole row is allowed for.
        EXPECT_NEAR(Y, g(X), 1.0 / 120.0) << "point " << k + 1;
    }

    // And bit for bit what the shared scan gives in this process.
    vq::ScanSetup setup;
    setup.layout.region = vq::NormaliseRegion(0, 0, 200, 120);
    setup.tolerance = 100;
    setup.divisions = 40;
    setup.layout.axes = vq::AxisValues{4000, 400, 0, 1};
    std::vector<double> xs, ys;
    vq::ScanCallbacks cb;
    // Only the calibrated X and Y are kept, the pair the CSV holds.
    cb.record = [&](const vq::ScanPoint& p) {
        xs.push_back(p.X);
        ys.push_back(p.Y);
    };
    vq::RunScan(img, setup, cb);
    // CsvText over the in-process points must match the tool's standard output byte for byte, CR
    // LF included.
    EXPECT_EQ(r.out, vq::CsvText(xs.data(), ys.data(), static_cast<int>(xs.size())));
}

TEST_F(CliTest, EachScanOptionActsAsTheWindowsControl) {
    using XOf = std::function<double(double x)>;
    // The default X axis reads 0..100 across the 30 columns, so column x reads x * 100 / 30.
    const XOf percent = [](double x) { return x * 100.0 / 30.0; };
    struct Case {
        const char* name;
        std::vector<std::string> options;
        // Ten to five thousand where points are found; the clamping cases below rely on those
        // bounds.
        std::size_t count;  // points expected, one per column walked
        double y;           // the Y every point reads
        XOf X;              // the X of a column position
    };
    // The black band's rows 12..13 give top 12, bottom 14 (one past), middle 13; the
    // coloured band's rows 4..6 give 4, 7 and 5.5. Y = 1 - row / 20 by default.
    const double black = 1 - 13.0 / 20;
    // The band's middle is row 5.5, half way between 4 and one past 6, giving Y 1 - 5.5 / 20 =
    // 0.725.
    const double band = 1 - 5.5 / 20;
    // The distances in the case names agree with the straight-line RGB distance: the band lies
    // sqrt(200² + 30² + 60²) ≈ 211 from black and white sqrt(3 × 255²) ≈ 442. Divisions are held
    // to 10..5000, and with --ir the X axis falls 4000 to 2000 over the columns before the split
    // and 2000 to 400 after it.
    const std::vector<Case> cases = {
        {"window defaults: black, 100, middle, 500", {}, 500, black, percent},
        {"position top", {"--position", "top"}, 500, 1 - 12.0 / 20, percent},
        {"position bottom", {"--position", "bottom"}, 500, 1 - 14.0 / 20, percent},
        {"position middle", {"--position", "middle"}, 500, black, percent},
        {"colour red first", {"--colour", "C81E3C"}, 500, band, percent},
        {"colour with a hash, lower case", {"--colour", "#c81e3c"}, 500, band, percent},
        {"colour blue first matches nothing", {"--colour", "3C1EC8", "--tolerance", "10"}, 0, 0,
         percent},
        {"tolerance 0 matches nothing", {"--colour", "C81E3C", "--tolerance", "0"}, 0, 0, percent},
        {"tolerance 250 reaches the band (211 away)", {"--tolerance", "250"}, 500, band, percent},
        {"tolerance 442 matches every colour: one run to the end",
         {"--tolerance", "442", "--position", "bottom"}, 500, 0, percent},
        {"divisions 10", {"--divisions", "10"}, 10, black, percent},
        {"divisions=10 written with =", {"--divisions=10"}, 10, black, percent},
        {"divisions 3 held at 10", {"--divisions", "3"}, 10, black, percent},
        {"divisions -7 held at 10", {"--divisions", "-7"}, 10, black, percent},
        {"divisions 99999 held at 5000", {"--divisions", "99999"}, 5000, black, percent},
        {"x and y values", {"--x", "4000,400", "--y", "-1,2", "--divisions", "10"}, 10,
         2 - 13.0 * 3 / 20, [](double x) { return 4000 + x * -3600 / 30; }},
        {"x values in exponent notation", {"--x", "1e3,-2.5E+2", "--divisions", "10"}, 10, black,
         [](double x) { return 1000 + x * -1250 / 30; }},
        {"ir mode", {"--x", "4000,400", "--ir", "2000,15", "--divisions", "10"}, 10, black,
         [](double x) { return x < 15 ? 4000 + x * -2000 / 15 : 2000 + (x - 15) * -1600 / 15; }},
        {"ir split on the left edge: the right piece only",
         {"--x", "4000,400", "--ir", "2000,0", "--divisions", "10"}, 10, black,
         [](double x) { return 2000 + x * -1600 / 30; }},
        {"ir off", {"--ir", "off", "--divisions", "10"}, 10, black, percent},
    };
    // One banded picture serves every case; each run only reads it.
    const std::string in = Picture("bands.bmp", Bands());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Corners given from bottom-right to top-left: the region is the same.
        for (const char* region : {"0,0,30,20", "30,20,0,0"}) {
            std::vector<std::string> args{in, "--scan", region};
            args.insert(args.end(), k.options.begin(), k.options.end());
            const Outcome r = RunCli(args);
            ASSERT_EQ(r.code, 0) << r.err;
            // Only a run with no points warns, and the warning goes to standard error alone.
            EXPECT_EQ(r.err, k.count == 0 ? kNoPointsWarning : "");
            const auto points = ParseCsv(r.out);
            ASSERT_EQ(points.size(), k.count);
            // A case with no points has no columns to compare against.
            const std::vector<double> columns =
                k.count > 0 ? Columns(0, 30, static_cast<int>(k.count)) : std::vector<double>{};
            for (std::size_t i = 0; i < points.size(); ++i) {
                // 1e-6 allows for the printed digits while still telling neighbouring columns
                // apart.
                EXPECT_NEAR(points[i].first, k.X(columns[i]), 1e-6) << "point " << i + 1;
                EXPECT_NEAR(points[i].second, k.y, 1e-6) << "point " << i + 1;
            }
        }
    }
}

TEST_F(CliTest, CsvToStandardOutputEqualsTheFileByteForByte) {
    const std::string in = Picture("bands.bmp", Bands());
    // A region that starts away from the corner, an odd count of 37 and negative X values, so all
    // three output routes carry non-trivial numbers.
    const std::vector<std::string> scan = {in,    "--scan",   "2,1,29,19",  "--divisions", "37",
                                           "--x", "-3.25,17", "--position", "top"};
    // Each call starts from the same scan options and adds only its own ending.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = scan;
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCli(args);
    };
    // With no output option the points go to standard output; this run is the reference.
    const Outcome plain = with({});
    // "-" names standard output explicitly and must give the same bytes.
    const Outcome dash = with({"--csv", "-"});
    const Outcome file = with({"--csv", P("points.txt")});
    ASSERT_EQ(plain.code, 0) << plain.err;
    ASSERT_EQ(dash.code, 0) << dash.err;
    ASSERT_EQ(file.code, 0) << file.err;
    // With the points in a file, standard output stays empty.
    EXPECT_EQ(file.out, "");
    // The name is used as given, without the window's change of extension.
    EXPECT_FALSE(fs::exists(P("points.csv")));
    // The file holds exactly the bytes standard output would have held.
    EXPECT_EQ(ReadAll(P("points.txt")), plain.out);
    EXPECT_EQ(dash.out, plain.out);
    // 37 divisions over a 27-column region give 37 points.
    EXPECT_EQ(ParseCsv(plain.out).size(), 37u);

    // The picture and the points together; the points still go to standard output.
    const Outcome both = with({"--save-image", P("both.bmp")});
    ASSERT_EQ(both.code, 0) << both.err;
    // Saving the picture does not move the points off standard output.
    EXPECT_EQ(both.out, plain.out);
    Image saved;
    vq::LoadPictureFile(P("both.bmp"), saved);
    // No correction step is given, so the saved picture is the input itself.
    EXPECT_TRUE(saved.samePixels(Bands()));
}

// A device, a pipe or one of the tool's own streams named as the output is written as it
// stands: nothing is made beside it, and a stream keeps what the shell made of it.
TEST_F(CliTest, DevicesPipesAndStreamsAreWrittenDirectly) {
    const std::string in = Picture("bands.bmp", Bands());
    const std::vector<std::string> scan = {in,    "--scan",   "2,1,29,19",  "--divisions", "37",
                                           "--x", "-3.25,17", "--position", "top"};
    auto args = [&](std::vector<std::string> extra) {
        std::vector<std::string> all = scan;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    // These two runs give the expected bytes of each format on standard output; every later case
    // is compared against them.
    const Outcome csv = RunCli(args({"--csv", "-"}));
    const Outcome jcamp = RunCli(args({"--jcamp", "-"}));
    ASSERT_EQ(csv.code, 0) << csv.err;
    ASSERT_EQ(jcamp.code, 0) << jcamp.err;
    ASSERT_EQ(ParseCsv(csv.out).size(), 37u);

    // Which of the tool's streams a named path ends up writing to, or neither for /dev/null.
    enum class Where { Out, Err, Nowhere };
    struct Case {
        const char* name;
        std::vector<std::string> options;
        Where where;
        // A reference to csv or jcamp above, which outlive the loop.
        const Outcome& reference;
    };
    const std::vector<Case> cases = {
        {"/dev/stdout", {"--csv", "/dev/stdout"}, Where::Out, csv},
        {"/dev/fd/1", {"--csv", "/dev/fd/1"}, Where::Out, csv},
        {"/proc/self/fd/1", {"--csv", "/proc/self/fd/1"}, Where::Out, csv},
        {"/dev/stderr", {"--csv", "/dev/stderr"}, Where::Err, csv},
        {"/dev/null", {"--csv", "/dev/null"}, Where::Nowhere, csv},
        {"JCAMP-DX to /dev/stdout", {"--jcamp", "/dev/stdout"}, Where::Out, jcamp},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each path is given in place of a file name and must be opened and written as it is.
        const Outcome r = RunCli(args(k.options));
        EXPECT_EQ(r.code, 0) << r.err;
        // Data written through the path appears on standard output only when the path leads there.
        EXPECT_EQ(r.out, k.where == Where::Out ? k.reference.out : "");
        // Any warning comes first, as with the data on standard output.
        EXPECT_EQ(r.err, k.reference.err + (k.where == Where::Err ? k.reference.out : ""));
    }

    // A named pipe, read as the tool writes it.
    ASSERT_EQ(mkfifo(P("fifo").c_str(), 0600), 0);
    // Opening a FIFO for reading blocks until a writer opens it, so the reader runs on its own
    // thread while RunCli waits for the tool.
    std::string piped;
    std::thread reader([&] { piped = ReadAll(P("fifo")); });
    const Outcome r = RunCli(args({"--csv", P("fifo")}));
    // Should the tool never open the pipe, this lets the reader go.
    const int release = open(P("fifo").c_str(), O_WRONLY | O_NONBLOCK);
    if (release >= 0) close(release);
    // The reader is joined before piped is read, so the whole text is there.
    reader.join();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(piped, csv.out);
    std::vector<std::string> names;
    // The listing shows whether anything was made beside the FIFO, such as a temporary file or one
    // with a changed extension.
    for (const auto& e : fs::directory_iterator(dir_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // Sorted, so the comparison does not depend on the order the folder is listed in.
    EXPECT_EQ(names, (std::vector<std::string>{"bands.bmp", "fifo"}));

    // "--csv /dev/stdout >> log" adds to the log; the file behind standard output is not
    // replaced.
    WriteText(P("log"), "before\n");
    // Standard output opened in append mode, with --csv naming /dev/stdout.
    const int code = RunCliAppending(args({"--csv", "/dev/stdout"}), P("log"), P("err"));
    EXPECT_EQ(code, 0) << ReadAll(P("err"));
    // The earlier line stays and the points follow it: the tool wrote through the open stream
    // instead of truncating the file behind it.
    EXPECT_EQ(ReadAll(P("log")), "before\n" + csv.out);
}

// A scan that finds nothing is still a success with the header alone, wherever the points
// go; only standard error says so, and standard output keeps the data alone.
TEST_F(CliTest, NoPointFoundIsAWarningBesideTheHeader) {
    const std::string in = Picture("bands.bmp", Bands());
    // Rows 0 to 3 lie above both bands, and the white there is not within tolerance 100 of the
    // default black, so no column matches.
    const std::vector<std::string> scan = {in, "--scan", "0,0,30,3"};
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        // Empty selects standard output as the place the header must appear.
        std::string csvFile;  // where the points go; empty: standard output
    };
    const std::vector<Case> cases = {
        {"standard output by default", {}, ""},
        {"--csv -", {"--csv", "-"}, ""},
        {"a file", {"--csv", P("none.csv")}, P("none.csv")},
        {"a file and the picture",
         {"--csv", P("both.csv"), "--save-image", P("both.bmp")},
         P("both.csv")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::string> args = scan;
        args.insert(args.end(), k.extra.begin(), k.extra.end());
        const Outcome r = RunCli(args);
        // Finding no point is still exit status 0.
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, kNoPointsWarning);
        // Wherever the points go, they are the header line alone.
        EXPECT_EQ(k.csvFile.empty() ? r.out : ReadAll(k.csvFile), "X,Y,\r\n");
        if (!k.csvFile.empty()) {
            // With the points in a file, standard output holds nothing, not even the header.
            EXPECT_EQ(r.out, "");
        }
    }
    // both.bmp comes from the last case, written even though no point was found.
    Image saved;
    vq::LoadPictureFile(P("both.bmp"), saved);
    // No correction step was given, so the saved picture is the banded input unchanged.
    EXPECT_TRUE(saved.samePixels(Bands()));
}

// A JPEG cut short opens as the window opens it, with a warning, and the run goes on to
// its results and exit status 0; a whole file gives no warning.
TEST_F(CliTest, JpegCutShortIsAWarningAndTheRunGoesOn) {
    ASSERT_TRUE(fs::is_directory(kData)) << "test data folder " << kData << " not found";
    // The whole file is read into memory so its first half can be written out as a cut copy.
    const std::string whole = ReadAll(kData + "/jpeg/testorig.jpg");
    const std::string cut = P("cut.jpg");
    // Half the bytes leave a JPEG whose later scan lines are missing.
    WriteText(cut, whole.substr(0, whole.size() / 2));
    Image expected;
    // The shared loader flags the cut file as truncated; that flag is what makes the tool warn.
    ASSERT_TRUE(vq::LoadPictureFile(cut, expected).truncated);
    // The cut file still decodes to 149 rows; the scan region below ends on the last of them, row
    // 148.
    ASSERT_EQ(expected.height(), 149);

    const Outcome saved = RunCli({cut, "--save-image", P("cut.bmp")});
    EXPECT_EQ(saved.code, 0);
    EXPECT_EQ(saved.out, "");
    // The warning alone on standard error, and status 0: the run went on after the cut.
    EXPECT_EQ(saved.err, kCutShortWarning);
    Image got;
    vq::LoadPictureFile(P("cut.bmp"), got);
    // The tool's saved picture equals the shared loader's, grey fill included.
    EXPECT_TRUE(got.samePixels(expected));

    // The rows at the bottom are libjpeg's grey (128): every column of them matches 808080
    // within the least tolerance, and none matches FF00FF.
    const std::vector<std::string> bottom = {
        cut, "--scan", "0,140,226,148", "--tolerance", "1", "--divisions", "10", "--colour"};
    std::vector<std::string> grey = bottom;
    grey.push_back("808080");
    const Outcome found = RunCli(grey);
    EXPECT_EQ(found.code, 0);
    EXPECT_EQ(found.err, kCutShortWarning);
    // All ten columns find the grey, so the filled rows reach across the whole width.
    EXPECT_EQ(ParseCsv(found.out).size(), 10u);

    std::vector<std::string> magenta = bottom;
    magenta.push_back("FF00FF");
    const Outcome none = RunCli(magenta);
    EXPECT_EQ(none.code, 0);
    // Both warnings, the cut-short one first, and the header alone on standard output.
    EXPECT_EQ(none.err, kCutShortWarning + kNoPointsWarning);
    EXPECT_EQ(none.out, "X,Y,\r\n");

    const Outcome intact = RunCli({kData + "/jpeg/testorig.jpg", "--save-image", P("whole.bmp")});
    EXPECT_EQ(intact.code, 0);
    // An intact JPEG gives no warning at all.
    EXPECT_EQ(intact.err, "");
}

// A TIFF or PDF cut short opens a page before the cut with a warning and the run goes on;
// the page lost to the cut fails the run with the reader's reason.
TEST_F(CliTest, MultiPageFileCutShortIsAWarningAndItsLostPageAnError) {
    // The same sample folder as in PagesAndResolutionReachTheReader.
    const fs::path data = fs::path(__FILE__).parent_path().parent_path() / "data";
    const std::string tiff = ReadAll((data / "tiff" / "pages_2.tif").string());
    const std::string pdf = ReadAll((data / "pdf" / "two_pages.pdf").string());
    // The file must be longer than the 200 bytes cut from it.
    ASSERT_GT(tiff.size(), 200u);
    // The end marker must exist for the PDF to be cut at it.
    ASSERT_NE(pdf.find("%%EOF"), std::string::npos);
    // The TIFF without its last 200 bytes: page 2's directory and the end of its pixels.
    // The PDF without its end marker: poppler still reads both pages.
    WriteText(P("cut.tif"), tiff.substr(0, tiff.size() - 200));
    // The PDF copy stops just before %%EOF.
    WriteText(P("cut.pdf"), pdf.substr(0, pdf.find("%%EOF")));
    // The damaged-file warning in the tool's voice, for the pages that still open.
    const std::string warning = std::string("velquor-cli: 警告: ") + msg::kFileDamaged + "\n";
    struct Case {
        // Page is kept as text because it is passed straight to --page, and turned into a number
        // only for the in-process load.
        std::string input, page, error;  // error empty: the page opens with the warning
    };
    const Case cases[] = {
        {P("cut.tif"), "1", ""},
        {P("cut.tif"), "2",
         msg::Format(msg::kTiffError, msg::Format(msg::kReasonEndedEarlyAfterPage, 1))},
        {P("cut.pdf"), "2", ""},
        {P("cut.pdf"), "3",
         msg::Format(msg::kPdfError, msg::Format(msg::kReasonEndedEarlyAfterPage, 2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " page " + c.page);
        const Outcome r =
            RunCli({c.input, "--page", c.page, "--dpi", "50", "--save-image", P("page.png")});
        EXPECT_EQ(r.out, "");
        if (!c.error.empty()) {
            EXPECT_EQ(r.code, 1);
            // A lost page fails with the reader's reason and the usual full stop.
            EXPECT_EQ(r.err, msg::WithFullStop(c.error) + "\n");
            // A failed page leaves no output picture.
            EXPECT_FALSE(fs::exists(P("page.png")));
            continue;
        }
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, warning);
        Image expected, got;
        vq::PictureLoadOptions o;
        o.page = std::stoi(c.page);
        o.dpi = 50;
        // The in-process loader must also mark the page as damaged, which is what the warning
        // reports.
        ASSERT_TRUE(vq::LoadPictureFile(c.input, expected, o).damaged);
        vq::LoadPictureFile(P("page.png"), got);
        EXPECT_TRUE(got.samePixels(expected));
        // Removed so the next case's check that no picture exists can hold.
        fs::remove(P("page.png"));
    }
}

TEST_F(CliTest, StepsComeBeforeTheScanWhereverTheyAreWritten) {
    // --rotate is written after the scan options, yet the scan reads the turned picture.
    Image turned = Bands();
    // Choice 1 clockwise is the half turn that "180cw" asks for.
    Turn(turned, vq::RotateCommandAngle(1, true, 0));
    const std::string in = Picture("bands.bmp", Bands());
    const Outcome r = RunCli(
        {in, "--scan", "0,0,30,19", "--divisions", "10", "--rotate", "180cw", "--position", "top"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<double> xs, ys;
    vq::ScanSetup setup;
    // The same region as the command line's 0,0,30,19.
    setup.layout.region = vq::NormaliseRegion(0, 0, 30, 19);
    setup.tolerance = 100;
    setup.divisions = 10;
    // X 0..100 and Y 0..1, the defaults the command line leaves in place.
    setup.layout.axes = vq::AxisValues{0, 100, 0, 1};
    vq::ScanCallbacks cb;
    // The settings callback gives the in-process scan the position top, as --position top does;
    // every other point setting keeps its default.
    cb.settings = [] {
        vq::PointSettings now;
        now.position = vq::RecognitionPosition::Top;
        return now;
    };
    cb.record = [&](const vq::ScanPoint& p) {
        xs.push_back(p.X);
        ys.push_back(p.Y);
    };
    vq::RunScan(turned, setup, cb);
    // At least one point must be found, or equal empty outputs would prove nothing.
    ASSERT_FALSE(xs.empty());
    EXPECT_EQ(r.out, vq::CsvText(xs.data(), ys.data(), static_cast<int>(xs.size())));
}

// ---------------------------------------------------------------------------------
// The settings file.

TEST_F(CliTest, SettingsFileGivesTheDefaultsAndTheCommandLineWins) {
    const std::string in = Picture("bands.bmp", Bands());
    // The upper-case extension is read like any other settings file.
    const std::string ini = P("velquor.INI");
    // 0x3C1EC8 is 0x00BBGGRR for red 200, green 30, blue 60: the coloured band.
    WriteText(ini,
              "[MainForm]\r\nTop=5\r\nDivide=20\r\n"
              "[scanconfig]\r\nDivide=10\r\nErrColor=250\r\nScanPosition=0\r\nIRMode=1\r\n"
              "LeftValue=4000\r\nMidValue=2000\r\nRightValue=400\r\nDivPosition=15\r\n"
              "BottomValue=-1\r\nTopValue=2\r\nScanColor=0x3C1EC8\r\n");
    // ir(m, s) is the X of column x with left 4000, middle m at split s and right 400 across a
    // region 30 wide, product before division as the calibration computes it. ir(2000, 15) at
    // column 6 gives 4000 + 6 * -2000 / 15 = 3200.
    const auto ir = [](double m, double s) {
        return [=](double x) {
            return x < s ? 4000 + (x * (m - 4000)) / s : m + ((x - s) * (400 - m)) / (30 - s);
        };
    };
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::size_t count;
        double y;
        std::function<double(double)> X;
    };
    // With bottom -1 and top 2 from the file, Y at row r is 2 - r * 3 / 20 = 2 - 0.15 r. The first
    // case gets 10 points from the [scanconfig] section and not 20 from [MainForm], and it reads
    // the band's top row 4 (ScanPosition 0), giving 1.4. Bottom gives row 7, and black from the
    // top gives row 12.
    const std::vector<Case> cases = {
        {"all from the file", {}, 10, 2 - 4 * 0.15, ir(2000, 15)},
        {"position and ir from the command line",
         {"--position", "bottom", "--ir", "1000,9"},
         10,
         2 - 7 * 0.15,
         ir(1000, 9)},
        {"ir off, y and divisions from the command line",
         {"--ir", "off", "--y", "0,1", "--divisions", "15"},
         15,
         1 - 4 / 20.0,
         [](double x) { return 4000 + x * -3600 / 30; }},
        {"colour and tolerance from the command line",
         {"--colour", "000000", "--tolerance", "100", "--x", "0,30"},
         10,
         2 - 12 * 0.15,
         [](double x) { return x < 15 ? (x * 2000) / 15 : 2000 + ((x - 15) * -1970) / 15; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The settings file comes before the scan options, yet any option given wins over it.
        std::vector<std::string> args{in, "--settings", ini, "--scan", "0,0,30,20"};
        args.insert(args.end(), k.options.begin(), k.options.end());
        const Outcome r = RunCli(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const auto points = ParseCsv(r.out);
        // The columns follow the count each case expects, ten or fifteen.
        const std::vector<double> columns = Columns(0, 30, static_cast<int>(k.count));
        ASSERT_EQ(points.size(), k.count);
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Each point is compared against the X its column must read, within the digits
            // printed.
            EXPECT_NEAR(points[i].first, k.X(columns[i]), 1e-6) << "point " << i + 1;
            EXPECT_NEAR(points[i].second, k.y, 1e-6) << "point " << i + 1;
        }
    }
}

// A traced curve that covers only part of the region's width is worth a warning, as the
// window's status says it; a curve across the whole width, or the first-run rule, is not.
TEST_F(CliTest, TracingThatMissesPartOfTheWidthSaysHowMuch) {
    Image img(100, 40);
    img.fill(255, 255, 255);
    // A black line along row 20 across all 100 columns.
    for (int x = 0; x < 100; ++x) SetPixel(img, x, 20, 0, 0, 0);
    const std::string whole = Picture("whole.bmp", img);
    // Whitening columns 70..99 leaves 30 columns with nothing to trace.
    for (int x = 70; x < 100; ++x) SetPixel(img, x, 20, 255, 255, 255);
    const std::string part = Picture("part.bmp", img);
    struct Case {
        const char* name;
        std::string input;
        const char* method;
        std::string err;
    };
    // The warning formatted with 30, the number of columns without a point.
    const std::string gaps =
        std::string("velquor-cli: 警告: ") + msg::Format(msg::kColumnsWithoutPoints, 30) + "\n";
    const std::vector<Case> cases = {
        {"traced, 30 of 100 columns empty", part, "trace", gaps},
        {"traced across the whole width", whole, "trace", ""},
        {"the first-run rule says nothing of it", part, "first", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Outcome r =
            RunCli({k.input, "--scan", "0,0,100,40", "--divisions", "100", "--method", k.method});
        ASSERT_EQ(r.code, 0) << r.err;
        // 70 points for the part-line picture, 100 for the whole line, whatever the method.
        EXPECT_EQ(ParseCsv(r.out).size(), 70u + (k.input == whole ? 30u : 0u));
        // Only tracing over columns that found nothing gives the warning.
        EXPECT_EQ(r.err, k.err);
    }
}

TEST_F(CliTest, MethodChoosesCurveTracingFromTheCommandLineOrTheSettingsFile) {
    // A wavy black line two rows thick under a speck: the first-run rule reads the speck in
    // its columns, tracing the line everywhere, each point at its column's centre.
    Image img(60, 40);
    img.fill(255, 255, 255);
    // The line's top row swings 6 rows about row 20. x / 8 keeps neighbouring columns near each
    // other, so the line stays connected.
    auto row = [](int x) { return 20 + static_cast<int>(std::lround(6 * std::sin(x / 8.0))); };
    for (int x = 0; x < 60; ++x)
        for (int d = 0; d < 2; ++d) SetPixel(img, x, row(x) + d, 0, 0, 0);
    // A one-pixel speck at row 4 in columns 30..32, above the line; the first-run rule meets it
    // before the line in those columns.
    for (int x = 30; x < 33; ++x) SetPixel(img, x, 4, 0, 0, 0);
    const std::string in = Picture("speck.bmp", img);
    const std::string ini = P("velquor.INI");
    // Method 1 in [Extraction] selects tracing, as the case taking tracing from the file shows.
    WriteText(ini, "[Extraction]\r\nMethod=1\r\n");
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool traced;
    };
    const std::vector<Case> cases = {
        {"the first-run rule by default", {}, false},
        {"first", {"--method", "first"}, false},
        {"trace", {"--method", "trace"}, true},
        {"trace from the settings file", {"--settings", ini}, true},
        {"the command line over the file", {"--settings", ini, "--method", "first"}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // X and Y are the place in the picture.
        std::vector<std::string> args{in, "--scan", "0,0,60,40", "--divisions", "60", "--x", "0,60",
                                      "--y", "40,0"};
        args.insert(args.end(), k.options.begin(), k.options.end());
        const Outcome r = RunCli(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const auto points = ParseCsv(r.out);
        ASSERT_EQ(points.size(), 60u);
        for (int x = 0; x < 60; ++x) {
            const bool speck = x >= 30 && x < 33;
            // Tracing reports the column's centre, x + 0.5; the first-run rule the column's left
            // edge, x.
            EXPECT_NEAR(points[static_cast<std::size_t>(x)].first, k.traced ? x + 0.5 : x, 1e-6);
            EXPECT_NEAR(points[static_cast<std::size_t>(x)].second,
                        speck && !k.traced ? 4.5 : row(x) + 1.0, 1e-6) << x;
        }
    }
}

TEST_F(CliTest, SettingsAreReadByTheWindowsRules) {
    const std::string bands = Picture("bands.bmp", Bands());
    // 1201 x 5 with a black line on row 2: wide enough for the track bar's 0..1000.
    Image wide(1201, 5);
    wide.fill(255, 255, 255);
    for (int x = 0; x < 1201; ++x) SetPixel(wide, x, 2, 0, 0, 0);
    const std::string widePicture = Picture("wide.bmp", wide);
    struct Case {
        const char* name;
        std::string scanConfig;
        std::size_t count;
        double y;
        std::function<double(double)> X;
        // An empty name selects the banded picture; only the last case uses another.
        std::string in = "";
        std::string region = "0,0,30,20";
        // The region's right edge, where Columns stops walking.
        double xmax = 30;
    };
    // With the default X axis, column x of 30 reads x * 100 / 30.
    const auto percent = [](double x) { return x * 100.0 / 30.0; };
    // The second case reads the band because ErrColor is held at 300, and its X reads 50 across
    // the whole width: the split held at the right edge puts every column in the left piece,
    // rising from 0 to the middle 50. The negative-split case reads only the right piece, from 20
    // up to the default right value 100.
    const std::vector<Case> cases = {
        {"an empty section gives the window's defaults", "", 500, 1 - 13.0 / 20, percent},
        // ErrColor is held at 300: the band (211 away) matches and white (442) does not;
        // 1000 would match white and run the whole column. Divide 7 is held at 10;
        // ScanPosition -1 takes the middle; DivPosition 1500 is held at the region's
        // right edge; an unreadable LeftValue gives 0; a
        // MidValue of 050.0 shows as 50 and reads as a whole number.
        {"values held within their controls",
         "Divide=7\r\nErrColor=1000\r\nScanPosition=-1\r\nIRMode=2\r\nDivPosition=1500\r\n"
         "LeftValue=abc\r\nMidValue=050.0\r\nRightValue=\r\n",
         10, 1 - 5.5 / 20, [](double x) { return (x * 50) / 30; }},
        {"ScanPosition above 2 takes the bottom; hexadecimal with $",
         "ScanPosition=7\r\nScanColor=$3C1EC8\r\n", 500, 1 - 7.0 / 20, percent},
        {"negative DivPosition is held at the region's left edge",
         "Divide=10\r\nIRMode=1\r\nDivPosition=-3\r\nMidValue=20\r\n", 10, 1 - 13.0 / 20,
         [](double x) { return 20 + (x * 80) / 30; }},
        // 1100 lies beyond the track bar's start-up range but within the region 0..1200,
        // so it stays the split: column 1080 falls on the left-hand piece.
        {"DivPosition beyond 1000 kept when the region holds it",
         "Divide=10\r\nIRMode=1\r\nDivPosition=1100\r\n", 10, 1 - 2.5 / 4,
         [](double x) { return x < 1100 ? (x * 50) / 1100 : 50 + ((x - 1100) * 50) / 100; },
         widePicture, "0,0,1200,4", 1200},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string ini = P("rules.ini");
        // The section header starts the file; an empty case body leaves the section empty.
        WriteText(ini, "[ScanConfig]\r\n" + k.scanConfig);
        // The settings give every scan option, so only the region comes from the command line.
        const Outcome r =
            RunCli({k.in.empty() ? bands : k.in, "--settings", ini, "--scan", k.region});
        ASSERT_EQ(r.code, 0) << r.err;
        const auto points = ParseCsv(r.out);
        // The wide case walks 0..1200 in steps of 120, so its last column is 1080, before the
        // split at 1100.
        const std::vector<double> columns = Columns(0, k.xmax, static_cast<int>(k.count));
        ASSERT_EQ(points.size(), k.count);
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].first, k.X(columns[i]), 1e-6) << "point " << i + 1;
            EXPECT_NEAR(points[i].second, k.y, 1e-6) << "point " << i + 1;
        }
    }
}

TEST_F(CliTest, NonWholeMiddleValueFailsAtTheFirstPointInIrModeOnly) {
    const std::string in = Picture("bands.bmp", Bands());
    const std::string ini = P("mid.ini");
    const std::string csv = P("mid.csv");
    const std::string bmp = P("mid.bmp");
    // LF line ends are accepted as well as CR LF.
    WriteText(ini, "[ScanConfig]\nIRMode=1\nMidValue=2000.5\nDivide=10\n");

    const Outcome failed =
        RunCli({in, "--settings", ini, "--scan", "0,0,30,20", "--csv", csv, "--save-image", bmp});
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out, "");
    // The message quotes the value as written in the file.
    EXPECT_EQ(failed.err, msg::WithFullStop(msg::Format(msg::kNotAnInteger, "2000.5")) + "\n");
    // A failed run leaves no output behind.
    EXPECT_FALSE(fs::exists(csv));
    EXPECT_FALSE(fs::exists(bmp));

    // No point found: the middle value is never read.
    const Outcome nothing = RunCli({in, "--settings", ini, "--scan", "0,0,30,3"});
    EXPECT_EQ(nothing.code, 0) << nothing.err;
    EXPECT_EQ(nothing.out, "X,Y,\r\n");
    EXPECT_EQ(nothing.err, kNoPointsWarning);

    // A command-line --ir, off or with its own whole middle, replaces the file's middle value, so
    // ten points come out.
    for (const char* override : {"off", "2000,15"}) {
        SCOPED_TRACE(override);
        const Outcome r = RunCli({in, "--settings", ini, "--scan", "0,0,30,20", "--ir", override});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(ParseCsv(r.out).size(), 10u);
    }
}

TEST_F(CliTest, SettingsRealIsReadFromItsEditTextWhenTheScanStarts) {
    // The largest double shows in the general format as 1.79769313486232E308, which is
    // beyond every double when read back: the window's start-scan command stops there.
    const std::string in = Picture("bands.bmp", Bands());
    const std::string ini = P("big.ini");
    // The value is the largest double, written in full.
    WriteText(ini, "[ScanConfig]\nRightValue=1.7976931348623157e308\nDivide=10\n");
    const Outcome failed = RunCli({in, "--settings", ini, "--scan", "0,0,30,20"});
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out, "");
    // The message quotes the value as shown in general format, which is what fails to read back.
    EXPECT_EQ(failed.err,
              msg::WithFullStop(msg::Format(msg::kNotAFloat, "1.79769313486232E308")) + "\n");
    // Given on the command line, the value in the file is never read.
    const Outcome r = RunCli({in, "--settings", ini, "--scan", "0,0,30,20", "--x", "0,30"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ParseCsv(r.out).size(), 10u);
}

// ---------------------------------------------------------------------------------
// Failures (exit 1, the window's message) and usage errors (exit 2, the option named).

TEST_F(CliTest, FailuresShowTheWindowsMessage) {
    const std::string good = Picture("in.bmp", Pattern(5, 3));
    // A single pixel, which a quarter turn leaves empty in the last case.
    const std::string dot = Picture("dot.bmp", Pattern(1, 1));
    // The "BM" signature followed by text that is no bitmap.
    WriteText(P("bad.bmp"), "BM this is no bitmap at all");
    // The same BMP bytes under other names: .gif, .jpg and no extension, to show that the
    // extension chooses the reader.
    WriteText(P("graph.gif"), ReadAll(good));
    WriteText(P("bitmap.jpg"), ReadAll(good));
    WriteText(P("noext"), ReadAll(good));
    // A folder named like a picture, used as an input and as an output.
    fs::create_directory(P("folder.bmp"));
    const std::string missing = P("missing.bmp");
    // Its folder does not exist, so writes under it fail for that reason.
    const std::string nowhere = P("no-such-folder/out");

    struct Case {
        const char* name;
        std::vector<std::string> args;
        // Matched exactly, so each failure must choose both the message and its reason.
        std::string err;  // the exact text on standard error
    };
    // Each failure exits 1 and leaves standard output empty. A write failure gives its headline on
    // one line and the path with its reason on the next, or one line for a picture.
    const std::vector<Case> cases = {
        {"missing input",
         {missing},
         msg::WithFullStop(msg::Format(msg::kCannotOpenFile, missing)) + "\n"},
        {"a folder",
         {P("folder.bmp")},
         msg::WithFullStop(msg::Format(msg::kCannotOpenFile, P("folder.bmp"))) + "\n"},
        {"page 2 of a bmp",
         {good, "--page", "2"},
         msg::WithFullStop(msg::Format(msg::kNoSuchPage, 2, 1)) + "\n"},
        {"unknown extension",
         {P("graph.gif")},
         msg::WithFullStop(msg::Format(msg::kUnknownExtension, "gif")) + "\n"},
        {"no extension",
         {P("noext")},
         msg::WithFullStop(msg::Format(msg::kUnknownExtension, "")) + "\n"},
        {"bad bitmap", {P("bad.bmp")}, msg::WithFullStop(msg::kBadBitmap) + "\n"},
        {"a bitmap named .jpg",
         {P("bitmap.jpg")},
         "JPEG エラー #" + std::to_string(JERR_NO_SOI) + ": JPEG ファイルではありません.\n"},
        {"missing settings file",
         {good, "--settings", P("velquor.ini"), "--scan", "0,0,4,2"},
         msg::WithFullStop(msg::Format(msg::kCannotOpenFile, P("velquor.ini"))) + "\n"},
        {"csv into a missing folder",
         {good, "--scan", "0,0,4,2", "--csv", nowhere + ".csv"},
         std::string(msg::kCsvOpenFailed) + "\n" + nowhere + ".csv: " + msg::kWriteReasonNoFolder +
             "\n"},
        {"csv under /proc",
         {good, "--scan", "0,0,4,2", "--csv", "/proc/velquor.csv"},
         std::string(msg::kCsvOpenFailed) +
             "\n/proc/velquor.csv: " + msg::kWriteReasonNoPermission + "\n"},
        {"csv onto a folder",
         {good, "--scan", "0,0,4,2", "--csv", P("folder.bmp")},
         std::string(msg::kCsvOpenFailed) + "\n" + P("folder.bmp") + ": " +
             msg::kWriteReasonIsFolder + "\n"},
        // A device that takes nothing fails while writing, under the other headline.
        {"csv to a full device",
         {good, "--scan", "0,0,4,2", "--csv", "/dev/full"},
         std::string(msg::kCsvWriteFailed) + "\n/dev/full: " + msg::kWriteReasonDiskFull + "\n"},
        {"image into a missing folder",
         {good, "--save-image", nowhere + ".bmp"},
         msg::WithFullStop(
             msg::Format(msg::kCannotWrite, nowhere + ".bmp", msg::kWriteReasonNoFolder)) +
             "\n"},
        {"png under /proc",
         {good, "--save-image", "/proc/velquor.png"},
         msg::WithFullStop(
             msg::Format(msg::kCannotWrite, "/proc/velquor.png", msg::kWriteReasonNoPermission)) +
             "\n"},
        // A quarter turn leaves nothing of a single pixel. The points are not written
        // either, as after any failure.
        {"empty picture after a turn",
         {dot, "--rotate", "90cw", "--save-image", P("empty.bmp"), "--scan", "0,0,0,0", "--csv",
          P("empty.csv")},
         kNoPointsWarning + "画像が空のため保存できません.\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Outcome r = RunCli(k.args);
        // Every failure here is status 1, never the usage status 2.
        EXPECT_EQ(r.code, 1);
        // No data reaches standard output after a failure, not even the CSV header.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, k.err);
    }
    // Neither output of the empty-picture case was left behind.
    EXPECT_FALSE(fs::exists(P("empty.bmp")));
    EXPECT_FALSE(fs::exists(P("empty.csv")));
}

TEST_F(CliTest, UsageErrorsNameTheOption) {
    const std::string in = Picture("in.bmp", Pattern(5, 3));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* named;  // must appear in the message
    };
    // 2147483648 is one past the largest 32-bit int. The level ends -2147483648 and 2147483647 lie
    // further apart than a 32-bit int can hold.
    const std::vector<Case> cases = {
        {"nothing at all", {}, "入力画像"},
        {"only options", {"--median"}, "入力画像"},
        {"two inputs", {in, in}, in.c_str()},
        {"unknown option", {in, "--frobnicate"}, "--frobnicate"},
        {"unknown option with a value", {in, "--frobnicate=3"}, "--frobnicate"},
        {"single dash option", {in, "-x"}, "-x"},
        {"divisions not a number", {in, "--scan", "0,0,4,2", "--divisions", "abc"}, "--divisions"},
        {"divisions with trailing junk",
         {in, "--scan", "0,0,4,2", "--divisions", "10x"},
         "--divisions"},
        {"divisions beyond 32 bits",
         {in, "--scan", "0,0,4,2", "--divisions", "2147483648"},
         "--divisions"},
        {"page 0", {in, "--page", "0"}, "--page"},
        {"page not a number", {in, "--page", "two"}, "--page"},
        {"dpi below the range", {in, "--dpi", "35"}, "--dpi"},
        {"dpi above the range", {in, "--dpi", "1201"}, "--dpi"},
        {"page twice", {in, "--page", "1", "--page", "1"}, "--page"},
        {"scan of three numbers", {in, "--scan", "1,2,3"}, "--scan"},
        {"scan of five numbers", {in, "--scan", "1,2,3,4,5"}, "--scan"},
        {"scan with an empty number", {in, "--scan", "1,,3,4"}, "--scan"},
        {"scan with a real", {in, "--scan", "1,2,3.5,4"}, "--scan"},
        {"scan twice", {in, "--scan", "1,2,3,4", "--scan", "1,2,3,4"}, "--scan"},
        {"rotate 200", {in, "--rotate", "200cw"}, "--rotate"},
        {"rotate without a direction", {in, "--rotate", "90"}, "--rotate"},
        {"rotate with a sign", {in, "--rotate", "-5cw"}, "--rotate"},
        {"rotate with a fraction", {in, "--rotate", "7.5ccw"}, "--rotate"},
        {"binarise 300", {in, "--binarise", "300"}, "--binarise"},
        {"binarise -1", {in, "--binarise", "-1"}, "--binarise"},
        {"level of three numbers", {in, "--level", "1,2,3"}, "--level"},
        {"level ends too far apart", {in, "--level", "-2147483648,0,2147483647,0"}, "--level"},
        {"colour not hexadecimal", {in, "--scan", "0,0,4,2", "--colour", "GG0000"}, "--colour"},
        {"colour of five digits", {in, "--scan", "0,0,4,2", "--colour", "FF000"}, "--colour"},
        {"method of another name", {in, "--scan", "0,0,4,2", "--method", "follow"}, "--method"},
        {"method without a scan", {in, "--method", "trace"}, "--method"},
        {"tolerance negative", {in, "--scan", "0,0,4,2", "--tolerance", "-1"}, "--tolerance"},
        {"position unknown", {in, "--scan", "0,0,4,2", "--position", "left"}, "--position"},
        {"x not a real", {in, "--scan", "0,0,4,2", "--x", "0,abc"}, "--x"},
        {"y of one value", {in, "--scan", "0,0,4,2", "--y", "1"}, "--y"},
        {"ir middle not whole", {in, "--scan", "0,0,4,2", "--ir", "2000.5,2"}, "--ir"},
        {"ir split outside the region", {in, "--scan", "0,0,4,2", "--ir", "2000,5"}, "--ir"},
        {"scan option without --scan", {in, "--divisions", "10"}, "--divisions"},
        {"csv without --scan", {in, "--csv", "-"}, "--csv"},
        {"settings without --scan", {in, "--settings", "x.ini"}, "--settings"},
        {"image neither bmp nor png", {in, "--save-image", "out.gif"}, "--save-image"},
        {"image to standard output", {in, "--save-image", "-"}, "--save-image"},
        {"flag with a value", {in, "--median=3"}, "--median"},
        {"value missing at the end", {in, "--scan"}, "--scan"},
        {"value missing before the next option", {in, "--binarise", "--median"}, "--binarise"},
        {"empty file name", {in, "--scan", "0,0,4,2", "--csv", ""}, "--csv"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Every usage error carries the usage text's first line after the message.
        ExpectUsageError(RunCli(k.args), k.named, "使い方: velquor-cli INPUT");
    }
}

TEST_F(CliTest, HelpGoesToStandardOutput) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"pic.bmp", "--divisions", "abc", "--help"}}) {
        const Outcome r = RunCli(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, "");
        // Help text starts with the usage line, on standard output.
        EXPECT_EQ(r.out.rfind("使い方: velquor-cli INPUT", 0), 0u);
        // The help mentions every option the tool takes.
        for (const char* option : {"--rotate", "--level", "--median", "--grey", "--binarise",
                                   "--scan", "--divisions", "--tolerance", "--position", "--colour",
                                   "--x", "--y", "--ir", "--settings", "--save-image", "--csv"})
            EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
}


// ---------------------------------------------------------------------------------
// The overlay picture: the found points, and the grid, drawn as the window draws them.

// 61 x 41, white, a black line along row 20: a scan of the region 5,5,55,35 in ten
// divisions finds a point at row 20 in every fifth column from 5.
Image Line20() {
    // 61 x 41 so the region 5,5,55,35 lies inside with margins on every side.
    Image img(61, 41);
    img.fill(255, 255, 255);
    // The line spans the whole width, so each walked column finds it.
    for (int x = 0; x < 61; ++x) SetPixel(img, x, 20, 0, 0, 0);
    return img;
}

// The points the shared scan finds in this process, where it found them.
void FoundAt(const Image& img, const vq::ScanSetup& setup, std::vector<double>& columns,
             std::vector<double>& rows) {
    // Only picture positions are kept, the column and the row, since the drawing works in picture
    // coordinates.
    vq::ScanCallbacks cb;
    cb.record = [&](const vq::ScanPoint& p) {
        columns.push_back(p.x);
        rows.push_back(p.yr);
    };
    vq::RunScan(img, setup, cb);
}

std::uint32_t PixelAt(const Image& img, int x, int y) {
    // Bytes are stored blue, green, red, so they are handed to MakeColour in the reverse order.
    const std::uint8_t* p = img.row(y) + 3 * x;
    return vq::MakeColour(p[2], p[1], p[0]);
}

TEST_F(CliTest, OverlayDrawsThePointsAndTheGridAsTheWindowDoes) {
    const std::uint32_t white = 0xFFFFFF;
    // 255 / 2 is 127 in integer division: white half way to the grid's blue.
    const std::uint32_t tinted = vq::MakeColour(255 / 2, 255 / 2, 255);  // white half way to the grid's blue
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool grid;
        vq::AxisLayout layout;  // the calibration the grid must show
        // A column inside the region where the grid draws a line; for the IR layout, the split at
        // 30.
        int gridColumn;         // a column the grid must cross
    };
    const vq::ScanRegion region{5, 55, 5, 35};
    // The IR layout is set field by field, as its two-piece fields follow the region and axes.
    vq::AxisLayout ir{region, {4000, 400, 0, 1}};
    ir.twoPiece = true;
    ir.middle = 2000;
    ir.split = 30;
    // Column 5 is the region's left edge, where the linear grids draw a line; with IR the split
    // column 30 is checked instead.
    const std::vector<Case> cases = {
        {"points only", {"--x", "0,100"}, false, {region, {0, 100, 0, 1}}, 5},
        {"linear axes", {"--x", "0,100", "--y", "0,1", "--grid"}, true, {region, {0, 100, 0, 1}}, 5},
        {"falling axes", {"--x", "4000,400", "--y", "100,0", "--grid"}, true, {region, {4000, 400, 100, 0}}, 5},
        {"IR", {"--x", "4000,400", "--ir", "2000,30", "--grid"}, true, ir, 30},
    };
    const Image source = Line20();
    const std::string in = Picture("line.bmp", source);
    // The points are found once in process; only their positions are needed, and those do not
    // depend on the axes.
    vq::ScanSetup setup;
    setup.layout.region = region;
    setup.tolerance = 100;
    setup.divisions = 10;
    std::vector<double> columns, rows;
    FoundAt(source, setup, columns, rows);
    // Ten divisions over the line must give ten points.
    ASSERT_EQ(columns.size(), 10u);

    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string out = P("overlay.png");
        // Removed so each case reads a picture its own run wrote.
        std::remove(out.c_str());
        std::vector<std::string> args{in, "--scan", "5,5,55,35", "--divisions", "10", "--overlay", out};
        args.insert(args.end(), k.options.begin(), k.options.end());
        const Outcome r = RunCli(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ParseCsv(r.out).size(), 10u);
        Image got;
        vq::LoadPictureFile(out, got);
        // The overlay keeps the input's size.
        ASSERT_EQ(got.width(), 61);
        ASSERT_EQ(got.height(), 41);

        // A marker ring round every fifth column of row 20, the line along the row
        // between them.
        const std::uint32_t marker = vq::MarkerColour(0x000000);
        for (int c = 5; c <= 50; c += 5) {
            // Pixels three off the point diagonally, on rows 17 and 23, belong to the marker round
            // the point at column c, row 20.
            EXPECT_EQ(PixelAt(got, c - 3, 17), marker) << c;
            EXPECT_EQ(PixelAt(got, c + 3, 23), marker) << c;
            // The last point has no next point to join, so the line is checked only between
            // points.
            if (c < 50) {
                EXPECT_EQ(PixelAt(got, c + 1, 20), marker) << c;
            }
        }
        // The grid's line crosses the region's top rows, away from markers and labels.
        EXPECT_EQ(PixelAt(got, k.gridColumn, 6), k.grid ? tinted : white);
        // Row 3 lies above the region, where no grid is drawn.
        EXPECT_EQ(PixelAt(got, k.gridColumn, 3), white);

        // Pixel for pixel the shared drawing over the picture.
        Image expected = source;
        // The grid is drawn first and the points over it, in the order the tool must follow for
        // the pixels to agree.
        if (k.grid) vq::DrawCalibrationGrid(expected, {0, 0, 10}, vq::CalibrationGrid(k.layout), region);
        // The found points, drawn with the scan colour black.
        vq::DrawFoundPoints(expected, {0, 0, 10}, columns.data(), rows.data(), 10, nullptr, 0x000000);
        EXPECT_TRUE(got.samePixels(expected));
    }
}

TEST_F(CliTest, OverlayWrittenWithTheOtherFilesOrNotAtAll) {
    const std::string in = Picture("line.bmp", Line20());
    // No point found: the picture is still written, with the grid alone.
    {
        const std::string out = P("nothing.png");
        // Red with tolerance 0 matches none of the black and white pixels, so no point is found.
        const Outcome r = RunCli({in, "--scan", "5,5,55,35", "--colour", "FF0000", "--tolerance", "0",
                                  "--overlay", out, "--grid", "--csv", P("nothing.csv")});
        // Status 0 with only the no-points warning, and the overlay is still written.
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, kNoPointsWarning);
        Image got;
        vq::LoadPictureFile(out, got);
        Image expected = Line20();
        // With no point found, the expected overlay is the grid alone, drawn on the default axes
        // 0..100 and 0..1.
        vq::DrawCalibrationGrid(expected, {0, 0, 10}, vq::CalibrationGrid({{5, 55, 5, 35}, {0, 100, 0, 1}}),
                                {5, 55, 5, 35});
        EXPECT_TRUE(got.samePixels(expected));
    }
    // BMP by its extension, the same pixels.
    {
        const Outcome png = RunCli({in, "--scan", "5,5,55,35", "--overlay", P("o.png"), "--csv", P("o.csv")});
        // Both runs write o.csv; only the overlay's format changes.
        const Outcome bmp = RunCli({in, "--scan", "5,5,55,35", "--overlay", P("o.bmp"), "--csv", P("o.csv")});
        ASSERT_EQ(png.code, 0) << png.err;
        ASSERT_EQ(bmp.code, 0) << bmp.err;
        Image a, b;
        vq::LoadPictureFile(P("o.png"), a);
        vq::LoadPictureFile(P("o.bmp"), b);
        // Reloaded, the BMP and the PNG hold the same pixels.
        EXPECT_TRUE(a.samePixels(b));
        // The overlay is not the bare picture: points were drawn on it.
        EXPECT_FALSE(a.samePixels(Line20()));
    }
    // A picture that cannot be written fails the run before the points are written.
    {
        const std::string nowhere = P("no-such-folder/overlay.png");
        // The overlay's folder does not exist; the CSV file is asked for as well.
        const Outcome r = RunCli({in, "--scan", "5,5,55,35", "--overlay", nowhere, "--csv", P("late.csv")});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, msg::WithFullStop(
                             msg::Format(msg::kCannotWrite, nowhere, msg::kWriteReasonNoFolder)) +
                             "\n");
        // The CSV file is not written when the overlay fails.
        EXPECT_FALSE(fs::exists(P("late.csv")));
    }
    // The grid of an IR axis needs a whole middle value, as a point does: a stored middle
    // that is not one fails the run before anything is written, even with no point found.
    {
        // The section name is matched whatever its case, and the split at column 30 lies inside
        // the region.
        WriteText(P("ir.ini"), "[ScanConfig]\r\nIRMode=1\r\nMidValue=2000.5\r\nDivPosition=30\r\n");
        const Outcome r = RunCli({in, "--settings", P("ir.ini"), "--scan", "5,5,55,35", "--colour", "FF0000",
                                  "--tolerance", "0", "--overlay", P("ir.png"), "--grid", "--csv", P("ir.csv")});
        EXPECT_EQ(r.code, 1);
        // The no-points warning comes before the failure.
        EXPECT_EQ(r.err, kNoPointsWarning + msg::WithFullStop(msg::Format(msg::kNotAnInteger, "2000.5")) + "\n");
        EXPECT_FALSE(fs::exists(P("ir.png")));
        // Neither the overlay nor the CSV file is written.
        EXPECT_FALSE(fs::exists(P("ir.csv")));
    }
}

TEST_F(CliTest, OverlayUsageErrors) {
    const std::string in = Picture("in.bmp", Pattern(5, 3));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* named;
    };
    // --grid needs --overlay, and --overlay needs --scan and a BMP or PNG name; standard output is
    // refused as a picture destination.
    const std::vector<Case> cases = {
        {"grid without overlay", {in, "--scan", "0,0,4,2", "--grid"}, "--grid"},
        {"grid alone", {in, "--grid"}, "--grid"},
        {"grid with a value", {in, "--scan", "0,0,4,2", "--overlay", "o.png", "--grid=1"}, "--grid"},
        {"overlay without scan", {in, "--overlay", "o.png"}, "--overlay"},
        {"overlay as a gif", {in, "--scan", "0,0,4,2", "--overlay", "o.gif"}, "--overlay"},
        {"overlay to standard output", {in, "--scan", "0,0,4,2", "--overlay", "-"}, "--overlay"},
        {"overlay with no name", {in, "--scan", "0,0,4,2", "--overlay="}, "--overlay"},
        {"overlay twice", {in, "--scan", "0,0,4,2", "--overlay", "a.png", "--overlay", "b.png"}, "--overlay"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each usage text contains the overlay options' part.
        ExpectUsageError(RunCli(k.args), k.named, "[--overlay OUT.png [--grid]]");
    }
    const Outcome help = RunCli({"--help"});
    // The help lists both overlay options.
    for (const char* option : {"--overlay", "--grid"}) EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

// ---------------------------------------------------------------------------------
// Logarithmic axes and the JCAMP-DX file.

namespace logjcamp {

// A white 201 x 121 chart with g drawn one dark pixel a column; X falls from 4000 at the
// left edge by 18 a column, Y runs 0..1 upward.
Image FallingCurve() {
    Image img(201, 121);
    img.fill(255, 255, 255);
    for (int c = 0; c <= 200; ++c) {
        // Column 0 reads X 4000 and column 200 reads 400, falling 18 a column.
        const double X = 4000.0 - 18.0 * c;
        const double g = 0.5 + 0.35 * std::sin(X / 300.0);
        // (1 - g) * 120 cut to a whole row, so a higher Y sits nearer the top.
        SetPixel(img, c, static_cast<int>((1.0 - g) * 120.0), 30, 30, 30);
    }
    return img;
}

struct Found {
    std::vector<double> xs, ys;
    // The in-process points rendered by the shared CSV writer, for a byte comparison with the
    // tool's output.
    std::string Csv() const { return vq::CsvText(xs.data(), ys.data(), static_cast<int>(xs.size())); }
    std::string Jcamp(const vq::JcampOptions& o) const {
        // The same points rendered by the shared JCAMP-DX writer with the given options.
        return vq::JcampText(xs.data(), ys.data(), static_cast<int>(xs.size()), o);
    }
};

// The scan run in this process over the region (left, top)..(right, bottom) with the
// window's defaults, the divisions and axes given, and in IR mode (middle > 0) the two
// pieces meeting at split.
Found ScanHere(const Image& img, int left, int top, int right, int bottom, int divisions,
               const vq::AxisValues& axes, int middle = 0, int split = 0) {
    vq::ScanSetup setup;
    // Corners are normalised as the tool does, so they may be given in either order.
    setup.layout.region = vq::NormaliseRegion(left, top, right, bottom);
    // Tolerance 100, the default the tool uses with no option.
    setup.tolerance = 100;
    setup.divisions = divisions;
    // The split is set on the layout and again as splitNow in the point settings below.
    setup.layout.split = split;
    setup.layout.axes = axes;
    Found f;
    vq::ScanCallbacks cb;
    cb.settings = [=] {
        vq::PointSettings now;
        // A middle above 0 turns IR mode on, so a middle of 0 cannot be tried in IR mode here.
        now.ir = middle > 0;
        now.middle = middle;
        now.splitNow = split;
        return now;
    };
    cb.record = [&f](const vq::ScanPoint& p) {
        f.xs.push_back(p.X);
        f.ys.push_back(p.Y);
    };
    vq::RunScan(img, setup, cb);
    return f;
}

vq::AxisValues Axes(double l, double r, double b, double t, bool xlog, bool ylog) {
    vq::AxisValues a{l, r, b, t};
    // The log flags are set after construction, since the brace list takes only the four edge
    // values.
    a.xlog = xlog;
    a.ylog = ylog;
    return a;
}

// A failure message with no tool prefix, like the window's other messages.
const std::string kLogMessage = "対数軸の端の値は正の数でなければなりません.\n";

}  // namespace logjcamp

TEST_F(CliTest, LogAxesActAsTheWindowsCheckBoxes) {
    using namespace logjcamp;
    const std::string in = Picture("bands.bmp", Bands());
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string settings;  // a settings file's text, or none
        vq::AxisValues axes;   // what the points are converted with
        int middle, split;     // IR mode when middle > 0
        // True when --xlog is given while IR mode comes from the file; the tool warns and keeps X
        // linear.
        bool warned;           // --xlog ignored in IR mode
    };
    // Positive edges on both axes, so the log flags of the [Axes] cases can take effect.
    const std::string positive = "[ScanConfig]\r\nLeftValue=10\r\nRightValue=1000\r\nBottomValue=0.1\r\nTopValue=10\r\n";
    // The expected axes are what the points must be converted with. In IR mode they are linear
    // 0..100 whatever the file's XLog says, with the middle and split from the file.
    const std::vector<Case> cases = {
        {"--xlog", {"--x", "10,1000", "--xlog"}, "", Axes(10, 1000, 0, 1, true, false), 0, 0, false},
        {"--ylog", {"--y", "0.01,100", "--ylog"}, "", Axes(0, 100, 0.01, 100, false, true), 0, 0, false},
        {"falling X, both logarithmic", {"--x", "4000,400", "--y", "1,10", "--xlog", "--ylog"}, "",
         Axes(4000, 400, 1, 10, true, true), 0, 0, false},
        {"[Axes] keys of the settings file", {}, positive + "[Axes]\r\nXLog=1\r\nYLog=1\r\n",
         Axes(10, 1000, 0.1, 10, true, true), 0, 0, false},
        {"[Axes] X only", {}, positive + "[Axes]\r\nXLog=1\r\nYLog=0\r\n", Axes(10, 1000, 0.1, 10, true, false),
         0, 0, false},
        // The two-piece X axis is linear whatever the file says, even with a left value of 0.
        {"IR mode from the file keeps X linear",
         {},
         "[ScanConfig]\r\nIRMode=1\r\nMidValue=500\r\nDivPosition=15\r\nLeftValue=0\r\n[Axes]\r\nXLog=1\r\n",
         Axes(0, 100, 0, 1, false, false),
         500,
         15,
         false},
        {"--xlog in IR mode from the file: a warning, X linear",
         {"--xlog"},
         "[ScanConfig]\r\nIRMode=1\r\nMidValue=500\r\nDivPosition=15\r\n",
         Axes(0, 100, 0, 1, false, false),
         500,
         15,
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::string> args{in, "--scan", "0,0,30,20", "--divisions", "10"};
        if (!k.settings.empty()) {
            // The same file name serves each case that brings its own settings.
            WriteText(P("log.INI"), k.settings);
            args.insert(args.end(), {"--settings", P("log.INI")});
        }
        args.insert(args.end(), k.options.begin(), k.options.end());
        const Outcome r = RunCli(args);
        ASSERT_EQ(r.code, 0) << r.err;
        // The tool's own warning for --xlog with a two-piece X axis; any other case prints
        // nothing.
        EXPECT_EQ(r.err, k.warned ? "velquor-cli: 警告: IRスペクトルモードの X 軸は対数にならないため、--xlog は使われません\n"
                                  : "");
        // A fresh banded picture, scanned in process with the case's axes.
        const Found here = ScanHere(Bands(), 0, 0, 30, 20, 10, k.axes, k.middle, k.split);
        ASSERT_EQ(here.xs.size(), 10u);
        // The tool's CSV matches the in-process result byte for byte.
        EXPECT_EQ(r.out, here.Csv());
    }
}

TEST_F(CliTest, NonPositiveLogEdgesFailTheRunWithTheWindowsMessage) {
    using namespace logjcamp;
    const std::string in = Picture("bands.bmp", Bands());
    // A bottom value of 0 with logarithmic Y from the file.
    WriteText(P("zero.INI"), "[ScanConfig]\r\nBottomValue=0\r\n[Axes]\r\nYLog=1\r\n");
    // Each list makes some log axis edge zero or negative: the default left 0, a right of 0, a
    // negative left or bottom, or the file's bottom of 0, which a positive --x does not mend.
    const std::vector<std::vector<std::string>> cases = {
        {"--xlog"},  // the default left value is 0
        {"--x", "10,0", "--xlog"},
        {"--x", "-10,100", "--xlog"},
        {"--y", "-1,1", "--ylog"},
        {"--settings", P("zero.INI")},
        {"--settings", P("zero.INI"), "--x", "1,2", "--xlog"},
    };
    for (const auto& options : cases) {
        // The last option names the case in the failure trace.
        SCOPED_TRACE(options.back());
        // Both output files are asked for so the test can show that neither is written after the
        // failure.
        std::vector<std::string> args{in, "--scan", "0,0,30,20", "--csv", P("out.csv"), "--save-image", P("out.bmp")};
        args.insert(args.end(), options.begin(), options.end());
        const Outcome r = RunCli(args);
        EXPECT_EQ(r.code, 1);
        // The message alone, with no tool prefix and no warning.
        EXPECT_EQ(r.err, kLogMessage);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(P("out.csv")));
        EXPECT_FALSE(fs::exists(P("out.bmp")));
    }
}

TEST_F(CliTest, JcampFileHoldsTheScannedPoints) {
    using namespace logjcamp;
    const std::string in = Picture("curve.bmp", FallingCurve());
    // The reference points for linear axes, forty divisions over the whole picture.
    const Found linear = ScanHere(FallingCurve(), 0, 0, 200, 120, 40, Axes(4000, 400, 0, 1, false, false));
    // IR mode with middle 2200 at column 100, the half way column.
    const Found ir = ScanHere(FallingCurve(), 0, 0, 200, 120, 40, Axes(4000, 400, 0, 1, false, false), 2200, 100);
    // Log Y from 0.1 to 1, the --y and --ylog of that case.
    const Found logY = ScanHere(FallingCurve(), 0, 0, 200, 120, 40, Axes(4000, 400, 0.1, 1, false, true));
    ASSERT_EQ(linear.xs.size(), 40u);
    // Title and origin come from the input's file name; a step of 0 stands for the cases that give
    // no --jcamp-step.
    auto options = [](bool isIr, const char* xunits, const char* yunits, double step) {
        vq::JcampOptions o;
        o.title = "curve.bmp";
        o.origin = vq::JcampOrigin("curve.bmp");
        o.ir = isIr;
        o.xunits = xunits;
        o.yunits = yunits;
        o.step = step;
        return o;
    };
    // The units from a [JCAMP-DX] section, for the cases that read them from the settings file.
    WriteText(P("units.INI"), "[JCAMP-DX]\r\nXUnits=1/CM\r\nYUnits=TRANSMITTANCE\r\n");
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string jdx;  // expected in s.jdx, or on standard output after "-"
        bool csvFile;     // a CSV file is asked for as well
    };
    // Each expected text is the shared writer's output for the same points and options. The CSV,
    // when asked for, must hold the linear points.
    const std::vector<Case> cases = {
        {"to a file, and no CSV on standard output", {"--jcamp", P("s.jdx")}, linear.Jcamp(options(false, "", "", 0)),
         false},
        {"to standard output", {"--jcamp", "-"}, linear.Jcamp(options(false, "", "", 0)), false},
        {"beside a CSV file", {"--jcamp", P("s.jdx"), "--csv", P("s.csv")}, linear.Jcamp(options(false, "", "", 0)),
         true},
        {"to standard output beside a CSV file", {"--jcamp", "-", "--csv", P("s.csv")},
         linear.Jcamp(options(false, "", "", 0)), true},
        {"units and step",
         {"--jcamp", P("s.jdx"), "--xunits", "1/CM", "--yunits", "ABSORBANCE", "--jcamp-step", "36"},
         linear.Jcamp(options(false, "1/CM", "ABSORBANCE", 36)), false},
        {"IR mode", {"--jcamp", P("s.jdx"), "--ir", "2200,100"}, ir.Jcamp(options(true, "", "", 0)), false},
        {"log Y", {"--jcamp", P("s.jdx"), "--y", "0.1,1", "--ylog"}, logY.Jcamp(options(false, "", "", 0)), false},
        {"units from the settings file", {"--jcamp", P("s.jdx"), "--settings", P("units.INI")},
         linear.Jcamp(options(false, "1/CM", "TRANSMITTANCE", 0)), false},
        {"the command line wins over the settings file",
         {"--jcamp", P("s.jdx"), "--settings", P("units.INI"), "--yunits", "ARBITRARY UNITS"},
         linear.Jcamp(options(false, "1/CM", "ARBITRARY UNITS", 0)), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Old outputs are removed so each case's file checks see only its own run.
        fs::remove(P("s.jdx"));
        fs::remove(P("s.csv"));
        std::vector<std::string> args{in, "--scan", "0,0,200,120", "--x", "4000,400", "--divisions", "40"};
        args.insert(args.end(), k.options.begin(), k.options.end());
        const Outcome r = RunCli(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Every case starts with --jcamp, so options[1] is its value; "-" sends the JCAMP-DX text
        // to standard output.
        const bool toStandardOutput = k.options[1] == "-";
        EXPECT_EQ(toStandardOutput ? r.out : vq::test::ReadAll(P("s.jdx")), k.jdx);
        if (!toStandardOutput) {
            // With the JCAMP-DX text in a file and no CSV file asked for, standard output stays
            // empty.
            EXPECT_EQ(r.out, "");
        }
        // A CSV file exists only where the case asked for one.
        EXPECT_EQ(fs::exists(P("s.csv")), k.csvFile);
        if (k.csvFile) {
            EXPECT_EQ(vq::test::ReadAll(P("s.csv")), linear.Csv());
        }
    }
}

TEST_F(CliTest, JcampFailuresLeaveNothingBehind) {
    using namespace logjcamp;
    const std::string in = Picture("curve.bmp", FallingCurve());
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string err;
    };
    // The points span at most 3600 in X, so a step of 5000 is too wide. With tolerance 0 nothing
    // is found and the no-points warning precedes the failure.
    const std::vector<Case> cases = {
        {"no point found",
         {"--tolerance", "0", "--jcamp", P("s.jdx")},
         kNoPointsWarning + msg::WithFullStop(msg::kJcampTooFewPoints) + "\n"},
        {"a step giving too many points",
         {"--jcamp", P("s.jdx"), "--jcamp-step", "1e-6"},
         msg::WithFullStop(msg::kJcampTooManyPoints) + "\n"},
        {"a step wider than the points' span",
         {"--jcamp", P("s.jdx"), "--jcamp-step", "5000"},
         msg::WithFullStop(msg::kJcampStepTooWide) + "\n"},
        {"a folder that is not there",
         {"--jcamp", P("none/s.jdx")},
         msg::WithFullStop(
             msg::Format(msg::kCannotWrite, P("none/s.jdx"), msg::kWriteReasonNoFolder)) +
             "\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::string> args{in, "--scan", "0,0,200,120", "--x", "4000,400", "--divisions", "40",
                                      "--save-image", P("out.bmp")};
        // Where the JCAMP-DX file itself cannot be written, the files before it are.
        const bool writes = k.name == std::string("a folder that is not there");
        // The CSV file is added in the other cases, where the run must fail before writing it.
        if (!writes) args.insert(args.end(), {"--csv", P("out.csv")});
        args.insert(args.end(), k.options.begin(), k.options.end());
        const Outcome r = RunCli(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, k.err);
        EXPECT_EQ(r.out, "");
        // No case leaves a JCAMP-DX file.
        EXPECT_FALSE(fs::exists(P("s.jdx")));
        EXPECT_FALSE(fs::exists(P("out.csv")));
        // The picture exists only where the JCAMP-DX file itself could not be written.
        EXPECT_EQ(fs::exists(P("out.bmp")), writes);
        // Removed so the next case starts without it.
        fs::remove(P("out.bmp"));
    }
}

TEST_F(CliTest, LogAndJcampUsageErrorsNameTheOption) {
    const std::string in = Picture("in.bmp", Pattern(5, 3));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* named;
    };
    // A scan region every case shares, so --scan is never the option at fault.
    const std::vector<std::string> scan{in, "--scan", "0,0,4,2"};
    auto with = [&scan](std::vector<std::string> more) {
        std::vector<std::string> args = scan;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // Unit names are matched exactly and upper case only. A unit name of the wrong axis is
    // refused, and CSV and JCAMP-DX cannot both take standard output.
    const std::vector<Case> cases = {
        {"xlog without --scan", {in, "--xlog"}, "--xlog"},
        {"jcamp without --scan", {in, "--jcamp", "a.jdx"}, "--jcamp"},
        {"xlog with a value", with({"--xlog=1"}), "--xlog"},
        {"xlog beside --ir", with({"--ir", "2000,2", "--xlog"}), "--xlog"},
        {"xunits without --jcamp", with({"--xunits", "1/CM"}), "--xunits"},
        {"yunits without --jcamp", with({"--yunits", "ABSORBANCE"}), "--yunits"},
        {"jcamp-step without --jcamp", with({"--jcamp-step", "2"}), "--jcamp-step"},
        {"xunits in lower case", with({"--jcamp", "a.jdx", "--xunits", "1/cm"}), "1/CM, ARBITRARY UNITS"},
        {"xunits naming a Y unit", with({"--jcamp", "a.jdx", "--xunits", "ABSORBANCE"}), "--xunits"},
        {"yunits unknown", with({"--jcamp", "a.jdx", "--yunits", "PERCENT"}),
         "TRANSMITTANCE, ABSORBANCE, ARBITRARY UNITS"},
        {"jcamp-step 0", with({"--jcamp", "a.jdx", "--jcamp-step", "0"}), "--jcamp-step"},
        {"jcamp-step negative", with({"--jcamp", "a.jdx", "--jcamp-step=-2"}), "--jcamp-step"},
        {"jcamp-step not a number", with({"--jcamp", "a.jdx", "--jcamp-step", "fine"}), "--jcamp-step"},
        {"jcamp with no name", with({"--jcamp="}), "--jcamp"},
        {"jcamp twice", with({"--jcamp", "a.jdx", "--jcamp", "b.jdx"}), "--jcamp"},
        {"CSV and JCAMP-DX both to standard output", with({"--csv", "-", "--jcamp", "-"}), "--jcamp"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each usage text contains the JCAMP-DX option's part.
        ExpectUsageError(RunCli(k.args), k.named, "[--jcamp OUT.jdx|-]");
    }
    const Outcome help = RunCli({"--help"});
    // The help names the log and JCAMP-DX options and the unit names they accept.
    for (const char* option : {"--xlog", "--ylog", "--jcamp", "--jcamp-step", "--xunits", "--yunits",
                               "1/CM", "TRANSMITTANCE", "ABSORBANCE", "ARBITRARY UNITS"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

// ---------------------------------------------------------------------------------
// Projects: saved by a run, re-rendered, and applied to other pictures as templates.

// 61 x 41, white, a dark curve whose row is given by column.
Image Curve(int shift) {
    Image img(61, 41);
    img.fill(255, 255, 255);
    for (int x = 0; x < 61; ++x) {
        // Rows 8..20, moved down by shift; (x * 7) % 13 changes the row from column to column, so
        // the points depend on the picture.
        const int y = 8 + shift + (x * 7) % 13;
        // Two rows thick at every column.
        SetPixel(img, x, y, 20, 20, 20);
        SetPixel(img, x, y + 1, 20, 20, 20);
    }
    return img;
}

TEST_F(CliTest, AProjectSavedByARunGivesTheSameResultsAgain) {
    const std::string chart = Picture("chart.bmp", Curve(0));
    // --grey, region, divisions, IR axis and Y values: the whole set-up a project must keep.
    const std::vector<std::string> scan{"--grey",  "--scan", "2,2,58,38", "--divisions",
                                        "40",      "--x",    "4000,400",  "--ir",
                                        "2000,30", "--y",    "0,100"};
    std::vector<std::string> args{chart};
    args.insert(args.end(), scan.begin(), scan.end());
    // The CSV file and the project from the same run.
    args.insert(args.end(), {"--csv", P("first.csv"), "--save-project", P("chart.vqp")});
    const Outcome saved = RunCli(args);
    ASSERT_EQ(saved.code, 0) << saved.err;
    // The project is all that was asked for besides the CSV file: nothing on the output.
    EXPECT_EQ(saved.out, "");
    const std::string first = ReadAll(P("first.csv"));
    ASSERT_EQ(ParseCsv(first).size(), 40u);

    // Opened again: its points as stored, the same bytes; a JCAMP-DX file and an overlay
    // come from them.
    const Outcome again = RunCli({P("chart.vqp")});
    ASSERT_EQ(again.code, 0) << again.err;
    // Opened alone, the project prints its stored points, the same bytes as the first CSV file.
    EXPECT_EQ(again.out, first);
    const Outcome more =
        RunCli({P("chart.vqp"), "--jcamp", P("chart.jdx"), "--overlay", P("o.png")});
    ASSERT_EQ(more.code, 0) << more.err;
    // The title in the JCAMP-DX file is the picture's name, not the project's.
    EXPECT_NE(ReadAll(P("chart.jdx")).find("##TITLE=chart.bmp"), std::string::npos);
    EXPECT_TRUE(fs::exists(P("o.png")));
    // A scan option scans again with the project's set-up adjusted.
    const Outcome rescanned = RunCli({P("chart.vqp"), "--divisions", "20"});
    ASSERT_EQ(rescanned.code, 0) << rescanned.err;
    // Twenty divisions give twenty points.
    EXPECT_EQ(ParseCsv(rescanned.out).size(), 20u);

    // The same form with the curve lower: the template's corrections, region and
    // calibration give what the options given by hand give.
    const std::string next = Picture("next.bmp", Curve(6));
    std::vector<std::string> byHand{next};
    byHand.insert(byHand.end(), scan.begin(), scan.end());
    // The same options by hand on the lower curve give the reference.
    const Outcome expected = RunCli(byHand);
    ASSERT_EQ(expected.code, 0) << expected.err;
    const Outcome templated = RunCli({next, "--template", P("chart.vqp")});
    ASSERT_EQ(templated.code, 0) << templated.err;
    // The template's set-up gives the same output as the options written out.
    EXPECT_EQ(templated.out, expected.out);
    // The points differ from the first picture's, so the scan really ran on the new picture.
    EXPECT_NE(templated.out, first);
    // Options given win over the template's.
    const Outcome fewer = RunCli({next, "--template", P("chart.vqp"), "--divisions", "10"});
    ASSERT_EQ(fewer.code, 0) << fewer.err;
    // Ten divisions give ten points.
    EXPECT_EQ(ParseCsv(fewer.out).size(), 10u);

    // Another size is refused, naming both.
    const std::string small = Picture("small.bmp", Pattern(30, 20));
    // 30 x 20 against the template's 61 x 41, with a CSV file asked for.
    const Outcome refused = RunCli({small, "--template", P("chart.vqp"), "--csv", P("no.csv")});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err,
              msg::WithFullStop(msg::Format(msg::kTemplateSizeMismatch, 61, 41, 30, 20)) + "\n");
    // The refused run writes no CSV file.
    EXPECT_FALSE(fs::exists(P("no.csv")));
}

TEST_F(CliTest, ProjectOptionsRefuseWhatCannotWork) {
    const std::string chart = Picture("chart.bmp", Curve(0));
    struct Case {
        std::vector<std::string> args;
        std::string named, shown;
    };
    // A template must be a .vqp file, and a project may not go to standard output or under another
    // extension. A project cannot take a template or a --page, and a picture's --divisions needs
    // --scan.
    const Case cases[] = {
        {{chart, "--template", P("t.png")}, "--template", ".vqp"},
        {{chart, "--save-project", "-"}, "--save-project", "標準出力"},
        {{chart, "--save-project", P("p.zip")}, "--save-project", ".vqp"},
        {{P("a.vqp"), "--template", P("t.vqp")}, "--template", "雛形"},
        {{chart, "--divisions", "20"}, "--divisions", "--scan"},
        {{P("a.vqp"), "--page", "2"}, "--page", "プロジェクト"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        // Each usage error names its option and carries the part of the usage text given as shown.
        ExpectUsageError(RunCli(c.args), c.named, c.shown);
    }
    // A project that cannot be read fails as the window says it, and writes nothing.
    WriteText(P("bad.vqp"), "not a zip");
    const Outcome bad = RunCli({P("bad.vqp"), "--csv", P("out.csv")});
    EXPECT_EQ(bad.code, 1);
    // The message starts with the project error for that path; an empty reason leaves the reader's
    // own text to follow.
    EXPECT_EQ(bad.err.rfind(msg::Format(msg::kProjectError, P("bad.vqp"), ""), 0), 0u) << bad.err;
    // The unreadable project leaves no CSV file.
    EXPECT_FALSE(fs::exists(P("out.csv")));
}

}  // namespace

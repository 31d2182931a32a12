/*
 * Checks vq::ShareRows, which splits a half-open row range into chunks, hands them to the work
 * callback on the calling thread and on another thread, and calls the pump and progress hooks. The
 * rotation and median kernels must come out pixel for pixel like their row-by-row references at
 * every chunk size. Both hooks must run only on the calling thread. Further tests cover each row
 * being visited exactly once, empty ranges, a zero chunk size, and exceptions thrown from any
 * callback.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "imaging/Median.h"
#include "imaging/Rotate.h"
#include "imaging/ShareRows.h"

namespace {

using vq::Image;

// Random bytes on a white page: flat white areas, lone specks and noise, so that both
// the quick and the exact paths of the kernels are taken.
Image Picture(int w, int h, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Image img(w, h);
    for (std::size_t i = 0; i < img.byteSize(); ++i)
        img.data()[i] = (i / 3 / 40) % 3 == 0 ? std::uint8_t(rng()) : rng() % 7 == 0 ? 0 : 255;
    return img;
}

// The lambdas capture this, so a Recorder must outlive the ShareRows call it watches; caller is
// the thread that built it.
struct Recorder {
    std::thread::id caller = std::this_thread::get_id();
    std::vector<int> done;
    int pumps = 0;
    bool hooksOnCaller = true;

    std::function<void()> pump() {
        return [this] {
            hooksOnCaller &= std::this_thread::get_id() == caller;
            ++pumps;
        };
    }
    std::function<void(int)> progress() {
        return [this](int y) {
            hooksOnCaller &= std::this_thread::get_id() == caller;
            done.push_back(y);
        };
    }
    void expectProgressTo(int last) const {
        EXPECT_TRUE(hooksOnCaller);
        ASSERT_FALSE(done.empty());
        // Sorted with no equal neighbours means the reported rows rise strictly.
        EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
        EXPECT_EQ(std::adjacent_find(done.begin(), done.end()), done.end()) << "a repeated row";
        EXPECT_EQ(done.back(), last);
        EXPECT_GT(pumps, 0);
    }
};

// The turn as the window runs it, against the reference row by row: odd sizes, rows
// wider than a column strip, chunks of one row, of a few and of many.
TEST(ShareRows, RotationOnTwoThreadsMatchesTheReference) {
    struct Case {
        const char* name;
        int w, h;
        double angle;
    };
    const double degree = 3.141592 / 180;
    const Case cases[] = {
        {"0", 531, 301, 0.0},
        {"1.5", 531, 301, 1.5 * degree},
        {"30", 531, 301, 30 * degree},
        {"-30", 301, 531, -30 * degree},
        {"90", 531, 301, 1.570796},
        {"180", 531, 301, 3.141592},
        {"-1.5, tiny", 7, 13, -1.5 * degree},
        {"45, one pixel", 1, 1, 45 * degree},
    };
    for (const Case& c : cases) {
        const Image src = Picture(c.w, c.h, static_cast<std::uint32_t>(c.w * 31 + c.h));
        const vq::RotationGeometry g = vq::ComputeRotation(c.w, c.h, c.angle);
        Image want(g.newWidth, g.newHeight);
        for (int y = 0; y < g.newHeight; ++y) vq::RotateRowReference(src, want, g, y);
        for (int chunk : {1, 7, 40}) {
            SCOPED_TRACE(std::string(c.name) + " degrees, chunks of " + std::to_string(chunk));
            Image got(g.newWidth, g.newHeight);
            // Filled first so that a row left unwritten differs from want, unless the reference
            // produced this very colour.
            got.fill(1, 2, 3);
            Recorder r;
            vq::ShareRows(
                0, g.newHeight, chunk, [&](int y0, int y1) { vq::RotateRows(src, got, g, y0, y1); },
                r.pump(), r.progress());
            EXPECT_TRUE(got.samePixels(want));
            // The range end is exclusive, so the last report is newHeight - 1; progress is checked
            // only when there are rows.
            if (g.newHeight > 0) r.expectProgressTo(g.newHeight - 1);
        }
    }
}

TEST(ShareRows, MedianOnTwoThreadsMatchesTheReference) {
    for (const auto& [w, h] : {std::pair{3, 3}, std::pair{37, 29}, std::pair{1030, 41}}) {
        const Image src = Picture(w, h, static_cast<std::uint32_t>(w + h));
        // The reference rewrites only rows 1 to h - 2, so the top and bottom rows keep the source
        // pixels.
        Image want = src;
        for (int y = 1; y <= h - 2; ++y) vq::MedianRowReference(src, want, y);
        for (int chunk : {1, 4, 16}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + ", chunks of " +
                         std::to_string(chunk));
            Image got = src;
            Recorder r;
            // For 3 x 3 the range [1, 2) is the single row 1, so chunks of 4 and 16 are larger
            // than the whole range.
            vq::ShareRows(
                1, h - 1, chunk, [&](int y0, int y1) { vq::MedianRows(src, got, y0, y1); },
                r.pump(), r.progress());
            EXPECT_TRUE(got.samePixels(want));
            r.expectProgressTo(h - 2);
        }
    }
}

TEST(ShareRows, EveryRowOnceAndNothingForNoRows) {
    // The counters are atomic because chunks run on more than one thread at once.
    std::vector<std::atomic<int>> visits(1000);
    vq::ShareRows(
        3, 1000, 9,
        [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) ++visits[static_cast<std::size_t>(y)];
        },
        nullptr, nullptr);
    // With the range [3, 1000), rows 0 to 2 stay at zero and every other row counts once; null
    // hooks are accepted.
    for (int y = 0; y < 1000; ++y)
        ASSERT_EQ(visits[static_cast<std::size_t>(y)], y < 3 ? 0 : 1) << y;

    int calls = 0;
    vq::ShareRows(
        5, 5, 4, [&](int, int) { ++calls; }, [&] { ++calls; }, [&](int) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_THROW(vq::ShareRows(
                     0, 5, 0, [](int, int) {}, nullptr, nullptr),
                 std::invalid_argument);
}

// Whatever throws, on whichever thread, the exception reaches the caller, the work stops
// early, and no work is still running once the call has returned.
TEST(ShareRows, AnExceptionStopsTheWorkAndReachesTheCaller) {
    struct Case {
        const char* name;
        int throwAt;  // the call of the hook or the row that throws
        enum { Pump, Progress, WorkOnCaller, WorkOnWorker } where;
    };
    const Case cases[] = {
        {"the first pump", 0, Case::Pump},
        {"a later pump", 5, Case::Pump},
        {"the progress bar", 3, Case::Progress},
        {"a row on the calling thread", 300, Case::WorkOnCaller},
        {"a row on the worker", 300, Case::WorkOnWorker},
    };
    // 4000 rows at 20 µs each take long enough that an early stop leaves rowsDone below rows.
    const int rows = 4000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> running{0}, rowsDone{0}, pumps{0}, reports{0};
        auto work = [&](int y0, int y1) {
            const bool onCaller = std::this_thread::get_id() == caller;
            // This is decided per chunk: only chunks on the chosen thread can throw, and only from
            // row throwAt on.
            const bool mayThrow = c.where == Case::WorkOnCaller   ? onCaller
                                  : c.where == Case::WorkOnWorker ? !onCaller
                                                                  : false;
            ++running;
            for (int y = y0; y < y1; ++y) {
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                if (mayThrow && y >= c.throwAt) {
                    // Lowered before the throw, so running returns to zero once every started
                    // chunk has ended.
                    --running;
                    throw std::runtime_error("row");
                }
                ++rowsDone;
            }
            --running;
        };
        auto pump = [&] {
            if (c.where == Case::Pump && pumps++ == c.throwAt) throw std::runtime_error("pump");
        };
        auto progress = [&](int) {
            if (c.where == Case::Progress && reports++ == c.throwAt)
                throw std::runtime_error("progress");
        };
        EXPECT_THROW(vq::ShareRows(0, rows, 8, work, pump, progress), std::runtime_error);
        // Zero running means no chunk was still in progress when the call returned; the later 5 ms
        // wait checks that no row completes after it.
        EXPECT_EQ(running.load(), 0);
        const int after = rowsDone.load();
        EXPECT_LT(after, rows);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(rowsDone.load(), after) << "work went on after the call returned";
    }
}

}  // namespace

/*
 * Splits a picture's rows between the calling thread and at most one worker. ChunkRows turns a
 * per-pixel cost estimate into a chunk size. ShareRows hands out chunks from a shared atomic
 * counter, counts finished rows for progress reports on the calling thread, and stops handing out
 * chunks once either thread throws.
 */
#include "ShareRows.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace vq {

int ChunkRows(int width, int nanosecondsPerPixel) {
    constexpr long long kChunkNanoseconds = 1000000;
    const long long perRow =
        std::max(1LL, static_cast<long long>(width) * std::max(1, nanosecondsPerPixel));
    // With width 1000 and 10 ns per pixel a row costs 10000 ns, so a chunk holds 100 rows; width 0
    // gives 1000000, clamped to 65536.
    return static_cast<int>(std::clamp(kChunkNanoseconds / perRow, 1LL, 1LL << 16));
}

void ShareRows(int first, int end, int chunk, const std::function<void(int, int)>& work,
               const std::function<void()>& beforeChunk, const std::function<void(int)>& rowsDone) {
    if (first >= end) return;
    if (chunk < 1) throw std::invalid_argument("row chunks must hold at least one row");
    // Each thread takes at most one chunk past the end before it stops, so the counter
    // below never goes beyond end + 2 chunks.
    if (end > INT_MAX - 2 * static_cast<long long>(chunk))
        throw std::invalid_argument("rows beyond the range a chunk counter holds");

    std::atomic<int> next{first};
    std::atomic<int> finished{0};
    std::atomic<bool> stop{false};
    auto take = [&](int& y0, int& y1) {
        if (stop.load(std::memory_order_relaxed)) return false;
        y0 = next.fetch_add(chunk, std::memory_order_relaxed);
        if (y0 >= end) return false;
        y1 = std::min(end, y0 + chunk);
        return true;
    };

    std::exception_ptr workerError;
    std::thread worker;
    // A range of one chunk or less needs no worker.
    if (end - first > chunk) {
        try {
            worker = std::thread([&]() noexcept {
                try {
                    int y0, y1;
                    while (take(y0, y1)) {
                        work(y0, y1);
                        finished.fetch_add(y1 - y0, std::memory_order_release);
                    }
                } catch (...) {
                    workerError = std::current_exception();
                    stop.store(true, std::memory_order_relaxed);
                }
            });
        } catch (const std::system_error&) {
            // No second thread: this one does every row.
        }
    }

    // Starting at first - 1 means nothing is reported until at least one row is done.
    int reported = first - 1;
    auto report = [&] {
        // Rows finish out of order, so this is a count and not the highest finished row: with
        // first 10 and 30 rows done it reports 39.
        const int done = first + finished.load(std::memory_order_acquire) - 1;
        if (done > reported && rowsDone) {
            reported = done;
            rowsDone(done);
        }
    };
    try {
        int y0, y1;
        for (;;) {
            if (beforeChunk) beforeChunk();
            if (!take(y0, y1)) break;
            work(y0, y1);
            finished.fetch_add(y1 - y0, std::memory_order_release);
            report();
        }
    } catch (...) {
        stop.store(true, std::memory_order_relaxed);
        // The worker is joined before rethrowing, since it uses this frame's counters and hooks.
        if (worker.joinable()) worker.join();
        throw;
    }
    if (worker.joinable()) worker.join();
    if (workerError) std::rethrow_exception(workerError);
    // After the join the worker's rows are counted too, so this last report reaches end - 1.
    report();
}

}  // namespace vq

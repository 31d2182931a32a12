// Rows of a picture worked through by the calling thread and one worker, with the
// calling thread alone talking to whoever waits for the result.
#pragma once

#include <functional>

namespace vq {

// Rows a chunk should hold so that one chunk of a row kernel costing about
// `nanosecondsPerPixel` on a `width`-pixel row takes around a millisecond: short enough
// for the window's event pump between chunks, long enough for the kernel to keep its
// state warm. At least one row.
int ChunkRows(int width, int nanosecondsPerPixel);

// Calls work(y0, y1) for the rows first .. end - 1 in chunks of at most `chunk` rows,
// on the calling thread and on one worker thread at the same time; each row belongs to
// exactly one call. work must be safe to run on both threads for different rows.
//
// beforeChunk (if set) runs on the calling thread before each chunk it takes, and never
// on the worker: it may run the window's pending events. Those events must not touch
// the pictures work reads or writes, since the worker goes on meanwhile, and no row
// pointer is kept across it on this thread.
//
// rowsDone (if set) runs on the calling thread with first + (rows finished so far) - 1,
// each time larger than the last, and ends at end - 1 once every row is done.
//
// An exception from a hook or from work on either thread stops the handing out of
// chunks; the worker is joined and the first exception is rethrown here. No thread
// outlives the call. Where no worker can be started, the calling thread does all rows.
void ShareRows(int first, int end, int chunk, const std::function<void(int, int)>& work,
               const std::function<void()>& beforeChunk, const std::function<void(int)>& rowsDone);

}  // namespace vq

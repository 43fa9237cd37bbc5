// A parallel loop over short-lived threads that sleep when idle, so that they never spin against
// the matrix library's own workers.
#pragma once

#include <functional>

namespace murvane::whisper {

// The engine's worker count (setThreadCount), at least 1.
int threadCount();
// Runs body(begin, end) over [0, count) in contiguous pieces, one per worker; the calling thread
// takes the first piece. Small counts (below `grain` per worker) run on the calling thread.
void parallelFor(int count, const std::function<void(int begin, int end)> &body, int grain = 16);

} // namespace murvane::whisper

// The engine's own workers: one persistent pool that every matrix product and element-wise loop
// runs on. The matrix library runs single-threaded inside the pieces, so no two sets of threads
// ever spin against each other.
#pragma once

#include <functional>

namespace murvane::whisper {

// The engine's worker count (setThreadCount; until then the cores the process may use, UsableCores),
// at least 1.
int threadCount();
// Runs body(begin, end) over [0, count) in contiguous pieces of at least `grain` items, taken by
// the pool's workers and the calling thread as they come free. A call from inside a piece, or
// while another thread has the pool, runs on the calling thread.
void parallelFor(int count, const std::function<void(int begin, int end)> &body, int grain = 16);
// While one lives, every parallelFor of its thread runs on that thread alone: work that runs beside
// another's (the speakers told apart beside a transcription) leaves the workers to it.
class OnCallingThreadOnly
{
public:
    OnCallingThreadOnly();
    ~OnCallingThreadOnly();
    OnCallingThreadOnly(const OnCallingThreadOnly &) = delete;
    OnCallingThreadOnly &operator=(const OnCallingThreadOnly &) = delete;

private:
    bool m_before;
};
// The matrix library (OpenBLAS) is opened with the first model or front-end pass: throws a
// CommonError naming it when it cannot be opened.
void requireMatrixLibrary();

} // namespace murvane::whisper

#pragma once
// Included once, by the main file of each program (both programs link OpenBLAS: the Whisper engine
// and the speech recogniser's libraries). OpenBLAS starts its worker threads in its own library
// constructor, as many as OPENBLAS_NUM_THREADS says or one per CPU, and they spin for a while after
// every wake-up. Our code runs BLAS on one thread only (the engine sets that before each use and
// parallelises on its own), so those workers would only take CPU from the start-up. A
// pre-initialiser of the executable runs before any library's constructor: it asks for one thread
// when the user has not chosen a count.
#include <cstdlib>

namespace murvane::platform::detail {
inline void oneBlasThreadUnlessChosen(int, char **, char **)
{
    ::setenv("OPENBLAS_NUM_THREADS", "1", 0);
}
} // namespace murvane::platform::detail

[[gnu::used, gnu::section(".preinit_array")]] static void (*const murvaneOneBlasThreadAtStart)(int, char **, char **) =
        &murvane::platform::detail::oneBlasThreadUnlessChosen;

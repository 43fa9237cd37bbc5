// Linked into every executable of the project (cmake/MurvaneModule.cmake), never into a library.
//
// OpenBLAS (loaded with the speech libraries: pocketsphinx through libblas, and the Whisper engine)
// starts a pool of worker threads when it loads, one per processor, and they spin for about a tenth
// of a second waiting for work before they sleep. Nothing of ours hands work to that pool: the
// Whisper engine calls OpenBLAS on one thread inside the pieces of its own pool. The spinning
// workers took four to six times a process's start-up work in processor time and made the first
// cache load of a fresh process up to twice as long. The library reads the pool's size from the
// environment in its own initializer, which runs before anything of ours can set it; so once every
// library has started (the program's own initializer runs after theirs), the library is told to
// work on the calling thread and its pool is ended. A number the person set is kept, pool and all.
// OpenBLAS is looked up weakly: a program without it at exec skips this (the programs open it on
// first use, and the opener ends its pool the same way: MurvaneLibraries/LazyLibrary.cpp).
#include <cstdlib>

extern "C" {
[[gnu::weak]] void openblas_set_num_threads(int);
[[gnu::weak]] int blas_thread_shutdown_();
}

namespace {

[[gnu::constructor]] void endBlasThreadPool()
{
    if (openblas_set_num_threads == nullptr || blas_thread_shutdown_ == nullptr
        || std::getenv("OPENBLAS_NUM_THREADS") != nullptr) {
        return;
    }
    openblas_set_num_threads(1);
    blas_thread_shutdown_();
}

} // namespace

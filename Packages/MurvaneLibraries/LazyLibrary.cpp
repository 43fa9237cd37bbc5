// Opening a library on its first use, and looking up its functions.
#include "MurvaneLibraries/LazyLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace murvane {

namespace {

// OpenBLAS (the Whisper engine's, or the BLAS pocketsphinx brings) starts a pool of worker threads
// when it loads, one per processor, spinning a while before they sleep; nothing of ours hands work
// to that pool (the engine calls it on one thread inside its own pool's pieces). So once a library
// that brought it is open, it works on the calling thread and its pool ends, as the program's start
// does for a library linked at exec. A number the person set is kept, pool and all.
void endBlasThreadPool(void *handle)
{
    if (std::getenv("OPENBLAS_NUM_THREADS") != nullptr)
        return;
    // Looked up in the library just opened and what it brought, never in the program's own wrappers.
    auto *setThreadCount = reinterpret_cast<void (*)(int)>(dlsym(handle, "openblas_set_num_threads"));
    auto *shutDown = reinterpret_cast<int (*)()>(dlsym(handle, "blas_thread_shutdown_"));
    if (setThreadCount == nullptr || shutDown == nullptr)
        return;
    setThreadCount(1);
    shutDown();
}

} // namespace

LazyLibrary::LazyLibrary(const char *what, std::initializer_list<const char *> sonames)
    : m_what(what)
    , m_sonames(sonames)
{
}

const std::string &LazyLibrary::open()
{
    std::call_once(m_opened, [this] {
        for (const char *soname : m_sonames) {
            // RTLD_NOW: bound eagerly, as the program's linked libraries are (-z now).
            void *handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char *reason = dlerror();
                m_error = std::string(m_what) + "'s library " + soname + " cannot be opened: "
                        + (reason ? reason : "unknown reason");
                // What was opened stays open: unloading a library that started threads is unsafe.
                m_handles.clear();
                return;
            }
            m_handles.push_back(handle);
        }
        for (void *handle : m_handles)
            endBlasThreadPool(handle);
    });
    return m_error;
}

void *LazyLibrary::function(const char *name)
{
    if (const std::string &error = open(); !error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    for (void *handle : m_handles) {
        if (void *symbol = dlsym(handle, name))
            return symbol;
    }
    std::fprintf(stderr, "%s's libraries have no %s\n", m_what, name);
    std::abort();
}

} // namespace murvane

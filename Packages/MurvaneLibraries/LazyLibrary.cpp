// Opening a library on its first use, and looking up its functions.
#include "MurvaneLibraries/LazyLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace murvane {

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

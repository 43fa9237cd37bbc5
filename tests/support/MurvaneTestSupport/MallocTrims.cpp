#include "MurvaneTestSupport/MallocTrims.h"

#include <atomic>

#include <dlfcn.h>
#include <malloc.h>

namespace {
std::atomic<int> trims{0};
} // namespace

// Stands in for the C library's function in the test programs, and forwards to it.
extern "C" int malloc_trim(size_t pad) noexcept
{
    using Trim = int (*)(size_t);
    static const auto real = reinterpret_cast<Trim>(dlsym(RTLD_NEXT, "malloc_trim"));
    ++trims;
    return real ? real(pad) : 0;
}

namespace murvane::test {

int mallocTrims()
{
    return trims.load();
}

} // namespace murvane::test

// A shared library the program opens on its first use instead of at every start.
#pragma once

#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace murvane {

// Linked, a library and everything it needs are loaded and relocated when the program starts,
// whether the start uses them or not. A module that needs one only now and then defines the
// functions it calls over a LazyLibrary (MURVANE_LAZY_FUNCTION below), and asks open() at its
// entry points, so that a missing library is an error of that use, never a failed start.
class LazyLibrary
{
public:
    // `what` names the library in errors ("SQLite"); `sonames` are opened in that order (a library
    // before the ones that need it), each by the soname the program was built against.
    LazyLibrary(const char *what, std::initializer_list<const char *> sonames);
    LazyLibrary(const LazyLibrary &) = delete;
    LazyLibrary &operator=(const LazyLibrary &) = delete;

    // Names a function the program calls (MURVANE_LAZY_FUNCTION does, before main): open() finds
    // every one of them, so that a library of the right name that lacks one (another version, a
    // broken file) is a reason of open() rather than an end of the program at the call.
    bool declare(const char *name);
    // Opens the libraries the first time; empty when they are open with every declared function,
    // else why they are not.
    [[nodiscard]] const std::string &open();
    // The library's function `name`. Ends the program with its reason when the library is missing
    // or lacks it: callers ask open() first, so this is reached only by a fault of the program.
    [[nodiscard]] void *function(const char *name);

private:
    const char *m_what;
    std::vector<const char *> m_sonames;
    std::vector<const char *> m_declared;
    std::vector<void *> m_handles;
    std::string m_error;
    std::once_flag m_opened;
};

} // namespace murvane

// Defines the C function `name` with the header's signature (the header's declaration checks it),
// forwarding to the function of `library` (a function returning the LazyLibrary), looked up once,
// and declares it to the library.
#define MURVANE_LAZY_FUNCTION(library, result, name, parameters, arguments)                                   \
    [[maybe_unused]] static const bool murvane_declared_##name = library().declare(#name);                                      \
    result name parameters                                                                                     \
    {                                                                                                          \
        static const auto function = reinterpret_cast<result(*) parameters>(library().function(#name));       \
        return function arguments;                                                                             \
    }

// Defines murvane::libraries::`accessor`(): the library `what`, opened from the sonames that follow.
// Never destroyed: objects of static duration that were made before its first use (the sound
// server's connection) are destroyed after it at exit, and still call into it then.
#define MURVANE_LAZY_LIBRARY(accessor, what, ...)                                                              \
    namespace murvane::libraries {                                                                             \
    LazyLibrary &accessor()                                                                                    \
    {                                                                                                          \
        static LazyLibrary &library = *new LazyLibrary(what, {__VA_ARGS__});                                   \
        return library;                                                                                        \
    }                                                                                                          \
    }

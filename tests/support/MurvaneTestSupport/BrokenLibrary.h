// A library the programs open on first use, missing or broken: the test program runs one of its own
// tests again in a child whose library path first holds a bad file of that library's soname, as a
// person's machine with a damaged or half-installed package would.
#pragma once

#include <QString>

namespace murvane::test {

enum class BrokenLibrary {
    empty,     // a file of no bytes
    truncated, // the first 4 KiB of the real library
    foreign,   // another library (zlib) under that name: it opens, and lacks the functions
};
inline constexpr BrokenLibrary allBrokenLibraries[] = {BrokenLibrary::empty, BrokenLibrary::truncated,
                                                       BrokenLibrary::foreign};
const char *brokenLibraryName(BrokenLibrary kind);

struct BrokenLibraryRun
{
    bool ended = false;   // within the hang guard
    bool crashed = false; // ended by a signal (an abort among them)
    int exitCode = -1;
    bool passed = false;  // the child test ran (not skipped) and passed
    QString output;
};

// Runs `test` ("Suite.Name") of this program in a child with a broken `soname` first on the library
// path; the child's environment has MURVANE_BROKEN_LIBRARY = `soname`.
BrokenLibraryRun runWithBrokenLibrary(const QString &soname, BrokenLibrary kind, const QString &test);

// The soname this program was started with broken; empty in an ordinary run (a child test skips).
QString brokenLibrary();

} // namespace murvane::test

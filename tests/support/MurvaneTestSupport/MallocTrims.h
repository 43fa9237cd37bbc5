// How many times the process has asked the C library to give its free pages back (malloc_trim):
// the calls are counted on their way to the library.
#pragma once

namespace murvane::test {

int mallocTrims();

} // namespace murvane::test

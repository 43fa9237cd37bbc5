// The one place where exceptions that escape a queued block or a detached task are reported.
#pragma once

namespace murvane {

// Call only inside a catch block: reports the exception being handled, naming where it escaped.
void reportUncaughtException(const char *where) noexcept;

} // namespace murvane

// Process-wide flags of the two sinks, read on every log call before anything is built.
#pragma once

#include <atomic>

namespace murvane::Log::detail {
inline std::atomic<bool> g_systemLogReady{false};
inline std::atomic<bool> g_errorReportReady{false};
} // namespace murvane::Log::detail

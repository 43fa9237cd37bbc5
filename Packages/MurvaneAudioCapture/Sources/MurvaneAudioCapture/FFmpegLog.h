// FFmpeg's own messages (encoder statistics, warnings, errors) sent to our log instead of stderr.
#pragma once

namespace murvane::FFmpegLog {

// Routes every later FFmpeg message through the log: errors as errors, warnings as warnings, its
// informational lines (such as the AAC encoder's "Qavg" statistics) as debug entries; its verbose
// and debug chatter is dropped. Safe to call from any thread, any number of times.
void install();

} // namespace murvane::FFmpegLog

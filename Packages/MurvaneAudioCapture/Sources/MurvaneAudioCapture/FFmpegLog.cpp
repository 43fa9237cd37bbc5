// FFmpeg's log callback, feeding our log.
#include "MurvaneAudioCapture/FFmpegLog.h"

#include "MurvaneLibraries/Libraries.h"
#include "MurvaneLog/Log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace murvane::FFmpegLog {

namespace {

std::optional<Log::Level> ffmpegLevel(int level)
{
    if (level <= AV_LOG_ERROR)
        return Log::Level::error;
    if (level <= AV_LOG_WARNING)
        return Log::Level::warning;
    if (level <= AV_LOG_INFO)
        return Log::Level::debug;
    return std::nullopt;
}

void ffmpegLogCallback(void *context, int level, const char *format, va_list arguments)
{
    const std::optional<Log::Level> ours = ffmpegLevel(level);
    if (!ours)
        return;
    // FFmpeg may build one line in several calls; the prefix ("[aac @ 0x…] ") comes with the first.
    thread_local std::string pending;
    thread_local int printPrefix = 1;
    char piece[1024];
    va_list copy;
    va_copy(copy, arguments);
    const int length = av_log_format_line2(context, level, format, copy, piece, int(sizeof piece), &printPrefix);
    va_end(copy);
    if (length < 0)
        return;
    pending.append(piece, std::min<std::size_t>(std::size_t(length), sizeof piece - 1));
    if (pending.empty() || pending.back() != '\n')
        return;
    while (!pending.empty() && (pending.back() == '\n' || pending.back() == '\r'))
        pending.pop_back();
    if (pending.empty())
        return;
    const QString text = QString::fromUtf8(pending.data(), qsizetype(pending.size()));
    pending.clear();
    try {
        Log::log(*ours, Log::message(text), {.domain = Log::Domain::recording});
    } catch (...) {
        // Nothing may unwind into FFmpeg's C frames.
    }
}

} // namespace

void install()
{
    static std::once_flag once;
    // Without FFmpeg's libraries nothing of it logs; the use that needs them says why it fails.
    std::call_once(once, [] {
        if (libraries::ffmpeg().open().empty())
            av_log_set_callback(ffmpegLogCallback);
    });
}

} // namespace murvane::FFmpegLog

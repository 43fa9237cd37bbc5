// How the Whisper engine reports a failure: one CommonError in the recognition domain.
#pragma once

#include <MurvaneLog/MurvaneError.h>

#include <source_location>

namespace murvane::whisper {

[[noreturn]] inline void fail(const QString &reason, std::source_location location = std::source_location::current())
{
    throw CommonError(Log::message(reason), {.domain = Log::Domain::recognition}, location);
}

} // namespace murvane::whisper

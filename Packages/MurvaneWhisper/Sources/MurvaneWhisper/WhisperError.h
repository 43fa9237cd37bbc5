// How the Whisper engine reports a failure: a CommonError in the recognition domain, typed when the
// model folder itself is at fault.
#pragma once

#include <MurvaneLog/MurvaneError.h>

#include <QString>

#include <source_location>

namespace murvane::whisper {

// A model folder that cannot load as it stands: a file missing, unreadable, truncated or malformed,
// or files that disagree with each other or with the variant's shape. Loading it again cannot
// succeed, so the model manager records the model as damaged; other failures (memory, a transient
// mapping error) leave its verdict alone.
class ModelDamagedError : public CommonError
{
public:
    using CommonError::CommonError;
};

[[noreturn]] inline void fail(const QString &reason, std::source_location location = std::source_location::current())
{
    throw CommonError(Log::message(reason), {.domain = Log::Domain::recognition}, location);
}

[[noreturn]] inline void failDamaged(const QString &reason,
                                     std::source_location location = std::source_location::current())
{
    throw ModelDamagedError(Log::message(reason), {.domain = Log::Domain::recognition}, location);
}

} // namespace murvane::whisper

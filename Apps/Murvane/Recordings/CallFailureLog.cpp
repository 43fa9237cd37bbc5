/*
 * Turns a failed backend call into a log entry. httpKind reduces the request to its loggable
 * address, method and numeric error code; logCallFailure wraps the call's error in a new one of
 * the api domain and sets the given kind on the event.
 */
#include "Murvane/Recordings/CallFailureLog.h"

#include "Murvane/Recordings/AuthorizedRecordingUploader.h"

namespace murvane::Recordings {

Log::Event::Kind httpKind(const URLRequest &request, const CommonError &error)
{
    using Method = Log::Event::Kind::HTTPMethod;
    // Upper-casing lets "post" match as well. A verb outside the four compared, an empty one
    // included, is reported as get.
    const QByteArray verb = request.httpMethod.toUpper();
    const Method method = verb == "POST" ? Method::post
            : verb == "PUT"              ? Method::put
            : verb == "PATCH"            ? Method::patch
            : verb == "DELETE"           ? Method::delete_
                                         : Method::get;
    // Presigned links carry their credentials in the query.
    return {Log::Event::Kind::Http{AuthorizedRecordingUploader::loggableURL(request.url), method,
                                   int(error.errorCode())}};
}

void logCallFailure(Log::Level level, const char *message, const CommonError &error,
                    const std::optional<Log::Event::Kind> &kind, Log::Submission submit,
                    const std::function<void(Log::Metadata &)> &metadata)
{
    CommonError wrapped(Log::message(message), {.domain = Log::Domain::api, .underlyingError = makeErrorPtr(error)});
    if (metadata) {
        // The call's own fields beside the wrapped error's.
        Log::Metadata extra = wrapped.metadata();
        // The callback edits a copy that already holds the wrapped error's metadata, so a key it
        // reuses replaces that value.
        metadata(extra);
        wrapped = CommonError(Log::message(message),
                              {.domain = Log::Domain::api, .underlyingError = makeErrorPtr(error), .metadata = extra});
    }
    Log::log(level, wrapped, submit, [kind](Log::Event &event) {
        if (kind)
            event.type = kind;
    });
}

} // namespace murvane::Recordings

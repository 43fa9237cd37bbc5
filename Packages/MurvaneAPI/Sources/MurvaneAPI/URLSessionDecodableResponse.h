// Turns the raw outcome of a task (body, HTTP response, transport error) into a decoded value or
// one CommonError of the api domain, and the task factories that do so on completion.
#pragma once

#include "MurvaneAPI/APIDecoder.h"
#include "MurvaneAPI/Network/URLSession.h"

namespace murvane {

namespace ResponseHandling {

// The error for an answer with an HTTP error status.
CommonError parseErrorResponse(int statusCode, const QByteArray &data);
CommonError commonError(const ServerError::ErrorObject &object, int statusCode);
CommonError classifyTransportError(const ErrorPtr &error);

// Either the body to decode, or the error that ends the call.
struct Route
{
    std::optional<QByteArray> body;
    std::optional<CommonError> error;
};
Route route(const TaskOutcome &outcome);

} // namespace ResponseHandling

template<typename T>
[[nodiscard]] Result<T> handleResponse(const TaskOutcome &outcome)
{
    ResponseHandling::Route route = ResponseHandling::route(outcome);
    if (route.error)
        return failure(std::move(*route.error));
    try {
        return decodeResponse<T>(*route.body);
    } catch (const CommonError &error) {
        return failure(error);
    }
}

template<typename T>
URLSessionTask *decodableDataTask(const URLSession &session, const URLRequest &request,
                                  std::function<void(Result<T>)> completion)
{
    return session.dataTask(request, [completion = std::move(completion)](TaskOutcome outcome) {
        completion(handleResponse<T>(outcome));
    });
}

template<typename T>
URLSessionTask *decodableUploadTask(const URLSession &session, const URLRequest &request, const QString &filePath,
                                    std::function<void(Result<T>)> completion)
{
    return session.uploadTask(request, filePath, [completion = std::move(completion)](TaskOutcome outcome) {
        completion(handleResponse<T>(outcome));
    });
}

} // namespace murvane

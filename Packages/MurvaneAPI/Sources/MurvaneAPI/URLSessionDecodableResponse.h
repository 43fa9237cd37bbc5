// Turns the raw outcome of a task (body, HTTP response, transport error) into a decoded value or
// one CommonError of the api domain, and the task factories that do so on completion.
#pragma once

#include "MurvaneAPI/APIDecoder.h"
#include "MurvaneAPI/Network/URLSession.h"

#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

namespace murvane {

namespace ResponseHandling {

// The error for an answer with an HTTP error status.
CommonError parseErrorResponse(int statusCode, const QByteArray &data);
CommonError commonError(const ServerError::ErrorObject &object, int statusCode);
CommonError classifyTransportError(const ErrorPtr &error);
// The error of a call whose answer could not be handled for another reason (no memory to read a long
// answer, an answer not modified): the call still ends, with this error.
CommonError unexpectedError(ErrorPtr underlying);

// Either the body to decode, or the error that ends the call.
struct Route
{
    std::optional<QByteArray> body;
    std::optional<CommonError> error;
};
Route route(const TaskOutcome &outcome);

// Runs `work` on the pool that decodes backend answers, then `then` on the main thread, after
// `work` has returned. A long answer (ten thousand recordings) is decoded without holding up the
// GUI thread. Answers are independent: two of them may finish decoding in either order.
void decodeOffMainThread(std::function<void()> work, std::function<void()> then);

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
    } catch (const std::bad_alloc &error) {
        return failure(ResponseHandling::unexpectedError(makeErrorPtr(error)));
    } catch (const std::exception &error) {
        return failure(ResponseHandling::unexpectedError(makeErrorPtr(std::runtime_error(error.what()))));
    }
}

// handleResponse on the decoding pool; the completion gets the result on the main thread.
template<typename T>
void handleResponseOffMainThread(TaskOutcome outcome, std::function<void(Result<T>)> completion)
{
    auto result = std::make_shared<std::optional<Result<T>>>();
    ResponseHandling::decodeOffMainThread(
            [result, outcome = std::move(outcome)] { result->emplace(handleResponse<T>(outcome)); },
            [result, completion = std::move(completion)] { completion(std::move(**result)); });
}

template<typename T>
URLSessionTask *decodableDataTask(const URLSession &session, const URLRequest &request,
                                  std::function<void(Result<T>)> completion)
{
    return session.dataTask(request, [completion = std::move(completion)](TaskOutcome outcome) mutable {
        handleResponseOffMainThread<T>(std::move(outcome), std::move(completion));
    });
}

template<typename T>
URLSessionTask *decodableUploadTask(const URLSession &session, const URLRequest &request, const QString &filePath,
                                    std::function<void(Result<T>)> completion)
{
    return session.uploadTask(request, filePath, [completion = std::move(completion)](TaskOutcome outcome) mutable {
        handleResponseOffMainThread<T>(std::move(outcome), std::move(completion));
    });
}

} // namespace murvane

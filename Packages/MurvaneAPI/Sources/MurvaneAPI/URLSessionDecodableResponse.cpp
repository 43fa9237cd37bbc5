// Response handling: transport errors, HTTP statuses, the error envelope and empty answers.
#include "MurvaneAPI/URLSessionDecodableResponse.h"

#include "MurvaneAPI/API.h"
#include "MurvaneExtensions/Graphemes.h"
#include "MurvaneExtensions/StringAdditions.h"
#include "MurvanePlatform/Clock/ThreadClock.h"

#include <QCoreApplication>
#include <QRunnable>
#include <QStringDecoder>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace murvane::ResponseHandling {

namespace {

void waitForDecodingPool();

// Never deleted: pending work must not meet a destroyed pool while the program ends. The
// application object waits for it as it goes (its post routines run while it still exists).
QThreadPool &decodingPool()
{
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setObjectName(QStringLiteral("murvane.api.decoding"));
        made->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
        return made;
    }();
    static const bool registered = [] {
        qAddPostRoutine(waitForDecodingPool);
        return true;
    }();
    Q_UNUSED(registered);
    return *pool;
}

void waitForDecodingPool()
{
    decodingPool().waitForDone();
}

} // namespace

void decodeOffMainThread(std::function<void()> work, std::function<void()> then)
{
    // What the decoding makes (an error's timestamp) is dated when the answer came, read here: the
    // clock installed now may be gone by the time a pooled thread gets to the work (a test's,
    // taken away as the test ends while its last answer still decodes).
    decodingPool().start(QRunnable::create([work = std::move(work), then = std::move(then),
                                            arrived = ClockReading(Clock::shared())]() mutable {
        try {
            const ThreadClock dated(arrived);
            work();
        } catch (const std::exception &) {
            // As on the GUI thread before: an exception ends the call without a report.
            return;
        }
        work = nullptr; // what the work held goes here, off the GUI thread
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        // What `then` holds (a caller's completion, the objects of a waiting coroutine) belongs to
        // the main thread: it is let go there, as it runs. The queued call itself may be released
        // last by this thread, once the main thread has run it, and would take them along here.
        QMetaObject::invokeMethod(
                app,
                [then = std::move(then)]() mutable {
                    const std::function<void()> run = std::exchange(then, nullptr);
                    try {
                        run();
                    } catch (const std::exception &) {
                        // Completions report through their own results; nothing may escape into the event loop.
                    }
                },
                Qt::QueuedConnection);
    }));
}

CommonError commonError(const ServerError::ErrorObject &object, int statusCode)
{
    QString reason = String::capitalizedSentence(object.error);
    if (reason.isEmpty())
        reason = QStringLiteral("Server returned HTTP %1").arg(statusCode);
    std::optional<Log::Message> recovery;
    if (object.message && !object.message->isEmpty())
        recovery = Log::Message(*object.message);
    return CommonError(
            Log::Message(reason),
            {.recoverySuggestion = recovery, .domain = Log::Domain::api, .underlyingError = makeErrorPtr(object)});
}

CommonError parseErrorResponse(int statusCode, const QByteArray &data)
{
    try {
        return commonError(json::decode<ServerError>(data).error, statusCode);
    } catch (const json::DecodingError &) {
    }
    try {
        return commonError(json::decode<ServerError::ErrorObject>(data), statusCode);
    } catch (const json::DecodingError &) {
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder(data);
    if (decoder.hasError())
        text.clear();
    // At most 200 characters as a reader counts them: never half an emoji.
    const QString trimmed = text.trimmed();
    // A redirect this request does not follow (a POST moved elsewhere) says nothing of its own.
    if (statusCode >= 300 && statusCode < 400 && trimmed.isEmpty())
        return CommonError(Log::Message(QStringLiteral("Connection Error: The server sent the request on to another "
                                                       "address, where it cannot be sent as it is (HTTP %1).")
                                                .arg(statusCode)),
                           {.recoverySuggestion = Log::Message(QStringLiteral(
                                    "The server's address may have changed, which it has to mend. Try again in a few "
                                    "minutes; if it keeps happening, contact support.")),
                            .domain = Log::Domain::api});
    return CommonError(Log::Message(QStringLiteral("Server returned HTTP %1: ").arg(statusCode)
                                    + trimmed.left(Graphemes::offsetAfter(trimmed, 200))),
                       {.domain = Log::Domain::api});
}

CommonError classifyTransportError(const ErrorPtr &error)
{
    if (const auto *encoding = dynamic_cast<const JsonEncodingError *>(error.get())) {
        // The request was never sent: its body could not be encoded.
        return CommonError("The request could not be prepared.",
                           {.recoverySuggestion = Log::Message(QStringLiteral("Invalid value in JSON path: ")
                                                               + encoding->codingPath().join(u'.')),
                            .domain = Log::Domain::api,
                            .underlyingError = error});
    }
    const PlatformError platform = asPlatformError(*error);
    if (platform.domain() == PlatformError::urlErrorDomain && platform.code() == PlatformError::urlErrorCancelled)
        return CommonError("Request cancelled", {.domain = Log::Domain::api, .underlyingError = error});
    if (platform.domain() == PlatformError::urlErrorDomain && platform.code() == URLError::httpTooManyRedirects)
        return CommonError(Log::Message(QStringLiteral("Connection Error: ") + platform.localizedDescription()),
                           {.recoverySuggestion = Log::Message(QStringLiteral(
                                    "The server is sending the request round in a circle, which it has to mend. Try "
                                    "again in a few minutes; if it keeps happening, contact support.")),
                            .domain = Log::Domain::api,
                            .underlyingError = error});
    return CommonError(Log::Message(QStringLiteral("Connection Error: ") + platform.localizedDescription()),
                       {.domain = Log::Domain::api, .underlyingError = error});
}

CommonError unexpectedError(ErrorPtr underlying)
{
    return CommonError("An unexpected error occurred during the API request.",
                       {.domain = Log::Domain::api, .underlyingError = std::move(underlying)});
}

Route route(const TaskOutcome &outcome)
{
    if (outcome.error)
        return {std::nullopt, classifyTransportError(outcome.error)};
    if (outcome.response && outcome.response->statusCode == 304)
        return {std::nullopt, unexpectedError(makeErrorPtr(NotModifiedError()))};
    if (outcome.data) {
        if (!outcome.response || (outcome.response->statusCode >= 200 && outcome.response->statusCode <= 299))
            return {outcome.data, std::nullopt};
        return {std::nullopt, parseErrorResponse(outcome.response->statusCode, *outcome.data)};
    }
    return {std::nullopt,
            CommonError("No data received from server and no error reported.", {.domain = Log::Domain::api})};
}

} // namespace murvane::ResponseHandling

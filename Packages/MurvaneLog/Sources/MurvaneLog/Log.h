// The logging entry points: every part of the system logs through these.
//
//   Log::info("Recording started");
//   Log::warning(Log::message("Chunk ", index, " failed: ", Log::redact(path)), {.domain = Log::Domain::recording});
//   throw Log::error(CommonError("Cannot build OAuth URL"), true);   // logs, then returns the error
//
#pragma once

#include "MurvaneLog/LogDomain.h"
#include "MurvaneLog/LogEvent.h"
#include "MurvaneLog/LogMessage.h"
#include "MurvaneLog/LogMetadata.h"
#include "MurvaneLog/LogSentry.h"
#include "MurvaneLog/LogSinkState.h"
#include "MurvaneLog/LogSystem.h"
#include "MurvaneLog/MurvaneError.h"

#include <concepts>
#include <functional>
#include <optional>
#include <source_location>
#include <type_traits>

namespace murvane::Log {

using Configure = std::function<void(Event &)>;

// What a message call may add besides the message; all optional.
struct Options
{
    std::optional<Domain> domain = std::nullopt;
    std::optional<Event::Kind> type = std::nullopt;
    Submission submit = false;
    Configure configure;
};

// A filtered call costs the check of the sinks and nothing else: its entry points are inlined into
// each call site, so that the options and the message's pieces are never built when no sink will
// see them.
#define MURVANE_LOG_FAST_PATH inline __attribute__((always_inline))

// Whether either sink has been set up; when neither has, a log call without a configure closure
// returns before building anything.
inline bool isAnySinkSetUp()
{
    return detail::g_systemLogReady.load(std::memory_order_acquire)
            || detail::g_errorReportReady.load(std::memory_order_acquire);
}

// Message form: builds the event, lets `configure` adjust it, then hands it to the system log (when
// its submitToSystemLogs is still set) and then to the error-report sink.
void log(Level level, Message message, Options options = {},
         std::source_location location = std::source_location::current());
// A plain literal is turned into a message only when some sink will see it.
void logLiteral(Level level, const char *literal, Options &&options, const std::source_location &location);
// A built-up message is built only when some sink will see it.
namespace detail {
// The part of a log call that runs once some sink will see it, out of line so that the check in
// front of it stays small enough to sit at every call site.
template<typename... Pieces>
[[gnu::noinline]] void logBuilt(Level level, MessageBuilder<Pieces...> &&message, Options &&options,
                                const std::source_location &location)
{
    log(level, std::move(message).build(), std::move(options), location);
}
// The one check in front of every call of a literal or a built-up message: the options are taken by
// reference so that a filtered call never moves them.
MURVANE_LOG_FAST_PATH void logIfSeen(Level level, const char *literal, Options &options,
                                     const std::source_location &location)
{
    if (options.configure || isAnySinkSetUp()) [[unlikely]]
        logLiteral(level, literal, std::move(options), location);
}
template<typename... Pieces>
MURVANE_LOG_FAST_PATH void logIfSeen(Level level, MessageBuilder<Pieces...> &message, Options &options,
                                     const std::source_location &location)
{
    if (options.configure || isAnySinkSetUp()) [[unlikely]]
        logBuilt(level, std::move(message), std::move(options), location);
}
} // namespace detail
MURVANE_LOG_FAST_PATH void log(Level level, const char *literal, Options options = {},
                               std::source_location location = std::source_location::current())
{
    detail::logIfSeen(level, literal, options, location);
}
template<typename... Pieces>
MURVANE_LOG_FAST_PATH void log(Level level, MessageBuilder<Pieces...> &&message, Options options = {},
                               std::source_location location = std::source_location::current())
{
    detail::logIfSeen(level, message, options, location);
}
template<typename... Pieces>
MURVANE_LOG_FAST_PATH void debug(MessageBuilder<Pieces...> &&message, Options options = {},
                              std::source_location location = std::source_location::current())
{
    detail::logIfSeen(Level::debug, message, options, location);
}
inline void debug(Message message, Options options = {},
                  std::source_location location = std::source_location::current())
{
    log(Level::debug, std::move(message), std::move(options), location);
}
MURVANE_LOG_FAST_PATH void debug(const char *literal, Options options = {},
                  std::source_location location = std::source_location::current())
{
    detail::logIfSeen(Level::debug, literal, options, location);
}
template<typename... Pieces>
MURVANE_LOG_FAST_PATH void info(MessageBuilder<Pieces...> &&message, Options options = {},
                              std::source_location location = std::source_location::current())
{
    detail::logIfSeen(Level::info, message, options, location);
}
inline void info(Message message, Options options = {}, std::source_location location = std::source_location::current())
{
    log(Level::info, std::move(message), std::move(options), location);
}
MURVANE_LOG_FAST_PATH void info(const char *literal, Options options = {},
                 std::source_location location = std::source_location::current())
{
    detail::logIfSeen(Level::info, literal, options, location);
}
template<typename... Pieces>
MURVANE_LOG_FAST_PATH void warning(MessageBuilder<Pieces...> &&message, Options options = {},
                              std::source_location location = std::source_location::current())
{
    detail::logIfSeen(Level::warning, message, options, location);
}
inline void warning(Message message, Options options = {},
                    std::source_location location = std::source_location::current())
{
    log(Level::warning, std::move(message), std::move(options), location);
}
MURVANE_LOG_FAST_PATH void warning(const char *literal, Options options = {},
                    std::source_location location = std::source_location::current())
{
    detail::logIfSeen(Level::warning, literal, options, location);
}
template<typename... Pieces>
MURVANE_LOG_FAST_PATH void error(MessageBuilder<Pieces...> &&message, Options options = {},
                              std::source_location location = std::source_location::current())
{
    detail::logIfSeen(Level::error, message, options, location);
}
inline void error(Message message, Options options = {},
                  std::source_location location = std::source_location::current())
{
    log(Level::error, std::move(message), std::move(options), location);
}
MURVANE_LOG_FAST_PATH void error(const char *literal, Options options = {},
                  std::source_location location = std::source_location::current())
{
    detail::logIfSeen(Level::error, literal, options, location);
}

// Message form with a configure closure whose result is the result of the call:
//   const bool raised = Log::info("Upload slow", {}, [&](Log::Event &event) { return adjust(event); });
// The closure runs before either sink sees the event, also when neither has been set up.
template<std::invocable<Event &> F>
std::invoke_result_t<F &, Event &> log(Level level, Message message, Options options, F &&configure,
                                       std::source_location location = std::source_location::current())
{
    using R = std::invoke_result_t<F &, Event &>;
    if constexpr (std::is_void_v<R>) {
        options.configure = [&configure](Event &event) { configure(event); };
        log(level, std::move(message), std::move(options), location);
    } else {
        std::optional<R> result;
        options.configure = [&](Event &event) { result.emplace(configure(event)); };
        log(level, std::move(message), std::move(options), location);
        return std::move(*result);
    }
}
template<std::invocable<Event &> F>
decltype(auto) debug(Message message, Options options, F &&configure,
                     std::source_location location = std::source_location::current())
{
    return log(Level::debug, std::move(message), std::move(options), std::forward<F>(configure), location);
}
template<std::invocable<Event &> F>
decltype(auto) info(Message message, Options options, F &&configure,
                    std::source_location location = std::source_location::current())
{
    return log(Level::info, std::move(message), std::move(options), std::forward<F>(configure), location);
}
template<std::invocable<Event &> F>
decltype(auto) warning(Message message, Options options, F &&configure,
                       std::source_location location = std::source_location::current())
{
    return log(Level::warning, std::move(message), std::move(options), std::forward<F>(configure), location);
}
template<std::invocable<Event &> F>
decltype(auto) error(Message message, Options options, F &&configure,
                     std::source_location location = std::source_location::current())
{
    return log(Level::error, std::move(message), std::move(options), std::forward<F>(configure), location);
}

// Error form: logs the error at the level and returns it unchanged, so a call site can log and
// throw (or return) in one expression.
void logError(Level level, const MurvaneError &error, const Submission &submit, const Configure &configure);

template<typename E>
    requires std::derived_from<E, MurvaneError> E log(Level level, E error, Submission submit = false,
                                                      const Configure &configure = {})
    {
        logError(level, error, submit, configure);
        return error;
    }
template<typename E>
    requires std::derived_from<E, MurvaneError> E debug(E error, Submission submit = false,
                                                        const Configure &configure = {})
    {
        return log(Level::debug, std::move(error), submit, configure);
    }
template<typename E>
    requires std::derived_from<E, MurvaneError> E info(E error, Submission submit = false,
                                                       const Configure &configure = {})
    {
        return log(Level::info, std::move(error), submit, configure);
    }
template<typename E>
    requires std::derived_from<E, MurvaneError> E warning(E error, Submission submit = false,
                                                          const Configure &configure = {})
    {
        return log(Level::warning, std::move(error), submit, configure);
    }
template<typename E>
    requires std::derived_from<E, MurvaneError> E error(E error, Submission submit = false,
                                                        const Configure &configure = {})
    {
        return log(Level::error, std::move(error), submit, configure);
    }

// The two sinks. Each drops every event until it has been set up.
void submitToSystemLogs(const Event &event);
void submitToSentry(const Event &event, const MurvaneError *error);

namespace testing {
// Puts a sink back into its state before set-up (tests only).
void resetSystemLog();
void resetErrorReporting();
} // namespace testing

} // namespace murvane::Log

// Building log events from messages and errors.
#include "MurvaneLog/LogEvent.h"

#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/Clock/Clock.h"

namespace murvane::Log {

Submission Submission::withIds(const QStringList &ids)
{
    QStringList unique;
    unique.reserve(ids.size());
    for (const QString &id : ids) {
        if (!id.isEmpty() && !unique.contains(id))
            unique.append(id);
    }
    Submission submission(true);
    submission.m_ids = std::move(unique);
    return submission;
}

Event::Event(Message message, Level level, std::optional<Domain> domain, const Submission &submit,
             std::optional<Kind> type, SourceCodeLocation location)
    : source(Source::messsage)
    , level(level)
    , type(std::move(type))
    , message(std::move(message))
    , domain(domain ? *domain : location.moduleDomain().value_or(Domain::unknown))
    , fingerprint(submit.fingerprint())
    , timestamp(Clock::shared().now())
    , location(location)
    , submitToServer(submit.submits())
{
}

Event::Event(const MurvaneError &error, Level level, const Submission &submit)
    : source(Source::error)
    , level(level)
    , message(error.failureReason())
    , domain(error.domain())
    , fingerprint(submit.fingerprint())
    , timestamp(error.timestamp())
    , location(error.location())
    , attachments(error.allAttachments())
    , metadata(error.metadata())
    , submitToServer(submit.submits())
{
}

QString Event::Kind::breadcrumbType() const
{
    switch (value.index()) {
    case 0: return QStringLiteral("navigation");
    case 1: return QStringLiteral("http");
    case 2: return QStringLiteral("ui");
    default: return QStringLiteral("query");
    }
}

Metadata Event::Kind::metadata() const
{
    Metadata result;
    if (const auto *navigation = std::get_if<Navigation>(&value)) {
        if (navigation->from.rawValue)
            result.set(QStringLiteral("from"), *navigation->from.rawValue);
        if (navigation->to.rawValue)
            result.set(QStringLiteral("to"), *navigation->to.rawValue);
    } else if (const auto *http = std::get_if<Http>(&value)) {
        result.set(QStringLiteral("url"), http->url);
        result.set(QStringLiteral("method"), rawValue(http->method));
        if (http->statusCode)
            result.set(QStringLiteral("status_code"), *http->statusCode);
    }
    return result;
}

} // namespace murvane::Log

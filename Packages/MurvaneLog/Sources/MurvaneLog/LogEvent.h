// One log record, as both sinks receive it.
#pragma once

#include "MurvaneLog/LogAttachment.h"
#include "MurvaneLog/LogDomain.h"
#include "MurvaneLog/LogMessage.h"
#include "MurvaneLog/LogMetadata.h"
#include "MurvanePlatform/Json/EnumTable.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>

#include <initializer_list>
#include <optional>
#include <variant>

namespace murvane {
class MurvaneError;
}

namespace murvane::Log {

// Whether an event becomes an error report, and its fingerprint.
//   Log::Submission(false)               breadcrumb only
//   Log::Submission(true)                report, no fingerprint
//   Log::Submission{"upload", "chunk"}   report grouped by these ids
class Submission
{
public:
    Submission(bool submit = false)
        : m_ids(submit ? std::optional<QStringList>(QStringList()) : std::nullopt)
    {
    }
    // Empty ids are left out and repeated ones kept at their first place only.
    Submission(std::initializer_list<QString> ids)
        : Submission(withIds(QStringList(ids)))
    {
    }
    static Submission withIds(const QStringList &ids);

    bool submits() const { return m_ids.has_value(); }
    QStringList fingerprint() const { return m_ids.value_or(QStringList()); }
    const std::optional<QStringList> &ids() const { return m_ids; }

private:
    std::optional<QStringList> m_ids;
};

class Event
{
public:
    enum class Source { error, messsage };

    struct Kind
    {
        struct NavigationPoint
        {
            std::optional<QString> rawValue;
            NavigationPoint() = default;
            NavigationPoint(const char *text)
                : rawValue(QString::fromUtf8(text))
            {
            }
            NavigationPoint(const QString &text)
                : rawValue(text.isEmpty() ? std::nullopt : std::optional(text))
            {
            }
            NavigationPoint(std::nullptr_t) {}
            friend bool operator==(const NavigationPoint &, const NavigationPoint &) = default;
        };
        enum class HTTPMethod { get, post, put, patch, delete_ };
        struct Navigation
        {
            NavigationPoint from;
            NavigationPoint to;
            friend bool operator==(const Navigation &, const Navigation &) = default;
        };
        struct Http
        {
            QUrl url;
            HTTPMethod method = HTTPMethod::get;
            std::optional<int> statusCode;
            friend bool operator==(const Http &, const Http &) = default;
        };
        struct UserInteraction
        {
            friend bool operator==(const UserInteraction &, const UserInteraction &) = default;
        };
        struct Query
        {
            friend bool operator==(const Query &, const Query &) = default;
        };

        std::variant<Navigation, Http, UserInteraction, Query> value;
        friend bool operator==(const Kind &, const Kind &) = default;

        // The breadcrumb type of the kind ("navigation", "http", "ui", "query").
        QString breadcrumbType() const;
        // "from"/"to" for navigation; "url", "method", "status_code" for http.
        Metadata metadata() const;
    };

    // Message event: domain derived from the location's file when not given.
    Event(Message message, Level level, std::optional<Domain> domain, const Submission &submit,
          std::optional<Kind> type, SourceCodeLocation location);
    // Error event: reason, domain, time, location, chain attachments and metadata of the error.
    Event(const MurvaneError &error, Level level, const Submission &submit);

    Source source;
    Level level;
    std::optional<Kind> type;
    Message message;
    Domain domain;
    QStringList fingerprint;
    QDateTime timestamp;
    SourceCodeLocation location;
    QList<AttachmentPtr> attachments;
    Metadata metadata;
    bool submitToServer = false;
    bool submitToSystemLogs = true;
};

} // namespace murvane::Log

namespace murvane {
MURVANE_ENUM_TABLE(Log::Event::Kind::HTTPMethod, {Log::Event::Kind::HTTPMethod::get, "GET"},
                   {Log::Event::Kind::HTTPMethod::post, "POST"}, {Log::Event::Kind::HTTPMethod::put, "PUT"},
                   {Log::Event::Kind::HTTPMethod::patch, "PATCH"}, {Log::Event::Kind::HTTPMethod::delete_, "DELETE"})
} // namespace murvane

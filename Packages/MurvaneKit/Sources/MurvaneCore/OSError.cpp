// Operating-system status errors.
#include "MurvaneCore/OSError.h"

#include "MurvanePlatform/Clock/Clock.h"

#include <cstring>

namespace murvane {

// Describes a failed system call by its numeric status and a reason. The constructor fills the
// domain in its body, because the fallback is taken from a temporary CommonError that needs the
// location already set. statusText turns the status into text, helpAnchor wraps that text, and
// metadata builds on the standard entries that include it.
OSError::OSError(qint32 status, Log::Message failureReason, Options options, std::source_location location)
    : m_location(Log::SourceCodeLocation::from(location))
    , m_timestamp(options.timestamp.value_or(Clock::shared().now()))
    , m_status(status)
    , m_failureReason(std::move(failureReason))
    , m_recoverySuggestion(std::move(options.recoverySuggestion))
    , m_underlyingError(std::move(options.underlyingError))
{
    // The domain derives from the file like every other error's.
    m_domain = options.domain.value_or(CommonError(Log::Message(""), {}, m_location).domain());
}

std::optional<QString> OSError::statusText(qint32 status)
{
    switch (status) {
    case itemNotFound: return QStringLiteral("The item was not found in the credential store.");
    case authorizationFailed: return QStringLiteral("The credential store refused the authorisation.");
    case userCanceled: return QStringLiteral("The user cancelled the operation.");
    default: break;
    }
    // Zero and negative statuses outside the cases above have no text: -1 gives nothing, while
    // -128 has already returned.
    if (status <= 0)
        return std::nullopt;
    // The text is copied into a QString at once, as a later strerror call may overwrite its
    // buffer.
    const QString text = QString::fromLocal8Bit(std::strerror(status));
    // An unrecognised number can yield a placeholder such as "Unknown error 9999", which is
    // treated as no text.
    if (text.isEmpty() || text.startsWith(QStringLiteral("Unknown error")))
        return std::nullopt;
    return text;
}

std::optional<Log::Message> OSError::helpAnchor() const
{
    const auto text = statusText(m_status);
    if (!text || text->isEmpty())
        return std::nullopt;
    return Log::Message(*text);
}

Log::Metadata OSError::metadata() const
{
    // The standard layout, with the status after the recovery entry and before the underlying error.
    const CommonError standard(m_failureReason,
                               {.helpAnchor = helpAnchor(), .recoverySuggestion = m_recoverySuggestion, .domain = m_domain,
                                .underlyingError = m_underlyingError, .timestamp = m_timestamp},
                               m_location);
    Log::Metadata metadata = standard.metadata();
    std::optional<Log::MetadataValue> underlying;
    if (const Log::MetadataValue *value = metadata.value(QStringLiteral("Underlying"))) {
        // Copied by value before the entry is removed, so the pointer is not needed afterwards.
        underlying = *value;
        metadata.remove(QStringLiteral("Underlying"));
    }
    metadata.set(QStringLiteral("Status code"), qint64(m_status));
    // Set again only if it was there, so an error without an underlying one gains no empty entry.
    if (underlying)
        metadata.set(QStringLiteral("Underlying"), *underlying);
    return metadata;
}

} // namespace murvane

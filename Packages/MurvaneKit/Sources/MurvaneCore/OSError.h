// The error of an operating-system call that failed with a numeric status; the system's text for
// the status travels as the help anchor and the status as "Status code" in the metadata.
#pragma once

#include "MurvaneLog/MurvaneError.h"

namespace murvane {

class OSError : public MurvaneError
{
public:
    struct Options
    {
        std::optional<Log::Message> recoverySuggestion;
        std::optional<Log::Domain> domain;
        ErrorPtr underlyingError;
        std::optional<QDateTime> timestamp;
    };

    // Statuses of the credential store that callers recognise.
    static constexpr qint32 itemNotFound = -25300;
    static constexpr qint32 authorizationFailed = -25293;
    static constexpr qint32 userCanceled = -128;

    OSError(qint32 status, Log::Message failureReason, Options options = {},
            std::source_location location = std::source_location::current());

    qint32 status() const { return m_status; }

    Log::Domain domain() const override { return m_domain; }
    Log::SourceCodeLocation location() const override { return m_location; }
    QDateTime timestamp() const override { return m_timestamp; }
    Log::Message failureReason() const override { return m_failureReason; }
    // The system's text for the status, asked anew each time.
    std::optional<Log::Message> helpAnchor() const override;
    std::optional<Log::Message> recoverySuggestion() const override { return m_recoverySuggestion; }
    ErrorPtr underlyingError() const override { return m_underlyingError; }
    QList<Log::AttachmentPtr> attachments() const override { return {}; }
    Log::Metadata metadata() const override;

    // The text for a status: the C library's for errno values, ours for the credential store's.
    static std::optional<QString> statusText(qint32 status);

private:
    Log::Domain m_domain;
    Log::SourceCodeLocation m_location;
    QDateTime m_timestamp;
    qint32 m_status;
    Log::Message m_failureReason;
    std::optional<Log::Message> m_recoverySuggestion;
    ErrorPtr m_underlyingError;
};

} // namespace murvane

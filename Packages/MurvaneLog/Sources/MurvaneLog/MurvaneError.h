// The error values of the whole system: the MurvaneError interface, CommonError, AnyError,
// Log::Error, platform errors and the walk along an error's chain of underlying errors.
#pragma once

#include "MurvaneLog/LogAttachment.h"
#include "MurvaneLog/LogDomain.h"
#include "MurvaneLog/LogMessage.h"
#include "MurvaneLog/LogMetadata.h"

#include <QDateTime>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <typeinfo>

namespace murvane {

// Any error of the system or of a library, shared so that chains are cheap to copy.
using ErrorPtr = std::shared_ptr<const std::exception>;

// The error domain every system error bridges to.
inline constexpr const char *kErrorDomain = "murvane.ai.macos";

// A platform or library error that is not one of ours: a domain text, a code, user information and
// its own underlying errors. Every non-system error is viewed as one of these.
class PlatformError : public std::exception
{
public:
    PlatformError(QString domain, qint64 code, QVariantMap userInfo = {}, QList<ErrorPtr> underlyingErrors = {});

    const QString &domain() const { return m_domain; }
    qint64 code() const { return m_code; }
    const QVariantMap &userInfo() const { return m_userInfo; }
    const QList<ErrorPtr> &underlyingErrors() const { return m_underlyingErrors; }
    QString localizedDescription() const;
    // For the bridged view of a system error: that error's own metadata (masks included), which
    // describes it in place of the plain texts of the user information.
    const Log::Metadata *bridgedMetadata() const { return m_bridgedMetadata.get(); }
    const char *what() const noexcept override { return m_what.constData(); }

    // The URL-loading error domain and its "cancelled" code.
    static inline const QString urlErrorDomain = QStringLiteral("NSURLErrorDomain");
    static constexpr qint64 urlErrorCancelled = -999;

private:
    QString m_domain;
    qint64 m_code;
    QVariantMap m_userInfo;
    QList<ErrorPtr> m_underlyingErrors;
    std::shared_ptr<const Log::Metadata> m_bridgedMetadata;
    QByteArray m_what;
    friend class MurvaneError;
};

// A task was cancelled.
class CancellationError : public std::exception
{
public:
    const char *what() const noexcept override { return "The operation was cancelled."; }
};

class LazyMurvaneErrorChain;

class MurvaneError : public std::exception, public Log::LogMetadataGenerator
{
public:
    virtual Log::Domain domain() const = 0;
    virtual Log::SourceCodeLocation location() const = 0;
    virtual QDateTime timestamp() const = 0;
    virtual Log::Message failureReason() const = 0;
    virtual std::optional<Log::Message> helpAnchor() const = 0;
    virtual std::optional<Log::Message> recoverySuggestion() const = 0;
    virtual ErrorPtr underlyingError() const = 0;
    virtual QList<Log::AttachmentPtr> attachments() const = 0;

    // Defaults that implementations may replace.
    virtual QString fullDescription() const;
    virtual qint64 errorCode() const;
    virtual QVariantMap errorUserInfo() const;
    virtual QString debugDescription() const;

    // std::exception: the plain failure reason.
    const char *what() const noexcept override;

    LazyMurvaneErrorChain errorChain() const;
    // The first error below this one (never this one) that passes the test; a throwing test ends
    // the search with its exception.
    ErrorPtr firstUnderlyingError(const std::function<bool(const std::exception &)> &test) const;
    template<typename T>
    std::shared_ptr<const T> underlyingErrorOfType() const;
    // This error's attachments, then those of the system errors below it.
    QList<Log::AttachmentPtr> allAttachments() const;
    // The bridged platform view of this error.
    PlatformError toPlatformError() const;
    // The standard metadata: "Reason", "Domain", "Time", "Code location", "Help", "Recovery", the
    // entries `adding` sets, then "Underlying".
    Log::Metadata defaultMetadata(const std::function<void(Log::Metadata &)> &adding = {}) const;

protected:
    // For implementations whose failure reason changes: what() makes its text again.
    void failureReasonChanged()
    {
        std::lock_guard lock(m_what.mutex);
        m_what.made = false;
    }

private:
    // The text what() answers, made on its first call. Errors are shared between threads, so it is
    // made once under a lock and then never replaced: a pointer one caller holds stays valid for
    // the error's life. A copy makes its own.
    struct WhatText
    {
        std::mutex mutex;
        QByteArray text;
        bool made = false;
        WhatText() = default;
        WhatText(const WhatText &) {}
        WhatText &operator=(const WhatText &)
        {
            std::lock_guard lock(mutex);
            made = false;
            return *this;
        }
    };
    mutable WhatText m_what;
};

// User-information keys of platform errors.
namespace ErrorKey {
inline const QString localizedDescription = QStringLiteral("NSLocalizedDescription");
inline const QString debugDescription = QStringLiteral("NSDebugDescription");
inline const QString localizedFailure = QStringLiteral("NSLocalizedFailure");
inline const QString localizedFailureReason = QStringLiteral("NSLocalizedFailureReason");
inline const QString helpAnchor = QStringLiteral("NSHelpAnchor");
inline const QString localizedRecoverySuggestion = QStringLiteral("NSLocalizedRecoverySuggestion");
inline const QString underlyingError = QStringLiteral("NSUnderlyingError"); // holds an ErrorPtr
inline const QString multipleUnderlyingErrors = QStringLiteral("NSMultipleUnderlyingErrorsKey"); // QList<ErrorPtr>
inline const QString filePath = QStringLiteral("NSFilePath");
inline const QString sourceFilePath = QStringLiteral("NSSourceFilePathErrorKey");
inline const QString destinationFilePath = QStringLiteral("NSDestinationFilePath");
inline const QString url = QStringLiteral("NSURL");
inline const QString stringEncoding = QStringLiteral("NSStringEncoding");
} // namespace ErrorKey

namespace Log {
// The metadata of any error: its own when it describes itself, else that of its platform view.
Metadata metadataOfError(const std::exception &error);
// The metadata of a platform error: "Domain" ("<domain> <code>"), "Reason", "Help", "Recovery",
// then the remaining user information under its own keys.
Metadata metadataForPlatformError(const PlatformError &error);
} // namespace Log

// Whether an error (of any kind) is a cancellation.
bool isCancellation(const std::exception &error);
bool isCancellation(const ErrorPtr &error);
// The platform view of any error: itself when it is one, the bridged form of a system error, and
// a generic form for other exceptions.
PlatformError asPlatformError(const std::exception &error);

// The readable name of a type as written in code ("std::runtime_error"), for errors that name what
// was thrown.
QString readableTypeName(const std::type_info &type);

class CommonError : public MurvaneError
{
public:
    struct Options
    {
        std::optional<Log::Message> helpAnchor;
        std::optional<Log::Message> recoverySuggestion;
        std::optional<Log::Domain> domain;
        ErrorPtr underlyingError;
        QList<Log::AttachmentPtr> attachments;
        std::optional<Log::Metadata> metadata;
        std::optional<QDateTime> timestamp;
    };

    // throw CommonError("Cannot build OAuth URL", {.domain = Log::Domain::auth});
    CommonError(Log::Message failureReason, Options options = {},
                std::source_location location = std::source_location::current());
    CommonError(Log::Message failureReason, Options options, Log::SourceCodeLocation location);

    Log::Domain domain() const override;
    Log::SourceCodeLocation location() const override;
    QDateTime timestamp() const override;
    Log::Message failureReason() const override;
    std::optional<Log::Message> helpAnchor() const override;
    std::optional<Log::Message> recoverySuggestion() const override;
    ErrorPtr underlyingError() const override;
    QList<Log::AttachmentPtr> attachments() const override;
    // The stored metadata when given at creation, else the generated one.
    Log::Metadata metadata() const override;

    // Setters copy the shared storage first when another copy holds it.
    void setDomain(Log::Domain domain);
    void setLocation(const Log::SourceCodeLocation &location);
    void setTimestamp(const QDateTime &timestamp);
    void setFailureReason(Log::Message reason);
    void setHelpAnchor(std::optional<Log::Message> anchor);
    void setRecoverySuggestion(std::optional<Log::Message> suggestion);
    void setUnderlyingError(ErrorPtr error);
    void setAttachments(QList<Log::AttachmentPtr> attachments);

    // The HTTP status code that the API layer wrote into a reason ("Server returned HTTP 503"),
    // searched along the chain.
    std::optional<int> httpStatusCode() const;

private:
    // The tests see whether two errors share their storage (copy-on-write).
    friend struct CommonErrorTestPeer;
    struct Storage;
    Storage &mutableStorage();
    std::shared_ptr<Storage> m_storage;
};

// Holds any system error in one concrete type.
class AnyError : public MurvaneError
{
public:
    template<typename E>
        requires std::derived_from<E, MurvaneError> AnyError(E error)
            : m_error(std::make_shared<E>(std::move(error)))
        {
        }
        explicit AnyError(std::shared_ptr<const MurvaneError> error)
            : m_error(std::move(error))
        {
        }

        const MurvaneError &typeErasedError() const
        {
            return *m_error;
        }

        Log::Domain domain() const override
        {
            return m_error->domain();
        }
        Log::SourceCodeLocation location() const override
        {
            return m_error->location();
        }
        QDateTime timestamp() const override
        {
            return m_error->timestamp();
        }
        Log::Message failureReason() const override
        {
            return m_error->failureReason();
        }
        std::optional<Log::Message> helpAnchor() const override
        {
            return m_error->helpAnchor();
        }
        std::optional<Log::Message> recoverySuggestion() const override
        {
            return m_error->recoverySuggestion();
        }
        ErrorPtr underlyingError() const override
        {
            return m_error->underlyingError();
        }
        QList<Log::AttachmentPtr> attachments() const override
        {
            return m_error->attachments();
        }
        Log::Metadata metadata() const override
        {
            return m_error->metadata();
        }

    private:
        std::shared_ptr<const MurvaneError> m_error;
};

namespace Log {
// The logging layer's own error; its domain is always `logger`.
class Error : public MurvaneError
{
public:
    struct Options
    {
        std::optional<Message> helpAnchor;
        std::optional<Message> recoverySuggestion;
        ErrorPtr underlyingError;
        QList<AttachmentPtr> attachments;
        std::optional<QDateTime> timestamp;
    };
    Error(Message failureReason, Options options = {}, std::source_location location = std::source_location::current());

    Domain domain() const override { return Domain::logger; }
    SourceCodeLocation location() const override { return m_location; }
    QDateTime timestamp() const override { return m_timestamp; }
    Message failureReason() const override { return m_failureReason; }
    std::optional<Message> helpAnchor() const override { return m_helpAnchor; }
    std::optional<Message> recoverySuggestion() const override { return m_recoverySuggestion; }
    ErrorPtr underlyingError() const override { return m_underlyingError; }
    QList<AttachmentPtr> attachments() const override { return m_attachments; }
    Metadata metadata() const override;

private:
    SourceCodeLocation m_location;
    QDateTime m_timestamp;
    Message m_failureReason;
    std::optional<Message> m_helpAnchor;
    std::optional<Message> m_recoverySuggestion;
    ErrorPtr m_underlyingError;
    QList<AttachmentPtr> m_attachments;
};
} // namespace Log

// The chain of an error: the error itself, then each underlying error (a platform error continues
// with the first of its underlying errors only), walked lazily as a range:
//     for (const ErrorPtr &error : chain) ...
class LazyMurvaneErrorChain
{
public:
    class Iterator
    {
    public:
        using value_type = ErrorPtr;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        explicit Iterator(ErrorPtr error)
            : m_error(std::move(error))
        {
        }
        const ErrorPtr &operator*() const { return m_error; }
        // On to the underlying error; past the last one the iterator equals end().
        Iterator &operator++();
        friend bool operator==(const Iterator &a, const Iterator &b) { return a.m_error == b.m_error; }

    private:
        ErrorPtr m_error;
    };

    explicit LazyMurvaneErrorChain(ErrorPtr top)
        : m_top(std::move(top))
    {
    }
    Iterator begin() const { return Iterator(m_top); }
    Iterator end() const { return Iterator(); }
    ErrorPtr first() const { return m_top; }
    ErrorPtr last() const;
    QList<ErrorPtr> toList() const;

private:
    ErrorPtr m_top;
};

// Wraps a copy of an error value as a shared error pointer.
template<typename E>
    requires std::derived_from<E, std::exception> ErrorPtr makeErrorPtr(E error)
    {
        return std::make_shared<E>(std::move(error));
    }

template<typename T>
std::shared_ptr<const T> MurvaneError::underlyingErrorOfType() const
{
    ErrorPtr found
            = firstUnderlyingError([](const std::exception &e) { return dynamic_cast<const T *>(&e) != nullptr; });
    return std::dynamic_pointer_cast<const T>(found);
}

} // namespace murvane

// The error model: descriptions, bridging, generated metadata and chain walks.
#include "MurvaneError.h"

#include "MurvanePlatform/Clock/Clock.h"

namespace murvane {

// ---- PlatformError -------------------------------------------------------------------------------

PlatformError::PlatformError(QString domain, qint64 code, QVariantMap userInfo, QList<ErrorPtr> underlyingErrors)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_userInfo(std::move(userInfo))
    , m_underlyingErrors(std::move(underlyingErrors))
{
    m_what = localizedDescription().toUtf8();
}

QString PlatformError::localizedDescription() const
{
    const QString description = m_userInfo.value(QStringLiteral("NSLocalizedDescription")).toString();
    if (!description.isEmpty())
        return description;
    return QStringLiteral("The operation couldn't be completed. (%1 error %2.)").arg(m_domain).arg(m_code);
}

PlatformError asPlatformError(const std::exception &error)
{
    if (const auto *platform = dynamic_cast<const PlatformError *>(&error))
        return *platform;
    if (const auto *system = dynamic_cast<const MurvaneError *>(&error))
        return system->toPlatformError();
    if (dynamic_cast<const CancellationError *>(&error))
        return PlatformError(QStringLiteral("murvane.task"), 0, {{QStringLiteral("NSLocalizedDescription"), QString::fromUtf8(error.what())}});
    return PlatformError(QStringLiteral("std"), 0, {{QStringLiteral("NSLocalizedDescription"), QString::fromUtf8(error.what())}});
}

bool isCancellation(const std::exception &error)
{
    if (dynamic_cast<const CancellationError *>(&error))
        return true;
    const PlatformError bridged = asPlatformError(error);
    if (bridged.domain() == PlatformError::urlErrorDomain && bridged.code() == PlatformError::urlErrorCancelled)
        return true;
    if (const auto *system = dynamic_cast<const MurvaneError *>(&error)) {
        if (ErrorPtr underlying = system->underlyingError())
            return isCancellation(*underlying);
    }
    return false;
}

bool isCancellation(const ErrorPtr &error)
{
    return error && isCancellation(*error);
}

// ---- MurvaneError defaults ---------------------------------------------------------------------

QString MurvaneError::fullDescription() const
{
    QString text = failureReason().plainText();
    for (const auto &part : {helpAnchor(), recoverySuggestion()}) {
        if (!part)
            continue;
        if (!text.isEmpty() && !text.endsWith(u'.'))
            text += QStringLiteral(". ");
        text += part->plainText();
    }
    return text;
}

qint64 MurvaneError::errorCode() const
{
    return Log::errorCode(domain());
}

QVariantMap MurvaneError::errorUserInfo() const
{
    QVariantMap info;
    info.insert(QStringLiteral("NSLocalizedDescription"), fullDescription());
    info.insert(QStringLiteral("NSDebugDescription"), debugDescription());
    if (auto anchor = helpAnchor())
        info.insert(QStringLiteral("NSHelpAnchor"), anchor->plainText());
    if (auto suggestion = recoverySuggestion())
        info.insert(QStringLiteral("NSLocalizedRecoverySuggestion"), suggestion->plainText());
    if (ErrorPtr underlying = underlyingError())
        info.insert(QStringLiteral("NSUnderlyingError"), QVariant::fromValue(asPlatformError(*underlying).localizedDescription()));
    return info;
}

QString MurvaneError::debugDescription() const
{
    QString text = QStringLiteral("🔴 [") + Log::caseName(domain()) + QStringLiteral("] ") + failureReason().plainText();
    Log::Metadata rest = metadata();
    rest.remove(QStringLiteral("Reason"));
    rest.remove(QStringLiteral("Domain"));
    const QString details = rest.text(2, false);
    if (!details.isEmpty())
        text += u'\n' + details;
    return text;
}

const char *MurvaneError::what() const noexcept
{
    try {
        m_what = failureReason().plainText().toUtf8();
        return m_what.constData();
    } catch (...) {
        return "error";
    }
}

PlatformError MurvaneError::toPlatformError() const
{
    QList<ErrorPtr> underlying;
    if (ErrorPtr error = underlyingError())
        underlying.append(error);
    return PlatformError(QString::fromLatin1(kErrorDomain), errorCode(), errorUserInfo(), underlying);
}

LazyMurvaneErrorChain MurvaneError::errorChain() const
{
    // The chain holds shared pointers; the top is a non-owning alias of this error.
    return LazyMurvaneErrorChain(ErrorPtr(ErrorPtr(), this));
}

namespace {
ErrorPtr searchUnderlying(const ErrorPtr &error, const std::function<bool(const std::exception &)> &test)
{
    if (!error)
        return nullptr;
    if (test(*error))
        return error;
    if (const auto *system = dynamic_cast<const MurvaneError *>(error.get()))
        return searchUnderlying(system->underlyingError(), test);
    const QList<ErrorPtr> children = asPlatformError(*error).underlyingErrors();
    for (const ErrorPtr &child : children) {
        if (ErrorPtr found = searchUnderlying(child, test))
            return found;
    }
    return nullptr;
}
} // namespace

ErrorPtr MurvaneError::firstUnderlyingError(const std::function<bool(const std::exception &)> &test) const
{
    return searchUnderlying(underlyingError(), test);
}

QList<Log::AttachmentPtr> MurvaneError::allAttachments() const
{
    QList<Log::AttachmentPtr> result = attachments();
    const ErrorPtr underlying = underlyingError();
    if (!underlying)
        return result;
    if (const auto *system = dynamic_cast<const MurvaneError *>(underlying.get())) {
        result.append(system->allAttachments());
        return result;
    }
    const QList<ErrorPtr> children = asPlatformError(*underlying).underlyingErrors();
    for (const ErrorPtr &child : children) {
        if (const auto *system = dynamic_cast<const MurvaneError *>(child.get()))
            result.append(system->allAttachments());
    }
    return result;
}

// ---- Generated metadata --------------------------------------------------------------------------

namespace {
Log::Metadata platformMetadata(const PlatformError &error)
{
    Log::Metadata metadata;
    metadata.set(QStringLiteral("Domain"), error.domain());
    metadata.set(QStringLiteral("Code"), error.code());
    for (auto it = error.userInfo().cbegin(); it != error.userInfo().cend(); ++it)
        metadata.set(it.key(), it.value().toString());
    return metadata;
}

Log::Metadata generatedMetadata(const MurvaneError &error, const QString &domainName)
{
    Log::Metadata metadata;
    metadata.set(QStringLiteral("Reason"), error.failureReason());
    metadata.set(QStringLiteral("Domain"), domainName);
    metadata.set(QStringLiteral("Time"), error.timestamp());
    metadata.set(QStringLiteral("Code location"), error.location().text());
    if (auto anchor = error.helpAnchor())
        metadata.set(QStringLiteral("Help"), *anchor);
    if (auto suggestion = error.recoverySuggestion())
        metadata.set(QStringLiteral("Recovery"), *suggestion);
    if (ErrorPtr underlying = error.underlyingError()) {
        if (const auto *generator = dynamic_cast<const Log::LogMetadataGenerator *>(underlying.get()))
            metadata.set(QStringLiteral("Underlying"), generator->metadata());
        else
            metadata.set(QStringLiteral("Underlying"), platformMetadata(asPlatformError(*underlying)));
    }
    return metadata;
}
} // namespace

// ---- CommonError ---------------------------------------------------------------------------------

struct CommonError::Storage
{
    Log::Domain domain = Log::Domain::unknown;
    Log::SourceCodeLocation location;
    QDateTime timestamp;
    Log::Message failureReason;
    std::optional<Log::Message> helpAnchor;
    std::optional<Log::Message> recoverySuggestion;
    ErrorPtr underlyingError;
    QList<Log::AttachmentPtr> attachments;
    std::optional<Log::Metadata> metadata;
};

CommonError::CommonError(Log::Message failureReason, Options options, std::source_location location)
    : CommonError(std::move(failureReason), std::move(options), Log::SourceCodeLocation::from(location))
{
}

CommonError::CommonError(Log::Message failureReason, Options options, Log::SourceCodeLocation location)
    : m_storage(std::make_shared<Storage>())
{
    Storage &s = *m_storage;
    s.domain = options.domain ? *options.domain : Log::domainForFileID(location.file()).value_or(Log::Domain::unknown);
    s.location = location;
    s.timestamp = options.timestamp ? *options.timestamp : Clock::shared().now();
    s.failureReason = std::move(failureReason);
    s.helpAnchor = std::move(options.helpAnchor);
    s.recoverySuggestion = std::move(options.recoverySuggestion);
    s.underlyingError = std::move(options.underlyingError);
    s.attachments = std::move(options.attachments);
    s.metadata = std::move(options.metadata);
}

CommonError::Storage &CommonError::mutableStorage()
{
    if (m_storage.use_count() > 1)
        m_storage = std::make_shared<Storage>(*m_storage);
    return *m_storage;
}

Log::Domain CommonError::domain() const { return m_storage->domain; }
Log::SourceCodeLocation CommonError::location() const { return m_storage->location; }
QDateTime CommonError::timestamp() const { return m_storage->timestamp; }
Log::Message CommonError::failureReason() const { return m_storage->failureReason; }
std::optional<Log::Message> CommonError::helpAnchor() const { return m_storage->helpAnchor; }
std::optional<Log::Message> CommonError::recoverySuggestion() const { return m_storage->recoverySuggestion; }
ErrorPtr CommonError::underlyingError() const { return m_storage->underlyingError; }
QList<Log::AttachmentPtr> CommonError::attachments() const { return m_storage->attachments; }

Log::Metadata CommonError::metadata() const
{
    if (m_storage->metadata)
        return *m_storage->metadata;
    return generatedMetadata(*this, Log::rawValue(domain()));
}

void CommonError::setDomain(Log::Domain domain)
{
    if (m_storage->domain != domain)
        mutableStorage().domain = domain;
}

void CommonError::setLocation(const Log::SourceCodeLocation &location) { mutableStorage().location = location; }

void CommonError::setTimestamp(const QDateTime &timestamp)
{
    if (m_storage->timestamp != timestamp)
        mutableStorage().timestamp = timestamp;
}

void CommonError::setFailureReason(Log::Message reason) { mutableStorage().failureReason = std::move(reason); }
void CommonError::setHelpAnchor(std::optional<Log::Message> anchor) { mutableStorage().helpAnchor = std::move(anchor); }
void CommonError::setRecoverySuggestion(std::optional<Log::Message> suggestion) { mutableStorage().recoverySuggestion = std::move(suggestion); }
void CommonError::setUnderlyingError(ErrorPtr error) { mutableStorage().underlyingError = std::move(error); }
void CommonError::setAttachments(QList<Log::AttachmentPtr> attachments) { mutableStorage().attachments = std::move(attachments); }

std::optional<int> CommonError::httpStatusCode() const
{
    static const QString phrase = QStringLiteral("Server returned HTTP ");
    auto iterator = errorChain().makeIterator();
    while (ErrorPtr error = iterator.next()) {
        const auto *common = dynamic_cast<const CommonError *>(error.get());
        if (!common)
            continue;
        const QString reason = common->failureReason().plainText();
        const qsizetype at = reason.indexOf(phrase);
        if (at < 0)
            continue;
        qsizetype end = at + phrase.size();
        while (end < reason.size() && reason.at(end).isDigit())
            ++end;
        bool ok = false;
        const int code = reason.mid(at + phrase.size(), end - at - phrase.size()).toInt(&ok);
        if (ok)
            return code;
    }
    return std::nullopt;
}

// ---- Log::Error ----------------------------------------------------------------------------------

Log::Error::Error(Message failureReason, Options options, std::source_location location)
    : m_location(SourceCodeLocation::from(location))
    , m_timestamp(options.timestamp ? *options.timestamp : Clock::shared().now())
    , m_failureReason(std::move(failureReason))
    , m_helpAnchor(std::move(options.helpAnchor))
    , m_recoverySuggestion(std::move(options.recoverySuggestion))
    , m_underlyingError(std::move(options.underlyingError))
    , m_attachments(std::move(options.attachments))
{
}

Log::Metadata Log::Error::metadata() const
{
    return generatedMetadata(*this, QStringLiteral("logger"));
}

// ---- Chain ---------------------------------------------------------------------------------------

ErrorPtr LazyMurvaneErrorChain::Iterator::next()
{
    if (!m_hasStarted) {
        m_hasStarted = true;
        return m_error;
    }
    if (!m_error)
        return nullptr;
    if (const auto *system = dynamic_cast<const MurvaneError *>(m_error.get())) {
        m_error = system->underlyingError();
        return m_error;
    }
    const QList<ErrorPtr> children = asPlatformError(*m_error).underlyingErrors();
    m_error = children.isEmpty() ? nullptr : children.first();
    return m_error;
}

ErrorPtr LazyMurvaneErrorChain::last() const
{
    auto iterator = makeIterator();
    ErrorPtr last;
    while (ErrorPtr error = iterator.next())
        last = error;
    return last;
}

QList<ErrorPtr> LazyMurvaneErrorChain::toList() const
{
    QList<ErrorPtr> list;
    auto iterator = makeIterator();
    while (ErrorPtr error = iterator.next())
        list.append(error);
    return list;
}

} // namespace murvane

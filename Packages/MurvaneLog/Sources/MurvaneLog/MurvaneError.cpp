// The error model: descriptions, bridging, generated metadata and chain walks.
#include "MurvaneLog/MurvaneError.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <cstdlib>
#include <cxxabi.h>

namespace murvane {

// ---- PlatformError -------------------------------------------------------------------------------

PlatformError::PlatformError(QString domain, qint64 code, QVariantMap userInfo, QList<ErrorPtr> underlyingErrors)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_userInfo(std::move(userInfo))
    , m_underlyingErrors(std::move(underlyingErrors))
{
    // Done in the body because localizedDescription() reads the domain, the code and the user
    // information, which must be in place first.
    m_what = localizedDescription().toUtf8();
}

// A missing or empty description is replaced by a made-up sentence: domain "std" with code 0 gives
// "The operation couldn't be completed. (std error 0.)".
QString PlatformError::localizedDescription() const
{
    const QString description = m_userInfo.value(ErrorKey::localizedDescription).toString();
    if (!description.isEmpty())
        return description;
    return QStringLiteral("The operation couldn't be completed. (%1 error %2.)").arg(m_domain).arg(m_code);
}

// Gives any exception a domain, a code and user information. A PlatformError is copied, a
// MurvaneError bridged, and a type that is none of the known ones becomes "std" with code 0 and
// its what() text. The result is a value of its own and may outlive the argument.
PlatformError asPlatformError(const std::exception &error)
{
    if (const auto *platform = dynamic_cast<const PlatformError *>(&error))
        return *platform;
    if (const auto *system = dynamic_cast<const MurvaneError *>(&error))
        return system->toPlatformError();
    if (dynamic_cast<const CancellationError *>(&error))
        return PlatformError(QStringLiteral("murvane.task"), 0,
                             {{ErrorKey::localizedDescription, QString::fromUtf8(error.what())}});
    return PlatformError(QStringLiteral("std"), 0, {{ErrorKey::localizedDescription, QString::fromUtf8(error.what())}});
}

QString readableTypeName(const std::type_info &type)
{
    int status = 0;
    // The buffer comes from malloc and belongs to the caller. It is copied into the string before
    // it is freed; on failure the raw name is used, and freeing null does nothing.
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : type.name());
    std::free(demangled);
    return name;
}

// True for a CancellationError, for a cancelled URL request, and for a MurvaneError with either of
// them below it. Only the links of MurvaneErrors are followed; the children of a platform error
// are not searched.
bool isCancellation(const std::exception &error)
{
    if (dynamic_cast<const CancellationError *>(&error))
        return true;
    const PlatformError bridged = asPlatformError(error);
    if (bridged.domain() == PlatformError::urlErrorDomain && bridged.code() == PlatformError::urlErrorCancelled)
        return true;
    if (const auto *system = dynamic_cast<const MurvaneError *>(&error)) {
        // Recursion ends at the first error that is not a MurvaneError or has nothing underneath.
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
    // Joins reason, help and suggestion in that order, skipping absent parts: "Disk full" with the
    // suggestion "Free some space" gives "Disk full. Free some space". The texts are plain, so
    // parts masked in logs are readable here.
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

// Depends on the domain alone, so two different failures of one domain share a code and cannot be
// told apart by it.
qint64 MurvaneError::errorCode() const
{
    return Log::errorCode(domain());
}

// The dictionary that toPlatformError() passes on. Optional entries are left out when absent, so a
// reader can test for the key. The underlying error is stored as an ErrorPtr, the type
// metadataForPlatformError() looks for.
QVariantMap MurvaneError::errorUserInfo() const
{
    QVariantMap info;
    info.insert(ErrorKey::localizedDescription, fullDescription());
    info.insert(ErrorKey::debugDescription, debugDescription());
    if (auto anchor = helpAnchor())
        info.insert(ErrorKey::helpAnchor, anchor->plainText());
    if (auto suggestion = recoverySuggestion())
        info.insert(ErrorKey::localizedRecoverySuggestion, suggestion->plainText());
    if (ErrorPtr underlying = underlyingError())
        info.insert(ErrorKey::underlyingError, QVariant::fromValue(underlying));
    return info;
}

QString MurvaneError::debugDescription() const
{
    QString text = QStringLiteral("🔴 [") + Log::caseName(domain()) + QStringLiteral("] ") + failureReason().plainText();
    Log::Metadata rest = metadata();
    // The first line already shows the reason and the domain, so both are taken out of the details
    // below it.
    rest.remove(QStringLiteral("Reason"));
    rest.remove(QStringLiteral("Domain"));
    if (auto details = rest.rendered(2, false); details && !details->isEmpty())
        text += u'\n' + *details;
    return text;
}

const char *MurvaneError::what() const noexcept
{
    // what() is const and may be called from several threads, yet it fills a cache; the mutex lets
    // one of them build the text while the others wait.
    std::lock_guard lock(m_what.mutex);
    if (!m_what.made) {
        try {
            m_what.text = failureReason().plainText().toUtf8();
        } catch (...) {
            // what() must not throw, so a failure while building the text ends in a fixed word. It
            // is marked as made as well and not tried again on the next call.
            m_what.text = "error";
        }
        m_what.made = true;
    }
    // Points into the cached bytes: valid only while this error lives and its text is not made
    // anew.
    return m_what.text.constData();
}

// The underlying error ends up both in the user information and in the list;
// metadataForPlatformError() checks for the key before it adds from the list, so it is not
// reported twice.
PlatformError MurvaneError::toPlatformError() const
{
    QList<ErrorPtr> underlying;
    if (ErrorPtr error = underlyingError())
        underlying.append(error);
    PlatformError bridged(QString::fromLatin1(kErrorDomain), errorCode(), errorUserInfo(), underlying);
    // Taken now, as a snapshot. metadataOfError() prefers it to the user information, which holds
    // unmasked texts.
    bridged.m_bridgedMetadata = std::make_shared<const Log::Metadata>(metadata());
    return bridged;
}

// The returned chain starts with a pointer that does not keep this error alive, so neither the
// chain nor its first element may outlive it.
LazyMurvaneErrorChain MurvaneError::errorChain() const
{
    // The chain holds shared pointers; the top is a non-owning alias of this error.
    return LazyMurvaneErrorChain(ErrorPtr(ErrorPtr(), this));
}

namespace {
// Depth-first search that tests an error before what lies below it. For a platform error P with
// children A and B, where A wraps C, the order is P, A, C, B. Null is returned when nothing
// matches.
ErrorPtr searchUnderlying(const ErrorPtr &error, const std::function<bool(const std::exception &)> &test)
{
    if (!error)
        return nullptr;
    if (test(*error))
        return error;
    if (const auto *system = dynamic_cast<const MurvaneError *>(error.get()))
        return searchUnderlying(system->underlyingError(), test);
    // Copied into a local list because the converted error is a temporary that is gone after this
    // statement.
    const QList<ErrorPtr> children = asPlatformError(*error).underlyingErrors();
    for (const ErrorPtr &child : children) {
        if (ErrorPtr found = searchUnderlying(child, test))
            return found;
    }
    return nullptr;
}
} // namespace

// Starts one level down: this error itself is not tested, even if it would match.
ErrorPtr MurvaneError::firstUnderlyingError(const std::function<bool(const std::exception &)> &test) const
{
    return searchUnderlying(underlyingError(), test);
}

// Own attachments come first, then those of the errors below in chain order. A MurvaneError
// underneath collects its own remainder. Below a platform error only direct children that are
// MurvaneErrors contribute; a platform error among them is not opened further.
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
// A number without a name here is shown as digits, so an encoding unknown to this list still
// appears in the metadata.
QString stringEncodingName(quint64 encoding)
{
    switch (encoding) {
    case 1: return QStringLiteral("Western (ASCII)");
    case 4: return QStringLiteral("Unicode (UTF-8)");
    case 5: return QStringLiteral("Western (ISO Latin 1)");
    case 10: return QStringLiteral("Unicode (UTF-16)");
    default: return QString::number(encoding);
    }
}

// The decoder names the expected type in its description: "Expected to decode Int but found ...",
// "Expected String value but found null instead."
QString expectedType(const QString &description, const char *prefix)
{
    const QLatin1String lead(prefix);
    if (!description.startsWith(lead))
        return QString();
    // Takes the word after the prefix: with "Expected ", the text "Expected String value but found
    // null instead." leaves "String value but ..." and yields "String". A description that starts
    // otherwise yields an empty string, so the prefix must match the decoder's wording exactly.
    const QString rest = description.mid(lead.size());
    return rest.section(u' ', 0, 0);
}

// Gives each kind of failure a fixed reason, adds the type or key read out of the decoder's
// description, and finally merges in the coding path and the description itself.
Log::Metadata decodingErrorMetadata(const json::DecodingError &error)
{
    using Kind = json::DecodingError::Kind;
    Log::Metadata metadata;
    const QStringList path = error.codingPath();
    switch (error.kind()) {
    case Kind::typeMismatch:
        metadata.set(QStringLiteral("Reason"), "Decoding process couldn't decode value of the expected type");
        metadata.set(QStringLiteral("Coding expected type"),
                     expectedType(error.debugDescription(), "Expected to decode "));
        break;
    case Kind::valueNotFound:
        metadata.set(QStringLiteral("Reason"), "Decoding process found a unexpected null value");
        metadata.set(QStringLiteral("Coding expected type"), expectedType(error.debugDescription(), "Expected "));
        break;
    case Kind::keyNotFound: {
        metadata.set(QStringLiteral("Reason"), "Decoding process didn't find key in decoding container");
        // The decoder names the missing key in its description: No value associated with key "id".
        const QString description = error.debugDescription();
        // In No value associated with key "id". the quotes stand at 29 and 32, so two characters
        // from 30 on are taken: "id". Without a pair of quotes the key is recorded as empty.
        const qsizetype open = description.indexOf(u'"');
        const qsizetype close = open < 0 ? -1 : description.indexOf(u'"', open + 1);
        metadata.set(QStringLiteral("Coding key"), close < 0 ? QString() : description.mid(open + 1, close - open - 1));
        break;
    }
    case Kind::dataCorrupted:
        metadata.set(QStringLiteral("Reason"), "Decoding proccess encountered corrupted or invalid data");
        break;
    }
    Log::Metadata context;
    context.set(QStringLiteral("Coding path"), path.join(u'.'));
    context.set(QStringLiteral("Reason"), error.debugDescription());
    // Both maps hold a "Reason", so the policy given here decides which text is kept.
    metadata.merge(context, Log::Metadata::PreferredSource::original);
    return metadata;
}

Log::Metadata encodingErrorMetadata(const json::EncodingError &error)
{
    Log::Metadata metadata;
    metadata.set(QStringLiteral("Reason"), "Encoding proccess couldn't encode the given value");
    metadata.set(QStringLiteral("Coding value"), error.valueDescription());
    // The encoder's context carries no reason of its own, and it spells its path with commas.
    Log::Metadata context;
    context.set(QStringLiteral("Coding path"), error.codingPath().join(QStringLiteral(", ")));
    metadata.merge(context, Log::Metadata::PreferredSource::original);
    return metadata;
}
} // namespace

// Tries the most specific source first. An error that generates metadata speaks for itself, then
// come a bridged snapshot and the known kinds. Whatever remains is converted: a std::runtime_error
// ends up with the domain "std 0" and its what() text under the description key.
Log::Metadata Log::metadataOfError(const std::exception &error)
{
    if (const auto *generator = dynamic_cast<const LogMetadataGenerator *>(&error))
        return generator->metadata();
    // A system error kept in its platform view still describes itself: its user information holds
    // plain texts that would show what its masks hide.
    if (const auto *platform = dynamic_cast<const PlatformError *>(&error); platform && platform->bridgedMetadata())
        return *platform->bridgedMetadata();
    if (dynamic_cast<const CancellationError *>(&error))
        return Metadata{{QStringLiteral("Reason"), "Asynchronous task was cancelled"}};
    if (const auto *decoding = dynamic_cast<const json::DecodingError *>(&error))
        return decodingErrorMetadata(*decoding);
    if (const auto *encoding = dynamic_cast<const json::EncodingError *>(&error))
        return encodingErrorMetadata(*encoding);
    return metadataForPlatformError(asPlatformError(error));
}

// Moves the texts with a short name of their own out of a copy of the user information, then
// writes each remaining entry under its original key in a form chosen by key and type. Errors
// found there become nested metadata through metadataOfError(), so the whole tree below is
// described.
Log::Metadata Log::metadataForPlatformError(const PlatformError &error)
{
    Metadata metadata;
    metadata.set(QStringLiteral("Domain"),
                 error.domain().isEmpty() ? QStringLiteral("NSError")
                                          : error.domain() + u' ' + QString::number(error.code()));
    QVariantMap info = error.userInfo();
    // Reports whether a text was found and leaves the removal to the caller. An empty or missing
    // text gives false, and an entry of that kind stays for the loop below.
    auto takeText = [&info](const QString &key, const QString &metadataKey, Metadata &into) {
        const QString text = info.value(key).toString();
        if (text.isEmpty())
            return false;
        into.set(metadataKey, text);
        return true;
    };
    // The general failure text is dropped only if a more precise reason was found; otherwise it is
    // still written under its own key.
    if (takeText(ErrorKey::localizedFailureReason, QStringLiteral("Reason"), metadata)) {
        info.remove(ErrorKey::localizedFailure);
        info.remove(ErrorKey::localizedFailureReason);
    }
    if (takeText(ErrorKey::helpAnchor, QStringLiteral("Help"), metadata))
        info.remove(ErrorKey::helpAnchor);
    if (takeText(ErrorKey::localizedRecoverySuggestion, QStringLiteral("Recovery"), metadata))
        info.remove(ErrorKey::localizedRecoverySuggestion);
    // Underlying errors kept beside the user information count as if they were in it.
    const QList<ErrorPtr> &children = error.underlyingErrors();
    // An entry already present wins over the list. The single-error key gets the first child, and
    // the list key is added only when there is more than one.
    if (!children.isEmpty() && !info.contains(ErrorKey::underlyingError))
        info.insert(ErrorKey::underlyingError, QVariant::fromValue(children.first()));
    if (children.size() > 1 && !info.contains(ErrorKey::multipleUnderlyingErrors))
        info.insert(ErrorKey::multipleUnderlyingErrors, QVariant::fromValue(children));

    for (auto it = info.cbegin(); it != info.cend(); ++it) {
        const QString &key = it.key();
        const QVariant &value = it.value();
        if (key == ErrorKey::filePath || key == ErrorKey::sourceFilePath || key == ErrorKey::destinationFilePath) {
            if (value.typeId() == QMetaType::QString) {
                // Paths can contain the name of the user's home directory. If no redacted text
                // results, the entry is left out instead of falling back to the plain path.
                if (auto message = Message::redactingUsername(std::optional<QString>(value.toString())))
                    metadata.set(key, *message);
                continue;
            }
        } else if (key == ErrorKey::url && value.typeId() == QMetaType::QUrl) {
            const QUrl url = value.toUrl();
            // Only file URLs get the user name redacted, since they carry a local path; other URLs
            // are set as they are.
            if (url.isLocalFile())
                metadata.set(key, Message::redactingUsername(url));
            else
                metadata.set(key, url);
            continue;
        } else if (key == ErrorKey::stringEncoding && value.canConvert<quint64>()
                   && value.typeId() != QMetaType::QString) {
            metadata.set(key, stringEncodingName(value.toULongLong()));
            continue;
        } else if (value.metaType() == QMetaType::fromType<ErrorPtr>()) {
            // A null pointer, or an error under some other key, is not described here and goes on
            // to the text conversion at the end.
            if (const ErrorPtr child = value.value<ErrorPtr>();
                child && (key == ErrorKey::underlyingError || key == ErrorKey::multipleUnderlyingErrors)) {
                metadata.set(key, metadataOfError(*child));
                continue;
            }
        } else if (key == ErrorKey::multipleUnderlyingErrors
                   && value.metaType() == QMetaType::fromType<QList<ErrorPtr>>()) {
            MetadataList list;
            for (const ErrorPtr &child : value.value<QList<ErrorPtr>>()) {
                // Null children are skipped, so the list can be shorter than the original and even
                // empty.
                if (child)
                    list.append(metadataOfError(*child));
            }
            metadata.set(key, list);
            continue;
        }
        // The last resort for all other values; a type that cannot be converted to text yields an
        // empty string.
        metadata.set(key, value.toString());
    }
    return metadata;
}

// Builds the metadata that an error reports by default. The reason, help and suggestion go in as
// messages rather than plain text, so their masks survive. The error below is added as nested
// metadata, which repeats down the chain.
Log::Metadata MurvaneError::defaultMetadata(const std::function<void(Log::Metadata &)> &adding) const
{
    Log::Metadata metadata;
    metadata.reserveCapacity(8);
    metadata.set(QStringLiteral("Reason"), failureReason());
    metadata.set(QStringLiteral("Domain"), Log::rawValue(domain()));
    metadata.set(QStringLiteral("Time"), timestamp());
    metadata.set(QStringLiteral("Code location"), location().formatted());
    if (auto anchor = helpAnchor())
        metadata.set(QStringLiteral("Help"), *anchor);
    if (auto suggestion = recoverySuggestion())
        metadata.set(QStringLiteral("Recovery"), *suggestion);
    // Runs after the standard entries are set, so the callback can read or change them, but before
    // "Underlying", which is written last.
    if (adding)
        adding(metadata);
    if (ErrorPtr underlying = underlyingError())
        metadata.set(QStringLiteral("Underlying"), Log::metadataOfError(*underlying));
    return metadata;
}

// ---- CommonError ---------------------------------------------------------------------------------

struct CommonError::Storage
{
    // These values may be shared by several CommonErrors and must be changed through
    // mutableStorage() only.
    Log::Domain domain = Log::Domain::unknown;
    Log::SourceCodeLocation location;
    QDateTime timestamp;
    Log::Message failureReason;
    std::optional<Log::Message> helpAnchor;
    std::optional<Log::Message> recoverySuggestion;
    ErrorPtr underlyingError;
    QList<Log::AttachmentPtr> attachments;
    // When present it stands in for the generated metadata completely; see metadata().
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
    // A domain given by the caller wins, then the one registered for the source file, and
    // `unknown` if the file has none.
    s.domain = options.domain ? *options.domain : Log::domainForFileID(location.file()).value_or(Log::Domain::unknown);
    s.location = location;
    // The clock is asked only when no time was given, so a recreated error can keep its original
    // moment.
    s.timestamp = options.timestamp ? *options.timestamp : Clock::shared().now();
    s.failureReason = std::move(failureReason);
    s.helpAnchor = std::move(options.helpAnchor);
    s.recoverySuggestion = std::move(options.recoverySuggestion);
    s.underlyingError = std::move(options.underlyingError);
    s.attachments = std::move(options.attachments);
    s.metadata = std::move(options.metadata);
}

// Copy on write: if another error shares the storage, this one gets its own copy first and the
// other keeps its values. The copy is shallow, so the underlying error and the attachments remain
// the same objects. Setters must go through here; writing to m_storage directly would change the
// other errors too.
CommonError::Storage &CommonError::mutableStorage()
{
    if (m_storage.use_count() > 1)
        m_storage = std::make_shared<Storage>(*m_storage);
    return *m_storage;
}

Log::Domain CommonError::domain() const
{
    return m_storage->domain;
}
Log::SourceCodeLocation CommonError::location() const
{
    return m_storage->location;
}
QDateTime CommonError::timestamp() const
{
    return m_storage->timestamp;
}
Log::Message CommonError::failureReason() const
{
    return m_storage->failureReason;
}
std::optional<Log::Message> CommonError::helpAnchor() const
{
    return m_storage->helpAnchor;
}
std::optional<Log::Message> CommonError::recoverySuggestion() const
{
    return m_storage->recoverySuggestion;
}
ErrorPtr CommonError::underlyingError() const
{
    return m_storage->underlyingError;
}
QList<Log::AttachmentPtr> CommonError::attachments() const
{
    return m_storage->attachments;
}

// Metadata given at construction is returned without additions, so setFailureReason() and the
// other setters here do not show up in it. Without it the metadata is generated anew on each call
// from the current values.
Log::Metadata CommonError::metadata() const
{
    if (m_storage->metadata)
        return *m_storage->metadata;
    return defaultMetadata();
}

void CommonError::setDomain(Log::Domain domain)
{
    // Compared first so that setting the same value does not split shared storage.
    if (m_storage->domain != domain)
        mutableStorage().domain = domain;
}

void CommonError::setLocation(const Log::SourceCodeLocation &location)
{
    mutableStorage().location = location;
}

void CommonError::setTimestamp(const QDateTime &timestamp)
{
    if (m_storage->timestamp != timestamp)
        mutableStorage().timestamp = timestamp;
}

void CommonError::setFailureReason(Log::Message reason)
{
    mutableStorage().failureReason = std::move(reason);
    // Has to follow the write: what() caches a text made from the reason, and the notice may go
    // out only when the new reason can be read.
    failureReasonChanged();
}
void CommonError::setHelpAnchor(std::optional<Log::Message> anchor)
{
    mutableStorage().helpAnchor = std::move(anchor);
}
void CommonError::setRecoverySuggestion(std::optional<Log::Message> suggestion)
{
    mutableStorage().recoverySuggestion = std::move(suggestion);
}
// The walks down the chain stop only at null, so the error given here must not lead back to this
// one.
void CommonError::setUnderlyingError(ErrorPtr error)
{
    mutableStorage().underlyingError = std::move(error);
}
void CommonError::setAttachments(QList<Log::AttachmentPtr> attachments)
{
    mutableStorage().attachments = std::move(attachments);
}

// Reads the code out of the failure text, starting with this error and going down. For "Server
// returned HTTP 404" the phrase ends at 21, the digits run to 24, and 404 is returned. The phrase
// must therefore stay identical to the one used when such errors are made.
std::optional<int> CommonError::httpStatusCode() const
{
    static const QString phrase = QStringLiteral("Server returned HTTP ");
    for (const ErrorPtr &error : errorChain()) {
        const auto *common = dynamic_cast<const CommonError *>(error.get());
        // Other types are passed over without ending the walk, since a CommonError may lie beneath
        // them.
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
        // No digits after the phrase, or a number too large for int, counts as no match and the
        // search continues with the next error.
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

// There is no supplied metadata to prefer, unlike in CommonError, so it is generated on every
// call.
Log::Metadata Log::Error::metadata() const
{
    return defaultMetadata();
}

// ---- Chain ---------------------------------------------------------------------------------------

LazyMurvaneErrorChain::Iterator &LazyMurvaneErrorChain::Iterator::operator++()
{
    // Advancing past the end is harmless: a null error marks the end and stays null.
    if (!m_error)
        return *this;
    if (const auto *system = dynamic_cast<const MurvaneError *>(m_error.get())) {
        m_error = system->underlyingError();
        return *this;
    }
    const QList<ErrorPtr> children = asPlatformError(*m_error).underlyingErrors();
    // Only the first child is followed, so the chain is one line through a tree. For a platform
    // error with children A and B it goes to A and does not visit B; firstUnderlyingError() does
    // look at both.
    m_error = children.isEmpty() ? nullptr : children.first();
    return *this;
}

// The deepest error on that line, or null for an empty chain. If nothing lies below the top, this
// is the top itself, and from errorChain() that pointer does not own the error.
ErrorPtr LazyMurvaneErrorChain::last() const
{
    ErrorPtr last;
    for (const ErrorPtr &error : *this)
        last = error;
    return last;
}

// Lists the errors from the top down. The same limit on lifetime applies to the first entry when
// the chain came from errorChain().
QList<ErrorPtr> LazyMurvaneErrorChain::toList() const
{
    QList<ErrorPtr> list;
    for (const ErrorPtr &error : *this)
        list.append(error);
    return list;
}

} // namespace murvane

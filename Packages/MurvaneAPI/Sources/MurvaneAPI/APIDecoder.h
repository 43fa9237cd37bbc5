// The backend's envelopes and the decoding of answers: the success envelope {"data": ...}, the
// error envelope {"error": {...}} with its codes, the 304 marker and the empty answer.
#pragma once

#include "MurvaneAPI/Coding.h"
#include "MurvaneLog/Result.h"

#include <tl/expected.hpp>

#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace murvane {

// The answer type of calls whose answer is not read; decoding it never reads the body.
struct EmptyResponse
{
    static EmptyResponse decode(const json::Decoder &) { return {}; }
    friend bool operator==(const EmptyResponse &, const EmptyResponse &) = default;
};

// HTTP 304: a conditional request whose resource has not changed.
class NotModifiedError : public std::exception
{
public:
    const char *what() const noexcept override { return "Not modified"; }
};

struct ServerError
{
    class ErrorObject : public std::exception
    {
    public:
        enum class ApiErrorCode {
            unknown_error = -1,
            internal_server_error = 1000,
            entity_not_found = 1001,
            invalid_request = 1002,
            update_required = 1003,
            server_throttling = 1004,
            action_not_allowed = 1005,
            user_already_exists = 1007,
            app_restart_needed = 1008,
            storage_object_not_found = 1009,
            invalid_refresh_token = 2001,
            invalid_access_token = 2002,
            blocked_user = 2003,
        };
        enum class Reason { needsConsent };

        ErrorObject(ApiErrorCode code, QString error, std::optional<QString> message = {},
                    std::optional<Reason> reason = {});

        ApiErrorCode code;
        QString error;
        std::optional<QString> message;
        std::optional<Reason> reason;

        // Title and message that the application shows as a toast, for the codes that have them.
        std::optional<std::pair<QString, QString>> showOnError() const;

        const char *what() const noexcept override;
        static ErrorObject decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const ErrorObject &a, const ErrorObject &b)
        {
            return a.code == b.code && a.error == b.error && a.message == b.message && a.reason == b.reason;
        }

    private:
        mutable QByteArray m_what;
    };

    ErrorObject error;

    static ServerError decode(const json::Decoder &decoder);
    QJsonValue encode() const;
};

MURVANE_ENUM_TABLE(ServerError::ErrorObject::Reason, {ServerError::ErrorObject::Reason::needsConsent, "needs_consent"})

ServerError::ErrorObject::ApiErrorCode apiErrorCode(qint64 code);

namespace detail {

QString unqualifiedTypeName(const std::type_info &type);

// The name of a response type in decoding messages ("MurvaneRecording", "Bool", "Array<String>").
template<typename T>
struct TypeName
{
    static QString get()
    {
        if constexpr (std::is_same_v<T, bool>)
            return QStringLiteral("Bool");
        else if constexpr (std::is_same_v<T, QString>)
            return QStringLiteral("String");
        else if constexpr (std::is_integral_v<T>)
            return QStringLiteral("Int");
        else if constexpr (std::is_floating_point_v<T>)
            return QStringLiteral("Double");
        else
            return unqualifiedTypeName(typeid(T));
    }
};
template<typename T>
struct TypeName<QList<T>>
{
    static QString get() { return QStringLiteral("Array<") + TypeName<T>::get() + u'>'; }
};

// How an answer's body is read as T: the type's own decoder, or element by element for lists.
template<typename T>
struct ResponseCoding
{
    static T decode(const json::Decoder &decoder) { return decoder.decode<T>(); }
};
// Runs work(begin, end) over [0, count) in contiguous ranges: on the calling thread alone for short
// runs, spread over the processor's threads for long ones (at least `minimumPerThread` each). When
// ranges fail, the exception of the earliest one is rethrown, as a single pass would have thrown it.
void forEachRange(qsizetype count, qsizetype minimumPerThread, const std::function<void(qsizetype, qsizetype)> &work);
// Asks for huge pages under a freshly reserved buffer: a long list's entries are megabytes touched
// for the first time, one page fault per 4 KiB otherwise. Only whole 2 MiB blocks are advised.
void adviseHugePages(const void *data, size_t bytes);
// Faults in the whole 2 MiB blocks inside a freshly advised buffer before it is written, on this
// thread and a helper at once, each taking the next block not yet taken: the kernel clears each
// page as it faults it in, most of a long list's first touch on a virtual machine. This thread
// never waits for the helper to start, only for the block it is on.
void populateHugePages(const void *data, size_t bytes);

template<typename T>
struct ResponseCoding<QList<T>>
{
    static QList<T> decode(const json::Decoder &decoder)
    {
        if (decoder.isNull())
            throw json::DecodingError(json::DecodingError::Kind::valueNotFound, decoder.codingPath(),
                                      QStringLiteral("Expected Array value but found null instead."));
        const QList<json::Decoder> elements = decoder.elements();
        QList<T> result;
        if constexpr (std::is_default_constructible_v<T> && std::is_move_assignable_v<T>) {
            // Long lists (thousands of recordings) are decoded on several threads, each element in
            // its own slot.
            result.reserve(elements.size());
            adviseHugePages(result.constData(), size_t(elements.size()) * sizeof(T));
            result.resize(elements.size());
            T *slots = result.data();
            forEachRange(elements.size(), 512, [&elements, slots](qsizetype begin, qsizetype end) {
                for (qsizetype i = begin; i < end; ++i)
                    slots[i] = ResponseCoding<T>::decode(elements.at(i));
            });
        } else {
            result.reserve(elements.size());
            for (const json::Decoder &element : elements)
                result.append(ResponseCoding<T>::decode(element));
        }
        return result;
    }
};

// Where the entries of a long answer's "data" list lie in its body, found by a scan of its
// brackets and quotes alone, so that several threads can each parse and decode a stretch of the
// list instead of one thread parsing all of it first. Nothing when the body is not one envelope
// object holding one "data" list (as its only key spelled that way, no key with an escape), when
// the list is empty or nested deeply, or when what lies around the list is not valid JSON.
struct ListEntries
{
    std::vector<qsizetype> starts; // the first byte of each entry
    std::vector<qsizetype> ends; // the separator after each entry (its comma or the closing bracket)
};
std::optional<ListEntries> locateDataList(const QByteArray &body);
// The entries [first, last) of a located list parsed as one array; nothing when they do not parse
// or hold another number of values.
std::optional<QJsonArray> parseListEntries(const QByteArray &body, const ListEntries &entries, qsizetype first,
                                           qsizetype last);
// The located list's entry at `index` parsed on its own; nothing when it does not parse as one value.
std::optional<QJsonValue> parseListEntry(const QByteArray &body, const ListEntries &entries, qsizetype index);
// The decoder of the "data" list itself, whose element() gives each entry the coding path the whole
// document gives it. One per thread.
json::Decoder dataListDecoder();

// Entry types that read a plain entry straight from its text (`static std::optional<T>
// decodeText(QByteArrayView)`: the value decode() gives, or nothing to leave the entry to it).
template<typename T>
concept DecodesPlainText = requires(QByteArrayView text) {
    { T::decodeText(text) } -> std::same_as<std::optional<T>>;
};

// A long answer's "data" list decoded in stretches on several threads, each entry of a stretch
// read straight from its text where its type can, else parsed on its own and decoded by one thread
// into its own slot (what one entry's parse took is reused by the next, instead of the parsed
// stretch being fresh memory as large as the answer's own document). Nothing when the body is
// short, is no plain envelope with a list or when anything fails: the whole body is then parsed
// and decoded as one document, which gives the same value or reports the failure as always (the
// document's first error).
template<typename T>
std::optional<QList<T>> decodeListInStretches(const QByteArray &body)
{
    constexpr qsizetype longAnswer = 256 * 1024;
    if (body.size() < longAnswer)
        return std::nullopt;
    const std::optional<ListEntries> entries = locateDataList(body);
    if (!entries)
        return std::nullopt;
    const auto count = qsizetype(entries->starts.size());
    try {
        QList<T> result;
        result.reserve(count);
        adviseHugePages(result.constData(), size_t(count) * sizeof(T));
        populateHugePages(result.constData(), size_t(count) * sizeof(T));
        result.resize(count);
        T *slots = result.data();
        forEachRange(count, 512, [&body, &entries, slots](qsizetype begin, qsizetype end) {
            const json::Decoder list = dataListDecoder();
            for (qsizetype i = begin; i < end; ++i) {
                if constexpr (DecodesPlainText<T>) {
                    const qsizetype start = entries->starts[size_t(i)];
                    if (std::optional<T> plain
                        = T::decodeText(QByteArrayView(body).sliced(start, entries->ends[size_t(i)] - start))) {
                        slots[i] = std::move(*plain);
                        continue;
                    }
                }
                std::optional<QJsonValue> value = parseListEntry(body, *entries, i);
                if (!value)
                    throw json::DecodingError(json::DecodingError::Kind::dataCorrupted, {}, QString());
                slots[i] = ResponseCoding<T>::decode(list.element(std::move(*value), i));
            }
        });
        return result;
    } catch (...) {
        return std::nullopt;
    }
}

template<typename T>
struct DecodesInStretches : std::false_type {};
template<typename T>
    requires std::is_default_constructible_v<T> && std::is_move_assignable_v<T>
struct DecodesInStretches<QList<T>> : std::true_type {};

// Releases a parsed answer when it goes out of scope: a large one (a long list is tens of thousands
// of nodes) on a pool thread, so that the decoded value goes on to its caller at once.
class ReleaseParsedAnswer
{
public:
    ReleaseParsedAnswer(json::Decoder &root, qsizetype bodySize)
        : m_root(root)
        , m_bodySize(bodySize)
    {
    }
    ~ReleaseParsedAnswer();
    ReleaseParsedAnswer(const ReleaseParsedAnswer &) = delete;
    ReleaseParsedAnswer &operator=(const ReleaseParsedAnswer &) = delete;

private:
    json::Decoder &m_root;
    qsizetype m_bodySize;
};

// The failure side of the success envelope when "data" does not decode (never throws).
ErrorPtr apiResultFailure(const json::Decoder &root, const json::DecodingError &dataFailure);
// A maintenance page in place of JSON.
std::optional<CommonError> htmlFailure(const QByteArray &body);
// The user-facing error for a body whose envelope failed.
CommonError decodingFailure(const QByteArray &body, const ErrorPtr &failure);

} // namespace detail

// The success envelope: the value under "data", or the failure that stood in its way.
template<typename T>
[[nodiscard]] tl::expected<T, ErrorPtr> decodeApiResult(const QByteArray &body)
{
    if constexpr (detail::DecodesInStretches<T>::value) {
        if (auto decoded = detail::decodeListInStretches<typename T::value_type>(body))
            return std::move(*decoded);
    }
    json::Decoder root;
    try {
        root = json::Decoder::parse(body);
    } catch (const json::DecodingError &error) {
        return tl::unexpected<ErrorPtr>(makeErrorPtr(error));
    }
    const detail::ReleaseParsedAnswer release(root, body.size());
    try {
        const json::Decoder data = root.required<json::Decoder>(QStringLiteral("data"));
        if (data.isNull())
            throw json::DecodingError(
                    json::DecodingError::Kind::valueNotFound, data.codingPath(),
                    QStringLiteral("Expected %1 value but found null instead.").arg(detail::TypeName<T>::get()));
        return detail::ResponseCoding<T>::decode(data);
    } catch (const json::DecodingError &error) {
        return tl::unexpected<ErrorPtr>(detail::apiResultFailure(root, error));
    }
}

// Decodes an answer body as T; every failure becomes one CommonError with user-facing texts.
template<typename T>
T decodeResponse(const QByteArray &body)
{
    if constexpr (std::is_same_v<T, EmptyResponse>) {
        return EmptyResponse{};
    } else {
        if (auto html = detail::htmlFailure(body))
            throw *html;
        auto result = decodeApiResult<T>(body);
        if (result)
            return std::move(*result);
        throw detail::decodingFailure(body, result.error());
    }
}

} // namespace murvane

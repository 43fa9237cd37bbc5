// The backend's envelopes and the decoding of answers.
#include "MurvaneAPI/APIDecoder.h"

#include "MurvaneAPI/API.h"
#include "MurvaneExtensions/StringAdditions.h"

#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <QThreadPool>

#include <sys/mman.h>
#include <unistd.h>

// Older C library headers lack the newer advice value; kernels that lack it refuse it.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace murvane {

using ErrorObject = ServerError::ErrorObject;
using ApiErrorCode = ErrorObject::ApiErrorCode;

// Translates the number sent by the backend. One without a case, such as 1006, becomes
// unknown_error, so a code this program does not know still decodes as an error object. The
// received number is not kept: encode() writes the value of the enum constant.
ApiErrorCode apiErrorCode(qint64 code)
{
    switch (code) {
    case 1000: return ApiErrorCode::internal_server_error;
    case 1001: return ApiErrorCode::entity_not_found;
    case 1002: return ApiErrorCode::invalid_request;
    case 1003: return ApiErrorCode::update_required;
    case 1004: return ApiErrorCode::server_throttling;
    case 1005: return ApiErrorCode::action_not_allowed;
    case 1007: return ApiErrorCode::user_already_exists;
    case 1008: return ApiErrorCode::app_restart_needed;
    case 1009: return ApiErrorCode::storage_object_not_found;
    case 2001: return ApiErrorCode::invalid_refresh_token;
    case 2002: return ApiErrorCode::invalid_access_token;
    case 2003: return ApiErrorCode::blocked_user;
    default: return ApiErrorCode::unknown_error;
    }
}

ErrorObject::ErrorObject(ApiErrorCode code, QString error, std::optional<QString> message, std::optional<Reason> reason)
    : code(code)
    , error(std::move(error))
    , message(std::move(message))
    , reason(reason)
{
}

// Gives a title and a text for the errors that have wording of their own; for the others it
// returns nothing, and the caller has to choose what to show, if anything.
std::optional<std::pair<QString, QString>> ErrorObject::showOnError() const
{
    switch (code) {
    case ApiErrorCode::update_required:
        return std::pair{QStringLiteral("Update Required"),
                         QStringLiteral("The current version is outdated. Please update the app in your store.")};
    case ApiErrorCode::server_throttling:
        return std::pair{QStringLiteral("System Throttling"),
                         QStringLiteral("The system is busy. Please try again later.")};
    case ApiErrorCode::action_not_allowed:
        return std::pair{QStringLiteral("Action Not Allowed"),
                         QStringLiteral("You do not have permission to perform this action.")};
    case ApiErrorCode::invalid_refresh_token:
        return std::pair{QStringLiteral("Relogin Required"), QStringLiteral("Please relogin to the app.")};
    case ApiErrorCode::blocked_user:
        return std::pair{QStringLiteral("User Blocked"),
                         QStringLiteral("Please contact ") + MurvaneAPI::supportEmail() + u'.'};
    default: return std::nullopt;
    }
}

const char *ErrorObject::what() const noexcept
{
    // The returned pointer must outlive the call, so the text is kept in the object. Each call
    // builds it anew, so a pointer from an earlier call must not be held on to.
    m_what = QStringLiteral("%1 (%2)").arg(error).arg(int(code)).toUtf8();
    return m_what.constData();
}

ErrorObject ErrorObject::decode(const json::Decoder &decoder)
{
    const ApiErrorCode code = apiErrorCode(decoder.required<qint64>(QStringLiteral("code")));
    QString error = decoder.required<QString>(QStringLiteral("error"));
    std::optional<QString> message = decoder.optional<QString>(QStringLiteral("message"));
    std::optional<Reason> reason = lenientEnum<Reason>(decoder, QStringLiteral("reason"));
    return ErrorObject(code, std::move(error), std::move(message), reason);
}

QJsonValue ErrorObject::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("code"), int(code));
    object.insert(QStringLiteral("error"), error);
    json::put(object, QStringLiteral("message"), message);
    putRaw(object, QStringLiteral("reason"), reason);
    return object;
}

ServerError ServerError::decode(const json::Decoder &decoder)
{
    return {decoder.required<ErrorObject>(QStringLiteral("error"))};
}

QJsonValue ServerError::encode() const
{
    return QJsonObject{{QStringLiteral("error"), error.encode()}};
}

namespace detail {

QString unqualifiedTypeName(const std::type_info &type)
{
    const QString name = readableTypeName(type);
    const qsizetype template_ = name.indexOf(u'<');
    // Looks for the last "::" before the first "<", so that a scope inside template arguments is
    // not taken for the type's own. In "a::B<c::D>" the "<" is at 4 and the length is 10, so the
    // search starts at 4 - 10 - 1 = -7, which is index 3, finds the "::" at 1 and leaves
    // "B<c::D>".
    const qsizetype scope = name.lastIndexOf(QStringLiteral("::"), template_ < 0 ? -1 : template_ - name.size() - 1);
    return scope < 0 ? name : name.mid(scope + 2);
}

// Runs `work` over [0, count) in ranges that do not overlap, on several threads where that pays,
// and returns once all have ended. `work` is called concurrently and in no fixed order, so it may
// write only to what belongs to its own range.
void forEachRange(qsizetype count, qsizetype minimumPerThread, const std::function<void(qsizetype, qsizetype)> &work)
{
    // Each thread must have at least minimumPerThread items to do: 300 items with a minimum of 100
    // use at most 3 threads, however many processors there are. The inner max keeps a minimum of 0
    // from dividing by zero.
    const qsizetype threads = std::min<qsizetype>(QThread::idealThreadCount(), count / std::max<qsizetype>(minimumPerThread, 1));
    // Here `work` is called once on the calling thread, also for a count of 0, when it gets the
    // empty range (0, 0).
    if (threads <= 1) {
        work(0, count);
        return;
    }
    // The ranges are pieces of about an eighth of a thread's share, each taken by the next thread
    // free: a thread that gets less of a processor (other work on the machine) takes fewer pieces
    // instead of holding the whole call up with a fixed share. The calling thread takes its part.
    const qsizetype pieces = std::min<qsizetype>(count, threads * 8);
    // One slot per piece, sized before any thread starts. Only the thread that took a piece writes
    // its slot, so no lock is needed, and the joins make the writes visible to the caller.
    std::vector<std::exception_ptr> failures(static_cast<size_t>(pieces));
    std::atomic<qsizetype> nextPiece{0};
    const auto run = [&] {
        // fetch_add gives each number to one thread only. Threads that find no piece left push the
        // counter past `pieces`, which merely ends their loops.
        for (qsizetype piece = nextPiece.fetch_add(1); piece < pieces; piece = nextPiece.fetch_add(1)) {
            try {
                // A piece ends where the next begins, as both come from the same formula, so
                // rounding leaves no gap: 1000 items in 64 pieces give 0 to 15, 15 to 31 and so on
                // up to 1000. Since there are never more pieces than items, no range is empty.
                work(count * piece / pieces, count * (piece + 1) / pieces);
            } catch (...) {
                // An exception that left a thread's function would end the program, so it is kept
                // for the caller. The remaining pieces still run.
                failures[size_t(piece)] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    // Reserved before the first thread starts, so that growing the vector cannot fail while
    // threads are running; destroying a thread that was not joined ends the program.
    helpers.reserve(size_t(threads) - 1);
    for (qsizetype r = 1; r < threads; ++r) {
        try {
            helpers.emplace_back(run);
        } catch (const std::system_error &) {
            break; // no thread to be had: the others take its pieces
        }
    }
    run();
    for (std::thread &helper : helpers)
        helper.join();
    // The slots are in range order, so when several pieces fail the caller gets the exception of
    // the earliest range, whichever thread failed first.
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

void adviseHugePages(const void *data, size_t bytes)
{
    // The start is rounded up and the end down to 2 MiB, so the advice never reaches memory
    // outside the buffer. For 6 MiB starting at address 3 MiB it covers 4 to 8 MiB; a buffer that
    // holds no whole huge page is left alone. The result is ignored because the call is only a
    // hint.
    constexpr uintptr_t huge = uintptr_t(2) << 20;
    const uintptr_t begin = (uintptr_t(data) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (uintptr_t(data) + bytes) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

namespace {

// A structural scan of JSON text: brackets, braces, quotes and commas, nothing else checked. The
// parser checks each part it is given afterwards.
class StructureScan
{
public:
    // Keeps a pointer into the text, not a copy: the byte array must outlive the scan and stay
    // unchanged meanwhile.
    explicit StructureScan(const QByteArray &text)
        : m_text(text.constData())
        , m_size(text.size())
    {
    }

    qsizetype position() const { return m_at; }
    bool atEnd() const { return m_at >= m_size; }
    // At the end it gives '\0', which equals none of the characters the callers look for, so their
    // comparisons fail there without a separate end check.
    char peek() const { return m_at < m_size ? m_text[m_at] : '\0'; }
    void skipSpace()
    {
        while (m_at < m_size && (m_text[m_at] == ' ' || m_text[m_at] == '\n' || m_text[m_at] == '\r'
                                 || m_text[m_at] == '\t'))
            ++m_at;
    }
    bool take(char expected)
    {
        // On a mismatch the position stays put, so a caller can try one character after another.
        if (peek() != expected)
            return false;
        ++m_at;
        return true;
    }
    // A quoted text from its opening quote; false when it does not end. `escaped` tells whether it
    // holds a backslash.
    bool skipString(bool *escaped = nullptr)
    {
        if (!take('"'))
            return false;
        while (m_at < m_size) {
            const char c = m_text[m_at++];
            if (c == '"')
                return true;
            if (c == '\\') {
                if (escaped)
                    *escaped = true;
                ++m_at;
            }
        }
        return false;
    }
    // One value of any kind, up to the comma, bracket or brace that follows it at its own level.
    bool skipValue(int depth)
    {
        // `depth` is the nesting the value already sits in, `level` what it has opened itself. The
        // scan stops on the delimiter, not after it: from the start of {"a":[1,2]},7 it stops at
        // the comma before the 7.
        int level = 0;
        while (m_at < m_size) {
            const char c = m_text[m_at];
            if (c == '"') {
                // Quoted texts are skipped whole, so brackets and commas inside them do not count.
                if (!skipString())
                    return false;
                continue;
            }
            if (c == '{' || c == '[') {
                // An entry of the list is scanned with depth 2, so it may open 254 levels itself;
                // the 255th is refused.
                if (++level + depth > maxDepth)
                    return false;
            } else if (c == '}' || c == ']') {
                // A closer at level 0 belongs to whatever encloses the value. The kinds of bracket
                // are not compared, so "[}" passes here and is left for the parser to refuse.
                if (level == 0)
                    return true;
                --level;
            } else if (c == ',' && level == 0) {
                return true;
            }
            ++m_at;
        }
        // A value that runs to the end of the text is accepted if nothing is open; the callers
        // then miss the closing bracket or brace they need and give up.
        return level == 0;
    }

    // Well under the parser's own nesting limit: a stretch parsed alone sits two levels higher up
    // than in the whole document.
    static constexpr int maxDepth = 256;

private:
    const char *m_text;
    qsizetype m_size;
    qsizetype m_at = 0;
};

} // namespace

// Finds, in one pass over the top-level object, where each entry of the "data" list starts and
// ends, so that entries can be parsed separately. No result means only that the list cannot be
// divided this way, not that the body is invalid: an empty list or a key with an escape gives none
// either.
std::optional<ListEntries> locateDataList(const QByteArray &body)
{
    StructureScan scan(body);
    scan.skipSpace();
    if (!scan.take('{'))
        return std::nullopt;
    std::optional<ListEntries> found;
    qsizetype listOpen = -1;
    qsizetype listClose = -1;
    scan.skipSpace();
    if (scan.peek() != '}') {
        for (;;) {
            scan.skipSpace();
            const qsizetype keyStart = scan.position();
            bool escaped = false;
            if (!scan.skipString(&escaped) || escaped)
                return std::nullopt;
            const bool isData = QByteArrayView(body).sliced(keyStart, scan.position() - keyStart) == "\"data\"";
            scan.skipSpace();
            if (!scan.take(':'))
                return std::nullopt;
            scan.skipSpace();
            if (isData) {
                // With a second "data" key it would be unclear which list counts, so duplicates
                // are refused, as is a "data" that is no list.
                if (found || scan.peek() != '[')
                    return std::nullopt;
                listOpen = scan.position();
                scan.take('[');
                found.emplace();
                scan.skipSpace();
                if (scan.peek() == ']')
                    return std::nullopt; // nothing to share out
                for (;;) {
                    scan.skipSpace();
                    const char first = scan.peek();
                    // skipValue accepts a value of no length, so "[1,,2]" and "[1,]" have to be
                    // caught here. This also guarantees that every recorded entry has at least one
                    // byte.
                    if (first == ',' || first == ']' || scan.atEnd())
                        return std::nullopt;
                    found->starts.push_back(scan.position());
                    if (!scan.skipValue(2))
                        return std::nullopt;
                    // The end is the position of the following comma or bracket, so white space
                    // after the entry belongs to its stretch; the parser skips it.
                    found->ends.push_back(scan.position());
                    if (scan.take(','))
                        continue;
                    if (scan.peek() != ']')
                        return std::nullopt;
                    listClose = scan.position();
                    scan.take(']');
                    break;
                }
            } else if (!scan.skipValue(1)) {
                return std::nullopt;
            }
            scan.skipSpace();
            if (scan.take(','))
                continue;
            if (scan.peek() != '}')
                return std::nullopt;
            break;
        }
    }
    if (!found)
        return std::nullopt;
    // What lies around the list must be valid JSON too, with the list as "data".
    const QByteArray around = body.first(listOpen + 1) + body.sliced(listClose);
    QJsonParseError error;
    // For {"a":1,"data":[5,6],"b":2} the text parsed here is {"a":1,"data":[],"b":2}. The scan
    // stopped at the closing brace, so this parse is also what refuses anything but white space
    // after it.
    const QJsonDocument envelope = QJsonDocument::fromJson(around, &error);
    if (error.error != QJsonParseError::NoError || !envelope.isObject())
        return std::nullopt;
    // The parser must find the emptied list under "data" as well; if it reads the body differently
    // from the scan, the recorded positions are not used.
    const QJsonValue data = envelope.object().value(QStringLiteral("data"));
    if (!data.isArray() || !data.toArray().isEmpty())
        return std::nullopt;
    return found;
}

std::optional<QJsonArray> parseListEntries(const QByteArray &body, const ListEntries &entries, qsizetype first,
                                           qsizetype last)
{
    // The entries from `first` up to but not including `last` are parsed in one go, since the
    // commas between them lie in the stretch already: 2 and 5 take starts[2] to ends[4] and give
    // three values. `first` must be less than `last`, and `last` at most the number of entries.
    const qsizetype begin = entries.starts[size_t(first)];
    const qsizetype end = entries.ends[size_t(last - 1)];
    QByteArray stretch;
    stretch.reserve(end - begin + 2);
    stretch.append('[').append(QByteArrayView(body).sliced(begin, end - begin)).append(']');
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(stretch, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QJsonArray values = document.array();
    // With another number of values, position i of the result would no longer be entry first + i
    // of the list, so the stretch is refused.
    if (values.size() != last - first)
        return std::nullopt;
    return values;
}

std::optional<QJsonValue> parseListEntry(const QByteArray &body, const ListEntries &entries, qsizetype index)
{
    const qsizetype begin = entries.starts[size_t(index)];
    const qsizetype end = entries.ends[size_t(index)];
    // Reading the first byte is within bounds because locateDataList records no empty entry, and
    // it skips white space before an entry, so this byte shows the kind of value.
    const char first = body.at(begin);
    QJsonParseError error;
    if (first == '{' || first == '[') {
        // An object or a list is a document of its own: parsed where it lies in the body.
        const QJsonDocument document
                = QJsonDocument::fromJson(QByteArray::fromRawData(body.constData() + begin, end - begin), &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
        if (document.isObject())
            return document.object();
        if (document.isArray())
            return document.array();
        return std::nullopt;
    }
    // A lone text, number, Boolean or null only parses inside a list.
    QByteArray wrapped;
    wrapped.reserve(end - begin + 2);
    wrapped.append('[').append(QByteArrayView(body).sliced(begin, end - begin)).append(']');
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().at(0);
}

// Carries no value, only the coding path "data", so that errors about entries parsed on their own
// can name their place in the whole answer.
json::Decoder dataListDecoder()
{
    return json::Decoder(QJsonValue(), QStringList{QStringLiteral("data")});
}

namespace {

// Faults in a range of whole pages in one call instead of a fault per page (on huge pages where
// advised); touched page by page where the kernel lacks the call.
void populate(uintptr_t begin, uintptr_t end)
{
    // The advice leaves the memory's contents as they are, but the fallback writes a zero into the
    // first byte of every page, so this is only for memory that holds nothing yet. `volatile`
    // keeps the compiler from dropping those writes.
    if (::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE) != 0) {
        const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
        for (uintptr_t at = begin; at < end; at += page)
            *reinterpret_cast<volatile char *>(at) = 0;
    }
}

} // namespace

// Faults in the whole 2 MiB pages inside the buffer, shared between the calling thread and at most
// one helper. It must run before the buffer is filled, as populate() may overwrite bytes. The
// partial pages at both ends are left alone, so memory beside the buffer is not touched.
void populateHugePages(const void *data, size_t bytes)
{
    constexpr uintptr_t huge = uintptr_t(2) << 20;
    const uintptr_t begin = (uintptr_t(data) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (uintptr_t(data) + bytes) & ~(huge - 1);
    if (end <= begin)
        return;
    const size_t pages = (end - begin) / huge;
    std::atomic<size_t> next{0};
    const auto work = [&next, begin, pages] {
        for (size_t page = next.fetch_add(1); page < pages; page = next.fetch_add(1))
            populate(begin + page * huge, begin + (page + 1) * huge);
    };
    std::thread helper;
    // A single page cannot be shared out, so no thread is started for it.
    if (pages > 1) {
        try {
            helper = std::thread(work);
        } catch (const std::system_error &) {
            // no thread to be had: this one does it all
        }
    }
    work();
    // Not joinable when no helper was started. Otherwise it must be joined before returning,
    // because it uses the counter on this stack frame.
    if (helper.joinable())
        helper.join();
}

ReleaseParsedAnswer::~ReleaseParsedAnswer()
{
    // The size of the body stands in for the cost of freeing what was parsed from it; below 256
    // KiB the members are simply destroyed here.
    constexpr qsizetype largeAnswer = 256 * 1024;
    if (m_bodySize < largeAnswer)
        return;
    // Freeing the parsed nodes of a long list takes longer than handing the task over.
    try {
        // The pool keeps its task in a std::function, which needs a copyable callable, hence the
        // shared pointer around the moved decoder. An exception leaving a destructor would end the
        // program, so a failed allocation is caught.
        auto parsed = std::make_shared<json::Decoder>(std::move(m_root));
        QThreadPool::globalInstance()->start([parsed]() mutable { parsed.reset(); });
    } catch (const std::bad_alloc &) {
        // Released here, where it is.
    }
}

namespace {

QString communityText()
{
    return QStringLiteral("Please check the app for updates or contact support if the issue persists: ")
            + MurvaneAPI::communityURL();
}

Log::AttachmentPtr bodyAttachment(const QByteArray &body)
{
    return std::make_shared<const Log::Attachment>(QStringLiteral("Data"), body, Log::Attachment::ContentType::json);
}

Log::Metadata contextMetadata(const json::DecodingError &error)
{
    Log::Metadata metadata;
    metadata.set(QStringLiteral("Coding path"), error.codingPath().join(u'.'));
    metadata.set(QStringLiteral("Reason"), error.debugDescription());
    return metadata;
}

// The expected type named in a decoding description ("Expected to decode Int but ...").
QString expectedTypeName(const json::DecodingError &error)
{
    // Both patterns rely on the wording of the decoding descriptions: "Expected to decode Int but
    // ..." and "Expected Int value ..." each give "Int". If that wording changes, nothing fails,
    // but messages name the type as "Value".
    static const QRegularExpression mismatch(QStringLiteral("^Expected to decode (\\S+) "));
    static const QRegularExpression missing(QStringLiteral("^Expected (\\S+) value"));
    for (const QRegularExpression *pattern : {&mismatch, &missing}) {
        const QRegularExpressionMatch match = pattern->match(error.debugDescription());
        if (match.hasMatch())
            return match.captured(1);
    }
    return QStringLiteral("Value");
}

QString missingKeyName(const json::DecodingError &error)
{
    // Takes the first quoted name after the word key, so a description holding key "id" gives
    // "id"; without a match the name is empty.
    static const QRegularExpression key(QStringLiteral("key \"([^\"]*)\""));
    const QRegularExpressionMatch match = key.match(error.debugDescription());
    return match.hasMatch() ? match.captured(1) : QString();
}

std::optional<QString> utf8Text(const QByteArray &body)
{
    // Stateless makes a character cut off at the end of the body an error; otherwise the decoder
    // would keep its bytes and wait for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

// Picks the most telling reason why "data" could not be decoded: first the answer's own "error"
// object, then a text sent in place of the data, and last the decoding failure passed in.
ErrorPtr apiResultFailure(const json::Decoder &root, const json::DecodingError &dataFailure)
{
    // Once "error" is present it decides the outcome: if it cannot be decoded, that failure is
    // reported and `dataFailure` is dropped.
    if (root.value().isObject() && root.value().toObject().contains(QStringLiteral("error"))) {
        try {
            return makeErrorPtr(root.required<ErrorObject>(QStringLiteral("error")));
        } catch (const json::DecodingError &error) {
            return makeErrorPtr(error);
        }
    }
    // A plain text under "data" is taken as the server's message and wrapped as an internal server
    // error named "engine_error".
    if (auto text = root.lenient<QString>(QStringLiteral("data")))
        return makeErrorPtr(ErrorObject(ApiErrorCode::internal_server_error, QStringLiteral("engine_error"), *text));
    return makeErrorPtr(dataFailure);
}

std::optional<CommonError> htmlFailure(const QByteArray &body)
{
    // Only the first character after white space counts: a JSON answer (megabytes for a long list)
    // is not turned into text to learn that it starts with "{". A non-ASCII start may be Unicode
    // white space before "<": the whole text decides then.
    qsizetype first = 0;
    // The range from '\t' to '\r' covers the five ASCII control characters that count as white
    // space, codes 9 to 13.
    while (first < body.size() && (body.at(first) == ' ' || (body.at(first) >= '\t' && body.at(first) <= '\r')))
        ++first;
    // A body starting with "{" ends here, as does an empty or blank one. One starting with the
    // bytes C2 A0, a no-break space, goes on, and trimmed() removes that space below. The cast is
    // needed because char may be signed, which would make such bytes negative.
    if (first == body.size() || (body.at(first) != '<' && uchar(body.at(first)) < 0x80))
        return std::nullopt;
    // A body that is not valid UTF-8 is not reported as HTML, even when it starts with "<".
    const auto text = utf8Text(body);
    if (!text || !text->trimmed().startsWith(u'<'))
        return std::nullopt;
    return CommonError("Something went wrong. Please try again later or contact support.",
                       {.recoverySuggestion = Log::Message("This may be due to server maintenance or unexpected "
                                                           "downtime. Please try again later or reach out to support."),
                        .domain = Log::Domain::api});
}

// Builds the error shown for an answer that could not be decoded, from the most exact source to
// the least: the decoding error with its path, then the body read as an error envelope, then the
// body's bare text.
CommonError decodingFailure(const QByteArray &body, const ErrorPtr &failure)
{
    // The cast gives null for any other kind of failure, which then goes on to the envelope
    // attempt below.
    if (const auto *decoding = dynamic_cast<const json::DecodingError *>(failure.get())) {
        const QString path = decoding->codingPath().join(u'.');
        const Log::Metadata metadata = contextMetadata(*decoding);
        using Kind = json::DecodingError::Kind;
        switch (decoding->kind()) {
        case Kind::typeMismatch:
            return CommonError(Log::Message(QStringLiteral("Type mismatch: ") + expectedTypeName(*decoding)
                                            + QStringLiteral(" in JSON path: ") + path),
                               {.recoverySuggestion = Log::Message(communityText()),
                                .domain = Log::Domain::api,
                                .metadata = metadata});
        case Kind::valueNotFound:
            return CommonError(Log::Message(QStringLiteral("Missing value: ") + expectedTypeName(*decoding)
                                            + QStringLiteral(" in JSON path: ") + path),
                               {.recoverySuggestion = Log::Message(communityText()),
                                .domain = Log::Domain::api,
                                .metadata = metadata});
        // Unlike the two cases above, the missing field is named in the recovery suggestion and
        // the main message is a fixed text.
        case Kind::keyNotFound:
            return CommonError(
                    "If the issue persists, Copy logs and report the issue from the menu bar item",
                    {.recoverySuggestion = Log::Message(QStringLiteral("Missing field: ") + missingKeyName(*decoding)
                                                        + QStringLiteral(" in JSON path: ") + path),
                     .domain = Log::Domain::api,
                     .metadata = metadata});
        // Of the decoding errors only this kind attaches the body, since a path alone does not
        // show what was corrupted.
        case Kind::dataCorrupted: {
            QString reason = QStringLiteral("Data corrupted");
            const QString details = metadata.text(0, false);
            if (!details.isEmpty())
                reason += QStringLiteral(". ") + details;
            return CommonError(Log::Message(reason),
                               {.recoverySuggestion = Log::Message(communityText()),
                                .domain = Log::Domain::api,
                                .attachments = {bodyAttachment(body)},
                                .metadata = metadata});
        }
        }
    }
    try {
        // A DecodingError here means only that the body is no error envelope; it is swallowed and
        // the plain text below is used.
        const ServerError envelope = json::decode<ServerError>(body);
        std::optional<Log::Message> recovery;
        // An absent message gives the general support text, an empty one gives no suggestion at
        // all, and any other is shown as the server sent it.
        if (!envelope.error.message)
            recovery = Log::Message(communityText());
        else if (!envelope.error.message->isEmpty())
            recovery = Log::Message(*envelope.error.message);
        return CommonError(Log::Message(String::capitalizedSentence(envelope.error.error)),
                           {.recoverySuggestion = recovery,
                            .domain = Log::Domain::api,
                            .underlyingError = makeErrorPtr(envelope.error),
                            .attachments = {bodyAttachment(body)}});
    } catch (const json::DecodingError &) {
    }
    // The whole body becomes the message, or "nil" if it is not valid UTF-8. The original failure
    // stays attached as the underlying error, so its cause is not lost.
    const auto text = utf8Text(body);
    return CommonError(Log::Message(text ? *text : QStringLiteral("nil")),
                       {.domain = Log::Domain::api, .underlyingError = failure});
}

} // namespace detail

} // namespace murvane

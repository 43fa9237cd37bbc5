// A recording list's plain entries read straight from their JSON text: a long list holds thousands
// of them, and reading each through a parsed document and the member-by-member decoder costs about
// five times the parse of the text itself.
#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace murvane::Authorized {

namespace {

bool isPlainDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads strict JSON from one entry's text. Every read answers false on anything it does not read
// exactly as Qt's parser would: escapes in decoded texts, control characters, malformed or
// overlong UTF-8, surrogates and noncharacters, numbers outside JSON's own grammar or that round
// to nothing or out of range, nesting deeper than a list entry needs. The caller then leaves the
// entry to the parser and the decoder.
class PlainJsonText
{
public:
    explicit PlainJsonText(QByteArrayView text)
        : m_at(text.data())
        , m_end(text.data() + text.size())
    {
    }

    bool atEnd() const { return m_at >= m_end; }
    char peek() const { return m_at < m_end ? *m_at : '\0'; }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }
    void skipSpace()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    // A text without escapes: its UTF-8 bytes between the quotes.
    bool rawText(QByteArrayView &bytes)
    {
        if (!take('"'))
            return false;
        const char *begin = m_at;
        while (m_at < m_end) {
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                bytes = QByteArrayView(begin, m_at - begin);
                ++m_at;
                return true;
            }
            if (c == '\\' || c < 0x20)
                return false;
            if (c < 0x80)
                ++m_at;
            else if (!skipUtf8Sequence())
                return false;
        }
        return false;
    }
    bool text(QString &value)
    {
        QByteArrayView bytes;
        if (!rawText(bytes))
            return false;
        value = QString::fromUtf8(bytes);
        return true;
    }
    // The value when it is a text, nothing for null.
    bool optionalText(std::optional<QString> &value)
    {
        if (word("null")) {
            value.reset();
            return true;
        }
        QString read;
        if (!text(read))
            return false;
        value = std::move(read);
        return true;
    }

    // A number as the parser gives it to the decoder: a whole number of up to 15 digits exactly,
    // any other correctly rounded (the parser's own conversion rounds correctly too).
    bool number(double &value)
    {
        const char *begin = m_at;
        const bool negative = take('-');
        if (!take('0')) {
            if (!(peek() >= '1' && peek() <= '9'))
                return false;
            while (isPlainDigit(peek()))
                ++m_at;
        }
        bool whole = true;
        if (take('.')) {
            whole = false;
            if (!isPlainDigit(peek()))
                return false;
            while (isPlainDigit(peek()))
                ++m_at;
        }
        if (peek() == 'e' || peek() == 'E') {
            whole = false;
            ++m_at;
            if (peek() == '+' || peek() == '-')
                ++m_at;
            if (!isPlainDigit(peek()))
                return false;
            while (isPlainDigit(peek()))
                ++m_at;
        }
        const char *digits = begin + (negative ? 1 : 0);
        if (whole && m_at - digits <= 15) {
            qint64 n = 0;
            for (const char *p = digits; p < m_at; ++p)
                n = n * 10 + (*p - '0');
            value = double(negative ? -n : n);
            return true;
        }
        const auto [end, error] = std::from_chars(begin, m_at, value);
        return error == std::errc() && end == m_at && std::isfinite(value) && value != 0;
    }
    // A whole number that fits T, as the decoder takes it (at most 2^53 in size, then T's range).
    template<typename T>
    bool integer(T &value)
    {
        double read = 0;
        if (!number(read) || std::trunc(read) != read || std::fabs(read) > 9007199254740992.0)
            return false;
        const auto whole = qint64(read);
        if (whole < qint64(std::numeric_limits<T>::min()) || whole > qint64(std::numeric_limits<T>::max()))
            return false;
        value = T(whole);
        return true;
    }
    template<typename T>
    bool optionalInteger(std::optional<T> &value)
    {
        if (word("null")) {
            value.reset();
            return true;
        }
        T read{};
        if (!integer(read))
            return false;
        value = read;
        return true;
    }

    bool word(QByteArrayView literal)
    {
        if (m_end - m_at < literal.size() || QByteArrayView(m_at, literal.size()) != literal)
            return false;
        m_at += literal.size();
        return true;
    }

    // Any value, checked and passed over (members the entry does not read).
    bool skipValue(int depth)
    {
        if (depth > maxDepth)
            return false;
        switch (peek()) {
        case '"': return skipText();
        case 't': return word("true");
        case 'f': return word("false");
        case 'n': return word("null");
        case '[':
            ++m_at;
            skipSpace();
            if (take(']'))
                return true;
            for (;;) {
                skipSpace();
                if (!skipValue(depth + 1))
                    return false;
                skipSpace();
                if (take(','))
                    continue;
                return take(']');
            }
        case '{': return object([this, depth](QByteArrayView) { return skipValue(depth + 1); });
        default: {
            double ignored = 0;
            return number(ignored);
        }
        }
    }

    // The members of an object, each handed to `member(key)` with the reader on its value; false as
    // soon as one is not read, a key holds an escape or the object is not well formed.
    template<typename Member>
    bool object(Member &&member)
    {
        if (!take('{'))
            return false;
        skipSpace();
        if (take('}'))
            return true;
        for (;;) {
            skipSpace();
            QByteArrayView key;
            if (!rawText(key))
                return false;
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            if (!member(key))
                return false;
            skipSpace();
            if (take(','))
                continue;
            return take('}');
        }
    }

private:
    static constexpr int maxDepth = 32;

    // A text whose simple escapes are passed over (a "\u" escape is left to the parser).
    bool skipText()
    {
        if (!take('"'))
            return false;
        while (m_at < m_end) {
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (m_end - m_at < 2)
                    return false;
                switch (m_at[1]) {
                case '"':
                case '\\':
                case '/':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't': m_at += 2; break;
                default: return false;
                }
            } else if (c < 0x80) {
                ++m_at;
            } else if (!skipUtf8Sequence()) {
                return false;
            }
        }
        return false;
    }

    // One well-formed UTF-8 sequence of a character that is neither a surrogate nor a noncharacter.
    bool skipUtf8Sequence()
    {
        const auto lead = static_cast<unsigned char>(*m_at);
        int length = 0;
        char32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (m_end - m_at < length)
            return false;
        for (int i = 1; i < length; ++i) {
            const auto c = static_cast<unsigned char>(m_at[i]);
            if ((c & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (c & 0x3F);
        }
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        if ((code >= 0xD800 && code <= 0xDFFF) || (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE)
            return false;
        m_at += length;
        return true;
    }

    const char *m_at;
    const char *m_end;
};

// An enumeration's raw value as its decoding takes it: an unknown text is the table's fallback case
// where it has one, else not read here (the decoder reports it).
template<typename E>
bool readEnum(PlainJsonText &in, std::optional<E> &value)
{
    if (in.word("null")) {
        value.reset();
        return true;
    }
    QString text;
    if (!in.text(text))
        return false;
    if (auto known = fromRaw<E>(text)) {
        value = *known;
        return true;
    }
    if constexpr (HasDecodingFallback<E>) {
        value = EnumTable<E>::fallback;
        return true;
    } else {
        return false;
    }
}

bool readDate(PlainJsonText &in, QDateTime &value)
{
    QString text;
    if (!in.text(text))
        return false;
    std::optional<QDateTime> date = parseIsoDate(text);
    if (!date)
        return false;
    value = std::move(*date);
    return true;
}

// Marks a member as read; false when it was read before (the parser keeps one of the two).
bool firstTime(unsigned &seen, unsigned bit)
{
    if (seen & bit)
        return false;
    seen |= bit;
    return true;
}

// A stage without an error or a re-analysis (a null one is absent).
bool readStage(PlainJsonText &in, MurvaneRecording::StageState &stage)
{
    enum : unsigned { status = 1, pct = 2, error = 4, updatedAt = 8, reanalysis = 16 };
    unsigned seen = 0;
    const bool read = in.object([&](QByteArrayView key) {
        if (key == "status") {
            std::optional<MurvaneRecording::StageStatus> value;
            if (!firstTime(seen, status) || !readEnum(in, value) || !value)
                return false;
            stage.status = *value;
            return true;
        }
        if (key == "pct")
            return firstTime(seen, pct) && in.integer(stage.pct);
        if (key == "error")
            return firstTime(seen, error) && in.word("null");
        if (key == "reanalysis")
            return firstTime(seen, reanalysis) && in.word("null");
        if (key == "updatedAt") {
            if (!firstTime(seen, updatedAt))
                return false;
            if (in.word("null"))
                return true;
            QDateTime date;
            if (!readDate(in, date))
                return false;
            stage.updatedAt = std::move(date);
            return true;
        }
        return in.skipValue(0);
    });
    return read && (seen & (status | pct)) == (status | pct);
}

bool readProgress(PlainJsonText &in, MurvaneRecording::RecordingProgress &progress)
{
    enum : unsigned { recording = 1, transcript = 2, summary = 4 };
    unsigned seen = 0;
    const bool read = in.object([&](QByteArrayView key) {
        if (key == "recording")
            return firstTime(seen, recording) && readStage(in, progress.recording);
        if (key == "transcript")
            return firstTime(seen, transcript) && readStage(in, progress.transcript);
        if (key == "summary")
            return firstTime(seen, summary) && readStage(in, progress.summary);
        return in.skipValue(0);
    });
    return read && seen == (recording | transcript | summary);
}

bool readTags(PlainJsonText &in, std::optional<QStringList> &tags)
{
    if (in.word("null")) {
        tags.reset();
        return true;
    }
    if (!in.take('['))
        return false;
    QStringList list;
    in.skipSpace();
    if (!in.take(']')) {
        for (;;) {
            in.skipSpace();
            QString tag;
            if (!in.text(tag))
                return false;
            list.append(std::move(tag));
            in.skipSpace();
            if (in.take(','))
                continue;
            if (!in.take(']'))
                return false;
            break;
        }
    }
    tags = std::move(list);
    return true;
}

} // namespace

std::optional<RecordingPreview> RecordingPreview::decodeText(QByteArrayView text)
{
    enum : unsigned {
        id = 1u << 0,
        time = 1u << 1,
        version = 1u << 2,
        tags = 1u << 3,
        progress = 1u << 4,
        duration = 1u << 5,
        title = 1u << 6,
        preview = 1u << 7,
        topics = 1u << 8,
        tasks = 1u << 9,
        lang = 1u << 10,
        platform = 1u << 11,
        participants = 1u << 12,
        folderId = 1u << 13,
        starred = 1u << 14,
        visibility = 1u << 15,
        teamId = 1u << 16,
        owner = 1u << 17,
        source = 1u << 18,
    };
    constexpr unsigned required = id | time | version | progress | duration;
    PlainJsonText in(text);
    RecordingPreview p;
    unsigned seen = 0;
    in.skipSpace();
    const bool read = in.object([&](QByteArrayView key) {
        const auto member = [&](unsigned bit, auto &&reader) { return firstTime(seen, bit) && reader(); };
        if (key == "id")
            return member(id, [&] { return in.text(p.id); });
        if (key == "time")
            return member(time, [&] { return readDate(in, p.time); });
        if (key == "version")
            return member(version, [&] { return in.integer(p.version); });
        if (key == "tags")
            return member(tags, [&] { return readTags(in, p.tags); });
        if (key == "progress")
            return member(progress, [&] { return readProgress(in, p.progress); });
        if (key == "duration")
            return member(duration, [&] { return in.number(p.duration); });
        if (key == "title")
            return member(title, [&] { return in.optionalText(p.title); });
        if (key == "preview")
            return member(preview, [&] { return in.optionalText(p.preview); });
        if (key == "topics")
            return member(topics, [&] { return in.optionalInteger(p.topics); });
        if (key == "tasks")
            return member(tasks, [&] { return in.optionalInteger(p.tasks); });
        if (key == "lang")
            return member(lang, [&] { return readEnum(in, p.lang); });
        if (key == "platform")
            return member(platform, [&] { return readEnum(in, p.platform); });
        if (key == "participants")
            return member(participants, [&] { return in.optionalInteger(p.participants); });
        if (key == "folderId")
            return member(folderId, [&] { return in.optionalText(p.folderId); });
        if (key == "starred") {
            return member(starred, [&] {
                if (in.word("true"))
                    p.starred = true;
                else if (in.word("false"))
                    p.starred = false;
                else
                    return in.word("null");
                return true;
            });
        }
        if (key == "visibility")
            return member(visibility, [&] { return readEnum(in, p.visibility); });
        if (key == "teamId")
            return member(teamId, [&] { return in.optionalText(p.teamId); });
        if (key == "owner")
            return member(owner, [&] { return in.optionalText(p.owner); });
        if (key == "source") {
            return member(source, [&] {
                if (in.word("null"))
                    return true;
                QString raw;
                if (!in.text(raw))
                    return false;
                p.source = AppSource::fromRaw(raw).value_or(AppSource::unknown);
                return true;
            });
        }
        return in.skipValue(0);
    });
    in.skipSpace();
    if (!read || !in.atEnd() || (seen & required) != required)
        return std::nullopt;
    return p;
}

} // namespace murvane::Authorized

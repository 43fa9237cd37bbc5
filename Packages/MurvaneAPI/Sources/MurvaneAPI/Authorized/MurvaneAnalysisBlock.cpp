// Decoding, encoding and text of the notes document and its blocks.
#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"

#include "MurvaneLog/Log.h"

#include <QUuid>

#include <cmath>

namespace murvane::Authorized {

namespace murvaneanalysis_detail {

using MA = MurvaneAnalysis;

template<typename E>
std::optional<E> optionalStrictEnum(const json::Decoder &decoder, const QString &key)
{
    return optionalEnum<E>(decoder, key);
}

// Any failure gives no value.
template<typename E>
std::optional<E> lenientRaw(const json::Decoder &decoder, const QString &key)
{
    return lenientEnum<E>(decoder, key);
}

QList<MA::RichTextSegment> segments(const json::Decoder &decoder)
{
    return decoder.decodeArray<MA::RichTextSegment>();
}

QJsonArray encodeBlocks(const QList<MA::Block> &blocks)
{
    QJsonArray array;
    for (const MA::Block &block : blocks)
        array.append(block.encode());
    return array;
}

template<typename T>
QJsonArray encodeList(const QList<T> &values)
{
    QJsonArray array;
    for (const T &value : values)
        array.append(value.encode());
    return array;
}

// The block's content, read by its kind.
MA::Content decodeContent(MA::BlockKind kind, const json::Decoder &block,
                          const std::optional<MA::BlockProperties> &properties)
{
    using C = MA::Content;
    const std::optional<MA::TextSize> size = properties ? properties->text_size : std::nullopt;
    if (kind == MA::BlockKind::divider)
        return C{C::Divider{}};
    block.required<QJsonValue>(QStringLiteral("content"));
    const json::Decoder content = block.nested(QStringLiteral("content"));
    if (content.isNull())
        content.throwTypeMismatch(QStringLiteral("content"));
    switch (kind) {
    case MA::BlockKind::header: return C{C::Header{{segments(content), size}}};
    case MA::BlockKind::topic: return C{C::Topic{{segments(content), size}}};
    case MA::BlockKind::rich_text: return C{C::RichText{segments(content)}};
    case MA::BlockKind::quote: return C{C::Quote{segments(content)}};
    case MA::BlockKind::list: return C{C::List{content.decodeArray<MA::ListElement>()}};
    case MA::BlockKind::column: {
        MA::ColumnContent columns;
        for (const json::Decoder &column : content.elements())
            columns.blocks.append(column.decodeArray<MA::Block>());
        return C{C::Column{columns}};
    }
    case MA::BlockKind::transcript: return C{C::Transcript{content.decode<MA::TranscriptContent>()}};
    case MA::BlockKind::note: return C{C::Note{content.decode<MA::NoteContent>()}};
    case MA::BlockKind::task: return C{C::Task{content.decode<MA::TaskContent>()}};
    case MA::BlockKind::callout: return C{C::Callout{content.decode<MA::CalloutContent>()}};
    case MA::BlockKind::button: return C{C::ButtonCase{content.decode<MA::Button>()}};
    case MA::BlockKind::divider: break;
    }
    return C{C::Divider{}};
}

QJsonValue encodeContent(const MA::Content &content)
{
    using C = MA::Content;
    return std::visit(
            [](const auto &value) -> QJsonValue {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, C::Header> || std::is_same_v<T, C::Topic>)
                    return encodeList(value.value.segments);
                else if constexpr (std::is_same_v<T, C::RichText> || std::is_same_v<T, C::Quote>)
                    return encodeList(value.value);
                else if constexpr (std::is_same_v<T, C::List>)
                    return encodeList(value.value);
                else if constexpr (std::is_same_v<T, C::Column>) {
                    QJsonArray columns;
                    for (const auto &column : value.value.blocks)
                        columns.append(encodeBlocks(column));
                    return columns;
                } else if constexpr (std::is_same_v<T, C::Divider>)
                    return QJsonValue(QJsonValue::Undefined);
                else
                    return value.value.encode();
            },
            content.value);
}

// The names of the union's cases when it is coded by itself.
constexpr const char *kCaseKeys[] = {"header", "richText", "list",    "column", "transcript", "note",
                                     "task",   "topic",    "divider", "quote",  "callout",    "button"};

void logFailure(const Log::Message &message, const json::DecodingError &error)
{
    Log::log(Log::Level::warning, CommonError(message, {.underlyingError = makeErrorPtr(error)}));
}

// A required list under the key: missing, null or another type fails.
json::Decoder requiredArray(const json::Decoder &decoder, const QString &key)
{
    decoder.required<QJsonValue>(key);
    const json::Decoder list = decoder.nested(key);
    if (!list.value().isArray())
        list.throwTypeMismatch(QStringLiteral("Array"));
    return list;
}

} // namespace murvaneanalysis_detail

using namespace murvaneanalysis_detail;

// ---- Speakers, properties and records ------------------------------------------------------------

MurvaneAnalysis::Speaker MurvaneAnalysis::Speaker::decode(const json::Decoder &decoder)
{
    Speaker speaker;
    speaker.id = decoder.required<QString>(QStringLiteral("id"));
    speaker.name = decoder.required<QString>(QStringLiteral("name"));
    speaker.source = lenientRaw<NameSource>(decoder, QStringLiteral("source"));
    speaker.placeholderIndex = decoder.lenient<qint64>(QStringLiteral("placeholderIndex"));
    return speaker;
}

QJsonValue MurvaneAnalysis::Speaker::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("name"), name);
    putRaw(object, QStringLiteral("source"), source);
    json::put(object, QStringLiteral("placeholderIndex"), placeholderIndex);
    return object;
}

MurvaneAnalysis::BlockProperties MurvaneAnalysis::BlockProperties::decode(const json::Decoder &decoder)
{
    return {decoder.optional<QString>(QStringLiteral("parent_id")),
            optionalStrictEnum<TextSize>(decoder, QStringLiteral("text_size"))};
}

QJsonValue MurvaneAnalysis::BlockProperties::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("parent_id"), parent_id);
    putRaw(object, QStringLiteral("text_size"), text_size);
    return object;
}

MurvaneAnalysis::Annotation MurvaneAnalysis::Annotation::decode(const json::Decoder &decoder)
{
    return {decoder.optional<bool>(QStringLiteral("bold")),
            decoder.optional<bool>(QStringLiteral("italic")),
            decoder.optional<bool>(QStringLiteral("strikethrough")),
            decoder.optional<bool>(QStringLiteral("underline")),
            decoder.optional<bool>(QStringLiteral("code")),
            decoder.optional<QString>(QStringLiteral("color"))};
}

QJsonValue MurvaneAnalysis::Annotation::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("bold"), bold);
    json::put(object, QStringLiteral("italic"), italic);
    json::put(object, QStringLiteral("strikethrough"), strikethrough);
    json::put(object, QStringLiteral("underline"), underline);
    json::put(object, QStringLiteral("code"), code);
    json::put(object, QStringLiteral("color"), color);
    return object;
}

QString MurvaneAnalysis::RichTextSegment::joinedText(const QList<RichTextSegment> &segments)
{
    QString text;
    for (const RichTextSegment &segment : segments)
        text += segment.text;
    return text;
}

MurvaneAnalysis::RichTextSegment MurvaneAnalysis::RichTextSegment::decode(const json::Decoder &decoder)
{
    return {decoder.required<QString>(QStringLiteral("text")),
            decoder.optional<Annotation>(QStringLiteral("annotations"))};
}

QJsonValue MurvaneAnalysis::RichTextSegment::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("text"), text);
    json::put(object, QStringLiteral("annotations"), annotations);
    return object;
}

MurvaneAnalysis::HeaderContent MurvaneAnalysis::HeaderContent::decode(const json::Decoder &decoder)
{
    return {decoder.required<QList<RichTextSegment>>(QStringLiteral("segments")),
            optionalStrictEnum<TextSize>(decoder, QStringLiteral("size"))};
}

QJsonValue MurvaneAnalysis::HeaderContent::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("segments"), encodeList(segments));
    putRaw(object, QStringLiteral("size"), size);
    return object;
}

MurvaneAnalysis::NoteContent MurvaneAnalysis::NoteContent::decode(const json::Decoder &decoder)
{
    NoteContent note;
    note.text = decoder.required<QString>(QStringLiteral("text"));
    note.authorId = decoder.optional<QString>(QStringLiteral("authorId"));
    if (auto time = decoder.optional<IsoDate>(QStringLiteral("time")))
        note.time = time->value;
    // The update time never fails the note: a date, else a number of seconds (or milliseconds).
    if (auto updated = decoder.lenient<IsoDate>(QStringLiteral("updated_time"))) {
        note.updatedTime = updated->value;
    } else if (auto number = decoder.lenient<double>(QStringLiteral("updated_time"))) {
        const double seconds = *number > 1'000'000'000'000.0 ? *number / 1000.0 : *number;
        // The date is written back as an ISO 8601 text, which holds whole seconds of the years 1 to
        // 9999 only: a number past them would be kept but never read back, and a fraction would be
        // lost on the first write.
        constexpr double firstSecond = -62'135'596'800.0; // 0001-01-01T00:00:00Z
        constexpr double endSecond = 253'402'300'800.0;   // 10000-01-01T00:00:00Z
        if (std::isfinite(seconds) && seconds >= firstSecond && seconds < endSecond) {
            const QDateTime date = QDateTime::fromSecsSinceEpoch(qint64(std::floor(seconds)), Qt::UTC);
            if (date.isValid() && date.date().year() >= 1 && date.date().year() <= 9999)
                note.updatedTime = date;
        }
    }
    return note;
}

QJsonValue MurvaneAnalysis::NoteContent::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("text"), text);
    json::put(object, QStringLiteral("authorId"), authorId);
    if (time)
        object.insert(QStringLiteral("time"), encodeDate(*time));
    if (updatedTime)
        object.insert(QStringLiteral("updated_time"), encodeDate(*updatedTime));
    return object;
}

MurvaneAnalysis::CalloutContent MurvaneAnalysis::CalloutContent::decode(const json::Decoder &decoder)
{
    return {decoder.required<QString>(QStringLiteral("icon")),
            decoder.required<QList<Block>>(QStringLiteral("blocks"))};
}

QJsonValue MurvaneAnalysis::CalloutContent::encode() const
{
    return QJsonObject{{QStringLiteral("icon"), icon}, {QStringLiteral("blocks"), encodeBlocks(blocks)}};
}

bool operator==(const MurvaneAnalysis::CalloutContent &a, const MurvaneAnalysis::CalloutContent &b)
{
    return a.icon == b.icon && a.blocks == b.blocks;
}

bool MurvaneAnalysis::ListElement::isNumbered() const
{
    qsizetype start = 0;
    qsizetype end = marker.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(marker.at(start)))
        ++start;
    while (end > start && blank(marker.at(end - 1)))
        --end;
    int digits = 0;
    for (qsizetype i = start; i < end; ++i) {
        const QChar c = marker.at(i);
        const char32_t code
                = c.isHighSurrogate() && i + 1 < end ? QChar::surrogateToUcs4(c, marker.at(i + 1)) : c.unicode();
        const auto category = QChar::category(code);
        if (category != QChar::Number_DecimalDigit && category != QChar::Number_Letter
            && category != QChar::Number_Other)
            break;
        ++digits;
        if (code > 0xFFFF)
            ++i;
    }
    return digits >= 1 && digits <= 3;
}

QString MurvaneAnalysis::ListElement::elementId() const
{
    return blocks.isEmpty() ? marker : blocks.first().id;
}

MurvaneAnalysis::ListElement MurvaneAnalysis::ListElement::decode(const json::Decoder &decoder)
{
    return {decoder.required<QString>(QStringLiteral("marker")),
            decoder.optional<QString>(QStringLiteral("marker_hint")),
            decoder.required<QList<Block>>(QStringLiteral("blocks"))};
}

QJsonValue MurvaneAnalysis::ListElement::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("marker"), marker);
    json::put(object, QStringLiteral("marker_hint"), marker_hint);
    object.insert(QStringLiteral("blocks"), encodeBlocks(blocks));
    return object;
}

bool operator==(const MurvaneAnalysis::ListElement &a, const MurvaneAnalysis::ListElement &b)
{
    return a.marker == b.marker && a.marker_hint == b.marker_hint && a.blocks == b.blocks;
}

MurvaneAnalysis::ColumnContent MurvaneAnalysis::ColumnContent::decode(const json::Decoder &decoder)
{
    ColumnContent content;
    for (const json::Decoder &column : requiredArray(decoder, QStringLiteral("blocks")).elements())
        content.blocks.append(column.decodeArray<Block>());
    return content;
}

QJsonValue MurvaneAnalysis::ColumnContent::encode() const
{
    QJsonArray columns;
    for (const auto &column : blocks)
        columns.append(encodeBlocks(column));
    return QJsonObject{{QStringLiteral("blocks"), columns}};
}

bool operator==(const MurvaneAnalysis::ColumnContent &a, const MurvaneAnalysis::ColumnContent &b)
{
    return a.blocks == b.blocks;
}

MurvaneAnalysis::TranscriptContent MurvaneAnalysis::TranscriptContent::decode(const json::Decoder &decoder)
{
    TranscriptContent content;
    content.speakerId = decoder.optional<QString>(QStringLiteral("speaker_id"));
    content.startTime = decoder.required<double>(QStringLiteral("start_time"));
    content.endTime = decoder.required<double>(QStringLiteral("end_time"));
    content.text = decoder.required<QString>(QStringLiteral("text"));
    return content;
}

QJsonValue MurvaneAnalysis::TranscriptContent::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("speaker_id"), speakerId);
    object.insert(QStringLiteral("start_time"), startTime);
    object.insert(QStringLiteral("end_time"), endTime);
    object.insert(QStringLiteral("text"), text);
    return object;
}

MurvaneAnalysis::TaskLink MurvaneAnalysis::TaskLink::decode(const json::Decoder &decoder)
{
    TaskLink link;
    link.provider = requiredEnum<IntegrationProvider>(decoder, QStringLiteral("provider"));
    link.link = decoder.required<QUrl>(QStringLiteral("link"));
    return link;
}

QJsonValue MurvaneAnalysis::TaskLink::encode() const
{
    return QJsonObject{{QStringLiteral("provider"), rawValue(provider)},
                       {QStringLiteral("link"), link.toString(QUrl::FullyEncoded)}};
}

MurvaneAnalysis::TaskContent MurvaneAnalysis::TaskContent::decode(const json::Decoder &decoder)
{
    return {decoder.required<QString>(QStringLiteral("name")), decoder.required<QString>(QStringLiteral("context")),
            decoder.optional<QString>(QStringLiteral("owner")),
            decoder.required<QList<TaskLink>>(QStringLiteral("links"))};
}

QJsonValue MurvaneAnalysis::TaskContent::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("context"), context);
    json::put(object, QStringLiteral("owner"), owner);
    object.insert(QStringLiteral("links"), encodeList(links));
    return object;
}

MurvaneAnalysis::Button MurvaneAnalysis::Button::decode(const json::Decoder &decoder)
{
    return {requiredEnum<ButtonKind>(decoder, QStringLiteral("kind"))};
}

QJsonValue MurvaneAnalysis::Button::encode() const
{
    return QJsonObject{{QStringLiteral("kind"), rawValue(kind)}};
}

// ---- The union coded by itself ------------------------------------------------------------------

MurvaneAnalysis::Content MurvaneAnalysis::Content::decode(const json::Decoder &decoder)
{
    const QJsonObject object = decoder.decode<QJsonObject>();
    int found = -1;
    int count = 0;
    for (int i = 0; i < int(std::size(kCaseKeys)); ++i) {
        if (object.contains(QLatin1String(kCaseKeys[i]))) {
            found = i;
            ++count;
        }
    }
    if (count != 1)
        decoder.throwTypeMismatch(QStringLiteral("Invalid number of keys found, expected one."));
    const json::Decoder payload = decoder.nested(QString::fromLatin1(kCaseKeys[found]));
    payload.decode<QJsonObject>();
    switch (found) {
    case 0: return {Header{payload.required<HeaderContent>(QStringLiteral("_0"))}};
    case 1: return {RichText{payload.required<QList<RichTextSegment>>(QStringLiteral("_0"))}};
    case 2: return {List{payload.required<QList<ListElement>>(QStringLiteral("_0"))}};
    case 3: return {Column{payload.required<ColumnContent>(QStringLiteral("_0"))}};
    case 4: return {Transcript{payload.required<TranscriptContent>(QStringLiteral("_0"))}};
    case 5: return {Note{payload.required<NoteContent>(QStringLiteral("_0"))}};
    case 6: return {Task{payload.required<TaskContent>(QStringLiteral("_0"))}};
    case 7: return {Topic{payload.required<HeaderContent>(QStringLiteral("_0"))}};
    case 8: return {Divider{}};
    case 9: return {Quote{payload.required<QList<RichTextSegment>>(QStringLiteral("_0"))}};
    case 10: return {Callout{payload.required<CalloutContent>(QStringLiteral("_0"))}};
    default: return {ButtonCase{payload.required<Button>(QStringLiteral("_0"))}};
    }
}

QJsonValue MurvaneAnalysis::Content::encode() const
{
    QJsonObject payload;
    std::visit(
            [&](const auto &value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, RichText> || std::is_same_v<T, Quote> || std::is_same_v<T, List>)
                    payload.insert(QStringLiteral("_0"), encodeList(value.value));
                else if constexpr (!std::is_same_v<T, Divider>)
                    payload.insert(QStringLiteral("_0"), value.value.encode());
            },
            value);
    return QJsonObject{{QString::fromLatin1(kCaseKeys[value.index()]), payload}};
}

// ---- Blocks --------------------------------------------------------------------------------------

MurvaneAnalysis::Block MurvaneAnalysis::Block::decode(const json::Decoder &decoder)
{
    Block block;
    block.id = decoder.required<QString>(QStringLiteral("id"));
    block.kind = requiredEnum<BlockKind>(decoder, QStringLiteral("kind"));
    block.properties = decoder.optional<BlockProperties>(QStringLiteral("properties"));
    try {
        block.content = decodeContent(block.kind, decoder, block.properties);
    } catch (const json::DecodingError &error) {
        logFailure(Log::message("Failed to parse Block content with id: ", block.id, ", kind: ", rawValue(block.kind),
                                "."),
                   error);
        throw;
    }
    return block;
}

QJsonValue MurvaneAnalysis::Block::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("kind"), rawValue(kind));
    json::put(object, QStringLiteral("properties"), properties);
    const QJsonValue contentValue = encodeContent(content);
    if (!contentValue.isUndefined())
        object.insert(QStringLiteral("content"), contentValue);
    return object;
}

std::optional<QString> MurvaneAnalysis::Block::plainText() const
{
    return std::visit(
            [](const auto &value) -> std::optional<QString> {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, Content::Header> || std::is_same_v<T, Content::Topic>)
                    return RichTextSegment::joinedText(value.value.segments);
                else if constexpr (std::is_same_v<T, Content::RichText> || std::is_same_v<T, Content::Quote>)
                    return RichTextSegment::joinedText(value.value);
                else if constexpr (std::is_same_v<T, Content::Transcript> || std::is_same_v<T, Content::Note>)
                    return value.value.text;
                else if constexpr (std::is_same_v<T, Content::Task>)
                    return QString(value.value.name + QLatin1Char('\n') + value.value.context).trimmed();
                else if constexpr (std::is_same_v<T, Content::Callout>) {
                    QStringList lines;
                    for (const Block &child : value.value.blocks) {
                        if (auto text = child.plainText())
                            lines.append(*text);
                    }
                    return lines.join(QLatin1Char('\n'));
                } else
                    return std::nullopt;
            },
            content.value);
}

MurvaneAnalysis::Block MurvaneAnalysis::Block::noticeCallout(const QString &title, const QString &message,
                                                             bool includesRegenerateButton)
{
    auto newId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    QList<Block> children;
    children.append(
            {newId(), BlockKind::header, {Content::Header{{{{title, std::nullopt}}, TextSize::h3}}}, std::nullopt});
    children.append({newId(), BlockKind::rich_text, {Content::RichText{{{message, std::nullopt}}}}, std::nullopt});
    if (includesRegenerateButton)
        children.append(
                {newId(), BlockKind::button, {Content::ButtonCase{{ButtonKind::regenerate_summary}}}, std::nullopt});
    return {newId(),
            BlockKind::callout,
            {Content::Callout{{QString::fromUtf8("\xF0\x9F\x92\x94"), children}}},
            std::nullopt};
}

QList<MurvaneAnalysis::Block> MurvaneAnalysis::decodeFailableBlocks(const json::Decoder &list)
{
    QList<Block> result;
    for (const json::Decoder &element : list.elements()) {
        try {
            result.append(element.decode<Block>());
        } catch (const json::DecodingError &error) {
            logFailure(Log::message("Failed to parse Block content"), error);
        }
    }
    return result;
}

// ---- The document --------------------------------------------------------------------------------

MurvaneAnalysis MurvaneAnalysis::decode(const json::Decoder &decoder)
{
    MurvaneAnalysis document;
    document.length = lenientRaw<SummaryLength>(decoder, QStringLiteral("length"));
    // Read as every language code is: "EN" and "pt-BR" are English and Portuguese, an unknown code
    // is `unknown`; only a value that is no text gives none.
    document.language = lenientEnum<ApiLang>(decoder, QStringLiteral("language"));
    document.kind = lenientRaw<TemplateKind>(decoder, QStringLiteral("kind"));
    document.engine = decoder.lenient<AIEngine>(QStringLiteral("engine"));
    // One malformed speaker empties the list; the document still decodes.
    document.speakers = decoder.lenient<QList<Speaker>>(QStringLiteral("speakers")).value_or(QList<Speaker>());
    for (const auto &[key, list] : {std::pair{QStringLiteral("summary"), &document.summary},
                                    std::pair{QStringLiteral("transcript"), &document.transcript},
                                    std::pair{QStringLiteral("errors"), &document.errors}}) {
        *list = decodeFailableBlocks(requiredArray(decoder, key));
    }
    const json::Decoder notes = decoder.nested(QStringLiteral("notes"));
    if (notes.value().isArray())
        document.notes = decodeFailableBlocks(notes);
    return document;
}

QJsonValue MurvaneAnalysis::encode() const
{
    QJsonObject object;
    putRaw(object, QStringLiteral("length"), length);
    putRaw(object, QStringLiteral("language"), language);
    putRaw(object, QStringLiteral("kind"), kind);
    if (engine)
        object.insert(QStringLiteral("engine"), engine->rawValue());
    object.insert(QStringLiteral("summary"), encodeBlocks(summary));
    object.insert(QStringLiteral("transcript"), encodeBlocks(transcript));
    object.insert(QStringLiteral("errors"), encodeBlocks(errors));
    if (speakers)
        object.insert(QStringLiteral("speakers"), encodeList(*speakers));
    object.insert(QStringLiteral("notes"), encodeBlocks(notes));
    return object;
}

} // namespace murvane::Authorized

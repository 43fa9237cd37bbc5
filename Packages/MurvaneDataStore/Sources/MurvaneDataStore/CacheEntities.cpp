// Conversions between the cached rows and the backend records, and the cache's JSON codec.
#include "MurvaneDataStore/CacheEntities.h"

#include "MurvaneAPI/Coding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace murvane {

namespace {

// Turns backend records into flat cache rows and back, keeping nested values such as attendees,
// tags, chat scopes and whole recordings as compact JSON. For most types make() sets the id and
// the caching time and leaves the other fields to update(), which can also refresh an existing
// row. The reading side tolerates damage: JSON that can't be read becomes an empty or absent value
// where the record can live without it, and no record at all where it can't. Values the cache
// doesn't store, such as a preview's progress, are filled in with fixed ones.
QByteArray compactJson(const QJsonValue &value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isNull())
        return QByteArrayLiteral("null");
    // A QJsonDocument holds only an array or an object at its root, so bare texts, numbers,
    // booleans and undefined values end here as empty bytes.
    return {};
}

QByteArray encodeTextList(const QStringList &list)
{
    return compactJson(QJsonArray::fromStringList(list));
}

// A JSON array of texts; nothing for anything else (JSON null and arrays holding other values
// included). Read straight from the parsed document: it runs once per row of a whole list.
std::optional<QStringList> decodeTextList(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Malformed JSON and a well-formed object both stop here; an empty array passes and gives an
    // empty list, which callers can tell from nothing.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue &value : array) {
        // One wrong element rejects the whole list: ["a", 1] gives nothing, not a list with just
        // "a".
        if (!value.isString())
            return std::nullopt;
        list.append(value.toString());
    }
    return list;
}

// For fields where the record has a plain list: a missing column, unreadable JSON and a stored
// empty array all come out as an empty list.
QStringList decodeTextListOrEmpty(const std::optional<QByteArray> &data)
{
    return data ? decodeTextList(*data).value_or(QStringList()) : QStringList();
}

std::optional<qint64> widen(const std::optional<int> &value)
{
    return value ? std::optional<qint64>(*value) : std::nullopt;
}

// Reverses widen(). The counts that update() stores started as int, so they fit when cast back.
std::optional<int> narrow(const std::optional<qint64> &value)
{
    return value ? std::optional<int>(int(*value)) : std::nullopt;
}

// Fully encoded text keeps the URL in plain ASCII: a space in the path is stored as %20.
std::optional<QString> absoluteText(const std::optional<QUrl> &url)
{
    return url ? std::optional<QString>(url->toString(QUrl::FullyEncoded)) : std::nullopt;
}

// The decoder reports a mismatch by throwing; here that becomes an empty result, so a caller can
// try again with a different object instead of handling exceptions itself.
template<typename T>
std::optional<T> decodeRecord(const QJsonValue &value)
{
    try {
        return json::Decoder(value).decode<T>();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

// ---- Calendar events ------------------------------------------------------------------------------

CachedCalendarEvent CachedCalendarEvent::make(const Authorized::CalendarRes::EventRes &event, const QString &calendarId,
                                              const QString &calendarName, const QString &calendarPlatform,
                                              const std::optional<QString> &calendarColor, const QDateTime &cachedAt)
{
    CachedCalendarEvent row;
    row.id = event.id;
    row.recurringId = event.recurringId;
    row.title = event.title;
    row.startTime = event.startTime;
    row.endTime = event.endTime;
    row.isAllDay = event.isAllDay;
    row.status = event.status;
    row.joinMeetingLink = absoluteText(event.joinMeetingLink);
    row.eventLink = absoluteText(event.eventLink);
    row.notes = event.notes;
    row.attendeesData = compactJson(json::encodeValue(event.attendees));
    row.calendarId = calendarId;
    row.calendarColor = calendarColor;
    row.calendarName = calendarName;
    row.calendarPlatform = calendarPlatform;
    row.cachedAt = cachedAt;
    return row;
}

// Rebuilds the event by writing the row as JSON and running it through the backend decoder, first
// with all fields and then with only the basic ones. Gives nothing only if both attempts fail.
std::optional<CachedCalendarEventResult> CachedCalendarEvent::toEventResult() const
{
    QList<Authorized::CalendarRes::EventAttendee> attendees;
    if (attendeesData) {
        try {
            attendees = json::Decoder::parse(*attendeesData).decodeArray<Authorized::CalendarRes::EventAttendee>();
        } catch (const std::exception &) {
            // Unreadable attendee data costs the attendees, not the event.
            attendees.clear();
        }
    }
    // Only name and email are carried over; anything else an attendee has doesn't reach the
    // rebuilt event.
    QJsonArray attendeeObjects;
    for (const auto &attendee : attendees) {
        QJsonObject object;
        json::put(object, QStringLiteral("name"), attendee.name);
        json::put(object, QStringLiteral("email"), attendee.email);
        attendeeObjects.append(object);
    }
    // The fallback holds only id, title, times, the all-day flag and status, with an empty
    // attendee array so that the key is present for the decoder.
    QJsonObject minimal;
    minimal.insert(QStringLiteral("id"), id);
    minimal.insert(QStringLiteral("title"), title);
    minimal.insert(QStringLiteral("attendees"), QJsonArray());
    minimal.insert(QStringLiteral("startTime"), encodeDate(startTime));
    minimal.insert(QStringLiteral("endTime"), encodeDate(endTime));
    minimal.insert(QStringLiteral("isAllDay"), isAllDay);
    minimal.insert(QStringLiteral("status"), status);

    // A copy, so the additions below leave the fallback as it is. Inserting "attendees" again
    // replaces the empty array rather than adding a second key.
    QJsonObject full = minimal;
    full.insert(QStringLiteral("attendees"), attendeeObjects);
    json::put(full, QStringLiteral("recurringId"), recurringId);
    json::put(full, QStringLiteral("joinMeetingLink"), joinMeetingLink);
    json::put(full, QStringLiteral("eventLink"), eventLink);
    json::put(full, QStringLiteral("notes"), notes);

    auto event = decodeRecord<Authorized::CalendarRes::EventRes>(full);
    // A single optional value the decoder rejects, such as a bad link, would otherwise lose the
    // event. The second attempt drops the links, notes, attendees and recurring id together and
    // keeps the rest.
    if (!event)
        event = decodeRecord<Authorized::CalendarRes::EventRes>(minimal);
    if (!event)
        return std::nullopt;
    return CachedCalendarEventResult{*event, calendarId, calendarColor};
}

// ---- Chat previews --------------------------------------------------------------------------------

CachedChatPreview CachedChatPreview::make(const Authorized::ChatPreviewResponse &chat, const QDateTime &cachedAt)
{
    CachedChatPreview row;
    row.id = chat.id;
    // The id is set outside update() because a refresh of an existing row must not change which
    // chat it stands for.
    row.update(chat);
    row.cachedAt = cachedAt;
    return row;
}

// Leaves id and cachedAt alone, so a caller that refreshes a row and wants a new caching time has
// to set it separately.
void CachedChatPreview::update(const Authorized::ChatPreviewResponse &chat)
{
    title = chat.title;
    scopeData = compactJson(chat.scope.encode());
    messageCount = chat.messageCount;
    lastMessage = chat.lastMessage;
    created = chat.created;
    updated = chat.updated;
}

Authorized::ChatPreviewResponse CachedChatPreview::toChatPreview() const
{
    Authorized::ChatPreviewResponse chat;
    chat.id = id;
    chat.title = title;
    try {
        chat.scope = json::Decoder::parse(scopeData).decode<Authorized::ChatScope>();
    } catch (const std::exception &) {
        // A scope that can't be read falls back to a default one, so the chat still shows up with
        // its title and last message.
        chat.scope = {};
    }
    chat.messageCount = messageCount;
    chat.lastMessage = lastMessage;
    chat.created = created;
    chat.updated = updated;
    return chat;
}

// ---- Folders --------------------------------------------------------------------------------------

CachedFolder CachedFolder::make(const Authorized::Folder &folder, const QDateTime &cachedAt)
{
    CachedFolder row;
    row.id = folder.id;
    row.update(folder);
    row.cachedAt = cachedAt;
    return row;
}

// Copies everything except id and cachedAt; a field added to the folder has to be added here and
// in toFolder(), or it is lost on the way through the cache.
void CachedFolder::update(const Authorized::Folder &folder)
{
    name = folder.name;
    time = folder.time;
    folderDescription = folder.description;
    icon = folder.icon;
    color = folder.color;
    recordingCount = folder.recordingCount;
}

Authorized::Folder CachedFolder::toFolder() const
{
    Authorized::Folder folder;
    folder.id = id;
    folder.name = name;
    folder.time = time;
    folder.description = folderDescription;
    folder.icon = icon;
    folder.color = color;
    folder.recordingCount = recordingCount;
    return folder;
}

// ---- Recaps ---------------------------------------------------------------------------------------

CachedRecap CachedRecap::make(const Authorized::Recap &recap, const QDateTime &cachedAt)
{
    CachedRecap row;
    row.id = recap.id;
    row.update(recap);
    row.cachedAt = cachedAt;
    return row;
}

void CachedRecap::update(const Authorized::Recap &recap)
{
    title = recap.title;
    preview = recap.preview;
    // Absent and empty tags stay distinct: absent is stored as the text null, an empty list as [].
    // On reading, decodeTextList() refuses null because it is no array and returns an empty list
    // for [].
    tagsData = recap.tags ? encodeTextList(*recap.tags) : QByteArrayLiteral("null");
    from = recap.from;
    to = recap.to;
    // Any kind other than monthly is stored as weekly, and toRecap() likewise reads any text other
    // than "monthly" as weekly. A new kind needs a change in both places.
    kindRaw = recap.kind == Authorized::Recap::Kind::monthly ? QStringLiteral("monthly") : QStringLiteral("weekly");
}

Authorized::Recap CachedRecap::toRecap() const
{
    Authorized::Recap recap;
    recap.id = id;
    recap.title = title;
    recap.preview = preview;
    recap.tags = tagsData ? decodeTextList(*tagsData) : std::nullopt;
    recap.from = from;
    recap.to = to;
    recap.kind
            = kindRaw == QLatin1String("monthly") ? Authorized::Recap::Kind::monthly : Authorized::Recap::Kind::weekly;
    return recap;
}

// ---- Recording details ----------------------------------------------------------------------------

std::optional<CachedRecordingDetail> CachedRecordingDetail::make(const Authorized::MurvaneRecording &recording,
                                                                 const QDateTime &cachedAt)
{
    // The whole recording is kept as one JSON object, so its fields need no columns of their own.
    // An encoding that is no object is refused here, since toRecording() couldn't read it back.
    const QJsonValue encoded = recording.encode();
    if (!encoded.isObject())
        return std::nullopt;
    CachedRecordingDetail row;
    row.id = recording.id;
    row.jsonData = compactJson(encoded);
    // A fixed marker for the row, not the recording's own processing state.
    row.statusRaw = kCachedStatus;
    row.cachedAt = cachedAt;
    return row;
}

// Decodes the stored JSON as it is and, only when that fails and the progress is missing, once
// more with a completed progress added. Damaged JSON gives nothing.
std::optional<Authorized::MurvaneRecording> CachedRecordingDetail::toRecording() const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(jsonData, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QJsonObject object = document.object();
    if (auto recording = decodeRecord<Authorized::MurvaneRecording>(object))
        return recording;
    // With progress present, its absence can't be why decoding failed, and filling it in would
    // overwrite what was stored.
    if (object.contains(QStringLiteral("progress")))
        return std::nullopt;
    // A recording saved without its processing progress comes back as fully processed; the stage
    // state is written in the form the recording's decoder reads as completed.
    object.insert(QStringLiteral("progress"), Authorized::MurvaneRecording::RecordingProgress::allCompleted().encode());
    // If something else is wrong with the object as well, this second attempt also fails and the
    // result is nothing.
    return decodeRecord<Authorized::MurvaneRecording>(object);
}

// ---- Recording previews ---------------------------------------------------------------------------

CachedRecordingPreview CachedRecordingPreview::make(const Authorized::RecordingPreview &preview,
                                                    const QDateTime &cachedAt)
{
    CachedRecordingPreview row;
    row.id = preview.id;
    row.update(preview);
    row.cachedAt = cachedAt;
    return row;
}

void CachedRecordingPreview::update(const Authorized::RecordingPreview &preview)
{
    version = preview.version;
    title = preview.title;
    date = preview.time;
    duration = preview.duration;
    statusRaw = kCachedStatus;
    summaryPreview = preview.preview;
    topics = widen(preview.topics);
    tasks = widen(preview.tasks);
    participants = widen(preview.participants);
    folderId = preview.folderId;
    // An absent flag is stored as false and comes back as false, so the difference between "not
    // starred" and "not stated" ends here.
    starred = preview.starred.value_or(false);
    platformRaw = rawValue(preview.platform);
    languageMain = rawValue(preview.lang);
    tagsJSON = encodeTags(preview.tags);
    sourceRaw = preview.source ? std::optional<QString>(preview.source->rawValue()) : std::nullopt;
}

Authorized::RecordingPreview CachedRecordingPreview::toRecordingPreview() const
{
    Authorized::RecordingPreview preview;
    preview.id = id;
    preview.version = int(version);
    preview.title = title;
    preview.time = date;
    preview.duration = duration;
    preview.preview = summaryPreview;
    preview.topics = narrow(topics);
    preview.tasks = narrow(tasks);
    preview.participants = narrow(participants);
    preview.folderId = folderId;
    preview.starred = starred;
    // A stored platform text goes back through the enum's raw-value lookup; a row without one
    // gives an absent platform.
    preview.platform = platformRaw ? fromRaw<Authorized::MeetingPlatform>(*platformRaw) : std::nullopt;
    preview.lang = asApiLang(languageMain);
    preview.tags = decodeTags(tagsJSON);
    preview.source = sourceRaw ? AppSource::fromRaw(*sourceRaw) : std::nullopt;
    // The row has no progress to restore, so every preview read from the cache reports its
    // processing as completed.
    preview.progress = Authorized::MurvaneRecording::RecordingProgress::allCompleted();
    return preview;
}

std::optional<QString> CachedRecordingPreview::encodeTags(const std::optional<QStringList> &tags)
{
    // An empty list is stored as no value and so comes back as absent, unlike a recap's tags,
    // where the two stay apart.
    if (!tags || tags->isEmpty())
        return std::nullopt;
    return QString::fromUtf8(encodeTextList(*tags));
}

std::optional<QStringList> CachedRecordingPreview::decodeTags(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Text that is no array of strings also comes back as absent tags, and the rest of the preview
    // is unaffected.
    return decodeTextList(text->toUtf8());
}

// ---- Templates ------------------------------------------------------------------------------------

std::optional<CachedTemplate> CachedTemplate::make(const Authorized::Template &value, const QDateTime &cachedAt)
{
    // A template's id is optional, but a row is identified by it, so a template without one can't
    // be cached.
    if (!value.id)
        return std::nullopt;
    CachedTemplate row;
    row.id = *value.id;
    row.update(value);
    row.cachedAt = cachedAt;
    return row;
}

// Shared by new and existing rows; id and cachedAt are left to the caller.
void CachedTemplate::update(const Authorized::Template &value)
{
    name = value.name;
    time = value.time;
    tagsData = encodeTextList(value.tags);
    context = value.context;
    kindRaw = rawValue(value.kind);
    eventIdsData = encodeTextList(value.eventIds);
    folderId = value.folderId;
    engineRaw = value.engine ? std::optional<QString>(value.engine->rawValue()) : std::nullopt;
    used = value.used;
    language = rawValue(value.language);
}

Authorized::Template CachedTemplate::toTemplate() const
{
    Authorized::Template value;
    value.id = id;
    value.name = name;
    value.time = time;
    value.tags = decodeTextListOrEmpty(tagsData);
    value.context = context;
    // A kind this program doesn't recognise becomes the default kind, so the template stays usable
    // instead of being dropped.
    value.kind = fromRaw<Authorized::TemplateKind>(kindRaw).value_or(Authorized::TemplateKind::default_);
    value.eventIds = decodeTextListOrEmpty(eventIdsData);
    value.folderId = folderId;
    value.engine = engineRaw ? Authorized::AIEngine::fromRaw(*engineRaw) : std::nullopt;
    value.used = used;
    value.language = asApiLang(language);
    return value;
}

} // namespace murvane

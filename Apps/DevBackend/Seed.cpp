// The sample workspace.
#include "Seed.h"

#include "DevBackend.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QTimeZone>

namespace murvane::dev {

namespace seed {

// Fills the development backend's store with a sample workspace read from JSON seed files.
// seedWorkspace loads the files through seedFile, where resolveDates turns relative date texts
// into ISO text, so the seeding functions meet only finished dates. It then hands the parsed
// values to one function per area, which reshape them and write documents, previews and recordings
// to the store. The account step has to come before the closing part of seedWorkspace, which reads
// the connectors configuration back and extends it. Generated previews draw on a fixed-seed number
// sequence, so they differ between seedings only in their times.
double milliseconds(const QJsonValue &isoText)
{
    return double(QDateTime::fromString(isoText.toString(), Qt::ISODateWithMs).toMSecsSinceEpoch());
}

// Progress is all or nothing: "completed" gives 100 percent and every other status gives 0.
QJsonObject stage(const QString &status)
{
    return {{QStringLiteral("status"), status}, {QStringLiteral("pct"), status == u"completed" ? 100 : 0}};
}

QJsonObject completed()
{
    return {{QStringLiteral("recording"), stage(QStringLiteral("completed"))},
            {QStringLiteral("transcript"), stage(QStringLiteral("completed"))},
            {QStringLiteral("summary"), stage(QStringLiteral("completed"))}};
}

// The plain text of a rich-text block's segments.
QString blockText(const QJsonObject &block)
{
    // Segments are joined without a separator, so any space between them has to be in their own
    // text. A segment without text adds nothing.
    QString text;
    for (const QJsonValue &segment : block.value(QStringLiteral("content")).toArray())
        text += segment.toObject().value(QStringLiteral("text")).toString();
    return text;
}

// The transcript blocks of a meeting: its turns, cycled until there are `count` blocks, each
// lasting about as long as reading it aloud takes.
QJsonArray transcriptOf(const QString &id, const QJsonArray &turns, int count, double *duration)
{
    // Gives each block 0.4 seconds a word, with a floor of 2 seconds that covers texts of up to
    // five words, and leaves half a second of silence between blocks. A first block of ten words
    // runs from 1.0 to 5.0 and the next starts at 5.5.
    QJsonArray blocks;
    double at = 1.0;
    // The test for empty turns also protects the modulo below from dividing by zero. With no turns
    // the result is an empty array and a duration of 2.
    for (int i = 0; i < count && !turns.isEmpty(); ++i) {
        // With three turns and 40 blocks, block 4 (i = 3) speaks turn 0 again, and so does block
        // 40 (i = 39). A turn is a pair: the speaker's id, then the text.
        const QJsonArray turn = turns.at(i % turns.size()).toArray();
        const QString text = turn.at(1).toString();
        const double length = std::max(2.0, 0.4 * double(text.split(u' ', Qt::SkipEmptyParts).size()));
        blocks.append(QJsonObject{
                {QStringLiteral("id"), QString(id + QStringLiteral("-t") + QString::number(i + 1))},
                {QStringLiteral("kind"), QStringLiteral("transcript")},
                {QStringLiteral("content"), QJsonObject{{QStringLiteral("speaker_id"), turn.at(0).toString()},
                                                        {QStringLiteral("start_time"), at},
                                                        {QStringLiteral("end_time"), at + length},
                                                        {QStringLiteral("text"), text}}}});
        // The start of the next block. After the last block this still includes the half second of
        // silence, so the duration computed below lies beyond the last end time: one ten-word
        // block ends at 5.0, leaves 5.5 here and gives a duration of 7.
        at += length + 0.5;
    }
    *duration = std::ceil(at + 1);
    return blocks;
}

void seedAccount(DevBackend &backend, const QJsonObject &account)
{
    // The account's lists are stored one document per entry, while the connector choices go
    // together into a single "config" document that seedWorkspace later reads back.
    Store &store = backend.store();
    const QJsonObject user = account.value(QStringLiteral("user")).toObject();
    store.putDocument(QStringLiteral("user"), user.value(QStringLiteral("id")).toString(), user);
    for (const QString &kind : {QStringLiteral("team"), QStringLiteral("workspace"), QStringLiteral("connector")}) {
        // The list's key is the kind with an "s" added, so "team" is read from "teams". A new kind
        // in this loop needs a key that follows the same pattern; a key that is absent reads as an
        // empty list.
        for (const QJsonValue &value : account.value(kind + u's').toArray())
            store.putDocument(kind, value.toObject().value(QStringLiteral("id")).toString(), value.toObject());
    }
    store.putDocument(QStringLiteral("config"), QStringLiteral("connectors"),
                      {{QStringLiteral("providers"), account.value(QStringLiteral("availableConnectors"))},
                       {QStringLiteral("slackChannels"), account.value(QStringLiteral("slackChannels"))},
                       {QStringLiteral("slackRecipients"), account.value(QStringLiteral("slackRecipients"))}});
}

void seedLibrary(DevBackend &backend, const QJsonObject &library)
{
    Store &store = backend.store();
    // Pairs the plural key of the seed file with the kind its entries are stored under.
    const QList<std::pair<QString, QString>> lists{{QStringLiteral("folders"), QStringLiteral("folder")},
                                                   {QStringLiteral("templates"), QStringLiteral("template")},
                                                   {QStringLiteral("recaps"), QStringLiteral("recap")},
                                                   {QStringLiteral("tasks"), QStringLiteral("task")}};
    for (const auto &[key, kind] : lists) {
        for (const QJsonValue &value : library.value(key).toArray())
            store.putDocument(kind, value.toObject().value(QStringLiteral("id")).toString(), value.toObject());
    }
    // A team's own folders and templates, made by another member.
    for (const auto &[key, kind] : {std::pair{QStringLiteral("teamFolders"), QStringLiteral("folder")},
                                    std::pair{QStringLiteral("teamTemplates"), QStringLiteral("template")}}) {
        // Here the lists are grouped in an object whose keys are team ids, not held in one flat
        // array.
        const QJsonObject byTeam = library.value(key).toObject();
        for (auto team = byTeam.begin(); team != byTeam.end(); ++team) {
            for (const QJsonValue &value : team.value().toArray()) {
                QJsonObject item = value.toObject();
                // Team items share the kind of the user's own items, so this field is what carries
                // the team they were listed under. It must be set before the item is stored.
                item.insert(QStringLiteral("_teamId"), team.key());
                store.putDocument(kind, item.value(QStringLiteral("id")).toString(), item);
            }
        }
    }
}

void seedMeetings(DevBackend &backend, const QJsonArray &meetings)
{
    // Each meeting becomes two entries under one id: a preview for the list and a full recording.
    // Both take the same duration from transcriptOf, so the list and the recording agree on the
    // length.
    Store &store = backend.store();
    for (const QJsonValue &value : meetings) {
        const QJsonObject meeting = value.toObject();
        const QString id = meeting.value(QStringLiteral("id")).toString();
        double duration = 0;
        // The block count falls back to 40 when the meeting gives none. The call also fills in
        // duration, which the audio object and the preview below both use.
        const QJsonArray transcript = transcriptOf(id, meeting.value(QStringLiteral("turns")).toArray(),
                                                   meeting.value(QStringLiteral("transcriptBlocks")).toInt(40), &duration);
        QJsonObject recording{{QStringLiteral("id"), id},
                              {QStringLiteral("version"), 1},
                              {QStringLiteral("progress"), completed()},
                              {QStringLiteral("owner"), QStringLiteral("sample-user")},
                              {QStringLiteral("_sampleAudio"), true}};
        for (const QString &key : {QStringLiteral("title"), QStringLiteral("time"), QStringLiteral("tags"),
                                   QStringLiteral("folderId"), QStringLiteral("starred"), QStringLiteral("visibility"),
                                   QStringLiteral("event"), QStringLiteral("calendar"),
                                   QStringLiteral("debugValues"), QStringLiteral("connections"), QStringLiteral("templateId")}) {
            // Only keys the meeting has are copied, so an optional field stays absent instead of
            // turning up empty. Nulls count as absent too, since resolveDates has already dropped
            // them from objects.
            if (meeting.contains(key))
                recording.insert(key, meeting.value(key));
        }
        // This is a copy, so the changed event has to be inserted again below. A meeting without
        // an event gives an empty object here and gets no event, even if it lists participants.
        QJsonObject event = recording.value(QStringLiteral("event")).toObject();
        if (!event.isEmpty()) {
            event.insert(QStringLiteral("participants"), meeting.value(QStringLiteral("participants")));
            recording.insert(QStringLiteral("event"), event);
        }
        recording.insert(QStringLiteral("transcript"),
                         QJsonObject{{QStringLiteral("blocks"), transcript},
                                     {QStringLiteral("speakers"), meeting.value(QStringLiteral("speakers"))},
                                     {QStringLiteral("language"), QStringLiteral("en")},
                                     {QStringLiteral("engine"), QStringLiteral("server")}});
        recording.insert(QStringLiteral("summary"),
                         QJsonObject{{QStringLiteral("blocks"), meeting.value(QStringLiteral("summary"))},
                                     {QStringLiteral("kind"), meeting.value(QStringLiteral("summaryKind")).toString(QStringLiteral("default"))},
                                     {QStringLiteral("language"), QStringLiteral("en")},
                                     {QStringLiteral("length"), QStringLiteral("medium")}});
        // toArray makes the blocks an empty array when the meeting has no notes. Without it the
        // value would be undefined, and QJsonObject leaves out a key whose value is undefined.
        recording.insert(QStringLiteral("notes"), QJsonObject{{QStringLiteral("blocks"), meeting.value(QStringLiteral("notes")).toArray()}});
        QJsonObject audio{{QStringLiteral("duration"), duration}};
        if (meeting.value(QStringLiteral("audioExpired")).toBool())
            audio.insert(QStringLiteral("_expired"), true);
        recording.insert(QStringLiteral("audio"), audio);

        // The list's own fields first; the rest mirrors the recording.
        QString overview;
        // The preview text is that of the first rich-text block of the summary. Blocks of other
        // kinds before it are skipped, and the text stays empty when there is none.
        for (const QJsonValue &block : meeting.value(QStringLiteral("summary")).toArray()) {
            if (block.toObject().value(QStringLiteral("kind")).toString() == u"rich_text") {
                overview = blockText(block.toObject());
                break;
            }
        }
        // The preview holds the number of participants, where the recording's event holds the list
        // itself.
        store.putPreview({{QStringLiteral("id"), id},
                          {QStringLiteral("time"), meeting.value(QStringLiteral("time"))},
                          {QStringLiteral("duration"), duration},
                          {QStringLiteral("preview"), overview},
                          {QStringLiteral("lang"), QStringLiteral("en")},
                          {QStringLiteral("platform"), meeting.value(QStringLiteral("platform")).toString(QStringLiteral("other"))},
                          {QStringLiteral("participants"), meeting.value(QStringLiteral("participants")).toArray().size()}});
        backend.saveRecording(recording, false);
    }
}

// A small generator of our own, so every seeding makes the same list.
struct Sequence
{
    // The fixed start value makes the sequence repeat. Each draw moves the state on, so adding,
    // removing or reordering draws in seedPreviews changes every value drawn afterwards.
    quint32 state = 20240601;
    quint32 next(quint32 bound)
    {
        // A linear congruential step; the unsigned arithmetic wraps at 32 bits, which is well
        // defined.
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped first. The result is below bound, and a bound of 0 counts as 1 and gives 0
        // instead of a division by zero.
        return (state >> 8) % std::max(1u, bound);
    }
};

void seedPreviews(Store &store, const QJsonObject &previews, const QDateTime &now)
{
    // Hand-written previews come first, stored nearly as they stand, with a version and, where
    // missing, an owner.
    for (const QJsonValue &value : previews.value(QStringLiteral("special")).toArray()) {
        QJsonObject preview = value.toObject();
        // take removes the field as it reads it, so this seeding instruction does not end up in
        // the stored preview. An absent field reads as 0, and then no settling is registered.
        const int reads = preview.take(QStringLiteral("settleAfterReads")).toInt();
        preview.insert(QStringLiteral("version"), 1);
        if (!preview.contains(QStringLiteral("owner")))
            preview.insert(QStringLiteral("owner"), QStringLiteral("sample-user"));
        store.putPreview(preview);
        if (reads > 0)
            store.addSettling(preview.value(QStringLiteral("id")).toString(), reads, 0, QStringLiteral("done"));
    }
    const QJsonObject generated = previews.value(QStringLiteral("generated")).toObject();
    const int count = generated.value(QStringLiteral("count")).toInt();
    const qint64 span = qint64(generated.value(QStringLiteral("days")).toInt(300)) * 86400;
    const QJsonArray titles = generated.value(QStringLiteral("titles")).toArray();
    const QJsonArray tags = generated.value(QStringLiteral("tags")).toArray();
    const QJsonArray platforms = generated.value(QStringLiteral("platforms")).toArray();
    const QJsonArray texts = generated.value(QStringLiteral("previews")).toArray();
    const QJsonArray folders = generated.value(QStringLiteral("folders")).toArray();
    Sequence random;
    for (int i = 0; i < count; ++i) {
        // The span is cut into equal slots, one for each item. With 300 days and 100 items a slot
        // is 259200 seconds, or three days.
        const qint64 slot = span / std::max(1, count);
        // Item i starts at the far end of its slot and moves forward by less than half a slot, so
        // the items run from newest to oldest without overtaking each other and all lie before
        // now. With three-day slots, item 0 falls between 3 and 1.5 days ago and item 1 between 6
        // and 4.5.
        const QDateTime time = now.addSecs(-(qint64(i) + 1) * slot + qint64(random.next(quint32(slot / 2))));
        QJsonArray itemTags;
        // Draws zero to two tags. A tag drawn twice is kept once, so two draws can leave a single
        // tag.
        for (quint32 t = random.next(3); t > 0; --t) {
            const QJsonValue tag = tags.at(random.next(quint32(tags.size())));
            if (!itemTags.contains(tag))
                itemTags.append(tag);
        }
        // The entries of a braced list are evaluated from left to right, so the draws happen in
        // the order of the fields, and moving a field changes the generated data. Ids are padded
        // to four digits, from rec-0001 on. Durations run from 300 to 5699, participants from 2 to
        // 8, topics from 1 to 5 and tasks from 0 to 5.
        QJsonObject preview{
                {QStringLiteral("id"), QStringLiteral("rec-%1").arg(i + 1, 4, 10, QLatin1Char('0'))},
                {QStringLiteral("time"), isoDate(time)},
                {QStringLiteral("version"), 1},
                {QStringLiteral("title"), titles.at(random.next(quint32(titles.size())))},
                {QStringLiteral("preview"), texts.at(random.next(quint32(texts.size())))},
                {QStringLiteral("tags"), itemTags},
                {QStringLiteral("progress"), completed()},
                {QStringLiteral("duration"), double(300 + random.next(5400))},
                {QStringLiteral("topics"), int(1 + random.next(5))},
                {QStringLiteral("tasks"), int(random.next(6))},
                {QStringLiteral("lang"), QStringLiteral("en")},
                {QStringLiteral("platform"), platforms.at(random.next(quint32(platforms.size())))},
                {QStringLiteral("participants"), int(2 + random.next(7))},
                {QStringLiteral("owner"), QStringLiteral("sample-user")}};
        // About one item in five is starred; the others lack the key instead of holding false.
        if (random.next(5) == 0)
            preview.insert(QStringLiteral("starred"), true);
        // About one item in four is put in a folder. The second draw happens only then, so this
        // choice also shifts the sequence for the items that follow.
        if (random.next(4) == 0)
            preview.insert(QStringLiteral("folderId"), folders.at(random.next(quint32(folders.size()))));
        store.putPreview(preview);
    }
}

void seedCalendar(Store &store, const QJsonObject &calendar, const QDateTime &now)
{
    for (const QJsonValue &value : calendar.value(QStringLiteral("calendars")).toArray())
        store.putDocument(QStringLiteral("calendar"), value.toObject().value(QStringLiteral("id")).toString(), value.toObject());
    for (const QJsonValue &value : calendar.value(QStringLiteral("events")).toArray())
        store.putDocument(QStringLiteral("event"), value.toObject().value(QStringLiteral("id")).toString(), value.toObject());
    // A weekly series: one occurrence a week at this time of day, back and ahead of now; the past
    // ones are those the seeded weekly recordings belong to.
    for (const QJsonValue &value : calendar.value(QStringLiteral("series")).toArray()) {
        const QJsonObject series = value.toObject();
        const int minutes = series.value(QStringLiteral("minutes")).toInt(30);
        // Positive weeks lie in the past and negative ones ahead. With weeksAhead 2 and weeksBack
        // 3 the loop runs from -2 to 3, and skipping 0 leaves five occurrences, none of them at
        // now itself.
        for (int week = -series.value(QStringLiteral("weeksAhead")).toInt(); week <= series.value(QStringLiteral("weeksBack")).toInt(); ++week) {
            if (week == 0)
                continue;
            // The minus sign turns the count round: week 1 is seven days ago and week -2 is
            // fourteen days from now.
            const QDateTime start = now.addDays(-7 * qint64(week));
            // An occurrence starts as a copy of the series, so it inherits its other fields. The
            // three that only steer this loop are removed.
            QJsonObject event = series;
            for (const QString &key : {QStringLiteral("weeksBack"), QStringLiteral("weeksAhead"), QStringLiteral("minutes")})
                event.remove(key);
            // The number in the id is positive either way: week 2 gives evt-weekly-past-2 and week
            // -2 gives evt-weekly-next-2.
            const QString id = week > 0 ? QStringLiteral("evt-weekly-past-%1").arg(week) : QStringLiteral("evt-weekly-next-%1").arg(-week);
            event.insert(QStringLiteral("id"), id);
            // Taken from the series, because the id in event has just been replaced by the
            // occurrence's own.
            event.insert(QStringLiteral("recurringId"), series.value(QStringLiteral("id")));
            event.insert(QStringLiteral("startTime"), isoDate(start));
            event.insert(QStringLiteral("endTime"), isoDate(start.addSecs(60 * qint64(minutes))));
            event.insert(QStringLiteral("isAllDay"), false);
            event.insert(QStringLiteral("status"), QStringLiteral("confirmed"));
            store.putDocument(QStringLiteral("event"), id, event);
        }
    }
}

QJsonArray withMilliseconds(const QJsonArray &messages)
{
    // toObject returns a copy, so the changed messages are collected in a new array and the one
    // passed in stays as it was.
    QJsonArray result;
    for (const QJsonValue &value : messages) {
        QJsonObject message = value.toObject();
        message.insert(QStringLiteral("timestamp"), milliseconds(message.value(QStringLiteral("timestamp"))));
        result.append(message);
    }
    return result;
}

void seedChats(Store &store, const QJsonObject &chats)
{
    for (const QJsonValue &value : chats.value(QStringLiteral("chats")).toArray()) {
        // Chats keep their times as numbers of milliseconds since the epoch, unlike the events
        // above, which keep ISO text. The conversion works on the text that resolveDates has
        // already produced, so it must not see an unresolved "@now".
        QJsonObject chat = value.toObject();
        chat.insert(QStringLiteral("created"), milliseconds(chat.value(QStringLiteral("created"))));
        chat.insert(QStringLiteral("updated"), milliseconds(chat.value(QStringLiteral("updated"))));
        chat.insert(QStringLiteral("messages"), withMilliseconds(chat.value(QStringLiteral("messages")).toArray()));
        store.putDocument(QStringLiteral("chat"), chat.value(QStringLiteral("id")).toString(), chat);
    }
    store.putDocument(QStringLiteral("config"), QStringLiteral("chat"),
                      {{QStringLiteral("modes"), chats.value(QStringLiteral("modes"))},
                       {QStringLiteral("commands"), chats.value(QStringLiteral("commands"))},
                       {QStringLiteral("answer"), chats.value(QStringLiteral("answer"))}});
}

} // namespace seed

std::optional<QDateTime> relativeDate(const QString &text, const QDateTime &now)
{
    // The whole text has to match, so ordinary text that merely begins with "@now" is not taken
    // for a date. Each group of offsets needs a sign, but one sign may cover several amounts, as
    // in "+1d2h".
    static const QRegularExpression pattern(QStringLiteral("^@(now|today)((?:[+-](?:\\d+[dhms])+)*)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QDateTime time = now;
    // Midnight is taken from the local calendar day and then converted to UTC. In a zone two hours
    // ahead, 22:30 UTC is already 00:30 of the next day, so "@today" gives 22:00 UTC and
    // "@today+9h" gives 07:00 UTC, which is 09:00 local time.
    if (match.captured(1) == u"today")
        time = QDateTime(now.toLocalTime().date(), QTime(0, 0), QTimeZone::systemTimeZone()).toUTC();
    static const QRegularExpression part(QStringLiteral("([+-]?)(\\d+)([dhms])"));
    // Declared outside the loop because a sign holds until the next one. "@now-1d2h" subtracts the
    // day and the two hours, 26 hours in all, while "@now-1d+2h" goes back 22 hours.
    int sign = 1;
    for (const QRegularExpressionMatch &piece : part.globalMatch(match.captured(2))) {
        if (!piece.captured(1).isEmpty())
            sign = piece.captured(1) == u"-" ? -1 : 1;
        const qint64 amount = piece.captured(2).toLongLong() * sign;
        switch (piece.captured(3).at(0).unicode()) {
        case 'd': time = time.addDays(amount); break;
        case 'h': time = time.addSecs(amount * 3600); break;
        case 'm': time = time.addSecs(amount * 60); break;
        // The pattern lets only d, h, m and s through, so what remains here is seconds.
        default: time = time.addSecs(amount); break;
        }
    }
    return time.toUTC();
}

QJsonValue resolveDates(const QJsonValue &value, const QDateTime &now)
{
    if (value.isString()) {
        // Text that is not a relative date comes back unchanged, so every string of a seed file
        // can go through here.
        if (auto date = relativeDate(value.toString(), now))
            return isoDate(*date);
        return value;
    }
    if (value.isArray()) {
        // Arrays keep their nulls, so the positions of their items do not shift.
        QJsonArray array;
        for (const QJsonValue &item : value.toArray())
            array.append(resolveDates(item, now));
        return array;
    }
    if (value.isObject()) {
        QJsonObject object;
        const QJsonObject source = value.toObject();
        for (auto it = source.begin(); it != source.end(); ++it) {
            // Dropping the key lets later contains checks and default values treat a null like a
            // missing field.
            if (!it.value().isNull())
                object.insert(it.key(), resolveDates(it.value(), now));
        }
        return object;
    }
    return value;
}

std::optional<QJsonValue> seedFile(const QString &name, const QDateTime &now, QString *error)
{
    // The ":/" prefix reads from the resources built into the program: "account" becomes
    // :/dev-backend/Seed/account.json. On failure the message is written through error without a
    // check, so callers must pass a valid pointer.
    QFile file(QStringLiteral(":/dev-backend/Seed/") + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("the seed file %1 is missing").arg(name);
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("the seed file %1 is not JSON: %2").arg(name, parseError.errorString());
        return std::nullopt;
    }
    // Both an array and an object are accepted at the top level. The caller has to ask for the
    // right one, since toArray on an object gives an empty array.
    return resolveDates(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()), now);
}

bool seedWorkspace(DevBackend &backend, const QDateTime &now, QString *error)
{
    // Each file is read only if the one before it succeeded, so error keeps the message of the
    // first failure. It also means that a value in chats proves the other five are there, which is
    // why one test is enough, and that nothing is stored until all six have been parsed.
    std::optional<QJsonValue> account = seedFile(QStringLiteral("account"), now, error);
    std::optional<QJsonValue> library = account ? seedFile(QStringLiteral("library"), now, error) : std::nullopt;
    std::optional<QJsonValue> meetings = library ? seedFile(QStringLiteral("meetings"), now, error) : std::nullopt;
    std::optional<QJsonValue> previews = meetings ? seedFile(QStringLiteral("previews"), now, error) : std::nullopt;
    std::optional<QJsonValue> calendar = previews ? seedFile(QStringLiteral("calendar"), now, error) : std::nullopt;
    std::optional<QJsonValue> chats = calendar ? seedFile(QStringLiteral("chats"), now, error) : std::nullopt;
    if (!chats)
        return false;
    Store &store = backend.store();
    seed::seedAccount(backend, account->toObject());
    seed::seedLibrary(backend, library->toObject());
    seed::seedMeetings(backend, meetings->toArray());
    seed::seedPreviews(store, previews->toObject(), now);
    seed::seedCalendar(store, calendar->toObject(), now);
    seed::seedChats(store, chats->toObject());
    // Documents of one kind, each under its own id.
    const auto putAll = [&store](const QString &kind, const QJsonArray &documents) {
        for (const QJsonValue &value : documents)
            store.putDocument(kind, value.toObject().value(QStringLiteral("id")).toString(), value.toObject());
    };
    // The Integrations page's other connectors: the webhook and a second model key.
    std::optional<QJsonValue> integrations = seedFile(QStringLiteral("integrations"), now, error);
    // From here on a failure comes after documents have been stored. Returning false does not
    // remove them; that is left to the caller's transaction.
    if (!integrations)
        return false;
    putAll(QStringLiteral("connector"), integrations->toObject().value(QStringLiteral("connectors")).toArray());
    // The calendar sources of the settings: a Microsoft account beside the Google one, and a
    // second Google calendar.
    std::optional<QJsonValue> sources = seedFile(QStringLiteral("calendar-sources"), now, error);
    if (!sources)
        return false;
    const QJsonObject calendarSources = sources->toObject();
    putAll(QStringLiteral("connector"), calendarSources.value(QStringLiteral("connectors")).toArray());
    putAll(QStringLiteral("calendar"), calendarSources.value(QStringLiteral("calendars")).toArray());
    // Reads back the document that seedAccount wrote, so this has to run after it. The whole
    // object is loaded and later stored again, which keeps its other fields while the providers
    // are extended.
    QJsonObject config = store.document(QStringLiteral("config"), QStringLiteral("connectors")).value_or(QJsonObject());
    QJsonArray providers = config.value(QStringLiteral("providers")).toArray();
    for (const QJsonValue &provider : calendarSources.value(QStringLiteral("providers")).toArray()) {
        // contains compares whole values, so a provider is skipped only when an identical entry is
        // already listed. New ones go to the end, after those of the account file.
        if (!providers.contains(provider))
            providers.append(provider);
    }
    // providers is a copy of the list, so it has to be put back into config before the document is
    // stored.
    config.insert(QStringLiteral("providers"), providers);
    store.putDocument(QStringLiteral("config"), QStringLiteral("connectors"), config);
    return true;
}

} // namespace murvane::dev

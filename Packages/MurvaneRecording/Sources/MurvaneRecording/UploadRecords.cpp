// Coding of the pending full-audio upload record and its store in the preferences.
#include "UploadRecords.h"

#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace murvane {

namespace {
// The platform's reference date: 2001-01-01T00:00:00Z.
const QDateTime &referenceDate()
{
    // Fixed to UTC so that stored seconds mean the same instant whatever time zone the computer is
    // in when they are read back.
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

} // namespace

// An exception thrown while decoding is caught in decodeRecords, which then leaves out this one
// record.
PendingMediaUpload PendingMediaUpload::decode(const json::Decoder &decoder)
{
    PendingMediaUpload record;
    record.recordingId = decoder.required<QString>(QStringLiteral("recordingId"));
    record.uploadMediaLink = decoder.required<QUrl>(QStringLiteral("uploadMediaLink"));
    // The optional read only tests for presence; the link itself is then read as a URL by the same
    // path as the required one.
    if (decoder.optional<QString>(QStringLiteral("directUploadLink")))
        record.directUploadLink = decoder.required<QUrl>(QStringLiteral("directUploadLink"));
    record.audioFilePath = decoder.required<QString>(QStringLiteral("audioFilePath"));
    record.duration = decoder.required<double>(QStringLiteral("duration"));
    record.contentType = decoder.required<QString>(QStringLiteral("contentType"));
    const double created = decoder.required<double>(QStringLiteral("createdAt"));
    // Stored as seconds since the reference date, kept in memory to the millisecond. Rounding
    // matters: 1.005 * 1000.0 comes out just below 1005 as a double, and a plain cast would lose a
    // millisecond.
    record.createdAt = referenceDate().addMSecs(qint64(std::llround(created * 1000.0)));
    // JSON numbers are doubles, which hold whole numbers exactly up to 2^53, just above 9e15. A
    // size outside the range is dropped rather than failing the record, and isKeptFile then
    // accepts a file of any size.
    if (const std::optional<double> bytes = decoder.optional<double>(QStringLiteral("audioFileBytes"));
        bytes && std::isfinite(*bytes) && *bytes >= 0 && *bytes < 9e15)
        record.audioFileBytes = qint64(*bytes);
    return record;
}

std::optional<QJsonValue> PendingMediaUpload::encode() const
{
    // JSON has no infinity or NaN, so such a duration could not be read back as the number that
    // decode requires.
    if (!std::isfinite(duration))
        return std::nullopt;
    QJsonObject object;
    object.insert(QStringLiteral("recordingId"), recordingId);
    // The fully encoded form keeps percent-escapes in the link, so that parsing the text again
    // gives the same URL.
    object.insert(QStringLiteral("uploadMediaLink"), uploadMediaLink.toString(QUrl::FullyEncoded));
    if (directUploadLink)
        object.insert(QStringLiteral("directUploadLink"), directUploadLink->toString(QUrl::FullyEncoded));
    object.insert(QStringLiteral("audioFilePath"), audioFilePath);
    object.insert(QStringLiteral("duration"), duration);
    object.insert(QStringLiteral("contentType"), contentType);
    // Inverse of the decoding: 2001-01-01T00:01:00.500Z is 60500 ms after the reference date and
    // is stored as 60.5.
    object.insert(QStringLiteral("createdAt"), double(referenceDate().msecsTo(createdAt)) / 1000.0);
    if (audioFileBytes)
        object.insert(QStringLiteral("audioFileBytes"), double(*audioFileBytes));
    return object;
}

bool PendingMediaUpload::isExpired(const QDateTime &at, double maxAge) const
{
    // The limit itself still counts as fresh: with maxAge 60, an age of 60.000 s is not expired
    // and 60.001 s is.
    return double(createdAt.msecsTo(at)) / 1000.0 > maxAge;
}

void PendingMediaUpload::keepFileAsItIs()
{
    const QFileInfo file(audioFilePath);
    // A missing file clears any size noted before, and with no size isKeptFile checks existence
    // alone.
    audioFileBytes = file.exists() ? std::optional<qint64>(file.size()) : std::nullopt;
}

bool PendingMediaUpload::isKeptFile(const QString &path) const
{
    const QFileInfo file(path);
    return file.exists() && (!audioFileBytes || file.size() == *audioFileBytes);
}

namespace {

template <typename Record>
QList<Record> decodeRecords(const QVariant &stored)
{
    if (!stored.isValid())
        return {};
    // Text that is not valid JSON gives a null document, neither array nor object, and so ends as
    // an empty list.
    const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray());
    QList<QJsonValue> values;
    if (document.isArray()) {
        for (const QJsonValue &value : document.array())
            values.append(value);
    } else if (document.isObject()) {
        values.append(document.object());
    }
    QList<Record> result;
    for (const QJsonValue &value : values) {
        // Each record has its own try, so a bad one does not take its neighbours with it. A value
        // that is not an object becomes an empty one here and lacks the required fields.
        try {
            result.append(json::Decoder::parse(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact))
                                  .decode<Record>());
        } catch (const std::exception &) {
            // A record that does not decode counts as none.
        }
    }
    return result;
}

// Reads the records under `key`, drops those `matches` names, applies `change` and writes the
// result, as one step of the preferences suite: another thread or process that saves the record of
// another recording at the same moment keeps it.
template <typename Record>
void updateRecords(PreferencesStore &store, const QString &key, const QString &id,
                   const std::function<bool(const Record &)> &matches,
                   const std::function<void(QList<Record> &)> &change)
{
    // Works only on the map it is handed: reading or writing through the store inside would step
    // outside the single step that protects other recordings' records.
    const bool stored = store.transaction([&](QVariantMap &values) {
        // Entries that do not decode are absent from `all`, so the write below drops them from the
        // preferences, whichever recording the update is for.
        QList<Record> all = decodeRecords<Record>(values.value(key));
        // Removal comes before `change`, so a save that appends replaces the old record instead of
        // duplicating it; the saved record moves to the end of the list.
        all.removeIf(matches);
        change(all);
        QJsonArray array;
        for (const Record &record : all) {
            if (auto value = record.encode())
                array.append(*value);
        }
        // The last record takes the key with it, so no empty array stays behind.
        if (array.isEmpty())
            values.remove(key);
        else
            values.insert(key, QJsonDocument(array).toJson(QJsonDocument::Compact));
    });
    // A failed write is only logged; save and remove return nothing, so their callers do not learn
    // of it.
    if (!stored)
        Log::warning(Log::message("Failed to store the records under ", key, " (", id, ")"),
                     {.domain = Log::Domain::recording});
}

} // namespace

PendingMediaUploadStore::PendingMediaUploadStore(PreferencesStore &store)
    : m_store(store)
{
}

QList<PendingMediaUpload> PendingMediaUploadStore::records() const
{
    return decodeRecords<PendingMediaUpload>(m_store.value(key));
}

// Decodes the whole stored list on each call; a caller that needs several records does better with
// one call to records().
std::optional<PendingMediaUpload> PendingMediaUploadStore::record(const QString &recordingId) const
{
    for (const PendingMediaUpload &record : records()) {
        if (record.recordingId == recordingId)
            return record;
    }
    return std::nullopt;
}

void PendingMediaUploadStore::save(const PendingMediaUpload &record)
{
    update(record.recordingId, [&](QList<PendingMediaUpload> &all) {
        if (record.encode())
            all.append(record);
    });
}

void PendingMediaUploadStore::remove(const QString &recordingId)
{
    // The empty change is enough: updateRecords has already dropped the matching record. An
    // unknown id leaves the other records in place.
    update(recordingId, [](QList<PendingMediaUpload> &) {});
}

void PendingMediaUploadStore::update(const QString &recordingId,
                                     const std::function<void(QList<PendingMediaUpload> &)> &change)
{
    updateRecords<PendingMediaUpload>(
            m_store, key, recordingId, [&](const PendingMediaUpload &r) { return r.recordingId == recordingId; },
            change);
}

PendingRecordingCreate PendingRecordingCreate::decode(const json::Decoder &decoder)
{
    PendingRecordingCreate record;
    record.sessionId = decoder.required<QString>(QStringLiteral("sessionId"));
    record.recordingType = decoder.required<QString>(QStringLiteral("recordingType"));
    if (const auto metadata = decoder.optional<QString>(QStringLiteral("calendarMetadata")))
        record.calendarMetadata = metadata->toUtf8();
    // An engine name that fromRaw does not know becomes `unknown` instead of failing the decode,
    // since losing the record would lose the pending create.
    record.transcriptionEngine = fromRaw<ClientTranscriptionEngine>(
                                         decoder.optional<QString>(QStringLiteral("transcriptionEngine")).value_or(QString()))
                                         .value_or(ClientTranscriptionEngine::unknown);
    record.audioFilePath = decoder.required<QString>(QStringLiteral("audioFilePath"));
    record.duration = decoder.required<double>(QStringLiteral("duration"));
    record.contentType = decoder.required<QString>(QStringLiteral("contentType"));
    const double started = decoder.required<double>(QStringLiteral("startedAt"));
    record.startedAt = referenceDate().addMSecs(qint64(std::llround(started * 1000.0)));
    // Absent stays distinct from a given value: a `starred` of false was set by someone, while
    // nothing means it was never touched.
    record.title = decoder.optional<QString>(QStringLiteral("title"));
    record.starred = decoder.optional<bool>(QStringLiteral("starred"));
    // The bound keeps the conversion in range: 1e11 s is 1e14 ms, far inside qint64. The absolute
    // value lets instants before 2001 through. Anything outside reads as never refused, and the
    // rest of the record survives.
    if (const std::optional<double> refused = decoder.optional<double>(QStringLiteral("refusedAt"));
        refused && std::isfinite(*refused) && std::abs(*refused) < 1e11)
        record.refusedAt = referenceDate().addMSecs(qint64(std::llround(*refused * 1000.0)));
    return record;
}

std::optional<QJsonValue> PendingRecordingCreate::encode() const
{
    if (!std::isfinite(duration))
        return std::nullopt;
    QJsonObject object;
    object.insert(QStringLiteral("sessionId"), sessionId);
    object.insert(QStringLiteral("recordingType"), recordingType);
    // Stored as text, so only metadata that is valid UTF-8 comes back byte for byte.
    if (calendarMetadata)
        object.insert(QStringLiteral("calendarMetadata"), QString::fromUtf8(*calendarMetadata));
    object.insert(QStringLiteral("transcriptionEngine"), rawValue(transcriptionEngine));
    object.insert(QStringLiteral("audioFilePath"), audioFilePath);
    object.insert(QStringLiteral("duration"), duration);
    object.insert(QStringLiteral("contentType"), contentType);
    object.insert(QStringLiteral("startedAt"), double(referenceDate().msecsTo(startedAt)) / 1000.0);
    if (title)
        object.insert(QStringLiteral("title"), *title);
    if (starred)
        object.insert(QStringLiteral("starred"), *starred);
    // Written only once a refusal is noted; the absent key decodes to nothing again.
    if (refusedAt)
        object.insert(QStringLiteral("refusedAt"), double(referenceDate().msecsTo(*refusedAt)) / 1000.0);
    return object;
}

PendingRecordingCreateStore::PendingRecordingCreateStore(PreferencesStore &store)
    : m_store(store)
{
}

QList<PendingRecordingCreate> PendingRecordingCreateStore::records() const
{
    return decodeRecords<PendingRecordingCreate>(m_store.value(key));
}

std::optional<PendingRecordingCreate> PendingRecordingCreateStore::record(const QString &sessionId) const
{
    for (const PendingRecordingCreate &record : records()) {
        if (record.sessionId == sessionId)
            return record;
    }
    return std::nullopt;
}

void PendingRecordingCreateStore::save(const PendingRecordingCreate &record)
{
    // The old record goes and the new one is added within one transaction, so no reader finds the
    // session missing in between.
    updateRecords<PendingRecordingCreate>(
            m_store, key, record.sessionId,
            [&](const PendingRecordingCreate &r) { return r.sessionId == record.sessionId; },
            [&](QList<PendingRecordingCreate> &all) {
                if (record.encode())
                    all.append(record);
            });
}

void PendingRecordingCreateStore::remove(const QString &sessionId)
{
    updateRecords<PendingRecordingCreate>(
            m_store, key, sessionId, [&](const PendingRecordingCreate &r) { return r.sessionId == sessionId; },
            [](QList<PendingRecordingCreate> &) {});
}

} // namespace murvane

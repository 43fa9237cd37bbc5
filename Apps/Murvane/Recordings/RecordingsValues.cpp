// Plain values of the recordings namespace and the records kept in the preferences.
#include "Murvane/Recordings/RecordingsValues.h"

#include "MurvaneExtensions/DateAdditions.h"
#include "MurvaneExtensions/Formatters.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Json/JsonCoding.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <algorithm>
#include <limits>

namespace murvane::Recordings {

namespace {

// The code sorts recording dates into calendar groups, keeps the markers of interrupted recording
// sessions in the preferences as JSON, and reads an overall state off the three processing stages.
// Dates are first reduced to local calendar days; the DateCategory constructor and groupByDate
// then test this week, last week and this month in the same order, so a single label and a grouped
// list agree. Markers are stored as one list, which each add or removal loads, changes and saves
// whole. Their start time counts from the 2001 date built here, which makes that origin part of
// the stored format.
const QDateTime &recordingsReferenceDate()
{
    // Fixed to UTC, so a stored number means the same moment whatever time zone the computer is in
    // when it is read back.
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

// Weeks as the user's calendar counts them: its first weekday and its week-of-year numbers, the
// same weeks the "This Week" filter keeps.
QDateTime recordingsNoon(const QDate &day)
{
    // The week functions take a moment, not a day. Noon lies well inside the local day, away from
    // clock changes around midnight that could push it onto a neighbouring date.
    return QDateTime(day, QTime(12, 0));
}

bool recordingsSameWeek(const QDate &a, const QDate &b)
{
    return Date::isInSameWeek(recordingsNoon(a), recordingsNoon(b));
}

bool recordingsPreviousWeek(const QDate &day, const QDate &today)
{
    // Week numbers start again with the year, so the year test keeps equal numbers of different
    // years apart. With today in week 12, a day of week 11 of the same year matches; with today in
    // week 1, the number looked for is 0.
    return Date::weekOfYear(recordingsNoon(day)) == Date::weekOfYear(recordingsNoon(today)) - 1 && day.year() == today.year();
}

} // namespace

bool isInPreviousWeek(const QDateTime &date, const QDateTime &now)
{
    // Both moments become local days first: the same instant can fall on different days, and so in
    // different weeks, depending on the time zone.
    return recordingsPreviousWeek(date.toLocalTime().date(), now.toLocalTime().date());
}

// Reads the clock on every call. Code that labels many dates together takes one now and passes it
// on, so that a list built across midnight is not split between two todays.
DateCategory::DateCategory(const QDateTime &date)
    : DateCategory(date, Clock::shared().now())
{
}

namespace {

// An earlier month as the user's locale writes a short month and the year ("Mar 2024", "2024年3月"):
// the month-and-year formatter of the catalogue, one per locale so that a changed locale is followed.
QString monthYearText(const QDate &day)
{
    return DateFormatter::cached(QStringLiteral("df.monthYear.") + QLocale().name(), QStringLiteral("MMM yyyy"))
            .string(QDateTime(day, QTime(12, 0)));
}

} // namespace

// The first test that holds wins, and weeks come before months. With today Wednesday 2 October
// 2024, Monday 30 September is This Week although its month has passed. Keep the order equal to
// that of groupFor in groupByDate, or a recording's own category would differ from the group it is
// listed under.
DateCategory::DateCategory(const QDateTime &date, const QDateTime &now)
{
    const QDate day = date.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (recordingsSameWeek(day, today)) {
        m_kind = Kind::thisWeek;
    } else if (isInPreviousWeek(date, now)) {
        m_kind = Kind::lastWeek;
    } else if (day.year() == today.year() && day.month() == today.month()) {
        m_kind = Kind::thisMonth;
    } else {
        m_kind = Kind::otherMonth;
        // Only this kind carries text. The others leave it empty, so two categories of the same
        // kind compare equal, while two different months differ by their text.
        m_text = monthYearText(day);
    }
}

QList<DateGroupIndices> groupByDate(const QList<QDateTime> &dates, const QDateTime &now)
{
    QList<DateGroupIndices> groups;
    if (dates.isEmpty())
        return groups;
    // Taken once, so that the whole list is measured against the same day.
    const QDate today = now.toLocalTime().date();
    // The group of each kind, and of each older month (its text formatted once per month).
    int kindGroup[4] = {-1, -1, -1, -1};
    QHash<int, int> monthGroup;
    const auto groupFor = [&](const QDate &day) {
        DateCategory::Kind kind = DateCategory::Kind::otherMonth;
        if (recordingsSameWeek(day, today))
            kind = DateCategory::Kind::thisWeek;
        else if (recordingsPreviousWeek(day, today))
            kind = DateCategory::Kind::lastWeek;
        else if (day.year() == today.year() && day.month() == today.month())
            kind = DateCategory::Kind::thisMonth;
        if (kind != DateCategory::Kind::otherMonth) {
            // Indexed by the enumerator's value. Slot 0 belongs to otherMonth and stays unused,
            // since older months are looked up in monthGroup. The reference lets the new position
            // be written straight back into the array.
            int &group = kindGroup[int(kind)];
            if (group < 0) {
                groups.append({DateCategory::of(kind), {}});
                group = int(groups.size()) - 1;
            }
            return group;
        }
        // One number per month of one year: March 2024 gives 2024 * 12 + 3 = 24291, December 2023
        // gives 24288 and January 2024 gives 24289, so neighbouring years do not collide.
        const int key = day.year() * 12 + day.month();
        auto found = monthGroup.constFind(key);
        if (found != monthGroup.cend())
            return *found;
        groups.append({DateCategory::otherMonth(monthYearText(day)), {}});
        const int group = int(groups.size()) - 1;
        monthGroup.insert(key, group);
        return group;
    };
    // The category of a day is worked out once per day: the calendar's week rules are slow, and a
    // long list holds many recordings of each day.
    QHash<qint64, int> dayGroup;
    for (int at = 0; at < dates.size(); ++at) {
        const QDate day = dates.at(at).toLocalTime().date();
        auto found = dayGroup.constFind(day.toJulianDay());
        // groupFor may append to groups and move its storage, so groups are remembered by position
        // and not by reference. These positions hold only until the groups are sorted below.
        const int group = found != dayGroup.cend() ? *found : dayGroup.insert(day.toJulianDay(), groupFor(day)).value();
        groups[group].second.append(at);
    }
    // Times compared as numbers: a date's own comparison converts it again on every call.
    QList<qint64> times;
    times.reserve(dates.size());
    // times runs parallel to dates, one entry per position, because the sorts look it up by
    // position. An invalid date gets the smallest number and so ends up last.
    for (const QDateTime &date : dates)
        times.append(date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min());
    // Sorts positions, not dates: times of 5, 9, 9 give the order 1, 2, 0. This must come before
    // the sort of the groups, which takes the first position of a group as its newest date.
    for (DateGroupIndices &group : groups)
        std::stable_sort(group.second.begin(), group.second.end(),
                         [&times](int a, int b) { return times.at(a) > times.at(b); });
    std::stable_sort(groups.begin(), groups.end(), [&times](const DateGroupIndices &a, const DateGroupIndices &b) {
        // An empty group counts as the distant past (none is built empty here).
        const qint64 first = a.second.isEmpty() ? std::numeric_limits<qint64>::min() : times.at(a.second.first());
        const qint64 second = b.second.isEmpty() ? std::numeric_limits<qint64>::min() : times.at(b.second.first());
        return first > second;
    });
    return groups;
}

QString DateCategory::title() const
{
    switch (m_kind) {
    case Kind::thisWeek: return QStringLiteral("This Week");
    case Kind::lastWeek: return QStringLiteral("Last Week");
    case Kind::thisMonth: return QStringLiteral("This Month");
    case Kind::otherMonth: break;
    }
    return m_text;
}

// Whole milliseconds turned into seconds: half a second past the origin is 0.5, and a date before
// 2001 is negative. Qt measures 0 for an invalid date, which therefore reads back as the origin
// itself.
double referenceDateSeconds(const QDateTime &date)
{
    return double(recordingsReferenceDate().msecsTo(date)) / 1000.0;
}

QDateTime fromReferenceDateSeconds(double seconds)
{
    // Rounded, not cut off, because a product may fall just below the whole number: 1.005 * 1000.0
    // comes out slightly under 1005, and cutting it would lose a millisecond on each trip through
    // the preferences.
    return recordingsReferenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

InterruptedSessionMarker InterruptedSessionMarker::decode(const json::Decoder &decoder)
{
    InterruptedSessionMarker marker;
    marker.recordingId = decoder.required<QString>(QStringLiteral("recordingId"));
    marker.fullAudioPath = decoder.required<QString>(QStringLiteral("fullAudioPath"));
    marker.startedAt = fromReferenceDateSeconds(decoder.required<double>(QStringLiteral("startedAt")));
    // The three optional fields are read leniently, so that a marker stored without them can still
    // be loaded.
    marker.sessionId = decoder.lenient<QString>(QStringLiteral("sessionId"));
    marker.uploadMediaLink = decoder.lenient<QUrl>(QStringLiteral("uploadMediaLink"));
    marker.directUploadLink = decoder.lenient<QUrl>(QStringLiteral("directUploadLink"));
    return marker;
}

QJsonValue InterruptedSessionMarker::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("recordingId"), recordingId);
    object.insert(QStringLiteral("fullAudioPath"), fullAudioPath);
    object.insert(QStringLiteral("startedAt"), referenceDateSeconds(startedAt));
    // An optional field without a value is left out instead of being written as null. The key
    // names must stay equal to those in decode and in saveInterruptedSessionMarkers.
    if (sessionId)
        object.insert(QStringLiteral("sessionId"), *sessionId);
    if (uploadMediaLink)
        object.insert(QStringLiteral("uploadMediaLink"), uploadMediaLink->toString(QUrl::FullyEncoded));
    if (directUploadLink)
        object.insert(QStringLiteral("directUploadLink"), directUploadLink->toString(QUrl::FullyEncoded));
    return object;
}

QString recordingOwnerLockPath(const QString &fullAudioPath)
{
    // Only the folder of the audio file counts: "/a/b/full.wav" gives "/a/b/owner.lock". A
    // relative path is resolved against the current directory first.
    return QFileInfo(fullAudioPath).absolutePath() + QStringLiteral("/owner.lock");
}

QList<InterruptedSessionMarker> loadInterruptedSessionMarkers()
{
    const QVariant stored = PreferencesStore::standard().value(interruptedSessionsKey);
    // Accepts just the type that saveInterruptedSessionMarkers writes; any other stored type
    // counts as no markers.
    if (stored.typeId() != QMetaType::QByteArray)
        return {};
    try {
        return json::decode<QList<InterruptedSessionMarker>>(stored.toByteArray());
    } catch (const std::exception &) {
        // The list is decoded as a whole, so one marker that throws yields an empty list, and the
        // next save replaces what was stored.
        return {};
    }
}

void saveInterruptedSessionMarkers(const QList<InterruptedSessionMarker> &markers)
{
    PreferencesStore &store = PreferencesStore::standard();
    if (markers.isEmpty()) {
        // An empty list is stored as no key at all, which loads as an empty list again.
        store.removeValue(interruptedSessionsKey);
        return;
    }
    // Written by hand: the keys stay in field order, as the earlier program wrote them.
    const auto jsonText = [](const QJsonValue &value) {
        // QJsonDocument takes an array or an object, not a bare value, so the value is wrapped and
        // the two brackets are cut off again: ["a"] becomes "a". Quoting and escaping are thus
        // left to Qt. encode() cannot serve here, since QJsonObject sorts its keys.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return wrapped.mid(1, wrapped.size() - 2);
    };
    QByteArray data("[");
    for (const InterruptedSessionMarker &marker : markers) {
        // More than the opening bracket means that a marker has been written already and a comma
        // is due.
        if (data.size() > 1)
            data += ',';
        data += "{\"recordingId\":" + jsonText(marker.recordingId)
                + ",\"fullAudioPath\":" + jsonText(marker.fullAudioPath)
                + ",\"startedAt\":" + jsonText(referenceDateSeconds(marker.startedAt));
        if (marker.sessionId)
            data += ",\"sessionId\":" + jsonText(*marker.sessionId);
        if (marker.uploadMediaLink)
            data += ",\"uploadMediaLink\":" + jsonText(marker.uploadMediaLink->toString(QUrl::FullyEncoded));
        if (marker.directUploadLink)
            data += ",\"directUploadLink\":" + jsonText(marker.directUploadLink->toString(QUrl::FullyEncoded));
        data += '}';
    }
    data += ']';
    store.setValue(interruptedSessionsKey, data);
}

void removeInterruptedSessionMarker(const QString &recordingId)
{
    QList<InterruptedSessionMarker> markers = loadInterruptedSessionMarkers();
    // Removes every marker with this id. Markers still waiting for their recording id hold an
    // empty one, so an empty argument would remove all of those together.
    markers.removeIf([&](const InterruptedSessionMarker &marker) { return marker.recordingId == recordingId; });
    saveInterruptedSessionMarkers(markers);
}

void upsertInterruptedSessionMarker(const InterruptedSessionMarker &marker)
{
    QList<InterruptedSessionMarker> markers = loadInterruptedSessionMarkers();
    const auto same = std::find_if(markers.begin(), markers.end(), [&](const InterruptedSessionMarker &stored) {
        // The first test matters: two absent session ids compare equal, and without it a marker
        // with no session would overwrite an unrelated one. Such a marker is appended instead. A
        // match is replaced in place and keeps its position.
        return marker.sessionId && stored.sessionId == marker.sessionId;
    });
    if (same != markers.end())
        *same = marker;
    else
        markers.append(marker);
    saveInterruptedSessionMarkers(markers);
}

void removeInterruptedSessionMarkerOfSession(const QString &sessionId)
{
    QList<InterruptedSessionMarker> markers = loadInterruptedSessionMarkers();
    // A marker without a session id does not equal any string, so it stays.
    markers.removeIf([&](const InterruptedSessionMarker &marker) { return marker.sessionId == sessionId; });
    saveInterruptedSessionMarkers(markers);
}

void migrateSaveToICloudKey()
{
    PreferencesStore &store = PreferencesStore::standard();
    if (store.value(saveToICloudKeyMigratedKey).toBool())
        return;
    // Marked as done before the old value is looked at, so the step is taken once whatever that
    // value is, and a later change of the setting is not overwritten.
    store.setValue(saveToICloudKeyMigratedKey, true);
    const QVariant old = store.value(legacySaveToICloudKey);
    // Only a stored boolean true is carried over; false, a missing value or another type leaves
    // the new key untouched. The old key is not removed.
    if (old.typeId() == QMetaType::Bool && old.toBool())
        store.setValue(saveToICloudKey, true);
}

namespace {
bool recordingsStageEnded(StageStatus status)
{
    return status == StageStatus::completed || status == StageStatus::failed || status == StageStatus::skipped;
}
} // namespace

bool isFinished(const Progress &progress)
{
    return recordingsStageEnded(progress.recording.status) && recordingsStageEnded(progress.transcript.status)
            && recordingsStageEnded(progress.summary.status);
}

bool isFailed(const Progress &progress)
{
    // A completed summary outweighs a failed transcript, and a failed summary alone does not
    // count. This may hold while other stages still run, so it does not imply isFinished.
    return progress.recording.status == StageStatus::failed
            || (progress.transcript.status == StageStatus::failed && progress.summary.status != StageStatus::completed);
}

bool isAwaitingProcessing(const Progress &progress)
{
    return progress.recording.status == StageStatus::completed && progress.transcript.status == StageStatus::notStarted
            && progress.summary.status == StageStatus::notStarted;
}

bool isTranscriptSkipped(const Progress &progress)
{
    // A re-analysis that is absent, or present but not in flight, leaves the transcript counted as
    // skipped.
    return progress.transcript.status == StageStatus::skipped
            && (!progress.transcript.reanalysis || progress.transcript.reanalysis->status != StageStatus::inFlight);
}

qint64 overallPercent(const Progress &progress)
{
    if (isFinished(progress))
        return 100;
    // Stages weigh 10, 40 and 50 percent. Recording at 100, transcript at 50 and summary at 30
    // give 10 + 20 + 15 = 45. All three at 100 give 100, cut to 99 until every status has ended as
    // well.
    const qint64 total
            = progress.recording.pct / 10 + progress.transcript.pct * 40 / 100 + progress.summary.pct * 50 / 100;
    return std::min<qint64>(total, 99);
}

std::optional<Authorized::MurvaneRecording::StageError> firstError(const Progress &progress)
{
    // The earliest stage wins, so an error in a later stage stays hidden behind one in the
    // recording or transcript.
    if (progress.recording.error)
        return progress.recording.error;
    if (progress.transcript.error)
        return progress.transcript.error;
    return progress.summary.error;
}

} // namespace murvane::Recordings

// The cached kinds of the local cache: one value per stored row, made from a backend record (dated
// by its caller: when the save was asked for), refreshed from a newer one and turned back into the
// record. Rows never leave this module.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedFolders.h"
#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"
#include "MurvaneAPI/Authorized/AuthorizedTemplates.h"
#include "MurvaneAPI/Authorized/ChatModels.h"
#include "MurvaneAPI/Authorized/Recap.h"
#include "MurvaneAPI/Authorized/User/API/UserCalendars.h"
#include "MurvanePlatform/Json/EnumTable.h"

#include <QByteArray>
#include <QDateTime>

#include <optional>

namespace murvane {

// The data sets whose freshness the cache records, in this order.
enum class CachedEntityType { recordingPreview, folder, template_, chatPreview, recap, calendarEvent, recordingDetail };

// The trailing underscore of template_ exists only in C++, where the bare word is reserved; its
// text is plain "template". The texts otherwise match the enumerator names.
MURVANE_ENUM_TABLE(CachedEntityType, {CachedEntityType::recordingPreview, "recordingPreview"},
                   {CachedEntityType::folder, "folder"}, {CachedEntityType::template_, "template"},
                   {CachedEntityType::chatPreview, "chatPreview"}, {CachedEntityType::recap, "recap"},
                   {CachedEntityType::calendarEvent, "calendarEvent"},
                   {CachedEntityType::recordingDetail, "recordingDetail"})

// What the calendar-event rebuild gives: the event with the calendar it came from.
struct CachedCalendarEventResult
{
    Authorized::CalendarRes::EventRes event;
    QString calendarId;
    std::optional<QString> calendarColor;
    // Compares all three members, so an event that only moved to another calendar, or whose colour
    // went from absent to empty, counts as changed.
    friend bool operator==(const CachedCalendarEventResult &, const CachedCalendarEventResult &) = default;
};

struct CacheMeta
{
    // Primary key of its table, so each data set has at most one row and one fetch time.
    QString entityType;
    QDateTime lastFetchedAt;
};

struct CachedCalendarEvent
{
    // Unique only together with calendarId: the same event in two calendars gives two rows with
    // equal ids.
    QString id;
    std::optional<QString> recurringId;
    QString title;
    QDateTime startTime;
    QDateTime endTime;
    bool isAllDay = false;
    QString status;
    std::optional<QString> joinMeetingLink;
    std::optional<QString> eventLink;
    std::optional<QString> notes;
    // Kept as one blob in a nullable column, so SQL cannot look inside it.
    std::optional<QByteArray> attendeesData;
    QString calendarId;
    std::optional<QString> calendarColor;
    QString calendarName;
    QString calendarPlatform;
    QDateTime cachedAt;

    // The calendar's own data comes in beside the event. Three neighbouring parameters are plain
    // strings, so swapping id, name and platform still compiles; the order is id, name, platform.
    static CachedCalendarEvent make(const Authorized::CalendarRes::EventRes &event, const QString &calendarId,
                                    const QString &calendarName, const QString &calendarPlatform,
                                    const std::optional<QString> &calendarColor, const QDateTime &cachedAt);
    // The result can be absent, so callers must handle a row that gives no event. Calendar name
    // and platform are in the row but have no place in the result.
    std::optional<CachedCalendarEventResult> toEventResult() const;
};

struct CachedChatPreview
{
    QString id;
    std::optional<QString> title;
    // Not optional, in line with the NOT NULL column it is stored in.
    QByteArray scopeData;
    qint64 messageCount = 0;
    std::optional<QString> lastMessage;
    // Both times are plain numbers stored as REAL; unlike the QDateTime fields they do not pass
    // through the millisecond conversion. The list of chats is sorted by updated.
    double created = 0;
    double updated = 0;
    QDateTime cachedAt;

    static CachedChatPreview make(const Authorized::ChatPreviewResponse &chat, const QDateTime &cachedAt);
    // Unlike make, takes no save time from the caller.
    void update(const Authorized::ChatPreviewResponse &chat);
    Authorized::ChatPreviewResponse toChatPreview() const;
};

struct CachedFolder
{
    QString id;
    QString name;
    QDateTime time;
    std::optional<QString> folderDescription;
    std::optional<QString> icon;
    std::optional<QString> color;
    // Absent is stored as NULL and stays distinct from a count of 0.
    std::optional<qint64> recordingCount;
    QDateTime cachedAt;

    static CachedFolder make(const Authorized::Folder &folder, const QDateTime &cachedAt);
    void update(const Authorized::Folder &folder);
    Authorized::Folder toFolder() const;
};

struct CachedRecap
{
    QString id;
    QString title;
    std::optional<QString> preview;
    std::optional<QByteArray> tagsData;
    // The start of the period is also the sort key: recaps are listed by it, latest first.
    QDateTime from;
    QDateTime to;
    QString kindRaw;
    QDateTime cachedAt;

    static CachedRecap make(const Authorized::Recap &recap, const QDateTime &cachedAt);
    void update(const Authorized::Recap &recap);
    Authorized::Recap toRecap() const;
};

struct CachedRecordingDetail
{
    QString id;
    // The table has columns only for the id, the status and the save time, so everything else
    // about the recording has to come from these bytes.
    QByteArray jsonData;
    QString statusRaw;
    QDateTime cachedAt;

    // Nothing when the recording cannot be encoded.
    static std::optional<CachedRecordingDetail> make(const Authorized::MurvaneRecording &recording,
                                                     const QDateTime &cachedAt);
    // Absent is a possible result even for a row that was found, so a caller has to treat it apart
    // from a successful load.
    std::optional<Authorized::MurvaneRecording> toRecording() const;
};

struct CachedRecordingPreview
{
    QString id;
    qint64 version = 0;
    std::optional<QString> title;
    QDateTime date;
    double duration = 0;
    QString statusRaw;
    std::optional<QString> summaryPreview;
    std::optional<qint64> topics;
    std::optional<qint64> tasks;
    std::optional<qint64> participants;
    std::optional<QString> folderId;
    bool starred = false;
    std::optional<QString> platformRaw;
    std::optional<QString> languageMain;
    // The tag list as one text, in the form that encodeTags gives and decodeTags takes.
    std::optional<QString> tagsJSON;
    std::optional<QString> sourceRaw;
    QDateTime cachedAt;

    static CachedRecordingPreview make(const Authorized::RecordingPreview &preview, const QDateTime &cachedAt);
    void update(const Authorized::RecordingPreview &preview);
    // The bulk load in PreviewTable::readPreviews fills previews straight from the columns without
    // going through this method, so a change to how a row maps to a preview has to be made in both
    // places.
    Authorized::RecordingPreview toRecordingPreview() const;

    // An absent or empty list is stored absent.
    static std::optional<QString> encodeTags(const std::optional<QStringList> &tags);
    // The bulk load calls this once per distinct text and reuses the result for other rows, so the
    // result must depend on the text alone.
    static std::optional<QStringList> decodeTags(const std::optional<QString> &text);
};

struct CachedTemplate
{
    QString id;
    QString name;
    QDateTime time;
    std::optional<QByteArray> tagsData;
    QString context;
    QString kindRaw;
    std::optional<QByteArray> eventIdsData;
    std::optional<QString> folderId;
    std::optional<QString> engineRaw;
    // Absent is stored as NULL, which is not the same as a template used 0 times.
    std::optional<qint64> used;
    std::optional<QString> language;
    QDateTime cachedAt;

    // Nothing for a template without id.
    static std::optional<CachedTemplate> make(const Authorized::Template &value, const QDateTime &cachedAt);
    void update(const Authorized::Template &value);
    Authorized::Template toTemplate() const;
};

// The status every writer stores in `statusRaw`.
inline const QString kCachedStatus = QStringLiteral("cached");

} // namespace murvane

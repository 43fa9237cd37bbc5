// What the calendar screens show of events, without widgets: an event's presentation state and
// chips, the automatic-recording toggle rule and its scope question, the rail's card and
// readiness, the agenda's days, rows, tiles and timeline, and the event detail's lookups, actions
// and recordings. Everything takes the time as an argument, so a screen reads the clock once.
#pragma once

#include "Murvane/Calendar/CalendarScheduleViewModel.h"
#include "Murvane/Calendar/HelperCalendar.h"

#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"
#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"
#include "MurvaneAPI/Authorized/AuthorizedTemplates.h"
#include "MurvaneKit/ColorPalette.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace murvane::CalendarScreens {

using DayGroups = CalendarScheduleViewModel::DayGroups;

// The screens' texts by key: the application's table, then the calendar's own English texts,
// then the key itself. Arguments replace %1, %2, … in one pass.
QString text(const QString &key);
QString text(const QString &key, const QStringList &arguments);

// ---- Presentation state and chips ----------------------------------------------------------------

enum class EventPresentationState { upcoming, live, past, declined, offline };

// A recognised conference link, or a url that is not just the event's own calendar page.
bool hasOnlineMeeting(const HelperCalendarEvent &event);
EventPresentationState presentationState(const HelperCalendarEvent &event, const QDateTime &now);

struct ChipLook
{
    QString text;
    ColorToken foreground;
    ColorToken background;
    double backgroundOpacity = 1.0;
};
ChipLook statusChip(EventPresentationState state);
ChipLook countdownChip(EventPresentationState state, const QDateTime &start, const QDateTime &end, const QDateTime &now);
// Accepted and none show nothing.
std::optional<std::pair<QString, ColorToken>> rsvpBadge(EventRSVP rsvp);

// ---- Automatic recording: the toggle rule and the scope question ----------------------------------

using AutoRecordScope = CalendarScheduleViewModel::AutoRecordScope;

struct AutoRecordScopePrompt
{
    HelperCalendarEvent event;
    bool enable = false;
    // The event's identifier with "+on" or "+off".
    QString id() const;
    QString title() const;
    QString message() const;
};

// Whether an event belongs to a series, answered on the main thread, maybe later (the desktop's
// calendar files are read off it).
using SeriesQuestion = std::function<void(const HelperCalendarEvent &, std::function<void(bool)>)>;

// Nothing for an event that has ended; a recurring event gets the question (nothing changes yet);
// any other event is switched at once for the whole series.
std::optional<AutoRecordScopePrompt> toggleAutoRecord(CalendarScheduleViewModel &viewModel,
                                                      const HelperCalendarEvent &event,
                                                      const std::function<bool(const HelperCalendarEvent &)> &isRecurring,
                                                      const QDateTime &now);
// The same rule where the series answer may come later: the end and the new value are taken at the
// press, the question is asked (`askScope`) or the event switched once the answer comes; nothing
// when the schedule has gone by then.
void toggleAutoRecord(CalendarScheduleViewModel &viewModel, const HelperCalendarEvent &event,
                      const SeriesQuestion &isRecurring, const QDateTime &now,
                      std::function<void(const AutoRecordScopePrompt &)> askScope);

// ---- Shared rules ---------------------------------------------------------------------------------

// The recurring identifier, else the event's own: what templates and recordings link to.
QString seriesKey(const HelperCalendarEvent &event);
// The same series, also when one side carries the Google suffix and the other does not.
bool isSameSeries(const QString &a, const QString &b, const QString &googleSuffix = HelperCalendarEvent::googleEventSuffix());
// The first template that lists the event's series key.
std::optional<Authorized::Template> assignedTemplate(const HelperCalendarEvent &event, const QList<Authorized::Template> &templates);
QDateTime startOfDay(const QDateTime &instant);
// Today's title, tomorrow's (where asked for), else "Tuesday, Mar 3".
QString dayTitle(const QDateTime &day, const QDateTime &now, bool withTomorrow);
// An event's time in the locale's own style ("9:05 AM" in en_US, "09:05" in en_GB).
QString shortTime(const QDateTime &instant);

// ---- The rail -------------------------------------------------------------------------------------

// A meeting under way beats one about to start; of those, the earliest start within `within` s.
std::optional<HelperCalendarEvent> currentOrNextEvent(const DayGroups &groups, const QDateTime &now, double within);
// Today's events that are not all-day, by start.
QList<HelperCalendarEvent> todayTimedEvents(const DayGroups &groups, const QDateTime &now);
QString relativeStartLabel(const HelperCalendarEvent &event, const QDateTime &now);
QString timeRangeText(const HelperCalendarEvent &event);
// The time range with its day when the event is not today: "9:00 AM - 9:30 AM" today,
// "Tomorrow, 9:00 AM - 9:30 AM" or "Friday, 9:00 AM - 9:30 AM" within six whole days of
// `relativeTo`, else "14 Mar, 9:00 AM - 9:30 AM".
QString timeRangeText(const HelperCalendarEvent &event, const QDateTime &relativeTo);
// When the event happens, in short: "9:00 AM - 9:30 AM" today, else the day's title.
QString relativeTimeText(const HelperCalendarEvent &event, const QDateTime &now);
// Provider of the first link, the trimmed location, the number of participants.
QStringList metaItems(const HelperCalendarEvent &event);
// The note waiting unsent in the outbox, else the synchronised one; trimmed, none when empty.
std::optional<QString> prepNoteText(const HelperCalendarEvent &event, const std::optional<QString> &pendingNote);

struct ReadinessItem
{
    enum class Action { none, addPrep, addTemplate, enableAutoRecord };
    HelperCalendarEvent event;
    bool hasPrep = false;
    bool hasTemplate = false;
    bool hasAutoRecord = false;
    Action action() const;
    static QString actionKey(Action action);
};
QList<ReadinessItem> readinessItems(const DayGroups &groups, const QDateTime &now,
                                    const std::function<std::optional<QString>(const HelperCalendarEvent &)> &prepText,
                                    const QList<Authorized::Template> &templates,
                                    const std::function<bool(const HelperCalendarEvent &)> &isAutoRecordEnabled);
// (ready, countable): declined meetings are not counted; ready needs a prep note and a template.
std::pair<int, int> readyCount(const QList<ReadinessItem> &items);

// ---- The agenda -----------------------------------------------------------------------------------

// Past days ascending, then coming days ascending.
QList<QDateTime> daySequence(const DayGroups &past, const DayGroups &coming);

struct AgendaSection
{
    QDateTime day;
    QString title;
    bool isToday = false;
    bool isPast = false;
    // Today without events: the placeholder section.
    bool isPlaceholder = false;
    QList<HelperCalendarEvent> allDay;
    QList<HelperCalendarEvent> timed;
};
// The list layout's sections; an empty list when there is no event at all. The today placeholder
// stands before the coming days when none of them is today.
QList<AgendaSection> listSections(const DayGroups &past, const DayGroups &coming, const QDateTime &now);
// Where the today anchor goes: the index of the first section that is not past.
qsizetype todayAnchorIndex(const QList<AgendaSection> &sections);

struct CardItem
{
    // Absent: today's placeholder.
    std::optional<HelperCalendarEvent> event;
    bool isPast = false;
    QString id() const;
};
struct TileGroup
{
    QString title;
    QList<CardItem> items;
};
struct TileGroups
{
    QList<TileGroup> groups;
    qsizetype todayIndex = 0;
    QList<QDateTime> days;
};
TileGroups tileGroups(const DayGroups &past, const DayGroups &coming, const QDateTime &now);

struct TimelineItem
{
    enum class Kind { allDay, timed, todayEmpty };
    QString id;
    QDateTime date;
    Kind kind = Kind::timed;
    QList<HelperCalendarEvent> events;
};
QList<TimelineItem> timelineItems(const DayGroups &past, const DayGroups &coming, const QDateTime &now);

// A row's start (the short time) and length ("1h30m").
QString rowStartTime(const QDateTime &start);
QString rowDuration(const QDateTime &start, const QDateTime &end);
// Started and not ended, an end equal to now included; never an all-day event.
bool isRowLive(const HelperCalendarEvent &event, const QDateTime &now);

struct RowLook
{
    enum class Fill { none, selected, live, hovered, card };
    Fill background = Fill::none;
    Fill border = Fill::none;
};
RowLook rowLook(bool selected, bool live, bool hovered, bool cardMode);
// The context menu's entries by key, "-" for a divider.
QStringList rowMenuEntries(const HelperCalendarEvent &event, bool canDismiss);
// The meta line's parts, absent when empty.
std::optional<QString> trimmedText(const std::optional<QString> &text);

// Where the list opens: a remembered day other than today lands on the latest day not after it;
// else, with past days above, on today's anchor; else at the top.
struct ListLanding
{
    enum class Kind { top, todayAnchor, section };
    Kind kind = Kind::top;
    qsizetype section = -1;
};
ListLanding listLanding(const QList<AgendaSection> &sections, const std::optional<QDateTime> &savedScrollDay,
                        const QDateTime &now);

// The remembered day when it is not today.
std::optional<QDateTime> offscreenDay(const std::optional<QDateTime> &savedScrollDay, const QDateTime &now);

// ---- The event detail -----------------------------------------------------------------------------

// By occurrence identifier in the coming days, then the past ones, then by the identifier rules.
std::optional<HelperCalendarEvent> findEvent(const QString &identifier, const DayGroups &coming, const DayGroups &past,
                                             const QDateTime &now);
// "45m", "1h 30m", "2h".
QString detailDuration(const QDateTime &start, const QDateTime &end);
QString detailTimeText(const HelperCalendarEvent &event);

enum class DetailControl { join, record, stop, autoRecord, noLinkNote, openInCalendar };
// The controls of the action row, in order.
QList<DetailControl> detailControls(const HelperCalendarEvent &event, EventPresentationState state, bool recordingInProgress);
QString joinLabel(const HelperCalendarEvent &event, EventPresentationState state);

// Who is invited. The domain is the lower-cased part after the last "@" when it holds a dot.
std::optional<QString> emailDomain(const std::optional<QString> &address);
// Of another domain than the account's; never without both domains.
bool isExternalAttendee(const QString &attendee, const std::optional<QString> &ownDomain);
struct AttendeeTexts
{
    QString name;
    std::optional<QString> domain;
    QString initials;
};
AttendeeTexts attendeeTexts(const QString &attendee);
// One of six colours, by a hash of the text's UTF-8 bytes that is the same on every machine.
quint32 stableStringHash(const QString &text, quint32 seed = 0);
QColor attendeeAvatarColor(const QString &attendee);
// Ten are shown until the user asks for all.
inline constexpr int visibleAttendees = 10;
// Long descriptions get the open-in-full button: over 220 characters or 7 lines.
bool needsFullDescription(const QString &notes);

enum class RecordingStatus { ready, analysing, failed, empty };
bool hasContent(const Authorized::RecordingPreview &recording);
RecordingStatus recordingStatus(const Authorized::RecordingPreview &recording);
QString recordingStatusKey(RecordingStatus status);
ColorToken recordingStatusColor(RecordingStatus status);
ColorToken recordingsTint(const QList<Authorized::RecordingPreview> &recordings);

// The next start of the event's series among the candidates, after its own start.
std::optional<QDateTime> nextSeriesOccurrenceStart(const HelperCalendarEvent &event, const QList<HelperCalendarEvent> &candidates);
struct RecordingSplit
{
    QList<Authorized::RecordingPreview> event;
    QList<Authorized::RecordingPreview> series;
};
// A recording belongs to an occurrence from 15 minutes before its start to 15 minutes before the
// next one; earlier ones are the series'.
RecordingSplit splitRecordings(const QList<Authorized::RecordingPreview> &reply, const HelperCalendarEvent &event,
                               bool isRecurring, const std::optional<QDateTime> &nextStart);
// The series' past occurrences before this one (and before now), latest first, at most four.
QList<HelperCalendarEvent> pastSeriesOccurrences(const HelperCalendarEvent &event, const QList<HelperCalendarEvent> &pastEvents,
                                                 const QDateTime &now);

// A count of the recording's topics or action items by its key ("calendar.event.recording.topics"),
// its ".one" form for one.
QString countText(const QString &key, int count);
// The recording made at a past occurrence: the first of the reply from 15 minutes before its
// start, and (given the next newer occurrence's start) before 15 minutes ahead of that.
std::optional<Authorized::RecordingPreview> seriesRecording(const HelperCalendarEvent &occurrence,
                                                            const QList<Authorized::RecordingPreview> &recordings,
                                                            const std::optional<QDateTime> &before);
// A past occurrence's row: its day ("26 Dec"), the recording's summary (else its title, else the
// occurrence's) and its length and action count, or without a recording the time range and length.
struct SeriesRowText
{
    QString date;
    QString title;
    QString details;
    friend bool operator==(const SeriesRowText &, const SeriesRowText &) = default;
};
SeriesRowText seriesRowText(const HelperCalendarEvent &occurrence,
                            const std::optional<Authorized::RecordingPreview> &recording);
// "Tuesdays at 9:00 AM", from the displayed occurrence's start.
QString seriesCadenceText(const HelperCalendarEvent &event);

// What came out of the series' last recorded meeting: its action items, open ones first (each
// group in notes order), at most three shown and the number left out.
struct LastMeetingAction
{
    Authorized::MurvaneAnalysis::TaskContent task;
    bool completed = false;
    friend bool operator==(const LastMeetingAction &, const LastMeetingAction &) = default;
};
struct LastMeetingActions
{
    QList<LastMeetingAction> shown;
    int overflow = 0;
};
LastMeetingActions lastMeetingActions(const QList<Authorized::MurvaneAnalysis::Block> &aiNotes,
                                      const QSet<QString> &completedIds);

// Linking a template to the event's series: each request carries only the id and the event ids.
// The chosen template is linked first; the previous one is unlinked once that succeeded.
struct TemplateLinkPlan
{
    std::optional<Authorized::UpdateTemplateReq> link;
    std::optional<Authorized::UpdateTemplateReq> unlinkPrevious;
};
TemplateLinkPlan linkTemplatePlan(const HelperCalendarEvent &event, const Authorized::Template &chosen,
                                  const std::optional<Authorized::Template> &previous);
Authorized::UpdateTemplateReq unlinkTemplateRequest(const HelperCalendarEvent &event, const Authorized::Template &linked);

} // namespace murvane::CalendarScreens

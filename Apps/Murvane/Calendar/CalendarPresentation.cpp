/*
 * Turns calendar events into the texts, colours, rows and button lists of the calendar screens.
 * Events arrive as day groups keyed by local midnight; listSections, tileGroups and timelineItems
 * each arrange the same groups for one layout, while the rail and the detail pick single events
 * out of them. The current time is an argument throughout, so one `now` can serve a whole refresh
 * and its parts agree. seriesKey and isSameSeries decide which events and templates belong
 * together. Wording goes through text(), and toggleAutoRecord is where a change is written to the
 * view model.
 */
#include "Murvane/Calendar/CalendarPresentation.h"

#include "Murvane/Localization/Localization.h"

#include "MurvaneCore/ConferenceData.h"
#include "MurvaneExtensions/Durations.h"
#include "MurvaneExtensions/Formatters.h"
#include "MurvaneExtensions/Graphemes.h"

#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace murvane::CalendarScreens {

namespace calendar_presentation {

// The wording text() falls back on when localized() has no entry. The table is built on the first
// call and shared afterwards. The placeholders are filled in order, so a changed text must keep
// their meaning: "calendar.rail.in_hours" gets the hours as %1 and the minutes as %2.
const QHash<QString, QString> &englishTexts()
{
    static const QHash<QString, QString> table{
            {QStringLiteral("calendar.title"), QStringLiteral("Calendar")},
            {QStringLiteral("calendar.today.title"), QStringLiteral("Today")},
            {QStringLiteral("calendar.tomorrow.title"), QStringLiteral("Tomorrow")},
            {QStringLiteral("calendar.today.empty"), QStringLiteral("No meetings today")},
            {QStringLiteral("calendar.empty.no_events"), QStringLiteral("No upcoming events")},
            {QStringLiteral("calendar.empty.connect_subtitle"),
             QStringLiteral("Connect a calendar to see your meetings here")},
            {QStringLiteral("calendar.all_day"), QStringLiteral("All day")},
            {QStringLiteral("calendar.all_day.more"), QStringLiteral("+%1 more")},
            {QStringLiteral("calendar.event.standing.confirmed"), QStringLiteral("CONFIRMED")},
            {QStringLiteral("calendar.event.standing.ended"), QStringLiteral("ENDED")},
            {QStringLiteral("calendar.event.standing.declined"), QStringLiteral("DECLINED")},
            {QStringLiteral("calendar.event.standing.no_online_meeting"), QStringLiteral("NO ONLINE MEETING")},
            {QStringLiteral("calendar.event.happening_now"), QStringLiteral("HAPPENING NOW")},
            {QStringLiteral("calendar.event.ended_at"), QStringLiteral("Ended at %1")},
            {QStringLiteral("calendar.event.starts_in_minutes"), QStringLiteral("Starts in %1 min")},
            {QStringLiteral("calendar.event.starts_in_hours"), QStringLiteral("Starts in %1 h")},
            {QStringLiteral("calendar.rsvp.declined"), QStringLiteral("Declined")},
            {QStringLiteral("calendar.rsvp.tentative"), QStringLiteral("Tentative")},
            {QStringLiteral("calendar.rsvp.no_reply"), QStringLiteral("No reply")},
            {QStringLiteral("calendar.auto_record.on"), QStringLiteral("Auto-record on")},
            {QStringLiteral("calendar.auto_record.off"), QStringLiteral("Auto-record off")},
            {QStringLiteral("calendar.auto_record.help"), QStringLiteral("Record this meeting automatically")},
            {QStringLiteral("calendar.autorecord.scope.title.enable"), QStringLiteral("Turn on auto-record?")},
            {QStringLiteral("calendar.autorecord.scope.title.disable"), QStringLiteral("Turn off auto-record?")},
            {QStringLiteral("calendar.autorecord.scope.message"),
             QStringLiteral("“%1” repeats. Apply the change to this meeting only or to every meeting of the series?")},
            {QStringLiteral("calendar.autorecord.scope.occurrence"), QStringLiteral("This meeting")},
            {QStringLiteral("calendar.autorecord.scope.series"), QStringLiteral("All meetings of the series")},
            {QStringLiteral("app.action.cancel"), QStringLiteral("Cancel")},
            {QStringLiteral("app.action.join"), QStringLiteral("Join")},
            {QStringLiteral("calendar.rail.now"), QStringLiteral("Now")},
            {QStringLiteral("calendar.rail.in_minutes"), QStringLiteral("In %1 min")},
            {QStringLiteral("calendar.rail.in_hours"), QStringLiteral("In %1 h %2 min")},
            {QStringLiteral("calendar.rail.participants"), QStringLiteral("%1 participants")},
            {QStringLiteral("calendar.rail.participants.one"), QStringLiteral("%1 participant")},
            {QStringLiteral("calendar.rail.next"), QStringLiteral("Next")},
            {QStringLiteral("calendar.rail.readiness"), QStringLiteral("Readiness")},
            {QStringLiteral("calendar.rail.readiness.empty"), QStringLiteral("No meetings today")},
            {QStringLiteral("calendar.rail.ready_count"), QStringLiteral("%1 of %2 ready")},
            {QStringLiteral("calendar.rail.chip.prep"), QStringLiteral("Prep")},
            {QStringLiteral("calendar.rail.chip.template"), QStringLiteral("Template")},
            {QStringLiteral("calendar.rail.chip.auto_record"), QStringLiteral("Auto-record")},
            {QStringLiteral("calendar.rail.add_prep"), QStringLiteral("Add prep")},
            {QStringLiteral("calendar.rail.add_template"), QStringLiteral("Add template")},
            {QStringLiteral("calendar.rail.enable_auto_record"), QStringLiteral("Auto-record")},
            {QStringLiteral("calendar.rail.calendars"), QStringLiteral("Calendars")},
            {QStringLiteral("calendar.rail.toggle"), QStringLiteral("Show or hide the rail")},
            {QStringLiteral("calendar.meeting.join"), QStringLiteral("Join Meeting")},
            {QStringLiteral("calendar.join_and_record"), QStringLiteral("Join and Record")},
            {QStringLiteral("chat.copy_title"), QStringLiteral("Copy Title")},
            {QStringLiteral("calendar.event.dismiss"), QStringLiteral("Dismiss")},
            {QStringLiteral("calendar.event.not_found"), QStringLiteral("Event not found")},
            {QStringLiteral("calendar.event.repeats"), QStringLiteral("Repeats")},
            {QStringLiteral("calendar.event.join_platform_now"), QStringLiteral("Join %1 now")},
            {QStringLiteral("menubar.recording.stop"), QStringLiteral("Stop")},
            {QStringLiteral("calendar.event.record_again"), QStringLiteral("Record again")},
            {QStringLiteral("calendar.event.record_now"), QStringLiteral("Record now")},
            {QStringLiteral("calendar.event.no_conference_link"), QStringLiteral("No conference link")},
            {QStringLiteral("menubar.event.open_in_calendar"), QStringLiteral("Open in Calendar")},
            {QStringLiteral("calendar.event.recording"), QStringLiteral("Recording")},
            {QStringLiteral("calendar.event.recording.ready"), QStringLiteral("Ready")},
            {QStringLiteral("recordings.status.analysing"), QStringLiteral("Analysing")},
            {QStringLiteral("calendar.event.recording.failed"), QStringLiteral("Failed")},
            {QStringLiteral("calendar.event.recording.empty"), QStringLiteral("Nothing was captured")},
            {QStringLiteral("calendar.event.recording.analysing.hint"), QStringLiteral("The notes are on their way")},
            {QStringLiteral("calendar.event.recording.failed.hint"),
             QStringLiteral("This recording could not be processed")},
            {QStringLiteral("calendar.event.recording.empty.hint"), QStringLiteral("No speech was found")},
            {QStringLiteral("calendar.event.recording.parts"), QStringLiteral("%1 parts")},
            {QStringLiteral("calendar.event.recording.show_all"), QStringLiteral("Show all %1")},
            {QStringLiteral("calendar.event.template"), QStringLiteral("Template")},
            {QStringLiteral("calendar.event.no_template"), QStringLiteral("No template")},
            {QStringLiteral("template.detail.no_templates"), QStringLiteral("No templates yet")},
            {QStringLiteral("template.detail.create_template"), QStringLiteral("Create template")},
            {QStringLiteral("template.detail.add_template"), QStringLiteral("Add template")},
            {QStringLiteral("template.detail.remove_template"), QStringLiteral("Remove template")},
            {QStringLiteral("template.detail.change"), QStringLiteral("Change")},
            {QStringLiteral("template.detail.select_template"), QStringLiteral("Select a template")},
            {QStringLiteral("calendar.event.prep_notes"), QStringLiteral("Prep notes")},
            {QStringLiteral("calendar.event.series"), QStringLiteral("Series")},
            {QStringLiteral("calendar.event.series.past_count"), QStringLiteral("%1 past")},
            {QStringLiteral("calendar.event.series.cadence"), QStringLiteral("%1s at %2")},
            {QStringLiteral("calendar.event.series.last_time"), QStringLiteral("Last time · %1")},
            {QStringLiteral("calendar.event.series.open"), QStringLiteral("Open")},
            {QStringLiteral("calendar.event.series.more_actions"), QStringLiteral("+%1 more action items")},
            {QStringLiteral("calendar.event.series.recurring"),
             QStringLiteral("Repeats. Earlier meetings of the series show here.")},
            {QStringLiteral("calendar.event.recording.actions"), QStringLiteral("%1 actions")},
            {QStringLiteral("calendar.event.video_conference"), QStringLiteral("Video conference")},
            {QStringLiteral("calendar.event.attendees"), QStringLiteral("Attendees")},
            {QStringLiteral("calendar.event.attendees.show_all"), QStringLiteral("Show all %1")},
            {QStringLiteral("calendar.event.description"), QStringLiteral("Description")},
            {QStringLiteral("calendar.event.description.open_full"), QStringLiteral("Open full description")},
            {QStringLiteral("calendar.event.location"), QStringLiteral("Location")},
            {QStringLiteral("calendar.event.copy_link"), QStringLiteral("Copy link")},
            {QStringLiteral("calendar.event.external"), QStringLiteral("EXTERNAL")},
            {QStringLiteral("calendar.event.external_count"), QStringLiteral("%1 external")},
            {QStringLiteral("calendar.event.open_map"), QStringLiteral("Open map")},
            {QStringLiteral("calendar.event.link_copied"), QStringLiteral("Link copied")},
            {QStringLiteral("recording.export.copy_link"), QStringLiteral("Copy link")},
            {QStringLiteral("calendar.event.prep.saved"), QStringLiteral("Saved")},
            {QStringLiteral("app.action.change"), QStringLiteral("Change")},
            {QStringLiteral("app.action.remove"), QStringLiteral("Remove")},
            {QStringLiteral("app.action.add"), QStringLiteral("Add")},
            {QStringLiteral("recording.detail.tab.transcript"), QStringLiteral("Transcript")},
            {QStringLiteral("calendar.event.recording.open_note"), QStringLiteral("Open note")},
            {QStringLiteral("calendar.event.recording.topics"), QStringLiteral("%1 topics")},
            {QStringLiteral("calendar.event.recording.topics.one"), QStringLiteral("%1 topic")},
            {QStringLiteral("calendar.event.recording.actions.one"), QStringLiteral("%1 action")},
            {QStringLiteral("calendar.sync"), QStringLiteral("Sync")},
            {QStringLiteral("calendar.view_mode"), QStringLiteral("Switch layout")},
            {QStringLiteral("calendar.settings"), QStringLiteral("Calendar settings")},
    };
    return table;
}

// 119 seconds give 1. Truncation also turns -59 into 0, so an event that began less than a minute
// ago still counts as zero minutes away, not as minus one.
qint64 wholeMinutes(qint64 seconds)
{
    return seconds / 60; // truncates toward zero
}

} // namespace calendar_presentation

// localized() returning the key itself is read as "no translation", and the English table is tried
// next. A key known to neither is shown as it stands, so a missing entry appears on screen as its
// key.
QString text(const QString &key)
{
    const QString shared = localized(key);
    if (shared != key)
        return shared;
    return calendar_presentation::englishTexts().value(key, key);
}

QString text(const QString &key, const QStringList &arguments)
{
    return fillArguments(text(key), arguments);
}

// ---- Presentation state and chips ----------------------------------------------------------------

bool hasOnlineMeeting(const HelperCalendarEvent &event)
{
    if (!event.conferenceData.isEmpty())
        return true;
    // A plain link counts as a meeting unless it merely leads to the event's own calendar page:
    // with `url` equal to `calendarURL` the answer is false.
    return event.url && (!event.calendarURL || *event.url != *event.calendarURL);
}

// The order of the tests sets the precedence. A declined event that has ended is past, and a
// declined one that is running stays declined instead of live. At the very moment of `end` an
// event is still live, because past needs a later time. The question of an online meeting arises
// only before the start, so a running event without a link is live, not offline.
EventPresentationState presentationState(const HelperCalendarEvent &event, const QDateTime &now)
{
    if (now > event.end)
        return EventPresentationState::past;
    if (event.isInviteDeclined)
        return EventPresentationState::declined;
    if (now >= event.start)
        return EventPresentationState::live;
    return hasOnlineMeeting(event) ? EventPresentationState::upcoming : EventPresentationState::offline;
}

ChipLook statusChip(EventPresentationState state)
{
    switch (state) {
    case EventPresentationState::past:
        return {text(QStringLiteral("calendar.event.standing.ended")), ColorToken::textMuted, ColorToken::surfaceSecondary, 1.0};
    case EventPresentationState::declined:
        return {text(QStringLiteral("calendar.event.standing.declined")), ColorToken::danger, ColorToken::danger, 0.1};
    case EventPresentationState::offline:
        return {text(QStringLiteral("calendar.event.standing.no_online_meeting")), ColorToken::success, ColorToken::success, 0.1};
    // A running event shares the chip of an upcoming one; both leave the switch for the return
    // below it.
    case EventPresentationState::upcoming:
    case EventPresentationState::live:
        break;
    }
    return {text(QStringLiteral("calendar.event.standing.confirmed")), ColorToken::success, ColorToken::success, 0.1};
}

ChipLook countdownChip(EventPresentationState state, const QDateTime &start, const QDateTime &end, const QDateTime &now)
{
    if (state == EventPresentationState::past)
        return {text(QStringLiteral("calendar.event.ended_at"), {shortTime(end)}), ColorToken::textMuted,
                ColorToken::surfaceSecondary, 1.0};
    // Without the lower bound of 0, an event that has already started would show negative minutes.
    const qint64 minutes = std::max<qint64>(0, calendar_presentation::wholeMinutes(now.secsTo(start)));
    // Hours are cut, not rounded: 59 minutes read "Starts in 59 min", 60 read "Starts in 1 h", and
    // so do 119.
    const QString label = minutes < 60
            ? text(QStringLiteral("calendar.event.starts_in_minutes"), {QString::number(minutes)})
            : text(QStringLiteral("calendar.event.starts_in_hours"), {QString::number(minutes / 60)});
    return {label, ColorToken::warning, ColorToken::warning, 0.1};
}

// Badges mark answers that differ from a plain yes. An accepted invitation and an event without
// any answer both get none.
std::optional<std::pair<QString, ColorToken>> rsvpBadge(EventRSVP rsvp)
{
    switch (rsvp) {
    case EventRSVP::declined:
        return std::pair{text(QStringLiteral("calendar.rsvp.declined")), ColorToken::danger};
    case EventRSVP::tentative:
        return std::pair{text(QStringLiteral("calendar.rsvp.tentative")), ColorToken::warning};
    case EventRSVP::noReply:
        return std::pair{text(QStringLiteral("calendar.rsvp.no_reply")), ColorToken::warning};
    case EventRSVP::accepted:
    case EventRSVP::none:
        break;
    }
    return std::nullopt;
}

// ---- Automatic recording --------------------------------------------------------------------------

QString AutoRecordScopePrompt::id() const
{
    // The direction is part of the identifier, so turning recording on and turning it off for the
    // same event are two different prompts.
    return event.eventIdentifier + (enable ? QStringLiteral("+on") : QStringLiteral("+off"));
}

QString AutoRecordScopePrompt::title() const
{
    return text(enable ? QStringLiteral("calendar.autorecord.scope.title.enable")
                       : QStringLiteral("calendar.autorecord.scope.title.disable"));
}

QString AutoRecordScopePrompt::message() const
{
    // The title is an argument: a "%1" in it stays as it is.
    return text(QStringLiteral("calendar.autorecord.scope.message"), {event.title});
}

// The form for callers that can tell at once whether an event repeats. It wraps the answer in a
// callback and runs the callback version below. None comes back both when the event has ended and
// when the change was applied without a question, so an empty result does not mean that nothing
// changed.
std::optional<AutoRecordScopePrompt> toggleAutoRecord(CalendarScheduleViewModel &viewModel, const HelperCalendarEvent &event,
                                                      const std::function<bool(const HelperCalendarEvent &)> &isRecurring,
                                                      const QDateTime &now)
{
    std::optional<AutoRecordScopePrompt> prompt;
    // Capturing `prompt` and `isRecurring` by reference works because the wrapper answers
    // immediately: both lambdas have run by the time this call returns. An answer kept for later
    // would write to a dead local.
    toggleAutoRecord(
            viewModel, event,
            [&isRecurring](const HelperCalendarEvent &e, const std::function<void(bool)> &answer) {
                // Without a callback the event counts as not repeating.
                answer(isRecurring && isRecurring(e));
            },
            now, [&prompt](const AutoRecordScopePrompt &asked) { prompt = asked; });
    return prompt;
}

// The question whether the event repeats may be answered later, so whatever the answer needs is
// captured by value. A repeating event leads to askScope, and the change is then up to whoever
// handles the prompt; any other event is switched right here.
void toggleAutoRecord(CalendarScheduleViewModel &viewModel, const HelperCalendarEvent &event,
                      const SeriesQuestion &isRecurring, const QDateTime &now,
                      std::function<void(const AutoRecordScopePrompt &)> askScope)
{
    if (event.end < now)
        return;
    // The new value is fixed before the question goes out. If the setting changes while the answer
    // is pending, the result is still what this call set out to do.
    const bool enable = !viewModel.isAutoRecordEnabled(event);
    QPointer<CalendarScheduleViewModel> model(&viewModel);
    const auto decide = [model, event, enable, askScope = std::move(askScope)](bool recurring) {
        // The view model may be destroyed before the answer arrives; the QPointer is null by then
        // and the answer is dropped.
        if (!model)
            return;
        if (recurring) {
            // Without askScope a repeating event is left unchanged, since nobody can choose the
            // scope.
            if (askScope)
                askScope(AutoRecordScopePrompt{event, enable});
            return;
        }
        // An event that does not repeat is stored with the series scope as well; seriesKey
        // likewise treats it as a series of one.
        model->setAutoRecord(enable, event, AutoRecordScope::series);
    };
    if (!isRecurring) {
        decide(false);
        return;
    }
    isRecurring(event, decide);
}

// ---- Shared rules ---------------------------------------------------------------------------------

QString seriesKey(const HelperCalendarEvent &event)
{
    // An event without a recurring identifier is a series of its own, so templates can be linked
    // to single events through the same key.
    return event.recurringEventIdentifier.value_or(event.eventIdentifier);
}

// The suffix may sit on either side, so the order of the arguments does not matter: "abc" matches
// "abc" followed by the suffix, and the reverse. Two keys that both carry it match by plain
// equality.
bool isSameSeries(const QString &a, const QString &b, const QString &googleSuffix)
{
    return a == b || a == b + googleSuffix || b == a + googleSuffix;
}

// Looks for the exact key, without the suffix rule of isSameSeries. If several templates hold the
// key, the first one in the list wins, so the order of `templates` matters.
std::optional<Authorized::Template> assignedTemplate(const HelperCalendarEvent &event, const QList<Authorized::Template> &templates)
{
    const QString key = seriesKey(event);
    for (const Authorized::Template &candidate : templates)
        if (candidate.eventIds.contains(key))
            return candidate;
    return std::nullopt;
}

// Gives midnight in local time. Day groups are looked up by this value, so their keys have to be
// built the same way; a key at any other instant of the day would not be found.
QDateTime startOfDay(const QDateTime &instant)
{
    return QDateTime(instant.toLocalTime().date(), QTime(0, 0));
}

// Compares calendar dates in local time, not spans of 24 hours: at 23:30 an event at 00:30 already
// belongs to tomorrow. Without `withTomorrow` the next day gets its weekday and date like any
// other.
QString dayTitle(const QDateTime &day, const QDateTime &now, bool withTomorrow)
{
    const QDate date = day.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (date == today)
        return text(QStringLiteral("calendar.today.title"));
    if (withTomorrow && date == today.addDays(1))
        return text(QStringLiteral("calendar.tomorrow.title"));
    return QLocale().toString(date, QStringLiteral("dddd, MMM d"));
}

QString shortTime(const QDateTime &instant)
{
    // Every event time in the calendar, on Home, in notices and in the tray menus follows one rule.
    return DateFormatter::eventTime().string(instant);
}

// ---- The rail -------------------------------------------------------------------------------------

std::optional<HelperCalendarEvent> currentOrNextEvent(const DayGroups &groups, const QDateTime &now, double within)
{
    // Works in two passes over the same sorted list, so a running event wins over an upcoming one.
    // Of several running events the one that started first is returned. All-day events never
    // qualify, and an event that ends exactly now is over.
    QList<HelperCalendarEvent> candidates;
    for (const auto &[day, events] : groups)
        for (const HelperCalendarEvent &event : events)
            if (!event.isAllDay && event.end > now)
                candidates.append(event);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const HelperCalendarEvent &a, const HelperCalendarEvent &b) { return a.start < b.start; });
    for (const HelperCalendarEvent &event : std::as_const(candidates))
        if (event.start <= now)
            return event;
    // `within` is in seconds. With 900 at 10:00, an event at 10:15 is returned and one at 10:16 is
    // not. Dividing milliseconds keeps the fraction, so a start 900.4 seconds away is still too
    // far. The sort makes the first hit the nearest one.
    for (const HelperCalendarEvent &event : std::as_const(candidates))
        if (double(now.msecsTo(event.start)) / 1000.0 <= within)
            return event;
    return std::nullopt;
}

// Takes today's group whole apart from all-day events. Meetings that are already over are not
// filtered out, so the readiness count covers them as long as the group holds them.
QList<HelperCalendarEvent> todayTimedEvents(const DayGroups &groups, const QDateTime &now)
{
    const auto day = groups.find(startOfDay(now));
    if (day == groups.end())
        return {};
    QList<HelperCalendarEvent> events;
    for (const HelperCalendarEvent &event : day->second)
        if (!event.isAllDay)
            events.append(event);
    std::stable_sort(events.begin(), events.end(),
                     [](const HelperCalendarEvent &a, const HelperCalendarEvent &b) { return a.start < b.start; });
    return events;
}

// 59 seconds before the start are 0 whole minutes and already read "Now", as does an event that
// has begun. 60 seconds give "In 1 min", and 125 minutes give "In 2 h 5 min".
QString relativeStartLabel(const HelperCalendarEvent &event, const QDateTime &now)
{
    const qint64 m = calendar_presentation::wholeMinutes(now.secsTo(event.start));
    if (m <= 0)
        return text(QStringLiteral("calendar.rail.now"));
    if (m <= 59)
        return text(QStringLiteral("calendar.rail.in_minutes"), {QString::number(m)});
    return text(QStringLiteral("calendar.rail.in_hours"), {QString::number(m / 60), QString::number(m % 60)});
}

QString timeRangeText(const HelperCalendarEvent &event)
{
    return shortTime(event.start) + QStringLiteral(" \u2013 ") + shortTime(event.end);
}

// The further away the start, the more the text says: the bare range for the same day, then
// "Tomorrow" or a weekday in front, then a date.
QString timeRangeText(const HelperCalendarEvent &event, const QDateTime &relativeTo)
{
    const QString range = shortTime(event.start) + QStringLiteral(" - ") + shortTime(event.end);
    const QDate start = event.start.toLocalTime().date();
    const QDate today = relativeTo.toLocalTime().date();
    if (start == today)
        return range;
    // Whole days: full 24-hour spans from the reference to the start.
    const qint64 days = relativeTo.secsTo(event.start) / 86400;
    // Full spans and calendar days can differ. Seen from Monday 18:00, an event next Monday at
    // 09:00 is 6 spans away and is named by its weekday; one at 18:00 is 7 away and gets the date.
    if (days < 7) {
        const QString day = start == today.addDays(1) ? text(QStringLiteral("calendar.tomorrow.title"))
                                                      : QLocale().toString(start, QStringLiteral("dddd"));
        return day + QStringLiteral(", ") + range;
    }
    return QLocale().toString(start, QStringLiteral("d MMM")) + QStringLiteral(", ") + range;
}

// Gives the time range for an event of today and just the day for any other, without a time.
QString relativeTimeText(const HelperCalendarEvent &event, const QDateTime &now)
{
    if (event.start.toLocalTime().date() == now.toLocalTime().date())
        return shortTime(event.start) + QStringLiteral(" - ") + shortTime(event.end);
    return dayTitle(event.start, now, true);
}

QStringList metaItems(const HelperCalendarEvent &event)
{
    QStringList items;
    if (!event.conferenceData.isEmpty())
        items << ConferenceDataTypes::typeName(event.conferenceData.first().type());
    // trimmedText drops a location made of spaces, which would otherwise add an empty item.
    if (const std::optional<QString> location = trimmedText(event.location))
        items << *location;
    if (!event.attendees.isEmpty())
        items << text(event.attendees.size() == 1 ? QStringLiteral("calendar.rail.participants.one") : QStringLiteral("calendar.rail.participants"),
                      {QString::number(event.attendees.size())});
    return items;
}

// The pending note goes before the stored one, so the screen shows a text the event does not carry
// yet. A pending note of nothing but spaces counts as none, and the stored note is shown.
std::optional<QString> prepNoteText(const HelperCalendarEvent &event, const std::optional<QString> &pendingNote)
{
    if (std::optional<QString> pending = trimmedText(pendingNote))
        return pending;
    return trimmedText(event.prepNote);
}

// Offers one step at a time: prep first, then template, then automatic recording. With a prep note
// but neither of the other two the answer is addTemplate. The last return needs no test, because
// the first condition has already dealt with the case where nothing is missing. A declined meeting
// asks for nothing.
ReadinessItem::Action ReadinessItem::action() const
{
    if (event.rsvp == EventRSVP::declined || (hasPrep && hasTemplate && hasAutoRecord))
        return Action::none;
    if (!hasPrep)
        return Action::addPrep;
    if (!hasTemplate)
        return Action::addTemplate;
    return Action::enableAutoRecord;
}

// Returns a key for text(), not the wording. For none it is empty, so a caller has to leave the
// button out in that case.
QString ReadinessItem::actionKey(Action action)
{
    switch (action) {
    case Action::addPrep:
        return QStringLiteral("calendar.rail.add_prep");
    case Action::addTemplate:
        return QStringLiteral("calendar.rail.add_template");
    case Action::enableAutoRecord:
        return QStringLiteral("calendar.rail.enable_auto_record");
    case Action::none:
        break;
    }
    return {};
}

QList<ReadinessItem> readinessItems(const DayGroups &groups, const QDateTime &now,
                                    const std::function<std::optional<QString>(const HelperCalendarEvent &)> &prepText,
                                    const QList<Authorized::Template> &templates,
                                    const std::function<bool(const HelperCalendarEvent &)> &isAutoRecordEnabled)
{
    QList<ReadinessItem> items;
    for (const HelperCalendarEvent &event : todayTimedEvents(groups, now)) {
        ReadinessItem item{event};
        // A missing callback counts as "not there". prepText has to return none for a blank note,
        // as prepNoteText does, because an empty string would pass as a prep note here.
        item.hasPrep = prepText && prepText(event).has_value();
        item.hasTemplate = assignedTemplate(event, templates).has_value();
        item.hasAutoRecord = isAutoRecordEnabled && isAutoRecordEnabled(event);
        items.append(item);
    }
    return items;
}

// Returns the ready meetings first and the countable ones second. Automatic recording is not
// required, although action() still suggests it. Of four meetings, one declined and two with both
// note and template, the result is {2, 3}.
std::pair<int, int> readyCount(const QList<ReadinessItem> &items)
{
    int ready = 0;
    int countable = 0;
    for (const ReadinessItem &item : items) {
        if (item.event.rsvp == EventRSVP::declined)
            continue;
        ++countable;
        if (item.hasPrep && item.hasTemplate)
            ++ready;
    }
    return {ready, countable};
}

// ---- The agenda -----------------------------------------------------------------------------------

QList<QDateTime> daySequence(const DayGroups &past, const DayGroups &coming)
{
    // The joined list ascends only while every past day lies before every coming one. tileGroups
    // depends on that when it looks for the place of today.
    QList<QDateTime> days;
    for (const auto &[day, events] : past)
        days.append(day);
    for (const auto &[day, events] : coming)
        days.append(day);
    return days; // std::map keeps each part ascending
}

// Builds past sections, then today, then the coming ones. Without any events the result is empty,
// with no placeholder either, so the caller can tell an empty calendar from a free day.
QList<AgendaSection> listSections(const DayGroups &past, const DayGroups &coming, const QDateTime &now)
{
    QList<AgendaSection> sections;
    if (past.empty() && coming.empty())
        return sections;
    const QDateTime today = startOfDay(now);
    auto section = [&](const QDateTime &day, const QList<HelperCalendarEvent> &events, bool isPast) {
        AgendaSection s;
        s.day = day;
        s.title = dayTitle(day, now, true).toUpper();
        s.isToday = day == today;
        s.isPast = isPast;
        for (const HelperCalendarEvent &event : events)
            (event.isAllDay ? s.allDay : s.timed).append(event);
        return s;
    };
    for (const auto &[day, events] : past)
        sections.append(section(day, events, true));
    // Today must have a section to scroll to. If `coming` has none, a placeholder without events
    // takes its place between past and coming.
    if (coming.find(today) == coming.end()) {
        AgendaSection placeholder;
        placeholder.day = today;
        placeholder.title = dayTitle(today, now, true).toUpper();
        placeholder.isToday = true;
        placeholder.isPlaceholder = true;
        sections.append(placeholder);
    }
    for (const auto &[day, events] : coming)
        sections.append(section(day, events, false));
    return sections;
}

// The index to scroll to for today. Sections from listSections contain at least one that is not
// past, either today's or the placeholder, so the size comes back for an empty list; a caller must
// not use it as an index then.
qsizetype todayAnchorIndex(const QList<AgendaSection> &sections)
{
    for (qsizetype i = 0; i < sections.size(); ++i)
        if (!sections.at(i).isPast)
            return i;
    return sections.size();
}

// A card without an event is the placeholder tileGroups adds for a free today. At most one is
// added, so a fixed identifier is enough.
QString CardItem::id() const
{
    return event ? event->occurrenceIdentifier() : QStringLiteral("calendar-today-placeholder");
}

// `days` and `groups` run in parallel: the same index means the same day in both, and todayIndex
// is valid for either. Unlike listSections, this also returns a group for an empty calendar,
// holding just today's placeholder card.
TileGroups tileGroups(const DayGroups &past, const DayGroups &coming, const QDateTime &now)
{
    TileGroups result;
    const QDateTime today = startOfDay(now);
    result.days = daySequence(past, coming);
    for (const QDateTime &day : std::as_const(result.days)) {
        TileGroup group;
        group.title = dayTitle(day, now, false);
        const auto inPast = past.find(day);
        const QList<HelperCalendarEvent> events = inPast != past.end() ? inPast->second
                : coming.count(day)                                   ? coming.at(day)
                                                                      : QList<HelperCalendarEvent>();
        for (const HelperCalendarEvent &event : events)
            group.items.append(CardItem{event, day < today});
        result.groups.append(group);
    }
    const auto isToday = std::find(result.days.cbegin(), result.days.cend(), today);
    if (isToday != result.days.cend()) {
        result.todayIndex = isToday - result.days.cbegin();
        return result;
    }
    // Finds the first day that is not before today. With days 1, 2 and 5 and today the 3rd, the
    // index is 2 and the list becomes 1, 2, 3, 5. If every day is past, the index equals the size
    // and today goes to the end.
    const auto after = std::find_if(result.days.cbegin(), result.days.cend(), [&](const QDateTime &d) { return !(d < today); });
    const qsizetype index = after - result.days.cbegin();
    // Both lists get their entry at the same index; inserting into one alone would shift every
    // later title against its day.
    result.groups.insert(index, TileGroup{text(QStringLiteral("calendar.today.title")), {CardItem{}}});
    result.days.insert(index, today);
    result.todayIndex = index;
    return result;
}

namespace calendar_presentation {

// Folds the all-day events of one day into a single item at the front, and adds one item for each
// timed event in the order given.
QList<TimelineItem> dayItems(const QList<HelperCalendarEvent> &events)
{
    QList<TimelineItem> items;
    QList<HelperCalendarEvent> allDay;
    for (const HelperCalendarEvent &event : events)
        if (event.isAllDay)
            allDay.append(event);
    if (!allDay.isEmpty())
        items.append({QStringLiteral("allday_") + allDay.first().occurrenceIdentifier(), allDay.first().start,
                      TimelineItem::Kind::allDay, allDay});
    for (const HelperCalendarEvent &event : events)
        if (!event.isAllDay)
            items.append({event.occurrenceIdentifier(), event.start, TimelineItem::Kind::timed, {event}});
    return items;
}

} // namespace calendar_presentation

QList<TimelineItem> timelineItems(const DayGroups &past, const DayGroups &coming, const QDateTime &now)
{
    QList<TimelineItem> pastItems;
    QList<TimelineItem> comingItems;
    for (const auto &[day, events] : past)
        pastItems += calendar_presentation::dayItems(events);
    for (const auto &[day, events] : coming)
        comingItems += calendar_presentation::dayItems(events);
    const QDate today = now.toLocalTime().date();
    // Goes by the date of the item, not by the key of its group. A folded all-day item therefore
    // counts for the day on which its first event starts.
    auto onToday = [&](const TimelineItem &item) { return item.date.toLocalTime().date() == today; };
    QList<TimelineItem> result = pastItems;
    // The seam marks an empty today between past and coming. It is left out as soon as either side
    // has an item for today, and it is the sole item when there are no events.
    if (!std::any_of(comingItems.cbegin(), comingItems.cend(), onToday)
        && !std::any_of(pastItems.cbegin(), pastItems.cend(), onToday))
        result.append({QStringLiteral("calendar-today-seam"), startOfDay(now), TimelineItem::Kind::todayEmpty, {}});
    result += comingItems;
    return result;
}

QString rowStartTime(const QDateTime &start)
{
    return shortTime(start);
}

// The compact form for a row: 45 minutes give "45m", 120 give "2h" and 95 give "1h35m". An end
// before the start gives "0m".
QString rowDuration(const QDateTime &start, const QDateTime &end)
{
    const qint64 minutes = std::max<qint64>(0, start.secsTo(end) / 60);
    if (minutes < 60)
        return QString::number(minutes) + u'm';
    if (minutes % 60 == 0)
        return QString::number(minutes / 60) + u'h';
    return QString::number(minutes / 60) + u'h' + QString::number(minutes % 60) + u'm';
}

// Both ends are inclusive, so the row is still live at the moment of `end`, as in
// presentationState. The answer is not looked at, so a declined event can be live here while its
// state is declined.
bool isRowLive(const HelperCalendarEvent &event, const QDateTime &now)
{
    return !event.isAllDay && event.start <= now && now <= event.end;
}

// Several flags can hold at once, and the first in the chain wins: selected, live, hovered, card.
// Hovering changes the background alone; a hovered card keeps its card border.
RowLook rowLook(bool selected, bool live, bool hovered, bool cardMode)
{
    using Fill = RowLook::Fill;
    RowLook look;
    look.background = selected ? Fill::selected : live ? Fill::live : hovered ? Fill::hovered : cardMode ? Fill::card : Fill::none;
    look.border = selected ? Fill::selected : live ? Fill::live : cardMode ? Fill::card : Fill::none;
    return look;
}

// The entries are keys for text(), and "-" stands for a separator. Separators are added together
// with the group they set off, so the menu neither starts nor ends with one.
QStringList rowMenuEntries(const HelperCalendarEvent &event, bool canDismiss)
{
    QStringList entries;
    if (!event.conferenceData.isEmpty())
        entries << QStringLiteral("calendar.meeting.join") << QStringLiteral("calendar.join_and_record") << QStringLiteral("-");
    entries << QStringLiteral("chat.copy_title");
    if (canDismiss)
        entries << QStringLiteral("-") << QStringLiteral("calendar.event.dismiss");
    return entries;
}

// Makes missing, empty and blank texts the same, so callers need to test just the optional. Inside
// this function `text` is the parameter and hides the function of that name.
std::optional<QString> trimmedText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

ListLanding listLanding(const QList<AgendaSection> &sections, const std::optional<QDateTime> &savedScrollDay,
                        const QDateTime &now)
{
    // A saved day other than today is restored by date. The search runs backwards to the last
    // section on or before it, because the day itself may have gone: with sections for the 1st,
    // 3rd and 7th and the 5th saved, the list lands on the 3rd.
    if (const std::optional<QDateTime> saved = offscreenDay(savedScrollDay, now)) {
        const QDate savedDate = saved->toLocalTime().date();
        for (qsizetype i = sections.size() - 1; i >= 0; --i)
            if (sections.at(i).day.toLocalTime().date() <= savedDate)
                return {ListLanding::Kind::section, i};
    }
    const bool hasPast = std::any_of(sections.cbegin(), sections.cend(), [](const AgendaSection &s) { return s.isPast; });
    // Reached also with a saved day that is today, or one older than every section. Both go to
    // today's anchor, as does a list that has past sections above today.
    if (hasPast || savedScrollDay)
        return {ListLanding::Kind::todayAnchor, todayAnchorIndex(sections)};
    // With no past sections and no saved day there is nothing to scroll past, and the default
    // landing stands.
    return {};
}

// A saved day that is today counts as nothing saved, so the list goes to today's anchor instead of
// a stored section.
std::optional<QDateTime> offscreenDay(const std::optional<QDateTime> &savedScrollDay, const QDateTime &now)
{
    if (!savedScrollDay || savedScrollDay->toLocalTime().date() == now.toLocalTime().date())
        return std::nullopt;
    return savedScrollDay;
}

// ---- The event detail -----------------------------------------------------------------------------

std::optional<HelperCalendarEvent> findEvent(const QString &identifier, const DayGroups &coming, const DayGroups &past,
                                             const QDateTime &now)
{
    // Exact matches on the occurrence are tried across both groups first, coming before past. Just
    // when none fits is the looser lookup of HelperCalendarEvent asked, with `now` to help it
    // choose; asking it earlier could return another event than the one named.
    QList<HelperCalendarEvent> all;
    for (const DayGroups *groups : {&coming, &past}) {
        for (const auto &[day, events] : *groups) {
            for (const HelperCalendarEvent &event : events) {
                if (event.occurrenceIdentifier() == identifier)
                    return event;
            }
        }
    }
    for (const DayGroups *groups : {&coming, &past})
        for (const auto &[day, events] : *groups)
            all += events;
    return HelperCalendarEvent::event(identifier, all, now);
}

// Writes "45m", "1h 30m" or "2h", with a space that rowDuration does not have. Negative spans are
// not caught here; detailTimeText calls it only when the end lies after the start.
QString detailDuration(const QDateTime &start, const QDateTime &end)
{
    const qint64 seconds = start.secsTo(end);
    const qint64 m = seconds / 60;
    if (seconds < 3600)
        return QString::number(m) + u'm';
    if (m % 60 != 0)
        return QString::number(m / 60) + QStringLiteral("h ") + QString::number(m % 60) + u'm';
    return QString::number(m / 60) + u'h';
}

QString detailTimeText(const HelperCalendarEvent &event)
{
    QString result = shortTime(event.start) + QStringLiteral(" \u2013 ") + shortTime(event.end);
    if (event.end > event.start)
        result += QStringLiteral(" \u00b7 ") + detailDuration(event.start, event.end);
    return result;
}

// Collects the buttons that fit the state. `state` should come from presentationState for the same
// event, as the rules here build on its precedence.
QList<DetailControl> detailControls(const HelperCalendarEvent &event, EventPresentationState state, bool recordingInProgress)
{
    using S = EventPresentationState;
    QList<DetailControl> controls;
    // A declined meeting can still be joined, but a past one cannot. Joining needs conference
    // data; a plain link in `url` is not enough.
    if ((state == S::upcoming || state == S::live || state == S::declined) && !event.conferenceData.isEmpty())
        controls << DetailControl::join;
    // The button is there for past events too, so a recording can be started or stopped after the
    // scheduled end. Declined events get neither.
    if (state != S::declined)
        controls << (recordingInProgress ? DetailControl::stop : DetailControl::record);
    // Live and past events get no switch: there, recording is a matter of the button above.
    if ((state == S::upcoming || state == S::declined || state == S::offline) && !event.isAllDay && hasOnlineMeeting(event))
        controls << DetailControl::autoRecord;
    if (state == S::offline)
        controls << DetailControl::noLinkNote;
    if (event.calendarURL)
        controls << DetailControl::openInCalendar;
    return controls;
}

// Before the start the button carries just the provider's name; the call to join now is kept for a
// running meeting. Only the first conference entry is considered, the same one openMeeting opens.
QString joinLabel(const HelperCalendarEvent &event, EventPresentationState state)
{
    if (event.conferenceData.isEmpty())
        return text(QStringLiteral("app.action.join"));
    const QString provider = ConferenceDataTypes::typeName(event.conferenceData.first().type());
    if (state == EventPresentationState::live)
        return text(QStringLiteral("calendar.event.join_platform_now"), {provider});
    return provider;
}

std::optional<QString> emailDomain(const std::optional<QString> &address)
{
    if (!address)
        return std::nullopt;
    const qsizetype at = address->lastIndexOf(u'@');
    if (at < 0)
        return std::nullopt;
    const QString domain = address->mid(at + 1).toLower();
    if (domain.isEmpty() || !domain.contains(u'.'))
        return std::nullopt;
    return domain;
}

// If either domain is unknown, the attendee is not marked. `ownDomain` has to be in lower case, as
// emailDomain returns it. Domains are compared whole, so "mail.example.org" is external to
// "example.org".
bool isExternalAttendee(const QString &attendee, const std::optional<QString> &ownDomain)
{
    const std::optional<QString> domain = emailDomain(attendee);
    return ownDomain && domain && *domain != *ownDomain;
}

AttendeeTexts attendeeTexts(const QString &attendee)
{
    AttendeeTexts texts;
    texts.domain = emailDomain(attendee);
    texts.name = texts.domain ? attendee.left(attendee.lastIndexOf(u'@')) : attendee;
    static const QRegularExpression separators(QStringLiteral("[ .]"));
    const QStringList pieces = texts.name.split(separators, Qt::SkipEmptyParts);
    // Takes one character from each of the first two pieces, measured by Graphemes so that a
    // combined character is not split.
    for (qsizetype i = 0; i < std::min<qsizetype>(2, pieces.size()); ++i)
        texts.initials += pieces.at(i).left(Graphemes::offsetAfter(pieces.at(i), 1));
    texts.initials = texts.initials.toUpper();
    // A name made up of separators, or an address with nothing before the "@", has no pieces. The
    // first character of the full text then stands in, so the initials are empty just for an empty
    // attendee.
    if (texts.initials.isEmpty() && !attendee.isEmpty())
        texts.initials = attendee.left(Graphemes::offsetAfter(attendee, 1)).toUpper();
    return texts;
}

// Depends on the text's UTF-8 bytes and the seed alone, so a text gives the same number in every
// run, which Qt's randomly seeded qHash does not promise. Seed 0 and "ab" give 97, then 97 * 31 +
// 98 = 3105. Unsigned arithmetic wraps, and the mask keeps the value within 31 bits.
quint32 stableStringHash(const QString &text, quint32 seed)
{
    quint32 h = seed;
    for (const char byte : text.toUtf8())
        h = (h * 31u + quint8(byte)) & 0x7fffffffu;
    return h;
}

// The same attendee gets the same colour everywhere. A hash of 3105 picks 3105 % 6 = 3, the fourth
// entry. Reordering the palette or changing its size would give people other colours; the divisor
// must match the size.
QColor attendeeAvatarColor(const QString &attendee)
{
    static const QColor palette[6] = {QColor::fromRgbF(0.376f, 0.647f, 0.98f), QColor::fromRgbF(0.957f, 0.447f, 0.698f),
                                      QColor::fromRgbF(0.204f, 0.827f, 0.6f), QColor::fromRgbF(0.506f, 0.549f, 0.973f),
                                      QColor::fromRgbF(0.984f, 0.749f, 0.141f), QColor::fromRgbF(0.94f, 0.27f, 0.27f)};
    return palette[stableStringHash(attendee) % 6];
}

// Either limit is enough: 221 UTF-16 units, or six line breaks, which make seven lines. Exactly
// 220 units on a few lines still fit.
bool needsFullDescription(const QString &notes)
{
    return notes.size() > 220 || notes.count(u'\n') + 1 >= 7;
}

bool hasContent(const Authorized::RecordingPreview &recording)
{
    return !recording.preview.value_or(QString()).trimmed().isEmpty() || recording.topics.value_or(0) >= 1
            || recording.tasks.value_or(0) >= 1;
}

// Folds the three stages into one status. The tests run from failed through analysing to finished,
// so an early failure shows at once even if another stage is still running.
RecordingStatus recordingStatus(const Authorized::RecordingPreview &recording)
{
    using Status = Authorized::MurvaneRecording::StageStatus;
    const auto &p = recording.progress;
    auto reanalysing = [](const Authorized::MurvaneRecording::StageState &stage) {
        return stage.reanalysis && stage.reanalysis->status == Status::inFlight;
    };
    // A failed transcript is forgiven once the summary is completed. A skipped transcript counts
    // as a failure unless it is being analysed again. A failed summary is not listed here; it is
    // judged by its content further down.
    if (p.recording.status == Status::failed || (p.transcript.status == Status::failed && p.summary.status != Status::completed)
        || (p.transcript.status == Status::skipped && !reanalysing(p.transcript)))
        return RecordingStatus::failed;
    if (p.recording.status == Status::inFlight || p.transcript.status == Status::inFlight || p.summary.status == Status::inFlight
        || reanalysing(p.transcript) || reanalysing(p.summary))
        return RecordingStatus::analysing;
    auto finished = [](Status s) { return s == Status::completed || s == Status::failed || s == Status::skipped; };
    // With each stage ended, content decides: a failed summary still gives ready if there are
    // topics, tasks or a preview, and empty if there are none.
    if (finished(p.recording.status) && finished(p.transcript.status) && finished(p.summary.status))
        return hasContent(recording) ? RecordingStatus::ready : RecordingStatus::empty;
    // A stage that has neither started nor ended lands here, so a recording still waiting reads as
    // analysing.
    return RecordingStatus::analysing;
}

QString recordingStatusKey(RecordingStatus status)
{
    switch (status) {
    case RecordingStatus::ready:
        return QStringLiteral("calendar.event.recording.ready");
    case RecordingStatus::analysing:
        return QStringLiteral("recordings.status.analysing");
    case RecordingStatus::failed:
        return QStringLiteral("calendar.event.recording.failed");
    case RecordingStatus::empty:
        break;
    }
    return QStringLiteral("calendar.event.recording.empty");
}

ColorToken recordingStatusColor(RecordingStatus status)
{
    switch (status) {
    case RecordingStatus::ready:
        return ColorToken::success;
    case RecordingStatus::analysing:
        return ColorToken::warning;
    case RecordingStatus::failed:
        return ColorToken::danger;
    case RecordingStatus::empty:
        break;
    }
    return ColorToken::textMuted;
}

// The status colours the card when there is a single recording. For several, or for none, the
// statuses are not consulted.
ColorToken recordingsTint(const QList<Authorized::RecordingPreview> &recordings)
{
    if (recordings.size() == 1)
        return recordingStatusColor(recordingStatus(recordings.first()));
    return ColorToken::success;
}

// Finds the earliest start strictly after the event, whatever the order of `candidates`. The
// strict comparison also leaves out the event itself. The result suits splitRecordings as
// `nextStart`.
std::optional<QDateTime> nextSeriesOccurrenceStart(const HelperCalendarEvent &event, const QList<HelperCalendarEvent> &candidates)
{
    const QString key = seriesKey(event);
    std::optional<QDateTime> next;
    for (const HelperCalendarEvent &candidate : candidates) {
        if (!isSameSeries(seriesKey(candidate), key) || !(candidate.start > event.start))
            continue;
        if (!next || candidate.start < *next)
            next = candidate.start;
    }
    return next;
}

// Divides the reply between this occurrence and the series before it. For an event that does not
// repeat, everything belongs to the event.
RecordingSplit splitRecordings(const QList<Authorized::RecordingPreview> &reply, const HelperCalendarEvent &event,
                               bool isRecurring, const std::optional<QDateTime> &nextStart)
{
    RecordingSplit split;
    if (!isRecurring) {
        split.event = reply;
        return split;
    }
    // A recording may begin up to 15 minutes (900 seconds) early and still belong to the meeting.
    // For a 10:00 meeting, one made at 09:45 is the event's and one at 09:44 goes to the series.
    const QDateTime windowStart = event.start.addSecs(-900);
    for (const Authorized::RecordingPreview &recording : reply) {
        if (recording.time < windowStart)
            split.series.append(recording);
        else if (!nextStart || recording.time < nextStart->addSecs(-900))
            split.event.append(recording);
    }
    return split;
}

QList<HelperCalendarEvent> pastSeriesOccurrences(const HelperCalendarEvent &event, const QList<HelperCalendarEvent> &pastEvents,
                                                 const QDateTime &now)
{
    if (!event.recurringEventIdentifier)
        return {};
    // The earlier of the two limits applies. Seen from a future occurrence, only meetings that
    // have begun count; seen from a past one, only those before it, so the event never lists
    // itself.
    const QDateTime cutoff = std::min(now, event.start);
    QList<HelperCalendarEvent> kept;
    for (const HelperCalendarEvent &candidate : pastEvents)
        if (candidate.recurringEventIdentifier && isSameSeries(*candidate.recurringEventIdentifier, *event.recurringEventIdentifier)
            && candidate.start < cutoff)
            kept.append(candidate);
    // Sorted newest first, so the cut below keeps the four most recent occurrences.
    std::stable_sort(kept.begin(), kept.end(), [](const HelperCalendarEvent &a, const HelperCalendarEvent &b) { return a.start > b.start; });
    return kept.mid(0, 4);
}

// Every key passed here needs a partner ending in ".one" in the texts, or a count of 1 would show
// the bare key. Zero takes the plural.
QString countText(const QString &key, int count)
{
    // One topic or action reads in the singular.
    return text(count == 1 ? key + QStringLiteral(".one") : key, {QString::number(count)});
}

// Uses the same 15-minute margin as splitRecordings, so both assign a recording to the same
// occurrence when given the same next start. If several fit, the first in the list is returned, so
// their order matters.
std::optional<Authorized::RecordingPreview> seriesRecording(const HelperCalendarEvent &occurrence,
                                                            const QList<Authorized::RecordingPreview> &recordings,
                                                            const std::optional<QDateTime> &before)
{
    const QDateTime lower = occurrence.start.addSecs(-900);
    for (const Authorized::RecordingPreview &recording : recordings)
        if (recording.time >= lower && (!before || recording.time < before->addSecs(-900)))
            return recording;
    return std::nullopt;
}

// The row starts from the occurrence and is refined by the recording. The title is the preview if
// there is one, then the recording's title, then that of the event. The details are the scheduled
// time without a recording, or the recorded length with one.
SeriesRowText seriesRowText(const HelperCalendarEvent &occurrence,
                            const std::optional<Authorized::RecordingPreview> &recording)
{
    SeriesRowText row{
            .date = DateFormatter::dateMonth().string(occurrence.start), .title = occurrence.title, .details = {}};
    if (!recording) {
        row.details = detailTimeText(occurrence);
        return row;
    }
    const QString preview = recording->preview.value_or(QString()).trimmed();
    if (!preview.isEmpty())
        row.title = preview;
    else if (recording->title && !recording->title->isEmpty())
        row.title = *recording->title;
    row.details = TimeInterval::clockString(recording->duration);
    // No count is added for zero tasks. With two, the English text ends in "· 2 actions".
    if (recording->tasks && *recording->tasks > 0)
        row.details += QStringLiteral(" \u00b7 ")
                + countText(QStringLiteral("calendar.event.recording.actions"), *recording->tasks);
    return row;
}

// The plural "s" comes from the English text, giving "Tuesdays at" and the time. The locale's name
// is part of the cache key, so each language gets an entry of its own.
QString seriesCadenceText(const HelperCalendarEvent &event)
{
    return text(QStringLiteral("calendar.event.series.cadence"),
                {DateFormatter::cached(QStringLiteral("df.fullWeekday.") + QLocale().name(), QStringLiteral("EEEE"))
                         .string(event.start),
                 shortTime(event.start)});
}

// Works out the requests for a new choice without sending them. Picking the template that is
// already linked leaves both parts empty, so nothing needs to be sent.
TemplateLinkPlan linkTemplatePlan(const HelperCalendarEvent &event, const Authorized::Template &chosen,
                                  const std::optional<Authorized::Template> &previous)
{
    const QString key = seriesKey(event);
    TemplateLinkPlan plan;
    if (chosen.id && !chosen.eventIds.contains(key)) {
        Authorized::UpdateTemplateReq link;
        link.id = *chosen.id;
        // The request carries the full list, not just the addition: a template with "a" that gains
        // "b" is sent as "a", "b". Leaving out the old entries would drop its other links.
        link.eventIds = chosen.eventIds + QStringList{key};
        plan.link = link;
    }
    // An event should have one template, so the link of the one chosen before is taken away,
    // unless it is the same template.
    if (previous && previous->id && previous->id != chosen.id)
        plan.unlinkPrevious = unlinkTemplateRequest(event, *previous);
    return plan;
}

Authorized::UpdateTemplateReq unlinkTemplateRequest(const HelperCalendarEvent &event, const Authorized::Template &linked)
{
    Authorized::UpdateTemplateReq request;
    request.id = linked.id.value_or(QString());
    QStringList ids = linked.eventIds;
    // Removes each copy of the key, so a duplicate entry cannot keep the link alive. The other
    // events of the template stay in the list that is sent.
    ids.removeAll(seriesKey(event));
    request.eventIds = ids;
    return request;
}

// Gathers the task blocks of the notes, open ones first and completed ones after them, each group
// in the order of the notes. Blocks of other kinds are skipped.
LastMeetingActions lastMeetingActions(const QList<Authorized::MurvaneAnalysis::Block> &aiNotes,
                                      const QSet<QString> &completedIds)
{
    using Content = Authorized::MurvaneAnalysis::Content;
    QList<LastMeetingAction> open;
    QList<LastMeetingAction> done;
    for (const Authorized::MurvaneAnalysis::Block &block : aiNotes) {
        if (const auto *task = std::get_if<Content::Task>(&block.content.value)) {
            const bool completed = completedIds.contains(block.id);
            (completed ? done : open).append({task->value, completed});
        }
    }
    const QList<LastMeetingAction> all = open + done;
    LastMeetingActions result;
    // At most three are shown and the rest are counted: five tasks give three and an overflow of
    // 2, while three or fewer are shown whole with an overflow of 0.
    result.shown = all.size() < 4 ? all : all.mid(0, 3);
    result.overflow = all.size() >= 3 ? int(all.size()) - 3 : 0;
    return result;
}

} // namespace murvane::CalendarScreens

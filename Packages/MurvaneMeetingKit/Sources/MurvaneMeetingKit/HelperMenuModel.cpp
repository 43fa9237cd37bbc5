// Event selection, the status title and the whole helper menu.
#include "MurvaneMeetingKit/HelperMenuModel.h"

#include "MurvaneCore/BuildConstants.h"
#include "MurvaneExtensions/DateAdditions.h"
#include "MurvaneExtensions/Graphemes.h"
#include "MurvaneExtensions/StringAdditions.h"

#include <QHash>
#include <QLocale>
#include <QUrl>

#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>

#include <algorithm>
#include <cmath>

namespace murvane::HelperMenuModel {

namespace menumodel_detail {

// Turns one MenuStateSnapshot into what the menu-bar helper shows: a status title and a list of
// menu entries. visibleEvents filters by range and dismissal and titleEvent picks one event from
// the result; the title and the menu both build on these two, so they agree on the event. The time
// comes from the snapshot or an argument and never from the clock, so results depend on the input,
// the locale and the time zone. The full menu is put together last, from the section builders.
QDateTime local(const QDateTime &date)
{
    return date.toLocalTime();
}

// The end is exclusive: an event from 10:00 to 11:00 is in progress at 10:00 but no longer at
// 11:00. One with equal start and end never is.
bool isInProgress(const MenuEventSnapshot &event, const QDateTime &now)
{
    return event.start <= now && event.end > now;
}

// ICU and Qt both store UTF-16, so the units are copied as they are. The length is passed because
// the ICU buffer need not end in a null.
QString fromUnicode(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Pairs a text key with its English fallback. The argument is the value for a %@ in the text, as
// in "Join %@ Event".
HelperMenuLabel label(const char *key, const char *fallback, std::optional<QString> argument = std::nullopt)
{
    return {QString::fromUtf8(key), QString::fromUtf8(fallback), std::move(argument)};
}

HelperMenuActionItem item(HelperMenuLabel label, MenuAction action, std::optional<HelperMenuIcon> icon = std::nullopt,
                          std::optional<HelperMenuShortcut> shortcut = std::nullopt)
{
    return {.label = std::move(label),
            .action = std::move(action),
            .icon = std::move(icon),
            .shortcut = std::move(shortcut)};
}

HelperMenuShortcut shortcut(const char *key,
                            HelperMenuShortcut::Modifiers modifiers = HelperMenuShortcut::Modifiers::command)
{
    return {QString::fromUtf8(key), modifiers};
}

HelperMenuEntry quitEntry()
{
    return HelperMenuEntry::action(item(label("menubar.quit", "Quit"), MenuAction::plain(MenuAction::Kind::quitHelper),
                                        HelperMenuIcon::symbol("power"), shortcut("q")));
}

// The separator is added together with the label, so a menu without a version doesn't end in a
// stray line.
void appendVersion(std::vector<HelperMenuEntry> &menu, const MenuStateSnapshot &snapshot)
{
    if (!snapshot.mainAppVersionLabel)
        return;
    menu.push_back(HelperMenuEntry::separator());
    menu.push_back(HelperMenuEntry::literal(*snapshot.mainAppVersionLabel));
}

// The event's title as the display mode asks: the time text alone, cut to 20, or whole.
QString titleForMode(const QString &title, MenuCalendarDisplayMode mode)
{
    switch (mode) {
    case MenuCalendarDisplayMode::short_: return {};
    case MenuCalendarDisplayMode::medium: return truncated(title, statusTitleLimit);
    case MenuCalendarDisplayMode::full: return title;
    }
    return title;
}

// A reference time one minute later when the distance in minutes has a fraction, so that spans
// count the minute that has begun.
QDateTime roundedReference(const QDateTime &reference, const QDateTime &now)
{
    // At 10:00:00 a start at 10:05:30 is 5.5 minutes away, so the reference becomes 10:06:30 and
    // the span reads 6 minutes. A distance of exactly 5 minutes is left alone, or it would read 6
    // as well.
    const double minutes = double(now.msecsTo(reference)) / 60000.0;
    return minutes != std::trunc(minutes) ? reference.addSecs(60) : reference;
}

} // namespace menumodel_detail

using namespace menumodel_detail;

// ---- Event selection ---------------------------------------------------------------------------

bool isInRange(const QDateTime &start, MenuCalendarRange range, const QDateTime &now)
{
    // Compared as local dates, not as hours apart: 23:30 and 00:10 the next day are different days
    // although only 40 minutes lie between them.
    const QDate day = local(start).date();
    const QDate today = local(now).date();
    switch (range) {
    case MenuCalendarRange::week: return Date::isInSameWeek(start, now);
    case MenuCalendarRange::today: return day == today;
    case MenuCalendarRange::two: return day == today || day == today.addDays(1);
    // Today and the 14 days after it: if today is the 1st, the 15th is in and the 16th is out.
    case MenuCalendarRange::twoWeeks: return day == today || (today <= day && day < today.addDays(15));
    }
    return false;
}

// The base list for both the title and the menu. An event in progress stays in it even when its
// start lies outside the range, such as one that began last week and is still running.
QList<MenuEventSnapshot> visibleEvents(const MenuStateSnapshot &snapshot)
{
    const MenuCalendarRange range = snapshot.calendarRange.value_or(MenuCalendarRange::week);
    QList<MenuEventSnapshot> visible;
    for (const MenuEventSnapshot &event : snapshot.events) {
        // Dismissal goes by identifier alone, so it hides all events in the snapshot that share
        // the id.
        if (snapshot.dismissedEventIds.contains(event.id))
            continue;
        if (isInRange(event.start, range, snapshot.now) || isInProgress(event, snapshot.now))
            visible.append(event);
    }
    return visible;
}

// Chooses in two passes: first the earliest-starting unfinished event close enough to now, then,
// if there is none, the latest-starting one that runs or is about to. Nothing is returned when
// both passes find none. The sorts are stable, so equal starts keep the snapshot's order.
std::optional<MenuEventSnapshot> titleEvent(const MenuStateSnapshot &snapshot)
{
    const QDateTime &now = snapshot.now;
    QList<MenuEventSnapshot> timed;
    for (const MenuEventSnapshot &event : visibleEvents(snapshot)) {
        // Events of 24 hours or more are passed over like all-day ones, even without the flag.
        if (!event.isAllDay && event.start.msecsTo(event.end) < 86400 * 1000LL)
            timed.append(event);
    }
    const double lead = double(snapshot.calendarTitleLeadMinutes) * 60.0;
    QList<MenuEventSnapshot> near;
    for (const MenuEventSnapshot &event : timed) {
        // The distance counts in both directions: with a lead of 10 minutes, an unfinished event
        // qualifies from just under 10 minutes before its start until just under 10 minutes after
        // it.
        const double distance = std::fabs(double(now.msecsTo(event.start)) / 1000.0);
        // A negative lead removes the limit, so any unfinished event qualifies. A lead of zero
        // lets none through and leaves the choice to the second pass.
        if (event.end > now && (snapshot.calendarTitleLeadMinutes < 0 || distance < lead))
            near.append(event);
    }
    if (!near.isEmpty()) {
        std::stable_sort(near.begin(), near.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
        return near.first();
    }
    QList<MenuEventSnapshot> running;
    for (const MenuEventSnapshot &event : timed) {
        // A start less than 60 seconds ahead counts as running already. A past start gives a
        // negative number and passes too.
        if (double(now.msecsTo(event.start)) / 1000.0 < 60 && event.end > now)
            running.append(event);
    }
    if (running.isEmpty())
        return std::nullopt;
    // The most recently started first.
    std::stable_sort(running.begin(), running.end(), [](const auto &a, const auto &b) { return a.start > b.start; });
    return running.first();
}

// ---- The status title ------------------------------------------------------------------------------

HelperStatusDisplay statusDisplay(const MenuStateSnapshot &snapshot)
{
    // In stealth mode the calendar title shows whatever the recording state is, so this test has
    // to come before the others.
    if (snapshot.stealthModeActive)
        return calendarTitleDisplay(snapshot);
    // A live recording also leaves the calendar title in place while the notch copilot is on and
    // its island isn't hidden. A paused recording, or one whose main application is gone, falls
    // through and shows as interrupted.
    if (snapshot.notchCopilot && !snapshot.notchIslandHidden && snapshot.recordingState == MenuRecordingState::recording
        && snapshot.mainAppAlive)
        return calendarTitleDisplay(snapshot);
    switch (snapshot.recordingState) {
    case MenuRecordingState::paused:
    case MenuRecordingState::interrupted: return HelperStatusDisplay::interrupted();
    case MenuRecordingState::idle: return calendarTitleDisplay(snapshot);
    case MenuRecordingState::recording: break;
    }
    // Without a living main application or a start time there is no running timer to show, even
    // though the state still says recording.
    if (!snapshot.mainAppAlive || !snapshot.recordingStartedAt)
        return HelperStatusDisplay::interrupted();
    // A recording begun 600 seconds ago with 45 seconds of pauses shows 555. A start later than
    // now, or pauses longer than the recording, would give a negative time, which is shown as
    // zero.
    const double elapsed
            = double(snapshot.recordingStartedAt->msecsTo(snapshot.now)) / 1000.0 - snapshot.recordingPausedAccumulated;
    return HelperStatusDisplay::timer(elapsed < 0 ? 0 : elapsed);
}

// Works down a list and stops at the first hit: the title event with its time, a running all-day
// event if those are shown, a filler text if the title is always shown, and otherwise the plain
// display.
HelperStatusDisplay calendarTitleDisplay(const MenuStateSnapshot &snapshot)
{
    if (!snapshot.isAuthorized || snapshot.calendarTitleSuppressed)
        return HelperStatusDisplay::plain();
    const MenuCalendarDisplayMode mode = snapshot.calendarDisplayMode;
    if (const auto event = titleEvent(snapshot)) {
        // Short mode has no title after the time, so the separator is left off.
        const QString time = timeText(*event, snapshot.now, mode != MenuCalendarDisplayMode::short_);
        return HelperStatusDisplay::eventLine(time + titleForMode(event->title, mode));
    }
    if (snapshot.showAllDayEvents) {
        std::optional<MenuEventSnapshot> allDay;
        // Keeps the earliest-starting all-day event in progress; on a tie the first one in the
        // snapshot stays.
        for (const MenuEventSnapshot &event : visibleEvents(snapshot)) {
            if (event.isAllDay && isInProgress(event, snapshot.now) && (!allDay || event.start < allDay->start))
                allDay = event;
        }
        if (allDay)
            return HelperStatusDisplay::allDayEventLine(titleForMode(allDay->title, mode));
    }
    if (snapshot.calendarAlwaysShown) {
        return HelperStatusDisplay::filler(snapshot.hadEventsToday
                                                   ? label("menubar.events.no_more_today", "No more events today")
                                                   : label("menubar.events.none_today", "No events today"));
    }
    return HelperStatusDisplay::plain();
}

// Words the time between two moments in at most maximumUnits units, the largest first. Nothing is
// returned when the order is reversed, a date is invalid or ICU reports an error, so callers need
// a fallback.
std::optional<QString> spanText(const QDateTime &from, const QDateTime &to, int maximumUnits)
{
    if (to < from || !from.isValid() || !to.isValid())
        return std::nullopt;
    // Calendar components, largest first, in local time: years, months, weeks, days, hours, minutes.
    QDateTime cursor = local(from);
    const QDateTime end = local(to);
    qint64 values[6] = {};
    // Finds the largest count that doesn't pass the end, then moves the cursor so that the next
    // unit measures only what is left. Each try adds the whole count to the same cursor: 31
    // January plus two months is 31 March, while adding one month twice would end on the 28th or
    // 29th.
    const auto step = [&](int index, const std::function<QDateTime(const QDateTime &, qint64)> &add) {
        qint64 n = 0;
        while (add(cursor, n + 1) <= end)
            ++n;
        values[index] = n;
        cursor = add(cursor, n);
    };
    step(0, [](const QDateTime &d, qint64 n) { return d.addYears(int(n)); });
    step(1, [](const QDateTime &d, qint64 n) { return d.addMonths(int(n)); });
    step(2, [](const QDateTime &d, qint64 n) { return d.addDays(7 * n); });
    step(3, [](const QDateTime &d, qint64 n) { return d.addDays(n); });
    // Below a day plain seconds are enough: 5400 left gives 1 hour and 30 minutes. A remainder
    // short of a minute is dropped.
    const qint64 rest = cursor.secsTo(end);
    values[4] = rest / 3600;
    values[5] = (rest % 3600) / 60;

    UErrorCode status = U_ZERO_ERROR;
    // Qt's "C" locale is replaced by the name ICU uses for POSIX English.
    const QString localeName
            = QLocale().name() == QLatin1String("C") ? QStringLiteral("en_US_POSIX") : QLocale().name();
    std::vector<icu::Measure> measures;
    bool months = false;
    // Zero units are skipped and don't use up the limit: 1 day, 0 hours and 5 minutes with a limit
    // of 2 gives days and minutes. A limit below 1 counts as 1.
    for (int i = 0; i < 6 && int(measures.size()) < std::max(1, maximumUnits) && U_SUCCESS(status); ++i) {
        if (values[i] == 0)
            continue;
        months = months || i == 1;
        icu::MeasureUnit *unit = i == 0 ? icu::MeasureUnit::createYear(status)
                : i == 1                ? icu::MeasureUnit::createMonth(status)
                : i == 2                ? icu::MeasureUnit::createWeek(status)
                : i == 3                ? icu::MeasureUnit::createDay(status)
                : i == 4                ? icu::MeasureUnit::createHour(status)
                                        : icu::MeasureUnit::createMinute(status);
        // The measure takes ownership of the unit created above, so nothing deletes it here.
        measures.emplace_back(icu::Formattable(int64_t(values[i])), unit, status);
    }
    // A span under a minute still needs one measure, so it reads as zero minutes.
    if (measures.empty() && U_SUCCESS(status))
        measures.emplace_back(icu::Formattable(int64_t(0)), icu::MeasureUnit::createMinute(status), status);
    if (U_FAILURE(status))
        return std::nullopt;
    // The narrowest English form writes months and minutes alike ("1m"); spans with months take
    // the short form ("1 mth").
    icu::MeasureFormat format(icu::Locale(localeName.toLatin1().constData()),
                              months ? UMEASFMT_WIDTH_SHORT : UMEASFMT_WIDTH_NARROW, status);
    icu::UnicodeString out;
    icu::FieldPosition position;
    format.formatMeasures(measures.data(), int32_t(measures.size()), out, position, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return fromUnicode(out);
}

// Tries the wordings in order: "In" a span, "Now", a span "ago", a span "left". Each is tried only
// while there is no text yet, so a span that can't be worded falls through to the next. The result
// is empty, without a separator, when the last one fails too.
QString timeText(const MenuEventSnapshot &event, const QDateTime &now, bool withSeparator)
{
    const double minutes = double(now.msecsTo(event.start)) / 60000.0;
    const QDateTime startReference = roundedReference(event.start, now);
    std::optional<QString> text;
    // Far-off events get one unit and nearer ones two: in English 150 minutes reads "In 2h" and 90
    // minutes "In 1h 30m". Exactly 120 minutes belongs to the next branch.
    if (minutes > 120) {
        if (auto span = spanText(now, startReference, 1))
            text = QStringLiteral("In ") + *span;
    }
    if (!text && minutes > 1) {
        if (auto span = spanText(now, startReference, 2))
            text = QStringLiteral("In ") + *span;
    }
    // Covers one minute either side of the start, both limits included, and also a future event
    // whose span could not be worded.
    if (!text && minutes >= -1)
        text = QStringLiteral("Now");
    if (!text) {
        // Up to 15 minutes after the start the elapsed time is shown, later the time that is left.
        if (minutes >= -15) {
            if (auto span = spanText(event.start, now, 1))
                text = *span + QStringLiteral(" ago");
        }
        if (!text) {
            // The end is rounded up like the start: 20.5 minutes before it, the text says 21
            // minutes left.
            const auto span = spanText(now, roundedReference(event.end, now), 1);
            if (!span)
                return {};
            text = *span + QStringLiteral(" left");
        }
    }
    return withSeparator ? *text + QStringLiteral(" \u2022 ") : *text;
}

// Trims the ends and turns each inner white-space character, line breaks included, into a plain
// space, so the title stays on one line. Runs of spaces are not merged.
QString truncated(const QString &text, int limit)
{
    QString cleaned = text.trimmed();
    for (QChar &c : cleaned) {
        if (c.isSpace())
            c = u' ';
    }
    // Length is counted in graphemes, not in QChars, and the cut uses the same measure, so an
    // emoji made of several code units is not split.
    if (Graphemes::count(cleaned) <= limit)
        return cleaned;
    return String::withEllipsis(cleaned.left(Graphemes::offsetAfter(cleaned, limit)));
}

// ---- The menu --------------------------------------------------------------------------------------

QString conferenceLogoAssetName(const QString &type)
{
    static const QHash<QString, QString> table{
            {QStringLiteral("around"), QStringLiteral("around-logo-16")},
            {QStringLiteral("bluejeans"), QStringLiteral("bluejeans-logo-16")},
            {QStringLiteral("google"), QStringLiteral("google-meet-logo-16")},
            {QStringLiteral("jitsi"), QStringLiteral("jitsi-logo-16")},
            {QStringLiteral("skype"), QStringLiteral("skype-logo-16")},
            {QStringLiteral("teams"), QStringLiteral("teams-logo-16")},
            {QStringLiteral("webex"), QStringLiteral("cisco-webex-logo-16")},
            {QStringLiteral("whereby"), QStringLiteral("whereby-logo-16")},
            {QStringLiteral("workplace"), QStringLiteral("workplace-logo-16")},
    };
    // A type without a row gets the Zoom logo, which is why "zoom" needs no row.
    return table.value(type, QStringLiteral("zoom-logo-16"));
}

// Accepts https with a host and the listed meeting-application schemes; http, file or mailto are
// refused. Strict parsing turns down malformed text that Qt's tolerant default would try to
// repair.
bool isOpenableInvitationLink(const QString &address)
{
    static const QStringList meetingSchemes{
            QStringLiteral("zoommtg"),    QStringLiteral("zoomus"),    QStringLiteral("msteams"),
            QStringLiteral("skype"),      QStringLiteral("webex"),     QStringLiteral("wbx"),
            QStringLiteral("bjn"),        QStringLiteral("bluejeans"), QStringLiteral("slack"),
            QStringLiteral("jitsi-meet"), QStringLiteral("whereby"),   QStringLiteral("fb-workplace"),
    };
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    // Only the scheme counts here, since an application link may come without a host.
    return meetingSchemes.contains(scheme);
}

// Builds the block for the title event: a separator, the ways to join, the link to its calendar
// application and Dismiss. It is empty when the title is suppressed or no event qualifies, so no
// lone separator is left behind.
std::vector<HelperMenuEntry> titleEventEntries(const MenuStateSnapshot &snapshot)
{
    if (snapshot.calendarTitleSuppressed)
        return {};
    const auto event = titleEvent(snapshot);
    if (!event)
        return {};
    // False only while an ordinary recording is running. Idle, paused and interrupted give true,
    // and so does a recording in stealth mode.
    const bool startRecording
            = snapshot.recordingState == MenuRecordingState::recording ? snapshot.stealthModeActive : true;
    std::vector<HelperMenuEntry> joins;
    for (const MenuConference &conference : event->conferences) {
        // Invitations come from anyone: only web and meeting-application links are offered.
        if (!isOpenableInvitationLink(conference.joinURL))
            continue;
        // A native link that isn't openable is dropped on its own; the entry stays and uses
        // joinURL.
        const auto native = conference.nativeJoinURL && isOpenableInvitationLink(*conference.nativeJoinURL)
                ? conference.nativeJoinURL
                : std::nullopt;
        joins.push_back(HelperMenuEntry::action(
                item(label("menubar.event.join", "Join %@ Event", conference.typeName),
                     MenuAction::joinConference(conference.joinURL, native, event->id, startRecording),
                     HelperMenuIcon{HelperMenuIcon::Kind::conferenceType, conference.typeRaw})));
    }
    std::vector<HelperMenuEntry> block{HelperMenuEntry::separator()};
    // One usable conference becomes a direct entry and several share a submenu. With none the
    // block still offers Dismiss.
    if (joins.size() == 1) {
        block.push_back(joins.front());
    } else if (joins.size() > 1) {
        block.push_back(HelperMenuEntry::submenu(label("menubar.event.join_select", "Join Event"),
                                                 HelperMenuIcon::mainBundleAsset("calendar-event-video-16"), true,
                                                 std::move(joins)));
    }
    if (event->calendarAppURL && isOpenableInvitationLink(*event->calendarAppURL)) {
        const HelperMenuLabel openLabel = event->isCronEvent ? label("menubar.event.open_in_cron", "Open in Cron")
                : event->isFantasticalEvent ? label("menubar.event.open_in_fantastical", "Open in Fantastical")
                                            : label("menubar.event.open_in_calendar", "Open in Calendar");
        block.push_back(HelperMenuEntry::action(
                item(openLabel, MenuAction::openURL(*event->calendarAppURL),
                     HelperMenuIcon{HelperMenuIcon::Kind::appIconForURL, *event->calendarAppURL})));
    }
    block.push_back(HelperMenuEntry::action(
            item(label("menubar.event.dismiss", "Dismiss Event"), MenuAction::dismissEvent(event->id))));
    return block;
}

// Puts the title event's block first, then the visible events by start under day headers. The
// title event appears in that list as well, where it is flagged and not removed.
std::vector<HelperMenuEntry> eventEntries(const MenuStateSnapshot &snapshot)
{
    QList<MenuEventSnapshot> listed;
    for (const MenuEventSnapshot &event : visibleEvents(snapshot)) {
        if (!event.isAllDay || snapshot.showAllDayEvents)
            listed.append(event);
    }
    std::stable_sort(listed.begin(), listed.end(), [](const auto &a, const auto &b) { return a.start < b.start; });

    std::vector<HelperMenuEntry> section = titleEventEntries(snapshot);
    // An empty list means the block above is empty too, since titleEvent picks from the same
    // visible events and never takes an all-day one.
    if (listed.isEmpty()) {
        section.push_back(HelperMenuEntry::info(label("menubar.events.empty", "No events in nearest future")));
        return section;
    }
    const auto title = titleEvent(snapshot);
    std::optional<QDate> remembered;
    for (qsizetype i = 0; i < listed.size() && i < maxListedEvents; ++i) {
        const MenuEventSnapshot &event = listed.at(i);
        const QDateTime day = Date::startOfDay(event.start);
        // Relies on the list being sorted by start: a header is added only when the day changes.
        // An event that began yesterday and is still running stands under yesterday.
        if (!remembered || *remembered != day.date()) {
            section.push_back(HelperMenuEntry::separator());
            section.push_back(HelperMenuEntry::dayHeader(day));
            remembered = day.date();
        }
        section.push_back(HelperMenuEntry::eventEntry(event, title && title->id == event.id, event.end < snapshot.now));
    }
    // Exactly maxListedEvents events need no such entry; one more brings it.
    if (listed.size() > maxListedEvents) {
        section.push_back(HelperMenuEntry::action(item(label("menubar.events.show_all", "Show All Events…"),
                                                       MenuAction::command(MenuCommand::showRecordings),
                                                       HelperMenuIcon::symbol("calendar"))));
    }
    return section;
}

// Entries whose condition fails are left out, except the System Audio switch, which stays visible
// but disabled until the permission is granted.
std::vector<HelperMenuEntry> recordingOptionsEntries(const MenuStateSnapshot &snapshot)
{
    using Kind = MenuAction::Kind;
    std::vector<HelperMenuEntry> options;
    options.push_back(HelperMenuEntry::toggle(
            item(label("menubar.recording.autostart", "Automatically Start on Meeting"),
                 MenuAction::plain(Kind::toggleAutostart), HelperMenuIcon::symbol("calendar.circle.fill")),
            snapshot.autoRecordingEnabled));
    if (snapshot.detectionAvailable) {
        options.push_back(HelperMenuEntry::toggle(item(label("menubar.recording.autodetection", "Meeting Detection"),
                                                       MenuAction::plain(Kind::toggleDetection),
                                                       HelperMenuIcon::symbol("waveform.path.ecg")),
                                                  snapshot.detectionEnabled));
    }
    const bool granted = snapshot.audioTapPermission == MenuPermissionState::granted;
    HelperMenuActionItem systemAudio
            = item(label("menubar.recording.system_audio", "System Audio"), MenuAction::plain(Kind::toggleLoopback),
                   HelperMenuIcon::symbol("waveform.and.mic"));
    systemAudio.isEnabled = granted;
    options.push_back(HelperMenuEntry::toggle(systemAudio, snapshot.loopbackEnabled));
    if (!granted) {
        options.push_back(
                HelperMenuEntry::action(item(label("menubar.recording.grant_permission", "Grant Recording Permission"),
                                             MenuAction::plain(Kind::grantSystemAudioPermission),
                                             HelperMenuIcon::symbol("waveform.path.badge.plus"))));
    }
    if (!snapshot.inputDevices.isEmpty()) {
        std::vector<HelperMenuEntry> devices;
        for (const MenuInputDevice &device : snapshot.inputDevices) {
            devices.push_back(HelperMenuEntry::toggle(
                    item(HelperMenuLabel{QString(), device.name, std::nullopt}, MenuAction::selectInput(device.uid)),
                    snapshot.currentInputDeviceUID == device.uid));
        }
        options.push_back(HelperMenuEntry::submenu(label("menubar.recording.select_microphone", "Choose Microphone"),
                                                   HelperMenuIcon::symbol("mic.fill"), false, std::move(devices)));
    }
    // With fewer than two screens there is nothing to choose, so the submenu is left out.
    if (snapshot.notchCopilot && snapshot.screens.size() >= 2) {
        // Stays empty when the stored screen isn't among those in the snapshot, so Automatic is
        // ticked instead of no row at all.
        std::optional<QString> chosen;
        for (const MenuScreen &screen : snapshot.screens) {
            if (snapshot.copilotScreenID == screen.id)
                chosen = screen.id;
        }
        std::vector<HelperMenuEntry> screens{
                HelperMenuEntry::toggle(item(label("menubar.recording.copilot_screen.automatic", "Automatic"),
                                             MenuAction::selectCopilotScreen(std::nullopt)),
                                        !chosen),
                HelperMenuEntry::separator(),
        };
        for (const MenuScreen &screen : snapshot.screens) {
            screens.push_back(HelperMenuEntry::toggle(item(HelperMenuLabel{QString(), screen.name, std::nullopt},
                                                           MenuAction::selectCopilotScreen(screen.id)),
                                                      chosen == screen.id));
        }
        options.push_back(HelperMenuEntry::submenu(label("menubar.recording.copilot_screen", "Show Copilot On"),
                                                   HelperMenuIcon::symbol("display.2"), false, std::move(screens)));
    }
    if (snapshot.snoozeActive) {
        options.push_back(
                HelperMenuEntry::action(item(label("menubar.recording.drop_snooze", "Drop Snooze (enabled until %@)",
                                                   snapshot.snoozeUntilLabel.value_or(QString())),
                                             MenuAction::plain(Kind::dropSnooze), HelperMenuIcon::symbol("alarm"))));
    }
    return options;
}

// Turns a fixed table into the Admin submenu. A row with two null pointers is a separator, text
// alone is a header, and text with an action is an entry. The action string goes to runAdminAction
// unchanged, so whatever handles it must know the same names.
std::vector<HelperMenuEntry> adminEntries()
{
    struct Row
    {
        const char *text; // a header when `action` is null
        const char *action;
    };
    static const Row rows[] = {
            {"Restart Onboarding", "restartOnboarding"},
            {nullptr, nullptr},
            {"Meeting Detection", nullptr},
            {"Reset Meeting Detection Cooldown", "resetDetectionCooldown"},
            {nullptr, nullptr},
            {"Notch Copilot", nullptr},
            {"Notch: Auto-Stop Countdown", "notchEndingCountdown"},
            {"Notch: Recording Saved Card", "notchSavedCard"},
            {"Notch: Recording Discarded Card", "notchDiscardedCard"},
            {nullptr, nullptr},
            {"Walkthrough", nullptr},
            {"Reset Walkthrough (with triggers)", "resetWalkthrough"},
            {"Replay All Blocks (skip triggers)", "replayWalkthrough"},
            {nullptr, nullptr},
            {"Home States", nullptr},
            {"Home: 0 · Welcome (first open)", "homeStateWelcome"},
            {"Home: 1 · Empty · checklist 1 of 4", "homeStateEmptyPending"},
            {"Home: 2 · Empty · skipped", "homeStateEmptySkipped"},
            {"Home: 3 · Populated · checklist 3 of 4", "homeStatePopulatedPending"},
            {"Home: 4 · Populated · complete", "homeStatePopulatedComplete"},
            {"Home: 5 · Populated · steady", "homeStateSteady"},
            {"Home: stop forcing — use real state", "homeStateStopForcing"},
            {"Home: reset stored onboarding flags", "homeStateResetFlags"},
            {"Home: play setup celebration", "homeStateCelebration"},
            {"Toasts", nullptr},
            {"Toast: Success pill", "toastSuccessPill"},
            {"Toast: Success card + actions", "toastSuccessCard"},
            {"Toast: Failure pill", "toastFailurePill"},
            {"Toast: Failure card + actions", "toastFailureCard"},
            {"Toast: Progress 0→100%", "toastProgress"},
            {"Toast: Animate → Success", "toastMorph"},
            {"Toast: Coalesce ×3", "toastCoalesce"},
            {"Toast: Stack of 4 (cap 3)", "toastStack"},
    };
    std::vector<HelperMenuEntry> admin;
    // Only the first row finds the list still empty, so Restart Onboarding gets the icon and the
    // other actions have none.
    for (const Row &row : rows) {
        const HelperMenuLabel text{QString(), QString::fromUtf8(row.text ? row.text : ""), std::nullopt};
        // The text is tested first, because a separator has no action either and would otherwise
        // become an empty header.
        if (!row.text)
            admin.push_back(HelperMenuEntry::separator());
        else if (!row.action)
            admin.push_back(HelperMenuEntry::info(text));
        else
            admin.push_back(HelperMenuEntry::action(item(
                    text, MenuAction::runAdminAction(QString::fromUtf8(row.action)),
                    admin.empty() ? std::optional(HelperMenuIcon::symbol("arrow.counterclockwise")) : std::nullopt)));
    }
    return admin;
}

// Builds the menu from top to bottom, so the order of the calls is the order on screen. The
// optional update, recording and options sections each add their own closing separator, so a
// section that is left out takes its separator with it.
std::vector<HelperMenuEntry> entries(const MenuStateSnapshot &snapshot)
{
    using Modifiers = HelperMenuShortcut::Modifiers;
    std::vector<HelperMenuEntry> menu;
    // Without authorization the menu ends here, with opening the application, quitting and the
    // version as its only contents.
    if (!snapshot.isAuthorized) {
        menu.push_back(HelperMenuEntry::action(item(label("menubar.open_app", "Open Murvane"),
                                                    MenuAction::plain(MenuAction::Kind::openMainApp),
                                                    HelperMenuIcon::symbol("macwindow"))));
        menu.push_back(HelperMenuEntry::separator());
        menu.push_back(quitEntry());
        appendVersion(menu, snapshot);
        return menu;
    }
    if (snapshot.updateNeeded) {
        menu.push_back(HelperMenuEntry::info(label("menubar.update.alert", "⚠️ New Version Available")));
        menu.push_back(HelperMenuEntry::action(
                item(label("menubar.update.message", "🚨 Update to %@ now", snapshot.updateVersion.value_or(QString())),
                     MenuAction::openURL(QUrl(QString::fromUtf8(BuildConstants::updateUrl)).toString()))));
        menu.push_back(HelperMenuEntry::separator());
    }
    // In stealth mode the menu has neither Start nor Stop, so it doesn't reveal a recording;
    // during onboarding they are absent too.
    if (!snapshot.stealthModeActive && !snapshot.onboardingInProgress) {
        // Paused and interrupted recordings can be stopped as well. If the main application isn't
        // alive, a leftover state is ignored and Start is offered.
        if (snapshot.recordingState != MenuRecordingState::idle && snapshot.mainAppAlive) {
            menu.push_back(HelperMenuEntry::action(item(
                    label("menubar.recording.stop", "Stop Recording"), MenuAction::command(MenuCommand::stopRecording),
                    HelperMenuIcon::mainBundleAsset("menu-recording"), shortcut("r"))));
            if (snapshot.copilotWindowAvailable) {
                menu.push_back(HelperMenuEntry::action(item(label("menubar.focus_copilot", "Focus Copilot"),
                                                            MenuAction::command(MenuCommand::focusCopilot),
                                                            std::nullopt, shortcut("\r", Modifiers::commandShift))));
            }
        } else {
            menu.push_back(
                    HelperMenuEntry::action(item(label("menubar.recording.start", "Start Recording"),
                                                 MenuAction::command(MenuCommand::startRecording),
                                                 HelperMenuIcon::mainBundleAsset("menu-recording"), shortcut("r"))));
            HelperMenuActionItem stealth
                    = item(label("menubar.recording.start.stealth", "Start Recording in Stealth Mode"),
                           MenuAction::command(MenuCommand::startStealthRecording),
                           HelperMenuIcon::symbol("eye.slash.fill"), shortcut("r", Modifiers::commandOption));
            // On macOS an alternate replaces the item before it while the extra modifier is held,
            // so this entry must directly follow Start Recording and share its key.
            stealth.isAlternate = true;
            menu.push_back(HelperMenuEntry::action(stealth));
        }
        menu.push_back(HelperMenuEntry::separator());
    }
    for (HelperMenuEntry &entry : eventEntries(snapshot))
        menu.push_back(std::move(entry));
    menu.push_back(HelperMenuEntry::separator());
    if (!snapshot.onboardingInProgress) {
        menu.push_back(HelperMenuEntry::submenu(label("menubar.recording.options", "Recording Options"),
                                                HelperMenuIcon::symbol("gearshape.2"), false,
                                                recordingOptionsEntries(snapshot)));
        menu.push_back(HelperMenuEntry::separator());
    }
    menu.push_back(HelperMenuEntry::action(item(label("menubar.recordings.show", "Show Recordings"),
                                                MenuAction::command(MenuCommand::showRecordings),
                                                HelperMenuIcon::symbol("macwindow"))));
    menu.push_back(HelperMenuEntry::action(item(label("menubar.settings", "Settings"),
                                                MenuAction::command(MenuCommand::openSettings),
                                                HelperMenuIcon::symbol("gearshape"), shortcut(","))));
    menu.push_back(HelperMenuEntry::action(
            item(label("menubar.handbook", "Handbook"),
                 MenuAction::openURL(QUrl(QString::fromUtf8(BuildConstants::helpUrl)).toString()),
                 HelperMenuIcon::symbol("book"))));
    menu.push_back(HelperMenuEntry::separator());
    if (snapshot.isAdminUser) {
        menu.push_back(HelperMenuEntry::submenu(HelperMenuLabel{QString(), QStringLiteral("Admin"), std::nullopt},
                                                HelperMenuIcon::symbol("person.2.badge.gearshape.fill"), false,
                                                adminEntries()));
    }
    HelperMenuActionItem logout = item(label("menubar.log_out", "Logout"), MenuAction::command(MenuCommand::logout),
                                       HelperMenuIcon::mainBundleAsset("menu-logout"));
    // The ellipsis is a flag and not part of the text, so the label itself stays "Logout".
    logout.appendEllipsis = true;
    menu.push_back(HelperMenuEntry::action(logout));
    menu.push_back(quitEntry());
    appendVersion(menu, snapshot);
    return menu;
}

} // namespace murvane::HelperMenuModel

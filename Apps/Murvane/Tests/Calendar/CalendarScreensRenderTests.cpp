// The calendar screens rendered offscreen in light and dark under the build folder
// ("rendered/calendar-*.png"): the agenda with its rows (hovered, selected, live), the rail, the
// event detail in its states, the scope question, the template picker and the description sheet;
// and how the agenda yields to the user's scrolling, makes room for the rail and syncs.
#include "../Support/LiveChild.h"
#include "../Support/TextContrast.h"
#include "../Support/WindowTestFixture.h"
#include "Calendar/CalendarTestSupport.h"

#include "MurvaneUI/Views/Motion.h"
#include "Murvane/Calendar/CalendarScheduleViewModel.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/CalendarViews/AutoRecordScopeDialog.h"
#include "Murvane/CalendarViews/CalendarEventDetailView.h"
#include "Murvane/CalendarViews/CalendarEventListView.h"
#include "Murvane/CalendarViews/CalendarModeViews.h"
#include "Murvane/CalendarViews/CalendarRail.h"
#include "Murvane/CalendarViews/EventRowView.h"
#include "Murvane/Library/TemplateKindDisplay.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/Notes/LinkifiedText.h"
#include "Murvane/Notes/MeetingPrepNotesSection.h"
#include "Murvane/Notes/NoteTextFormat.h"
#include "Murvane/Notes/NoteTextView.h"
#include "Murvane/Notes/PrepNotesEditor.h"
#include "Murvane/Tiles/WheelGestureMonitor.h"
#include "MurvaneTestSupport/LogCapture.h"
#include <MurvaneTestSupport/HttpServer.h>

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneExtensions/Formatters.h"
#include "MurvaneKit/ColorPalette.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneOnboarding/WalkthroughContainer.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidgetAction>

namespace murvane::test {

// The side rail beside a calendar list, none while it is not shown (one it let go of gone first).
CalendarScreens::CalendarRail *sideRail(const QWidget &list)
{
    // Widgets released with deleteLater() stay in the object tree until their DeferredDelete event
    // is delivered, and naming that event type here delivers it at once. Without this, findChild()
    // could return a rail the list has already let go of.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The result is null when the list holds no rail, so callers assert on it before use. The list
    // owns the rail, and callers ask again after changes instead of keeping it.
    return list.findChild<CalendarScreens::CalendarRail *>();
}

// The event rows a calendar list holds now (it builds those near the viewport; the ones it let go
// of gone first).
QList<CalendarScreens::EventRowView *> liveEventRows(const QWidget &list)
{
    // Rows scrolled away may still be waiting for their deletion, and would be counted as present
    // if their events were not delivered first. The pointers returned belong to the list and may
    // go stale with the next scroll or rebuild, so take a new list after each.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return list.findChildren<CalendarScreens::EventRowView *>();
}

namespace calendar_screens_render {

// Takes the event by value, so the caller's copy is untouched, and returns it with a video-call
// link in both places an event can carry one: the plain URL and the conference data.
HelperCalendarEvent zoomed(HelperCalendarEvent event)
{
    event.url = QUrl(QStringLiteral("https://zoom.us/j/98765"));
    // make() gives an optional. If it yields nothing the event keeps its plain url and simply has
    // no conference data, so a test that needs the join controls would show the difference.
    if (auto zoom = ConferenceData::make(ConferenceDataType::zoom, QUrl(QStringLiteral("https://zoom.us/j/98765")), std::nullopt,
                                         std::nullopt))
        event.conferenceData = QList<ConferenceData>{*zoom};
    return event;
}

// Builds an entry that is finished in all three stages (recording, transcript, summary) and has a
// summary text. Tests start from this and alter just the field they are about, such as resetting
// the preview or putting the summary back in flight.
Authorized::RecordingPreview recording(const QString &id, const QDateTime &time, const QString &title)
{
    using Status = Authorized::MurvaneRecording::StageStatus;
    Authorized::RecordingPreview value;
    value.id = id;
    value.time = time;
    value.title = title;
    value.preview = QStringLiteral("Agreed to ship the beta on Friday; Sam checks the numbers.");
    // Seconds: 1740 is 29 minutes, which the series card test expects to read as "29:00".
    value.duration = 1740;
    value.progress.recording.status = Status::completed;
    value.progress.transcript.status = Status::completed;
    value.progress.summary.status = Status::completed;
    return value;
}

// The entry as the backend lists it among an event's recordings.
QJsonObject recordingReply(const Authorized::RecordingPreview &value)
{
    // Encodes the entry the way the detail reads it over HTTP. The time goes out in UTC ISO form,
    // so the fixture's events and the reply agree whatever time zone the machine runs in.
    QJsonObject object{{QStringLiteral("id"), value.id},
                       {QStringLiteral("time"), value.time.toUTC().toString(Qt::ISODate)},
                       {QStringLiteral("version"), value.version},
                       {QStringLiteral("progress"), value.progress.encode()},
                       {QStringLiteral("duration"), value.duration}};
    // Unset optional fields are left out of the object instead of being sent as null or zero. A
    // test that resets the preview therefore gets a reply without that key, which is how a part
    // with no summary is made.
    if (value.title)
        object.insert(QStringLiteral("title"), *value.title);
    if (value.preview)
        object.insert(QStringLiteral("preview"), *value.preview);
    if (value.topics)
        object.insert(QStringLiteral("topics"), *value.topics);
    if (value.tasks)
        object.insert(QStringLiteral("tasks"), *value.tasks);
    return object;
}

} // namespace calendar_screens_render

using namespace calendar_screens_render;
using namespace CalendarScreens;

// Fixture for the calendar screens. Events go from the in-memory source through the service into
// the schedule, which the views read together with the router. Recordings take another way: the
// detail asks the local HTTP server, which answers from recordingsOf. Time stands still unless a
// test moves clock, and animations advance when a test moves scheduler.
class CalendarScreensTest : public WindowTest
{
protected:
    // The order matters: the source is filled before the schedule is made, so the first load
    // already brings the events, and the constructor waits for that load. A test body can then
    // build its views on a filled schedule.
    CalendarScreensTest()
    {
        // Fixes the language and date order, since later checks compare texts such as "1 topic"
        // and dates in month-day order, which would differ under the locale of the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        router.setSelectedSidebarSection(SidebarSection::calendar);
        // Event times hang on the fixture's clock, not on the real one, so which meeting is live
        // and which is coming stays the same on every run.
        const QDateTime now = clock.now();
        // Started ten minutes ago and lasts thirty, so it is under way for another twenty minutes.
        // This is the event the tests use for the live state, the rail's next-event section and
        // the recordings.
        live = zoomed(calendarTestEvent(QStringLiteral("standup"), now.addSecs(-600), 30));
        live.title = QStringLiteral("Daily stand-up");
        live.attendees = {QStringLiteral("ann@example.com"), QStringLiteral("bob@example.com")};
        live.colorHex = QStringLiteral("#4F7DF3");
        // Holds an open item, a ticked item, bold words and a link, so the rail and the editor
        // tests can check that no marker is shown. In the rail it reads as an empty box with
        // "Blockers from Friday" and a ticked box with "Demo the import".
        live.prepNote = QStringLiteral("- [ ] Blockers from **Friday**\n- [x] Demo the [import](https://example.com/i)");
        // Begins in thirty minutes and lasts an hour. It carries the richest data (place, notes,
        // account, calendar link, twelve attendees), so the detail has most of its sections to
        // show.
        upcoming = zoomed(calendarTestEvent(QStringLiteral("review"), now.addSecs(1800), 60));
        upcoming.title = QStringLiteral("Design review & planning");
        upcoming.location = QStringLiteral("Room 4");
        upcoming.prepNote = QStringLiteral("Bring the mock-ups");
        upcoming.accountEmailAddress = QStringLiteral("me@example.com");
        // The long run of dots makes the description lengthy; the detail test expects its
        // open-in-full button on this event.
        upcoming.notes = QStringLiteral("Agenda:\n1. Mock-ups\n2. Dates\nLinks: https://docs.example.com/plan\n") + QString(240, u'.');
        // Twelve attendees are two more than the ten rows the detail shows at first, so a show-all
        // button appears. The remainder by 3 spreads them over two domains: numbers 0, 3, 6 and 9
        // get the second one, the other eight the first.
        for (int i = 0; i < 12; ++i)
            upcoming.attendees << QStringLiteral("person%1@%2").arg(i).arg(i % 3 ? QStringLiteral("example.com") : QStringLiteral("partner.org"));
        upcoming.calendarURL = QUrl(QStringLiteral("https://calendar.example.com/e/review"));
        upcoming.colorHex = QStringLiteral("#2BB673");
        // Part of the source but not of the visible schedule, because declined invitations are
        // filtered out. Tests use it to check that such an event has no row, no tile and no
        // detail.
        declined = zoomed(calendarTestEvent(QStringLiteral("sync"), now.addSecs(5400), 30));
        declined.title = QStringLiteral("Vendor sync");
        declined.isInviteDeclined = true;
        declined.rsvp = EventRSVP::declined;
        // The occurrence's own identifier differs from the recurring identifier it shares with its
        // series. The series card test adds earlier occurrences with other identifiers under that
        // same recurring one.
        weekly = zoomed(calendarTestEvent(QStringLiteral("weekly_1"), now.addDays(1), 45));
        weekly.title = QStringLiteral("Weekly 1:1");
        weekly.recurringEventIdentifier = QStringLiteral("weekly");
        weekly.isRecurring = true;
        // Starts at midnight tomorrow and runs 24 * 60 minutes, so tomorrow holds two events with
        // weekly.
        HelperCalendarEvent allDay = calendarTestEvent(QStringLiteral("offsite"), startOfDay(now.addDays(1)), 24 * 60);
        allDay.title = QStringLiteral("Team offsite");
        allDay.isAllDay = true;
        allDay.colorHex = QStringLiteral("#E8A33D");
        // Five events go in and four come out, since the declined one is dropped. Counts later in
        // the tests, such as four timeline items, rest on this.
        source.all = {live, upcoming, declined, weekly, allDay};
        // Made here and not as an initialised member, because it should first load from a source
        // that already holds the events.
        schedule = std::make_unique<CalendarScheduleViewModel>(&service);
        // Waits until the load has reached the schedule. It is an EXPECT because ASSERT returns
        // from the enclosing function, which a constructor does not allow; a failure is recorded
        // and the test body still runs.
        EXPECT_TRUE(waitUntil([&] { return schedule->events().size() >= 4; }, 5000));
        // The backend answers each event's recordings with those the test gave it.
        preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
        // The list is looked up when the request arrives, so makeDetail() can add recordings long
        // after this handler was set. An event identifier with no entry gives an empty list, and
        // the reply is still a 200 with an empty data array.
        server.on("GET", QStringLiteral("/api/recording/for-event"), [this](const HttpRequest &request) {
            QJsonArray list;
            for (const Authorized::RecordingPreview &value :
                 recordingsOf.value(request.query.queryItemValue(QStringLiteral("eventId"))))
                list.append(recordingReply(value));
            return HttpReply::json(200, QJsonDocument(QJsonObject{{QStringLiteral("data"), list}}).toJson());
        });
    }

    // Twenty past days above today, so there is somewhere to scroll.
    void givePastDays()
    {
        // One half-hour event on each of the twenty days before today, at the current time of day.
        // They are handed straight to the schedule's past groups, so neither the source nor a load
        // is involved.
        QList<HelperCalendarEvent> past;
        for (int day = 1; day <= 20; ++day)
            past << calendarTestEvent(QStringLiteral("past%1").arg(day), clock.now().addDays(-day), 30);
        schedule->groupPastEvents(past);
    }

    // The width given serves twice: it sizes the view and it is the answer to windowWidth, on
    // which the rail and the making of room depend. The default of 900 shows no rail in tiles; the
    // tests that need the rail pass 1180.
    std::unique_ptr<CalendarEventListView> makeList(int width = 900)
    {
        // The question whether an event repeats is answered at once from the event's own flag, so
        // these lists do not ask the shared calendar service. The width is captured by value
        // because the callback outlives this function; resizing the view later does not change the
        // window width it reports.
        auto view = std::make_unique<CalendarEventListView>(CalendarEventListView::Options{
                .viewModel = schedule.get(),
                .router = &router,
                .isRecurring = [](const HelperCalendarEvent &event,
                                  const std::function<void(bool)> &answer) { answer(event.isRecurring); },
                .windowWidth = [width] { return width; }});
        view->resize(width, 700);
        view->show();
        // Lets the posted show and layout events run, so a caller can measure positions and find
        // rows straight away.
        QCoreApplication::processEvents();
        return view;
    }

    // Signed out, unless the backend is to list the event's recordings (those of its series
    // too): the detail is shown once it has asked for them and shows the child named `shown`.
    std::unique_ptr<CalendarEventDetailView>
    makeDetail(const HelperCalendarEvent &event, std::optional<QList<Authorized::RecordingPreview>> recordings = {},
               const QString &shown = QStringLiteral("calendarRecordingsBox"))
    {
        // The view finds its event in the schedule by occurrence identifier, so an event the
        // schedule does not hold gives the not-found state instead of a detail.
        CalendarEventDetailView::Options options;
        options.eventIdentifier = event.occurrenceIdentifier();
        options.router = &router;
        options.viewModel = schedule.get();
        options.detail.isRecurring
                = [](const HelperCalendarEvent &e, const std::function<void(bool)> &answer) { answer(e.isRecurring); };
        if (recordings) {
            // The recordings are stored under the plain event identifier, which is what the
            // server's handler looks up. This must happen before the view is made, because the
            // request goes out as part of showing it.
            recordingsOf.insert(event.eventIdentifier, *recordings);
            // The client is a member of the fixture, so the shared pointer gets a deleter that
            // does nothing. Without it the last view to go would delete a member. In return no
            // view may outlive the fixture.
            options.detail.api = std::shared_ptr<Authorized::Client>(&client, [](Authorized::Client *) {});
        }
        // Taken before the view exists. Several details may be made in one test, and comparing
        // with this count makes sure the wait below is met by a new request and not by an earlier
        // one.
        const qsizetype asked = server.requestCount();
        auto view = std::make_unique<CalendarEventDetailView>(std::move(options));
        view->resize(900, 900);
        view->show();
        QCoreApplication::processEvents();
        if (recordings) {
            // Both conditions are needed: the request shows that the detail asked, and the named
            // child shows that the answer was worked into the view. It is an EXPECT because ASSERT
            // cannot be used in a function that returns a value.
            EXPECT_TRUE(waitUntil([&] { return server.requestCount() > asked && view->findChild<QWidget *>(shown); }))
                    << "the detail of " << event.eventIdentifier.toStdString() << " never showed "
                    << shown.toStdString();
        }
        return view;
    }

    // Runs the body with motion and again under reduced motion, each named in a failure.
    static void withAndWithoutMotion(const std::function<void(bool reduced)> &body)
    {
        // Restores the real provider however the loop ends, so a reduced-motion setting cannot
        // leak into the tests that follow.
        const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
        // A failed ASSERT inside the body returns from the body alone, so the second round still
        // runs after the first one failed. The body must leave the fixture as it found it, because
        // both rounds share it.
        for (const bool reduced : {false, true}) {
            SCOPED_TRACE(reduced ? "reduced motion" : "motion");
            WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
            body(reduced);
        }
    }

    // The detail of an event with the user's templates, shown.
    std::unique_ptr<CalendarEventDetailView> makeTemplatedDetail(const HelperCalendarEvent &event, TemplatesViewModel &templates)
    {
        // Like makeDetail() but with templates and without a client, so no recordings are
        // requested. The view keeps a bare pointer to the templates; the caller declares them
        // before the view so that they go after it.
        CalendarEventDetailView::Options options;
        options.eventIdentifier = event.occurrenceIdentifier();
        options.router = &router;
        options.viewModel = schedule.get();
        options.templates = &templates;
        options.detail.isRecurring
                = [](const HelperCalendarEvent &e, const std::function<void(bool)> &answer) { answer(e.isRecurring); };
        auto view = std::make_unique<CalendarEventDetailView>(std::move(options));
        view->resize(900, 900);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }

    // Declared before the service, which is given its address: members are built in this order and
    // destroyed in reverse, so the source is there for the service's whole life.
    FakeCalendarSource source;
    CalendarService service{CalendarService::Options{.api = &source}};
    // Holds a pointer to the service above and is therefore destroyed before it. The views built
    // by a test are locals of the test body and are gone before either.
    std::unique_ptr<CalendarScheduleViewModel> schedule;
    // One router for the list, the rail and the detail. Its view mode and selection stay as a test
    // leaves them for the next view made in the same test, which is why many tests set the mode
    // back.
    Router router;
    HelperCalendarEvent live;
    HelperCalendarEvent upcoming;
    HelperCalendarEvent declined;
    HelperCalendarEvent weekly;
    HttpServer server;
    Authorized::Client client{{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               Authorized::MurvaneUser::mockUser()},
                              nullptr};
    // The recordings the backend lists for each event identifier.
    QHash<QString, QList<Authorized::RecordingPreview>> recordingsOf;
};

// Goes through the screens once per appearance, each group in a block of its own so that its views
// are destroyed before the next group changes the router or the schedule. The pictures are written
// for a person to look at; the checks on them concern text that is too faint.
TEST_F(CalendarScreensTest, RendersTheAgendaTheRailAndTheDetailInBothAppearances)
{
    for (const bool dark : {false, true}) {
        // Set before the views are built, so these pictures show views made in that look.
        // Switching the look with views open is covered by the theme test further down.
        setDark(dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        {
            // A selection made beforehand gives the agenda a selected row to draw and keeps the
            // list from choosing its first event itself.
            router.selectCalendarEvent(upcoming.occurrenceIdentifier());
            auto list = makeList();
            list->rebuild();
            const QList<EventRowView *> rows = liveEventRows(*list);
            ASSERT_GE(rows.size(), 3);
            for (EventRowView *row : rows)
                if (row->event().eventIdentifier == u"sync")
                    row->setHovered(true);
            scheduler.advance(EventRowView::hoverDuration + 1.0 / 60); // the hover look has eased in
            QCoreApplication::processEvents();
            // renderWidget() both saves the picture and returns it, so the contrast check below
            // works on exactly the pixels that were written to disk.
            const QImage agenda = renderWidget(*list, QStringLiteral("calendar-agenda-list") + suffix);
            // Every row's texts read, the live one's red time and length over its tint among them.
            const std::vector<UnreadableText> faint = unreadableTexts(*list, agenda);
            EXPECT_TRUE(faint.empty()) << "calendar-agenda-list" << suffix.toStdString()
                                       << ".png has texts too faint to read:" << describe(faint);
        }
        {
            // The mode is chosen before the list is made, so the list comes up in the timeline
            // with its rail. The last line of this block puts the list mode back, since the router
            // is shared with the blocks that follow.
            router.setViewMode(NotesViewMode::timeline);
            auto withRail = makeList(1180);
            ASSERT_TRUE(sideRail(*withRail)) << "the rail stands beside the timeline";
            const QImage rail = renderWidget(*withRail, QStringLiteral("calendar-agenda-rail") + suffix);
            EXPECT_TRUE(unreadableTexts(*withRail, rail).empty())
                    << "calendar-agenda-rail" << suffix.toStdString()
                    << ".png:" << describe(unreadableTexts(*withRail, rail));
            router.setViewMode(NotesViewMode::tiles);
            auto tiles = makeList(900);
            // At 900 in the tiles there is no rail, the counterpart to the 1180 wide timeline
            // above.
            EXPECT_FALSE(sideRail(*tiles));
            const QImage tileImage = renderWidget(*tiles, QStringLiteral("calendar-agenda-tiles") + suffix);
            EXPECT_TRUE(unreadableTexts(*tiles, tileImage).empty())
                    << "calendar-agenda-tiles" << suffix.toStdString()
                    << ".png:" << describe(unreadableTexts(*tiles, tileImage));
            router.setViewMode(NotesViewMode::list);
        }
        {
            auto detail = makeDetail(upcoming);
            renderWidget(*detail, QStringLiteral("calendar-detail-upcoming") + suffix);
            // Two recordings, so the box shows the first as its body and the second as a further
            // part. The helper returns once the server has been asked and the box exists.
            auto liveDetail = makeDetail(
                    live,
                    QList<Authorized::RecordingPreview>{recording("r1", live.start, "Stand-up"),
                                                        recording("r2", live.start.addSecs(60), "Part two")});
            renderWidget(*liveDetail, QStringLiteral("calendar-detail-live") + suffix);
            // weekly is tomorrow, so eight days earlier is a week ago today: 1 - 8 = -7. Both ends
            // are moved to keep the length.
            HelperCalendarEvent lastWeek = weekly;
            lastWeek.start = weekly.start.addDays(-8);
            lastWeek.end = weekly.end.addDays(-8);
            // Has to come before the detail is made, because the view looks its event up in the
            // schedule and would otherwise show the not-found state.
            schedule->groupPastEvents({lastWeek});
            auto pastDetail = makeDetail(
                    lastWeek, QList<Authorized::RecordingPreview>{recording("p1", lastWeek.start, "Weekly 1:1")});
            renderWidget(*pastDetail, QStringLiteral("calendar-detail-past") + suffix);
            // An identifier that belongs to no event, to draw the not-found state.
            auto missing = std::make_unique<CalendarEventDetailView>(CalendarEventDetailView::Options{
                    .eventIdentifier = QStringLiteral("nobody_1"), .router = &router, .viewModel = schedule.get()});
            missing->resize(600, 400);
            renderWidget(*missing, QStringLiteral("calendar-detail-not-found") + suffix);
            auto narrow = makeDetail(upcoming);
            narrow->resize(600, 1100);
            // The choice between the wide and the narrow layout follows from the size, so the
            // resize must be worked through before isWideLayout() is read.
            QCoreApplication::processEvents();
            EXPECT_FALSE(narrow->isWideLayout());
            renderWidget(*narrow, QStringLiteral("calendar-detail-narrow") + suffix);
        }
        {
            QWidget host;
            host.resize(500, 300);
            // The prompt pairs the event with the value it would be switched to, here on. No
            // answer handler is given, as the box is only drawn and closed.
            QMessageBox *box = showAutoRecordScopeDialog(&host, AutoRecordScopePrompt{weekly, true}, {});
            box->adjustSize();
            renderWidget(*box, QStringLiteral("calendar-scope-dialog") + suffix);
            box->close();
            auto detail = makeDetail(upcoming);
            // The sheet opens without blocking, so the next line can find it by its object name
            // among the detail's children.
            detail->showDescriptionSheet(upcoming);
            auto *sheet = detail->findChild<QDialog *>(QStringLiteral("calendarDescriptionSheet"));
            ASSERT_TRUE(sheet);
            sheet->adjustSize();
            renderWidget(*sheet, QStringLiteral("calendar-description-sheet") + suffix);
            sheet->close();
            // The menu is opened without running a loop of its own; otherwise the test would stand
            // here until someone chose an entry. It is closed again below so that it does not stay
            // open over the next round.
            detail->openTemplatePicker(upcoming, detail.get());
            auto *picker = detail->findChild<QMenu *>(QStringLiteral("calendarTemplatePicker"));
            ASSERT_TRUE(picker);
            renderWidget(*picker, QStringLiteral("calendar-template-picker") + suffix);
            picker->close();
        }
    }
}

// The full description opens as a card of its own: a caption over the event's title, a close
// button, and the description as the section shows it, its markup stripped and its links live.
// A row's hover look eases in and out over 0.12 s, and its buttons fade with it; under reduced
// motion the look is there at once.
TEST_F(CalendarScreensTest, AnAgendaRowsHoverEasesInAndOut)
{
    // Takes pictures of one row at chosen moments of the animation and compares them pixel by
    // pixel. As the scheduler alone moves the animation, nothing changes between two pictures
    // except by the steps taken here.
    auto list = makeList();
    list->rebuild();
    const QList<EventRowView *> rows = liveEventRows(*list);
    ASSERT_FALSE(rows.isEmpty());
    EventRowView *row = rows.last();
    // One frame more than the duration makes sure the final tick has come. With 0.12 s the steps
    // are 0.06 s and then 0.06 s plus a sixtieth; stopping at exactly the end could leave the last
    // tick out through rounding.
    constexpr double frame = 1.0 / 60;
    const double d = EventRowView::hoverDuration;
    const auto picture = [&] { return row->grab().toImage(); };
    const QImage resting = picture();
    row->setHovered(true);
    scheduler.advance(d / 2);
    const QImage halfway = picture();
    scheduler.advance(d / 2 + frame);
    const QImage hovered = picture();
    // Halfway must differ from both ends. Comparing with just one of them would let pass an
    // animation that jumps straight to its end or one that does not start.
    EXPECT_NE(halfway, resting) << "the hover look did not start";
    EXPECT_NE(halfway, hovered) << "the hover look came at once";
    row->setHovered(false);
    scheduler.advance(d / 2);
    EXPECT_NE(picture(), resting) << "the hover look left at once";
    scheduler.advance(d / 2 + frame);
    // The row must return to exactly the resting picture, so nothing of the hover look, such as a
    // faint button, may be left over.
    EXPECT_EQ(picture(), resting);
    // From here the scheduler is not advanced any more: the hover look must equal the finished one
    // straight after setHovered().
    appearance.setReducedMotion(true);
    row->setHovered(true);
    EXPECT_EQ(picture(), hovered) << "reduced motion shows the hover look at once";
}

// Follows a description written in HTML to what a reader sees: the stripped text, the link that is
// left in it, the caption and title above, and the button that closes the sheet.
TEST_F(CalendarScreensTest, TheDescriptionSheetShowsTheStrippedTextWithItsLinks)
{
    // The copy keeps the identifier of the scheduled event, so the detail finds it, while the
    // sheet gets the copy itself and with it the changed notes.
    HelperCalendarEvent event = upcoming;
    // The markup covers four cases: entities become characters, the end of the paragraph and the
    // line break together leave one blank line, and the anchor is reduced to its visible address.
    // The result is "Plan & dates", an empty line, then "See" and the address.
    event.notes = QStringLiteral("<p>Plan&nbsp;&amp; dates</p><br>See <a href=\"https://docs.example.com/plan\">"
                                 "https://docs.example.com/plan</a>");
    auto detail = makeDetail(event);
    detail->showDescriptionSheet(event);
    auto *sheet = detail->findChild<QDialog *>(QStringLiteral("calendarDescriptionSheet"));
    ASSERT_TRUE(sheet);
    sheet->adjustSize();
    QCoreApplication::processEvents();
    auto *body = sheet->findChild<LinkifiedTextView *>(QStringLiteral("calendarDescriptionSheetText"));
    ASSERT_TRUE(body) << "the sheet shows the description through the linked text view";
    const QString shown = body->findChild<NoteRenderer::NoteTextView *>(QStringLiteral("linkifiedTextBody"))
                                  ->document()
                                  ->toPlainText();
    EXPECT_EQ(shown, QStringLiteral("Plan & dates\n\nSee https://docs.example.com/plan")) << shown.toStdString();
    // Walks through the text block by block and fragment by fragment. A fragment is a stretch with
    // one character format, so a single evenly formatted link counts once; 0 would mean that
    // stripping the markup lost the link.
    int anchors = 0;
    for (QTextBlock block
         = body->findChild<NoteRenderer::NoteTextView *>(QStringLiteral("linkifiedTextBody"))->document()->begin();
         block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            anchors += it.fragment().charFormat().isAnchor() ? 1 : 0;
    EXPECT_EQ(anchors, 1) << "the address is a link";
    auto *caption = sheet->findChild<QLabel *>(QStringLiteral("calendarDescriptionCaption"));
    ASSERT_TRUE(caption);
    // Compares the caption with its own upper case, so the check does not depend on the wording.
    // An empty text would pass that too, hence the next line.
    EXPECT_EQ(caption->text(), caption->text().toUpper());
    EXPECT_FALSE(caption->text().isEmpty());
    auto *title = sheet->findChild<QLabel *>(QStringLiteral("calendarDescriptionTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), event.title);
    EXPECT_EQ(sheet->width(), 560);
    renderWidget(*sheet, QStringLiteral("calendar-description-sheet-html"));
    auto *close = sheet->findChild<QToolButton *>(QStringLiteral("calendarDescriptionClose"));
    ASSERT_TRUE(close);
    EXPECT_EQ(close->size(), QSize(24, 24));
    // Closing may hide the sheet or delete it. The guarded pointer turns null in the second case,
    // so the wait can ask about the sheet without touching a deleted object.
    QPointer<QDialog> open(sheet);
    close->click();
    ASSERT_TRUE(waitUntil([&] { return !open || !open->isVisible(); })) << "the close button closes the sheet";
}

// The series card: when the series meets in its header, the last meeting's recap opening the card,
// then one row per earlier meeting (its day, the recording's summary or the meeting's title, the
// length and action count, or the time range, and a chevron); with no earlier meeting, a line
// saying the event repeats.
TEST_F(CalendarScreensTest, TheSeriesCardOpensWithTheRecapAndListsEachEarlierMeeting)
{
    // Two earlier meetings are copied from weekly, 7 and 14 days before it, with identifiers of
    // their own and the shared recurring identifier. The newer one gets a recording and the older
    // none, so the card has to show both kinds of row.
    HelperCalendarEvent lastWeek = weekly;
    lastWeek.eventIdentifier = QStringLiteral("weekly_0");
    lastWeek.start = weekly.start.addDays(-7);
    lastWeek.end = weekly.end.addDays(-7);
    HelperCalendarEvent twoWeeks = weekly;
    twoWeeks.eventIdentifier = QStringLiteral("weekly_m1");
    twoWeeks.start = weekly.start.addDays(-14);
    twoWeeks.end = weekly.end.addDays(-14);
    // Starts one minute into last week's meeting. The entry carries no event identifier, so its
    // time is what ties it to that meeting.
    Authorized::RecordingPreview recorded = recording("w1", lastWeek.start.addSecs(60), "Weekly 1:1 notes");
    // The spaces and the line break around the sentence are deliberate: the row is expected to
    // show it trimmed.
    recorded.preview = QStringLiteral("  Agreed on the launch date.\n");
    recorded.tasks = 3;
    recorded.duration = 1740;

    // Made before the past events are handed over, so the series has no earlier meeting to list
    // and the card shows its empty form.
    auto empty = makeDetail(weekly);
    auto *emptySeries = empty->findChild<QWidget *>(QStringLiteral("event_series"));
    ASSERT_TRUE(emptySeries) << "a recurring event has its series section";
    ASSERT_TRUE(emptySeries->findChild<QWidget *>(QStringLiteral("calendarSeriesEmpty")));
    EXPECT_TRUE(emptySeries->findChild<QLabel *>(QStringLiteral("calendarSeriesCadence")))
            << "the cadence is in the header also when no meeting is listed";
    QStringList emptyTexts;
    for (QLabel *label : emptySeries->findChildren<QLabel *>())
        emptyTexts << label->text();
    EXPECT_TRUE(emptyTexts.contains(text(QStringLiteral("calendar.event.series.recurring"))))
            << emptyTexts.join(u'|').toStdString();
    // text() of a key without a translation would give back something no better than the key, and
    // the check above would then compare two bare keys. This line makes sure that real wording
    // exists.
    EXPECT_NE(text(QStringLiteral("calendar.event.series.recurring")),
              QStringLiteral("calendar.event.series.recurring"));
    EXPECT_FALSE(emptySeries->findChild<QLabel *>(QStringLiteral("calendarSeriesCount")));
    renderWidget(*emptySeries, QStringLiteral("calendar-series-empty"));

    // The series' recordings are asked for once the meeting has begun; the earlier meetings are
    // the calendar's past events.
    clock.setNow(weekly.start.addSecs(120));
    // Handed over oldest first, while the rows are expected newest first, so the card cannot pass
    // by keeping the order it was given.
    schedule->groupPastEvents({twoWeeks, lastWeek});
    // The recording is served under weekly's identifier, though it belongs to last week's meeting.
    // The helper waits for the recap, which appears only when the card has matched the two.
    auto detail
            = makeDetail(weekly, QList<Authorized::RecordingPreview>{recorded}, QStringLiteral("calendarLastMeeting"));
    auto *series = detail->findChild<QWidget *>(QStringLiteral("event_series"));
    ASSERT_TRUE(series);
    auto *cadence = series->findChild<QLabel *>(QStringLiteral("calendarSeriesCadence"));
    ASSERT_TRUE(cadence);
    EXPECT_EQ(cadence->text(), seriesCadenceText(weekly));
    ASSERT_TRUE(series->findChild<QLabel *>(QStringLiteral("calendarSeriesCount")));
    EXPECT_EQ(series->findChild<QLabel *>(QStringLiteral("calendarSeriesCount"))->text(),
              text(QStringLiteral("calendar.event.series.past_count"), {QStringLiteral("2")}));
    auto *recap = series->findChild<QWidget *>(QStringLiteral("calendarLastMeeting"));
    const QList<QPushButton *> rows = series->findChildren<QPushButton *>(QStringLiteral("calendarSeriesRow"));
    ASSERT_TRUE(recap) << "the newest meeting was recorded: its recap shows";
    ASSERT_EQ(rows.size(), 2);
    // The recap and the rows may sit in different parents, so both are mapped into the card before
    // their heights are compared; plain y() values would not be comparable.
    EXPECT_LT(recap->mapTo(series, QPoint(0, 0)).y(), rows.first()->mapTo(series, QPoint(0, 0)).y())
            << "the recap opens the card";

    // What one row is expected to show. The order of the cases below is the order of the rows, and
    // the assertion that there are two rows keeps the index into the array in range.
    struct Case
    {
        HelperCalendarEvent occurrence;
        QString title;
        QString details;
        QString recordingId;
    };
    // The recorded meeting shows its summary, its length with the number of actions and the
    // recording's id. The other falls back to the series title and its time range, and has no id.
    const Case cases[] = {
            {lastWeek, QStringLiteral("Agreed on the launch date."),
             QStringLiteral("29:00 \u00b7 ")
                     + text(QStringLiteral("calendar.event.recording.actions"), {QStringLiteral("3")}),
             QStringLiteral("w1")},
            {twoWeeks, weekly.title, detailTimeText(twoWeeks), QString()},
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.title.toStdString());
        QPushButton *row = rows.at(i);
        EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("calendarSeriesRowDate"))->text(),
                  DateFormatter::dateMonth().string(c.occurrence.start));
        // The line above compares the label with the formatter; this one checks the formatter
        // itself against the locale that the fixture has set. Together they catch a wrong order of
        // day and month even if the label and the formatter agree.
        EXPECT_EQ(DateFormatter::dateMonth().string(c.occurrence.start),
                  QLocale().toString(c.occurrence.start.toLocalTime().date(), QStringLiteral("MMM d")))
                << "the day and month in the order of the locale (here en_US)";
        EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("calendarSeriesRowTitle"))->toolTip(), c.title.trimmed());
        EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("calendarSeriesRowDetails"))->text(), c.details);
        // Symbols are labels without text that name their picture in a property, so the chevron is
        // looked for there.
        bool chevron = false;
        for (QLabel *label : row->findChildren<QLabel *>())
            chevron = chevron || label->property("symbol").toString() == u"chevron.right";
        EXPECT_TRUE(chevron) << "every row ends in a chevron";
        // For the meeting without a recording an empty id is expected. That also matches a row
        // that lacks the property, since an invalid variant reads as an empty string.
        EXPECT_EQ(row->property("recordingId").toString(), c.recordingId);
    }
    renderWidget(*series, QStringLiteral("calendar-series-card"));
    // A click on the recorded row opens its recording; on the other, that meeting's detail.
    rows.at(0)->click();
    // The click on the recorded row selects the recording; the next one selects the other meeting
    // by its occurrence identifier, which is what the router holds for calendar events.
    EXPECT_EQ(router.selectedRecordingId(), std::optional<QString>(QStringLiteral("w1")));
    rows.at(1)->click();
    EXPECT_EQ(router.selectedCalendarEventId(), std::optional<QString>(twoWeeks.occurrenceIdentifier()));
    // Past events that come back empty (a calendar read that found none) leave the list as it was.
    schedule->groupPastEvents({});
    // The check below is that nothing changes, so there is no event to wait for. A few turns of
    // the loop give a queued rebuild the chance to run and do its damage first.
    for (int turn = 0; turn < 4; ++turn)
        QCoreApplication::processEvents();
    auto *after = detail->findChild<QWidget *>(QStringLiteral("event_series"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->findChildren<QPushButton *>(QStringLiteral("calendarSeriesRow")).size(), 2)
            << "an empty list of past events emptied the series card";
    schedule->groupPastEvents({twoWeeks, lastWeek});

    // The rows are buttons: their texts still read in their own colours in either look, as the
    // recap's and the header's do.
    for (const bool dark : {false, true}) {
        // Measures the colour each text is really drawn in. A button can impose its own text
        // colour on the labels inside it, which reading a label's properties would not reveal.
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        auto shown = makeDetail(weekly, QList<Authorized::RecordingPreview>{recorded},
                                QStringLiteral("calendarLastMeeting"));
        auto *card = shown->findChild<QWidget *>(QStringLiteral("event_series"));
        ASSERT_TRUE(card);
        const QImage image
                = renderWidget(*card, QStringLiteral("calendar-series-card-") + QLatin1String(dark ? "dark" : "light"));
        // The object name of each label with the palette colour it should be drawn in: the title
        // in the normal text colour, the date and the details in the fainter one.
        const std::pair<const char *, ColorToken> inks[] = {{"calendarSeriesRowDate", ColorToken::textTertiary},
                                                            {"calendarSeriesRowTitle", ColorToken::text},
                                                            {"calendarSeriesRowDetails", ColorToken::textTertiary}};
        for (QPushButton *row : card->findChildren<QPushButton *>(QStringLiteral("calendarSeriesRow")))
            for (const auto &[name, token] : inks) {
                auto *label = row->findChild<QLabel *>(QLatin1String(name));
                ASSERT_TRUE(label) << name;
                // The picture is of the card, so the label's rectangle has to be mapped into the
                // card's coordinates first.
                const QRect area(label->mapTo(card, QPoint(0, 0)), label->size());
                // Most pixels of a text label are background, so the commonest colour in its
                // rectangle is taken as what lies behind the text.
                const QColor behind = commonestColor(image, area);
                // Starts as the background and moves to whichever pixel contrasts more with it, so
                // it ends at the core of the strokes and not at their blended edges. If no text is
                // drawn it stays the background, and the comparison below fails as it should.
                QColor drawn = behind;
                for (int y = area.top(); y <= area.bottom(); ++y)
                    for (int x = area.left(); x <= area.right(); ++x)
                        if (const QColor pixel = image.pixelColor(x, y);
                            contrastRatio(pixel, behind) > contrastRatio(drawn, behind))
                            drawn = pixel;
                const QColor wanted = paletteColor(token);
                // The largest difference among the three channels. With a wanted red of 120, drawn
                // values from 104 to 136 pass; the allowance is 16 of 255 in a channel.
                const int off
                        = std::max({std::abs(drawn.red() - wanted.red()), std::abs(drawn.green() - wanted.green()),
                                    std::abs(drawn.blue() - wanted.blue())});
                EXPECT_LE(off, 16) << name << ": drawn " << drawn.name().toStdString() << ", its colour "
                                   << wanted.name().toStdString();
            }
    }
    setDark(false);
}

// The event's recording card: its state, length and counts in the header, the summary's opening
// as its body (a hint where there is none and the recording is not ready), and under a line one
// row per further part with its own length, counts, state and a chevron.
TEST_F(CalendarScreensTest, TheRecordingCardCountsTopicsAndActionsAndListsItsParts)
{
    using Status = Authorized::MurvaneRecording::StageStatus;
    // Two recordings of one event in different states. The first is complete with 4 topics and 2
    // actions and fills the card. The second has no summary text and is still being worked on, so
    // its row must fall back to its title and tell its state.
    Authorized::RecordingPreview first = recording("r1", live.start, "Stand-up");
    first.topics = 4;
    first.tasks = 2;
    Authorized::RecordingPreview second = recording("r2", live.start.addSecs(60), "Part two");
    second.preview.reset();
    second.topics = 1;
    second.progress.summary.status = Status::inFlight;
    auto detail = makeDetail(live, QList<Authorized::RecordingPreview>{first, second});
    auto *card = detail->findChild<QWidget *>(QStringLiteral("calendarRecordingsBox"));
    ASSERT_TRUE(card);
    QStringList counts;
    // The part rows inside the card use the same object name for their counts, and findChildren()
    // searches the whole tree. Keeping only labels whose parent is the card leaves the header's
    // own.
    for (QLabel *label : card->findChildren<QLabel *>(QStringLiteral("calendarRecordingCount")))
        if (label->parentWidget() == card)
            counts << label->text();
    EXPECT_EQ(counts,
              (QStringList{text(QStringLiteral("calendar.event.recording.topics"), {QStringLiteral("4")}),
                           text(QStringLiteral("calendar.event.recording.actions"), {QStringLiteral("2")})}));
    auto *body = card->findChild<QLabel *>(QStringLiteral("calendarRecordingBody"));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->text(), *first.preview);
    // Looks at every label in the card, part rows included, so the first recording's title may not
    // turn up anywhere in it.
    for (QLabel *label : card->findChildren<QLabel *>())
        EXPECT_NE(label->text(), QStringLiteral("Stand-up")) << "the card's body is the summary, not the title";
    EXPECT_EQ(card->findChild<QPushButton *>(QStringLiteral("calendarOpenNote"))->text(),
              text(QStringLiteral("calendar.event.recording.open_note")));
    EXPECT_NE(text(QStringLiteral("calendar.event.recording.open_note")),
              QStringLiteral("calendar.event.recording.open_note"));
    // Two recordings give one part row, because the first is the card itself.
    const QList<QPushButton *> parts = card->findChildren<QPushButton *>(QStringLiteral("calendarRecordingPartRow"));
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts.first()->findChild<QLabel *>(QStringLiteral("calendarRecordingPartText"))->text(),
              QStringLiteral("Part two"))
            << "a part without a summary shows its title";
    ASSERT_TRUE(parts.first()->findChild<QLabel *>(QStringLiteral("calendarRecordingPartStatus")))
            << "a part still being analysed says so";
    EXPECT_EQ(parts.first()->findChild<QLabel *>(QStringLiteral("calendarRecordingPartStatus"))->text(),
              text(QStringLiteral("recordings.status.analysing")));
    ASSERT_TRUE(parts.first()->findChild<QLabel *>(QStringLiteral("calendarRecordingCount")));
    // Written out instead of looked up by key, to pin the singular form for a count of one.
    EXPECT_EQ(parts.first()->findChild<QLabel *>(QStringLiteral("calendarRecordingCount"))->text(),
              QStringLiteral("1 topic"));
    renderWidget(*card, QStringLiteral("calendar-recording-card"));
}

// The template row: the linked template's meeting type (its emoji on its colour, and its title)
// beside its name, a remove button and the change chip; unlinked, an add chip. The picker has a
// title and marks the linked template.
TEST_F(CalendarScreensTest, TheTemplateRowShowsTheLinkedTypeAndThePickerMarksIt)
{
    // Built without options and filled through restoreCached(), so the templates come from this
    // test alone and nothing has to be loaded.
    TemplatesViewModel templates(TemplatesViewModel::Options{});
    Authorized::Template oneOnOne;
    oneOnOne.id = QStringLiteral("t1");
    oneOnOne.name = QStringLiteral("One on one");
    oneOnOne.kind = Authorized::TemplateKind::one_to_one;
    // The link is stored under the key of the series, not under the identifier of this occurrence,
    // so the template holds for other meetings of the series as well.
    oneOnOne.eventIds = {seriesKey(weekly)};
    Authorized::Template plain;
    plain.id = QStringLiteral("t2");
    plain.name = QStringLiteral("Plain notes");
    // The unlinked template goes first. A picker that simply marked its first row would fail the
    // check below.
    templates.restoreCached({plain, oneOnOne});
    ASSERT_EQ(templates.templates().size(), 2);

    // The templates are declared before the views that point to them, so they are destroyed after
    // them.
    const auto detailFor = [&](const HelperCalendarEvent &event) { return makeTemplatedDetail(event, templates); };
    auto linked = detailFor(weekly);
    auto *row = linked->findChild<QWidget *>(QStringLiteral("event_template"));
    ASSERT_TRUE(row);
    auto *emoji = row->findChild<QLabel *>(QStringLiteral("calendarTemplateEmoji"));
    ASSERT_TRUE(emoji) << "the linked row shows the meeting type's emoji";
    EXPECT_EQ(emoji->text(), TemplateKindDisplay::emoji(Authorized::TemplateKind::one_to_one));
    ASSERT_TRUE(row->findChild<QLabel *>(QStringLiteral("calendarTemplateKind")));
    EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("calendarTemplateKind"))->text(),
              TemplateKindDisplay::title(Authorized::TemplateKind::one_to_one));
    auto *remove = row->findChild<QAbstractButton *>(QStringLiteral("calendarTemplateRemove"));
    ASSERT_TRUE(remove);
    EXPECT_TRUE(remove->text().isEmpty()) << "remove is a symbol with a tooltip";
    EXPECT_EQ(remove->toolTip(), text(QStringLiteral("template.detail.remove_template")));
    auto *change = row->findChild<QPushButton *>(QStringLiteral("calendarTemplateChange"));
    ASSERT_TRUE(change);
    EXPECT_EQ(change->text(), text(QStringLiteral("template.detail.change")));
    renderWidget(*row, QStringLiteral("calendar-template-row-linked"));

    linked->openTemplatePicker(weekly, change);
    auto *picker = linked->findChild<QMenu *>(QStringLiteral("calendarTemplatePicker"));
    ASSERT_TRUE(picker);
    const QList<QAction *> actions = picker->actions();
    // At least four: the title, the two templates and something besides.
    ASSERT_GE(actions.size(), 4);
    EXPECT_EQ(actions.first()->text(), text(QStringLiteral("template.detail.select_template")))
            << "the picker has a title";
    EXPECT_NE(text(QStringLiteral("template.detail.select_template")),
              QStringLiteral("template.detail.select_template"));
    // The actions carry the template's name as their text even where a widget draws the row, so
    // the marked ones can be compared by name.
    QStringList marked;
    for (QAction *action : actions)
        if (action->isChecked())
            marked << action->text();
    EXPECT_EQ(marked, QStringList{QStringLiteral("One on one")}) << "only the linked template is marked";
    int rows = 0;
    for (QAction *action : actions) {
        // The template rows are widget actions, while the title and the other entries are plain
        // ones; the failed cast sorts those out.
        auto *widgetAction = qobject_cast<QWidgetAction *>(action);
        if (!widgetAction)
            continue;
        ++rows;
        QWidget *rowWidget = widgetAction->defaultWidget();
        ASSERT_TRUE(rowWidget);
        EXPECT_TRUE(rowWidget->findChild<QLabel *>(QStringLiteral("calendarTemplateEmoji")))
                << "each template shows its meeting type";
        // Compares presence with state, so it fails both when the linked template lacks its check
        // and when another template has one.
        EXPECT_EQ(rowWidget->findChild<QLabel *>(QStringLiteral("calendarTemplatePickerCheck")) != nullptr,
                  action->isChecked())
                << "the check stands at the linked template's row only";
    }
    EXPECT_EQ(rows, 2);
    renderWidget(*picker, QStringLiteral("calendar-template-picker-linked"));
    picker->close();

    // No template lists the key of this event, so its row offers to add one.
    auto unlinked = detailFor(upcoming);
    auto *add = unlinked->findChild<QPushButton *>(QStringLiteral("calendarTemplateAdd"));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->text(), text(QStringLiteral("template.detail.add_template")));
    EXPECT_FALSE(add->icon().isNull()) << "the add chip leads with a plus";
    renderWidget(*unlinked->findChild<QWidget *>(QStringLiteral("event_template")),
                 QStringLiteral("calendar-template-row-unlinked"));
}

// The rail's preview of the meeting's prep note shows its checklist as boxes, as a person reads
// it, not the note's markers ("- [ ]", "**", a link's address).
TEST_F(CalendarScreensTest, TheRailPreviewShowsPrepChecklistsAsBoxes)
{
    // Both steps are needed for the rail to stand beside the list: the timeline mode and a window
    // wide enough. The preview is that of the meeting under way, whose prep note the fixture fills
    // with markers.
    router.setViewMode(NotesViewMode::timeline);
    auto withRail = makeList(1180);
    ASSERT_TRUE(sideRail(*withRail));
    auto *preview = sideRail(*withRail)->findChild<QLabel *>(QStringLiteral("calendarRailPrepPreview"));
    ASSERT_TRUE(preview) << "no prep preview for the meeting that runs now";
    renderWidget(*withRail, QStringLiteral("calendar-agenda-rail-prep-checklist"));
    // The whole text is compared, so the bold marks, the link's address and the list dashes must
    // all be gone. The first item is open and the second ticked, which shows in the two different
    // box characters.
    EXPECT_EQ(preview->text(), QStringLiteral("\u2610 Blockers from Friday\n\u2611 Demo the import"));
    // Plain text keeps the label from taking characters of the note for markup of its own.
    EXPECT_EQ(preview->textFormat(), Qt::PlainText);
    router.setViewMode(NotesViewMode::list);
}

// The rail's next-event section goes back up to the top edge fading, the sections below rising
// with it, when no meeting is near any more, and comes down again when one is, on the stack's
// spring (0.42 s, 0.82); under reduced motion it comes and goes at once.
TEST_F(CalendarScreensTest, TheRailsNextEventSectionComesAndGoesOnItsSpring)
{
    // Follows the section through leaving, a rebuild on the way, gone, coming back and reduced
    // motion. The clock decides at a rebuild whether a meeting is near, and the scheduler moves
    // the animation, so the two can be checked apart.
    router.setViewMode(NotesViewMode::timeline);
    const auto back = qScopeGuard([&] { router.setViewMode(NotesViewMode::list); });
    auto list = makeList(1180);
    CalendarRail *rail = sideRail(*list);
    ASSERT_TRUE(rail);
    // Looked up anew at each use and not kept, because the rail is rebuilt several times during
    // this test.
    const auto slot = [&] { return rail->findChild<Motion::TopEdgeSlot *>(QStringLiteral("calendarRailNextSlot")); };
    // The share of the section that shows: the height of the slot over the full height of what it
    // holds, so 30 of 120 pixels is 0.25. A missing or hidden slot counts as 0.
    const auto presence = [&] {
        Motion::TopEdgeSlot *place = slot();
        return place && place->isVisible() ? double(place->height()) / place->content()->height() : 0.0;
    };
    // Delivers pending layout requests first, so positions are up to date after an animation step.
    // Then it takes the topmost visible direct child that is neither the slot nor a dividing line,
    // or -1 when there is none.
    const auto readinessTop = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget *content = rail->widget();
        QWidget *readiness = nullptr;
        for (QWidget *child : content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child != slot() && child->isVisible() && child->objectName() != u"calendarRailRule"
                && (!readiness || child->y() < readiness->y()))
                readiness = child;
        return readiness ? readiness->y() : -1;
    };
    ASSERT_EQ(presence(), 1.0) << "the meeting under way should be in the rail";
    const int belowTheCard = readinessTop();
    const QDateTime now = clock.now();
    // The time the spring needs to come to rest. The waits below add a tenth of a second to be
    // past it.
    const double settle = CalendarRail::stackSpring.settlingTime();
    // Every meeting within the hour over: the section leaves.
    clock.setNow(now.addSecs(200 * 60));
    // 200 minutes on, the stand-up (over in 20 minutes) and the meeting after it (over in 90) are
    // both past, and the next one is tomorrow. Moving the clock alone changes nothing on screen;
    // the rebuild reads it.
    rail->rebuild();
    // Right after the rebuild the section must still be whole: the way out starts from where it
    // stands.
    EXPECT_EQ(presence(), 1.0) << "the section went at once";
    scheduler.advance(0.08);
    EXPECT_GT(presence(), 0.05) << "the section should be part-way out";
    EXPECT_LT(presence(), 0.95) << "the section should be part-way out";
    EXPECT_LT(readinessTop(), belowTheCard) << "the sections below do not rise with it";
    renderWidget(*rail, QStringLiteral("calendar-rail-next-leaving"));
    // A rebuild on the way (the minute's tick) goes on from where it was.
    const double partWay = presence();
    // Rebuilding while the section moves must neither restart the movement nor finish it. The
    // small allowance covers rounding to whole pixels.
    rail->rebuild();
    EXPECT_NEAR(presence(), partWay, 0.02) << "a rebuild put the leaving section back";
    scheduler.advance(settle + 0.1);
    EXPECT_EQ(presence(), 0.0) << "the section stays after its way out";
    const int withoutTheCard = readinessTop();
    EXPECT_LT(withoutTheCard, belowTheCard);
    // Back to the meeting under way: it comes down again.
    clock.setNow(now);
    // The clock is set back to the saved moment, so the same meeting is under way again and the
    // end position can be compared with the first one exactly.
    rail->rebuild();
    EXPECT_EQ(presence(), 0.0) << "the section came at once";
    scheduler.advance(0.08);
    EXPECT_GT(presence(), 0.05) << "the section should be part-way in";
    EXPECT_LT(presence(), 0.95) << "the section should be part-way in";
    scheduler.advance(settle + 0.1);
    EXPECT_EQ(presence(), 1.0);
    EXPECT_EQ(readinessTop(), belowTheCard);

    // Set after the animated rounds. The following checks come straight after a rebuild with no
    // scheduler step between, so a section that still moved would be caught at its starting value.
    WindowAdditions::setReducedMotionProvider([] { return true; });
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    clock.setNow(now.addSecs(200 * 60));
    rail->rebuild();
    EXPECT_EQ(presence(), 0.0) << "reduced motion takes the section away at once";
    clock.setNow(now);
    rail->rebuild();
    EXPECT_EQ(presence(), 1.0) << "reduced motion brings the section at once";
}

// The event's prep note in its detail is rich text: a checklist item is a box before its words,
// never the note's "- [ ]", and the note read back from the editor is the markdown it came as.
// A host's auto-record toggle whose series answer must come from the desktop's files (a changed
// file of 200 MB): the files are read off the main thread, which keeps turning, nothing changes
// until the answer comes, and then the single event is switched and the occurrence of a series
// gets the scope question, each with the value that was the opposite at the press.
void expectTheSeriesQuestionOffTheMainThread(CalendarScheduleViewModel &schedule, QWidget &list,
                                             const std::function<void(const HelperCalendarEvent &)> &toggle,
                                             const HelperCalendarEvent &single)
{
    // A second event besides the one passed in, two hours ahead of the shared clock and tied to a
    // series by its recurring identifier. It is not in the schedule, which the toggle does not
    // need.
    HelperCalendarEvent occurrence
            = calendarTestEvent(QStringLiteral("backend-1"), Clock::shared().now().addSecs(7200));
    occurrence.recurringEventIdentifier = QStringLiteral("standup");
    // A closed box may stay a child of the list until its deletion is delivered, so only a visible
    // one counts as asked.
    const auto dialog = [&list] {
        auto *box = list.findChild<QMessageBox *>(QStringLiteral("autoRecordScopeDialog"));
        return box && box->isVisible() ? box : nullptr;
    };
    for (const auto &[asked, isSeries] : {std::pair{single, false}, std::pair{occurrence, true}}) {
        // Named apart from the binding: the waits' lambdas below capture them.
        const HelperCalendarEvent &event = asked;
        const bool recurring = isSeries;
        SCOPED_TRACE(event.eventIdentifier.toStdString());
        // A new store per round, whose reads are held until open() is called. It counts the reads
        // that are waiting and those made on the main thread, which lets the test stop in the
        // middle of a read.
        auto store = std::make_shared<GatedCalendarStore>();
        CalendarService desktop(CalendarService::Options{.localStore = store});
        CalendarService *shared = CalendarService::existingShared();
        // The toggles under test take their series answer from the shared service, so this one,
        // backed by the held store, is put in its place for the round.
        CalendarService::setShared(&desktop);
        // Let through at the end whatever happened, or the queue's thread would wait for ever.
        const auto restore = qScopeGuard([&] {
            // Opened before the former service is put back, so no read is still held when this
            // round's service goes. The guard is declared after that service and therefore runs
            // before its destruction.
            store->open();
            CalendarService::setShared(shared);
        });
        // Noted before the press, because both outcomes are measured against it: the single event
        // must end on the opposite value, and the question must offer that opposite.
        const bool wasOn = schedule.isAutoRecordEnabled(event);
        toggle(event);
        // Checked straight after the call, with no turn of the event loop between. A read on the
        // main thread would have been made inside toggle().
        ASSERT_EQ(store->mainThreadReads, 0) << "the click read the files on the main thread";
        // From here the read stands still on its own thread, and the checks below look at the
        // state in which the answer is outstanding.
        ASSERT_TRUE(waitUntil([&] { return store->waiting > 0; })) << "the files were never read";
        bool turned = false;
        // A timer of zero fires as soon as the event loop turns, so it shows that the main thread
        // is free while the read is held.
        QTimer::singleShot(0, [&] { turned = true; });
        EXPECT_TRUE(waitUntil([&] { return turned; })) << "the main thread is held by the read";
        EXPECT_FALSE(dialog()) << "asked before the files answered";
        // The value must not change early, not even for a moment on the screen, because the answer
        // may turn out to be that of a series.
        EXPECT_EQ(schedule.isAutoRecordEnabled(event), wasOn) << "switched before the files answered";
        store->open();
        if (recurring) {
            ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; })) << "no scope question once the files answered";
            // The title is compared with that of a prompt built for the opposite value, so a box
            // asking in the wrong direction fails.
            EXPECT_EQ(dialog()->text(), (AutoRecordScopePrompt{event, !wasOn}.title()));
            EXPECT_EQ(schedule.isAutoRecordEnabled(event), wasOn) << "a series is switched only once the user chose";
            dialog()->close();
            // Without delivering the deletion the closed box would remain findable in the list for
            // whatever follows.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            EXPECT_TRUE(waitUntil([&] { return schedule.isAutoRecordEnabled(event) != wasOn; }))
                    << "the single event was not switched once the files answered";
            EXPECT_FALSE(dialog()) << "a single event got the scope question";
        }
        EXPECT_EQ(store->mainThreadReads, 0);
    }
}

// The list is built directly and not with makeList(), whose recurring callback answers at once.
// Without that callback the list has to ask the shared calendar service, which is the path under
// test.
TEST_F(CalendarScreensTest, TheAgendasAutoRecordToggleAsksTheFilesOffTheMainThread)
{
    CalendarEventListView list({.viewModel = schedule.get(), .router = &router, .windowWidth = [] { return 900; }});
    list.resize(900, 700);
    list.show();
    expectTheSeriesQuestionOffTheMainThread(
            *schedule, list, [&](const HelperCalendarEvent &event) { list.toggleAutoRecord(event); }, upcoming);
}

// The same sequence through the rail's toggle. The box is still looked for under the list, since
// the rail is part of it. The guard for the view mode is declared first and so runs last, when the
// list is already gone.
TEST_F(CalendarScreensTest, TheRailsAutoRecordToggleAsksTheFilesOffTheMainThread)
{
    router.setViewMode(NotesViewMode::timeline);
    const auto back = qScopeGuard([&] { router.setViewMode(NotesViewMode::list); });
    CalendarEventListView list({.viewModel = schedule.get(), .router = &router, .windowWidth = [] { return 1180; }});
    list.resize(1180, 700);
    list.show();
    QCoreApplication::processEvents();
    CalendarRail *rail = sideRail(list);
    ASSERT_TRUE(rail);
    expectTheSeriesQuestionOffTheMainThread(
            *schedule, list, [&](const HelperCalendarEvent &event) { rail->toggleAutoRecord(event); }, upcoming);
}

// Checks the editor's document from two sides: what is shown has boxes and no markers, and what is
// read back is the stored note unchanged. If the second failed, merely opening an event could
// alter its note.
TEST_F(CalendarScreensTest, TheDetailShowsThePrepChecklistAsBoxes)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        auto detail = makeDetail(live);
        auto *section = detail->findChild<MeetingPrepNotesSection *>(QStringLiteral("calendarPrepEditor"));
        ASSERT_TRUE(section) << "no prep-notes editor in the detail";
        renderWidget(*detail, QStringLiteral("calendar-detail-prep-checklist") + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
        // Refers to the editor's own document, so it is valid as long as this round's detail
        // lives.
        const QTextDocument &document = *section->editor()->textView()->document();
        const QString shown = document.toPlainText();
        EXPECT_FALSE(shown.contains(QStringLiteral("[ ]")) || shown.contains(QStringLiteral("[x]")) || shown.contains(u'*'))
                << "markers shown: " << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("Blockers from Friday"))) << shown.toStdString();
        // The boxes are not letters but fragments with a format of their own, so they are counted
        // through the character format and not in the plain text.
        int boxes = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                boxes += NoteCheckboxCell::isCheckbox(it.fragment().charFormat()) ? 1 : 0;
        EXPECT_EQ(boxes, 2) << "a box for each checklist item";
        // The comparison covers the bold words, the link's address and both states of the items,
        // none of which can be seen in the plain text above.
        EXPECT_EQ(noteMarkdown(document), live.prepNote.value_or(QString()));
    }
}

// Clicks beside the controls and then inside the editor. The second half matters as much as the
// first: ending the editing on every click would satisfy the first alone.
TEST_F(CalendarScreensTest, AClickOnTheDetailsEmptySpaceEndsTheEditing)
{
    auto detail = makeDetail(upcoming);
    auto *section = detail->findChild<MeetingPrepNotesSection *>(QStringLiteral("calendarPrepEditor"));
    ASSERT_TRUE(section) << "no prep-notes editor in the detail";
    QWidget *editor = section->editor()->textView();
    detail->activateWindow();
    // Keyboard focus goes to widgets of the active window. Nothing activates windows offscreen by
    // itself, so it is set here and the focus then waited for.
    QApplication::setActiveWindow(detail.get());
    editor->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); })) << "the prep notes never took the focus";
    auto *scroll = detail->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // The header's left margin: the page itself, no part of it.
    QWidget *page = scroll->widget();
    // Near the page's top-left corner, inside its margin. childAt() gives null where no child
    // lies, and then the page itself takes the click.
    const QPoint empty(6, 6);
    QWidget *under = page->childAt(empty) ? page->childAt(empty) : page;
    // These two checks guard the test itself: a button or a widget that takes focus by a click
    // would also end the editing, and the result would say nothing about empty space.
    ASSERT_EQ(qobject_cast<QAbstractButton *>(under), nullptr) << "the point is not empty space";
    ASSERT_FALSE(under->focusPolicy() & Qt::ClickFocus) << "the point is not empty space";
    // The click goes directly to the widget found, so the point is translated from the page's
    // coordinates into that widget's.
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(page, empty));
    // The page's scroll area takes the focus of a click on empty space.
    EXPECT_FALSE(editor->hasFocus()) << "a click on empty space ends the prep-notes editing; the focus is on "
                                     << (QApplication::focusWidget()
                                                 ? QApplication::focusWidget()->metaObject()->className()
                                                 : "nothing");
    // A click on a control of the page keeps its own behaviour.
    editor->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
    // In a scrolling text view mouse events arrive at the viewport and not at the view itself, so
    // the click is sent there.
    auto *area = qobject_cast<QAbstractScrollArea *>(editor);
    QTest::mouseClick(area ? area->viewport() : editor, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(editor->hasFocus()) << "a click in the editor keeps it editing";
}

// The guided tour points at a section below the visible part of the column: the overlay asks for
// it, the detail scrolls it to the middle and clears the request, and the spotlight lands on it.
// The theme changes while the agenda and an event's detail are open, both ways: each is drawn as
// the same view built in the new theme (the day headers, sections, buttons and texts too).
TEST_F(CalendarScreensTest, AChangeOfThemeRedrawsTheAgendaAndTheDetailAsFreshOnes)
{
    // Compares a view that lived through the switch with one built after it. A colour that was
    // read once at creation and not again shows up as a difference between the two pictures.
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "to dark" : "to light");
        // The views are first built in the opposite look; only then does the switch below have
        // something to change.
        setDark(!dark);
        router.selectCalendarEvent(upcoming.occurrenceIdentifier());
        auto list = makeList();
        auto detail = makeDetail(upcoming);
        setDark(dark);
        // Gives the views a turn of the event loop to take up the new colours before they are
        // drawn.
        QCoreApplication::processEvents();
        const QString look = QLatin1String(dark ? "dark" : "light");
        const QImage switchedList = renderWidget(*list, QStringLiteral("calendar-list-switched-to-") + look);
        const QImage switchedDetail = renderWidget(*detail, QStringLiteral("calendar-detail-switched-to-") + look);
        auto freshList = makeList();
        auto freshDetail = makeDetail(upcoming);
        // Up to 0.2 % of the picture may differ. A header or a button left in the old colours
        // covers far more than that.
        EXPECT_LT(differingShare(switchedList, renderWidget(*freshList, QStringLiteral("calendar-list-fresh-") + look)), 0.002);
        EXPECT_LT(differingShare(switchedDetail, renderWidget(*freshDetail, QStringLiteral("calendar-detail-fresh-") + look)), 0.002);
    }
}

// Plays both ends of the tour's request: the manager asks for a section, the detail scrolls and
// clears the request, and the overlay then finds the section. The steps of the scheduler separate
// the scroll from the moment of the answer.
TEST_F(CalendarScreensTest, DetailScrollsTheTourStepsSectionIntoView)
{
    // The detail listens to the current manager, so this test's own is made current before the
    // detail is built, and the former one is put back at the end.
    WalkthroughManager manager;
    WalkthroughManager *before = WalkthroughManager::current();
    WalkthroughManager::setCurrent(&manager);
    const auto restore = qScopeGuard([before] { WalkthroughManager::setCurrent(before); });
    auto detail = makeDetail(upcoming);
    // Low enough that the location lies below the visible part. The assertion further down
    // confirms it, since otherwise there would be nothing to scroll.
    detail->resize(900, 320);
    QCoreApplication::processEvents();
    // Searched among direct children only, so that a scrolling text view deeper in the page is not
    // taken for the page's own scroll area.
    auto *area = detail->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    auto *location = detail->findChild<QWidget *>(QStringLiteral("event_location"));
    ASSERT_TRUE(area && location);
    // Whole and not just in part: the section's rectangle, mapped into the viewport, must lie
    // entirely within it.
    const auto inView = [&] {
        const QRect shown(location->mapTo(area->viewport(), QPoint(0, 0)), location->size());
        return area->viewport()->rect().contains(shown);
    };
    ASSERT_FALSE(inView()) << "the location starts below the visible part";

    const TextIconContent content{QStringLiteral("Where"), QStringLiteral("The room"), QString()};
    // A tour with this single step, so the first request it makes is for the location.
    // evaluateTriggers() below is what starts it.
    manager.configure({{WalkthroughBlockId::eventDetail,
                        {WalkthroughStep(WalkthroughAnchorId::eventLocation, content)},
                        WalkthroughTrigger::onFirstAuth()}});
    WalkthroughContainer container(detail.get(), manager);
    manager.evaluateTriggers();
    // The spotlight laid over the detail.
    const auto overlay = [&detail] { return detail->findChild<SpotlightOverlay *>(); };
    ASSERT_TRUE(overlay());
    // The scroll eases in and out over 0.3 s, then the request is answered.
    ASSERT_TRUE(waitUntil([&] { return manager.scrollToAnchorId().has_value(); })) << "the tour asks for the scroll";
    // The detail takes up the request in this turn of the loop. The scroll is under way from here,
    // but has not moved yet, as the scheduler has not been advanced.
    QCoreApplication::processEvents();
    QScrollBar *scrollBar = area->verticalScrollBar();
    EXPECT_EQ(scrollBar->value(), 0) << "the scroll starts where the column was";
    scheduler.advance(CalendarScreens::CalendarEventDetailView::tourScrollSeconds / 2);
    const int partWay = scrollBar->value();
    // Half the scroll and one frame, so the last tick is surely past. After this the column stands
    // at its goal while the request is still open.
    scheduler.advance(CalendarScreens::CalendarEventDetailView::tourScrollSeconds / 2 + 1.0 / 60);
    EXPECT_GT(partWay, 0) << "half way the column has moved";
    EXPECT_LT(partWay, scrollBar->value()) << "half way the column is not yet where it goes";
    ASSERT_TRUE(inView()) << "the section is scrolled into view";
    EXPECT_TRUE(manager.scrollToAnchorId().has_value()) << "the request is answered only a little after the scroll";
    // The time to the answer counts from the request, and the scroll's time has already gone by.
    // Advancing the difference brings the total to the answer's moment plus the one extra frame.
    scheduler.advance(CalendarScreens::CalendarEventDetailView::tourAnswerSeconds - CalendarScreens::CalendarEventDetailView::tourScrollSeconds);
    ASSERT_FALSE(manager.scrollToAnchorId()) << "the request is cleared once the scroll has run";
    const QRect shown(location->mapTo(area->viewport(), QPoint(0, 0)), location->size());
    QScrollBar *bar = area->verticalScrollBar();
    // The middle may be off by 2 pixels. A section near the end of the column cannot be brought to
    // the middle, so the scroll bar at its maximum is accepted as well.
    EXPECT_TRUE(std::abs(shown.center().y() - area->viewport()->height() / 2) <= 2 || bar->value() == bar->maximum())
            << "centred in the column, as far as the column scrolls";
    ASSERT_TRUE(waitUntil([&] { return overlay()->spotlight().has_value(); })) << "the spotlight finds the section";
    // The spotlight is given in the coordinates of the detail, over which the overlay lies, so the
    // section is mapped to the detail and not to the viewport as above.
    EXPECT_TRUE(
            overlay()->spotlight()->contains(QRectF(location->mapTo(detail.get(), QPoint(0, 0)), location->size())));

    // Under reduced motion the column is there at once.
    WindowAdditions::setReducedMotionProvider([] { return true; });
    const auto motion = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    // Back to the top, so the section is out of view again before the second request.
    bar->setValue(0);
    // Asks without the tour's help. One turn of the loop with no scheduler step must be enough to
    // bring the section into view.
    manager.setScrollToAnchorId(WalkthroughAnchorId::eventLocation);
    QCoreApplication::processEvents();
    EXPECT_TRUE(inView()) << "under reduced motion the section is in view at once";
    manager.dismissAll();
}

// Walks through the detail of the coming event and then opens a declined one, for which the action
// row must be missing and the not-found message present.
TEST_F(CalendarScreensTest, DetailShowsTheActionsOfEachStateAndAllAttendeesOnRequest)
{
    auto detail = makeDetail(upcoming);
    QCoreApplication::processEvents();
    QWidget *actions = test::liveChild<QWidget>(detail.get(), QStringLiteral("event_action_buttons"));
    ASSERT_TRUE(actions);
    EXPECT_TRUE(actions->findChild<QPushButton *>(QStringLiteral("calendarDetailJoin")));
    EXPECT_TRUE(actions->findChild<QPushButton *>(QStringLiteral("calendarDetailRecord")));
    EXPECT_TRUE(actions->findChild<QPushButton *>(QStringLiteral("calendarDetailOpenInCalendar")));
    // Ten of the fixture's twelve attendees; the button below names the full number and brings the
    // other two.
    EXPECT_EQ(detail->findChildren<QWidget *>(QStringLiteral("calendarAttendeeRow")).size(), 10);
    auto *showAll = detail->findChild<QPushButton *>(QStringLiteral("calendarAttendeesShowAll"));
    ASSERT_TRUE(showAll);
    EXPECT_TRUE(showAll->text().contains(QStringLiteral("12")));
    showAll->click();
    // The rows are rebuilt after the click, so the number is waited for and not read at once.
    ASSERT_TRUE(waitUntil([&] { return detail->findChildren<QWidget *>(QStringLiteral("calendarAttendeeRow")).size() == 12; }));
    EXPECT_EQ(detail->findChildren<QWidget *>(QStringLiteral("calendarAttendeeRow")).size(), 12);
    auto *openFull = detail->findChild<QPushButton *>(QStringLiteral("calendarDescriptionOpenFull"));
    ASSERT_TRUE(openFull);
    EXPECT_FALSE(openFull->icon().isNull()) << "the open-in-full button leads with its expand symbol";

    // The schedule drops declined invitations: their identifier finds nothing.
    auto declinedDetail = makeDetail(declined);
    QCoreApplication::processEvents();
    EXPECT_FALSE(test::liveChild<QWidget>(declinedDetail.get(), QStringLiteral("event_action_buttons")));
    EXPECT_TRUE(declinedDetail->findChild<QWidget *>(QStringLiteral("calendarEventNotFound")));
    // A calendar link that is not https is never handed to the desktop.
    HelperCalendarEvent hostile = upcoming;
    hostile.calendarURL = QUrl(QStringLiteral("file:///home/u/zoom.us/j/x.desktop"));
    EXPECT_FALSE(CalendarScreens::detailControls(hostile, EventPresentationState::upcoming, false).isEmpty());
}

// "Show all" on the attendees (twelve, ten shown) and on the recording's parts (five, three shown):
// the rows it adds fade in from nothing over 0.2 s while the rows shown before stay as they are;
// under reduced motion they are there at once.
TEST_F(CalendarScreensTest, TheRowsAShowAllAddsFadeIn)
{
    // One list that is cut at first: its button, the object name of its rows, the numbers before
    // and after the click, and whether the detail needs recordings to show it.
    struct Case
    {
        const char *name;
        QString button;
        QString row;
        int before;
        int after;
        bool withRecordings;
    };
    const QList<Case> cases{
            {"attendees", QStringLiteral("calendarAttendeesShowAll"), QStringLiteral("calendarAttendeeRow"), 10, 12, false},
            {"recording parts", QStringLiteral("calendarRecordingsShowAll"), QStringLiteral("calendarRecordingPartRow"), 3, 5,
             true},
    };
    // Six recordings, because the first one fills the card itself and leaves five parts, of which
    // three are shown at first.
    QList<Authorized::RecordingPreview> recordings;
    for (int i = 0; i < 6; ++i)
        recordings.append(recording(QStringLiteral("r%1").arg(i), live.start.addSecs(60 * i), QStringLiteral("Part")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The body runs twice, with a detail of its own in each round, so the second round starts
        // from the cut list again.
        withAndWithoutMotion([&](bool reduced) {
            auto detail = c.withRecordings ? makeDetail(live, recordings) : makeDetail(upcoming);
            const auto rows = [&] { return detail->findChildren<QWidget *>(c.row); };
            ASSERT_EQ(rows().size(), c.before) << "before, the list is cut";
            auto *showAll = detail->findChild<QPushButton *>(c.button);
            ASSERT_TRUE(showAll) << "no show-all button";
            showAll->click();
            ASSERT_TRUE(waitUntil([&] { return rows().size() == c.after; })) << "the list never grew";
            // Taken once the list has grown. The rows come in the order in which they stand, so
            // indices below c.before are those shown earlier and the rest are the added ones.
            const QList<QWidget *> all = rows();
            for (int i = 0; i < c.before; ++i)
                EXPECT_EQ(Motion::opacity(all.at(i)), 1.0) << "row " << i << " was shown before and stays as it is";
            // Reads the opacities anew at each call, so the same lambda serves for the start, the
            // middle and the end of the fade.
            const auto added = [&] {
                QList<double> opacities;
                for (int i = c.before; i < c.after; ++i)
                    opacities.append(Motion::opacity(all.at(i)));
                return opacities;
            };
            // Under reduced motion this part is skipped and the scheduler is not touched, so the
            // check for full opacity below applies right after the click.
            if (!reduced) {
                for (double opacity : added())
                    EXPECT_EQ(opacity, 0.0) << "an added row starts from nothing";
                scheduler.advance(CalendarEventDetailView::showAllSeconds / 2);
                for (double opacity : added()) {
                    EXPECT_GT(opacity, 0.0) << "half-way an added row is coming in";
                    EXPECT_LT(opacity, 1.0) << "half-way an added row is not in yet";
                }
                renderWidget(*detail, QStringLiteral("calendar-detail-show-all-%1-part-way")
                                              .arg(QString::fromLatin1(c.name).replace(u' ', u'-')));
                // A whole duration on top of the half already gone: with 0.2 s that makes 0.3 s,
                // well past the end.
                scheduler.advance(CalendarEventDetailView::showAllSeconds);
            }
            for (double opacity : added())
                EXPECT_EQ(opacity, 1.0) << "at the end every added row is in";
            for (QWidget *row : all)
                EXPECT_TRUE(row->isVisible()) << "every row of the whole list shows";
        });
    }
}

// In a column as narrow as a 1280x800 window at 1.5 leaves the detail, no row runs past the
// column's edge: the day, time, account and repetition line and the action buttons wrap, each
// whole, and the rows below them (the template's buttons, the prep notes) keep to the column
// instead of being cut with the page a too-wide line had widened.
TEST_F(CalendarScreensTest, ANarrowDetailKeepsEveryRowInsideTheColumn)
{
    // Two events, because they fill the line under the title differently: one has an account, the
    // other repeats.
    for (const HelperCalendarEvent &event : {upcoming, weekly}) {
        SCOPED_TRACE(event.title.toStdString());
        auto detail = makeDetail(event);
        detail->resize(330, 700);
        QCoreApplication::processEvents();
        // A second turn, because wrapping changes heights during the first one and that posts
        // further layout requests.
        QCoreApplication::processEvents();
        renderWidget(*detail, QStringLiteral("calendar-detail-330-") + event.occurrenceIdentifier());
        auto *scroll = detail->findChild<QScrollArea *>();
        ASSERT_TRUE(scroll && scroll->widget());
        QWidget *viewport = scroll->viewport();
        // The first condition for the rest: a page wider than its viewport would be cut on the
        // right whatever its rows do.
        EXPECT_LE(scroll->widget()->width(), viewport->width()) << "the page is wider than its column";
        auto *dateLine = detail->findChild<QWidget *>(QStringLiteral("calendarDetailDateLine"));
        ASSERT_TRUE(dateLine);
        QWidget *actions = test::liveChild<QWidget>(detail.get(), QStringLiteral("event_action_buttons"));
        ASSERT_TRUE(actions);
        int shown = 0;
        // Limited to visible labels and push buttons, the things whose cutting a reader would
        // notice; containers may be of any size.
        for (QWidget *widget : scroll->widget()->findChildren<QWidget *>()) {
            auto *label = qobject_cast<QLabel *>(widget);
            if (!widget->isVisibleTo(scroll->widget()) || (!label && !qobject_cast<QPushButton *>(widget)))
                continue;
            const QRect placed(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
            // right() is the last pixel inside a widget, x + width - 1, so a widget that fills a
            // viewport 330 wide ends at 329.
            EXPECT_LE(placed.right(), viewport->width()) << widget->objectName().toStdString() << " "
                                                         << (label ? label->text().toStdString() : std::string());
            // A label without word wrap that is narrower than its size hint shows its text cut.
            // The counter makes sure the line really had such labels, since an empty loop would
            // pass as well.
            if (label && !label->wordWrap() && dateLine->isAncestorOf(label)) {
                ++shown;
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString() << " is cut";
            }
            // For the action buttons the width is checked too: they must move to another line
            // instead of being squeezed.
            if (actions->isAncestorOf(widget)) {
                EXPECT_GE(widget->width(), widget->sizeHint().width()) << widget->objectName().toStdString() << " is pressed";
            }
        }
        EXPECT_GE(shown, 3);
        // More than one and a half times the height of a line of text, so at least two lines are
        // in use.
        EXPECT_GT(dateLine->height(), QFontMetrics(dateLine->font()).height() * 3 / 2) << "the line did not wrap";
    }
}

// Follows one list from opening through the user's scroll to the jump back, checking at each stage
// who is in charge of the position: the list, which aims at today, or the user, whose position
// must be left alone.
TEST_F(CalendarScreensTest, TheListYieldsToTheUserAndJumpsBackToToday)
{
    // Past days above today, so there is somewhere to scroll.
    QList<HelperCalendarEvent> past;
    for (int day = 1; day <= 20; ++day)
        past << calendarTestEvent(QStringLiteral("past%1").arg(day), clock.now().addDays(-day), 30);
    schedule->groupPastEvents(past);
    auto list = makeList();
    const int anchor = list->todayAnchorTop();
    EXPECT_GT(anchor, 0);
    // The list cannot scroll past its end. Where little follows today, the maximum is smaller than
    // today's top and the list rests there instead.
    EXPECT_EQ(list->findChild<QScrollArea *>(QStringLiteral("calendarListScroll"))->verticalScrollBar()->value(), std::min(anchor, list->findChild<QScrollArea *>(QStringLiteral("calendarListScroll"))->verticalScrollBar()->maximum()))
            << "opens on today";
    EXPECT_FALSE(list->isListTakenOver());
    // One notch upwards, sent to the viewport as a real wheel turn would be. It is the event, and
    // not the change of position, that hands the list to the user.
    QWheelEvent wheel(QPointF(50, 50), list->findChild<QScrollArea *>(QStringLiteral("calendarListScroll"))->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list->findChild<QScrollArea *>(QStringLiteral("calendarListScroll"))->viewport(), &wheel);
    EXPECT_TRUE(list->isListTakenOver());
    list->findChild<QScrollArea *>(QStringLiteral("calendarListScroll"))->verticalScrollBar()->setValue(0);
    // Scrolling after the takeover stores the day at the top, which is why it is asserted only
    // now. Here it must be earlier than today.
    ASSERT_TRUE(schedule->savedScrollDay());
    EXPECT_LT(*schedule->savedScrollDay(), startOfDay(clock.now()));
    EXPECT_TRUE(list->findChild<QPushButton *>(QStringLiteral("calendarTodayJump"))->isVisible());
    // Today lies below the visible part, so the button's arrow points down.
    EXPECT_EQ(list->findChild<QPushButton *>(QStringLiteral("calendarTodayJump"))->property("arrow").toString(), QStringLiteral("arrow.down"));
    // Past days arriving now move nothing.
    past << calendarTestEvent(QStringLiteral("older"), clock.now().addDays(-40), 30);
    // The new day is older than all the others and is inserted above them. A list still aiming at
    // today would move now; one held by the user stays at 0.
    schedule->groupPastEvents(past);
    list->rebuild();
    EXPECT_EQ(list->findChild<QScrollArea *>(QStringLiteral("calendarListScroll"))->verticalScrollBar()->value(), 0);
    // Hover the button, then jump: the override cursor is given back.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(list->findChild<QPushButton *>(QStringLiteral("calendarTodayJump")), &enter);
    EXPECT_TRUE(QApplication::overrideCursor());
    // Copied before the jump, because the jump forgets the saved day and the log line is expected
    // to name it.
    const QDateTime savedDay = *schedule->savedScrollDay();
    LogCapture log;
    list->jumpToToday();
    // The line tells the layout and the day it left.
    EXPECT_EQ(log.texts().filter(QStringLiteral("CALSCROLL jumpToToday")),
              QStringList{QStringLiteral("CALSCROLL jumpToToday mode=list savedDay=")
                          + savedDay.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000")});
    // The second jump finds no saved day, which shows in the log as nil and proves that the first
    // one cleared it.
    list->jumpToToday();
    EXPECT_EQ(log.texts().filter(QStringLiteral("savedDay=nil")).size(), 1);
    // No leave event was sent for the hover above, so the jump itself has to take the hand cursor
    // back; otherwise it would stay over the whole application.
    EXPECT_FALSE(QApplication::overrideCursor());
    // The button leaves with its slide, so it is hidden only after that time has run.
    scheduler.advance(CalendarEventListView::todaySlideSeconds);
    EXPECT_FALSE(list->findChild<QPushButton *>(QStringLiteral("calendarTodayJump"))->isVisible());
    EXPECT_FALSE(schedule->savedScrollDay());
    EXPECT_FALSE(list->isListTakenOver());
}

// The jump to today scrolls the list there over 0.35 s, easing in and out; the user's own scroll
// meanwhile stops it where it is; under reduced motion it lands at once.
TEST_F(CalendarScreensTest, TheJumpToTodayGlidesToTodayUnlessTheUserScrolls)
{
    // Three passes over one list: an undisturbed glide, one the user breaks off, and one under
    // reduced motion. The target is measured once at the start and stays valid because the days do
    // not change.
    QList<HelperCalendarEvent> past;
    for (int day = 1; day <= 20; ++day)
        past << calendarTestEvent(QStringLiteral("past%1").arg(day), clock.now().addDays(-day), 30);
    schedule->groupPastEvents(past);
    auto list = makeList();
    auto *scroll = list->findChild<QScrollArea *>(QStringLiteral("calendarListScroll"));
    ASSERT_TRUE(scroll);
    QScrollBar *bar = scroll->verticalScrollBar();
    // The same rule as on opening: today's top, or the end of the list if that comes first.
    const int target = std::min(list->todayAnchorTop(), bar->maximum());
    ASSERT_GT(target, 100) << "the past days should give the list somewhere to scroll";
    // A wheel event marks the list as the user's. The position itself is set through the scroll
    // bar, so each pass starts from a known value.
    const auto takeOver = [&] {
        QWheelEvent wheel(QPointF(50, 50), scroll->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(scroll->viewport(), &wheel);
    };
    takeOver();
    bar->setValue(0);
    ASSERT_TRUE(list->isListTakenOver());
    constexpr double frame = 1.0 / 60;
    const double length = CalendarEventListView::todayScrollSeconds;
    list->jumpToToday();
    EXPECT_EQ(bar->value(), 0) << "the list jumped at once";
    scheduler.advance(length / 4);
    EXPECT_GT(bar->value(), 0) << "the list does not move";
    // A steady scroll would be at a quarter of the way after a quarter of the time; easing in
    // means being behind that.
    EXPECT_LT(bar->value(), target / 4) << "the scroll should ease in: under a quarter of the way at a quarter";
    scheduler.advance(length / 4);
    // Halfway through, an easing that is slow at both ends is near the middle, so anything between
    // a quarter and three quarters passes.
    EXPECT_GT(bar->value(), target / 4);
    EXPECT_LT(bar->value(), target * 3 / 4);
    scheduler.advance(length / 2 + frame);
    EXPECT_EQ(bar->value(), target) << "the scroll should end on today";
    EXPECT_FALSE(list->isListTakenOver());

    // The user scrolls during the glide: it stops there and the list stays the user's.
    takeOver();
    bar->setValue(0);
    // The jump first takes the list back from the user; the second takeover below happens while
    // the glide is running.
    list->jumpToToday();
    scheduler.advance(length / 2);
    const int stopped = bar->value();
    ASSERT_GT(stopped, 0);
    takeOver();
    // Ten pixels back from where the glide stood. If the glide still ran, the full length advanced
    // next would carry the list to today.
    bar->setValue(stopped - 10);
    scheduler.advance(length);
    EXPECT_EQ(bar->value(), stopped - 10) << "the glide goes on against the user's scroll";
    EXPECT_TRUE(list->isListTakenOver());

    WindowAdditions::setReducedMotionProvider([] { return true; });
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    bar->setValue(0);
    list->jumpToToday();
    EXPECT_EQ(bar->value(), target) << "reduced motion lands on today at once";
}

// The today button comes in from the list's bottom edge, fading in, over 0.2 s and casts its
// shadow; it leaves the same way; with reduced motion it comes and goes at once.
TEST_F(CalendarScreensTest, TheTodayButtonSlidesAndFadesInFromTheBottomEdge)
{
    // Tracks the button by its opacity and its top edge, first on its way in and then on its way
    // out, with a new list for each motion setting.
    QList<HelperCalendarEvent> past;
    for (int day = 1; day <= 20; ++day)
        past << calendarTestEvent(QStringLiteral("past%1").arg(day), clock.now().addDays(-day), 30);
    schedule->groupPastEvents(past);
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        auto list = makeList();
        auto *scroll = list->findChild<QScrollArea *>(QStringLiteral("calendarListScroll"));
        auto *button = list->findChild<QPushButton *>(QStringLiteral("calendarTodayJump"));
        auto *host = list->findChild<QWidget *>(QStringLiteral("calendarTodayJumpHost"));
        ASSERT_TRUE(scroll && button && host);
        // The opacity effect is on the host around the button. When it is switched off the host is
        // drawn at full strength, which therefore counts as 1 whatever value the effect still
        // holds.
        const auto opacity = [host] {
            const auto *effect = qobject_cast<QGraphicsOpacityEffect *>(host->graphicsEffect());
            return effect->isEnabled() ? effect->opacity() : 1.0;
        };
        const auto buttonTop = [&] { return button->mapTo(list.get(), QPoint(0, 0)).y(); };
        const int edge = scroll->geometry().bottom();
        // At rest the button's lower edge is 16 pixels above the list's bottom. With the edge at
        // 690 and a button 32 high its top is at 642.
        const int inPlace = edge - 16 - button->height();
        // Scrolled back into the past: the button comes.
        QWheelEvent wheel(QPointF(50, 50), scroll->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(scroll->viewport(), &wheel);
        scroll->verticalScrollBar()->setValue(0);
        ASSERT_TRUE(button->isVisible());
        if (!reduced) {
            EXPECT_EQ(opacity(), 0.0);
            EXPECT_GT(buttonTop(), edge) << "it starts below the bottom edge";
            scheduler.advance(CalendarEventListView::todaySlideSeconds / 2);
            EXPECT_GT(opacity(), 0.0);
            EXPECT_LT(opacity(), 1.0);
            // Larger values lie further down, so halfway the button is below its resting place and
            // above the edge.
            EXPECT_GT(buttonTop(), inPlace);
            EXPECT_LT(buttonTop(), edge);
            scheduler.advance(CalendarEventListView::todaySlideSeconds);
        }
        EXPECT_EQ(opacity(), 1.0);
        EXPECT_EQ(buttonTop(), inPlace);
        {
            // The button casts its shadow: below it the list is darker than beside it.
            const QImage image = renderWidget(*list, QStringLiteral("calendar-today-jump"));
            // Two points at the same height, 3 pixels below the button: one under its middle, the
            // other a full button width to the right and so clear of it. A difference in lightness
            // between them comes from the shadow.
            const QPoint below = button->mapTo(list.get(), QPoint(button->width() / 2, button->height() + 3));
            const QPoint aside = below + QPoint(button->width(), 0);
            EXPECT_LT(image.pixelColor(below).lightness(), image.pixelColor(aside).lightness() - 8)
                    << "no shadow under the button";
        }
        // Back to today: it leaves the same way.
        list->jumpToToday();
        if (!reduced) {
            // Under motion the button must still be visible right after the jump, or there would
            // be nothing to fade out.
            EXPECT_TRUE(button->isVisible()) << "it fades out before it goes";
            scheduler.advance(CalendarEventListView::todaySlideSeconds / 2);
            EXPECT_GT(opacity(), 0.0);
            EXPECT_LT(opacity(), 1.0);
            scheduler.advance(CalendarEventListView::todaySlideSeconds);
        }
        EXPECT_FALSE(button->isVisible());
    }
}

// A drag of the scroll bar hands the list to the user; coming back to the list layout, or to the
// screen after it went away, gives it back and lands on today again.
TEST_F(CalendarScreensTest, TheListLandsAgainAfterTheUserLeavesIt)
{
    // Runs two ways of leaving the list through the same steps: open, take over, leave and come
    // back. The landings are read from the log, since a position alone cannot tell whether the
    // list landed again or just stayed.
    givePastDays();
    struct Case
    {
        const char *name;
        std::function<void(CalendarEventListView &)> leaveAndComeBack;
    };
    const QList<Case> cases{
            {"switch to tiles and back",
             [this](CalendarEventListView &list) {
                 // The events are processed after each switch, so the list notices that it went
                 // away before it is asked back.
                 router.setViewMode(NotesViewMode::tiles);
                 QCoreApplication::processEvents();
                 router.setViewMode(NotesViewMode::list);
                 QCoreApplication::processEvents();
                 list.rebuild();
             }},
            {"hidden and shown again",
             [](CalendarEventListView &list) {
                 list.hide();
                 list.show();
                 QCoreApplication::processEvents();
             }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One capture per round, so the lines counted below belong to this list alone.
        LogCapture log;
        auto list = makeList();
        QScrollBar *bar = list->findChild<QScrollArea *>(QStringLiteral("calendarListScroll"))->verticalScrollBar();
        const int today = std::min(list->todayAnchorTop(), bar->maximum());
        ASSERT_GT(today, 0);
        EXPECT_EQ(log.texts().filter(QStringLiteral("CALSCROLL list landed")),
                  QStringList{QStringLiteral("CALSCROLL list landed snap=true")})
                << "the opening pass lands on today";
        // Emits what a press on the slider would, without needing the slider's place on the
        // screen. The change of value that follows then counts as the user's.
        Q_EMIT bar->sliderPressed();
        bar->setValue(0);
        EXPECT_TRUE(list->isListTakenOver());
        EXPECT_EQ(log.texts().filter(QStringLiteral("CALSCROLL list takeover")),
                  QStringList{QStringLiteral("CALSCROLL list takeover via phase")});
        ASSERT_TRUE(schedule->savedScrollDay()) << "the scrolled-to day is remembered";
        // Leaving the calendar section forgets the day; the list then aims at today.
        schedule->setSavedScrollDay(std::nullopt);
        // The saved day was cleared just before, so on its return the list has nothing else to aim
        // at than today.
        c.leaveAndComeBack(*list);
        EXPECT_FALSE(list->isListTakenOver()) << "the user's hold ends when the list goes away";
        EXPECT_EQ(bar->value(), today) << "the list lands again on the remembered day, today";
        // The landing on opening and the one after coming back.
        EXPECT_EQ(log.texts().filter(QStringLiteral("CALSCROLL list landed")).size(), 2);
    }
}

// A wheel turned over the scroll bar moves the view without reaching the scroll area itself: the
// agenda's wheel monitor still tells the layout that the user scrolls.
TEST_F(CalendarScreensTest, AWheelTurnOverTheScrollBarHandsEachLayoutToTheUser)
{
    // Turns the wheel over each layout's scroll bar. The viewport sees none of these events, so a
    // layout that listened there alone would miss the user's scrolling.
    givePastDays();
    struct Case
    {
        NotesViewMode mode;
        const char *name;
    };
    for (const Case &c : {Case{NotesViewMode::list, "list"}, Case{NotesViewMode::tiles, "tiles"},
                          Case{NotesViewMode::timeline, "timeline"}}) {
        SCOPED_TRACE(c.name);
        router.setViewMode(c.mode);
        auto list = makeList();
        list->rebuild();
        QCoreApplication::processEvents();
        // The three layouts scroll in different classes, and the casts to their common base give
        // the expression one type.
        QAbstractScrollArea *area = c.mode == NotesViewMode::list ? static_cast<QAbstractScrollArea *>(
                                            list->findChild<QScrollArea *>(QStringLiteral("calendarListScroll")))
                : c.mode == NotesViewMode::tiles
                ? static_cast<QAbstractScrollArea *>(
                        list->findChild<CalendarTilesView *>(QStringLiteral("calendarTiles"))
                                ->findChild<Tiles::TileGrid *>(QStringLiteral("calendarTileGrid")))
                : static_cast<QAbstractScrollArea *>(
                        list->findChild<CalendarTimelineView *>(QStringLiteral("calendarTimeline"))
                                ->findChild<Tiles::TimelineRail *>());
        // The list keeps this state itself, while the tiles and the timeline keep it in their
        // engines, hence the three ways of asking.
        const auto takenOver = [&] {
            return c.mode == NotesViewMode::list ? list->isListTakenOver()
                    : c.mode == NotesViewMode::tiles
                    ? list->findChild<CalendarTilesView *>(QStringLiteral("calendarTiles"))
                              ->findChild<Tiles::TileGrid *>(QStringLiteral("calendarTileGrid"))
                              ->engine()
                              ->userTookOver()
                    : list->findChild<CalendarTimelineView *>(QStringLiteral("calendarTimeline"))
                              ->findChild<Tiles::TimelineRail *>()
                              ->engine()
                              ->userTookOver();
        };
        // The layout's own positioning moves nothing of the user's.
        scheduler.advance(5);
        EXPECT_FALSE(takenOver());
        // Moves the time on, so the turn below gets a time of its own that no earlier value can
        // match.
        clock.advance(2);
        QScrollBar *bar = area->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0);
        const int before = bar->value();
        // A bar already at its top cannot go up, so the wheel is turned the other way there. With
        // a maximum above 0 one of the two directions moves it.
        const int delta = before > bar->minimum() ? 120 : -120;
        QWheelEvent wheel(QPointF(4, 40), bar->mapToGlobal(QPointF(4, 40)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(bar, &wheel);
        ASSERT_NE(bar->value(), before) << "the scroll bar took the turn";
        // The clock stands still between the event and this line, so the two times can be compared
        // for equality.
        EXPECT_EQ(list->wheelMonitor()->lastWheelAt(), Clock::shared().monotonic()) << "the monitor counted the turn";
        EXPECT_TRUE(takenOver());
        // Hidden, the screen's monitor counts no more turns, wherever they go.
        list->hide();
        const double counted = list->wheelMonitor()->lastWheelAt();
        // The clock moves again before the second turn. Had the hidden screen counted it, the
        // stored time would differ by those two seconds.
        clock.advance(2);
        QCoreApplication::sendEvent(bar, &wheel);
        EXPECT_EQ(list->wheelMonitor()->lastWheelAt(), counted) << "the monitor goes with the screen";
    }
    router.setViewMode(NotesViewMode::list);
}

TEST_F(CalendarScreensTest, ALongAgendaKeepsAScreenOfRowsAndFadesPastDaysWithoutEffects)
{
    // 60 past days of 40 events each (2,400 rows) above today: every day's top is still known, but
    // only the rows near the viewport are widgets, and the past ones fade as they paint.
    QList<HelperCalendarEvent> past;
    // Forty events a day at quarter-hour steps from seven in the morning; the last one, slot 39,
    // starts 35,100 s later at 16:45, so a day's events stay within the day.
    for (int day = 1; day <= 60; ++day)
        for (int slot = 0; slot < 40; ++slot) {
            HelperCalendarEvent event = zoomed(calendarTestEvent(QStringLiteral("past-%1-%2").arg(day).arg(slot),
                                                                 startOfDay(clock.now()).addDays(-day).addSecs(7 * 3600 + slot * 900), 15));
            event.colorHex = QStringLiteral("#4F7DF3");
            past << event;
        }
    schedule->groupPastEvents(past);
    auto list = makeList();
    QScrollBar *bar = list->findChild<QScrollArea *>(QStringLiteral("calendarListScroll"))->verticalScrollBar();
    const int anchor = list->todayAnchorTop();
    // Takes 50 pixels as the least height of a row: 60 * 40 * 50 = 120,000. Today's top can only
    // be that far down if the heights of rows that have no widget are counted in.
    EXPECT_GT(anchor, 60 * 40 * 50) << "the content is as tall as all its rows";
    EXPECT_EQ(bar->value(), std::min(anchor, bar->maximum())) << "opens on today";
    // Counts without delivering pending deletions first, so rows that merely wait to go still
    // count against the limits below.
    const auto liveRows = [&] { return list->findChildren<EventRowView *>().size(); };
    // The rows that fit on a screen, rounded up by one. In a viewport 600 high that is 13, so the
    // limit of four screens allows 52 widgets for more than 2,400 events.
    const qsizetype screenRows = list->findChild<QScrollArea *>(QStringLiteral("calendarListScroll"))->viewport()->height() / 50 + 1;
    EXPECT_GT(liveRows(), 0);
    EXPECT_LE(liveRows(), 4 * screenRows);
    // Scrolled to the top: the rows there exist, the ones left behind are gone.
    bar->setValue(0);
    QCoreApplication::processEvents();
    EXPECT_LE(liveRows(), 4 * screenRows);
    const QList<EventRowView *> rows = liveEventRows(*list);
    ASSERT_FALSE(rows.isEmpty());
    // The rows present must lie within three viewports of the top. Rows left over from around
    // today would be far below that.
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [&](EventRowView *row) {
        return row->y() < list->findChild<QScrollArea *>(QStringLiteral("calendarListScroll"))->viewport()->height() * 3;
    }));
    // The oldest day's header stands at the top, its first row right under it.
    QWidget *header = nullptr;
    for (QWidget *candidate : list->findChild<QScrollArea *>(QStringLiteral("calendarListScroll"))->widget()->findChildren<QWidget *>(QStringLiteral("calendarDayHeader")))
        if (!header || candidate->y() < header->y())
            header = candidate;
    ASSERT_TRUE(header);
    // Rows are not necessarily found in the order in which they stand, so the topmost is chosen by
    // position.
    EventRowView *first = *std::min_element(rows.begin(), rows.end(), [](EventRowView *a, EventRowView *b) { return a->y() < b->y(); });
    // Day 60 is the furthest back and slot 0 its earliest event, so this is the first row of the
    // whole list.
    EXPECT_EQ(first->event().eventIdentifier, QStringLiteral("past-60-0"));
    EXPECT_GT(first->y(), header->y());
    // The header and the row are placed separately here, from computed heights; a wrong sum would
    // show as a gap or an overlap between them.
    EXPECT_LE(first->y(), header->y() + header->height() + 4) << "no gap between a day's header and its first row";
    // Past rows fade by painting, not through a graphics effect each.
    for (EventRowView *row : rows)
        EXPECT_FALSE(row->graphicsEffect());
    renderWidget(*list, QStringLiteral("calendar-agenda-past-days"));
    // And back to today (through its glide): the rows there are built again.
    list->jumpToToday();
    // The jump glides, so its whole time and one frame are let pass before the rows at the other
    // end are looked for.
    scheduler.advance(CalendarEventListView::todayScrollSeconds + 1.0 / 60);
    QCoreApplication::processEvents();
    EXPECT_LE(liveRows(), 4 * screenRows);
    const QList<EventRowView *> todays = liveEventRows(*list);
    EXPECT_TRUE(std::any_of(todays.begin(), todays.end(), [](EventRowView *row) { return row->event().eventIdentifier == u"review"; }));
}

// Where the user stops in the tiles is the day the agenda opens on next time; below past days the
// grid rests on today.
TEST_F(CalendarScreensTest, TilesAndTimelineRememberTheDayTheUserStoppedAt)
{
    // Covers both directions of the remembered day: what the grid reports when the user comes to
    // rest is stored, and what is stored decides which group the grid opens on.
    givePastDays();
    const QDateTime today = startOfDay(clock.now());
    router.setViewMode(NotesViewMode::tiles);
    auto list = makeList(900);
    list->rebuild();
    // Taken once and used across the rebuilds below, which hand new inputs to the same engine.
    const Tiles::TileGridEngine *grid
            = list->findChild<Tiles::TileGrid *>(QStringLiteral("calendarTileGrid"))->engine();
    const QList<QDateTime> days = list->findChild<CalendarTilesView *>(QStringLiteral("calendarTiles"))->groups().days;
    ASSERT_GE(days.size(), 3);
    EXPECT_TRUE(grid->inputs().restsOnCurrent);
    struct Rest
    {
        QString id;
        std::optional<QDateTime> remembered;
    };
    // The item a rest ends on and the day it should store. The header of group 1 and an item of
    // group 2 name their days. Today's placeholder, a header index one past the last group and a
    // header without a number name none, and nothing may be stored for them.
    const QList<Rest> rests{{Tiles::TileGridEngine::headerID(1), days.at(1)},
                            {QStringLiteral("calendar-today-placeholder"), std::nullopt},
                            {Tiles::TileGridEngine::headerID(int(days.size())), std::nullopt},
                            {QStringLiteral("tile-grid-header-x"), std::nullopt},
                            {list->findChild<CalendarTilesView *>(QStringLiteral("calendarTiles"))
                                     ->groups()
                                     .groups.at(2)
                                     .items.at(0)
                                     .id(),
                             days.at(2)}};
    for (const Rest &rest : rests) {
        SCOPED_TRACE(rest.id.toStdString());
        // Cleared before each case, so a day left by the previous one cannot be taken for this
        // one's result.
        schedule->setSavedScrollDay(std::nullopt);
        // Calls the handler the layout gave to the engine, as the engine would after the user's
        // scroll came to rest.
        grid->inputs().onUserRest(rest.id);
        EXPECT_EQ(schedule->savedScrollDay(), rest.remembered);
    }
    // An hour into the day and not its start, so the lookup has to go by day and not by an exact
    // time.
    schedule->setSavedScrollDay(days.at(1).addSecs(3600));
    list->rebuild();
    EXPECT_EQ(grid->inputs().anchorGroupIndex, 1) << "the grid opens on the remembered day";
    schedule->setSavedScrollDay(today);
    list->rebuild();
    // A stored today must lead to the same group as nothing stored, which is the grid's current
    // one.
    EXPECT_EQ(grid->inputs().anchorGroupIndex, grid->inputs().currentGroupIndex) << "a remembered today is today";

    router.setViewMode(NotesViewMode::list);
}

// The timeline rests on today only with past days above it: without them it begins at its top and
// positions itself on nothing; with them it opens on today, also when today is the remembered day,
// and on a remembered earlier day when there is one.
TEST_F(CalendarScreensTest, TheTimelineRestsOnTodayOnlyWithPastDaysAboveIt)
{
    // Starts without past days and adds them later, since the expected behaviour differs: no
    // target at all in the first part, and a target day in the second.
    router.setViewMode(NotesViewMode::timeline);
    const QDateTime today = startOfDay(clock.now());
    const auto railOf = [](CalendarEventListView &list) {
        return list.findChild<CalendarTimelineView *>(QStringLiteral("calendarTimeline"))
                ->findChild<Tiles::TimelineRail *>();
    };
    {
        auto list = makeList();
        list->rebuild();
        Tiles::TimelineRail *rail = railOf(*list);
        // The block ends the list before the past days are added, so the later cases are opened
        // afresh and do not inherit this one's position.
        EXPECT_FALSE(rail->engine()->targetDay().has_value()) << "without past days the rail has no target of its own";
        EXPECT_FALSE(rail->engine()->isPositioning());
        EXPECT_EQ(rail->offset(), 0) << "it begins at its top";
    }
    givePastDays();
    struct Case
    {
        const char *name;
        std::optional<QDateTime> saved;
        QDateTime target;
    };
    // The stored moment in the last case is two hours into a day three days back; the rail is
    // expected to aim at the start of that day.
    for (const Case &each : {Case{"nothing remembered", std::nullopt, today}, Case{"today remembered", today, today},
                             Case{"a past day remembered", today.addDays(-3).addSecs(7200), today.addDays(-3)}}) {
        SCOPED_TRACE(each.name);
        // Set before the list is made, because the day to open on is decided when the timeline
        // first takes its place.
        schedule->setSavedScrollDay(each.saved);
        auto list = makeList();
        list->rebuild();
        Tiles::TimelineRail *rail = railOf(*list);
        EXPECT_EQ(rail->engine()->targetDay(), std::optional(each.target));
        EXPECT_GT(rail->offset(), 0) << "past days lie above the day it opens on";
    }
    schedule->setSavedScrollDay(std::nullopt);
    router.setViewMode(NotesViewMode::list);
}

// Uses one list for both layouts and switches between them, so it also checks that the layout left
// behind is hidden. The second half takes today's events away to see what stands in their place.
TEST_F(CalendarScreensTest, TilesAndTimelineShowTheDaysOnTheirEnginesAndOpenTheEventClicked)
{
    router.setViewMode(NotesViewMode::tiles);
    auto list = makeList(900);
    list->rebuild();
    CalendarTilesView *tiles = list->findChild<CalendarTilesView *>(QStringLiteral("calendarTiles"));
    ASSERT_TRUE(tiles->isVisible());
    EXPECT_FALSE(list->findChild<QScrollArea *>(QStringLiteral("calendarListScroll"))->isVisible());
    // Today (stand-up, review; the declined one is not shown) and tomorrow (offsite, weekly), today current.
    ASSERT_EQ(tiles->groups().groups.size(), 2);
    // Without past days today's group is the first one.
    EXPECT_EQ(tiles->groups().todayIndex, 0);
    // A reference to the engine's inputs as the view has set them, used for the checks before the
    // next rebuild.
    const Tiles::TileGridEngine::Inputs &inputs = tiles->findChild<Tiles::TileGrid *>(QStringLiteral("calendarTileGrid"))->engine()->inputs();
    EXPECT_EQ(inputs.currentGroupIndex, 0);
    EXPECT_FALSE(inputs.restsOnCurrent) << "without past days the grid starts at its top";
    // In the order of their start: the meeting under way, then the one in half an hour. The
    // declined one is missing.
    EXPECT_EQ(inputs.groups.at(0).ids, (QStringList{live.occurrenceIdentifier(), upcoming.occurrenceIdentifier()}));
    QCoreApplication::processEvents();
    {
        // The first tile is drawn: its rectangle holds more than the grid's background.
        Tiles::TileGrid *grid = tiles->findChild<Tiles::TileGrid *>(QStringLiteral("calendarTileGrid"));
        QImage shot(grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        grid->viewport()->render(&shot);
        // tileRect() counts from the top of the content. Taking the scroll offset away gives the
        // place in the viewport, and the intersection with the picture keeps the pixel loop inside
        // its bounds.
        const QRect first = grid->tileRect(0, 0).translated(0, -grid->offset()).toAlignedRect() & shot.rect();
        ASSERT_FALSE(first.isEmpty()) << "the first tile is off screen";
        const QRgb background = PaletteResolver::resolve(ColorToken::bg, Theme::isDark()).rgba();
        bool drawn = false;
        // Stops at the first pixel that is not the background; one is enough to show that
        // something is drawn there.
        for (int y = first.top(); y <= first.bottom() && !drawn; ++y)
            for (int x = first.left(); x <= first.right() && !drawn; ++x)
                drawn = shot.pixel(x, y) != background;
        EXPECT_TRUE(drawn) << "the first tile's rectangle shows only the background";
    }
    // A click on the review's tile opens it.
    const QRectF review = tiles->findChild<Tiles::TileGrid *>(QStringLiteral("calendarTileGrid"))->tileRect(0, 1);
    // The tile's rectangle is again moved by the scroll offset, and the click goes to the
    // viewport, where a scroll area receives its mouse events. Index 1 in group 0 is the second
    // event of today.
    QTest::mouseClick(tiles->findChild<Tiles::TileGrid *>(QStringLiteral("calendarTileGrid"))->viewport(), Qt::LeftButton, {},
                      (review.center() - QPointF(0, tiles->findChild<Tiles::TileGrid *>(QStringLiteral("calendarTileGrid"))->offset())).toPoint());
    EXPECT_EQ(router.selectedCalendarEventId(), upcoming.occurrenceIdentifier());

    router.setViewMode(NotesViewMode::timeline);
    list->rebuild();
    CalendarTimelineView *timeline = list->findChild<CalendarTimelineView *>(QStringLiteral("calendarTimeline"));
    ASSERT_TRUE(timeline->isVisible());
    EXPECT_FALSE(tiles->isVisible());
    QStringList ids;
    for (const TimelineItem &item : timeline->items())
        ids << item.id;
    // Two events today and two tomorrow, with no entry added for a day that has events.
    EXPECT_EQ(ids.size(), 4) << ids.join(u',').toStdString();
    EXPECT_EQ(timeline->findChild<Tiles::TimelineRail *>()->days().size(), 2);
    // Without events today the tiles show the placeholder and the timeline its seam.
    source.all = {weekly};
    // Forced, because an ordinary refresh asks the backend at most once a minute and could return
    // without reading the changed source.
    schedule->refresh(true);
    ASSERT_TRUE(waitUntil([&] { return schedule->events().size() == 1; }, 5000));
    list->rebuild();
    EXPECT_EQ(timeline->items().constFirst().id, QStringLiteral("calendar-today-seam"));
    router.setViewMode(NotesViewMode::tiles);
    list->rebuild();
    // Still two groups: today keeps its place with a placeholder although it has no events, and
    // tomorrow holds the weekly meeting.
    ASSERT_EQ(tiles->groups().groups.size(), 2);
    EXPECT_FALSE(tiles->groups().groups.at(0).items.constFirst().event) << "today's placeholder";
    router.setViewMode(NotesViewMode::list);
}

// Calls the agenda's actions one after the other and compares the whole list of records, so a
// missing, doubled or reordered one is noticed.
TEST_F(CalendarScreensTest, TheAgendaRecordsItsNavigationAndRowActions)
{
    auto list = makeList();
    // Cleared after the list is made, so that records written on opening do not count.
    analytics->events.clear();
    // Switches from the list to the tiles, which is why this record and the jump after it both
    // name the tiles.
    list->switchViewMode();
    list->jumpToToday();
    list->openCalendarSettings();
    router.dismissSheet();
    list->selectEvent(upcoming);
    list->dismissEvent(upcoming);
    // Joins name, info, action and then the metadata directly with the event identifier. A record
    // has at most one of these last two here, so they need no separator, and one with neither ends
    // in a space.
    QStringList seen;
    for (const auto &[name, properties] : analytics->events)
        seen << name + u' ' + properties.value(QStringLiteral("meta.info")).toString() + u' '
                        + properties.value(QStringLiteral("action")).toString() + u' '
                        + properties.value(QStringLiteral("metadata")).toString()
                        + properties.value(QStringLiteral("calendar_event_id")).toString();
    EXPECT_EQ(seen, (QStringList{"app_navigation Switch View Mode select calendar.tiles",
                                 "app_navigation Calendar Jump To Today select calendar.tiles",
                                 "app_navigation Open Calendar Settings open ",
                                 "app_celendar Select Calendar Event select review",
                                 "app_celendar Dismiss Calendar Event skip review"}));
    router.setViewMode(NotesViewMode::list);
}

// Joins the same meeting in three ways, two from the row's menu and one from its hover button. The
// records are told apart by their info text, while action, feature and event are equal.
TEST_F(CalendarScreensTest, ARowsJoinsAreRecordedWithOrWithoutTheRecording)
{
    auto list = makeList();
    EventRowView *row = nullptr;
    for (EventRowView *candidate : liveEventRows(*list))
        if (candidate->event().eventIdentifier == u"review")
            row = candidate;
    ASSERT_TRUE(row);
    analytics->events.clear();
    // The menu is built without a parent, so the test owns it and must delete it.
    std::unique_ptr<QMenu> menu(row->buildContextMenu(nullptr));
    // The entries are found by the key in their data and not by their wording. The outer loop runs
    // over the keys, so the order of the records does not depend on the order in the menu.
    for (const char *key : {"calendar.meeting.join", "calendar.join_and_record"})
        for (QAction *action : menu->actions())
            if (action->data().toString() == QLatin1String(key))
                action->trigger();
    // The join button belongs to the hover look, so the row has to be hovered before it is looked
    // for.
    row->setHovered(true);
    auto *hoverJoin = row->findChild<QPushButton *>(QStringLiteral("calendarRowJoin"));
    ASSERT_TRUE(hoverJoin);
    hoverJoin->click();
    QStringList seen;
    for (const auto &[name, properties] : analytics->events)
        if (name == u"app_celendar")
            seen << properties.value(QStringLiteral("meta.info")).toString() + u' ' + properties.value(QStringLiteral("action")).toString()
                            + u' ' + properties.value(QStringLiteral("feature")).toString() + u' '
                            + properties.value(QStringLiteral("calendar_event_id")).toString();
    EXPECT_EQ(seen, (QStringList{"Join Meeting Without Recording join chat_join_meeting review",
                                 "Join And Record Meeting join chat_join_meeting review",
                                 "Join Meeting From Event join chat_join_meeting review"}));
}

// The camera before "Join Zoom now" keeps clear of the title, at scale 1 and 2 and in both looks:
// between the last column the camera paints and the first of the title lie a few empty ones.
TEST_F(CalendarScreensTest, TheJoinButtonsCameraKeepsClearOfItsTitle)
{
    // Reads the gap from the picture itself, as sums of icon size and spacing would not tell where
    // the strokes really end.
    for (const bool dark : {false, true}) {
        setDark(dark);
        auto detail = makeDetail(live);
        auto *join = detail->findChild<QPushButton *>(QStringLiteral("calendarDetailJoin"));
        ASSERT_TRUE(join);
        for (const int scale : {1, 2}) {
            const QImage image = renderWidget(*join, QStringLiteral("calendar-join-button-x%1").arg(scale)
                                                             + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")),
                                              scale);
            // Columns with ink: pixels far from the button's fill, sampled at its middle row band.
            const QColor fill = image.pixelColor(2 * scale, image.height() / 2);
            QList<bool> ink;
            // Marks a column as inked if a pixel in the middle half of the button's height is far
            // from the fill. The upper and lower quarters are left out, so the rounded frame does
            // not count; 160 is the sum over the three channels.
            for (int x = 0; x < image.width(); ++x) {
                bool any = false;
                for (int y = image.height() / 4; y < image.height() * 3 / 4 && !any; ++y) {
                    const QColor c = image.pixelColor(x, y);
                    any = std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) + std::abs(c.blue() - fill.blue()) > 160;
                }
                ink.append(any);
            }
            const qsizetype iconStart = ink.indexOf(true);
            ASSERT_GE(iconStart, 0) << "nothing drawn on the button";
            // Reads the columns as runs: for 0001110000111 the icon starts at 3 and ends before 6,
            // the title starts at 10, and the gap is 4.
            const qsizetype iconEnd = ink.indexOf(false, iconStart);
            const qsizetype textStart = ink.indexOf(true, iconEnd);
            // indexOf() gives -1 when no further ink follows, so this also fails when the title is
            // missing.
            ASSERT_GT(textStart, iconEnd) << "no title after the camera";
            // The gap grows with the scale: at least 4 pixels at scale 1 and 8 at scale 2.
            EXPECT_GE(textStart - iconEnd, 4 * scale)
                    << "the camera ends at " << iconEnd << " and the title starts at " << textStart << " at scale " << scale;
        }
    }
}

// Uses the three buttons of the detail in turn and then compares the records they left, along with
// the effects of the copy: the clipboard's text and the toast.
TEST_F(CalendarScreensTest, TheDetailRecordsItsJoinAndCopiedLink)
{
    auto detail = makeDetail(upcoming);
    analytics->events.clear();
    auto *copy = detail->findChild<QPushButton *>(QStringLiteral("calendarCopyLink"));
    ASSERT_TRUE(copy);
    // The toast goes to the window in which the copy was made, so the detail has to be the active
    // one before the click.
    QApplication::setActiveWindow(detail.get());
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://zoom.us/j/98765"));
    // The copy is told in the window it was made in.
    const QString copied = text(QStringLiteral("calendar.event.link_copied"));
    EXPECT_TRUE(waitUntil(
            [&] {
                // Searches every widget of the application, as this test does not know where the
                // toast is put. Both the name and the text must match, so an unrelated toast does
                // not pass.
                for (QWidget *widget : QApplication::allWidgets())
                    if (auto *title = qobject_cast<QLabel *>(widget);
                        title && title->objectName() == u"toastTitle" && title->text() == copied)
                        return true;
                return false;
            },
            10000))
            << "a toast titled " << copied.toStdString();
    auto *join = detail->findChild<QPushButton *>(QStringLiteral("calendarDetailJoin"));
    ASSERT_TRUE(join);
    join->click();
    auto *open = detail->findChild<QPushButton *>(QStringLiteral("calendarDetailOpenInCalendar"));
    ASSERT_TRUE(open);
    open->click();
    QStringList seen;
    for (const auto &[name, properties] : analytics->events)
        if (name == u"app_celendar")
            seen << properties.value(QStringLiteral("meta.info")).toString() + u' '
                            + properties.value(QStringLiteral("feature")).toString() + u' '
                            + properties.value(QStringLiteral("action")).toString() + u' '
                            + properties.value(QStringLiteral("calendar_event_id")).toString();
    // Copying and opening carry no feature, which leaves two spaces in a row in their lines.
    EXPECT_EQ(seen,
              (QStringList{"Copy Meeting Link  copy review", "Join Meeting chat_join_meeting join review",
                           "Open in Calendar  open review"}));
}

// Making a list selects the first event if nothing is selected. The two halves check the limits of
// that: it happens once per screen, and not when something is selected already.
TEST_F(CalendarScreensTest, TheFirstEventIsSelectedOnceAndNeverOverAChoice)
{
    auto list = makeList();
    ASSERT_TRUE(router.selectedCalendarEventId());
    EXPECT_EQ(*router.selectedCalendarEventId(), live.occurrenceIdentifier()) << "the earliest day's first event";
    // Clears the selection as a user closing the detail would. The rebuild that follows must not
    // choose again, or the detail could not be kept closed.
    router.setSelectedCalendarEventId(std::nullopt);
    list->rebuild();
    EXPECT_FALSE(router.selectedCalendarEventId()) << "once per screen";

    // Chosen before the second list is made, since it is on its creation that a list would select
    // for itself.
    router.selectCalendarEvent(weekly.occurrenceIdentifier());
    auto another = makeList();
    EXPECT_EQ(*router.selectedCalendarEventId(), weekly.occurrenceIdentifier()) << "a choice already made stays";
}

// The window width given to makeList() is what separates the two cases: at 1200 the rail fits
// beside the sidebar, at 1000 the sidebar is asked to collapse.
TEST_F(CalendarScreensTest, TheRailToggleMakesRoomOnlyInANarrowWindow)
{
    router.setViewMode(NotesViewMode::timeline);
    int collapseRequests = 0;
    // Delivered synchronously, so the counter is already right when toggleRail() returns and no
    // waiting is needed.
    auto observation = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("murvane.sidebar.collapseRequested"), nullptr, nullptr, [&](const Notification &) { ++collapseRequests; },
            NotificationCenter::Delivery::Synchronous);
    // Starts from a rail that is not wanted, so the first toggle of each list switches it on.
    preferences.setValue(QStringLiteral("calendar.rail.visible"), false);
    auto wide = makeList(1200);
    wide->toggleRail();
    EXPECT_EQ(collapseRequests, 0);
    wide->toggleRail(); // off again: nothing
    EXPECT_EQ(collapseRequests, 0);
    // The wide list toggled twice and left the preference off again, so this list starts without a
    // rail as well.
    auto narrow = makeList(1000);
    narrow->toggleRail();
    EXPECT_EQ(collapseRequests, 1);
    // The collapse is both announced and stored, so a sidebar made later comes up collapsed too.
    EXPECT_EQ(preferences.value(QStringLiteral("app.sidebar_collapsed")).toBool(), true);
    EXPECT_TRUE(narrow->isRailVisible());
}

// Counts the reads that reach the source to see that two presses start one sync, then follows the
// mark through its fade in, its stay and its fade out.
TEST_F(CalendarScreensTest, SyncAsksOnceAndShowsTheMarkOnlyWhenTheBackendAnswered)
{
    auto list = makeList();
    // The coming month's passes (the past events' query asks from 90 days back).
    auto monthPasses = [&] {
        int count = 0;
        for (const auto &[from, to] : source.windows)
            if (from >= clock.now().addDays(-2))
                ++count;
        return count;
    };
    // The opening of the list may have a read under way. Counting before it is over would add it
    // to the presses below.
    ASSERT_TRUE(waitUntil([&] { return !service.eventsOfNextMonth().isFetching(); }, 5000));
    const int before = monthPasses();
    // Two presses in a row without a turn of the event loop between, so the second surely finds
    // the first one running.
    list->syncNow();
    list->syncNow();
    EXPECT_TRUE(list->isSyncing());
    EXPECT_FALSE(list->findChild<QToolButton *>(QStringLiteral("syncButton"))->isEnabled());
    bool sawMark = false;
    ASSERT_TRUE(waitUntil(
            [&] {
                // The scheduler is advanced at each look because the sync also waits on its
                // timers. The mark is read in the very look that sees the sync end; a later one
                // might have advanced past it.
                scheduler.advance(0.1);
                if (list->isSyncing())
                    return false;
                sawMark = list->showsSuccess();
                return true;
            },
            5000));
    EXPECT_TRUE(sawMark);
    // The mark fades in over 0.2 s, stays and fades out 1.2 s later.
    QWidget *mark = list->findChild<QWidget *>(QStringLiteral("calendarSyncSuccess"));
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_LT(Motion::opacity(mark), 1.0) << "the mark came at once";
    scheduler.advance(CalendarEventListView::syncMarkFadeDuration + 1.0 / 60);
    EXPECT_EQ(Motion::opacity(mark), 1.0);
    // With the fade of 0.2 s this brings the time since the mark came to a little over 1.3 s, past
    // the 1.2 s of its stay. It is then no longer wanted but still on the screen, fading.
    scheduler.advance(1.3 - CalendarEventListView::syncMarkFadeDuration);
    EXPECT_FALSE(list->showsSuccess());
    EXPECT_TRUE(mark->isVisible()) << "the mark left without its fade";
    scheduler.advance(CalendarEventListView::syncMarkFadeDuration + 1.0 / 60);
    EXPECT_TRUE(mark->isHidden());
    // One more read of the month than before, though the button was pressed twice.
    EXPECT_EQ(monthPasses(), before + 1) << "the second press found the sync running";
}

} // namespace murvane::test

namespace murvane::test {

using namespace CalendarScreens;

// While a sync runs its icon turns (a quarter of a turn 0.2 s in), and once the sync is over it turns
// back upright from where it stood over 0.35 s; under reduced motion it never turns.
TEST_F(CalendarScreensTest, TheSyncIconTurnsWhileTheSyncRuns)
{
    // Compares pictures of the icon while the sync runs, as it ends and as it settles. The angle
    // is not read from the view, so the checks hold for what is really drawn.
    withAndWithoutMotion([&](bool reduced) {
        auto list = makeList();
        // A read left from the opening of the list should not be mixed with the sync started
        // below.
        ASSERT_TRUE(waitUntil([&] { return !service.eventsOfNextMonth().isFetching(); }, 5000));
        auto *button = list->findChild<QToolButton *>(QStringLiteral("syncButton"));
        ASSERT_TRUE(button);
        const auto picture = [button] { return button->icon().pixmap(QSize(16, 16)).toImage(); };
        // Taken before the sync starts; both the turning and the coming to rest are measured
        // against it.
        const QImage upright = picture();
        list->syncNow();
        ASSERT_TRUE(list->isSyncing());
        // A quarter of a turn is 0.2 s, so a whole one takes 0.8 s. A quarter is a good moment to
        // look: after a full turn the icon would look upright again.
        scheduler.advance(CalendarEventListView::syncTurnSeconds / 4);
        ASSERT_TRUE(list->isSyncing()) << "the sync ended before its icon could be seen turning";
        const QImage quarter = picture();
        renderWidget(*button, QStringLiteral("calendar-sync-turning") + (reduced ? QStringLiteral("-reduced") : QString()));
        if (reduced)
            EXPECT_EQ(quarter, upright) << "the icon turned under reduced motion";
        else
            EXPECT_NE(quarter, upright) << "the icon stood still while the sync ran";
        ASSERT_TRUE(waitUntil(
                [&] {
                    scheduler.advance(0.1);
                    return !list->isSyncing();
                },
                5000));
        const QImage ended = picture();
        if (reduced) {
            // Ends the body here, since without a turn there is no way back to follow.
            EXPECT_EQ(ended, upright) << "reduced motion: the icon is upright at once after the sync";
            return;
        }
        scheduler.advance(CalendarEventListView::syncSettleSeconds / 2);
        // Half way back from where it stood (unless the sync ended just as a turn was complete).
        if (ended != upright) {
            // On the way back the icon must differ both from where it stopped and from upright;
            // otherwise it either stood still or jumped.
            EXPECT_NE(picture(), ended) << "the icon stood still after the sync";
            EXPECT_NE(picture(), upright) << "the icon was upright at once after the sync";
        }
        scheduler.advance(CalendarEventListView::syncSettleSeconds / 2 + 1.0 / 60);
        EXPECT_EQ(picture(), upright) << "the icon did not come to rest upright after the sync";
    });
}

// The rail toggle shows whether the rail is wanted: tinted and checked (read out as selected) while
// it is, plain while it is not.
TEST_F(CalendarScreensTest, TheRailToggleShowsWhetherTheRailIsWanted)
{
    // Judges the toggle by its checked state, which is what assistive tools read out, and by the
    // share of its face that is tinted, which is what the eye sees.
    router.setViewMode(NotesViewMode::timeline);
    const auto restore = qScopeGuard([this] { router.setViewMode(NotesViewMode::list); });
    // Written before the list is made, so the toggle starts in its plain state.
    preferences.setValue(QStringLiteral("calendar.rail.visible"), false);
    auto list = makeList(1180);
    auto *toggle = list->findChild<QToolButton *>(QStringLiteral("calendarRailToggle"));
    ASSERT_TRUE(toggle && toggle->isVisible());
    const QColor accent = paletteColor(ColorToken::accent);
    // How much of the toggle's face leans to the accent colour.
    const auto accentShare = [&](const QImage &image) {
        // Counts pixels whose hue is within 20 degrees of the accent's. Greys have no meaningful
        // hue, so nearly colourless pixels are left out by their saturation first.
        int near = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.saturation() > 8 && std::abs(c.hue() - accent.hue()) < 20)
                    ++near;
            }
        // The toggle is 26 by 24, which makes 624 pixels; a share above 0.5 means that more than
        // 312 of them are tinted.
        return double(near) / (image.width() * image.height());
    };
    EXPECT_FALSE(toggle->isChecked());
    // The toggle as it shows in the header.
    const auto face = [&](const QString &name) {
        // Draws the whole list and cuts the toggle out of it, so the header shows through where
        // the toggle paints nothing.
        return renderWidget(*list, name).copy(QRect(toggle->mapTo(list.get(), QPoint(0, 0)), toggle->size()));
    };
    const QImage off = face(QStringLiteral("calendar-rail-toggle-off"));
    list->toggleRail();
    EXPECT_TRUE(list->isRailVisible());
    EXPECT_TRUE(toggle->isChecked()) << "the toggle does not read as selected while the rail is wanted";
    const QImage on = face(QStringLiteral("calendar-rail-toggle-on"));
    EXPECT_EQ(toggle->size(), QSize(26, 24));
    EXPECT_GT(accentShare(on), 0.5) << "the wanted rail's toggle is not tinted with the accent";
    EXPECT_LT(accentShare(off), 0.2) << "the toggle is filled with the accent while the rail is not wanted";
    list->toggleRail();
    EXPECT_FALSE(toggle->isChecked());
}

// When the last event goes the empty state fades in over 0.2 s; under reduced motion it is there at
// once.
TEST_F(CalendarScreensTest, TheEmptyStateFadesInWhenTheLastEventGoes)
{
    // Empties the calendars, follows the empty state in, fills them again and follows it out. The
    // second round under reduced motion relies on the events having been put back.
    withAndWithoutMotion([&](bool reduced) {
        auto list = makeList();
        auto *scroll = list->findChild<QScrollArea *>(QStringLiteral("calendarListScroll"));
        ASSERT_TRUE(scroll);
        // Precondition: while there are events no empty state exists, so the one waited for below
        // is new.
        ASSERT_FALSE(scroll->findChild<QWidget *>(QStringLiteral("calendarEmptyState")));
        // The calendars hold nothing any more.
        const QList<HelperCalendarEvent> kept = source.all;
        // The source is emptied and then read by force, since a refresh within the same minute
        // would otherwise not reach it.
        source.all.clear();
        schedule->refresh(true, {});
        ASSERT_TRUE(waitUntil([&] { return scroll->findChild<QWidget *>(QStringLiteral("calendarEmptyState")) != nullptr; }))
                << "the empty state never came";
        // The scroll area's widget is what fades, not the empty state inside it, so the opacity is
        // read there.
        QWidget *empty = scroll->widget();
        ASSERT_TRUE(empty && empty->isVisible());
        if (!reduced) {
            EXPECT_EQ(Motion::opacity(empty), 0.0) << "the empty state came at once";
            scheduler.advance(CalendarEventListView::emptyStateFadeSeconds / 2);
            EXPECT_GT(Motion::opacity(empty), 0.0);
            EXPECT_LT(Motion::opacity(empty), 1.0);
            // A whole duration after the half already gone, so the fade is surely over.
            scheduler.advance(CalendarEventListView::emptyStateFadeSeconds);
        }
        EXPECT_EQ(Motion::opacity(empty), 1.0) << "the empty state did not end fully shown";
        renderWidget(*list, QStringLiteral("calendar-agenda-emptied") + (reduced ? QStringLiteral("-reduced") : QString()));
        {
            // A screen that opens empty, inside a window already shown, shows its empty state at once.
            QWidget window;
            window.resize(900, 700);
            window.show();
            QCoreApplication::processEvents();
            // The list has the window as its parent but lives on the stack. It is declared after
            // the window and so destroyed first, which removes it from the window's children
            // before the window deletes those that remain.
            CalendarEventListView opened({.viewModel = schedule.get(), .router = &router}, &window);
            opened.resize(900, 700);
            opened.show();
            QCoreApplication::processEvents();
            auto *openedScroll = opened.findChild<QScrollArea *>(QStringLiteral("calendarListScroll"));
            ASSERT_TRUE(openedScroll && openedScroll->widget());
            // There was no last event to go in this list, so its empty state must be whole without
            // a step of the scheduler.
            EXPECT_EQ(Motion::opacity(openedScroll->widget()), 1.0) << "a screen opening empty faded its empty state in";
        }
        // Also needed for the next round, which starts by expecting a filled list.
        source.all = kept;
        schedule->refresh(true, {});
        ASSERT_TRUE(waitUntil([&] { return schedule->events().size() >= 4; }, 5000)) << "the events never came back";
        // When the days come back the empty state fades out over them, drawn as it was, taking no
        // clicks; under reduced motion it goes at once.
        ASSERT_TRUE(waitUntil([&] { return scroll->findChild<QWidget *>(QStringLiteral("calendarListContent")) != nullptr; }))
                << "the days never came back";
        // The old empty state goes on by itself as a separate widget that is deleted at the end of
        // its fade. The guarded pointer turns null then, which is what the last check looks for.
        QPointer<QWidget> leaving = scroll->findChild<QWidget *>(QStringLiteral("calendarEmptyStateLeaving"));
        if (reduced) {
            EXPECT_FALSE(leaving) << "reduced motion: the empty state went at once";
            return;
        }
        ASSERT_TRUE(leaving) << "the empty state went at once";
        EXPECT_TRUE(leaving->isVisible());
        EXPECT_TRUE(leaving->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the leaving empty state takes clicks";
        // The leaving widget draws a picture of the empty state and keeps its opacity in a
        // property, so it is read from there.
        const auto opacity = [&] { return leaving->property("opacity").toDouble(); };
        EXPECT_EQ(opacity(), 1.0) << "the empty state starts its fade fully shown";
        scheduler.advance(CalendarEventListView::emptyStateFadeSeconds / 2);
        ASSERT_TRUE(leaving) << "the empty state went before the end of its fade";
        EXPECT_GT(opacity(), 0.0) << "half way the empty state is still there";
        EXPECT_LT(opacity(), 1.0) << "half way the empty state is fading";
        renderWidget(*list, QStringLiteral("calendar-agenda-empty-state-leaving"));
        scheduler.advance(CalendarEventListView::emptyStateFadeSeconds / 2 + 1.0 / 60);
        // The widget is released with a deferred deletion, which has to be delivered before the
        // pointer can turn null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(leaving) << "the empty state stayed after its fade";
    });
}

// A readiness row's chips and action flow along one line: the action follows the chips where it
// fits and starts the next line where it does not; nothing reaches past the rail's content.
TEST_F(CalendarScreensTest, TheReadinessChipsAndActionFlowAlongTheLine)
{
    // Recomputes from the widths whether the action should fit beside the chips and then checks
    // its position for that case, so the test holds whatever the lengths of the texts are.
    router.setViewMode(NotesViewMode::timeline);
    const auto restore = qScopeGuard([this] { router.setViewMode(NotesViewMode::list); });
    auto withRail = makeList(1180);
    CalendarRail *rail = sideRail(*withRail);
    ASSERT_TRUE(rail);
    renderWidget(*withRail, QStringLiteral("calendar-rail-readiness-flow"));
    const QList<QWidget *> lines = rail->findChildren<QWidget *>(QStringLiteral("calendarReadinessChips"));
    ASSERT_FALSE(lines.isEmpty()) << "no readiness rows";
    int withAction = 0;
    for (QWidget *line : lines) {
        // Direct children in the order they were added: three chips first, then the action if the
        // row has one.
        QList<QWidget *> parts = line->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_GE(parts.size(), 3);
        int used = 0;
        for (QWidget *part : parts) {
            EXPECT_LE(part->geometry().right(), line->width() - 1) << "a chip reaches past the rail";
            EXPECT_GE(part->x(), 0);
        }
        auto *action = line->findChild<QPushButton *>(QStringLiteral("calendarReadinessAction"));
        if (!action)
            continue;
        ++withAction;
        QWidget *lastChip = parts.at(2);
        // Adds up each chip and the gap of 4 after it. Chips of 60, 70 and 50 use 192, so an
        // action 80 wide fits on a line of 272 or more.
        for (int i = 0; i < 3; ++i)
            used += parts.at(i)->width() + 4;
        const bool fits = used + action->width() <= line->width();
        if (fits) {
            EXPECT_EQ(action->y(), lastChip->y()) << "the action left the chips' line although it fits there";
            // right() is the last pixel inside the chip, so 1 is added to reach its outer edge and
            // then the gap of 4.
            EXPECT_EQ(action->x(), lastChip->geometry().right() + 1 + 4) << "the action does not follow the chips 4 pt on";
        } else {
            EXPECT_GT(action->y(), lastChip->y()) << "the action does not start the next line";
            EXPECT_EQ(action->x(), 0);
        }
    }
    // Guards against rows without actions, for which the loop would check nothing about them.
    EXPECT_GT(withAction, 0) << "no row offered an action";
    // A narrower line makes the chips wrap instead of squeezing them.
    QWidget *line = lines.first();
    auto *flow = line->layout();
    ASSERT_TRUE(flow && flow->hasHeightForWidth());
    // A layout that wraps needs more height at 90 than at the full width; one that squeezes its
    // chips would need the same.
    EXPECT_GT(flow->heightForWidth(90), flow->heightForWidth(line->width())) << "the chips do not wrap on a narrow line";
}

// A template without an id cannot hold a link: removing it, or choosing it in the picker, asks
// nothing of the templates and records no link change.
TEST_F(CalendarScreensTest, ATemplateWithoutAnIdIsNeitherLinkedNorUnlinked)
{
    // Has one linked and one unlinked template, both without an id, and tries to remove the first
    // and to choose either. The expected result is silence, so the records and the log are both
    // searched afterwards.
    TemplatesViewModel templates(TemplatesViewModel::Options{});
    Authorized::Template unsaved;
    unsaved.name = QStringLiteral("Unsaved");
    // Linked by the series key like a saved template, so the detail shows it with its remove
    // button even though it has no id.
    unsaved.eventIds = {seriesKey(weekly)};
    // Copied from the first and then given another name and no links, so the picker has a second
    // row to choose.
    Authorized::Template other = unsaved;
    other.name = QStringLiteral("Also unsaved");
    other.eventIds = {};
    templates.restoreCached({unsaved, other});
    auto detail = makeTemplatedDetail(weekly, templates);
    // Started after the detail is built, so only the clicks below can add lines.
    LogCapture logs;
    analytics->events.clear();
    auto *remove = detail->findChild<QAbstractButton *>(QStringLiteral("calendarTemplateRemove"));
    ASSERT_TRUE(remove) << "the template without an id shows as linked";
    remove->click();
    detail->openTemplatePicker(weekly, remove);
    auto *picker = detail->findChild<QMenu *>(QStringLiteral("calendarTemplatePicker"));
    ASSERT_TRUE(picker);
    // Triggers the template rows alone, which are the widget actions; the other entries of the
    // picker would do things of their own.
    for (QAction *action : picker->actions())
        if (qobject_cast<QWidgetAction *>(action))
            action->trigger();
    picker->close();
    // Work put off until the event loop turns gets its chance before the checks that nothing was
    // recorded.
    QCoreApplication::processEvents();
    QStringList recorded;
    for (const auto &[name, properties] : analytics->events)
        recorded << properties.value(QStringLiteral("meta.info")).toString();
    EXPECT_TRUE(recorded.isEmpty()) << "recorded " << recorded.join(u',').toStdString() << " for templates without an id";
    for (const QString &line : logs.texts())
        EXPECT_FALSE(line.contains(QStringLiteral("non-existent template"))) << "asked to change a template without an id: "
                                                                          << line.toStdString();
}

// A hovered live row in a narrow column on a scaled screen: the dismiss cross stands whole in the
// row's top-right corner, clear of what the join button paints. Each scale's row is rendered three
// times: as shown, without the cross, and without the cross and the join button; the cross's
// pixels are where the first two differ, the button's where the last two do.
TEST_F(CalendarScreensTest, TheHoveredRowsDismissCrossStandsWholeBesideItsJoinButton)
{
    // The row is built by itself, without a list, and gets do-nothing actions. They are there
    // because the row offers buttons for the actions it is given.
    EventRowView::Options options;
    options.event = live;
    options.event.title = QStringLiteral("Vendor call: transcription");
    options.now = clock.now();
    options.actions.dismiss = [] {};
    options.actions.toggleAutoRecord = [] {};
    options.actions.join = [](bool) {};
    // Adds the differences of the three channels and counts a pixel as changed above 60, so slight
    // variations in blending are ignored.
    const auto differs = [](const QImage &a, const QImage &b, int x, int y) {
        const QColor c = a.pixelColor(x, y), d = b.pixelColor(x, y);
        return std::abs(c.red() - d.red()) + std::abs(c.green() - d.green()) + std::abs(c.blue() - d.blue()) > 60;
    };
    for (const bool dark : {false, true})
        for (const double scale : {1.0, 1.5, 2.0}) {
            setDark(dark);
            const QString name = QStringLiteral("calendar-live-row-hovered-x%1%2").arg(scale).arg(dark ? u"-dark" : u"-light");
            EventRowView row(options);
            // A narrow row, where the join button and the cross come close to one another.
            row.resize(228, EventRowView::rowHeight(options.event, false));
            row.show();
            row.setHovered(true);
            auto *join = row.findChild<QPushButton *>(QStringLiteral("calendarRowJoin"));
            auto *dismiss = row.findChild<QToolButton *>(QStringLiteral("calendarRowDismiss"));
            ASSERT_TRUE(join && dismiss);
            // The buttons fade in with the hover. Each look moves the scheduler on by 0.05 s until
            // both are fully there, as half-faded strokes could stay below the threshold for a
            // difference.
            ASSERT_TRUE(waitUntil([&] { scheduler.advance(0.05); return Motion::opacity(join) == 1.0 && Motion::opacity(dismiss) == 1.0; }, 5000))
                    << "the hover buttons did not end fully shown";
            const QImage shown = renderWidget(row, name, scale);
            // Hiding the buttons one after the other gives the three pictures. The order matters:
            // the cross goes first, so the second picture shows the whole join button, also where
            // the cross had covered it.
            dismiss->hide();
            const QImage noCross = renderWidget(row, name + QStringLiteral("-no-cross"), scale);
            join->hide();
            const QImage neither = renderWidget(row, name + QStringLiteral("-neither"), scale);
            // Grows pixel by pixel into the rectangle around the cross; it starts empty, so it
            // stays empty if nothing is drawn.
            QRect cross;
            int onButton = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (differs(shown, noCross, x, y)) {
                        cross |= QRect(x, y, 1, 1);
                        // The result is a bool added as 0 or 1: a pixel of the cross counts when
                        // the join button paints at the same place.
                        onButton += differs(noCross, neither, x, y);
                    }
            ASSERT_FALSE(cross.isEmpty()) << name.toStdString() << ": no cross drawn";
            // The symbol's strokes span 6 of its 10 pixels.
            EXPECT_GE(cross.width(), 5 * scale) << name.toStdString() << ": the cross is " << cross.width() / scale
                                                << " px wide, expected its 6 px";
            EXPECT_GE(cross.height(), 5 * scale) << name.toStdString() << ": the cross is " << cross.height() / scale
                                                 << " px high, expected its 6 px";
            // The allowance grows with the area of a pixel: 2 at scale 1, 4.5 at 1.5 and 8 at
            // scale 2.
            EXPECT_LE(onButton, 2 * scale * scale) << name.toStdString() << ": " << onButton
                                                   << " pixels of the cross lie on the join button's corner, expected none";
        }
    setDark(false);
}

} // namespace murvane::test

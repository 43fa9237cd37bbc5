// The Home page against the loopback backend: the schedule from the calendar service, the recent
// notes from the recordings list, the action items from the task store (ticks reach the backend,
// a ticked item lingers, a repeated tick changes nothing), the tips across restarts, the ask dock,
// the celebration, joining a meeting, and renders of the empty, set-up and full pages.
#include "../Support/DefaultLocales.h"
#include "../Support/LiveChild.h"
#include "../Support/TextContrast.h"
#include "../Support/WindowTestFixture.h"
#include "Calendar/CalendarTestSupport.h"
#include "Murvane/Home/HomeLabels.h"
#include "Murvane/UIKit/Symbols.h"
#include "Recordings/RecordingsTestSupport.h"

#include "Murvane/Calendar/CalendarScheduleViewModel.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Home/HomeActionItems.h"
#include "Murvane/Home/HomeAskDock.h"
#include "Murvane/Home/HomeCards.h"
#include "Murvane/Home/HomeCelebration.h"
#include "Murvane/Home/HomeSetupActions.h"
#include "Murvane/Home/HomeTexts.h"
#include "Murvane/Home/HomeTips.h"
#include "Murvane/Home/HomeView.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/Recordings/CompletedActionStore.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingsViewModel.h"
#include "Murvane/UIKit/AutoRecordingSnooze.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/KeyedRows.h"
#include "Murvane/UIKit/SharedStyles.h"
#include "MurvaneExtensions/Formatters.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAnalytics/MeetingLinks.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneUI/Components/Toast/Toast.h"
#include "MurvaneUI/Components/Toast/ToastPresentation.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/TextSize.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScopeGuard>
#include <QAccessible>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {

// The action-item rows a person can tick, top to bottom: a row on its way out takes no clicks.
QList<Home::HomeActionItemRow *> tickableRows(const QWidget *list)
{
    // The walk goes through the layout, not through the children, so an index in the result is a
    // place on the screen. A layout item that holds no widget gives null, which qobject_cast
    // passes on as null, so spacers and other widgets drop out. The list must have a layout; it is
    // read unchecked.
    QList<Home::HomeActionItemRow *> rows;
    for (int index = 0; index < list->layout()->count(); ++index) {
        auto *row = qobject_cast<Home::HomeActionItemRow *>(list->layout()->itemAt(index)->widget());
        // A row fading out is marked transparent for the mouse as it leaves, so the counts the
        // tests compare take in the staying rows alone, even half-way through an animation.
        if (row && !row->testAttribute(Qt::WA_TransparentForMouseEvents))
            rows.append(row);
    }
    return rows;
}

// The fixture plays the backend: answer() serves and changes the tasks and previews held here, so
// a test alters those fields to change what the next request brings. The helpers build the models
// bottom up (recordings, calendar, setup, then the view), as each takes plain pointers to the ones
// before. Time passes for animations and delays through scheduler.advance().
class HomePageTest : public WindowTest
{
protected:
    // The members, the client among them, are already built when this body runs. It points the
    // requests at the loopback server, sets the clock, and only then gives the store its client.
    HomePageTest()
    {
        preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
        // Quarter to ten local time leaves room on both sides of now: a meeting two hours ago and
        // one five hours ahead (14:45) both fall on the same day, and the tips test finds this
        // date in its stored switch day.
        clock.setNow(QDateTime(QDate(2026, 3, 4), QTime(9, 45)).toUTC());
        server.setFallback([this](const HttpRequest &request) { return answer(request); });
        // The shared pointer made from an empty owner points at the client without counting as an
        // owner, so the store neither keeps the client alive nor deletes it. That is why the
        // destructor detaches the store by hand.
        store.attach(std::shared_ptr<Authorized::Client>(std::shared_ptr<void>(), &client));
    }
    ~HomePageTest() override
    {
        // Members go in reverse order of declaration, so setupModel, declared after view, would be
        // destroyed while the view still held a plain pointer to it. Dropping the view first ends
        // its use of the setup model, the calendar, the recordings and the chat.
        view.reset();
        // The client still exists here, which the store's non-owning pointer depends on.
        store.detach();
    }

    // Builds one task as the backend sends it, all texts derived from the id: "a" gives block
    // "b-a" and name "Task a". The tests look rows up by these derived texts, so changing the
    // pattern changes their expectations too.
    QJsonObject task(const QString &id, const QString &recordingId, const QDateTime &time, bool done = false,
                     std::optional<QString> title = QStringLiteral("Weekly sync"))
    {
        QJsonObject object{{QStringLiteral("id"), id},
                           {QStringLiteral("recordingId"), recordingId},
                           {QStringLiteral("blockId"), QString(QStringLiteral("b-") + id)},
                           {QStringLiteral("recordingTime"), time.toUTC().toString(Qt::ISODate)},
                           {QStringLiteral("name"), QString(QStringLiteral("Task ") + id)},
                           {QStringLiteral("status"), QString(done ? QStringLiteral("done") : QStringLiteral("open"))}};
        // Without a title the key is left out altogether, not sent empty; the first test checks
        // that such an item comes out with an empty recording title.
        if (title)
            object.insert(QStringLiteral("recordingTitle"), *title);
        // For the backend "done" is the time of completion, and an open task has no such key. The
        // PATCH branch of answer() keeps the same rule by inserting or removing it.
        if (done)
            object.insert(QStringLiteral("done"), time.toUTC().toString(Qt::ISODate));
        return object;
    }

    // The server's fallback for requests. It runs when a request arrives and reads the fields as
    // they are at that moment, so what a test appends to tasks or previews shows up in the next
    // answer. A request that matches no branch gets a 404 with an empty object.
    HttpReply answer(const HttpRequest &request)
    {
        const QString path = request.path;
        if (request.method == "GET" && path == u"/api/task") {
            QJsonArray all;
            for (const QJsonObject &item : std::as_const(tasks))
                all.append(item);
            return HttpReply::json(200, recordingsEnvelope(all));
        }
        if (request.method == "GET" && path.startsWith(QStringLiteral("/api/recording/")) && path.endsWith(QStringLiteral("/task"))) {
            // Splitting "/api/recording/rec-1/task" at the slashes gives an empty first section,
            // "api", "recording", "rec-1" and "task", so section 3 is the id. The PATCH path
            // "/api/task/a" has its id in the same place.
            const QString id = path.section(QLatin1Char('/'), 3, 3);
            QJsonArray found;
            for (const QJsonObject &item : std::as_const(tasks))
                if (item.value(QStringLiteral("recordingId")).toString() == id)
                    found.append(item);
            return HttpReply::json(200, recordingsEnvelope(found));
        }
        if (request.method == "PATCH" && path.startsWith(QStringLiteral("/api/task/"))) {
            const QString id = path.section(QLatin1Char('/'), 3, 3);
            // The client sends the wanted state as a boolean. A body that is not JSON or lacks the
            // key reads as false, which reopens the task.
            const bool done = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("done")).toBool();
            // The loop takes the items by reference so that the change lands in the fixture's own
            // list. Later lists then carry it, and a test can wait for a tick to reach the backend
            // by looking at tasks.
            for (QJsonObject &item : tasks) {
                if (item.value(QStringLiteral("id")).toString() != id)
                    continue;
                if (done)
                    item.insert(QStringLiteral("done"), clock.now().toUTC().toString(Qt::ISODate));
                else
                    item.remove(QStringLiteral("done"));
                return HttpReply::json(200, recordingsEnvelope(item));
            }
            // An id no task has is answered as the backend's own "not found" error, not with the
            // bare 404 of an unknown path.
            return HttpReply::json(404, R"({"error":{"code":"entity_not_found"}})");
        }
        // The whole array goes out in one answer, whatever page was asked for.
        if (request.method == "GET" && path == u"/api/recording/preview")
            return HttpReply::json(200, recordingsEnvelope(previews));
        return HttpReply::json(404, "{}");
    }

    // Fills the backend with count recordings and loads them into fresh models. They lie an hour
    // apart, newest first: rec-0 is one hour old, rec-3 four. The previews are appended to those
    // already there, so a test that loads twice empties the array in between. A count of zero
    // works too and gives a loaded, empty list.
    void loadRecordings(int count)
    {
        for (int i = 0; i < count; ++i) {
            // The title of rec-0 holds a placeholder, quotes and a tag. A page that ran it through
            // a format or took it for rich text would show something else, which is what the
            // plain-text check on the first note card is about. The others have no title.
            QJsonObject preview = previewJson(QStringLiteral("rec-%1").arg(i), clock.now().addSecs(-3600 * (i + 1)), 1,
                                              i == 0 ? QStringLiteral("Design review %1 \"<b>\"") : QString());
            if (i == 0) {
                // Only rec-0 carries tags, a summary and counts, so the first note card is drawn
                // with everything and the rest show the card with little to say.
                preview.insert(QStringLiteral("tags"), QJsonArray{QStringLiteral("design"), QStringLiteral("q3"),
                                                                  QStringLiteral("ux"), QStringLiteral("team")});
                preview.insert(QStringLiteral("preview"), QStringLiteral("We settled the new sign-in flow and the "
                                                                         "order of the permission steps."));
                preview.insert(QStringLiteral("tasks"), 3);
                preview.insert(QStringLiteral("topics"), 4);
            }
            previews.append(preview);
        }
        // The model comes before the view model, which takes a plain pointer to it and shares its
        // meeting list.
        recordingsModel = std::make_unique<Recordings::Model>(
                Recordings::Model::Options{.api = &client, .toasts = toasts});
        recordings = std::make_unique<Recordings::ViewModel>(Recordings::ViewModel::Options{
                .api = &client,
                .recordingsModel = recordingsModel.get(),
                .previews = recordingsModel->previews()->meetingList,
                .toasts = toasts});
        bool done = false;
        recordings->fetchRecordingsIfNeeded(false, [&] { done = true; });
        // Each try moves the scheduler half a second, so a load that waits on a scheduled delay
        // gets on. A failed ASSERT leaves only this helper, not the test that called it: the
        // failure is recorded and the test carries on with what was loaded.
        ASSERT_TRUE(waitFor([&] {
            scheduler.advance(0.5);
            return done && recordings->isLoadedRecordings();
        }));
    }

    // Puts the events into the fake source, then builds the service and the schedule on top of it
    // and waits for them to arrive. Tests that need Home to show before the calendar answers build
    // these two themselves, as this wait would never end for them.
    void loadCalendar(const QList<HelperCalendarEvent> &events)
    {
        source.all = events;
        calendarService = std::make_unique<CalendarService>(CalendarService::Options{.api = &source});
        calendar = std::make_unique<CalendarScheduleViewModel>(calendarService.get());
        // The events still to come are visible; those over are not.
        qsizetype coming = 0;
        // Counts the events that end after now, since those over never become visible and waiting
        // for all would time out. Of the four in the populated page's test the one over by 8:15 is
        // left out, so the wait is for three. An empty list asks for none, and the wait passes at
        // its first look.
        for (const HelperCalendarEvent &event : events)
            coming += event.end > clock.now() ? 1 : 0;
        ASSERT_TRUE(waitFor([&] { return calendar->events().size() >= coming; }));
    }

    // A meeting in the work calendar with three people, which gives the card's detail line its
    // third part and makes it long enough to run out of space in a narrow window.
    HelperCalendarEvent meeting(const QString &id, const QDateTime &start, int minutes, bool link)
    {
        HelperCalendarEvent event = calendarTestEvent(id, start, minutes);
        event.calendarId = QStringLiteral("work");
        event.colorHex = QStringLiteral("#4A7BF7");
        event.attendees = {QStringLiteral("ana@example.com"), QStringLiteral("lee@example.com"),
                           QStringLiteral("sam@example.com")};
        // Without a link there is nothing to open; the populated page's test relies on that to
        // show that joining such an event opens no meeting.
        if (link)
            event.url = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
        return event;
    }

    // The sources are closures over the fixture's flags, so each call reads the flag as it is
    // then. A test changes a flag and lets the model refresh instead of building a new one. The
    // two recording permissions share one flag. The recordings pointer is taken now, so
    // loadRecordings() comes first.
    std::unique_ptr<HomeSetupModel> makeSetup()
    {
        return std::make_unique<HomeSetupModel>(
                nullptr, recordings.get(),
                HomeSetupModel::Sources{.hasMicrophoneAccess = [this] { return microphone; },
                                        .hasAudioTapPermission = [this] { return microphone; },
                                        .isCalendarConnected = [this] { return calendarConnected; }});
    }

    // Shows a HomeView on whatever models the fixture holds at this moment; a model not loaded yet
    // is passed as null. The callbacks count or list the calls, so a test can check that a button
    // did its work without a recording starting or a meeting opening.
    void makeView(HomeSetupModel *setup, bool withChat = true)
    {
        Home::HomeView::Options options{.setupModel = setup,
                                        .recordings = recordings.get(),
                                        .calendar = calendar.get(),
                                        .router = &router,
                                        .completedStore = &store,
                                        .performSetupStep = [this](HomeSetupStep step) { steps.append(step); },
                                        .onImport = [this] { ++imports; },
                                        .startRecording = [this] { ++starts; },
                                        .openMeeting = [this](const HelperCalendarEvent &event, bool record) {
                                            // Keeps the event's id with the record flag, so that
                                            // joining and joining with a recording can be told
                                            // apart.
                                            joined.append({event.eventIdentifier, record});
                                        }};
        // Left out, the chat option stays unset and the page is built without a chat model.
        if (withChat)
            options.chat = GlobalChat::MainView::Options{.viewModel = &chat};
        view = std::make_unique<Home::HomeView>(std::move(options));
        // The tests' sizes follow from this one: at 900 wide the open ask panel is min(816, 900 -
        // 64) = 816 wide, its upper limit.
        view->resize(900, 1100);
        view->show();
        settle();
    }

    // Home past its welcome, as a person who dismissed it sees it; resized and settled when a size is given.
    void makeViewPastWelcome(QSize size = {})
    {
        // The model is kept in the fixture and not in a local, because the view goes on reading it
        // after this helper has returned. The welcome is dismissed before the view is made, so the
        // page never starts on it.
        setupModel = makeSetup();
        setupModel->dismissWelcome();
        makeView(setupModel.get());
        // A default QSize is -1 by -1 and not valid, so a call without a size leaves the page at
        // 900 by 1100.
        if (size.isValid()) {
            view->resize(size);
            settle();
        }
    }

    // Lets posted events and scheduled work feed each other for a few rounds: a reply may start a
    // delay, and the delay's end may post a rebuild. In all it takes about 80 ms of real time and
    // 0.2 s of scheduler time, so tests that measure an animation step the scheduler themselves
    // instead.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            spinFor(20);
            scheduler.advance(0.05);
        }
    }

    // Finds the widgets of a type, and of a name if one is given, that the page shows. It looks
    // inside the scrolled column only, so the ask dock, its scrim and the popup are looked up on
    // the view. Visibility is judged relative to the view: a widget in a hidden section is left
    // out, while hiding the view itself changes nothing.
    template<typename T>
    QList<T *> shown(const char *name = nullptr) const
    {
        QList<T *> found;
        for (T *widget : view->column()->findChildren<T *>())
            if (widget->isVisibleTo(view.get()) && (!name || widget->objectName() == QLatin1String(name)))
                found.append(widget);
        return found;
    }

    // Declared before the client and the models, so it is destroyed after them and is there for as
    // long as they can ask.
    HttpServer server;
    // Both tokens run out in 2030, years after the test clock's 2026. The client is held by a
    // shared pointer because the chat model takes one.
    std::shared_ptr<Authorized::Client> clientPointer = std::make_shared<Authorized::Client>(
            UserCredentials{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                                            {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                                            Authorized::MurvaneUser::mockUser()},
            nullptr);
    // Initialised from the pointer above, so it has to stay below it. The models and the store
    // take the address of this one client, so all parts of the page talk to the same server.
    Authorized::Client &client = *clientPointer;
    std::shared_ptr<RecordingToastPresenter> toasts = std::make_shared<RecordingToastPresenter>();
    Recordings::CompletedActionStore store;
    FakeCalendarSource source;
    std::unique_ptr<CalendarService> calendarService;
    std::unique_ptr<CalendarScheduleViewModel> calendar;
    std::unique_ptr<Recordings::Model> recordingsModel;
    std::unique_ptr<Recordings::ViewModel> recordings;
    GlobalChat::ViewModel chat{clientPointer, nullptr};
    Router router;
    // The backend's task list, both read and changed by answer().
    QList<QJsonObject> tasks;
    QJsonArray previews;
    // Both flags start as granted, so a test that says nothing gets a person who is set up. A test
    // that turns one off does so before makeSetup() or refreshes the model afterwards.
    bool microphone = true;
    bool calendarConnected = true;
    QList<HomeSetupStep> steps;
    int imports = 0;
    int starts = 0;
    QList<std::pair<QString, bool>> joined;
    std::unique_ptr<Home::HomeView> view;
    std::unique_ptr<HomeSetupModel> setupModel;

    // Brings the model's items up to date as the Home view does when it shows.
    bool reloaded(Home::HomeActionItemsModel &model)
    {
        // reload() is a coroutine, and runDetached() returns before it is through; the flag set
        // after the co_await tells that the items are in. A timeout comes back as false, so the
        // caller's ASSERT_TRUE stops the test itself.
        bool done = false;
        runDetached([&]() -> QCoro::Task<void> {
            co_await model.reload();
            done = true;
        });
        return waitFor([&] { return done; });
    }
};

// Works on the model and the list alone, without a HomeView. One tick is followed from the click
// through the write to the backend, the analytics event and the linger to the row's going.
TEST_F(HomePageTest, ActionItemsOrderWindowAndTicksReachTheBackend)
{
    const QDateTime now = clock.now();
    // The tasks are given out of order and cover the edges: "a" and "done" share a time, as do "c"
    // and "d", so the id decides between them; "edge" lies exactly on the lookback and stays,
    // "old" one second beyond it and is dropped.
    tasks = {task("a", "rec-1", now.addSecs(-3600)),
             task("c", "rec-2", now.addDays(-2)),
             task("d", "rec-2", now.addDays(-2)),
             task("edge", "rec-3", now.addSecs(-Home::HomeActionItemsModel::lookback)),
             task("old", "rec-4", now.addSecs(-Home::HomeActionItemsModel::lookback - 1)),
             task("done", "rec-1", now.addSecs(-3600), true, std::nullopt)};
    Home::HomeActionItemsModel model(&store);
    ASSERT_TRUE(reloaded(model));
    QStringList order;
    for (const Home::HomeActionItemsModel::Item &item : model.items())
        order << item.blockId;
    // Newest first; equal times by the greater item id; exactly 14 days old still counts.
    EXPECT_EQ(order, (QStringList{"b-done", "b-a", "b-d", "b-c", "b-edge"}));
    EXPECT_EQ(model.items().first().recordingTitle, QString());
    // The identifier is the recording id with the block id straight after it, with no separator:
    // "rec-1" and "b-done". The lingering set is keyed by the same text.
    EXPECT_EQ(model.items().first().identifier(), QStringLiteral("rec-1b-done"));
    // Five items are inside the window and one of them is done, which leaves four.
    EXPECT_EQ(model.openItems().size(), 4);

    // The list shows open items only and at most three, so "b-done", first in the model, is absent
    // and the rows are Task a, Task d and Task c.
    Home::HomeActionItemsList list(&model, 3, {});
    ASSERT_EQ(tickableRows(&list).size(), 3);
    // A screen reader meets each tick as the item's check box, checked once done.
    const auto tickRead = [&](int row) {
        // The query gives null for a widget without an accessible side, or when no check box is
        // found; the reading is then "nothing" and the comparison fails with a clear text instead
        // of a crash. The row is looked up on each call, as a tick replaces it.
        QAccessibleInterface *tick = QAccessible::queryAccessibleInterface(
                tickableRows(&list).at(row)->findChild<QAbstractButton *>(QStringLiteral("checkBox")));
        return tick ? QStringLiteral("%1 %2 %3")
                              .arg(tick->role() == QAccessible::CheckBox ? QStringLiteral("check box")
                                                                         : QStringLiteral("role %1").arg(tick->role()),
                                   tick->text(QAccessible::Name),
                                   tick->state().checked ? QStringLiteral("checked") : QStringLiteral("unchecked"))
                    : QStringLiteral("nothing");
    };
    EXPECT_EQ(tickRead(0), QStringLiteral("check box Task a unchecked"));
    // The requests of the reload are forgotten here, so the first one counted from now on has to
    // be the tick's write.
    server.clearRequests();
    QTest::mouseClick(tickableRows(&list).first()->findChild<QAbstractButton *>(QStringLiteral("checkBox")),
                      Qt::LeftButton, {}, QPoint(20, 20));
    // Written at once, kept in the list drawn done.
    ASSERT_TRUE(waitFor([&] { return server.requestCount() >= 1; }));
    EXPECT_EQ(server.requests().first().method, "PATCH");
    EXPECT_EQ(server.requests().first().path, QStringLiteral("/api/task/a"));
    spinFor(20);
    // Still three rows: the ticked item holds its place while it lingers, and the item next in
    // line waits.
    ASSERT_EQ(tickableRows(&list).size(), 3);
    EXPECT_TRUE(tickableRows(&list).first()->isCompleted());
    EXPECT_EQ(tickRead(0), QStringLiteral("check box Task a checked"));
    EXPECT_TRUE(tickableRows(&list).first()->findChild<QLabel *>(QStringLiteral("nameLabel"))->font().strikeOut());
    const QList<QVariantMap> ticks = eventsNamed(QStringLiteral("app_recording"));
    ASSERT_EQ(ticks.size(), 1);
    EXPECT_EQ(ticks.first().value(QStringLiteral("meta.info")), QStringLiteral("Complete Action Item From Home"));
    EXPECT_EQ(ticks.first().value(QStringLiteral("metadata")), QStringLiteral("done"));
    EXPECT_EQ(ticks.first().value(QStringLiteral("recording_id")), QStringLiteral("rec-1"));

    // The two steps fall on either side of the linger's end: after 1.2 s the item is still in the
    // set, after 1.3 s it is not.
    scheduler.advance(1.2);
    spinFor(20);
    EXPECT_TRUE(list.lingering().contains(QStringLiteral("rec-1b-a")));
    scheduler.advance(0.1);
    spinFor(20);
    EXPECT_TRUE(list.lingering().isEmpty());
    QStringList rows;
    for (Home::HomeActionItemRow *row : tickableRows(&list))
        rows << row->findChild<QLabel *>(QStringLiteral("nameLabel"))->text();
    // The item exactly 14 days old has aged out of the window meanwhile.
    EXPECT_EQ(rows, (QStringList{"Task d", "Task c"}));
    // The tick has to arrive in the backend's own list. Task "a" is the first there, and its
    // "done" key is undefined until the PATCH is answered.
    ASSERT_TRUE(waitFor([&] { return !tasks.first().value(QStringLiteral("done")).isUndefined(); }));
}

// Runs once with motion and once without. Rows are compared by pointer, not by text, because what
// is checked is that the rows which stay keep their widgets while one leaves and another comes.
TEST_F(HomePageTest, ATickedRowFadesOutWhenItsLingerEndsWhileTheNextTakesItsSlotAndTheOthersStay)
{
    const QDateTime now = clock.now();
    // Four items for a list of three, so the fourth, Task d, comes in only when a slot is free.
    tasks = {task("a", "rec-1", now.addSecs(-60)), task("b", "rec-1", now.addSecs(-120)),
             task("c", "rec-1", now.addSecs(-180)), task("d", "rec-1", now.addSecs(-240))};
    Home::HomeActionItemsModel model(&store);
    ASSERT_TRUE(reloaded(model));
    for (const bool reduced : {false, true}) {
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        // The first round leaves Task a done. Reopening everything gives the second round the same
        // four open items.
        for (const Home::HomeActionItemsModel::Item &item : model.items())
            store.setCompleted(item.blockId, item.recordingId, false);
        Home::HomeActionItemsList list(&model, 3, {});
        list.resize(400, 200);
        list.show();
        spinFor(20);
        ASSERT_EQ(tickableRows(&list).size(), 3);
        const QList<Home::HomeActionItemRow *> before = tickableRows(&list);
        // A change of the model that leaves the rows as they were keeps their widgets.
        Q_EMIT model.changed();
        // Gives a rebuild posted by the signal the time to run; comparing straight away would pass
        // even if it replaced the rows.
        spinFor(20);
        EXPECT_EQ(tickableRows(&list), before);

        list.toggle(model.items().first());
        spinFor(20);
        // Drawn done: the same row drawn anew, in its place, at once.
        ASSERT_EQ(tickableRows(&list).size(), 3);
        EXPECT_TRUE(tickableRows(&list).first()->isCompleted());
        // The rows below the ticked one are the same widgets as before. The ticked row itself is
        // drawn anew, so its pointer is taken after the tick and not from the earlier list.
        EXPECT_EQ(tickableRows(&list).mid(1), before.mid(1));
        // The row is deleted once it has faded. The QPointer turns null then, which lets the last
        // checks ask whether it is gone.
        QPointer<Home::HomeActionItemRow> ticked = tickableRows(&list).first();

        scheduler.advance(Home::HomeActionItemsModel::lingerDuration);
        spinFor(20);
        QStringList names;
        for (Home::HomeActionItemRow *row : tickableRows(&list))
            names << row->findChild<QLabel *>(QStringLiteral("nameLabel"))->text();
        EXPECT_EQ(names, (QStringList{"Task b", "Task c", "Task d"}));
        // Task b and Task c moved up with their widgets; only the row of Task d is new.
        EXPECT_EQ(tickableRows(&list).mid(0, 2), before.mid(1));
        if (reduced) {
            // Qt does not deliver deferred deletions from a plain processEvents(), so they are
            // sent by hand before asking whether the row is gone.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(!ticked || ticked->isHidden());
            EXPECT_EQ(Motion::opacity(tickableRows(&list).last()), 1.0);
            continue;
        }
        // The ticked row fades out where it stood while the fourth item fades into the slot.
        ASSERT_TRUE(ticked);
        EXPECT_TRUE(ticked->testAttribute(Qt::WA_TransparentForMouseEvents));
        // After 0.2 s both fades are under way: the old row is no longer whole and the new one not
        // yet, while the rows that stayed are at full opacity. 0.3 s later both fades have to be
        // over.
        scheduler.advance(0.2);
        EXPECT_GT(Motion::opacity(ticked), 0.0);
        EXPECT_LT(Motion::opacity(ticked), 1.0);
        EXPECT_LT(Motion::opacity(tickableRows(&list).last()), 1.0);
        EXPECT_GT(Motion::opacity(tickableRows(&list).last()), 0.0);
        EXPECT_EQ(Motion::opacity(tickableRows(&list).first()), 1.0);
        scheduler.advance(0.3);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(ticked);
        EXPECT_EQ(Motion::opacity(tickableRows(&list).last()), 1.0);
        // QWIDGETSIZE_MAX is Qt's value for no limit. A limit left on the row would cut off a name
        // that later needs more lines.
        EXPECT_EQ(tickableRows(&list).last()->maximumHeight(), QWIDGETSIZE_MAX);
    }
    // Reduced motion is a global setting and not the fixture's, so the override is taken away
    // again for the tests that follow.
    WindowAdditions::setReducedMotionProvider(nullptr);
}

// The tick box fills over 0.18 s (part-way half-way through) and empties the same way; at once under
// reduced motion.
TEST_F(HomePageTest, ATickEasesIntoTheBoxOrIsThereAtOnceUnderReducedMotion)
{
    const QDateTime now = clock.now();
    tasks = {task("a", "rec-1", now.addSecs(-60)), task("b", "rec-1", now.addSecs(-120))};
    Home::HomeActionItemsModel model(&store);
    ASSERT_TRUE(reloaded(model));
    Home::HomeActionItemsList list(&model, 3, {});
    list.resize(400, 200);
    list.show();
    spinFor(20);
    // Takes a picture of the first row's tick box. It lets events run first and finds the row
    // again each time, because a tick swaps the row's widget and an older pointer would show the
    // wrong one.
    const auto box = [&] {
        spinFor(20);
        return tickableRows(&list).first()->findChild<QWidget *>(QStringLiteral("checkBox"))->grab().toImage();
    };
    // One frame more than the duration, so that the animation's last step is surely behind the
    // check and rounding cannot leave it a hair short.
    constexpr double frame = 1.0 / 60;
    const double d = Home::HomeActionItemsList::tickDuration;
    const QImage open = box();
    list.toggle(model.items().first());
    // No scheduler time has passed since the toggle, so the freshly drawn row must look exactly
    // like the open one; a difference would be seen as a jump.
    EXPECT_EQ(box(), open) << "the tick jumped at the start";
    scheduler.advance(d / 2);
    const QImage halfway = box();
    scheduler.advance(d / 2 + frame);
    const QImage ticked = box();
    EXPECT_NE(halfway, open);
    EXPECT_NE(halfway, ticked) << "the box filled at once";
    // Only about 0.2 s have passed since the tick, well inside the linger, so the item is still
    // the first row and can be opened again in place.
    list.toggle(model.items().first());
    scheduler.advance(d / 2);
    EXPECT_NE(box(), open) << "the box emptied at once";
    scheduler.advance(d / 2 + frame);
    EXPECT_EQ(box(), open);
    WindowAdditions::setReducedMotionProvider([] { return true; });
    // The guard puts the setting back however the test ends, even when an assertion leaves it
    // early.
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    list.toggle(model.items().first());
    // Only events run between the toggle and the picture and the scheduler stands still, so the
    // filled box cannot be the end of an animation.
    EXPECT_EQ(box(), ticked) << "reduced motion ticks at once";
}

TEST_F(HomePageTest, AnActionItemsNameTakesTheLinesItsWidthNeedsBesideItsTickBox)
{
    const QDateTime now = clock.now();
    // A name over twenty characters that fits one line of the row, and one that needs two.
    const QString oneLine = QStringLiteral("Hand over the signing key");
    const QString twoLines = QStringLiteral("Write up the pricing workshop's open questions for the finance team and "
                                            "send them round before the board meets on Thursday");
    tasks = {task("a", "rec-1", now.addSecs(-60)), task("b", "rec-1", now.addSecs(-120))};
    // Both tasks keep the ids and times task() gave them; only the names are replaced, in the
    // backend's list and before the reload reads it.
    tasks[0].insert(QStringLiteral("name"), oneLine);
    tasks[1].insert(QStringLiteral("name"), twoLines);
    Home::HomeActionItemsModel model(&store);
    ASSERT_TRUE(reloaded(model));
    Home::HomeActionItemsList list(&model, 3, {});
    list.resize(640, 300);
    list.show();
    spinFor(20);
    ASSERT_EQ(tickableRows(&list).size(), 2);
    for (Home::HomeActionItemRow *row : tickableRows(&list)) {
        const auto *name = row->findChild<QLabel *>(QStringLiteral("nameLabel"));
        const auto *check = row->findChild<QAbstractButton *>(QStringLiteral("checkBox"));
        ASSERT_TRUE(name && check);
        const int lineSpacing = name->fontMetrics().lineSpacing();
        const int wanted = name->text() == oneLine ? 1 : 2;
        // Adding half a line before dividing rounds to the nearest count: with a line of 16, a
        // label 18 high gives 26 / 16 = 1 and one 34 high gives 42 / 16 = 2. A pixel or two of
        // padding so makes no extra line.
        const int lines = (name->height() + lineSpacing / 2) / lineSpacing;
        EXPECT_EQ(lines, wanted) << "\"" << name->text().toStdString() << "\" is " << name->height() << " px high in "
                                 << name->width() << " px (a line is " << lineSpacing << " px)";
        // The name's first line stands beside the tick box, not below it.
        const int nameTop = name->mapTo(row, QPoint(0, 0)).y();
        // Half a line of leeway allows for text and box having different heights, yet still fails
        // when the name has slipped a whole line down.
        EXPECT_LE(std::abs(nameTop - check->y()), lineSpacing / 2) << name->text().toStdString();
    }
}

TEST_F(HomePageTest, ReopeningWhileLingeringAndRepeatedTicks)
{
    const QDateTime now = clock.now();
    tasks = {task("a", "rec-1", now.addSecs(-60)), task("b", "rec-1", now.addSecs(-120))};
    Home::HomeActionItemsModel model(&store);
    ASSERT_TRUE(reloaded(model));
    // Without a limit the list shows every open item, so both rows are there whatever is ticked.
    Home::HomeActionItemsList list(&model, std::nullopt, {});
    // A copy and not a reference: the item is used again after the toggles, when the model's own
    // list may have been built anew.
    const Home::HomeActionItemsModel::Item a = model.items().first();
    list.toggle(a);
    // Half a second is well inside the linger, so the second toggle meets a row that is still
    // there.
    scheduler.advance(0.5);
    list.toggle(a);
    spinFor(20);
    // Reopened within its lingering time: open again, out of the lingering set, still listed.
    EXPECT_FALSE(model.isCompleted(a));
    EXPECT_TRUE(list.lingering().isEmpty());
    EXPECT_EQ(tickableRows(&list).size(), 2);
    EXPECT_EQ(eventsNamed(QStringLiteral("app_recording")).last().value(QStringLiteral("metadata")),
              QStringLiteral("reopened"));

    // The state the user chose is written: asking twice for "done" sends one write and stays done.
    ASSERT_TRUE(waitFor([&] { return server.requestCount() >= 3; }));
    // The writes of the tick and the reopening were waited for above. Forgetting them here means
    // that whatever is counted next belongs to the second item.
    server.clearRequests();
    const Home::HomeActionItemsModel::Item b = model.items().last();
    store.setCompleted(b.blockId, b.recordingId, true);
    store.setCompleted(b.blockId, b.recordingId, true);
    ASSERT_TRUE(waitFor([&] { return server.requestCount() >= 1; }));
    // The wait above ends at the first write. This pause gives a second one the time to arrive, so
    // that the count of one means something.
    spinFor(50);
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(model.isCompleted(b));
}

// The fullest page, walked from top to bottom: the meeting card, the rest of the day, the notes
// and the action items, then what their buttons and links do to the router and the callbacks.
TEST_F(HomePageTest, PopulatedPageSchedulesNotesAndActions)
{
    const QDateTime now = clock.now();
    loadRecordings(4);
    // At 9:45 "running" lasts from 9:00 to 10:00, "overlap" from 9:30 to 10:30, "later" starts at
    // 12:45 and "ended" was over at 8:15. Two are under way at once: the one that began first gets
    // the card, the other joins "later" in the rows, and "ended" shows nowhere.
    loadCalendar({meeting("running", now.addSecs(-45 * 60), 60, true), meeting("overlap", now.addSecs(-15 * 60), 60, false),
                  meeting("later", now.addSecs(3 * 3600), 30, true), meeting("ended", now.addSecs(-2 * 3600), 30, false)});
    // Five open items belong to rec-0. The page shows three, its link names all five, and the
    // popup lists them all.
    tasks = {task("a", "rec-0", now.addSecs(-3600)), task("b", "rec-0", now.addDays(-1)),
             task("c", "rec-0", now.addDays(-2)), task("d", "rec-0", now.addDays(-5)),
             task("e", "rec-0", now.addDays(-6))};
    makeViewPastWelcome();
    // The items arrive in an answer of their own, so the page is polled until the first row is
    // there; one settle() may be too short.
    ASSERT_TRUE(waitFor([&] {
        settle();
        return !shown<Home::HomeActionItemRow>().isEmpty();
    }));
    EXPECT_FALSE(view->isHomeEmpty());
    const QList<Home::NextMeetingCard *> cards = shown<Home::NextMeetingCard>();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.first()->event().eventIdentifier, QStringLiteral("running"));
    EXPECT_EQ(cards.first()->findChild<QLabel *>(QStringLiteral("homeNextMeetingStart"))->text(),
              Home::homeText(QStringLiteral("home.next_meeting.now")));
    ASSERT_TRUE(cards.first()->findChild<QAbstractButton *>(QStringLiteral("homeJoinAndRecord")));
    QStringList later;
    for (Home::ScheduleRow *row : shown<Home::ScheduleRow>())
        later << row->event().eventIdentifier;
    EXPECT_EQ(later, (QStringList{"overlap", "later"}));
    // The meeting under way beside the card is among them: their heading does not call them later.
    QStringList headings;
    for (QWidget *header : shown<QWidget>("homeSectionHeader"))
        for (QLabel *title : header->findChildren<QLabel *>())
            headings << title->text();
    EXPECT_TRUE(headings.contains(Home::homeText(QStringLiteral("home.section.later_today")))) << headings.join(u'|').toStdString();
    EXPECT_FALSE(Home::homeText(QStringLiteral("home.section.later_today")).contains(QStringLiteral("later"), Qt::CaseInsensitive))
            << "a meeting under way is listed as later";
    EXPECT_TRUE(shown<QWidget>("homeTodayCard").isEmpty());
    // Four recordings are loaded, and the page shows the newest three.
    EXPECT_EQ(shown<Home::NoteCard>().size(), 3);
    // Outside text is plain text.
    EXPECT_EQ(shown<Home::NoteCard>().first()->findChild<QLabel *>(QStringLiteral("homeNoteTitle"))->textFormat(),
              Qt::PlainText);
    EXPECT_EQ(shown<Home::HomeActionItemRow>().size(), 3);

    // Drops the events sent while the page was built, so that exactly one can be expected for the
    // click.
    analytics->events.clear();
    QTest::mouseClick(cards.first()->findChild<QAbstractButton *>(QStringLiteral("homeJoinAndRecord")), Qt::LeftButton);
    ASSERT_EQ(joined.size(), 1);
    EXPECT_EQ(joined.first(), (std::pair<QString, bool>{QStringLiteral("running"), true}));
    const QList<QVariantMap> joins = eventsNamed(QStringLiteral("app_celendar"));
    ASSERT_EQ(joins.size(), 1);
    EXPECT_EQ(joins.first().value(QStringLiteral("meta.info")), QStringLiteral("Join And Record From Home"));
    EXPECT_EQ(joins.first().value(QStringLiteral("calendar_event_id")), QStringLiteral("running"));

    // An event without a link only records: nothing opens.
    view->joinMeeting(meeting("overlap", now, 30, false), false);
    // The count is still the one from the click before.
    EXPECT_EQ(joined.size(), 1);

    // Opening an event of the schedule selects it in the calendar, from Home.
    view->openEvent(cards.first()->event());
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::calendar);
    // The router holds the occurrence's identifier, not the event identifier the checks above
    // compare.
    EXPECT_EQ(router.selectedCalendarEventId(), cards.first()->event().occurrenceIdentifier());
    EXPECT_EQ(router.detailOrigin(), Router::DetailOrigin::home());

    auto *section = view->column()->findChild<Home::HomeActionItemsSection *>();
    ASSERT_TRUE(section && test::liveChild<QAbstractButton>(section, QStringLiteral("homeSectionLink")));
    EXPECT_EQ(test::liveChild<QAbstractButton>(section, QStringLiteral("homeSectionLink"))->text(), Home::homeText(QStringLiteral("home.actions.all"), {QStringLiteral("5")}));
    QTest::mouseClick(test::liveChild<QAbstractButton>(section, QStringLiteral("homeSectionLink")), Qt::LeftButton);
    ASSERT_TRUE(test::liveChild<Home::HomeActionItemsPopup>(view.get(), QStringLiteral("homeActionItemsPopup")));
    EXPECT_EQ(test::liveChild<Home::HomeActionItemsPopup>(view.get(), QStringLiteral("homeActionItemsPopup"))->findChild<QLabel *>(QStringLiteral("homeActionItemsCount"))->text(), QStringLiteral("5"));
    const QWidget *popupList
            = test::liveChild<Home::HomeActionItemsPopup>(view.get(), QStringLiteral("homeActionItemsPopup"))->list();
    // The popup's list is not cut at three.
    EXPECT_EQ(tickableRows(popupList).size(), 5);
    // Opening an item from the popup closes it first, then opens the recording on that item.
    tickableRows(popupList).at(1)->open();
    // The popup is gone after this, and its list with it, so popupList is not used from here on.
    settle();
    EXPECT_FALSE(test::liveChild<Home::HomeActionItemsPopup>(view.get(), QStringLiteral("homeActionItemsPopup")));
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::notes);
    EXPECT_EQ(router.pendingActionsRecordingId(), QStringLiteral("rec-0"));
    // Row 1 is the second newest item, "b", one day old, so the block is "b-b".
    EXPECT_EQ(router.pendingActionsBlockId(), QStringLiteral("b-b"));
}

// A start whose calendar answers after Home is painted: until the first list comes, the day's
// meetings are not known, and Home claims neither a clear day nor meetings; then it shows what came.
TEST_F(HomePageTest, TheTodayCardWaitsForTheCalendarsFirstList)
{
    const QDateTime now = clock.now();
    loadRecordings(4);
    // One round of the test: what the calendar will answer, how many rows should follow, and
    // whether the card for a clear day should show.
    struct Case
    {
        const char *name;
        QList<HelperCalendarEvent> events;
        int rows;
        bool clearCard;
    };
    // The nearest meeting is two hours off. All three are expected as rows, so none of them is
    // taken out for the meeting card.
    const QList<Case> cases{
            {"with-meetings",
             {meeting("one", now.addSecs(2 * 3600), 30, true), meeting("two", now.addSecs(3 * 3600), 30, false),
              meeting("three", now.addSecs(4 * 3600), 30, false)},
             3, false},
            {"clear-day", {}, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        source.all = c.events;
        // Set before the service is made, so that its very first request is held back as well.
        // loadCalendar() is no use here, since it waits for the events to come.
        source.holdsAnswers = true;
        calendarService = std::make_unique<CalendarService>(CalendarService::Options{.api = &source});
        calendar = std::make_unique<CalendarScheduleViewModel>(calendarService.get());
        auto setup = makeSetup();
        setup->dismissWelcome();
        makeView(setup.get());
        // Without this wait the checks below could pass merely because nothing had been asked yet.
        ASSERT_TRUE(waitFor([&] { return !source.held.isEmpty(); })) << "the calendar was never asked";
        settle();
        renderWidget(*view, QStringLiteral("home-before-calendar-%1").arg(QLatin1String(c.name)));
        EXPECT_TRUE(shown<QWidget>("homeTodayCard").isEmpty()) << "a clear day claimed before the calendar answered";
        EXPECT_TRUE(shown<Home::ScheduleRow>().isEmpty());

        source.answerHeld();
        // The last condition ties the card to the case. On a clear day the card is there, so
        // isEmpty() is false and differs from clearCard, which is true; with meetings it is the
        // other way round. The calendar must also have answered, since no rows alone would fit the
        // state before.
        ASSERT_TRUE(waitFor([&] {
            settle();
            return calendar->hasReceivedEvents() && int(shown<Home::ScheduleRow>().size()) == c.rows
                    && shown<QWidget>("homeTodayCard").isEmpty() != c.clearCard;
        })) << shown<Home::ScheduleRow>().size() << " rows, today card "
            << !shown<QWidget>("homeTodayCard").isEmpty();
        renderWidget(*view, QStringLiteral("home-after-calendar-%1").arg(QLatin1String(c.name)));
        // The next round replaces the calendar, and this round's setup model ends with the loop
        // body. The view reads both, so it goes first.
        view.reset();
        source.holdsAnswers = false;
    }
}

// A start builds Home whole: the page waits for the day's meetings and the notes' action items and
// then shows them together with the notes, instead of each arriving later and pushing the rest down.
TEST_F(HomePageTest, TheFirstPageShowsWholeOnceItsAnswersAreIn)
{
    const QDateTime now = clock.now();
    loadRecordings(4);
    tasks = {task("a", "rec-0", now.addSecs(-3600)), task("b", "rec-0", now.addDays(-1))};
    // Ten minutes ahead is near enough for the meeting card, the part that would push the rest of
    // the page down if it came late.
    source.all = {meeting("soon", now.addSecs(10 * 60), 30, true)};
    source.holdsAnswers = true;
    calendarService = std::make_unique<CalendarService>(CalendarService::Options{.api = &source});
    calendar = std::make_unique<CalendarScheduleViewModel>(calendarService.get());
    makeViewPastWelcome();
    ASSERT_TRUE(waitFor([&] { return !source.held.isEmpty(); })) << "the calendar was never asked";
    settle();
    // The recordings are loaded already and the notes could be drawn, yet the whole column stays
    // hidden until the calendar has answered.
    EXPECT_FALSE(view->column()->isVisibleTo(view.get()))
            << "the page showed before the day's meetings were known: the meeting card would push it down";
    source.answerHeld();
    ASSERT_TRUE(waitFor([&] {
        settle();
        return view->column()->isVisibleTo(view.get());
    })) << "the page never showed";
    // Whole in its first frame.
    renderWidget(*view, QStringLiteral("home-first-page-whole"));
    // The wait ends with the first round that finds the column visible, and nothing is waited for
    // after it. Parts that came in noticeably later would be missing here.
    EXPECT_EQ(shown<Home::NextMeetingCard>().size(), 1);
    EXPECT_FALSE(shown<Home::HomeActionItemRow>().isEmpty()) << "the action items came after the page";
    EXPECT_FALSE(shown<QWidget>("homeRecentNotes").isEmpty());
}

// Two things that pull against each other: a small change must leave the rest of the page alone,
// while a new version of a recording must still bring in action items that did not exist when the
// page was made.
TEST_F(HomePageTest, AChangedNoteRedrawsTheRecentNotesAloneAndANewVersionBringsItsActionItems)
{
    const QDateTime now = clock.now();
    loadRecordings(4);
    loadCalendar({meeting("running", now.addSecs(-10 * 60), 30, true)});
    tasks = {task("a", "rec-0", now.addSecs(-3600))};
    makeViewPastWelcome();
    ASSERT_TRUE(waitFor([&] {
        settle();
        return shown<Home::HomeActionItemRow>().size() == 1;
    }));
    ASSERT_EQ(shown<Home::NextMeetingCard>().size(), 1);
    // If the page is built anew, the old widgets are deleted and these pointers turn null. A new
    // card with the same look would not pass for the old one.
    const QPointer<Home::NextMeetingCard> card = shown<Home::NextMeetingCard>().first();
    const QPointer<Home::HomeActionItemRow> row = shown<Home::HomeActionItemRow>().first();

    // A rename from elsewhere: the note's card shows it, the rest of the page stays as it was.
    Recordings::List<Recordings::Preview> *list = recordings->previews();
    Recordings::Preview *second = list->item(QStringLiteral("rec-1"));
    ASSERT_TRUE(second);
    QList<QPointer<QLabel>> titlesBefore;
    for (Home::NoteCard *note : shown<Home::NoteCard>())
        titlesBefore << note->findChild<QLabel *>(QStringLiteral("homeNoteTitle"));
    // The title is changed inside updateItem(), so the list that the page watches knows of the
    // change. The tags in the new title must come out as typed.
    list->updateItem(second, [&] { second->setTitle(QStringLiteral("Renamed <i>elsewhere</i>")); });
    settle();
    QStringList titles;
    QList<QPointer<QLabel>> titlesAfter;
    for (Home::NoteCard *note : shown<Home::NoteCard>()) {
        QLabel *title = note->findChild<QLabel *>(QStringLiteral("homeNoteTitle"));
        titles << (title ? title->text() : QStringLiteral("(no title)"));
        titlesAfter << title;
    }
    EXPECT_TRUE(titles.contains(QStringLiteral("Renamed <i>elsewhere</i>"))) << titles.join(u'|').toStdString();
    EXPECT_EQ(shown<Home::NoteCard>().size(), 3);
    // The same three notes: their cards and labels stay, the renamed one with its new text.
    EXPECT_EQ(titlesAfter, titlesBefore) << "the recent notes were built anew for a rename";
    EXPECT_TRUE(card && card->isVisibleTo(view.get())) << "the meeting card was rebuilt for a note's rename";
    EXPECT_TRUE(row && row->isVisibleTo(view.get())) << "the action items were rebuilt for a note's rename";

    // A new version of a recording that now has action items: Home asks for them while it shows.
    QJsonObject changed = previews.at(2).toObject();
    // The new version and the task count reach the page through the preview, the item itself
    // through the task list; the backend gets both before the fetch.
    changed.insert(QStringLiteral("version"), 2);
    changed.insert(QStringLiteral("tasks"), 1);
    previews.replace(2, changed);
    tasks.append(task("b", "rec-2", now.addSecs(-3 * 3600)));
    bool fetched = false;
    recordings->fetchRecordingsIfNeeded(true, [&] { fetched = true; });
    ASSERT_TRUE(waitFor([&] {
        settle();
        return fetched && shown<Home::HomeActionItemRow>().size() == 2;
    }));

    // The same while the page waits to be made again for another change (the day's meetings).
    QJsonObject third = previews.at(3).toObject();
    third.insert(QStringLiteral("version"), 2);
    third.insert(QStringLiteral("tasks"), 1);
    previews.replace(3, third);
    tasks.append(task("c", "rec-3", now.addSecs(-4 * 3600)));
    const std::optional<Authorized::RecordingPreview> value
            = Authorized::RecordingPreview::decodeText(QJsonDocument(third).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(value);
    // The signal queues a rebuild of the page, and no events run before mergePage() below. The new
    // version therefore arrives while the page is already waiting to be made again, and its action
    // items must be asked for all the same.
    Q_EMIT calendar->groupedEventsChanged();
    list->mergePage(QList<Authorized::RecordingPreview>{*value});
    EXPECT_TRUE(waitFor([&] {
        settle();
        return shown<Home::HomeActionItemRow>().size() == 3;
    })) << "the new version's action items were not asked for";
}

TEST_F(HomePageTest, EmptyPageTodayCardAndQuickActions)
{
    loadRecordings(0);
    // The event runs from local midnight for 24 hours, so it is still going on at 9:45 and
    // loadCalendar() waits for it to appear.
    HelperCalendarEvent allDay = calendarTestEvent(QStringLiteral("holiday"), QDateTime(clock.now().toLocalTime().date(), QTime(0, 0)), 24 * 60);
    allDay.isAllDay = true;
    loadCalendar({allDay});
    // Turned off before the setup model is made. With everything else done, the calendar is the
    // one step left for the setup bar to name.
    calendarConnected = false;
    auto setup = makeSetup();
    setup->dismissWelcome();
    setup->refresh();
    makeView(setup.get());
    // An all-day event and no recordings: nothing to show yet.
    EXPECT_TRUE(view->isHomeEmpty());
    // An all-day event on its own does not count as something to show, so the page still leads
    // with the card for a first recording.
    ASSERT_EQ(shown<QWidget>("homeRecordCard").size(), 1);
    // The setup bar names the calendar: the card points there and offers no button of its own.
    ASSERT_EQ(setup->presentation(), HomeSetupPresentation::bar(HomeSetupStep::calendar));
    EXPECT_EQ(shown<QLabel>("homeTodayHint").first()->text(), Home::homeText(QStringLiteral("home.empty.today.hint.setup")));
    EXPECT_TRUE(shown<QWidget>("homeTodayConnect").isEmpty());
    // With the bar hidden nothing else on the page offers the calendar, so the card has to bring
    // its own button.
    setup->setDebugPresentationOverride(HomeSetupPresentation::hidden());
    settle();
    ASSERT_EQ(shown<QAbstractButton>("homeTodayConnect").size(), 1);
    QTest::mouseClick(shown<QAbstractButton>("homeTodayConnect").first(), Qt::LeftButton);
    EXPECT_EQ(steps, QList{HomeSetupStep::calendar});
    QTest::mouseClick(shown<QAbstractButton>("homeImport").first(), Qt::LeftButton);
    QTest::mouseClick(shown<QAbstractButton>("homeStartRecording").first(), Qt::LeftButton);
    EXPECT_EQ(imports, 1);
    EXPECT_EQ(starts, 1);
    // The import button was clicked before the record button and its event is still the last one:
    // starting a recording adds none of this name.
    EXPECT_EQ(eventsNamed(QStringLiteral("app_navigation")).last().value(QStringLiteral("meta.info")),
              QStringLiteral("Import From Home"));
    // The admin's forced populated layout.
    setup->setDebugForceEmpty(false);
    // The override makes the page take the populated layout with no recordings at all; the
    // first-recording card goes with the empty layout.
    settle();
    EXPECT_TRUE(shown<QWidget>("homeRecordCard").isEmpty());
}

// A sign-out ends the signed-in graph while the page still waits for its deferred deletion: what
// it queued before (here the templates' answer, just in) and what still reaches it afterwards (its
// showing again, the ask shortcut) find the models gone and read none of them.
TEST_F(HomePageTest, ThePageOutlivingTheSignedInGraphReadsNoneOfItsModels)
{
    loadRecordings(0);
    loadCalendar({});
    setupModel = makeSetup();
    setupModel->dismissWelcome();
    // The templates and the chat are owned by the test and not by the fixture, so that they can
    // end in the middle while the view lives on.
    auto templates = std::make_unique<TemplatesViewModel>(TemplatesViewModel::Options{});
    auto chatModel = std::make_unique<GlobalChat::ViewModel>(clientPointer, nullptr);
    view = std::make_unique<Home::HomeView>(
            Home::HomeView::Options{.setupModel = setupModel.get(),
                                    .recordings = recordings.get(),
                                    .calendar = calendar.get(),
                                    .templates = templates.get(),
                                    .router = &router,
                                    .chat = GlobalChat::MainView::Options{.viewModel = chatModel.get()},
                                    .completedStore = &store});
    view->resize(900, 1100);
    view->show();
    settle();
    // Checked first so that the end means something: the page is empty and has no template yet, so
    // a pill found later could only come from the rebuild.
    ASSERT_TRUE(view->isHomeEmpty());
    ASSERT_TRUE(shown<QAbstractButton>("homeTemplatePill").isEmpty());

    Authorized::Template saved;
    saved.id = QStringLiteral("t1");
    saved.name = QStringLiteral("Standup");
    templates->restoreCached({saved});
    // The graph goes before the rebuild the templates queued has run.
    view->hide();
    // No events run between the templates' change and the settle() below, so the queued rebuild
    // finds everything gone. The order goes from user to used: the setup model reads the
    // recordings, and the recordings' view model reads their model.
    setupModel.reset();
    templates.reset();
    chatModel.reset();
    recordings.reset();
    recordingsModel.reset();
    calendar.reset();
    settle();
    // Looks through all children of the view, visible or not, since the view is hidden at this
    // point.
    EXPECT_TRUE(view->findChildren<QAbstractButton *>(QStringLiteral("homeTemplatePill")).isEmpty())
            << "the rebuild read the templates of a graph that had ended";

    view->show();
    settle();
    EXPECT_TRUE(view->isHomeEmpty());
    // The shortcut reaches the page through the notification centre, which needs no model and so
    // still works after the sign-out.
    NotificationCenter::defaultCenter().post(QStringLiteral("murvane.home.focusAskBar"));
    EXPECT_FALSE(view->isAskOpen()) << "the ask panel opened on a chat whose model had ended";
}

// The page scrolls above a band of the page's colour as high as the ask bar's room (text scale
// times 44, rounded, plus 26): the closed bar stands in it and never covers the page. The welcome
// has neither.
TEST_F(HomePageTest, ThePageScrollsAboveTheBandTheAskBarStandsIn)
{
    loadRecordings(6);
    makeViewPastWelcome(QSize(900, 500));
    auto *dock = view->findChild<Home::HomeAskDock *>();
    ASSERT_TRUE(dock && dock->isVisible());
    // QRect::bottom() is the last row inside the rectangle, not the edge below it: a viewport 430
    // high starting at 0 has its bottom at 429. Adding one gives the first row of the band.
    const int viewportBottom = view->viewport()->geometry().bottom() + 1;
    // At text scale 1 the band is 44 + 26 = 70 high, so in a page of 500 the viewport ends at 430.
    EXPECT_EQ(view->height() - viewportBottom, Home::bottomSpacerHeight(FontStore::textScale()));
    EXPECT_GE(dock->geometry().top(), viewportBottom) << "the closed ask bar covers the page";
    auto *band = view->findChild<QWidget *>(QStringLiteral("homeAskBand"));
    ASSERT_TRUE(band && band->isVisible());
    EXPECT_EQ(band->geometry(), QRect(0, viewportBottom, view->width(), view->height() - viewportBottom));
    QImage drawn(view->size(), QImage::Format_ARGB32_Premultiplied);
    view->render(&drawn);
    // The point lies four pixels in from the lower left corner, in the band and beside the bar.
    // The whole view is rendered, so the colour seen is what remains after all layers are painted.
    EXPECT_EQ(QColor(drawn.pixel(4, view->height() - 4)), paletteColor(ColorToken::bg))
            << "the band is not the page's colour";

    // Going back to the welcome has to take the band away and give its height back to the
    // viewport, not just hide the bar.
    setupModel->setDebugPresentationOverride(HomeSetupPresentation::welcome());
    settle();
    ASSERT_EQ(setupModel->presentation().kind, HomeSetupPresentation::Kind::welcome);
    EXPECT_FALSE(band->isVisible());
    EXPECT_EQ(view->viewport()->geometry().bottom() + 1, view->height()) << "the welcome keeps room for no ask bar";
}

// A toast in the window's corner (the one a restart shows) comes up above the ask bar, not over its
// end.
TEST_F(HomePageTest, AToastComesUpAboveTheAskBar)
{
    loadRecordings(3);
    makeViewPastWelcome(QSize(900, 600));
    auto *dock = view->findChild<Home::HomeAskDock *>();
    ASSERT_TRUE(dock && dock->isVisible());
    auto toast = ui::Toast::create(ui::Toast::Style::success,
                                   QStringLiteral("Recovered the audio of an interrupted recording"));
    // settle() moves the scheduler on, and a toast with a time limit could be gone before it is
    // measured.
    toast->setAutohide(ui::Toast::Autohide::never());
    toast->show(view.get());
    settle();
    // The cast gives null if the toast was presented in some other way than inside the window; the
    // assertion reports that instead of measuring nothing.
    const auto controller
            = std::dynamic_pointer_cast<ui::InWindowToastPresentationController>(toast->presentationController());
    ASSERT_TRUE(controller && controller->panel()) << "the toast did not come up";
    const QRect card = controller->panel()->cardFrame();
    // The dock's corner is mapped to global coordinates, so both rectangles are measured from the
    // same origin.
    const QRect bar(dock->mapToGlobal(QPoint()), dock->size());
    EXPECT_FALSE(card.intersects(bar)) << "the toast " << card.x() << "," << card.y() << " " << card.width() << "x"
                                       << card.height() << " lies over the ask bar " << bar.x() << "," << bar.y() << " "
                                       << bar.width() << "x" << bar.height();
    // The toast never hides by itself, so it is taken down while the view it is shown in still
    // exists.
    toast->hide();
    settle();
}

TEST_F(HomePageTest, AskDockOpensOnTheShortcutAndClosesOnAClickBeside)
{
    loadRecordings(1);
    makeViewPastWelcome();
    Home::HomeAskDock *dock = view->findChild<murvane::Home::HomeAskDock *>(QStringLiteral("homeAskDock"));
    ASSERT_TRUE(dock && dock->isVisible());
    EXPECT_EQ(dock->height(), Home::HomeAskDock::closedHeight);
    auto *barText = dock->findChild<QLabel *>(QStringLiteral("homeAskBarText"));
    ASSERT_TRUE(barText);
    EXPECT_EQ(barText->text(), Home::homeText(QStringLiteral("home.ask.placeholder")));
    // A draft with a word after leading spaces is shown as typed.
    chat.setDraftText(QStringLiteral("  what did we decide?"));
    // Leading spaces are kept: the text is trimmed only to decide whether there is anything to
    // show, not for showing it.
    EXPECT_EQ(barText->text(), QStringLiteral("  what did we decide?"));
    chat.setDraftText(QStringLiteral(" \n "));
    // A draft of nothing but white space counts as none, so the bar goes back to its placeholder.
    EXPECT_EQ(barText->text(), Home::homeText(QStringLiteral("home.ask.placeholder")));
    analytics->events.clear();
    NotificationCenter::defaultCenter().post(QStringLiteral("murvane.home.focusAskBar"));
    ASSERT_TRUE(view->isAskOpen());
    // The frame springs open.
    scheduler.advance(1.0);
    // The panel keeps 64 free in all and never grows past 816: a page of 900 gives min(816, 836) =
    // 816, one of 700 would give 636.
    EXPECT_EQ(dock->width(), std::min(816, view->width() - 64));
    // A second shortcut while open changes nothing and records nothing more.
    NotificationCenter::defaultCenter().post(QStringLiteral("murvane.home.focusAskBar"));
    // The second post found the panel open. Had it opened it again, the event would have been
    // recorded twice.
    EXPECT_EQ(eventsNamed(QStringLiteral("app_navigation")).size(), 1);
    EXPECT_EQ(eventsNamed(QStringLiteral("app_navigation")).first().value(QStringLiteral("meta.info")),
              QStringLiteral("Open Home Ask Panel"));
    ASSERT_TRUE(dock->findChild<GlobalChat::MainView *>());
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(20, 20));
    auto *scrim = view->findChild<QWidget *>(QStringLiteral("homeAskScrim"));
    ASSERT_TRUE(scrim);
    // QTest hands the click to the widget it is given without looking for what lies on top there,
    // so the scrim itself has to be the target.
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(view->isAskOpen());
    EXPECT_EQ(eventsNamed(QStringLiteral("app_navigation")).size(), 1);

    // Expanding moves the conversation to the chat section: a new chat when none is selected.
    dock->openPanel();
    // Expanding closes the panel as well, so the conversation is not open in two places.
    dock->expandToChatSection();
    EXPECT_FALSE(view->isAskOpen());
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::chat);
    EXPECT_EQ(router.selectedChatId(), QStringLiteral("new"));
}

// The closed bar's border runs left to right through the design gradient's first, third and
// second colours.
TEST_F(HomePageTest, TheAskDocksBorderRunsThroughTheDesignGradient)
{
    loadRecordings(1);
    makeViewPastWelcome();
    Home::HomeAskDock *dock = view->findChild<murvane::Home::HomeAskDock *>(QStringLiteral("homeAskDock"));
    ASSERT_TRUE(dock && dock->isVisible());
    // Twice the size: the top edge's line covers the second row of pixels whole.
    const QImage image = renderWidget(*dock, QStringLiteral("home-ask-dock"), 2);
    const double left = 0.75;
    const double right = dock->width() - 0.75;
    // Works out the colour the border should have at x. The width is cut into two halves, each a
    // straight mix: at a quarter of the way it is half the first and half the third colour, at
    // three quarters half the third and half the second. Points beyond the ends take the end
    // colours.
    const auto expected = [&](double x) {
        const double t = std::clamp((x - left) / (right - left), 0.0, 1.0);
        const QColor from = t < 0.5 ? dsGradientColor(1) : dsGradientColor(3);
        const QColor to = t < 0.5 ? dsGradientColor(3) : dsGradientColor(2);
        const double u = t < 0.5 ? t * 2 : (t - 0.5) * 2;
        return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * u),
                                float(from.greenF() + (to.greenF() - from.greenF()) * u),
                                float(from.blueF() + (to.blueF() - from.blueF()) * u));
    };
    for (const double x : {16.0, dock->width() / 2.0, dock->width() - 16.0}) {
        const QColor seen = image.pixelColor(int(x * 2), 1);
        // The picture has two pixels to a point. Pixel int(x * 2) covers x to x + 0.5, so its
        // middle, where the colour is compared, lies at x + 0.25.
        const QColor wanted = expected(x + 0.25);
        // The differences of the three channels are added up; 24 in all allows about 8 in each for
        // rounding and smoothing.
        const int distance = std::abs(seen.red() - wanted.red()) + std::abs(seen.green() - wanted.green())
                + std::abs(seen.blue() - wanted.blue());
        EXPECT_LE(distance, 24) << "at x " << x << " of " << dock->width() << ": the border is "
                                << seen.name().toStdString() << ", the gradient there " << wanted.name().toStdString()
                                << " (rendered/home-ask-dock.png)";
    }
}

// The dock casts its shadow around itself, outside its edges: black at 8 %, blurred over 6 points
// and 2 down while closed; at 22 %, 26 points and 8 down once open, moving between the two on the
// panel's spring.
TEST_F(HomePageTest, TheAskDocksShadowFallsOutsideItAndDeepensAsItOpens)
{
    loadRecordings(1);
    makeViewPastWelcome();
    Home::HomeAskDock *dock = view->findChild<murvane::Home::HomeAskDock *>(QStringLiteral("homeAskDock"));
    ASSERT_TRUE(dock && dock->isVisible());
    // valueF() is the brightness part of HSV, from 0 to 1, so a black shadow over the page shows
    // as a drop in this one number.
    const auto value = [](const QImage &image, QPoint at) { return image.pixelColor(at).valueF(); };
    // Closed: the page just below the dock's middle is darker than the page level with it far to
    // the side.
    const QImage closed = renderWidget(*view, QStringLiteral("home-ask-dock-shadow-closed"));
    // A few rows below the dock's last one: outside its edge, where anything darker can only be
    // the shadow, and still within its reach.
    const int y = dock->geometry().bottom() + 3;
    // Both points are taken from the same row, so only the distance from the dock tells them
    // apart. The shadow has to be there, more than 0.01 darker, but no darker than its 8 %, hence
    // the two checks.
    EXPECT_LT(value(closed, {dock->geometry().center().x(), y}), value(closed, {8, y}) - 0.01)
            << "nothing darkens the page just below the closed dock";
    EXPECT_NEAR(value(closed, {dock->geometry().center().x(), y}), value(closed, {8, y}), 0.08)
            << "the closed dock's shadow is darker than 8 %";

    dock->openPanel();
    scheduler.advance(0.1);
    const Home::HomeAskDock::Shadow partly = Home::HomeAskDock::shadowAt(0.5);
    // Half-way open the blur must lie strictly between the closed 6 and the open 26; a shadow that
    // switched over at one end would sit on one of the two.
    EXPECT_GT(partly.radius, 6);
    EXPECT_LT(partly.radius, 26);
    scheduler.advance(Home::HomeAskDock::openSpring.settlingTime());
    QCoreApplication::processEvents();
    // Open: the shadow reaches well beside the panel, over the scrim.
    const QImage open = renderWidget(*view, QStringLiteral("home-ask-dock-shadow-open"));
    const QRect panel = dock->geometry();
    const int middle = panel.center().y();
    const double beside = value(open, {panel.left() - 12, middle});
    // In a page of 900 a centred panel of 816 starts at 42, and 42 - 80 would be outside the
    // picture. The limit of 2 keeps the point inside, still 40 away from the panel.
    const double away = value(open, {std::max(2, panel.left() - 80), middle});
    EXPECT_LT(beside, away - 0.01) << "the open panel's shadow does not reach 12 points beside it";
    dock->closePanel();
    scheduler.advance(Home::HomeAskDock::openSpring.settlingTime() + 0.1);
    QCoreApplication::processEvents();
    const QImage again = renderWidget(*view, QStringLiteral("home-ask-dock-shadow-closed-again"));
    // The same 12 points beside the dock that were dark when it was open must now match the far
    // side within 0.005. A shadow that kept its open size after closing would fail here.
    EXPECT_NEAR(value(again, {dock->geometry().left() - 12, dock->geometry().center().y()}),
                value(again, {8, dock->geometry().center().y()}), 0.005)
            << "the closed dock's shadow spreads as far as the open one's";
}

// The scrim over the page comes with the panel's spring from nothing to whole and goes the same
// way; once the panel closes, clicks go through it to the page. Reduced motion: there and gone at once.
TEST_F(HomePageTest, TheAskScrimFadesWithThePanelsSpring)
{
    loadRecordings(1);
    makeViewPastWelcome();
    Home::HomeAskDock *dock = view->findChild<murvane::Home::HomeAskDock *>(QStringLiteral("homeAskDock"));
    auto *scrim = view->findChild<QWidget *>(QStringLiteral("homeAskScrim"));
    ASSERT_TRUE(dock && scrim);
    EXPECT_FALSE(scrim->isVisible());
    const Motion::Spring spring = Home::HomeAskDock::openSpring;
    // The spring's two numbers are pinned here because the rest of the test takes its expected
    // values from the same spring and would follow a change without noticing.
    EXPECT_EQ(spring.response, 0.38);
    EXPECT_EQ(spring.damping, 0.82);
    // With a damping below 1 the spring swings a little past its goal, so its value can exceed 1
    // for a moment. Opacity cannot, so the expected value is limited in the same way.
    const auto sprung = [&](double seconds) { return std::clamp(spring.value(seconds), 0.0, 1.0); };

    dock->openPanel();
    EXPECT_TRUE(scrim->isVisible());
    EXPECT_FALSE(scrim->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(scrim->geometry(), view->rect());
    // The scrim is visible from the first moment, so it takes clicks at once, but it is still
    // fully clear.
    EXPECT_EQ(Motion::opacity(scrim), 0.0) << "the fade starts from nothing";
    scheduler.advance(0.1);
    // The fade is compared with the spring's own curve at 0.1 s, not just with "between 0 and 1";
    // a fade with another easing would miss it.
    EXPECT_NEAR(Motion::opacity(scrim), sprung(0.1), 0.05);
    scheduler.advance(spring.settlingTime());
    EXPECT_EQ(Motion::opacity(scrim), 1.0);

    dock->closePanel();
    // Clicks have to pass as soon as the panel closes, not when the fade is over, or the page
    // would be dead to the mouse until then.
    EXPECT_TRUE(scrim->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a closed panel's scrim takes clicks";
    EXPECT_TRUE(scrim->isVisible()) << "the scrim fades out";
    scheduler.advance(0.1);
    EXPECT_NEAR(Motion::opacity(scrim), 1 - sprung(0.1), 0.05);
    scheduler.advance(spring.settlingTime());
    EXPECT_FALSE(scrim->isVisible());
    EXPECT_EQ(Motion::opacity(scrim), 0.0);

    WindowAdditions::setReducedMotionProvider([] { return true; });
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    // No scheduler time passes in this part, so each state has to be reached within the call
    // itself.
    dock->openPanel();
    EXPECT_TRUE(scrim->isVisible());
    EXPECT_EQ(Motion::opacity(scrim), 1.0);
    dock->closePanel();
    EXPECT_FALSE(scrim->isVisible());
    EXPECT_EQ(Motion::opacity(scrim), 0.0);
}

// The dock's contents fade in as they come: the chat 0.1 s after opening over 0.18 s (ease in), the
// bar over 0.1 s (ease out) on closing; the bar fades out over 0.1 s (ease out) on opening, before
// the chat shows; under reduced motion all are there, or gone, at once.
TEST_F(HomePageTest, TheAskDocksContentsFadeInAsTheyCome)
{
    loadRecordings(1);
    makeViewPastWelcome();
    Home::HomeAskDock *dock = view->findChild<murvane::Home::HomeAskDock *>(QStringLiteral("homeAskDock"));
    ASSERT_TRUE(dock);
    QWidget *bar = dock->findChild<QWidget *>(QStringLiteral("homeAskBar"));
    ASSERT_TRUE(bar);
    constexpr double frame = 1.0 / 60;
    // The times that follow, counted from here: the bar fades from 0 to 0.1 s, the chat from 0.1
    // to 0.28 s. The steps stop at 0.05, at one frame before 0.1, at 0.19 and at one frame after
    // 0.28.
    dock->openPanel();
    QWidget *chat = dock->findChild<GlobalChat::MainView *>();
    ASSERT_TRUE(chat);
    EXPECT_TRUE(chat->isVisible());
    EXPECT_EQ(Motion::opacity(chat), 0.0);
    EXPECT_TRUE(bar->isVisible()) << "the bar went at once";
    EXPECT_EQ(Motion::opacity(bar), 1.0) << "the bar starts its fade fully shown";
    scheduler.advance(Home::HomeAskDock::barFadeDuration / 2);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(Motion::opacity(bar), 0.0);
    // Half the time has gone but more than half of the fade: that is what easing out means, and a
    // straight fade would stand at exactly 0.5.
    EXPECT_LT(Motion::opacity(bar), 0.5) << "the bar eases out: quickly first";
    renderWidget(*dock, QStringLiteral("home-ask-dock-bar-leaving"));
    // The bar has already used half its fade, so this step ends one frame short of 0.1 s, the last
    // moment at which the chat must still be clear.
    scheduler.advance(Home::HomeAskDock::chatFadeDelay - Home::HomeAskDock::barFadeDuration / 2 - frame);
    EXPECT_EQ(Motion::opacity(chat), 0.0) << "the chat came before its delay";
    EXPECT_LT(Motion::opacity(bar), 0.1) << "the bar is all but gone when the chat begins";
    scheduler.advance(frame + Home::HomeAskDock::chatFadeDuration / 2);
    EXPECT_FALSE(bar->isVisible()) << "the bar stayed after its fade";
    EXPECT_GT(Motion::opacity(chat), 0.1);
    // At half its time an easing in has covered less than half of the way, the reverse of the
    // bar's curve.
    EXPECT_LT(Motion::opacity(chat), 0.5) << "the chat eases in: slowly first";
    scheduler.advance(Home::HomeAskDock::chatFadeDuration / 2 + frame);
    EXPECT_EQ(Motion::opacity(chat), 1.0);

    dock->closePanel();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(Motion::opacity(bar), 0.0);
    EXPECT_FALSE(chat->isVisible()) << "the chat itself leaves the column at once";
    // The chat view is hidden at once and a picture of it stays behind to fade. The picture is
    // deleted afterwards, so it is held by a pointer that turns null.
    QPointer<QWidget> leaving = dock->findChild<QWidget *>(QStringLiteral("homeAskChatLeaving"));
    ASSERT_TRUE(leaving) << "a picture of the chat should stay to fade out";
    EXPECT_EQ(Motion::opacity(leaving), 1.0);
    scheduler.advance(Home::HomeAskDock::barFadeDuration / 2);
    EXPECT_GT(Motion::opacity(bar), 0.5) << "the bar eases out: quickly first";
    EXPECT_LT(Motion::opacity(bar), 1.0);
    ASSERT_TRUE(leaving);
    EXPECT_EQ(Motion::opacity(leaving), 1.0) << "the chat waits 0.1 s before it fades";
    scheduler.advance(Home::HomeAskDock::barFadeDuration / 2 + frame);
    EXPECT_EQ(Motion::opacity(bar), 1.0);
    // The step before went one frame over 0.1 s; taking that frame off here lands on 0.19 s, the
    // middle of the picture's fade.
    scheduler.advance(Home::HomeAskDock::chatFadeDuration / 2 - frame);
    ASSERT_TRUE(leaving);
    EXPECT_GT(Motion::opacity(leaving), 0.5) << "the chat eases in to its fade: slowly first";
    EXPECT_LT(Motion::opacity(leaving), 1.0);
    renderWidget(*dock, QStringLiteral("home-ask-dock-chat-leaving"));
    // Two frames more than the rest of the fade, so that it has ended and asked for the picture's
    // deletion, which the next line carries out.
    scheduler.advance(Home::HomeAskDock::chatFadeDuration / 2 + 2 * frame);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(leaving) << "the chat's picture should be gone after its fade";

    WindowAdditions::setReducedMotionProvider([] { return true; });
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    dock->openPanel();
    // The same chat widget as on the first opening: closing hides it, and opening shows it again.
    EXPECT_EQ(Motion::opacity(chat), 1.0);
    EXPECT_FALSE(bar->isVisible()) << "reduced motion: the bar goes at once";
    dock->closePanel();
    EXPECT_EQ(Motion::opacity(bar), 1.0);
    EXPECT_FALSE(dock->findChild<QWidget *>(QStringLiteral("homeAskChatLeaving"))) << "reduced motion: the chat goes at once";
}

TEST_F(HomePageTest, TheAskDockSpringsOpenAndShutAndJumpsWithReducedMotion)
{
    loadRecordings(1);
    makeViewPastWelcome();
    Home::HomeAskDock *dock = view->findChild<murvane::Home::HomeAskDock *>(QStringLiteral("homeAskDock"));
    ASSERT_TRUE(dock);
    // The width follows from the page and stays the same in both rounds, as the view is not
    // resized in between.
    const int openWidth = std::min(816, view->width() - 64);
    for (const bool reduced : {false, true}) {
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        dock->openPanel();
        if (!reduced) {
            // It starts from the bar and grows in place, bottom edge fixed.
            EXPECT_EQ(dock->height(), Home::HomeAskDock::closedHeight);
            scheduler.advance(0.1);
            EXPECT_GT(dock->height(), Home::HomeAskDock::closedHeight);
            // The bottom stays put while the height grows, so the panel opens upwards. Since
            // bottom() is the last row inside, a page of 1100 gives 1085 and leaves 14 rows free
            // below.
            EXPECT_EQ(dock->geometry().bottom(), view->height() - 15);
            scheduler.advance(1.0);
        }
        // With reduced motion nothing has moved the scheduler before this check, so the full width
        // has to come from openPanel() itself.
        EXPECT_EQ(dock->width(), openWidth);
        dock->closePanel();
        if (!reduced)
            scheduler.advance(1.0);
        EXPECT_EQ(dock->height(), Home::HomeAskDock::closedHeight);
    }
    WindowAdditions::setReducedMotionProvider(nullptr);
}

TEST_F(HomePageTest, TheCalendarTipWaitsForAConnectedCalendarAccount)
{
    // The tip asks the schedule's accounts (Google, Outlook, the desktop's calendars), not the
    // setup checklist's calendar step: with none connected it stays away and the next tip shows.
    loadRecordings(1);
    loadCalendar({});
    Notifications::Defaults::Autorecording configuration;
    configuration.enabled = false;
    // With automatic recording off, a connected account would be enough to make the calendar tip
    // apply. What keeps it away here is then the missing account and nothing else.
    Notifications::Defaults::Autorecording::store(configuration);
    // Makes sure that the schedule has no account connected, or the test would check the wrong
    // case.
    for (const auto &[provider, connected] : calendar->calendarConnections())
        ASSERT_FALSE(connected) << rawValue(provider).toStdString();
    Home::HomeTipsStore::resetStoredState();
    calendarConnected = true;
    auto setup = makeSetup();
    setup->dismissWelcome();
    setup->setDebugPresentationOverride(HomeSetupPresentation::hidden());
    // The checklist calls its calendar step done while no account is connected; the two sources
    // disagree on purpose, and the tip must follow the accounts.
    ASSERT_TRUE(setup->completed().contains(HomeSetupStep::calendar));
    makeView(setup.get());
    ASSERT_TRUE(waitFor([&] {
        settle();
        return !shown<Home::HomeTipCard>("homeTipCard").isEmpty();
    }));
    EXPECT_EQ(shown<Home::HomeTipCard>("homeTipCard").first()->tip(), Home::HomeTip::importDrag);
}

TEST_F(HomePageTest, ADismissedTipsCardFoldsAwayBeforeThePageDropsIt)
{
    loadRecordings(1);
    for (const bool reduced : {false, true}) {
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        // The first round's dismissal would keep the tip away in the second, and so would the day
        // it stored, as no other tip comes on that day. Clearing all three keys lets each round
        // start with a tip.
        Home::HomeTipsStore::setValue(Home::HomeTipsStore::dismissedKey, QString());
        Home::HomeTipsStore::setValue(Home::HomeTipsStore::switchDayKey, QString());
        Home::HomeTipsStore::setValue(Home::HomeTipsStore::activeKey, QString());
        auto setup = makeSetup();
        setup->dismissWelcome();
        setup->setDebugPresentationOverride(HomeSetupPresentation::hidden());
        makeView(setup.get());
        settle();
        ASSERT_TRUE(waitFor([&] { return !shown<QWidget>("homeTipCard").isEmpty(); }));
        QWidget *card = shown<QWidget>("homeTipCard").first();
        const int height = card->height();
        // The tip can be taken from its optional without a check because the card was found just
        // above.
        view->findChild<murvane::Home::HomeTips *>(QStringLiteral("tips"))->dismiss(*view->findChild<murvane::Home::HomeTips *>(QStringLiteral("tips"))->currentTip());
        if (!reduced) {
            // Still there, on its way out.
            QCoreApplication::processEvents();
            ASSERT_FALSE(shown<QWidget>("homeTipCard").isEmpty());
            // Part-way through, the card is fainter and its height limit has begun to shrink. The
            // page closes up with the card instead of jumping when it is removed.
            scheduler.advance(0.1);
            EXPECT_LT(Motion::opacity(card), 1.0);
            EXPECT_LT(card->maximumHeight(), height);
            scheduler.advance(0.5);
        }
        settle();
        EXPECT_TRUE(shown<QWidget>("homeTipCard").isEmpty());
        // The setup model belongs to this round of the loop and ends with it, so the view that
        // reads it goes first.
        view.reset();
    }
    WindowAdditions::setReducedMotionProvider(nullptr);
}

TEST_F(HomePageTest, CelebrationSwapsThenEndsOnceInBothMotionSettings)
{
    for (const bool reduce : {false, true}) {
        SymbolTapEffect::setReduceMotion(reduce);
        analytics->events.clear();
        int swaps = 0;
        int dones = 0;
        // The second callback checks by itself that the swap has come exactly once before it, so a
        // wrong order is caught at the moment it happens.
        Home::HomeSetupCelebration celebration([&] { ++swaps; }, [&] { EXPECT_EQ(swaps, 1); ++dones; });
        celebration.resize(600, 400);
        // Shown, hidden and shown again: the celebration must not begin anew, which the single
        // swap, end and event below bear out.
        celebration.show();
        celebration.hide();
        celebration.show();
        const Home::CelebrationTimes times = Home::celebrationTimes(reduce);
        // Each moment is approached to 0.01 s and then passed by 0.01 s. After the swap the time
        // stands at swap + 0.01, so done - swap - 0.02 more leads to done - 0.01.
        scheduler.advance(times.swap - 0.01);
        EXPECT_EQ(swaps, 0);
        scheduler.advance(0.02);
        EXPECT_EQ(swaps, 1);
        scheduler.advance(times.done - times.swap - 0.02);
        EXPECT_EQ(dones, 0);
        scheduler.advance(0.02);
        EXPECT_EQ(dones, 1);
        EXPECT_EQ(eventsNamed(QStringLiteral("app_navigation")).size(), 1);
    }
    SymbolTapEffect::setReduceMotion(false);
}

// The finished mark: the ring's 6-point stroke is centred on its 88-point circle, the halo's
// circle, so the ring reaches 94 points across.
TEST_F(HomePageTest, TheCelebrationsRingIsStrokedOnTheHalosCircle)
{
    SymbolTapEffect::setReduceMotion(true);
    const auto restore = qScopeGuard([] { SymbolTapEffect::setReduceMotion(false); });
    Home::HomeSetupCelebration celebration([] {}, [] {});
    celebration.resize(600, 400);
    celebration.show();
    // Under reduced motion the mark is complete by now; the two assertions below confirm that
    // before anything is measured.
    scheduler.advance(0.3);
    ASSERT_EQ(celebration.frame().ringProgress, 1);
    ASSERT_EQ(celebration.frame().markScale, 1);
    const QImage image = renderWidget(celebration, QStringLiteral("home-celebration-mark"));
    const QColor success = paletteColor(ColorToken::success);
    QRect ring;
    // Every pixel close to the success colour widens the rectangle, which ends up as the outline
    // of all that was drawn in it. The difference of 40, summed over the channels, lets slightly
    // blended edge pixels count.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - success.red()) + std::abs(pixel.green() - success.green())
                        + std::abs(pixel.blue() - success.blue())
                < 40)
                ring |= QRect(x, y, 1, 1);
        }
    ASSERT_FALSE(ring.isEmpty()) << "no ring drawn";
    // The circle's 88 points plus half the 6-point stroke on either side make 94. A stroke drawn
    // wholly inside the circle would measure 88, one wholly outside 100, and both miss the leeway
    // of 2.
    EXPECT_NEAR(ring.width(), 94, 2) << "the ring is " << ring.width() << " across";
    EXPECT_NEAR(ring.height(), 94, 2) << "the ring is " << ring.height() << " high";
}

TEST_F(HomePageTest, JoinAndRecordStartsTheRecordingInThisProcessThenOpensTheMeeting)
{
    QList<QUrl> started;
    bool recording = false;
    // The starter is installed for the whole process and its closures refer to this test's locals,
    // so it is removed again at the end, before they are gone.
    MeetingLinks::installRecordingStarter({.isRecording = [&] { return recording; },
                                           .start = [&](const QUrl &link) {
                                               started.append(link);
                                               return true;
                                           }});
    HelperCalendarEvent event = meeting(QStringLiteral("evt"), clock.now(), 30, true).withConferenceData();
    ASSERT_FALSE(event.conferenceData.isEmpty());
    EXPECT_TRUE(Home::joinMeetingFromHome(event, true));
    ASSERT_EQ(started.size(), 1);
    EXPECT_TRUE(started.first().toString().contains(QStringLiteral("analytics_placement=home")));
    // The recording starts in the call itself and the meeting opens half a second later, so the
    // start of the meeting is not missed.
    EXPECT_TRUE(workspace.opened().isEmpty());
    scheduler.advance(0.5);
    ASSERT_EQ(workspace.opened().size(), 1);
    // While a recording runs it only joins.
    recording = true;
    EXPECT_TRUE(Home::joinMeetingFromHome(event, true));
    scheduler.advance(0.5);
    // The list of started recordings has not grown, while a second meeting was opened.
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(workspace.opened().size(), 2);
    // A link that is no meeting invitation opens nothing.
    HelperCalendarEvent hostile = event;
    hostile.conferenceData.clear();
    EXPECT_FALSE(Home::joinMeetingFromHome(hostile, true));
    MeetingLinks::removeRecordingStarter();
}

TEST_F(HomePageTest, TipsRotateOncePerDayAndRememberAcrossRestarts)
{
    using namespace Home;
    // The facts are read through a closure each time the tips refresh, so changing a field here is
    // seen by the tips already made as well as by new ones.
    HomeTipFacts facts{.shortVersion = QStringLiteral("3.5.0"), .recordingsLoaded = true, .previewCount = 1};
    QList<QString> settings;
    const auto makeTips = [&] {
        return std::make_unique<HomeTips>([&] { return facts; },
                                          HomeTips::Actions{.openSettings = [&](const QString &c) { settings.append(c); }});
    };
    auto tips = makeTips();
    // Not while the setup shows anything.
    tips->refresh(HomeSetupPresentation::bar(HomeSetupStep::calendar));
    EXPECT_FALSE(tips->currentTip());
    // First launch with recordings: the what's-new baseline is taken silently; import is shown.
    tips->refresh(HomeSetupPresentation::hidden());
    // The first launch stores the running version without showing what's new; there is nothing to
    // compare it with yet. Only a later version differs from it.
    EXPECT_EQ(HomeTipsStore::value(HomeTipsStore::whatsNewVersionKey), QStringLiteral("3.5.0"));
    EXPECT_EQ(tips->currentTip(), HomeTip::importDrag);
    EXPECT_EQ(HomeTipsStore::value(HomeTipsStore::activeKey), QStringLiteral("import_drag"));
    tips->trackShown(HomeTip::importDrag);
    tips->trackShown(HomeTip::importDrag);
    // The card may be shown many times, but each tip is recorded once.
    EXPECT_EQ(eventsNamed(QStringLiteral("app_navigation")).size(), 1);

    // Dismissed: no other tip for the rest of the day, even from a new view.
    facts.manualRecordingCount = 3;
    // With three recordings made by hand another tip applies, the one that comes the next day. Its
    // absence now is therefore the day's rule at work, not a lack of tips.
    tips->dismiss(HomeTip::importDrag);
    EXPECT_FALSE(tips->currentTip());
    EXPECT_EQ(HomeTipsStore::value(HomeTipsStore::switchDayKey), QStringLiteral("2026-03-04"));
    // A new object knows nothing of the old one, so whatever keeps the tip away has to come from
    // the stored values.
    tips = makeTips();
    tips->refresh(HomeSetupPresentation::hidden());
    EXPECT_FALSE(tips->currentTip());
    // The day's last moment still shows none; the next day's first one brings the next tip.
    clock.setNow(QDateTime(QDate(2026, 3, 4), QTime(23, 59, 59, 999)).toUTC());
    tips->refresh(HomeSetupPresentation::hidden());
    EXPECT_FALSE(tips->currentTip());
    // One millisecond takes the clock from 23:59:59.999 to midnight of 5 March. The days are
    // compared as local dates, not as 24 hours since the last change.
    clock.advance(0.001);
    tips->refresh(HomeSetupPresentation::hidden());
    EXPECT_EQ(tips->currentTip(), HomeTip::menubarQuick);
    // A later day: the next eligible tip of highest priority.
    HomeTipsStore::setValue(HomeTipsStore::switchDayKey, QStringLiteral("2000-01-01"));
    tips->refresh(HomeSetupPresentation::hidden());
    EXPECT_EQ(tips->currentTip(), HomeTip::menubarQuick);
    tips->performAction(HomeTip::menubarQuick);
    // Acting on this tip also dismisses it. The dismissed names are kept in one string, separated
    // by commas, in the order they were dismissed.
    EXPECT_EQ(HomeTipsStore::value(HomeTipsStore::dismissedKey), QStringLiteral("import_drag,menubar_quick"));
    // Stored as the realm's preferences are: its name, "_" and the key.
    EXPECT_EQ(PreferencesStore::standard().value(QStringLiteral("home_home_tips_dismissed_v1")).toString(),
              QStringLiteral("import_drag,menubar_quick"));
    EXPECT_FALSE(PreferencesStore::standard().value(QStringLiteral("home_tips_dismissed_v1")).isValid());

    // A new version makes what's new eligible first; a stored value that is no tip is cleared.
    HomeTipsStore::setValue(HomeTipsStore::switchDayKey, QStringLiteral("2000-01-01"));
    HomeTipsStore::setValue(HomeTipsStore::activeKey, QStringLiteral("no-such-tip"));
    facts.shortVersion = QStringLiteral("3.6.0");
    tips->refresh(HomeSetupPresentation::hidden());
    // The unknown name is cleared, but the same refresh brings no tip in its place. The day is set
    // back once more below before the next one can come.
    EXPECT_EQ(HomeTipsStore::value(HomeTipsStore::activeKey), QString());
    EXPECT_FALSE(tips->currentTip());
    HomeTipsStore::setValue(HomeTipsStore::switchDayKey, QStringLiteral("2000-01-01"));
    tips->refresh(HomeSetupPresentation::hidden());
    EXPECT_EQ(tips->currentTip(), HomeTip::whatsNew);
    tips->dismiss(HomeTip::whatsNew);
    // Dismissing what's new stores the version it was about, so it stays away until the version
    // changes again.
    EXPECT_EQ(HomeTipsStore::value(HomeTipsStore::whatsNewVersionKey), QStringLiteral("3.6.0"));

    // An active tip stays while it applies; the calendar tip leads to the settings.
    facts.calendarConnected = true;
    // The calendar tip needs both: a connected calendar and automatic recording still off.
    facts.autoRecordingEnabled = false;
    HomeTipsStore::setValue(HomeTipsStore::switchDayKey, QStringLiteral("2000-01-01"));
    tips->refresh(HomeSetupPresentation::hidden());
    EXPECT_EQ(tips->currentTip(), HomeTip::calendarAutostart);
    tips->performAction(HomeTip::calendarAutostart);
    EXPECT_EQ(settings, QList<QString>{QStringLiteral("events")});
    tips->refresh(HomeSetupPresentation::hidden());
    // Unlike the menu bar tip, this one outlives its own action: opening the settings does not yet
    // turn the recording on. It goes once the fact changes, and no other tip takes its place on
    // that day.
    EXPECT_EQ(tips->currentTip(), HomeTip::calendarAutostart);
    facts.autoRecordingEnabled = true;
    tips->refresh(HomeSetupPresentation::hidden());
    EXPECT_FALSE(tips->currentTip());

    // The reset behaves like a first launch.
    HomeTipsStore::resetStoredState();
    for (const char *key : {HomeTipsStore::dismissedKey, HomeTipsStore::activeKey, HomeTipsStore::switchDayKey,
                            HomeTipsStore::whatsNewVersionKey})
        EXPECT_TRUE(HomeTipsStore::value(key).isEmpty()) << key;
}

// Home in a narrow window (the main window at scale 1.5 on a 1280-wide screen): the meeting of now
// keeps its Join buttons, and its detail line ends in an ellipsis where its space ends instead of
// being cut through a letter ("3 atte"); the whole line is its tooltip.
TEST_F(HomePageTest, TheMeetingOfNowEndsItsDetailLineWithAnEllipsisWhereItsSpaceEnds)
{
    const QDateTime now = clock.now();
    loadRecordings(1);
    loadCalendar({meeting("running", now.addSecs(-5 * 60), 30, true)});
    makeViewPastWelcome(QSize(560, 900));
    const QList<Home::NextMeetingCard *> cards = shown<Home::NextMeetingCard>();
    ASSERT_EQ(cards.size(), 1);
    renderWidget(*view, QStringLiteral("home-next-meeting-narrow"));
    // The detail line: time, place and people, each after a " · ".
    const QLabel *detail = nullptr;
    // The line is recognised by its tooltip, which holds the whole text, because the text shown
    // may be cut before the first separator.
    for (const QLabel *label : cards.first()->findChildren<QLabel *>())
        if (label->isVisible() && label->toolTip().contains(QStringLiteral(" · ")))
            detail = label;
    ASSERT_TRUE(detail) << "no line of the card holds the meeting's time, place and people";
    const QString whole = detail->toolTip();
    // Makes sure the line really is too long for its label; in a wider card the checks below would
    // pass without an ellipsis ever being needed.
    ASSERT_GT(detail->fontMetrics().horizontalAdvance(whole), detail->contentsRect().width())
            << "the card is wide enough for its whole line: " << whole.toStdString();
    EXPECT_LE(detail->fontMetrics().horizontalAdvance(detail->text()), detail->contentsRect().width())
            << "shown: \"" << detail->text().toStdString() << "\" in " << detail->contentsRect().width() << " px";
    EXPECT_TRUE(detail->text().endsWith(QChar(0x2026))) << detail->text().toStdString();
    // Without its last character, the ellipsis, the text shown must be the beginning of the whole
    // line, so nothing was left out in the middle.
    EXPECT_TRUE(whole.startsWith(detail->text().chopped(1))) << detail->text().toStdString();
    // The note cards' footers: each text whole in its place or ending in an ellipsis there.
    const QList<Home::NoteCard *> notes = shown<Home::NoteCard>();
    ASSERT_FALSE(notes.isEmpty());
    for (const Home::NoteCard *card : notes)
        for (const QLabel *label : card->findChildren<QLabel *>()) {
            // Wrapped labels may be longer than one line, and one that ends in an ellipsis has
            // been shortened already. What remains has to fit as it is.
            if (!label->isVisible() || label->wordWrap() || label->text().isEmpty() || label->text().endsWith(QChar(0x2026)))
                continue;
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                    << "\"" << label->text().toStdString() << "\" cut in " << label->contentsRect().width() << " px";
        }
}

TEST_F(HomePageTest, TheNoteCardsWrappedTextsTakeNoMoreLinesThanTheirWidthNeeds)
{
    loadRecordings(3);
    makeViewPastWelcome(QSize(1100, 900));
    const QList<Home::NoteCard *> notes = shown<Home::NoteCard>();
    ASSERT_FALSE(notes.isEmpty());
    int wrapped = 0;
    for (const Home::NoteCard *card : notes)
        for (const QLabel *label : card->findChildren<QLabel *>()) {
            if (!label->isVisible() || !label->wordWrap() || label->text().isEmpty())
                continue;
            ++wrapped;
            const QFontMetrics metrics = label->fontMetrics();
            // Asks the font how high the text is when wrapped at the label's width; the height of
            // 100000 only means that there is no limit below. A label that may show just a few
            // lines stops at its maximum height, so the smaller of the two counts.
            const int needed = std::min(metrics.boundingRect(QRect(0, 0, label->contentsRect().width(), 100000),
                                                             Qt::TextWordWrap, label->text())
                                                .height(),
                                        label->maximumHeight());
            // A blank line's room left under the text pushes what follows it down.
            EXPECT_LT(label->height(), needed + metrics.lineSpacing() / 2)
                    << "\"" << label->text().toStdString() << "\" is " << label->height() << " px high in "
                    << label->width() << " px where its lines need " << needed << " px";
        }
    // The loop skips labels that do not wrap. Without this count it could pass without having
    // looked at a single one.
    EXPECT_GT(wrapped, 0) << "no note card shows a wrapped title or summary";
}

TEST_F(HomePageTest, ALiveSwitchToDarkRepaintsThePageAndItsTexts)
{
    const QDateTime now = clock.now();
    loadRecordings(2);
    loadCalendar({meeting("Vendor call: transcription", now.addSecs(2 * 3600), 45, true)});
    calendarConnected = true;
    auto setup = makeSetup();
    setup->setDebugPresentationOverride(HomeSetupPresentation::hidden());
    makeView(setup.get());
    settle();
    // Drawing the page in its light look first means that colours and pictures it keeps are filled
    // with light ones. The switch has to replace them, which a page first drawn dark would not
    // show.
    renderWidget(*view, QStringLiteral("home-page-live-before-dark"));
    setDark(true);
    settle();
    const QImage image = renderWidget(*view, QStringLiteral("home-page-live-dark"));
    // The page's own background and the greeting follow the new appearance.
    const QColor page = image.pixelColor(4, image.height() / 2);
    // Lightness runs from 0 to 255, so a page left light would be far above 80.
    EXPECT_LT(page.lightness(), 80) << page.name().toStdString();
    ASSERT_TRUE(test::liveChild<QLabel>(view.get(), QStringLiteral("homeGreeting")));
    EXPECT_EQ(test::liveChild<QLabel>(view.get(), QStringLiteral("homeGreeting"))->palette().color(QPalette::WindowText), murvane::paletteColor(murvane::ColorToken::text));
    // Every text of the page that names its colour has the dark one now.
    int checked = 0;
    for (QLabel *label : view->findChildren<QLabel *>()) {
        // Labels that take their colour by name carry the token as a property. It is compared with
        // the ink the token gives now, so one that kept its light colour is caught whichever token
        // it uses.
        const QVariant token = label->property("homeColorToken");
        if (!token.isValid() || !label->isVisible())
            continue;
        ++checked;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), Home::homeLabelInk(murvane::ColorToken(token.toInt())))
                << label->text().toStdString();
    }
    // Guards against the loop finding no such label and passing empty.
    EXPECT_GT(checked, 5);
}

// Draws the pages for both looks and three text sizes and checks the contrast of the full page.
// Each round builds everything anew, and the order of the resets matters: the view goes before the
// models and previews it reads are replaced.
TEST_F(HomePageTest, Renders)
{
    const QDateTime now = clock.now();
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        view.reset();
        // loadRecordings() appends, so the previews of the round before are emptied first;
        // otherwise the empty page would show them.
        previews = {};
        loadRecordings(0);
        loadCalendar({});
        calendarConnected = false;
        auto empty = makeSetup();
        empty->dismissWelcome();
        makeView(empty.get());
        renderWidget(*view, QStringLiteral("home-page-empty-%1").arg(theme));
        view.reset();

        // The populated page at each text size (the default one without a suffix).
        for (const char *size : {"medium", "small", "large"}) {
            // The medium size adds nothing to a picture's name, the others add theirs:
            // "home-page-full-light" and "home-page-full-light-large".
            const QString sizeName = QString::fromLatin1(size);
            const QString suffix = sizeName == u"medium" ? QString() : QStringLiteral("-") + sizeName;
            PreferencesStore::standard().setValue(TextSizeSetting::preferenceKey, sizeName);
            // The fonts are cached. Without dropping them after the preference has changed, the
            // page would still be drawn in the size of the round before.
            FontStore::resetCaches();
            view.reset();
            previews = {};
            loadRecordings(4);
            (*recordings->previews()->recordings().begin())->setProgress(Recordings::Preview::Progress{});
            loadCalendar({meeting("Roadmap review", now.addSecs(-10 * 60), 30, true),
                          meeting("Vendor call: transcription", now.addSecs(2 * 3600), 45, true),
                          meeting("1:1 with Priya", now.addSecs(5 * 3600), 30, false)});
            tasks = {task("a", "rec-0", now.addSecs(-3600)), task("b", "rec-1", now.addDays(-1)),
                     task("c", "rec-2", now.addDays(-2)), task("d", "rec-3", now.addDays(-4))};
            calendarConnected = true;
            auto setUp = makeSetup();
            // The step is forced, so that the bar shows although the fixture's flags say that the
            // person is set up.
            setUp->setDebugPresentationOverride(HomeSetupPresentation::bar(HomeSetupStep::integration));
            makeView(setUp.get());
            ASSERT_TRUE(waitFor([&] {
                settle();
                return !shown<Home::HomeActionItemRow>().isEmpty();
            }));
            renderWidget(*view, QStringLiteral("home-page-setup-%1").arg(theme + suffix));
            setUp->setDebugPresentationOverride(HomeSetupPresentation::hidden());
            settle();
            const QImage full = renderWidget(*view, QStringLiteral("home-page-full-%1").arg(theme + suffix));
            // Every text of the page reads in either look: the meeting card's Now, the note cards'
            // action badges among them.
            if (suffix.isEmpty()) {
                // Checked at the default size only, where the picture has no suffix, but in both
                // looks.
                const std::vector<UnreadableText> faint = unreadableTexts(*view, full);
                EXPECT_TRUE(faint.empty()) << "home-page-full-" << theme.toStdString()
                                           << ".png has texts too faint to read:" << describe(faint);
            }
            view->openActionItemsPopup();
            settle();
            renderWidget(*test::liveChild<Home::HomeActionItemsPopup>(view.get(), QStringLiteral("homeActionItemsPopup")), QStringLiteral("home-action-items-popup-%1").arg(theme + suffix));
            test::liveChild<Home::HomeActionItemsPopup>(view.get(), QStringLiteral("homeActionItemsPopup"))->closeButton()->click();
            view->findChild<murvane::Home::HomeAskDock *>(QStringLiteral("homeAskDock"))->openPanel();
            // The panel opens on a spring. A second of scheduler time brings it to rest before the
            // picture is taken.
            scheduler.advance(1.0);
            settle();
            renderWidget(*view, QStringLiteral("home-ask-open-%1").arg(theme + suffix));
            view->findChild<murvane::Home::HomeAskDock *>(QStringLiteral("homeAskDock"))->closePanel();
            // The page goes before the setup model it reads: a rebuild it queued would read it.
            view.reset();
        }
        // The size is a stored preference shared by all tests, so it is removed, and the caches
        // dropped once more, before the other look or another test draws.
        PreferencesStore::standard().removeValue(TextSizeSetting::preferenceKey);
        FontStore::resetCaches();
    }
}

} // namespace

TEST(HomeHeaderTexts, TheDateLineIsTheLocalesOwnWeekdayDayAndMonth)
{
    // A two-digit day in the last month, so that the place of day and month in each line cannot be
    // mistaken.
    const QDateTime monday(QDate(2026, 12, 28), QTime(10, 0));
    // The languages differ in more than their words: English puts the weekday and month before the
    // day, German and Russian the day before the month, and Chinese and Japanese the weekday last.
    // The line is made anew for each locale by the closure, not once beforehand.
    test::expectInEachLocale({{QLocale(QLocale::English, QLocale::UnitedStates), "MONDAY, DECEMBER 28"},
                              {QLocale(QLocale::German, QLocale::Germany), "MONTAG, 28. DEZEMBER"},
                              {QLocale(QLocale::Chinese, QLocale::China), "12\u670828\u65e5\u661f\u671f\u4e00"},
                              {QLocale(QLocale::Japanese, QLocale::Japan), "12\u670828\u65e5\u6708\u66dc\u65e5"},
                              {QLocale(QLocale::Russian, QLocale::Russia),
                               "\u041f\u041e\u041d\u0415\u0414\u0415\u041b\u042c\u041d\u0418\u041a, 28 "
                               "\u0414\u0415\u041a\u0410\u0411\u0420\u042f"}},
                             [&] { return Home::dateLine(monday); });
}

// The Events and Connections pages and the calendar sources against the loopback backend: the
// stored choices and their fallbacks, the sections a connected source brings, calendar switches
// written to the backend and shown as the backend has them after a refusal, hiding, the desktop
// calendar's grant and disconnect, and Google and Microsoft accounts added, limited and removed.
#include "../Calendar/CalendarTestSupport.h"
#include "../Recordings/RecordingsTestSupport.h"
#include "SettingsTestSupport.h"

#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Calendar/CalendarSettingsViewModel.h"
#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Permissions/CalendarAccess.h"
#include "Murvane/Settings/SettingsCalendarSources.h"
#include "Murvane/Settings/SettingsEventsPage.h"
#include "Murvane/Settings/SettingsRows.h"
#include "Murvane/Settings/SettingsSearch.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAPI/API.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneUI/Controls/Alert.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QLabel>
#include <QScrollBar>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollBar>

namespace murvane::test {
namespace {

using namespace Settings;
using Authorized::IntegrationProvider;

// One connector as JSON. Any provider other than "google" gets the Outlook feature. needsReauth
// changes the connector's own status only, while its calendar feature stays enabled and "ok", so a
// test with it set shows what the account's status alone brings about.
QJsonObject eventsCalendarConnector(const QString &id, const QString &provider, const QString &email, bool needsReauth = false)
{
    const QString feature = provider == u"google" ? QStringLiteral("google_calendar") : QStringLiteral("microsoft_outlook");
    return {{QStringLiteral("id"), id},
            {QStringLiteral("provider"), provider},
            {QStringLiteral("kind"), QStringLiteral("account")},
            {QStringLiteral("owner"), QStringLiteral("user-1")},
            {QStringLiteral("status"), needsReauth ? QStringLiteral("needs_reauth") : QStringLiteral("active")},
            {QStringLiteral("account"), QJsonObject{{QStringLiteral("email"), email}}},
            {QStringLiteral("features"),
             QJsonObject{{feature, QJsonObject{{QStringLiteral("enabled"), true}, {QStringLiteral("status"), QStringLiteral("ok")}}}}},
            {QStringLiteral("settings"), QJsonObject()}};
}

QByteArray eventsDataBody(const QJsonValue &value)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), value}}).toJson(QJsonDocument::Compact);
}

// Two levels of wrapping: an empty list gives {"data":{"connectors":[]}}, which is a successful
// answer without accounts and not a failed fetch.
QByteArray eventsConnectorsBody(const QList<QJsonObject> &connectors)
{
    QJsonArray array;
    for (const QJsonObject &connector : connectors)
        array.append(connector);
    return eventsDataBody(QJsonObject{{QStringLiteral("connectors"), array}});
}

// The mock account without its connectors, so that the server hands them out at the connectors
// address alone and the two answers cannot contradict each other. QJsonObject::value() returns a
// copy, so the shortened settings have to be inserted back into the object.
QByteArray eventsAccountBody()
{
    Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
    QJsonObject object = user.encode().toObject();
    QJsonObject settings = object.value(QStringLiteral("settings")).toObject();
    settings.remove(QStringLiteral("connectors"));
    object.insert(QStringLiteral("settings"), settings);
    return eventsDataBody(object);
}

CalendarItem eventsBackendCalendar(const QString &id, const QString &title, const QString &source, bool serverEnabled)
{
    return {.calendarId = id, .title = title, .source = source, .colorHex = QStringLiteral("#4A7BF7"), .serverEnabled = serverEnabled};
}

// A test sets the server's answers and stored preferences first, then calls openPage(), which
// builds both models and the page on them. Calendar switches go from the calendar model through
// the profile model to the server; grants, alerts, opened links and toasts are recorded in
// members, so the test plays the user and the system. Much of the result appears only after a
// rebuild of the page, hence the many waits.
class SettingsEventsTest : public SettingsTest
{
public:
    SettingsEventsTest()
    {
        // Has to be stored before any request goes out, so that the client talks to the loopback
        // server. An answer for reading the account is set here for every test; those that examine
        // a refused update set the answer to the PUT themselves.
        preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
        server.on("GET", "/api/account", HttpReply::json(200, eventsAccountBody()));
        // One calendar is on and one off in the backend, both from the same source. That lets
        // tests hide or disable w1 from a known "on" and switch on w2 from a known "off".
        calendars.setCalendars(QList<CalendarItem>{eventsBackendCalendar("w1", "Standup", "sam@example.com", true),
                                                   eventsBackendCalendar("w2", "Holidays", "sam@example.com", false)});
    }

    // Calling it again changes what later fetches receive, which the removal test uses to make the
    // server forget an account.
    void answerConnectors(const QList<QJsonObject> &connectors)
    {
        server.on("GET", "/api/account/connectors", HttpReply::json(200, eventsConnectorsBody(connectors)));
    }

    // The profile model is built first because the calendar model's update callback calls into it.
    // A second call replaces both models, so a page opened on the earlier ones must be gone by
    // then.
    void makeModels()
    {
        profile = std::make_unique<Profile::Model>(Profile::Model::Options{
                .api = &client,
                .user = Authorized::MurvaneUser::mockUser(),
                .toasts = toasts,
                .environment = {.openInBrowser = [this](const QUrl &url) {
                    // The address is recorded and success reported, so no browser is started by a
                    // test.
                    opened << url;
                    return true;
                }}});
        calendarModel = std::make_unique<CalendarViewModel>(CalendarViewModel::Environment{
                .service = &service,
                .api = &calendars,
                .isAuthorized = [] { return true; },
                .updateCalendar =
                        [this](const QString &id, bool enabled, CalendarViewModel::UserCompletion completion) {
                            // The true returned here comes before the backend has answered.
                            // Whether the update was accepted arrives later through the
                            // completion, which is moved on since it is not needed here any more.
                            profile->setCalendar(id, enabled, std::move(completion));
                            return true;
                        },
                .presentFailure = [this](const std::exception &error, const QString &title) {
                    toasts->presentFailureToast(error, title, std::nullopt);
                }});
    }

    EventsView::Environment environment()
    {
        return {.service = &service,
                .api = &calendars,
                .sources = {.service = &service,
                            .api = &calendars,
                            .requestAccess = [this](std::function<void(tl::expected<bool, QString>)> completion) {
                                // Answers during the call itself with whatever grant holds, so a
                                // test sets grant first and can check the result on the next line
                                // without waiting.
                                ++accessRequests;
                                completion(grant);
                            },
                            .presentAlert = [this](const std::shared_ptr<Alert> &alert) { alerts << alert; },
                            .toasts = toasts}};
    }

    // The page holds plain pointers to the two models and the service. A test keeps it in a local
    // variable, which goes out of scope before the fixture's members are destroyed.
    std::unique_ptr<EventsView> openPage()
    {
        makeModels();
        auto view = std::make_unique<EventsView>(profile.get(), calendarModel.get(), environment());
        view->resize(760, 900);
        view->show();
        return view;
    }

    // The desktop calendar granted and switched on.
    void connectSystemCalendar()
    {
        // Both values are needed: the confirmed grant and the switch not being off. Tests that
        // expect a connected source as soon as the page exists call this before openPage().
        preferences.setValue(CalendarAccess::grantConfirmedKey, true);
        service.setAppleCalendarDisconnected(false);
    }

    // Compares the path without its query, and exactly: a request to /api/account/connectors does
    // not count for /api/account.
    int requestsTo(const QByteArray &method, const QString &path) const
    {
        int count = 0;
        // The conditional binds more tightly than the addition, so this adds 1 when both
        // comparisons hold and 0 otherwise.
        for (const HttpRequest &request : server.requests())
            count += request.method == method && request.path == path ? 1 : 0;
        return count;
    }

    // The update bodies in the order the server logged them. Requests that were refused are
    // included, since this shows what was sent and not what was accepted.
    QList<QJsonObject> accountUpdates() const
    {
        QList<QJsonObject> bodies;
        for (const HttpRequest &request : server.requests()) {
            if (request.method == "PUT" && request.path == QLatin1String("/api/account"))
                bodies.append(QJsonDocument::fromJson(request.body).object());
        }
        return bodies;
    }

    // Titles pile up over the whole test and are not cleared, so contains() says that a toast was
    // shown at some time. To wait for a second toast of the same title, use something else that
    // changes.
    QStringList toastTitles() const
    {
        QStringList titles;
        for (const auto &toast : toasts->toasts)
            titles << toast.title;
        return titles;
    }

    template<typename T>
    static QList<T *> all(QWidget &root, const char *name)
    {
        // Leaves out widgets that are themselves hidden, unlike a bare findChildren(). A widget
        // that is merely inside a hidden parent is not "hidden" in Qt's sense and is still
        // returned, so callers that care check the parent too.
        QList<T *> found;
        for (T *widget : root.findChildren<T *>(QString::fromLatin1(name))) {
            if (!widget->isHidden())
                found.append(widget);
        }
        return found;
    }

    HttpServer server;
    std::shared_ptr<RecordingToastPresenter> toasts = std::make_shared<RecordingToastPresenter>();
    Authorized::Client client{{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               Authorized::MurvaneUser::mockUser()},
                              nullptr};
    // The service and the models are given this source's address, so it is declared before them
    // and outlives them. The service in turn precedes the calendar model that points to it.
    FakeCalendarSource calendars;
    CalendarService service{CalendarService::Options{.api = &calendars}};
    std::unique_ptr<Profile::Model> profile;
    std::unique_ptr<CalendarViewModel> calendarModel;
    // What the next access request is answered with. The default is a granted access; an
    // unexpected value stands for a request that failed, with its message.
    tl::expected<bool, QString> grant = true;
    int accessRequests = 0;
    QList<std::shared_ptr<Alert>> alerts;
    QList<QUrl> opened;
};

TEST(SettingsEventsChoices, StoredTextsThatNameNoChoiceFallBack)
{
    const struct
    {
        const QList<EventsChoice> &choices;
        QString stored;
        const char *fallback;
        QString expected;
    } cases[] = {
            {popUpOptions(), QStringLiteral("half"), "quoter", QStringLiteral("half")},
            {popUpOptions(), QStringLiteral("fifteen"), "quoter", QStringLiteral("quoter")},
            {displayModes(), QStringLiteral("compact"), "medium", QStringLiteral("medium")},
            {displayModes(), QStringLiteral("short"), "medium", QStringLiteral("short")},
            {eventRanges(), QString(), "week", QStringLiteral("week")},
            {eventRanges(), QStringLiteral("twoWeeks"), "week", QStringLiteral("twoWeeks")},
    };
    // Known texts come back unchanged and others give the fallback: "half" stays "half", "fifteen"
    // becomes "quoter", and an empty text for the range becomes "week". The keys are compared as
    // they are stored, so changing a spelling would turn users' saved choices into the fallback.
    for (const auto &c : cases)
        EXPECT_EQ(choiceOrDefault(c.choices, c.stored, c.fallback), c.expected) << c.stored.toStdString();
    EXPECT_EQ(choiceLabel(displayModes(), QStringLiteral("medium")), QStringLiteral("(In 5m \u2022 Weekly Product Sync\u2026)"));
    EXPECT_EQ(popUpOptions().size(), 7);
}

TEST_F(SettingsEventsTest, WithoutAConnectedSourceOnlyTheSourcesShow)
{
    answerConnectors({});
    auto page = openPage();
    // The checks for missing sections mean something only once the connectors have arrived. Before
    // that, a source could be absent simply because its answer was still on the way.
    ASSERT_TRUE(waitFor([&] { return profile->connectorsLoaded(); }));
    EXPECT_FALSE(page->anySourceConnected()) << "the desktop calendar counts as switched off until connected";
    EXPECT_NE(find<CalendarSourcesSection>(*page, "settingsCalendarSources"), nullptr);
    EXPECT_EQ(find<Section>(*page, "settingsEventsMenuBar"), nullptr);
    EXPECT_EQ(find<Section>(*page, "settingsEventsCalendars"), nullptr);
    // The Google and Microsoft rows come with the connectors, each not connected.
    ASSERT_TRUE(waitFor([&] { return find<QWidget>(*page, "calendarSource_microsoft_outlook") != nullptr; }));
    EXPECT_NE(find<QWidget>(*page, "calendarSource_google_calendar"), nullptr);
    EXPECT_FALSE(page->findChild<CalendarSourcesSection *>(QStringLiteral("settingsCalendarSources"))->appleCalendarConnected());
    // On Linux the system source is the desktop's calendars, under that name.
    QWidget *desktop = find<QWidget>(*page, "calendarSource_apple_calendar");
    ASSERT_NE(desktop, nullptr);
    // All the row's labels are gathered, so the check for the foreign name covers the description
    // as well as the title.
    QStringList texts;
    for (const QLabel *label : desktop->findChildren<QLabel *>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Desktop Calendars"))) << texts.join(u'|').toStdString();
    EXPECT_FALSE(texts.join(u' ').contains(QStringLiteral("Apple"))) << texts.join(u'|').toStdString();
}

TEST_F(SettingsEventsTest, ChoicesAreStoredAtOnceAndTheMenuBarRowsFollowTheSwitch)
{
    answerConnectors({});
    // Connected and given its stored mode before the page opens, so the page finds both when it is
    // built and the next checks need no wait.
    connectSystemCalendar();
    preferences.setValue(QStringLiteral("calendar_calendarMenuBarDisplayMode"), QStringLiteral("compact"));
    auto page = openPage();
    ASSERT_TRUE(page->anySourceConnected());
    EXPECT_EQ(page->displayMode(), QStringLiteral("medium")) << "an unknown stored mode shows medium";
    EXPECT_EQ(preferences.value(QStringLiteral("calendar_calendarMenuBarDisplayMode")).toString(), QStringLiteral("compact"))
            << "not rewritten until the user picks";
    ASSERT_NE(find<SettingPicker>(*page, "settingsEventsTiming"), nullptr);

    // Never and Always set their flags; any other option clears both.
    const struct
    {
        const char *option;
        bool never;
        bool always;
    } cases[] = {{"never", true, false}, {"always", false, true}, {"ten", false, false}};
    // The order matters: "always" has to clear the flag "never" has set, and "ten" the one
    // "always" has set. Ending on "ten" also makes it the last timing event, which is why its
    // metadata below reads "10 minutes before".
    for (const auto &c : cases) {
        page->choosePopUpTime(QString::fromLatin1(c.option));
        EXPECT_EQ(service.calendarEventRootPopTimeInterval(), QString::fromLatin1(c.option));
        EXPECT_EQ(service.calendarStatusItemNeverShown(), c.never) << c.option;
        EXPECT_EQ(service.calendarStatusItemAlwaysShown(), c.always) << c.option;
    }
    page->chooseEventRange(QStringLiteral("two"));
    page->setMergeDuplicates(CheckboxState::off);
    EXPECT_EQ(service.calendarEventRangeTimeInterval(), QStringLiteral("two"));
    EXPECT_FALSE(service.mergeDuplicates());
    EXPECT_EQ(configuration(QStringLiteral("Change Event Timing")).last().value(QStringLiteral("metadata")),
              QStringLiteral("10 minutes before"));

    // One rebuild per turn, and the page keeps its own selections.
    const int before = page->calendarChangeCounter();
    // The counter was read after the changes but before control went back to the event loop. The
    // rebuild those changes asked for is still to come, so waiting for a larger number cannot miss
    // it.
    ASSERT_TRUE(waitFor([&] { return page->calendarChangeCounter() > before; }));
    // The picker is looked up again because the rebuild makes new widgets; one found earlier would
    // not show the page's current choice.
    EXPECT_EQ(find<SettingPicker>(*page, "settingsEventsRange")->dropdown()->selection().toString(), QStringLiteral("two"));

    // The user's switch hides the five rows below it at once; the model's value is stored.
    find<SettingToggle>(*page, "settingsEventsUpcoming")->findChild<Settings::SettingsSwitch *>()->click();
    // The service has the new value as soon as the click returns, while the rows disappear only
    // with the rebuild awaited next. The switch itself must survive that rebuild, or the user
    // could not turn the menu bar back on.
    EXPECT_FALSE(service.isMenuBarEnabled());
    ASSERT_TRUE(waitFor([&] { return find<SettingPicker>(*page, "settingsEventsTiming") == nullptr; }));
    EXPECT_NE(find<SettingToggle>(*page, "settingsEventsUpcoming"), nullptr);
}

TEST_F(SettingsEventsTest, ACalendarRefusedByTheBackendShowsAsTheBackendHasIt)
{
    answerConnectors({});
    connectSystemCalendar();
    // Set before the calendar is switched, so that the very first update is refused.
    server.on("PUT", "/api/account", HttpReply::json(500, R"({"message":"no"})"));
    auto page = openPage();
    ASSERT_TRUE(waitFor([&] { return find<Section>(*page, "settingsEventsCalendars") != nullptr; }));
    // The backend says Holidays is off: switching it on is sent, refused, and shown off again.
    calendarModel->setCalendar(QStringLiteral("w2"), CheckboxState::on);
    // The switch shows the user's choice at once, before the backend has answered. This is the
    // state that the refusal later has to undo.
    EXPECT_EQ(calendarModel->calendarStates().value(QStringLiteral("w2")), CheckboxState::on);
    ASSERT_TRUE(waitFor([&] { return accountUpdates().size() == 1; }));
    EXPECT_EQ(accountUpdates().first().value(QStringLiteral("enableCalendarId")).toString(), QStringLiteral("w2"));
    // The test clock stands still unless it is moved, so each poll takes it one second on. Work
    // timed on that clock can then run while the real network answer is awaited.
    ASSERT_TRUE(waitFor([&] {
        scheduler.advance(1);
        return toastTitles().contains(localized(QStringLiteral("toast.settings.save_failed")));
    }));
    EXPECT_EQ(calendarModel->calendarStates().value(QStringLiteral("w2")), CheckboxState::off);

    // A dropped connection ends the same way.
    server.on("PUT", "/api/account", HttpReply::closeWithoutAnswer());
    // This round waits for the switch to fall back and not for a toast: the title from the first
    // refusal is still in the list and would end such a wait at once.
    calendarModel->setCalendar(QStringLiteral("w2"), CheckboxState::on);
    ASSERT_TRUE(waitFor([&] {
        scheduler.advance(1);
        return calendarModel->calendarStates().value(QStringLiteral("w2")) == CheckboxState::off;
    }));
}

// Whether the page lists the calendar dimmed (as it lists a hidden one).
bool calendarRowDimmed(QWidget &page, const QString &id)
{
    // Tells by the presence of a graphics effect, whatever its opacity, so a row that is still
    // easing counts as dimmed. A calendar without a row gives false too; a false alone does not
    // show that the calendar is listed.
    for (QWidget *row : page.findChildren<QWidget *>(QStringLiteral("settingsEventsCalendar")))
        if (row->property("calendarId").toString() == id)
            return row->graphicsEffect() != nullptr;
    return false;
}

TEST_F(SettingsEventsTest, AHiddenCalendarStaysListedDimmedAndEnabledAndEachRowsControlsAreNamed)
{
    answerConnectors({});
    connectSystemCalendar();
    auto page = openPage();
    ASSERT_TRUE(waitFor([&] { return all<QWidget>(*page, "settingsEventsCalendar").size() == 2; }));
    page->toggleHidden(QStringLiteral("w1"));
    EXPECT_EQ(service.hiddenCalendarIds(), QStringList{QStringLiteral("w1")});
    EXPECT_TRUE(calendarModel->hiddenCalendarIds().contains(QStringLiteral("w1")));
    EXPECT_EQ(calendarModel->calendarStates().value(QStringLiteral("w1")), CheckboxState::on) << "hiding does not disable";
    // The service and the model change within the call, but the row's look follows with the
    // rebuild, so only this check waits.
    ASSERT_TRUE(waitFor([&] { return calendarRowDimmed(*page, QStringLiteral("w1")); }));
    EXPECT_EQ(all<QWidget>(*page, "settingsEventsCalendar").size(), 2);
    // A screen reader names each row's eye and switch by the calendar, the eye by what a press does.
    for (QWidget *row : all<QWidget>(*page, "settingsEventsCalendar")) {
        // Takes the first label in the row to be the calendar's title. A label placed before it
        // would make the name checks below compare with the wrong text.
        const QString title = row->findChild<QLabel *>()->text();
        SCOPED_TRACE(title.toStdString());
        // Only w1 was hidden above, so the two rows cover both wordings of the eye: w1 must end
        // with the text for a hidden calendar and w2 with the one for a visible calendar.
        const bool hidden = row->property("calendarId").toString() == u"w1";
        for (const char *part : {"settingsEventsCalendarEye", "settingsEventsCalendarSwitch"}) {
            QWidget *control = row->findChild<QWidget *>(QString::fromLatin1(part));
            ASSERT_TRUE(control) << part;
            // Asks Qt for the interface a screen reader would use, so the name checked is the one
            // announced, not merely a property set on the widget.
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(control);
            ASSERT_TRUE(node) << part;
            const QString name = node->text(QAccessible::Name);
            EXPECT_TRUE(name.startsWith(title)) << part << " is named \"" << name.toStdString() << "\", not by its calendar";
        }
        const QString eye = QAccessible::queryAccessibleInterface(row->findChild<QWidget *>(QStringLiteral("settingsEventsCalendarEye")))
                                    ->text(QAccessible::Name);
        EXPECT_TRUE(eye.endsWith(localized(hidden ? QStringLiteral("settings.events.calendar_hidden.tooltip")
                                                  : QStringLiteral("settings.events.calendar_visible.tooltip"))))
                << "the eye does not say what a press does: " << eye.toStdString();
    }
}

// A calendar hidden, shown again or disabled eases its row to the new look over 0.15 s on the test
// clock (the page is built anew for every change): the row's dimming to half and back, its name to
// the muted colour; under reduced motion the new look is there at once.
TEST_F(SettingsEventsTest, AHiddenOrDisabledCalendarEasesToItsNewLook)
{
    answerConnectors({});
    connectSystemCalendar();
    auto page = openPage();
    ASSERT_TRUE(waitFor([&] { return all<QWidget>(*page, "settingsEventsCalendar").size() == 2; }));
    // all() looks only at whether the row itself is hidden. The parent is checked here so that a
    // row left inside a hidden container is not taken for the current one.
    const auto rowOf = [&](const QString &id) -> QWidget * {
        for (QWidget *row : all<QWidget>(*page, "settingsEventsCalendar"))
            if (row->property("calendarId").toString() == id && row->parentWidget() && !row->parentWidget()->isHidden())
                return row;
        return nullptr;
    };
    const QString id = QStringLiteral("w1");
    // The row built for the change that has just been made (a new widget each time).
    const auto rebuiltRow = [&](QWidget *before) {
        // Waits until the calendar's row is another widget than the one passed in; null accepts
        // any row. The old pointer is only compared, never used, as its widget may be gone. Since
        // the lambda returns a value it cannot use ASSERT, so a timeout is recorded and the
        // callers check the result before using it.
        QWidget *row = nullptr;
        EXPECT_TRUE(waitFor([&] {
            row = rowOf(id);
            return row && row != before;
        })) << "the page was not built anew for the change";
        return row;
    };
    // A row without an opacity effect counts as fully opaque, so the start of the easing and a
    // plain row can be compared in the same way.
    const auto dimming = [](QWidget *row) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };
    const double half = EventsView::calendarChangeSeconds / 2;
    // One extra frame carries the clock past the end: 0.075 s twice is just the 0.15 s, and with
    // 1/60 s more it stands at about 0.167 s. Without it the last step could fall short by
    // rounding.
    const double frame = 1.0 / 60;

    QWidget *row = rebuiltRow(nullptr);
    page->toggleHidden(id);
    row = rebuiltRow(row);
    ASSERT_NE(row, nullptr);
    // Exact comparison is fine here because the clock has not moved since the rebuild, so the row
    // still has its first value.
    EXPECT_EQ(dimming(row), 1.0) << "the hidden row starts from its shown look";
    scheduler.advance(half);
    EXPECT_GT(dimming(row), 0.5);
    EXPECT_LT(dimming(row), 1.0) << "half-way the row is on its way to half opacity";
    scheduler.advance(half + frame);
    EXPECT_EQ(dimming(row), 0.5);

    page->toggleHidden(id);
    row = rebuiltRow(row);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(dimming(row), 0.5) << "shown again, it starts from its dimmed look";
    scheduler.advance(EventsView::calendarChangeSeconds + frame);
    // The effect must be removed, not left at full opacity: calendarRowDimmed() and code like it
    // judge by its presence.
    EXPECT_EQ(row->graphicsEffect(), nullptr) << "a shown row keeps no dimming once eased back";

    const QColor text = paletteColor(ColorToken::text);
    const QColor muted = paletteColor(ColorToken::textMuted);
    // The calendar is visible again by now, so this step changes the enabled state alone and the
    // label's colour can be followed without any dimming.
    page->setCalendarEnabled(id, CheckboxState::off);
    row = rebuiltRow(row);
    ASSERT_NE(row, nullptr);
    auto *name = row->findChild<QLabel *>();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->palette().color(QPalette::WindowText), text) << "the disabled name starts from the text colour";
    scheduler.advance(half);
    // Tested only as different from both ends, so the test does not fix the curve by which the
    // colour moves.
    EXPECT_NE(name->palette().color(QPalette::WindowText), text);
    EXPECT_NE(name->palette().color(QPalette::WindowText), muted) << "half-way the name is between the colours";
    scheduler.advance(half + frame);
    EXPECT_EQ(name->palette().color(QPalette::WindowText), muted);

    // The setting belongs to no page and would outlast this test. It has to hold until the rebuilt
    // row exists, and is put back before the assertion, which on failure would leave the function
    // early and skip the reset.
    WindowAdditions::setReducedMotionProvider([] { return true; });
    page->toggleHidden(id);
    row = rebuiltRow(row);
    WindowAdditions::setReducedMotionProvider(nullptr);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(dimming(row), 0.5) << "under reduced motion the row is dimmed at once";
}

// A switch of the menu-bar rows flipped by the user slides on in the row the page builds anew for
// its value (the page is built again for every change), instead of standing at its end at once.
TEST_F(SettingsEventsTest, AFlippedSwitchSlidesOnInTheRebuiltPage)
{
    answerConnectors({});
    connectSystemCalendar();
    auto page = openPage();
    ASSERT_TRUE(waitFor([&] { return find<SettingToggle>(*page, "settingsEventsMerge") != nullptr; }));
    SettingToggle *before = find<SettingToggle>(*page, "settingsEventsMerge");
    // The test flips whatever state the switch starts in, so it does not depend on the stored
    // default.
    const bool wasOn = before->state() == CheckboxState::on;
    page->setMergeDuplicates(wasOn ? CheckboxState::off : CheckboxState::on);
    SettingToggle *merge = nullptr;
    // Waits for a different widget under the same name. The old one would show a sliding knob too,
    // but the point is that the motion carries over into the new one.
    ASSERT_TRUE(waitFor([&] {
        merge = find<SettingToggle>(*page, "settingsEventsMerge");
        return merge && merge != before;
    })) << "the page was not built anew for the change";
    auto *knob = merge->findChild<SettingsSwitch *>();
    ASSERT_NE(knob, nullptr);
    // Grabbed before the clock moves, so this is the first look of the new switch. It should still
    // be the old position of the knob.
    const QImage start = knob->grab().toImage();
    scheduler.advance(SettingsSwitch::knobSlideSeconds / 2);
    const QImage partWay = knob->grab().toImage();
    // The second half and one frame more, so that the slide is certainly over when the end picture
    // is taken.
    scheduler.advance(SettingsSwitch::knobSlideSeconds / 2 + 1.0 / 60);
    const QImage end = knob->grab().toImage();
    // Comparing whole pictures needs no knowledge of where the knob is drawn. The three have to
    // differ from one another: a switch that jumped would give the same picture for start and end.
    EXPECT_NE(start, end) << "the rebuilt switch stood at its new end at once";
    EXPECT_NE(partWay, start);
    EXPECT_NE(partWay, end) << "half-way the knob is between the ends";
}

TEST_F(SettingsEventsTest, TheDesktopCalendarIsGrantedAndSwitchedOffWithoutWithdrawingTheGrant)
{
    answerConnectors({});
    // The refusal comes first, while nothing is stored, so the two checks after it prove that a
    // failed request leaves neither a connection nor a confirmed grant behind.
    grant = tl::make_unexpected(QStringLiteral("refused"));
    auto page = openPage();
    CalendarSourcesSection *sources = page->findChild<CalendarSourcesSection *>(QStringLiteral("settingsCalendarSources"));
    sources->grantSystemCalendar();
    EXPECT_FALSE(sources->appleCalendarConnected());
    EXPECT_FALSE(preferences.value(CalendarAccess::grantConfirmedKey).toBool());

    grant = true;
    // The same section can be used again because no event loop has run since it was found, so the
    // page has not been rebuilt in between.
    sources->grantSystemCalendar();
    EXPECT_TRUE(sources->appleCalendarConnected());
    EXPECT_TRUE(preferences.value(CalendarAccess::grantConfirmedKey).toBool());
    EXPECT_FALSE(service.isAppleCalendarDisconnected());
    // The page rebuilds on the announcement and now shows the tray menu's rows.
    CalendarService::postCalendarPreferencesChanged();
    ASSERT_TRUE(waitFor([&] { return find<Section>(*page, "settingsEventsMenuBar") != nullptr; }));

    // Found anew: the rebuild awaited above may have replaced the section, and the earlier pointer
    // must not be used after it.
    page->findChild<CalendarSourcesSection *>(QStringLiteral("settingsCalendarSources"))->confirmDisconnectSystemCalendar();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first()->title.contains(QStringLiteral("Desktop Calendars")))
            << alerts.first()->title.toStdString();
    EXPECT_FALSE(service.isAppleCalendarDisconnected()) << "nothing happens before the confirmation";
    // Runs what pressing the alert's main button would run. The alert was only recorded by the
    // fixture, so nothing else can confirm it.
    alerts.first()->primaryAction->handler();
    EXPECT_TRUE(service.isAppleCalendarDisconnected());
    // Grant and switch are two separate values. Disconnecting sets only the switch, and that alone
    // is enough for the menu-bar rows to leave the page.
    EXPECT_TRUE(preferences.value(CalendarAccess::grantConfirmedKey).toBool()) << "the grant itself stays";
    ASSERT_TRUE(waitFor([&] { return find<Section>(*page, "settingsEventsMenuBar") == nullptr; }));
}

TEST_F(SettingsEventsTest, AccountsAreLimitedToFiveAndRemovedOneByOne)
{
    QList<QJsonObject> five;
    // Four Google accounts and one Microsoft account make five, so the limit is reached only if
    // the providers are counted together. The Microsoft one needs a new sign-in and still takes up
    // a place.
    for (int i = 0; i < 4; ++i)
        five << eventsCalendarConnector(QStringLiteral("g%1").arg(i), QStringLiteral("google"), QStringLiteral("g%1@example.com").arg(i));
    five << eventsCalendarConnector(QStringLiteral("m0"), QStringLiteral("microsoft"), QStringLiteral("m0@example.com"), true);
    answerConnectors(five);
    auto page = openPage();
    ASSERT_TRUE(waitFor([&] { return all<QWidget>(*page, "calendarSourceAccount").size() == 5; }));
    EXPECT_TRUE(page->anySourceConnected());
    CalendarSourcesSection *sources = page->findChild<CalendarSourcesSection *>(QStringLiteral("settingsCalendarSources"));
    EXPECT_TRUE(sources->addAccountDisabled());
    // Google's and Microsoft's add buttons (the desktop's first) are off at five accounts.
    const QList<QAbstractButton *> actions = all<QAbstractButton>(*sources, "calendarSourceAction");
    // The order is relied on below: index 0 is the desktop calendar's button, 1 and 2 are Google's
    // and Microsoft's. The count is asserted first so that the indexes are valid.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_FALSE(actions[2]->isEnabled());
    EXPECT_EQ(all<QAbstractButton>(*sources, "calendarSourceReconnect").size(), 1) << "the revoked account asks for it";
    // Calls the method directly, past the disabled button, to show that it keeps the limit itself.
    // Without a connector this asks for a new account and not for a reconnect.
    sources->connectAccount(IntegrationProvider::google_calendar, std::nullopt);
    EXPECT_FALSE(sources->processingServices().contains(IntegrationProvider::google_calendar)) << "a sixth is refused";

    // Removing the Microsoft account: the list the backend answers replaces the rows.
    server.on("DELETE", "/api/account/connectors/m0", HttpReply::json(200, eventsConnectorsBody(five.mid(0, 4))));
    // The backend's list from now on (a fetch started at appearance may still answer).
    answerConnectors(five.mid(0, 4));
    server.on("GET", "/api/account", HttpReply::json(200, eventsAccountBody()));
    const Authorized::Connector microsoft = json::decode<Authorized::Connector>(QJsonDocument(five.last()).toJson());
    // The whole account is removed here, in contrast to the next test, which removes a single
    // product from one.
    sources->removeAccount(IntegrationProvider::microsoft_outlook, microsoft, Authorized::ConnectorRow::Removal::account());
    // The busy state is set within the call, before any answer can arrive. Checking it first gives
    // the following wait for its end a meaning.
    EXPECT_TRUE(sources->processingServices().contains(IntegrationProvider::microsoft_outlook));
    ASSERT_TRUE(waitFor([&] { return !sources->processingServices().contains(IntegrationProvider::microsoft_outlook); }));
    // Exactly one request: the rows shrinking from five to four must come from a single removal
    // and not from a repeated one.
    EXPECT_EQ(requestsTo("DELETE", QStringLiteral("/api/account/connectors/m0")), 1);
    ASSERT_TRUE(waitFor([&] { return all<QWidget>(*page, "calendarSourceAccount").size() == 4; }));
    // At four accounts adding is possible again. The section is looked up afresh, as the changed
    // list may have rebuilt the page.
    EXPECT_FALSE(page->findChild<CalendarSourcesSection *>(QStringLiteral("settingsCalendarSources"))->addAccountDisabled());
    EXPECT_EQ(configuration(QStringLiteral("Remove Account")).last().value(QStringLiteral("metadata")), QStringLiteral("4"));
}

TEST_F(SettingsEventsTest, FailedConnectsAndRemovalsSayAndEndTheBusyState)
{
    const QJsonObject google = eventsCalendarConnector(QStringLiteral("g0"), QStringLiteral("google"), QStringLiteral("g0@example.com"));
    answerConnectors({google});
    server.on("GET", "/api/oauth2/google_calendar", HttpReply::json(500, R"({"error":"boom"})"));
    server.on("DELETE", "/api/account/connectors/g0", HttpReply::json(500, R"({"message":"no"})"));
    auto page = openPage();
    ASSERT_TRUE(waitFor([&] { return all<QWidget>(*page, "calendarSourceAccount").size() == 1; }));
    CalendarSourcesSection *sources = page->findChild<CalendarSourcesSection *>(QStringLiteral("settingsCalendarSources"));

    // A reconnect names the account as the login hint.
    const Authorized::Connector connector = json::decode<Authorized::Connector>(QJsonDocument(google).toJson());
    // Passing the existing connector makes this a reconnect. That is what puts the account's
    // address into the request and logs the "Reconnect Account" event checked below.
    sources->connectAccount(IntegrationProvider::google_calendar, connector);
    ASSERT_TRUE(waitFor([&] { return toastTitles().contains(localized(QStringLiteral("toast.integration.connect_failed"))); }));
    EXPECT_FALSE(sources->processingServices().contains(IntegrationProvider::google_calendar));
    bool hinted = false;
    // The query is compared fully decoded, since the @ of the address may travel percent-encoded.
    // The requests are searched as a whole because others are logged around this one.
    for (const HttpRequest &request : server.requests())
        hinted = hinted || (request.path.endsWith(QLatin1String("oauth2/google_calendar")) && request.query.toString(QUrl::FullyDecoded).contains(QStringLiteral("g0@example.com")));
    EXPECT_TRUE(hinted);
    EXPECT_EQ(configuration(QStringLiteral("Reconnect Account")).size(), 1);

    // Removes only the calendar product. The request goes to the same connector address as a whole
    // removal and differs by its feature parameter, which the loop at the end looks for.
    sources->removeAccount(IntegrationProvider::google_calendar, connector,
                           Authorized::ConnectorRow::Removal::product(IntegrationProvider::google_calendar));
    ASSERT_TRUE(waitFor([&] { return toastTitles().contains(localized(QStringLiteral("toast.integration.disconnect_failed"))); }));
    EXPECT_FALSE(sources->processingServices().contains(IntegrationProvider::google_calendar));
    // The wait allows for a rebuild after the failure, during which the row might be counted at a
    // bad moment.
    EXPECT_TRUE(waitFor([&] { return all<QWidget>(*page, "calendarSourceAccount").size() == 1; })) << "the account stays";
    bool product = false;
    for (const HttpRequest &request : server.requests())
        product = product || (request.method == "DELETE" && request.query.queryItemValue(QStringLiteral("feature")) == QLatin1String("google_calendar"));
    EXPECT_TRUE(product);
}

TEST_F(SettingsEventsTest, ASearchJumpScrollsThePageToItsSectionAndLightsItUp)
{
    answerConnectors({});
    connectSystemCalendar();
    auto page = openPage();
    // At 300 pixels instead of the usual 900 the calendars no longer fit on the first screen, so
    // there is something to scroll.
    page->resize(760, 300);
    // Visibility is awaited as well as existence, because the scroll target is taken from the
    // section's place in the page.
    ASSERT_TRUE(waitFor([&] {
        auto *calendarsSection = find<Section>(*page, "settingsEventsCalendars");
        return calendarsSection && calendarsSection->isVisible();
    }));
    auto *scroll = find<SectionScrollProxy>(*page, "settingsEventsScroll");
    ASSERT_NE(scroll, nullptr);
    // The anchor is made from the translated title, the same text the page shows, so the key is
    // right in whatever language the tests run.
    const QString key = sectionAnchorId(localized(QStringLiteral("settings.events.calendars")));
    // Read before the jump and compared with the scroll bar afterwards. The optional is empty for
    // a key without a section, hence the assertion before its value is used.
    const std::optional<int> target = scroll->targetPosition(key);
    ASSERT_TRUE(target.has_value());
    EXPECT_GT(*target, 0) << "the calendars lie below the first screen";
    postScrollToSection(key);
    EXPECT_TRUE(find<Section>(*page, "settingsEventsCalendars")->isSearchHighlighted());
    // The highlight is there at once, but the scroll takes time on the test clock, so each poll
    // moves that clock on by 0.1 s until the bar stands at the target.
    ASSERT_TRUE(waitFor([&] {
        scheduler.advance(0.1);
        return scroll->verticalScrollBar()->value() == *target;
    }));
}

TEST_F(SettingsEventsTest, ThePagesRenderInLightAndDark)
{
    answerConnectors({eventsCalendarConnector(QStringLiteral("g0"), QStringLiteral("google"), QStringLiteral("sam@example.com")),
                      eventsCalendarConnector(QStringLiteral("m0"), QStringLiteral("microsoft"), QStringLiteral("sam@northwind.example"), true)});
    connectSystemCalendar();
    for (bool dark : {false, true}) {
        // Set before the page is built, so the page takes the right colours from the start. Each
        // round makes a new page for the same reason.
        setDark(dark);
        auto page = openPage();
        ASSERT_TRUE(waitFor([&] {
            return all<QWidget>(*page, "calendarSourceAccount").size() == 2
                   && find<Section>(*page, "settingsEventsCalendars") != nullptr;
        }));
        spinFor(20);
        QPalette background = page->palette();
        // The picture is of the page alone, without the window around it, so the page is told to
        // fill its background with the theme's colour. Palette and fill are changed on this page
        // only, which is thrown away afterwards.
        page->setAutoFillBackground(true);
        background.setColor(QPalette::Window, paletteColor(ColorToken::bg));
        page->setPalette(background);
        renderWidget(*page, dark ? QStringLiteral("settings-events-dark") : QStringLiteral("settings-events-light"));
        // The page goes before the next round, whose openPage() replaces the models it points to.
        // The connections page is then drawn in a window of its own, from makeRoot().
        page.reset();
        auto root = makeRoot(Category::connections);
        renderWidget(*root, dark ? QStringLiteral("settings-connections-dark") : QStringLiteral("settings-connections-light"));
    }
}

} // namespace
} // namespace murvane::test

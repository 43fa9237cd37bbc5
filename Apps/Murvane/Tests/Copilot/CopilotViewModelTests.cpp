// The live copilot's model and island host: the aligned duration tick, the poll intervals, following
// only its own session, the template written once the recording exists, discarding before the
// recording exists, the stop rule and the island's command and message handling, against a real
// HTTP server on 127.0.0.1.
#include "../Chat/ChatTestSupport.h"
#include "../Recordings/RecordingsTestSupport.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/Chat/CopilotChatViewModel.h"
#include "Murvane/Copilot/CopilotLiveControls.h"
#include "Murvane/Copilot/CopilotMainView.h"
#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/Copilot/CopilotViewModel.h"
#include "MurvaneUI/Notch/NotchRows.h"
#include "Murvane/Localization/Localization.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneExtensions/Formatters.h"
#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvanePlatform/Activity/SystemActivity.h"
#include "MurvanePlatform/Analytics/FeatureFlagProvider.h"
#include "MurvanePlatform/Fakes/FakeFeatureFlagProvider.h"
#include "MurvanePlatform/Fakes/FakeSystemActivity.h"
#include "MurvaneTestSupport/HttpServer.h"
#include "MurvaneTestSupport/LogCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QScopeGuard>

using namespace murvane;
using namespace murvane::test;

namespace copilotviewmodeltests_detail {

// Builds the smallest reply that carries a recording, {"data":{"id":"rec-1"}} for "rec-1". The
// fixture's fallback sends it for the requests that are not about a chat.
QByteArray recordingEnvelope(const QString &id)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("id"), id}}}})
            .toJson(QJsonDocument::Compact);
}

// Builds a chat without messages whose selected mode has its id as its name too. The chat's own id
// is the same in each reply, so a test that must tell one answer from another does it by the mode,
// as the slow poll test does with "note_taker".
QByteArray chatEnvelope(const QString &modeId)
{
    const QJsonObject mode{{QStringLiteral("id"), modeId},          {QStringLiteral("name"), modeId},
                           {QStringLiteral("emoji"), QString()},    {QStringLiteral("description"), QString()},
                           {QStringLiteral("imageName"), QString()}};
    const QJsonObject chat{{QStringLiteral("id"), QStringLiteral("chat-1")},
                           {QStringLiteral("scope"), QJsonObject{{QStringLiteral("entities"), QJsonArray{}}}},
                           {QStringLiteral("messages"), QJsonArray{}},
                           {QStringLiteral("created"), 1},
                           {QStringLiteral("updated"), 1},
                           {QStringLiteral("selectedMode"), mode}};
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), chat}}).toJson(QJsonDocument::Compact);
}

} // namespace copilotviewmodeltests_detail

using namespace copilotviewmodeltests_detail;

// Two kinds of time run in these tests. The model's timers move when a test calls
// scheduler.advance, while HTTP answers come in real time and have to be awaited with waitFor. A
// check that something was not sent therefore needs the scheduler advanced, the event loop run, or
// both, before it means anything.
class CopilotModelTest : public WindowTest
{
protected:
    // The body runs once the members are built, so the server already has the address that is
    // written to the preferences here. The "/api/" at the end matters: routes set with server.on
    // name the full path, such as "/api/recording/rec-2".
    CopilotModelTest()
        : scopedActivity(activity)
    {
        preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
        server.setFallback([](const HttpRequest &request) {
            // The chat suffix has to be tested first. Otherwise "/api/recording/rec-1/chat" would
            // reach the line below and be answered as a recording whose id is "chat".
            if (request.path.endsWith(QLatin1String("/chat")))
                return HttpReply::json(200, chatEnvelope(QStringLiteral("ask_ai")));
            // The last path segment becomes the id, so a write to "/api/recording/rec-9" is
            // answered with the recording "rec-9" and a test needs no route of its own for it.
            return HttpReply::json(200, recordingEnvelope(request.path.section(u'/', -1)));
        });
    }

    // The callbacks for the epoch and the visibility capture the fixture, so the model must not
    // outlive it; the tests keep it in a local variable. The epoch is read through its callback at
    // the time of the call, so a test may set it after the model is built.
    std::unique_ptr<Copilot::ViewModel> makeModel()
    {
        Copilot::ViewModel::Environment environment;
        environment.recordingEpoch = [this] { return epoch; };
        environment.publishVisibility = [this](bool visible) { published.append(visible); };
        environment.isLaptopUnlocked = [] { return true; };
        // With a fixed base of 30 s, a meeting whose duration is unknown polls every 30 s until a
        // request fails. The waits in the tests below are chosen from this number.
        environment.pollBaseInterval = [] { return 30.0; };
        // An answer may come after its test: the list outlives the fixture with it.
        environment.presentFailureToast = [toasts = failureToasts](const CommonError &error, const QString &title) {
            toasts->append(title + QStringLiteral(" | ") + error.fullDescription());
        };
        return std::make_unique<Copilot::ViewModel>(client, std::nullopt, environment);
    }

    // Matches the end of the path, so callers leave out "/api", and "/recording/rec-1" does not
    // match that recording's "/chat" requests. The list is a copy taken at the time of the call,
    // in the server's order, which is why the waits call this again on each try instead of keeping
    // a result.
    QList<HttpRequest> requestsTo(const QByteArray &method, const QString &suffix) const
    {
        QList<HttpRequest> found;
        for (const HttpRequest &request : server.requests()) {
            if (request.method == method && request.path.endsWith(suffix))
                found.append(request);
        }
        return found;
    }

    // Must stay declared before scopedActivity, which is built from it. Members are destroyed in
    // reverse order, so the scope also ends while the fake still exists.
    FakeSystemActivity activity;
    ScopedSystemActivity scopedActivity;
    HttpServer server;
    std::shared_ptr<Authorized::Client> client = std::make_shared<Authorized::Client>(
            UserCredentials{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            Authorized::MurvaneUser::mockUser()},
            nullptr);
    // Empty until a test sets it. An empty epoch means the start of the recording is not known,
    // and the duration then comes from what the session reports.
    std::optional<QDateTime> epoch;
    // Holds one entry for each call of publishVisibility, in order, so a repeated publication of
    // the same value shows up as an extra entry.
    QList<bool> published;
    // Each failure toast as its title, " | " and the error's description.
    std::shared_ptr<QStringList> failureToasts = std::make_shared<QStringList>();
    // A new fixture is built for each test, so this id is never shared between tests. Tests that
    // need a second meeting create another id themselves.
    const QUuid session = QUuid::createUuid();
};

TEST_F(CopilotModelTest, TheTickLandsJustAfterEachWholeSecondOfTheRecording)
{
    // The 400 ms are deliberate. A tick aligned to the clock's own seconds would come at
    // 10:00:01.000, while one aligned to the recording comes at 10:00:01.410, and the checks below
    // can tell the two apart.
    const QDateTime start(QDate(2026, 3, 2), QTime(10, 0, 0, 400), Qt::UTC);
    clock.setNow(start);
    epoch = start;
    auto model = makeModel();
    model->start(session);
    // Starting makes the copilot visible exactly once. It sets no duration although the epoch is
    // already known: the first value comes with the first tick.
    EXPECT_EQ(published, QList<bool>{true});
    EXPECT_FALSE(model->recordingDuration());
    // 10:00:01.410, then 10:00:02.410: each reading just past a whole second.
    scheduler.advance(1.0);
    EXPECT_FALSE(model->recordingDuration()) << "not before 10 ms past the second";
    scheduler.advance(0.01);
    // The reading is the clock minus the epoch, 1.410 s minus 0.400 s, which is 1.01 s. It is
    // compared with a tolerance because the seconds are a double.
    ASSERT_TRUE(model->recordingDuration());
    EXPECT_NEAR(*model->recordingDuration(), 1.01, 1e-6);
    scheduler.advance(1.0);
    EXPECT_NEAR(*model->recordingDuration(), 2.01, 1e-6);

    // A session report is ignored while the epoch exists.
    model->durationReported(session, 99);
    // The epoch wins over the report: had the 99 been taken, the duration would have jumped from
    // 2.01 to 99.
    EXPECT_NEAR(*model->recordingDuration(), 2.01, 1e-6);

    model->sessionEnded(session);
    EXPECT_FALSE(model->recordingDuration());
    EXPECT_EQ(published, (QList<bool>{true, false}));
    // The epoch is still set here, so a tick left running after the end would fill the duration
    // again within these five seconds.
    scheduler.advance(5);
    EXPECT_FALSE(model->recordingDuration());
}

TEST_F(CopilotModelTest, WithoutAnEpochTheSessionsReportsFillTheDuration)
{
    auto model = makeModel();
    model->start(session);
    // The time that passes gives no duration by itself: without an epoch there is nothing to
    // measure from.
    scheduler.advance(3);
    EXPECT_FALSE(model->recordingDuration());
    model->durationReported(session, 4.5);
    // The report is taken as it stands, 4.5 s, and nothing is added to it for the three seconds
    // that passed before.
    EXPECT_EQ(model->recordingDuration(), 4.5);
    // Another session's reports are not this meeting's.
    model->durationReported(QUuid::createUuid(), 60);
    EXPECT_EQ(model->recordingDuration(), 4.5);
}

TEST(CopilotPollInterval, GrowsWithTheMeetingAndBacksOffAfterFailures)
{
    struct Case
    {
        // Both the base and the expected interval are in seconds.
        double base;
        // Empty stands for a meeting whose duration is not known yet; the failure message prints
        // it as -1.
        std::optional<double> duration;
        int failures;
        double interval;
    };
    // The duration picks a multiple of the base: half under 600 s, the base itself from 600 s or
    // when the duration is unknown, and double from 1800 s. Each failure in a row then doubles the
    // result, up to eight times. For base 30 at 100 s that gives 15, 30, 60, 120 and again 120.
    // The row with base 10 at 2400 s and three failures gives 20 x 8 = 160, so the limit is on the
    // factor and not on the seconds.
    const Case cases[] = {
            {30, std::nullopt, 0, 30}, {30, 10, 0, 15},   {30, 599.9, 0, 15}, {30, 600, 0, 30},
            {30, 1799, 0, 30},         {30, 1800, 0, 60}, {30, 100, 1, 30},   {30, 100, 2, 60},
            {30, 100, 3, 120},         {30, 100, 4, 120}, {10, 2400, 3, 160}, {10, 2400, 0, 20},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(Copilot::ViewModel::pollInterval(c.base, c.duration, c.failures), c.interval)
                << c.base << " " << c.duration.value_or(-1) << " " << c.failures;
}

TEST_F(CopilotModelTest, OnlyTheFollowedRunningSessionNamesTheRecording)
{
    auto model = makeModel();
    model->start(session);
    // This id belongs to a session the model does not follow, so the recording is not taken over
    // even though a meeting is running.
    model->recordingCreated(QUuid::createUuid(), QStringLiteral("other"));
    EXPECT_FALSE(model->recordingId());

    // The backend's diagnostics are shown with the recording and the session they belong to.
    model->recordingCreated(session, QStringLiteral("rec-1"),
                            QMap<QString, QString>{{QStringLiteral("Region"), QStringLiteral("eu-1")},
                                                   {QStringLiteral("Recording"), QStringLiteral("stale")}});
    EXPECT_EQ(model->recordingId(), QStringLiteral("rec-1"));
    EXPECT_EQ(model->copilotChatModel()->recordingId(), QStringLiteral("rec-1"));
    ASSERT_TRUE(model->debugValues());
    // The model's own identifiers replace entries of the same key, so "stale" gives way to
    // "rec-1", while "Region" passes through untouched. The session is written in upper case
    // without braces.
    EXPECT_EQ(*model->debugValues(),
              (QHash<QString, QString>{{QStringLiteral("Region"), QStringLiteral("eu-1")},
                                       {QStringLiteral("Recording"), QStringLiteral("rec-1")},
                                       {QStringLiteral("Session"), session.toString(QUuid::WithoutBraces).toUpper()}}));
    // Polling started at once: one chat request now, the next 30 s later (no duration yet).
    ASSERT_TRUE(waitFor([&] { return requestsTo("GET", QStringLiteral("/recording/rec-1/chat")).size() == 1; }));
    // Waits until the first answer has been applied, not just until its request has reached the
    // server. A poll that is still in flight would hold back the next one, and the advance below
    // would then prove nothing.
    ASSERT_TRUE(waitFor([&] { return model->copilotChatModel()->selectedMode().has_value(); }));
    // No epoch is set and no duration was reported, so the interval is the plain base of 30 s, and
    // half a second more carries the scheduler past it.
    scheduler.advance(30.5);
    ASSERT_TRUE(waitFor([&] { return requestsTo("GET", QStringLiteral("/recording/rec-1/chat")).size() == 2; }));

    // After the stop, and for the next meeting, the old recording's late answer changes nothing.
    model->sessionEnded(session);
    // Four base intervals pass, and the event loop then runs once so that a request started by a
    // leftover timer could still go out and be counted.
    scheduler.advance(120);
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsTo("GET", QStringLiteral("/recording/rec-1/chat")).size(), 2) << "no poll after the stop";
    // The session id is the right one, but its meeting is over. Matching the id is not enough: the
    // session must also still be running.
    model->recordingCreated(session, QStringLiteral("rec-late"));
    EXPECT_FALSE(model->recordingId());
    const QUuid next = QUuid::createUuid();
    model->start(next);
    // Now a meeting is running again, but under another id, so the earlier session's recording
    // must not be attached to it.
    model->recordingCreated(session, QStringLiteral("rec-1"));
    EXPECT_FALSE(model->recordingId());
}

// A recording the backend gave no diagnostics has none to show, not just the identifiers.
TEST_F(CopilotModelTest, ARecordingWithoutDiagnosticsShowsNone)
{
    auto model = makeModel();
    model->start(session);
    model->recordingCreated(session, QStringLiteral("rec-1"));
    EXPECT_EQ(model->recordingId(), QStringLiteral("rec-1"));
    EXPECT_FALSE(model->debugValues()) << "debug values shown for a recording that has none";
}

TEST_F(CopilotModelTest, ATemplateChosenBeforeTheRecordingIsWrittenWhenItArrivesOnce)
{
    auto model = makeModel();
    model->start(session);
    // There is no recording id yet, so the choice can only be kept. Making it twice still leaves a
    // single write for later.
    model->selectTemplate(QStringLiteral("tpl-7"), QStringLiteral("Interview"));
    model->selectTemplate(QStringLiteral("tpl-7"), QStringLiteral("Interview"));
    EXPECT_TRUE(requestsTo("PUT", QStringLiteral("/recording/rec-9")).isEmpty());
    model->recordingCreated(session, QStringLiteral("rec-9"));
    ASSERT_TRUE(waitFor([&] { return requestsTo("PUT", QStringLiteral("/recording/rec-9")).size() == 1; }));
    // The body may name the template in either spelling of the key; the test fixes that the
    // template is sent, not how the key is written.
    const QJsonObject body = QJsonDocument::fromJson(requestsTo("PUT", QStringLiteral("/recording/rec-9"))[0].body).object();
    EXPECT_TRUE(body.contains(QStringLiteral("template_id")) || body.contains(QStringLiteral("templateId")))
            << requestsTo("PUT", QStringLiteral("/recording/rec-9"))[0].body.toStdString();
    // The same choice again sends nothing more.
    model->selectTemplate(QStringLiteral("tpl-7"), QStringLiteral("Interview"));
    // Runs whatever is due now and then delivers pending events, so that a second write caused by
    // the repeated choice would be seen by the count below.
    scheduler.advance(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsTo("PUT", QStringLiteral("/recording/rec-9")).size(), 1);
}

TEST_F(CopilotModelTest, AFailedTemplateWriteIsSentAgainAtThisMeetingsStopOnly)
{
    // The route covers PUT alone. A PATCH on the same path still goes to the fixture's fallback
    // and succeeds, so the first write fails and the repeat at the stop is accepted.
    server.on("PUT", QStringLiteral("/api/recording/rec-2"), HttpReply::json(500, "{}"));
    auto model = makeModel();
    model->start(session);
    model->recordingCreated(session, QStringLiteral("rec-2"));
    model->selectTemplate(QStringLiteral("tpl-1"), QStringLiteral("Sales"));
    // The stop must wait for this flag. Ending the session before the refusal has arrived would
    // leave the model with no failed write to send again.
    ASSERT_TRUE(waitFor([&] { return model->templateWriteFailed(); }));
    model->sessionEnded(session);
    ASSERT_TRUE(waitFor([&] { return requestsTo("PATCH", QStringLiteral("/recording/rec-2")).size() == 1; }));
    // The repeat at the stop carries the template as a query item of the PATCH, unlike the first
    // write, which sends it in the body of a PUT.
    EXPECT_EQ(requestsTo("PATCH", QStringLiteral("/recording/rec-2"))[0].query.queryItemValue(QStringLiteral("templateId")),
              QStringLiteral("tpl-1"));

    // The next meeting starts with a clean slate: its stop without a language sends nothing.
    const QUuid next = QUuid::createUuid();
    model->start(next);
    // The failure belongs to the meeting before. If it were carried over, the stop below would
    // send a PATCH with the old template for "rec-3".
    EXPECT_FALSE(model->templateWriteFailed());
    model->recordingCreated(next, QStringLiteral("rec-3"));
    model->sessionEnded(next);
    QCoreApplication::processEvents();
    EXPECT_TRUE(requestsTo("PATCH", QStringLiteral("/recording/rec-3")).isEmpty());
}

// The notes redone at the meeting's end with the language chosen: a refusal is told in a failure
// toast titled as a failed reanalysis; an accepted redo shows nothing.
TEST_F(CopilotModelTest, AFailedRedoOfTheNotesAtTheEndIsToldInAFailureToast)
{
    // Looked up through the same localization as the app's text, so the check holds whatever
    // language the tests run in.
    const QString title = localized(QStringLiteral("recording.reanalyse.failed"));
    struct Case
    {
        const char *name;
        int status;
        qsizetype toasts;
    };
    // Both cases share one fixture, so the toasts are cleared and each case gets a recording of
    // its own, "rec-redo-500" and "rec-redo-200". The request count of the second case therefore
    // does not include the PATCH of the first.
    for (const Case &c : {Case{"refused", 500, 1}, Case{"accepted", 200, 0}}) {
        SCOPED_TRACE(c.name);
        failureToasts->clear();
        const QString id = QStringLiteral("rec-redo-%1").arg(c.status);
        server.on("PATCH", QStringLiteral("/api/recording/") + id,
                  c.status == 200
                          ? HttpReply::json(200, recordingsEnvelope(makeServerRecording(id, clock.now()).encode()))
                          : HttpReply::json(c.status, errorBody(1000, "internal_server_error")));
        auto model = makeModel();
        const QUuid meeting = QUuid::createUuid();
        model->start(meeting);
        model->recordingCreated(meeting, id);
        // The chosen language is what makes the stop redo the notes. With neither a language nor a
        // failed template write, as in the test before this one, the stop sends no PATCH.
        model->setSelectedLanguage(ApiLang::de);
        model->sessionEnded(meeting);
        ASSERT_TRUE(waitFor([&] { return requestsTo("PATCH", QStringLiteral("/recording/") + id).size() == 1; }));
        // A toast that is expected can be awaited, but one that must not come cannot, so the
        // accepted case lets 200 ms of real time pass after the request and then counts.
        if (c.toasts)
            ASSERT_TRUE(waitFor([&] { return !failureToasts->isEmpty(); })) << "no toast told the failure";
        else
            spinFor(200);
        ASSERT_EQ(failureToasts->size(), c.toasts) << failureToasts->join(u'\n').toStdString();
        if (c.toasts) {
            // Only the title and the separator are fixed; the error's description after them may
            // change without breaking the test.
            EXPECT_TRUE(failureToasts->at(0).startsWith(title + QStringLiteral(" | ")))
                    << failureToasts->at(0).toStdString();
        }
    }
}

TEST_F(CopilotModelTest, ADiscardBeforeTheRecordingExistsDeletesItWhenItIsNamedLater)
{
    auto model = makeModel();
    QStringList deleted;
    // Replaces the deletion with a list, so the test sees which id the model wants to delete
    // without any request for it.
    model->deleteLateRecording = [&](const QString &id) { deleted.append(id); };
    model->start(session);
    // This choice is pending when the meeting is discarded. The last check makes sure it is
    // dropped too, and not written to the recording that is about to be deleted.
    model->selectTemplate(QStringLiteral("tpl-1"), QStringLiteral("Sales"));
    model->discardFollowedSession();
    EXPECT_TRUE(model->status().isIdle());
    // The model is idle by now but still remembers the discarded session. A recording named for
    // that session is handed to deleteLateRecording and does not become the current one.
    model->recordingCreated(session, QStringLiteral("rec-thrown"));
    EXPECT_EQ(deleted, QStringList{QStringLiteral("rec-thrown")});
    EXPECT_FALSE(model->recordingId());
    QCoreApplication::processEvents();
    EXPECT_TRUE(requestsTo("PUT", QStringLiteral("/recording/rec-thrown")).isEmpty());
}

TEST_F(CopilotModelTest, OnePollAtATimeAndAnOldAnswerIsNotApplied)
{
    // The delay keeps the first poll open long enough for the extra fetches and the change of
    // meeting. The mode "note_taker" differs from the fallback's "ask_ai" and would give the old
    // answer away if it were applied.
    server.on("GET", QStringLiteral("/api/recording/slow/chat"),
              HttpReply::json(200, chatEnvelope(QStringLiteral("note_taker"))).withDelay(300));
    auto model = makeModel();
    model->start(session);
    model->recordingCreated(session, QStringLiteral("slow"));
    // Naming the recording has already started a poll, so these two calls come while it is in
    // flight. They are dropped, not queued: the count at the end is still one.
    model->fetchCopilotChatStatus();
    model->fetchCopilotChatStatus();
    // The next meeting must start only after the request has really reached the server. Otherwise
    // the test could end up checking a request that was never sent instead of an answer that came
    // too late.
    ASSERT_TRUE(waitFor([&] { return server.requestCount() >= 1; }));
    // A new meeting while the old answer is on its way.
    const QUuid next = QUuid::createUuid();
    model->start(next);
    // Twice the reply's delay, in real time, so the old answer has arrived by the time the mode is
    // checked.
    spinFor(600);
    EXPECT_EQ(requestsTo("GET", QStringLiteral("/recording/slow/chat")).size(), 1);
    EXPECT_FALSE(model->copilotChatModel()->selectedMode());
}

TEST_F(CopilotModelTest, ToggleWhileIdleExpandsAndPublishesOnlyFlips)
{
    auto model = makeModel();
    model->setStatus(Copilot::Status::idle());
    // Idle has no view mode to switch from, so toggling goes straight to the expanded live view.
    model->toggleViewMode();
    EXPECT_EQ(model->status(), Copilot::Status::live(Copilot::ViewMode::expanded));
    model->setStatus(Copilot::Status::live(Copilot::ViewMode::collapsed));
    // Three changes of status give two publications: idle publishes false and expanding publishes
    // true, but going from expanded to collapsed keeps the copilot visible and publishes nothing.
    EXPECT_EQ(published, (QList<bool>{false, true}));
}

TEST(CopilotStopRule, ThirtySecondsOrMoreStopAtOnce)
{
    // An unknown duration counts as short, so the user is asked before the recording stops. The
    // limit itself belongs to the long side: 29.9 s asks, 30.0 s does not.
    EXPECT_FALSE(Copilot::LiveControls::stopsAtOnce(std::nullopt));
    EXPECT_FALSE(Copilot::LiveControls::stopsAtOnce(29.9));
    EXPECT_TRUE(Copilot::LiveControls::stopsAtOnce(30.0));
    EXPECT_TRUE(Copilot::LiveControls::stopsAtOnce(600));
}

TEST(CopilotClock, MinutesAndSecondsThenHours)
{
    // Parts of a second are cut off and not rounded, so 59.99 stays at 00:59. The hours appear
    // from 3600 s on, and a negative duration reads as zero.
    const std::pair<double, const char *> cases[] = {
            {0, "00:00"}, {59.99, "00:59"}, {905, "15:05"}, {3599, "59:59"}, {3600, "01:00:00"}, {-3, "00:00"}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(Copilot::clockString(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(CopilotCommands, IconsAndIds)
{
    using Copilot::NotchHost;
    // Icons are chosen by words within the title, and case does not matter, as "MISS" shows. A
    // title that matches nothing gets the sparkles.
    EXPECT_EQ(NotchHost::commandIcon(QStringLiteral("summarize action items")), NotchIconName::list);
    EXPECT_EQ(NotchHost::commandIcon(QStringLiteral("What did I MISS")), NotchIconName::history);
    EXPECT_EQ(NotchHost::commandIcon(QStringLiteral("tasks")), NotchIconName::listChecks);
    EXPECT_EQ(NotchHost::commandIcon(QStringLiteral("questions")), NotchIconName::messageCircleQuestion);
    EXPECT_EQ(NotchHost::commandIcon(QStringLiteral("translate")), NotchIconName::languages);
    EXPECT_EQ(NotchHost::commandIcon(QStringLiteral("draft follow-up")), NotchIconName::squarePen);
    EXPECT_EQ(NotchHost::commandIcon(QStringLiteral("anything")), NotchIconName::sparkles);
    // The id must be a whole number, with or without a sign. A negative number is still returned
    // as it is, so a caller has to check the range itself; "1.5" and words give no value at all.
    EXPECT_EQ(NotchHost::commandIndex(QStringLiteral("+1")), 1);
    EXPECT_EQ(NotchHost::commandIndex(QStringLiteral("-1")), -1);
    EXPECT_EQ(NotchHost::commandIndex(QStringLiteral("1.5")), std::nullopt);
    EXPECT_EQ(NotchHost::commandIndex(QStringLiteral("")), std::nullopt);
    EXPECT_EQ(NotchHost::commandIndex(QStringLiteral("back")), std::nullopt);
    EXPECT_EQ(NotchHost::tabForMode(QStringLiteral("note_taker")), NotchTab::notes);
    EXPECT_EQ(NotchHost::tabForMode(QStringLiteral("prep")), NotchTab::prep);
    // An unknown mode falls back to the ask tab.
    EXPECT_EQ(NotchHost::tabForMode(QStringLiteral("other")), NotchTab::ask);
}

TEST_F(CopilotModelTest, TheIslandKeepsATooLongMessageAndSendsOneOfTheLimit)
{
    auto model = makeModel();
    model->start(session);
    // With makesPanel off the host works without a window. It keeps a plain pointer to the view
    // model, which is declared first in each of these tests and so outlives the host.
    Copilot::NotchHost host({.viewModel = model.get(), .makesPanel = false});
    host.bindChat(model->copilotChatModel());
    const QString tooLong(2001, u'a');
    host.send(NotchTab::ask, tooLong);
    // One character over the limit, and the whole text goes back to the composer. The user loses
    // nothing, an alert says why, and no message is queued.
    EXPECT_EQ(host.model().draft(), tooLong);
    ASSERT_TRUE(host.model().alert());
    EXPECT_TRUE(model->copilotChatModel()->pendingMessages().isEmpty());
    scheduler.advance(6);
    EXPECT_FALSE(host.model().alert());

    // The refused text is still in the composer, so it has to be cleared by hand; the check after
    // the next send would otherwise see the old draft.
    host.model().setDraft(QString());
    host.send(NotchTab::ask, QString(2000, u'b'));
    EXPECT_TRUE(host.model().draft().isEmpty());
    // No recording yet: the question waits for it.
    EXPECT_EQ(model->copilotChatModel()->pendingMessages().size(), 1);

    // The limit counts characters as the user sees them: 2000 emoji with a skin tone, or 2000
    // accented letters typed with combining accents, are sent, and the event counts 2000.
    for (const char *character : {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "e\xCC\x81"}) {
        // Counting UTF-16 units would refuse both texts: the emoji with its skin tone takes four
        // units, 8000 in all, and the letter with its combining accent two, 4000 in all.
        const QString text = QString::fromUtf8(character).repeated(2000);
        // There is no recording, so sent questions pile up as pending from one round to the next,
        // and each round compares with the count before it.
        const qsizetype before = model->copilotChatModel()->pendingMessages().size();
        host.send(NotchTab::ask, text);
        EXPECT_TRUE(host.model().draft().isEmpty()) << character;
        EXPECT_EQ(model->copilotChatModel()->pendingMessages().size(), before + 1) << character;
        const QVariantMap sent = eventsNamed(QStringLiteral("app_chat")).last();
        EXPECT_EQ(sent.value(QStringLiteral("meta.info")).toString(), QStringLiteral("Send Copilot Message"));
        EXPECT_EQ(sent.value(QStringLiteral("characters")).toInt(), 2000);
    }
    // One accented letter more than the limit is refused like the plain text above, so the limit
    // is exact in the user's characters too.
    host.send(NotchTab::ask, QString::fromUtf8("e\xCC\x81").repeated(2001));
    EXPECT_FALSE(host.model().draft().isEmpty());
    host.model().setDraft(QString());

    // The prep tab has nothing to add the text to: it stays in the composer.
    host.send(NotchTab::prep, QStringLiteral("Bring the numbers"));
    EXPECT_EQ(host.model().draft(), QStringLiteral("Bring the numbers"));
}

TEST_F(CopilotModelTest, TheIslandsStopAsksUnderThirtySecondsAndDiscardAsksTheRightQuestion)
{
    auto model = makeModel();
    // Declared between the model and the host because it points to the first and is pointed to by
    // the second; destruction in reverse order then leaves neither with a dangling pointer.
    Copilot::LiveControls controls({.viewModel = model.get()});
    Copilot::NotchHost host({.viewModel = model.get(), .controls = &controls, .makesPanel = false});
    host.model().showLive();
    // No session is recording: the short-stop question.
    const LogCapture log;
    // The model was never started, so there is no duration, and the stop rule treats that as a
    // short recording. The stop is logged at once, while the recording goes on until the question
    // is answered.
    host.stop();
    EXPECT_TRUE(log.texts().filter(QStringLiteral("Stopped from copilot")).size() == 1)
            << log.texts().join(u'\n').toStdString();
    EXPECT_TRUE(host.model().isConfirmingShortStop());
    EXPECT_EQ(host.pendingConfirm(), Copilot::NotchHost::Confirm::shortStop);
    // Answering with keep recording withdraws the question, which leaves the island free to ask
    // the next one.
    host.confirmKeepRecording();
    EXPECT_FALSE(host.model().isConfirmingShortStop());
    // Without the recordings model a discard asks the discard question.
    host.discardAndStop();
    EXPECT_EQ(host.pendingConfirm(), Copilot::NotchHost::Confirm::discard);
    EXPECT_EQ(host.model().strings().confirmText, localized(QStringLiteral("copilot.notch.discard.message")));
}

TEST_F(CopilotModelTest, AnswerLinksOpenOnlyAsWebPages)
{
    auto model = makeModel();
    Chat::Button web;
    web.kind = Chat::Button::Kind::link;
    web.url = QUrl(QStringLiteral("https://example.com/doc"));
    // A copy of the first button, so the two differ in their address alone and the different
    // outcome can only come from its scheme.
    Chat::Button file = web;
    file.url = QUrl(QStringLiteral("file:///etc/passwd"));
    const Chat::ChatMessagePtr message = Chat::AssistantMessage::notice(QStringLiteral("x"));
    model->handleButton(file, message);
    model->handleButton(web, message);
    ASSERT_EQ(workspace.opened().size(), 1);
}

TEST_F(CopilotModelTest, TheIslandsPrepTabAddsAndTicksItemsAndItsEventsAreRecordedOnce)
{
    auto model = makeModel();
    model->start(session);
    Copilot::NotchHost host({.viewModel = model.get(), .makesPanel = false});
    host.bindChat(model->copilotChatModel());
    // The steps below call host.model().actions(), the callbacks through which the island reaches
    // the host, so the live actions must be installed before any of them.
    host.model().setActions(host.makeLiveActions());
    std::optional<QString> note = QStringLiteral("Goals\n- [x] Numbers");
    std::optional<QString> eventId = QStringLiteral("event-1");
    bool windowOpen = false;
    QList<QPair<QString, QString>> saved;
    // The host reads the note, the event and the window's state through these callbacks. Saving
    // writes the text back to the local note, so each later step works on the result of the one
    // before.
    host.setPrepNotes({.note = [&] { return note; },
                       .eventId = [&] { return eventId; },
                       .save = [&](const QString &markdown, const QString &event) {
                           saved.append({markdown, event});
                           note = markdown;
                       },
                       .isWindowVisible = [&] { return windowOpen; }});
    EXPECT_TRUE(host.model().hasPrep());
    EXPECT_TRUE(host.model().isPrepEditable());

    // An item of two lines becomes one checklist line at the end.
    host.model().actions().send(NotchTab::prep, QStringLiteral("Ask about\nthe date"));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].first, QStringLiteral("Goals\n- [x] Numbers\n- [ ] Ask about the date"));
    EXPECT_EQ(saved[0].second, QStringLiteral("event-1"));
    // Plain text counts as a line as well: "Goals" and the two checklist items make three.
    ASSERT_EQ(host.model().prepLines().size(), 3);
    EXPECT_EQ(eventsNamed(QStringLiteral("app_chat")).size(), 1);
    const QVariantMap added = eventsNamed(QStringLiteral("app_chat")).last();
    EXPECT_EQ(added.value(QStringLiteral("meta.info")).toString(), QStringLiteral("Add Prep Item"));
    EXPECT_EQ(added.value(QStringLiteral("meta.introduced_in")).toString(), QStringLiteral("4.0.0"));
    EXPECT_EQ(added.value(QStringLiteral("feature")).toString(), QStringLiteral("chat_prep_notes"));
    EXPECT_EQ(added.value(QStringLiteral("action")).toString(), QStringLiteral("create"));
    // The length is that of the joined text, "Ask about the date", without the "- [ ] " put in
    // front of it.
    EXPECT_EQ(added.value(QStringLiteral("characters")).toInt(), 18);

    // Ticks: by the island's item number; an unknown number or a malformed id changes nothing.
    const struct
    {
        const char *id;
        // Items are numbered from zero over the checklist lines alone, so "1" is the third line of
        // the note, "Ask about the date", and "Goals" has no number. "+0" reads as 0 and clears
        // the tick that "Numbers" started with.
        std::optional<QString> expected;
    } ticks[] = {{"1", QStringLiteral("Goals\n- [x] Numbers\n- [x] Ask about the date")},
                 {"+0", QStringLiteral("Goals\n- [ ] Numbers\n- [x] Ask about the date")},
                 {"7", std::nullopt},
                 {"1.5", std::nullopt},
                 {"-1", std::nullopt}};
    int toggles = 0;
    for (const auto &tick : ticks) {
        const qsizetype before = saved.size();
        host.model().actions().togglePrepItem(QString::fromLatin1(tick.id));
        if (tick.expected) {
            ASSERT_EQ(saved.size(), before + 1) << tick.id;
            EXPECT_EQ(saved.last().first, *tick.expected) << tick.id;
            ++toggles;
        } else {
            EXPECT_EQ(saved.size(), before) << tick.id;
        }
        // One event from adding the item, plus one for each toggle that changed the note. The
        // three refused ids add none.
        EXPECT_EQ(eventsNamed(QStringLiteral("app_chat")).size(), 1 + toggles) << tick.id;
    }
    EXPECT_EQ(eventsNamed(QStringLiteral("app_chat")).last().value(QStringLiteral("meta.info")).toString(),
              QStringLiteral("Toggle Prep Item"));
    EXPECT_EQ(eventsNamed(QStringLiteral("app_chat")).last().value(QStringLiteral("action")).toString(),
              QStringLiteral("select"));

    // While the prep-notes window edits the note the island only reads it: the text stays.
    windowOpen = true;
    // The host is told to read the state again; changing the local variable by itself does not
    // reach the island's model.
    host.syncPrep();
    EXPECT_FALSE(host.model().isPrepEditable());
    host.model().setDraft(QString());
    host.model().actions().send(NotchTab::prep, QStringLiteral("Later"));
    EXPECT_EQ(host.model().draft(), QStringLiteral("Later"));
    host.model().actions().togglePrepItem(QStringLiteral("0"));
    // Still the one added item and the two toggles: while the window is open neither an addition
    // nor a tick is saved, and neither is recorded as an event.
    EXPECT_EQ(saved.size(), 3);
    EXPECT_EQ(eventsNamed(QStringLiteral("app_chat")).size(), 3);

    // A meeting without an event keeps the item in the composer (the event is still recorded).
    windowOpen = false;
    // The note can be edited again, but without an event id there is nothing to save it under.
    // Unlike the read-only case above, the attempt passes the island's own check and is recorded,
    // which makes the fourth event.
    eventId.reset();
    host.syncPrep();
    host.model().setDraft(QString());
    host.model().actions().send(NotchTab::prep, QStringLiteral("Nowhere"));
    EXPECT_EQ(host.model().draft(), QStringLiteral("Nowhere"));
    EXPECT_EQ(saved.size(), 3);
    EXPECT_EQ(eventsNamed(QStringLiteral("app_chat")).size(), 4);
}

TEST_F(CopilotModelTest, TheIslandsExpandAndAlertButtonDriveTheCopilotAndLoadCommandsOnce)
{
    // The meeting's chat has no commands yet: its status answers fail until the test lets them.
    bool chatAnswers = false;
    // Replaces the fixture's fallback for this test. The flag is captured by reference, so setting
    // it later changes the answers without another route.
    server.setFallback([&chatAnswers](const HttpRequest &request) {
        if (request.path.endsWith(QLatin1String("/chat")))
            return chatAnswers ? HttpReply::json(200, chatEnvelope(QStringLiteral("ask_ai")))
                               : HttpReply::json(500, QByteArray("{}"));
        return HttpReply::json(200, recordingEnvelope(request.path.section(u'/', -1)));
    });
    auto model = makeModel();
    model->start(session);
    Copilot::NotchHost host({.viewModel = model.get(), .makesPanel = false});
    model->recordingCreated(session, QStringLiteral("rec-1"));
    host.bindChat(model->copilotChatModel());
    host.model().setActions(host.makeLiveActions());
    host.model().showLive();
    // Counts again on each call. The scheduler is not advanced anywhere in this test, so the poll
    // timer adds no requests, and each one after the first comes from something the test did.
    const auto chatRequests = [&] { return requestsTo("GET", QStringLiteral("/chat")).size(); };
    ASSERT_TRUE(waitFor([&] { return chatRequests() == 1; })) << "the first poll of the meeting's chat";
    // A failed answer leaves the commands without a value. That is different from having loaded
    // them, and it is what makes the expansion ask again.
    ASSERT_FALSE(model->copilotChatModel()->commands());

    // Expanding the island expands the copilot and asks for the commands it does not have yet.
    host.model().expand();
    EXPECT_EQ(model->status(), Copilot::Status::live(Copilot::ViewMode::expanded))
            << "the copilot's status follows the island";
    ASSERT_TRUE(waitFor([&] { return chatRequests() == 2; })) << "expanding without commands asks for them";
    host.model().collapse();
    EXPECT_EQ(model->status(), Copilot::Status::live(Copilot::ViewMode::collapsed));

    // Once the commands came, neither expanding nor the command menu asks again.
    chatAnswers = true;
    host.model().actions().loadCommands();
    // The reply lists no commands, so it is the presence of a value and not its content that marks
    // them as loaded.
    ASSERT_TRUE(waitFor([&] { return model->copilotChatModel()->commands().has_value(); }));
    const qsizetype loaded = chatRequests();
    host.model().actions().loadCommands();
    host.model().expand();
    host.model().collapse();
    QCoreApplication::processEvents();
    EXPECT_EQ(chatRequests(), loaded) << "commands already loaded are not asked for again";

    // The alert's button opens the answers: the ask tab of the expanded island, recorded as the
    // alert's opening, the change of tab and the expansion.
    host.model().setTab(NotchTab::notes);
    host.showAlert(QStringLiteral("No sound"), QStringLiteral("Open"), 6);
    // Taken after the tab was set to notes and the alert shown, so that just the events caused by
    // the alert's button are compared. Starting on the notes tab also makes the change to the ask
    // tab a real one, which is recorded.
    const qsizetype before = eventsNamed(QStringLiteral("app_chat")).size();
    host.model().actions().alertAction();
    EXPECT_EQ(host.model().activeTab(), NotchTab::ask);
    EXPECT_EQ(host.model().liveView(), NotchModel::LiveView::expanded);
    EXPECT_EQ(model->status(), Copilot::Status::live(Copilot::ViewMode::expanded));
    const QList<QVariantMap> events = eventsNamed(QStringLiteral("app_chat")).mid(before);
    QStringList infos;
    for (const QVariantMap &event : events)
        infos.append(event.value(QStringLiteral("meta.info")).toString());
    // Compared as a list, so the order counts: the alert first, then the tab, then the expansion.
    EXPECT_EQ(infos, (QStringList{QStringLiteral("Open Copilot Alert"), QStringLiteral("Select Copilot Mode"),
                                   QStringLiteral("Toggle Copilot View Mode")}));

    // Copying a message the chat does not hold copies nothing and records nothing.
    const qsizetype beforeCopy = eventsNamed(QStringLiteral("app_chat")).size();
    host.model().actions().copyMessage(QStringLiteral("no-such-message"));
    EXPECT_EQ(eventsNamed(QStringLiteral("app_chat")).size(), beforeCopy) << "no copy, no event";
}

TEST_F(CopilotModelTest, APrepItemCountsItsCharactersAsTheUserSeesThem)
{
    auto model = makeModel();
    model->start(session);
    Copilot::NotchHost host({.viewModel = model.get(), .makesPanel = false});
    host.model().setActions(host.makeLiveActions());
    std::optional<QString> note = QStringLiteral("Goals");
    host.setPrepNotes({.note = [&] { return note; },
                       .eventId = [] { return std::optional(QStringLiteral("event-1")); },
                       .save = [&](const QString &markdown, const QString &) { note = markdown; },
                       .isWindowVisible = [] { return false; }});
    // A thumbs-up with a skin tone is one character, as is an "e" with a combining accent.
    host.model().actions().send(NotchTab::prep, QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ok e\xCC\x81"));
    // The emoji, a space, "o", "k", a space and the accented letter make 6. Counted in UTF-16
    // units the same text would be 10 long.
    const QVariantMap added = eventsNamed(QStringLiteral("app_chat")).last();
    EXPECT_EQ(added.value(QStringLiteral("meta.info")).toString(), QStringLiteral("Add Prep Item"));
    EXPECT_EQ(added.value(QStringLiteral("characters")).toInt(), 6) << "user-perceived characters";
}

TEST_F(CopilotModelTest, TheIslandRecordsRatingsAndPanelOpeningsOnceWithTheirValues)
{
    auto model = makeModel();
    model->start(session);
    Copilot::NotchHost host({.viewModel = model.get(), .makesPanel = false});
    host.bindChat(model->copilotChatModel());
    model->recordingCreated(session, QStringLiteral("rec-1"));
    // The chat is bound again once the recording has its name. The exact number of events below
    // makes sure a second binding does not record anything twice.
    host.bindChat(model->copilotChatModel());
    host.model().setActions(host.makeLiveActions());
    // A rating without a value takes the earlier one back. It is sent to the backend and recorded
    // like the others, as "none".
    const std::pair<std::optional<bool>, QString> ratings[] = {
            {true, QStringLiteral("like")}, {false, QStringLiteral("dislike")}, {std::nullopt, QStringLiteral("none")}};
    for (const auto &[rating, metadata] : ratings)
        host.model().actions().rateMessage(QStringLiteral("m1"), rating);
    // Each rating reaches the backend under the meeting's recording.
    ASSERT_TRUE(waitFor([&] { return requestsTo("PUT", QStringLiteral("/feedback")).size() == 3; }));
    for (const HttpRequest &request : requestsTo("PUT", QStringLiteral("/feedback")))
        EXPECT_TRUE(request.path.contains(QStringLiteral("rec-1/message/m1"))) << qPrintable(request.path);
    // The flag marks an answer not yet seen. It changes what is recorded for the ask tab from
    // "ask" to "answer".
    const std::tuple<NotchTab, bool, QString> openings[] = {{NotchTab::ask, false, QStringLiteral("ask")},
                                                           {NotchTab::notes, false, QStringLiteral("notes")},
                                                           {NotchTab::prep, false, QStringLiteral("prep")},
                                                           {NotchTab::ask, true, QStringLiteral("answer")}};
    for (const auto &[tab, unseen, metadata] : openings)
        host.model().actions().panelOpened(tab, unseen);

    const QList<QVariantMap> events = eventsNamed(QStringLiteral("app_chat"));
    // Three ratings, then four openings, in the order they were made. The loops below rely on
    // that: the ratings are events 0 to 2 and the openings 3 to 6.
    ASSERT_EQ(events.size(), 7);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].value(QStringLiteral("meta.info")).toString(), QStringLiteral("Rate Copilot Message"));
        EXPECT_EQ(events[i].value(QStringLiteral("meta.introduced_in")).toString(), QStringLiteral("4.0.0"));
        EXPECT_EQ(events[i].value(QStringLiteral("action")).toString(), QStringLiteral("select"));
        EXPECT_EQ(events[i].value(QStringLiteral("metadata")).toString(), ratings[i].second);
        // Ratings carry a placement but no feature at all, while openings name "copilot_notch" as
        // theirs.
        EXPECT_FALSE(events[i].contains(QStringLiteral("feature")));
        EXPECT_EQ(events[i].value(QStringLiteral("placement")).toString(), QStringLiteral("copilot"));
    }
    for (int i = 0; i < 4; ++i) {
        const QVariantMap &event = events[3 + i];
        EXPECT_EQ(event.value(QStringLiteral("meta.info")).toString(), QStringLiteral("Open Copilot Panel"));
        EXPECT_EQ(event.value(QStringLiteral("feature")).toString(), QStringLiteral("copilot_notch"));
        EXPECT_EQ(event.value(QStringLiteral("action")).toString(), QStringLiteral("select"));
        EXPECT_EQ(event.value(QStringLiteral("metadata")).toString(), std::get<2>(openings[i])) << i;
    }
}

TEST_F(CopilotModelTest, TheIslandsLanguageAndTemplateChoicesIgnoreWhatTheyDoNotKnow)
{
    auto model = makeModel();
    model->start(session);
    Copilot::NotchHost host({.viewModel = model.get(), .makesPanel = false});
    host.model().setActions(host.makeLiveActions());
    // Counts the recorded events of one kind, so the language choices and the template choices can
    // be checked apart although both go out as "app_chat".
    const auto count = [this](const QString &info) {
        int found = 0;
        for (const QVariantMap &event : eventsNamed(QStringLiteral("app_chat")))
            found += event.value(QStringLiteral("meta.info")).toString() == info ? 1 : 0;
        return found;
    };
    const QString language = QStringLiteral("Select Copilot Language");
    host.model().actions().selectLanguage(QStringLiteral("de"));
    EXPECT_EQ(model->selectedLanguage(), std::optional(ApiLang::de));
    EXPECT_EQ(count(language), 1);
    // Not a language code (nor a locale to be guessed from): nothing changes, nothing is counted.
    for (const QString &id : {QStringLiteral("xx"), QStringLiteral("de_DE"), QString()}) {
        host.model().actions().selectLanguage(id);
        EXPECT_EQ(model->selectedLanguage(), std::optional(ApiLang::de)) << qPrintable(id);
    }
    EXPECT_EQ(count(language), 1);
    // "unknown" is an id the island does know: it takes the chosen language away, and it is
    // counted as a choice. An id that is no language, as in the loop above, leaves "de" in place.
    host.model().actions().selectLanguage(QStringLiteral("unknown"));
    EXPECT_FALSE(model->selectedLanguage());
    EXPECT_EQ(count(language), 2);

    QList<NotchChoice> templates = host.model().templates();
    // Added to the list the island already has, so its own entries stay. The name checked below is
    // taken from this entry by its id.
    templates.append(NotchChoice{.id = QStringLiteral("tpl-1"), .title = QStringLiteral("Sales")});
    host.model().setTemplates(templates);
    host.model().actions().selectTemplate(QStringLiteral("tpl-1"));
    EXPECT_EQ(model->selectedTemplateId(), std::optional(QStringLiteral("tpl-1")));
    EXPECT_EQ(model->selectedTemplateName(), std::optional(QStringLiteral("Sales")));
    // A template the island does not list clears the choice, its name with it.
    host.model().actions().selectTemplate(QStringLiteral("tpl-gone"));
    EXPECT_FALSE(model->selectedTemplateId());
    EXPECT_FALSE(model->selectedTemplateName());
    // Two choices are counted, because the template that is not listed still counts as one: it
    // clears the selection instead of being ignored, unlike an unknown language.
    EXPECT_EQ(count(QStringLiteral("Select Copilot Template")), 2);
}

// A chip under an answer runs the button it names: a category opens its commands in place, a
// label no button of that answer has does nothing. The model menu lists the remote setting's
// engines in its order, follows the chat's engine and changes it; the times read as the locale's
// short time.
TEST_F(CopilotModelTest, TheIslandsChipsRunTheirButtonsAndItsModelMenuChangesTheEngine)
{
    FakeFeatureFlagProvider flags;
    ScopedFeatureFlagProvider scopedFlags{flags};
    // Settings read earlier must not leak into this test, nor this test's payload into later ones,
    // so they are reset here and again on leaving. The guard is declared after the fake provider
    // and therefore runs while the provider is still in place.
    ClientSettings::Testing::reset();
    flags.setPayload(rawValue(ClientSettings::Setting::app_supported_ai_providers),
                     QJsonObject{{QStringLiteral("any"), QJsonArray{QStringLiteral("claude"), QStringLiteral("openai")}}});
    const auto resetSettings = qScopeGuard([] { ClientSettings::Testing::reset(); });
    const QLocale savedLocale;
    // The time check further down expects a twelve-hour clock, so 14:05 has to read as 2:05. The
    // default locale is shared by the whole process, which is why a guard puts the old one back.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto restoreLocale = qScopeGuard([savedLocale] { QLocale::setDefault(savedLocale); });

    auto model = makeModel();
    model->start(session);
    Copilot::NotchHost host({.viewModel = model.get(), .makesPanel = false});
    Chat::CopilotViewModel *chat = model->copilotChatModel();
    host.bindChat(chat);
    host.model().setActions(host.makeLiveActions());

    Chat::Button more{.id = QStringLiteral("more"), .kind = Chat::Button::Kind::category, .title = QStringLiteral("More")};
    more.children = {Chat::Button{.id = QStringLiteral("summarize"), .title = QStringLiteral("Summarize")}};
    // A chip is named by its title alone, so the two buttons called "Draft" show as one chip, and
    // the button without a title gets none.
    const QList<Chat::Button> buttons{more,
                                      Chat::Button{.id = QStringLiteral("draft-1"), .title = QStringLiteral("Draft")},
                                      Chat::Button{.id = QStringLiteral("draft-2"), .title = QStringLiteral("Draft")},
                                      Chat::Button{.id = QStringLiteral("blank"), .title = QString()}};
    // Built in local time, so the time shown is 2:05 in whatever zone the test runs.
    const QDateTime answered(QDate(2026, 12, 30), QTime(14, 5));
    chat->setMessages({std::make_shared<Chat::AssistantMessage>(QStringLiteral("a1"), QStringLiteral("Here it is"),
                                                                answered, Chat::MessageData::withButtons(buttons))});
    // Looks the message up afresh on each call, because the host's list changes as the chips are
    // run. If the answer is gone an empty message comes back, and the check on its chips fails
    // instead of the test crashing.
    const auto answer = [&host]() -> NotchChatMessage {
        for (const NotchChatMessage &message : host.model().messages())
            if (message.id == QLatin1String("a1"))
                return message;
        return {};
    };
    EXPECT_EQ(answer().followUps, (QStringList{QStringLiteral("More"), QStringLiteral("Draft")}));
    EXPECT_EQ(answer().time, DateFormatter::shortTime().string(answered));
    EXPECT_TRUE(answer().time.startsWith(QLatin1String("2:05"))) << qPrintable(answer().time);

    // Neither another answer's label nor an unknown one does anything.
    host.model().actions().runFollowUp(QStringLiteral("a2"), QStringLiteral("More"));
    // The label must belong to the answer it is sent with: "Less" is on no button of "a1", and
    // "a2" is not in the chat at all. The chips stay as they were in both cases.
    host.model().actions().runFollowUp(QStringLiteral("a1"), QStringLiteral("Less"));
    EXPECT_EQ(answer().followUps, (QStringList{QStringLiteral("More"), QStringLiteral("Draft")}));
    host.model().actions().runFollowUp(QStringLiteral("a1"), QStringLiteral("More"));
    // The chips of the category take the place of the whole row, so "Draft" is gone as well.
    EXPECT_EQ(answer().followUps, QStringList{QStringLiteral("Summarize")});

    // The model menu: the setting's engines, in its order, with their logos.
    const QList<NotchChoice> models = host.model().models();
    ASSERT_EQ(models.size(), 2);
    EXPECT_EQ(models[0], (NotchChoice{.id = QStringLiteral("claude"), .title = QStringLiteral("Claude"),
                                      .dotColorHex = 0xD9825B, .imageName = QStringLiteral("claude-logo16")}));
    EXPECT_EQ(models[1].id, QStringLiteral("openai"));
    // The selected engine is the second in the list, so the selection does not come from the order
    // of the menu.
    EXPECT_EQ(host.model().selectedModelID(), std::optional(QStringLiteral("openai")));
    host.model().actions().selectModel(QStringLiteral("claude"));
    EXPECT_EQ(chat->selectedAiProvider(), Authorized::AIEngine::claude);
    EXPECT_EQ(host.model().selectedModelID(), std::optional(QStringLiteral("claude")));
    // Not among the listed engines, so the choice stays with the last valid one and no event is
    // recorded, which leaves one selection in the count below.
    host.model().actions().selectModel(QStringLiteral("gpt-9"));
    EXPECT_EQ(chat->selectedAiProvider(), Authorized::AIEngine::claude);
    int selections = 0;
    for (const QVariantMap &event : eventsNamed(QStringLiteral("app_chat"))) {
        if (event.value(QStringLiteral("meta.info")).toString() != QLatin1String("Select AI Model"))
            continue;
        ++selections;
        EXPECT_EQ(event.value(QStringLiteral("metadata")).toString(), QStringLiteral("Claude"));
        EXPECT_EQ(event.value(QStringLiteral("feature")).toString(), QStringLiteral("chat_mode"));
        EXPECT_EQ(event.value(QStringLiteral("meta.introduced_in")).toString(), QStringLiteral("3.1.0"));
    }
    EXPECT_EQ(selections, 1);
}

namespace sse = murvane::test::chat;

// An answer being written shows on the island as its words arrive (refreshed within 100 ms of a
// token); the island says it is thinking only until the first of them.
TEST_F(CopilotModelTest, TheIslandShowsAnAnswerWhileItIsWritten)
{
    auto model = makeModel();
    model->start(session);
    model->recordingCreated(session, QStringLiteral("rec-1"));
    Copilot::NotchHost host({.viewModel = model.get(), .makesPanel = false});
    Chat::CopilotViewModel *chat = model->copilotChatModel();
    host.bindChat(chat);
    // The route must be set before the question is sent. The stream is kept open after its last
    // token, so the answer stays a message being written and is not replaced by a finished one
    // during the checks.
    server.on("POST", QStringLiteral("/api/recording/rec-1/chat/message"),
              HttpReply::chunked(200, {sse::start(), sse::token("The budget "), sse::token("is approved")}, 10,
                                 HttpReply::StreamEnd::KeepOpen));
    host.send(NotchTab::ask, QStringLiteral("Is the budget approved?"));
    // Checked right after sending, before the event loop has had a chance to deliver any token.
    EXPECT_TRUE(host.model().isThinking());

    // Gives the text so far while the last message is still being written, and nothing otherwise,
    // so the wait below cannot be met by the user's own question.
    const auto streamed = [chat]() -> QString {
        const QList<Chat::ChatMessagePtr> messages = chat->messages();
        return !messages.isEmpty() && dynamic_cast<const Chat::StreamingMessage *>(messages.last().get())
                ? messages.last()->text()
                : QString();
    };
    ASSERT_TRUE(waitFor([&] { return !streamed().isEmpty(); })) << "no token reached the chat";
    // The island does not follow each token at once, so the scheduler has to move over the refresh
    // interval before the text is compared.
    scheduler.advance(0.1);
    const QList<NotchChatMessage> shown = host.model().messages();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.last().role, NotchChatMessage::Role::assistant);
    // The wait may end after the first token or after the second, so the island is compared with
    // what the chat holds now. The trim is needed because "The budget " ends in a space.
    EXPECT_EQ(shown.last().text, streamed().trimmed());
    EXPECT_FALSE(host.model().isThinking());
}

// The island's notes tab marks the note the backend refused; the backend's system messages are no
// answers; an answer that comes while the island shows another tab lights the dot, one that comes
// on the open ask tab does not.
TEST_F(CopilotModelTest, TheIslandMarksARefusedNoteHidesSystemMessagesAndSignalsAnswersOffTheAskTab)
{
    auto model = makeModel();
    model->start(session);
    model->recordingCreated(session, QStringLiteral("rec-1"));
    Copilot::NotchHost host({.viewModel = model.get(), .makesPanel = false});
    Chat::CopilotViewModel *chat = model->copilotChatModel();
    host.bindChat(chat);
    host.model().setActions(host.makeLiveActions());
    host.model().setScenario(NotchModel::Scenario::live);

    server.on("POST", QStringLiteral("/api/recording/rec-1/note"), HttpReply::json(500, sse::errorEnvelope(1000, QStringLiteral("internal"), QStringLiteral("down"))));
    host.send(NotchTab::notes, QStringLiteral("Ship on Friday"));
    const QString refused = localized(QStringLiteral("chat.note_save_failed"));
    // The refusal reaches the chat as a message with this text, and waiting for it means the
    // note's state is settled.
    ASSERT_TRUE(waitFor([&] { return !chat->messages().isEmpty() && chat->messages().last()->text() == refused; }));
    ASSERT_EQ(host.model().notes().size(), 1);
    EXPECT_EQ(host.model().notes().first().text, QStringLiteral("Ship on Friday"));
    // The refused note stays in the list with its text and carries a mark, so the user can see
    // what was not saved.
    EXPECT_TRUE(host.model().notes().first().failed);

    const auto answer = [](const QString &id, const QString &text) {
        return std::make_shared<Chat::AssistantMessage>(id, text, QDateTime::currentDateTimeUtc(), std::nullopt);
    };
    const auto shownIds = [&host] {
        QStringList ids;
        for (const NotchChatMessage &message : host.model().messages())
            ids.append(message.id);
        return ids;
    };
    // Back on the ask tab, the island open on its notes tab.
    host.send(NotchTab::ask, QStringLiteral("What did we decide?"));
    // Replaces the whole history, including the question just sent, so the ids checked below come
    // from the messages this test adds itself.
    chat->setMessages({std::make_shared<Chat::SystemMessage>(QStringLiteral("s1"), QStringLiteral("Chat mode changed"),
                                                             QDateTime::currentDateTimeUtc(), std::nullopt)});
    EXPECT_FALSE(shownIds().contains(QStringLiteral("s1")));
    host.model().setTab(NotchTab::notes);
    host.model().expand();
    // The island has to be open for this case. The dot must then come from the tab being another
    // one, not from the island being closed.
    ASSERT_EQ(host.model().liveView(), NotchModel::LiveView::expanded);
    chat->addMessage(answer(QStringLiteral("a1"), QStringLiteral("Ship on Friday.")));
    // The answer is already in the island's list although its tab is not the one shown; being
    // listed and being seen are kept apart.
    EXPECT_TRUE(shownIds().contains(QStringLiteral("a1")));
    EXPECT_TRUE(host.model().hasUnseenAnswer()) << "an answer came while the notes were shown";
    host.model().collapse();
    EXPECT_TRUE(NotchRows::showsAttention(host.model()));

    // Opened on the ask tab, the next answer is seen where it appears.
    host.model().setTab(NotchTab::ask);
    host.model().expand();
    // Opening the island on the ask tab is what marks the waiting answer as seen.
    EXPECT_FALSE(host.model().hasUnseenAnswer());
    chat->addMessage(answer(QStringLiteral("a2"), QStringLiteral("And demo on Monday.")));
    EXPECT_FALSE(host.model().hasUnseenAnswer());
    host.model().collapse();
    // The answer was seen while the tab was open, so closing the island afterwards must not bring
    // the attention mark back.
    EXPECT_FALSE(NotchRows::showsAttention(host.model()));
}

// A mode reaches the chat layer with its id, its English name and its symbol, and nothing else.
TEST(CopilotChatMode, EachModeCarriesItsIdNameAndSymbol)
{
    // The ids are the same ones tabForMode turns back into tabs, so a change here has to be made
    // there as well.
    const std::pair<NotchTab, Authorized::CopilotMode> cases[] = {
            {NotchTab::ask, {"ask_ai", "Ask AI", "", "", "sparkles"}},
            {NotchTab::notes, {"note_taker", "Note Taker", "", "", "pencil.line"}},
            {NotchTab::prep, {"prep", "Prep", "", "", "doc.text"}},
    };
    for (const auto &[tab, mode] : cases) {
        const Authorized::CopilotMode made = Copilot::NotchHost::chatMode(tab);
        // Compares the whole mode in one go, so an additional value in any of its fields would
        // fail the test too.
        EXPECT_EQ(made, mode) << mode.id.toStdString() << ": " << made.name.toStdString() << " / "
                              << made.imageName.toStdString();
    }
}

// The copilot over a real recording (the private sound server's microphone) against a backend on
// 127.0.0.1: the island follows the meeting and its timer, a note and the template reach the
// backend, a short recording discarded from the island leaves no recording on the backend and no
// copy on the computer (also when the backend names it only after the discard), a recording
// past 30 s ends with the saved card, and one whose start failed never does.
#include "../../../../Packages/MurvaneAnalytics/Tests/AnalyticsTestSupport.h"
#include "../Recordings/RecordingsTestSupport.h"
#include "../Support/ErrorScopeCapture.h"

#include "Murvane/Chat/CopilotChatViewModel.h"
#include "Murvane/Copilot/CopilotLiveControls.h"
#include "Murvane/Copilot/CopilotMainView.h"
#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/Copilot/CopilotViewModel.h"
#include "Murvane/Copilot/CopilotWindows.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/RecordingControl/SleepPreventer.h"
#include "Murvane/Settings/CopilotStyle.h"
#include "MurvaneUI/Notch/NotchChatMapping.h"
#include "Support/SpeakingMicrophone.h"

#include <MurvaneTestSupport/HangGuard.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

using namespace murvane;
using namespace murvane::test;

// The fixture wires the real recording controller and model to a scripted backend. The view model
// joins the controller as a session delegate, the controls act on all three, and the island's host
// reads the view model and the controls. Tests drive one end, usually the controller or the host,
// and check the other: the requests the server logged, the toasts and the island's model. A test
// sets the flags and the calendar event before it starts the recording, because the lambdas read
// them later through this.
class CopilotRecordingTest : public RecordingsBackendTest
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and GoogleTest then leaves out the test body, so the
        // pointers below may stay null.
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
        server.setFallback([this](const HttpRequest &request) { return answer(request); });
        // The preventer is a shared instance, so it is ended here to keep a hold from an earlier
        // test out of this one.
        SleepPreventer::shared().end();
        model = makeModel();
        controller = Recordings::RecordingController::create(
                {.model = model.get(),
                 .user = [] { return std::optional(Authorized::MurvaneUser::mockUser()); },
                 .makeTranscriberManager
                 = [] { return TranscriberManager::withDefaultProviders(TranscriptionProviderOption::speechAnalyzer); },
                 .adjustConfig = endToEndRecordingConfig});
        // Only a finish that names a destination counts as a copy. A finish with nullopt leaves
        // the counter alone, so a discarded recording can report its end and still give 0.
        QObject::connect(controller.get(), &Recordings::RecordingController::localCopyFinished,
                         [this](const QString &, const std::optional<QString> &destination) {
                             if (destination)
                                 ++localCopies;
                         });
        Copilot::ViewModel::Environment environment;
        environment.publishVisibility = [](bool) {};
        environment.recordingEpoch = [this]() -> std::optional<QDateTime> {
            // first() must not be called on an empty list, and the view model can ask for the
            // epoch while no session exists. nullopt then means there is no start to count from.
            if (model->recordingSessions().isEmpty())
                return std::nullopt;
            return model->recordingSessions().first()->startRecordingTime();
        };
        // The client belongs to the fixture. The empty deleter lets the view model hold a
        // shared_ptr without deleting an object it does not own.
        viewModel = std::make_shared<Copilot::ViewModel>(
                std::shared_ptr<Authorized::Client>(&client, [](Authorized::Client *) {}), std::nullopt, environment);
        controller->addSessionDelegate(viewModel);
        controls = std::make_unique<Copilot::LiveControls>(Copilot::LiveControls::Options{
                .model = model.get(), .controller = controller, .viewModel = viewModel.get()});
        // No panel is made, so the tests read and drive the island through host->model(). The
        // event's title goes before the fallback given here: with meetingEvent unset the island
        // says "Budget review", with the event of the calendar test it says "Weekly sync".
        host = std::make_unique<Copilot::NotchHost>(
                Copilot::NotchHost::Options{.viewModel = viewModel.get(),
                                            .controls = controls.get(),
                                            .templates = &templates,
                                            .makesPanel = false,
                                            .meetingTitle = [] { return QStringLiteral("Budget review"); },
                                            .meetingEvent = [this] { return meetingEvent; }});
        // The copilot's windows show the island when the recording starts.
        QObject::connect(viewModel.get(), &Copilot::ViewModel::statusChanged, host.get(), [this] {
            // The signal also comes when the copilot returns to idle, and hosting must not begin
            // again then. The host is the context object, so the connection ends with it.
            if (!viewModel->status().isIdle())
                host->host();
        });
    }

    // The first match wins, so the order matters: the specific paths must stand above the reply at
    // the end, which answers everything else as a created recording. A POST to
    // recording/rec-copilot/note gets the note n1, while a PUT to recording/rec-copilot falls
    // through to the recording itself.
    HttpReply answer(const HttpRequest &request)
    {
        const QString id = QStringLiteral("rec-copilot");
        if (request.method == "DELETE" && refusesDelete)
            return HttpReply::json(500, errorBody(1000, "internal_error"));
        if (request.method == "DELETE")
            return HttpReply::json(200, QJsonDocument(QJsonObject{{QStringLiteral("data"), true}}).toJson());
        if (request.path.endsWith(QLatin1String("/chat")))
            return HttpReply::json(404, errorBody(1004, "entity_not_found"));
        if (request.path.endsWith(QLatin1String("/note")))
            return HttpReply::json(200, QJsonDocument(QJsonObject{{QStringLiteral("data"),
                                                                    QJsonObject{{QStringLiteral("id"), QStringLiteral("n1")},
                                                                                {QStringLiteral("type"), QStringLiteral("note")}}}})
                                                .toJson());
        if (request.method == "PUT" && request.path.startsWith(QLatin1String("/upload")))
            return HttpReply::empty(200);
        if (request.path.endsWith(QStringLiteral("/audio/uploaded")))
            return HttpReply::empty(200);
        // The id is the same for each creation, which lets the tests find their requests by the
        // path part rec-copilot.
        HttpReply reply = createdRecordingReply(server, id, 2);
        // Only the creation is held back. Notes, uploads and deletes are still answered without
        // this delay, so a test can act while the recording has no id yet.
        if (request.path.endsWith(QLatin1String("recording/new")))
            reply.withDelay(createDelayMs);
        return reply;
    }

    // The method must be equal but the path need only contain the part, so recording/rec-copilot
    // also matches recording/rec-copilot/note. The method keeps them apart: the note is a POST,
    // the template a PUT. The count covers the server's whole log, so an expected 1 also says that
    // no second request was made up to then.
    int requestsMatching(const QByteArray &method, const QString &pathPart) const
    {
        int count = 0;
        for (const HttpRequest &request : server.requests())
            count += request.method == method && request.path.contains(pathPart) ? 1 : 0;
        return count;
    }

    // Returns void because the ASSERT macros need it. It serves tests without a calendar event,
    // since it expects the fallback title; a test that sets meetingEvent has to start the
    // recording itself.
    void startAndWaitForTheIsland()
    {
        controller->startRecordingMacOS(Authorized::RecordingType::general, {.placement = QStringLiteral("main")});
        // Opening the microphone can take long on a loaded machine, hence the 60 s here. The
        // island follows the recording, so it is waited for second.
        ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::recording; }, 60000));
        ASSERT_TRUE(recordingsWaitUntil([&] { return host->hostsRecording(); }));
        EXPECT_EQ(host->model().meetingTitle(), QStringLiteral("Budget review"));
        EXPECT_EQ(host->model().scenario(), NotchModel::Scenario::live);
    }

    int createDelayMs = 0;
    bool refusesDelete = false;
    int localCopies = 0;
    // Made with the fixture, before SetUp runs, and declared above the recording objects. Members
    // are destroyed in reverse order, so it outlives the controller and the model.
    std::unique_ptr<SpeakingMicrophone> microphone = std::make_unique<SpeakingMicrophone>();
    // From here on the order of the members is the order of dependence. The controller, the
    // controls and the host keep raw pointers to members declared above them, and reverse
    // destruction takes the users down first. Moving the host or the controls up would leave them
    // with dangling pointers.
    std::unique_ptr<Recordings::Model> model;
    std::shared_ptr<Recordings::RecordingController> controller;
    std::shared_ptr<Copilot::ViewModel> viewModel;
    std::unique_ptr<Copilot::LiveControls> controls;
    TemplatesViewModel templates{TemplatesViewModel::Options{}};
    std::optional<HelperCalendarEvent> meetingEvent;
    std::unique_ptr<Copilot::NotchHost> host;
};

// The island's stopped card as it first showed: the card goes by itself after a few seconds, which
// a loaded machine can spend in the waits before a test reads the island.
class FirstStoppedCard
{
public:
    // Only changes after construction are seen, so the object has to exist before the stop is
    // requested.
    explicit FirstStoppedCard(const NotchModel &island)
    {
        m_connection = QObject::connect(&island, &NotchModel::changed, [this, &island] {
            // Once m_card is set, later changes are ignored, so the card stays readable after the
            // island has hidden it.
            if (!m_card && island.scenario() == NotchModel::Scenario::stopped && island.stopped())
                m_card = island.stopped();
        });
    }
    // The lambda holds this. Without the disconnect, a change of the island after the test's scope
    // ended would write into a dead object.
    ~FirstStoppedCard() { QObject::disconnect(m_connection); }
    const std::optional<NotchStopped> &card() const { return m_card; }

private:
    std::optional<NotchStopped> m_card;
    QMetaObject::Connection m_connection;
};

TEST_F(CopilotRecordingTest, AShortRecordingDiscardedFromTheIslandLeavesNothing)
{
    // It has to listen before the recording starts, because the event for the island's appearance
    // is checked at the end.
    LoopbackAnalytics analytics;
    startAndWaitForTheIsland();
    // The note and the template are sent to paths that hold the recording's id, so the test waits
    // until the backend has given it.
    ASSERT_TRUE(recordingsWaitUntil([&] { return viewModel->recordingId().has_value(); }));
    // The timer runs: the island shows the seconds as they pass.
    ASSERT_TRUE(recordingsWaitUntil([&] { return host->model().elapsed() >= 1.0; }));
    // A note and the template reach the recording while it runs.
    host->send(NotchTab::notes, QStringLiteral("Budget agreed"));
    // A meeting without a calendar event: the plain default comes first and is chosen.
    ASSERT_FALSE(host->model().templates().isEmpty());
    EXPECT_EQ(host->model().templates().first().id, QStringLiteral("default"));
    EXPECT_EQ(host->model().selectedTemplateID(), QStringLiteral("default"));
    // The fixture's template list is empty and offers nothing but the default. A second choice is
    // put straight into the island's model so that there is another one to pick.
    QList<NotchChoice> choices = host->model().templates();
    choices.append(NotchChoice{.id = QStringLiteral("tpl-1"), .title = QStringLiteral("Sales")});
    host->model().setTemplates(choices);
    host->selectTemplate(QStringLiteral("tpl-1"));
    ASSERT_TRUE(recordingsWaitUntil([&] { return requestsMatching("POST", QStringLiteral("rec-copilot/note")) == 1; }));
    ASSERT_TRUE(recordingsWaitUntil([&] { return requestsMatching("PUT", QStringLiteral("recording/rec-copilot")) == 1; }));
    // The note is stamped from the moment the session began recording, and the stamp holds as the
    // seconds pass.
    const std::optional<QDateTime> began = model->recordingSessions().first()->startRecordingTime();
    ASSERT_TRUE(began);
    ASSERT_EQ(host->model().notes().size(), 1);
    std::optional<QDateTime> noted;
    // The note is also a message of the copilot's chat. Its date there is the moment it was
    // written, which the expected stamp is worked out from.
    for (const Chat::ChatMessagePtr &message : viewModel->copilotChatModel()->messages())
        if (message->text() == u"Budget agreed")
            noted = message->date();
    ASSERT_TRUE(noted);
    // Both arguments are fixed instants, so the expected text does not depend on when it is
    // compared.
    const QString stamp = NotchChatMapping::noteStamp(*noted, *began);
    EXPECT_EQ(host->model().notes().first().timestamp, stamp);
    // Any span of 1.5 s crosses at least one full second: from 2.3 to 3.8 the clock passes 3. A
    // stamp taken from the running clock would therefore have changed.
    const double later = host->model().elapsed() + 1.5;
    ASSERT_TRUE(recordingsWaitUntil([&] { return host->model().elapsed() >= later; }));
    // The chat is synced again after the wait, so the check reads the notes as they stand after a
    // fresh pass and not just the text left from before.
    host->syncChat();
    EXPECT_EQ(host->model().notes().first().timestamp, stamp) << "the stamp moved with the clock";

    const FirstStoppedCard stoppedCard(host->model());
    host->stop();
    // The question comes only for a recording under 30 s. The waits above need about 2.5 s of
    // recording, which leaves ample room.
    ASSERT_TRUE(host->model().isConfirmingShortStop());
    host->confirmDiscard();
    ASSERT_TRUE(recordingsWaitUntil([&] { return requestsMatching("DELETE", QStringLiteral("recording/rec-copilot")) == 1; }));
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() != RecordingState::recording; }));
    ASSERT_TRUE(recordingsWaitUntil([&] { return stoppedCard.card().has_value(); })) << "the island showed no stopped card";
    EXPECT_FALSE(stoppedCard.card()->saved);
    // The checks below expect that something did not happen. Right after the discard they would
    // pass too early, so a late upload or copy gets 3 s to show itself.
    spinFor(3000);
    EXPECT_EQ(requestsMatching("PUT", QStringLiteral("/upload/full")), 0) << "no audio is uploaded";
    EXPECT_EQ(localCopies, 0) << "no copy is kept";
    EXPECT_TRUE(model->recordingSessions().isEmpty());
    // The island's own card says it; no toast on top.
    EXPECT_TRUE(toasts->toasts.isEmpty());
    // The island's appearance and the discard, as the analytics service receives them.
    const QList<LoopbackAnalytics::Event> appeared = analytics.withInfo(QStringLiteral("Copilot Notch Appear"));
    // The fixture calls host() on each status change that is not idle, yet the appearance is to be
    // reported once.
    ASSERT_EQ(appeared.size(), 1);
    EXPECT_EQ(appeared.first().properties.value("feature").toString(), QStringLiteral("copilot_notch"));
    EXPECT_EQ(appeared.first().properties.value("action").toString(), QStringLiteral("show"));
    const QList<LoopbackAnalytics::Event> deleted = analytics.withInfo(QStringLiteral("Delete Recording"));
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted.first().properties.value("metadata").toString(), QStringLiteral("short_discard"));
    EXPECT_EQ(deleted.first().properties.value("recording_id").toString(), QStringLiteral("rec-copilot"));
}

// The meeting's event belongs to a series a template is linked to: the island offers that template
// as the meeting's own, with no plain default beside it, until the user picks another.
TEST_F(CopilotRecordingTest, TheIslandsTemplateMenuFollowsTheMeetingsCalendarEvent)
{
    // The event has two ids: its own, occurrence-7, and that of its series, series-1. For a
    // recurring event the link goes by the series, and the templates below are set up to tell the
    // two apart.
    meetingEvent = HelperCalendarEvent{.eventIdentifier = QStringLiteral("occurrence-7"),
                                       .title = QStringLiteral("Weekly sync"),
                                       .start = QDateTime::currentDateTime(),
                                       .end = QDateTime::currentDateTime().addSecs(1800),
                                       .recurringEventIdentifier = QStringLiteral("series-1"),
                                       .isRecurring = true};
    // Three templates give two choices. Sales lists only the occurrence's id and is offered
    // without a note, the one without an id cannot be selected and is left out, and Sync matches
    // through the second entry of its eventIds.
    templates.restoreCached({Authorized::Template{.id = QStringLiteral("tpl-sales"),
                                                  .name = QStringLiteral("Sales"),
                                                  .eventIds = {QStringLiteral("occurrence-7")}},
                             Authorized::Template{.id = std::nullopt, .name = QStringLiteral("Unsaved")},
                             Authorized::Template{.id = QStringLiteral("tpl-sync"),
                                                  .name = QStringLiteral("Sync"),
                                                  .eventIds = {QStringLiteral("other"), QStringLiteral("series-1")}}});
    // Created before the recording so that it catches the tags set when the island appears.
    ErrorScopeCapture scope;
    controller->startRecordingMacOS(Authorized::RecordingType::general, {.placement = QStringLiteral("main")});
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::recording; }, 60000));
    ASSERT_TRUE(recordingsWaitUntil([&] { return host->hostsRecording(); }));
    EXPECT_EQ(host->model().meetingTitle(), QStringLiteral("Weekly sync"));
    // The error reports carry the island's tab and the copilot's status while it shows.
    EXPECT_EQ(scope.tags.value("copilot_mode"), u"ask_ai");
    EXPECT_EQ(scope.tags.value("copilot_status"), viewModel->status().text());
    host->model().setTab(NotchTab::notes);
    EXPECT_EQ(scope.tags.value("copilot_mode"), u"note_taker") << "the tab is followed";

    const QList<NotchChoice> choices = host->model().templates();
    QStringList seen;
    // Id and note are joined into one string so that a single comparison checks order, count and
    // notes. A choice without a note ends in a bare bar, as in "tpl-sales|".
    for (const NotchChoice &choice : choices)
        seen.append(choice.id + u'|' + choice.note.value_or(QString()));
    EXPECT_EQ(
            seen,
            (QStringList{QStringLiteral("tpl-sales|"),
                         QStringLiteral("tpl-sync|") + localized(QStringLiteral("copilot.notch.template.from_event"))}))
            << "the series' template carries the note, the occurrence's own id links nothing, no default";
    // Sync is chosen although Sales stands first in the menu, so the choice comes from the link
    // and not from the position.
    EXPECT_EQ(host->model().selectedTemplateID(), QStringLiteral("tpl-sync"));

    host->selectTemplate(QStringLiteral("tpl-sales"));
    EXPECT_EQ(host->model().selectedTemplateID(), QStringLiteral("tpl-sales"));
    // The pick must reach the view model as well as the island.
    EXPECT_EQ(viewModel->selectedTemplateId(), std::optional(QStringLiteral("tpl-sales")));
    host->stop();
    // Whether the stop asks depends on the length recorded so far, so the discard is confirmed
    // only if the question is up.
    if (host->model().isConfirmingShortStop())
        host->confirmDiscard();
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() != RecordingState::recording; }));
    host->stopHosting();
    EXPECT_EQ(scope.tags.value("copilot_mode"), u"none") << "no copilot shows any more";
    EXPECT_EQ(scope.tags.value("copilot_status"), u"hidden");
    // The tags keep a value that says nothing is shown, while the entry in the state is removed
    // altogether.
    EXPECT_FALSE(scope.state().contains("copilot_mode"));
}

TEST_F(CopilotRecordingTest, AShortRecordingDiscardedFromThePanelReportsARefusedDelete)
{
    // The backend now answers a DELETE with 500. The discard must still end the recording and must
    // tell the user that the delete failed.
    refusesDelete = true;
    startAndWaitForTheIsland();
    ASSERT_TRUE(recordingsWaitUntil([&] { return viewModel->recordingId().has_value(); }));
    // The panel works on the same view model and controls as the island, so a stop from either one
    // acts on the same recording.
    Copilot::MainView panel(viewModel.get(), controls.get());
    panel.resize(640, 460);
    panel.requestStop();
    ASSERT_TRUE(panel.isShowingStopPrompt());
    // Asking does not stop anything: the copilot stays live, opened up to show the question, until
    // the user answers.
    EXPECT_EQ(viewModel->status(), Copilot::Status::live(Copilot::ViewMode::expanded));
    panel.confirmDiscard();
    // The server logs the request even though it refuses it, so the count shows that the delete
    // was tried.
    ASSERT_TRUE(recordingsWaitUntil([&] { return requestsMatching("DELETE", QStringLiteral("recording/rec-copilot")) == 1; }));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !toasts->toasts.isEmpty(); }));
    EXPECT_EQ(toasts->toasts.first().style, Recordings::ToastStyle::failure);
    EXPECT_EQ(toasts->toasts.first().title, localized(QStringLiteral("toast.recording.delete_failed")));
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() != RecordingState::recording; }));
}

TEST_F(CopilotRecordingTest, ADiscardBeforeTheBackendNamedTheRecordingDeletesItWhenItDoes)
{
    // The recording starts without waiting for the backend, and the late reply keeps its id
    // unknown for 2.5 s. The start, the island and the discard have to fit into that time, which
    // the check of recordingId() below confirms.
    createDelayMs = 2500;
    startAndWaitForTheIsland();
    ASSERT_FALSE(viewModel->recordingId());
    host->stop();
    host->confirmDiscard();
    // Read without a wait: the copilot goes idle on the discard itself and not when the backend
    // answers.
    EXPECT_TRUE(viewModel->status().isIdle());
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() != RecordingState::recording; }));
    // The backend answers the creation after the discard: that recording is deleted.
    ASSERT_TRUE(recordingsWaitUntil([&] { return requestsMatching("DELETE", QStringLiteral("recording/rec-copilot")) == 1; },
                                    30000));
    // The session has to stay in the model until the late id has arrived, as there would be
    // nothing to delete by otherwise. Only then does the list become empty.
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->recordingSessions().isEmpty(); }));
    spinFor(2000);
    EXPECT_EQ(requestsMatching("POST", QStringLiteral("/upload/chunk")), 0) << "no chunk is uploaded";
    EXPECT_EQ(localCopies, 0);
}

TEST_F(CopilotRecordingTest, ARecordingPastThirtySecondsStopsAtOnceAndEndsWithTheSavedCard)
{
    // The copilot as the signed-in window makes it, with the island's model and no island window.
    Copilot::ViewModel::Environment environment;
    environment.publishVisibility = [](bool) {};
    environment.recordingEpoch = [this]() -> std::optional<QDateTime> {
        if (model->recordingSessions().isEmpty())
            return std::nullopt;
        return model->recordingSessions().first()->startRecordingTime();
    };
    // Windows makes its own view model and island. Those of the fixture remain attached to the
    // same controller, so the checks here read only what windows gives out.
    Copilot::Windows windows({.api = std::shared_ptr<Authorized::Client>(&client, [](Authorized::Client *) {}),
                              .model = model.get(),
                              .controller = controller,
                              .makesIslandPanel = false,
                              .viewModelEnvironment = environment});
    // The outer optional tells whether the signal came at all, the inner one is the id it carried,
    // which may be missing.
    std::optional<std::optional<QString>> summary;
    QObject::connect(&windows.notchHost(), &Copilot::NotchHost::openSummaryRequested,
                     [&](const std::optional<QString> &id) { summary = id; });
    controller->startRecordingMacOS(Authorized::RecordingType::general, {.placement = QStringLiteral("main")});
    ASSERT_TRUE(recordingsWaitUntil([&] { return windows.notchHost().hostsRecording(); }, 60000));
    ASSERT_TRUE(recordingsWaitUntil([&] { return windows.viewModel().recordingId().has_value(); }));
    // Just past the 30 s limit, so the stop must not ask. The wait runs in real time, hence the 90
    // s allowed for it.
    ASSERT_TRUE(recordingsWaitUntil([&] { return windows.notchHost().model().elapsed() >= 30.2; }, 90000));
    // The toolbar's stop: no question past 30 s.
    const NotchModel &island = windows.notchHost().model();
    const FirstStoppedCard stoppedCard(island);
    windows.requestStopActiveRecording(QStringLiteral("main"));
    EXPECT_FALSE(windows.notchHost().model().isConfirmingShortStop());
    ASSERT_TRUE(recordingsWaitUntil([&] { return windows.viewModel().status().isIdle(); }, 60000));
    ASSERT_TRUE(recordingsWaitUntil([&] { return stoppedCard.card().has_value(); })) << "the island showed no stopped card";
    EXPECT_TRUE(stoppedCard.card()->saved);
    // The prefix 00:3 accepts 00:30 to 00:39. The stop comes at 30.2 s or a little later, so the
    // exact second is left open.
    EXPECT_TRUE(stoppedCard.card()->subtitle.startsWith(island.meetingTitle() + QStringLiteral(" \u00B7 00:3")))
            << qPrintable(stoppedCard.card()->subtitle);
    // The action emits the signal directly, so the summary is checked without a wait.
    island.actions().openSummary();
    ASSERT_TRUE(summary);
    EXPECT_EQ(*summary, QStringLiteral("rec-copilot"));
    EXPECT_EQ(requestsMatching("DELETE", QStringLiteral("recording/rec-copilot")), 0);
}

// A recording whose start failed (told before its end, or only after the saved card came up)
// never ends on "Recording saved": the island shows no card, or takes the one it showed away. A
// recording that ran and stopped keeps its saved card, also beside another session's failure.
TEST_F(CopilotRecordingTest, AFailedStartNeverEndsOnTheSavedCard)
{
    Copilot::Windows windows({.api = std::shared_ptr<Authorized::Client>(&client, [](Authorized::Client *) {}),
                              .model = model.get(),
                              .controller = controller,
                              .makesIslandPanel = false});
    const auto failure = std::make_shared<CommonError>("Cut short");
    enum class When { none, beforeTheEnd, afterTheCard };
    struct Case
    {
        const char *what;
        // Empty only together with When::none. The loop dereferences it for the other two values,
        // so a case that reports a failure must set it.
        std::optional<RecordingSessionError> error;
        When when;
        bool otherSession; // the failure is another session's
        bool savedCard;
    } cases[] = {
            {"no microphone", RecordingSessionError::noMicrophoneAvailable(), When::beforeTheEnd, false, false},
            {"capture would not open", RecordingSessionError::audioStartFailed(failure), When::beforeTheEnd, false,
             false},
            {"capture failure told after the card", RecordingSessionError::audioStartFailed(failure),
             When::afterTheCard, false, false},
            {"stopped after it ran", std::nullopt, When::none, false, true},
            {"another session's failed start", RecordingSessionError::audioStartFailed(failure), When::afterTheCard,
             true, true},
    };
    // This session is never started. It only has to be a different object from the running one, so
    // that its failure can be told apart by identity.
    const std::shared_ptr<RecordingSession> other = [&] {
        RecordingSession::Options options;
        options.uploader = std::make_shared<QuietRecordingUploader>();
        return RecordingSession::create(std::move(options));
    }();
    const NotchModel &island = windows.notchHost().model();
    // All cases share one Windows, so each begins with what the last one left. A saved card may
    // still be up when the next recording starts.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        controller->startRecordingMacOS(Authorized::RecordingType::general, {.placement = QStringLiteral("main")});
        // Hosting alone is not enough: the wait for the live scenario makes sure that the previous
        // case's card has given way.
        ASSERT_TRUE(recordingsWaitUntil(
                [&] { return windows.notchHost().hostsRecording() && island.scenario() == NotchModel::Scenario::live; },
                60000))
                << "the island never showed the recording";
        // The controls of the fixture look at the same model, so they find the session that the
        // controller has just started.
        const std::shared_ptr<RecordingSession> session = controls->activeSession();
        ASSERT_TRUE(session);
        RecordingSession &failing = c.otherSession ? *other : *session;
        // The failure is handed to the controller as a session would report it, while the
        // recording is still up. The stop that follows must then end without a card.
        if (c.when == When::beforeTheEnd)
            controller->sessionDidFailWithError(failing, *c.error);
        controller->stopRecording();
        ASSERT_TRUE(recordingsWaitUntil([&] { return windows.viewModel().status().isIdle(); }, 60000));
        if (c.when == When::afterTheCard) {
            // Without a card on the island, the hidden check further down would pass for the wrong
            // reason.
            ASSERT_EQ(island.scenario(), NotchModel::Scenario::stopped) << "no card to take away";
            controller->sessionDidFailWithError(failing, *c.error);
        }
        // A stopped card that is not marked saved gives false here. For a failed start that is
        // still not enough, as the next check wants no card of either kind.
        const bool saved
                = island.scenario() == NotchModel::Scenario::stopped && island.stopped() && island.stopped()->saved;
        EXPECT_EQ(saved, c.savedCard) << (c.savedCard ? "a recording that ran did not end on the saved card"
                                                      : "a failed start ended on the saved card");
        if (!c.savedCard) {
            EXPECT_EQ(island.scenario(), NotchModel::Scenario::hidden) << "the island shows something else";
        }
        // The copilot goes idle on its own and the model may need longer. Starting the next case
        // before that would meet a recording that is still ending.
        ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::idle; }, 60000));
    }
}

// No audio arrives while the classic copilot shows a recording: the panel opens up with the
// warning (once, however often it is reported) and each report says so in a failure toast.
TEST_F(CopilotRecordingTest, NoAudioOpensTheClassicPanelWithTheWarningAndEachReportGivesAToast)
{
    // The style has to be stored before Windows is made and the copilot starts, so that the
    // classic panel is used and the island stays out.
    store.setValue(Copilot::styleKey, QStringLiteral("classic"));
    Copilot::Windows windows({.api = std::shared_ptr<Authorized::Client>(&client, [](Authorized::Client *) {}),
                              .model = model.get(),
                              .makesIslandPanel = false});
    Copilot::ViewModel &copilot = windows.viewModel();
    // No recording runs in this test: the view model is started directly with a fresh session id,
    // and the missing audio is reported by hand.
    copilot.start(QUuid::createUuid());
    ASSERT_FALSE(windows.notchHost().hostsRecording());
    ASSERT_EQ(copilot.status(), Copilot::Status::live(Copilot::ViewMode::collapsed));
    const QString title = QStringLiteral("Something wrong with audio recording");
    // The second report separates the two rules: the chat still holds one message, while the
    // toasts go from 1 to 2.
    for (int report = 1; report <= 2; ++report) {
        copilot.addBrokenAudioMessage();
        EXPECT_EQ(copilot.status(), Copilot::Status::live(Copilot::ViewMode::expanded)) << "report " << report;
        EXPECT_EQ(copilot.copilotChatModel()->messages().size(), 1) << "report " << report << ": the warning once";
        qsizetype shown = 0;
        // Title and style must both match, so a toast about something else does not disturb the
        // count.
        for (const auto &toast : toasts->toasts)
            shown += toast.title == title && toast.style == Recordings::ToastStyle::failure ? 1 : 0;
        EXPECT_EQ(shown, report) << "report " << report;
    }
    EXPECT_TRUE(toasts->toasts.last().message.value_or(QString()).contains(QStringLiteral("last 30 seconds")));
    windows.hideCopilotWindow();
    copilot.sessionStopped();
}

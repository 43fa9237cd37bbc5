// Every backend operation on a recording against the loopback backend with each kind of answer:
// success, an error body, a silenced server code, a bare server status and a dropped connection.
// Optimistic changes are rolled back, and the right toast (or none) is shown.
#include "RecordingsTestSupport.h"

#include "../../../../Packages/MurvaneAnalytics/Tests/AnalyticsTestSupport.h"

#include "MurvaneDataStore/DataStoreService.h"
#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvanePlatform/Fakes/FakeFeatureFlagProvider.h"
#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneTestSupport/RunTask.h"

#include <QJsonDocument>
#include <QScopeGuard>
#include <QUuid>

using namespace murvane;
using namespace murvane::test;

namespace {

const QDateTime operationsBase(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);

// The kind and the content variant are set separately and have to agree. The text is filled in and
// the other three note fields stay empty.
Authorized::MurvaneAnalysis::Block operationsNote(const QString &id, const QString &text)
{
    Authorized::MurvaneAnalysis::Block block;
    block.id = id;
    block.kind = Authorized::MurvaneAnalysis::BlockKind::note;
    block.content.value = Authorized::MurvaneAnalysis::Content::Note{{text, std::nullopt, std::nullopt, std::nullopt}};
    return block;
}

// A block that holds something other than a note gives an empty string, so it shows up as an empty
// entry in a compared list instead of stopping the test.
QString operationsNoteText(const Authorized::MurvaneAnalysis::Block &block)
{
    const auto *note = std::get_if<Authorized::MurvaneAnalysis::Content::Note>(&block.content.value);
    return note ? note->value.text : QString();
}

// The four failures differ in how much the client gets to read: a 400 with code and message, a 429
// with a code, a 503 without a body, and no HTTP answer at all.
enum class Answer { success, errorBody, silenced, bareStatus, dropped };

} // namespace

class RecordingOperationsTest : public RecordingsBackendTest
{
public:
    // Scripts one kind of answer for the requests that follow, so it has to be called before the
    // operation starts. The handler keeps its own copy of the answer, and a later call replaces
    // it.
    void answerWith(Answer answer)
    {
        server.setFallback([answer](const HttpRequest &request) {
            switch (answer) {
            case Answer::errorBody: return HttpReply::json(400, errorBody(1002, "invalid_request", "Refused"));
            case Answer::silenced: return HttpReply::json(429, errorBody(1004, "server_throttling"));
            case Answer::bareStatus: return HttpReply::empty(503);
            case Answer::dropped: return HttpReply::closeWithoutAnswer();
            // Success leaves the switch because its body depends on the request; the failures are
            // the same for any method and path.
            case Answer::success: break;
            }
            // The method is tested before the path, so deleting a note is answered with plain true
            // and not with a note.
            if (request.method == "DELETE")
                return HttpReply::json(200, R"({"data":true})");
            // The text is "saved" whatever the client sent. A list that shows "saved" therefore
            // holds the backend's copy, while "new" or "edited" would be the local one.
            if (request.path.contains(QStringLiteral("/note")))
                return HttpReply::json(
                        200,
                        recordingsEnvelope(
                                operationsNote(QStringLiteral("server-note"), QStringLiteral("saved")).encode()));
            // A merge is answered with a recording of another id, "merged", which tells the new
            // recording from its sources. The 2 is the version that the rename case looks for to
            // recognise a success.
            Authorized::MurvaneRecording recording = makeServerRecording(
                    request.path.endsWith(QStringLiteral("/merge")) ? QStringLiteral("merged") : QStringLiteral("r1"),
                    operationsBase, 2);
            // Export takes the link it reports from here. The address is the same whichever
            // provider was asked for, and the export test compares against this exact text.
            recording.connections = Authorized::MurvaneRecording::IntegrationLinks{
                    QUrl(QStringLiteral("https://notion.example/page"))};
            return HttpReply::json(200, recordingsEnvelope(recording.encode()));
        });
    }

    // Gives each case a model of its own with r1 holding n1 "first" and n2 "second", so that a
    // change made by one operation cannot reach the next. The recording is put in directly,
    // without a backend call.
    std::unique_ptr<Recordings::Model> modelWithNotes()
    {
        auto model = makeModel();
        Authorized::MurvaneRecording recording = makeServerRecording(QStringLiteral("r1"), operationsBase);
        recording.notes
                = Authorized::MurvaneRecording::Notes{{operationsNote(QStringLiteral("n1"), QStringLiteral("first")),
                                                       operationsNote(QStringLiteral("n2"), QStringLiteral("second"))}};
        model->upsertRecording(recording);
        return model;
    }

    // Reads the texts in list order, so comparing the result checks positions as well as contents.
    // The recording r1 must be in the list and have an analysis, since neither is checked here.
    QStringList noteTexts(Recordings::Model &model)
    {
        QStringList texts;
        for (const auto &note : model.recordingList()->item(QStringLiteral("r1"))->analysis()->notes())
            texts.append(operationsNoteText(note));
        return texts;
    }
};

// Runs nine operations against five answers, 45 combinations, through one shared set of checks.
// What differs between operations is held in the table, or named in the checks for rename and the
// summary reanalysis.
TEST_F(RecordingOperationsTest, EveryOperationWithEveryAnswer)
{
    struct Operation
    {
        const char *name;
        // Starts the operation; calls `done` with whether it succeeded.
        std::function<void(Recordings::Model &, std::function<void(bool)> done)> start;
        // The notes after a success and after a failure (empty: not a notes operation).
        QStringList notesAfterSuccess;
        // Both lists stay empty for operations that do not touch notes, and the checks take an
        // empty success list as the sign of that.
        QStringList notesAfterFailure;
        bool progressToast; // failures show on the progress toast (and silenced ones close it)
    };
    const QList<Operation> operations{
            {"create note",
             [](Recordings::Model &m, auto done) {
                 // The new note ends up third with the backend's text, "saved", in place of "new";
                 // after a failure the list is back to its two notes.
                 m.createNote(QStringLiteral("r1"), QStringLiteral("new"), [done](auto result) { done(bool(result)); });
             },
             {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("saved")},
             {QStringLiteral("first"), QStringLiteral("second")},
             false},
            {"update note",
             [](Recordings::Model &m, auto done) {
                 // The edited note keeps its place at index 0: it reads "saved" after a success
                 // and "first" again after a failure, and "edited" is in neither list.
                 m.updateNote(QStringLiteral("r1"), QStringLiteral("n1"), QStringLiteral("edited"),
                              [done](auto result) { done(bool(result)); });
             },
             {QStringLiteral("saved"), QStringLiteral("second")},
             {QStringLiteral("first"), QStringLiteral("second")},
             false},
            {"delete note",
             [](Recordings::Model &m, auto done) {
                 // After a failure the expected order is "second", "first": the restored note
                 // comes at the end of the list and not at its old index.
                 m.deleteNote(QStringLiteral("r1"), QStringLiteral("n1"), [done](auto result) { done(bool(result)); });
             },
             {QStringLiteral("second")},
             {QStringLiteral("second"), QStringLiteral("first")},
             false},
            {"rename",
             [](Recordings::Model &m, auto done) {
                 // The shared update calls its completion either way; success shows in the title.
                 m.updateTitle(QStringLiteral("r1"), QStringLiteral("Renamed"),
                               [done, &m] { done(m.recordingList()->item(QStringLiteral("r1"))->version() == 2); });
             },
             {},
             {},
             true},
            {"merge",
             [](Recordings::Model &m, auto done) {
                 // The completion carries a result with the new recording's id; the table needs no
                 // more than whether there is one.
                 m.mergeRecordings({QStringLiteral("r1"), QStringLiteral("r2")}, false,
                                   [done](auto result) { done(bool(result)); });
             },
             {},
             {},
             false},
            {"reanalyse summary",
             [](Recordings::Model &m, auto done) {
                 // The choices are all left empty, and `done` is passed on as it is because this
                 // completion already takes a bool.
                 m.reanalyseRecording(QStringLiteral("r1"), {}, {}, {}, {}, {}, done);
             },
             {},
             {},
             false},
            {"reanalyse transcript",
             [](Recordings::Model &m, auto done) { m.reanalyseTranscription(QStringLiteral("r1"), {}, {}, {}, done); },
             {},
             {},
             false},
            {"export",
             [](Recordings::Model &m, auto done) {
                 // Success is read from the link. That works for Notion because the scripted
                 // recording carries a page link; a provider that reports no link, such as the
                 // webhook, would count as failed here.
                 m.exportSummary(QStringLiteral("r1"), Authorized::MeetingSummaryExportProvider::notion, {},
                                 [done](std::optional<QUrl> link) { done(link.has_value()); });
             },
             {},
             {},
             true},
            {"slack",
             [](Recordings::Model &m, auto done) {
                 m.shareToSlack(QStringLiteral("r1"),
                                Authorized::SlackShareTarget::person({QStringLiteral("u1"), QStringLiteral("Ann")}),
                                done);
             },
             {},
             {},
             true},
    };
    // The names go into the trace, so a failed check reads for example "merge / dropped
    // connection".
    const QList<std::pair<Answer, const char *>> answers{{Answer::success, "success"},
                                                         {Answer::errorBody, "error body"},
                                                         {Answer::silenced, "silenced server code"},
                                                         {Answer::bareStatus, "bare server status"},
                                                         {Answer::dropped, "dropped connection"}};
    for (const Operation &operation : operations) {
        for (const auto &[answer, answerName] : answers) {
            SCOPED_TRACE(std::string(operation.name) + " / " + answerName);
            // The answer is set, the toasts are cleared and the model is made anew before each
            // start, because the server and the toast log belong to the fixture and outlive a
            // single combination.
            answerWith(answer);
            toasts->toasts.clear();
            auto model = modelWithNotes();
            // Taken before the operation starts and kept as a copy, so the optimistic change
            // cannot alter the value that the rollback is compared with.
            const auto progress = model->recordingList()->item(QStringLiteral("r1"))->progress();
            std::optional<bool> outcome;
            operation.start(*model, [&](bool ok) { outcome = ok; });
            ASSERT_TRUE(recordingsWaitUntil([&] { return outcome.has_value(); }));
            // Lets work queued behind the completion run as well, so that a toast arriving just
            // after it is still counted.
            recordingsDrainEvents();
            const bool success = answer == Answer::success;
            EXPECT_EQ(*outcome, success);
            if (!operation.notesAfterSuccess.isEmpty()) {
                EXPECT_EQ(noteTexts(*model), success ? operation.notesAfterSuccess : operation.notesAfterFailure);
            }
            // A summary reanalysis whose answer was lost may still run on the backend: it stays shown.
            const bool keptReanalysing
                    = answer == Answer::dropped && std::string(operation.name) == "reanalyse summary";
            // Of the 36 failing combinations, 35 must end with the progress they started with; the
            // exception is the summary reanalysis whose connection was dropped.
            if (!success && !keptReanalysing) {
                EXPECT_EQ(model->recordingList()->item(QStringLiteral("r1"))->progress(), progress)
                        << "progress restored";
            }
            // Looks through all the toasts and not just the last one, since the question is
            // whether a failure was shown at any point.
            const bool anyFailureToast
                    = std::any_of(toasts->toasts.cbegin(), toasts->toasts.cend(),
                                  [](const RecordedToast &t) { return t.style == Recordings::ToastStyle::failure; });
            // An operation counts as one on notes when its success list has entries; deleting a
            // note qualifies because "second" is left. A new notes operation that leaves no notes
            // would be judged by the other rule. Worked through: export with the 503 expects a
            // failure toast, merge with the 429 expects none, a refused note creation expects
            // none, and rename with the 429 is the exception that does expect one.
            const bool notesOperation = !operation.notesAfterSuccess.isEmpty();
            // Silenced codes never show a failure; notes operations report through their completion only.
            EXPECT_EQ(anyFailureToast,
                      (!success && !notesOperation && answer != Answer::silenced)
                              || (!success && answer == Answer::silenced && std::string(operation.name) == "rename"));
        }
    }
}

namespace {

// A global, because a Qt message handler is a plain function pointer and cannot capture a local
// list.
QStringList g_operationsWarnings;

// Keeps warnings and drops every other kind of message; nothing is passed on to the handler that
// was installed before.
void operationsCaptureWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg)
        g_operationsWarnings.append(text);
}

} // namespace

// Besides the wording of the toast, this checks that posting logs no Qt warning while the title is
// put together.
TEST_F(RecordingOperationsTest, SlackPostNamesItsTargetInTheSuccessToast)
{
    struct Case
    {
        const char *name;
        Authorized::SlackShareTarget target;
        QString title;
    };
    // The channel's name comes without a hash and the title adds it: "general" becomes "#general".
    // The "&" in the person's name has to reach the title as it is, not escaped.
    const QList<Case> cases{
            {"channel", Authorized::SlackShareTarget::channel({QStringLiteral("c1"), QStringLiteral("general")}),
             QStringLiteral("Posted to #general")},
            {"person", Authorized::SlackShareTarget::person({QStringLiteral("u1"), QStringLiteral("Ann & Bo")}),
             QStringLiteral("Sent to Ann & Bo")},
    };
    answerWith(Answer::success);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toasts->toasts.clear();
        g_operationsWarnings.clear();
        auto model = modelWithNotes();
        std::optional<bool> outcome;
        // Installed after the model is made, so warnings from setting it up are not counted
        // against the post.
        const QtMessageHandler previous = qInstallMessageHandler(operationsCaptureWarnings);
        model->shareToSlack(QStringLiteral("r1"), c.target, [&](bool ok) { outcome = ok; });
        const bool answered = recordingsWaitUntil([&] { return outcome.has_value(); });
        // The old handler goes back before the assertion: a failed ASSERT leaves the function at
        // once, and the capturing handler would then stay installed for later tests.
        qInstallMessageHandler(previous);
        ASSERT_TRUE(answered);
        EXPECT_TRUE(*outcome);
        // An assertion and not an expectation, because the next checks read the first toast and
        // need it to exist.
        ASSERT_EQ(toasts->toasts.size(), 1);
        EXPECT_EQ(toasts->toasts.at(0).style, Recordings::ToastStyle::success);
        EXPECT_EQ(toasts->toasts.at(0).title, c.title);
        EXPECT_TRUE(g_operationsWarnings.isEmpty()) << g_operationsWarnings.join(u'\n').toStdString();
    }
}

// A refused post shows the server's own message, or else the error's full description, under the
// failure title, with the error for the toast's copy-log action.
TEST_F(RecordingOperationsTest, SlackRefusalShowsTheServerMessageAndCarriesTheError)
{
    // Two refusals, one whose body has a message meant for the user and one with a bare status,
    // where the toast has to fall back on the error's own text.
    struct Case
    {
        const char *name;
        HttpReply reply;
        // Empty stands for a reply without a message; the toast's message must then equal the
        // error it carries.
        QString shown;
    };
    const QList<Case> cases{
            {"server message", HttpReply::json(400, errorBody(1002, "invalid_request", "Channel is archived")),
             QStringLiteral("Channel is archived")},
            {"bare status", HttpReply::empty(503), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The handler holds its own copy of the reply, so it does not depend on the table entry.
        server.setFallback([reply = c.reply](const HttpRequest &) { return reply; });
        toasts->toasts.clear();
        auto model = modelWithNotes();
        std::optional<bool> outcome;
        model->shareToSlack(QStringLiteral("r1"),
                            Authorized::SlackShareTarget::channel({QStringLiteral("c1"), QStringLiteral("general")}),
                            [&](bool ok) { outcome = ok; });
        ASSERT_TRUE(recordingsWaitUntil([&] { return outcome.has_value(); }));
        EXPECT_FALSE(*outcome);
        ASSERT_EQ(toasts->toasts.size(), 1);
        const RecordedToast shown = toasts->toasts.first();
        EXPECT_EQ(shown.style, Recordings::ToastStyle::failure);
        EXPECT_EQ(shown.title, QStringLiteral("Could not post to Slack"));
        ASSERT_TRUE(shown.error.has_value()) << "the failure toast can copy the error's log";
        // For the 400 this compares with "Channel is archived". For the 503 the expected text is
        // the toast's own error, which the assertion above has shown to be present.
        EXPECT_EQ(shown.message, c.shown.isEmpty() ? shown.error : std::optional<QString>(c.shown));
    }
}

TEST_F(RecordingOperationsTest, SlackRecipientsComeAsTheBackendAnswered)
{
    struct Case
    {
        const char *name;
        HttpReply reply;
        std::optional<QStringList> names; // nothing: a failure
    };
    // The malformed case is answered with status 200, but its recipient has a number as id and no
    // name. It must end as a failure, so the status alone does not make a lookup succeed.
    const QList<Case> cases{
            {"recipients",
             HttpReply::json(200, R"({"data":{"recipients":[{"id":"u1","name":"Ann"},{"id":"u2","name":"Bo"}]}})"),
             QStringList{QStringLiteral("Ann"), QStringLiteral("Bo")}},
            {"error body", HttpReply::json(400, errorBody(1002, "invalid_request", "Refused")), std::nullopt},
            {"malformed body", HttpReply::json(200, R"({"data":{"recipients":[{"id":1}]}})"), std::nullopt},
            {"dropped connection", HttpReply::closeWithoutAnswer(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.setFallback([reply = c.reply](const HttpRequest &) { return reply; });
        toasts->toasts.clear();
        // No recording is put into this model: the lookup goes by the id it is given.
        auto model = makeModel();
        std::optional<Result<Authorized::SlackRecipientsResponse>> answer;
        // The outer optional tells whether the completion has run; the result inside it tells
        // whether the lookup succeeded.
        model->fetchSlackRecipients(QStringLiteral("r1"), [&](auto result) { answer = std::move(result); });
        ASSERT_TRUE(recordingsWaitUntil([&] { return answer.has_value(); }));
        // Checked for every case, the dropped connection included, so the request has to reach the
        // server even when no answer comes back.
        EXPECT_EQ(server.requests().last().path,
                  QStringLiteral("/api/account/connectors/slack/recordings/r1/recipients"));
        // Has to stop the test on a mismatch, since the recipients are read from the answer
        // whenever names are expected.
        ASSERT_EQ(answer->has_value(), c.names.has_value());
        if (c.names) {
            QStringList names;
            for (const auto &recipient : (*answer)->recipients)
                names.append(recipient.name);
            EXPECT_EQ(names, *c.names);
        }
        EXPECT_TRUE(toasts->toasts.isEmpty()) << "the lookup shows no toast";
    }
}

// Creating, editing and deleting a note report their backend calls, answered or refused, when the
// remote list tracks them; a list that names none of them reports nothing.
TEST_F(RecordingOperationsTest, NoteCallsAreReportedWhenTheRemoteListTracksThem)
{
    LoopbackAnalytics analytics;
    // Runs on every way out, a failed assertion included. It is declared before the provider and
    // its scope, so it runs after both are gone, and the settings are reset when the fake is no
    // longer in place.
    const auto restore = qScopeGuard([] { ClientSettings::Testing::reset(); });
    FakeFeatureFlagProvider provider;
    ScopedFeatureFlagProvider scopedProvider(provider);
    // Installs a request configuration whose tracking list is the given text. The text is pasted
    // into the JSON as it stands, so it must be a valid array; text that does not parse would give
    // an empty object and no configuration at all.
    const auto trackList = [&provider](const char *list) {
        ClientSettings::Testing::reset();
        provider.setPayload(rawValue(ClientSettings::Setting::app_api_requests_configs),
                            QJsonDocument::fromJson(QByteArray(R"({"any": {
                "retry": {"max_retries": 0, "retry_delay": 1, "max_recording_creation_retries": 5,
                          "recording_creation_retry_delay": 2, "max_chunk_upload_retries": 5,
                          "chunk_upload_retry_delay": 2},
                "timeout": {"request": 60, "resource": 150},
                "tracking_list": )") + list + "}}")
                                    .object());
    };
    using Start = std::function<void(Recordings::Model &, std::function<void(bool)>)>;
    // Each name does double duty: it must match the entry in the tracked list, and it is the part
    // after "api_called:" in the expected report.
    const QList<std::pair<QString, Start>> operations{
            {QStringLiteral("create_note"),
             [](Recordings::Model &m, auto done) {
                 m.createNote(QStringLiteral("r1"), QStringLiteral("new"), [done](auto result) { done(bool(result)); });
             }},
            {QStringLiteral("update_note"),
             [](Recordings::Model &m, auto done) {
                 m.updateNote(QStringLiteral("r1"), QStringLiteral("n1"), QStringLiteral("edited"),
                              [done](auto result) { done(bool(result)); });
             }},
            {QStringLiteral("delete_note"),
             [](Recordings::Model &m, auto done) {
                 m.deleteNote(QStringLiteral("r1"), QStringLiteral("n1"), [done](auto result) { done(bool(result)); });
             }},
    };
    // Two lists, two answers and three operations make twelve runs. The second list is not empty
    // but names a call that none of these operations makes.
    for (const bool tracked : {true, false}) {
        trackList(tracked ? R"(["create_note", "update_note", "delete_note"])" : R"(["signin"])");
        for (const Answer answer : {Answer::success, Answer::errorBody}) {
            for (const auto &[method, start] : operations) {
                SCOPED_TRACE(method.toStdString() + (answer == Answer::success ? " answered" : " refused")
                             + (tracked ? ", tracked" : ", not tracked"));
                answerWith(answer);
                auto model = modelWithNotes();
                // Cleared once the model is set up, so whatever that reported does not count.
                analytics.clear();
                std::optional<bool> outcome;
                start(*model, [&](bool ok) { outcome = ok; });
                ASSERT_TRUE(recordingsWaitUntil([&] { return outcome.has_value(); }));
                EXPECT_EQ(*outcome, answer == Answer::success);
                recordingsDrainEvents();
                // The whole report is compared, so nothing besides the call may appear. A tracked
                // update gives exactly "api_called:update_note", answered or refused; an untracked
                // one gives an empty list.
                const QStringList expected
                        = tracked ? QStringList{QStringLiteral("api_called:") + method} : QStringList{};
                EXPECT_EQ(analytics.infos(), expected);
            }
        }
    }
}

// What each operation reports, as the analytics service receives it from the release tracker:
// the user's action, its outcome and the backend call when the tracked list names it.
TEST_F(RecordingOperationsTest, OperationsReportTheirActionsOutcomesAndBackendCalls)
{
    // No tracked list is installed in this test, so the "api_called:" entries expected below rest
    // on the configuration that applies by default.
    LoopbackAnalytics analytics;
    using Start = std::function<void(Recordings::Model &, std::function<void(bool)>)>;
    const Start reanalyse = [](Recordings::Model &m, auto done) {
        m.reanalyseRecording(QStringLiteral("r1"), {}, {}, {}, {}, {}, done);
    };
    const Start merge = [](Recordings::Model &m, auto done) {
        m.mergeRecordings({QStringLiteral("r1"), QStringLiteral("r2")}, false,
                          [done](auto result) { done(bool(result)); });
    };
    const Start slack = [](Recordings::Model &m, auto done) {
        m.shareToSlack(QStringLiteral("r1"),
                       Authorized::SlackShareTarget::channel({QStringLiteral("c1"), QStringLiteral("general")}), done);
    };
    // The reason passed here is what the "delete" case expects back as the action's metadata.
    const Start remove = [](Recordings::Model &m, auto done) {
        m.removeRecording(QStringLiteral("r1"), false, Recordings::Model::RemovalReason::short_discard, done);
    };
    struct Case
    {
        const char *name;
        Answer answer;
        Start start;
        // In the order in which the events arrive: a reanalysis reports the action before the
        // call, a Slack post the call before the action.
        QStringList reported;
        // One property of the user's action (its first event) that tells it apart.
        const char *key;
        QString value;
    };
    // A refusal still counts as a call, since the backend answered, whereas the dropped connection
    // leaves just the action. The merge cases expect an outcome event and no call. Their metadata
    // "count_2" is for the two ids passed in.
    const QList<Case> cases{
            {"reanalyse",
             Answer::success,
             reanalyse,
             {QStringLiteral("Reanalyse Recording"), QStringLiteral("api_called:reanalyse_recording")},
             "feature",
             QStringLiteral("recording_reanalyse")},
            {"reanalyse refused",
             Answer::errorBody,
             reanalyse,
             {QStringLiteral("Reanalyse Recording"), QStringLiteral("api_called:reanalyse_recording")},
             "recording_id",
             QStringLiteral("r1")},
            {"reanalyse offline",
             Answer::dropped,
             reanalyse,
             {QStringLiteral("Reanalyse Recording")},
             "action",
             QStringLiteral("submit")},
            {"merge",
             Answer::success,
             merge,
             {QStringLiteral("Merge Recordings"), QStringLiteral("Merge Recordings Success")},
             "metadata",
             QStringLiteral("count_2")},
            {"merge refused",
             Answer::errorBody,
             merge,
             {QStringLiteral("Merge Recordings"), QStringLiteral("Merge Recordings Failed")},
             "recording_id",
             QStringLiteral("r1")},
            {"slack",
             Answer::success,
             slack,
             {QStringLiteral("api_called:export_recording"), QStringLiteral("Post To Slack")},
             "provider",
             QStringLiteral("slack")},
            {"slack refused",
             Answer::errorBody,
             slack,
             {QStringLiteral("api_called:export_recording"), QStringLiteral("Post To Slack")},
             "error_name",
             QStringLiteral("invalid_request")},
            {"delete",
             Answer::success,
             remove,
             {QStringLiteral("Delete Recording"), QStringLiteral("api_called:delete_recording")},
             "metadata",
             QStringLiteral("short_discard")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answerWith(c.answer);
        auto model = modelWithNotes();
        analytics.clear();
        std::optional<bool> outcome;
        c.start(*model, [&](bool ok) { outcome = ok; });
        ASSERT_TRUE(recordingsWaitUntil([&] { return outcome.has_value(); }));
        recordingsDrainEvents();
        EXPECT_EQ(analytics.infos(), c.reported);
        // Finds the user's action in either order. For a Slack post the first entry is
        // "api_called:export_recording", so the last one, "Post To Slack", is taken; for a
        // reanalysis the first entry already is the action. This holds as long as a case lists at
        // most two events.
        const QString action
                = c.reported.first().startsWith(QLatin1String("api_called:")) ? c.reported.last() : c.reported.first();
        const QList<LoopbackAnalytics::Event> first = analytics.withInfo(action);
        // A size of 1 also needs the lookup to match the whole text, because a successful merge
        // reports both "Merge Recordings" and "Merge Recordings Success".
        ASSERT_EQ(first.size(), 1);
        EXPECT_EQ(first.first().name, QStringLiteral("app_recording"));
        EXPECT_EQ(first.first().properties.value(QLatin1String(c.key)).toString(), c.value);
    }
    // The table looks at the properties of the action alone, so one more merge is run to look at
    // those of its outcome.
    answerWith(Answer::success);
    auto model = modelWithNotes();
    analytics.clear();
    std::optional<bool> merged;
    merge(*model, [&](bool ok) { merged = ok; });
    ASSERT_TRUE(recordingsWaitUntil([&] { return merged.has_value(); }));
    // Events are not drained first here, so the outcome has to be reported by the time the wait
    // for the completion ends.
    const QList<LoopbackAnalytics::Event> ended = analytics.withInfo(QStringLiteral("Merge Recordings Success"));
    ASSERT_EQ(ended.size(), 1);
    // The id comes from the backend's answer. The action event names a source instead, as the
    // "merge refused" case shows with "r1".
    EXPECT_EQ(ended.first().properties.value(QStringLiteral("recording_id")).toString(), QStringLiteral("merged"))
            << "the outcome names the new recording";
}

// A refused merge is logged under its own line with the backend's error beneath it, and is kept
// off the error-report service: the toast already tells the user.
TEST_F(RecordingOperationsTest, ARefusedMergeIsLoggedWithTheBackendsErrorBeneathIt)
{
    answerWith(Answer::errorBody);
    auto model = modelWithNotes();
    // Made after the model, so the log entries looked through come from the merge.
    LogCapture log;
    std::optional<bool> merged;
    model->mergeRecordings({QStringLiteral("r1"), QStringLiteral("r2")}, false,
                           [&](Result<QString> result) { merged = bool(result); });
    ASSERT_TRUE(recordingsWaitUntil([&] { return merged.has_value(); }));
    EXPECT_FALSE(*merged);
    // Without this flag the test would pass when no entry matches, because the checks in the loop
    // would not run at all.
    bool found = false;
    for (const FakeSystemLog::Entry &entry : log.entries()) {
        if (!entry.text.startsWith(QLatin1String("Error to merge recordings")))
            continue;
        found = true;
        // The first line has to be the bare title, so the details must begin after a line break
        // and not follow on the same line.
        EXPECT_EQ(entry.text.section(u'\n', 0, 0), QStringLiteral("Error to merge recordings"));
        // The search is case-sensitive: the backend sent "invalid_request", and the log has to
        // show it with a capital letter.
        EXPECT_TRUE(entry.text.contains(QLatin1String("Underlying"))
                    && entry.text.contains(QLatin1String("Invalid_request")))
                << "the backend's error goes beneath the line, saw " << entry.text.toStdString();
    }
    EXPECT_TRUE(found) << "no merge failure line among: " << log.texts().join(u'|').toStdString();
}

// A summary reanalysis drops the cached copy of the notes it replaces, hands the backend's answer
// to the progress follow-ups, and after a dropped connection keeps the recording reanalysing and
// followed, since the backend may have taken the request; a refusal puts everything back.
TEST_F(RecordingOperationsTest, SummaryReanalysisDropsTheCacheAndKeepsFollowingWhenTheAnswerIsLost)
{
    // The three flags are separate because a lost answer splits them: the recording stays shown
    // and followed, yet there is no answer to hand over.
    struct Case
    {
        const char *name;
        Answer answer;
        bool reanalysingShown;
        bool followed;
        bool handedToFollowUps;
    };
    // An accepted request ends with no reanalysis shown, since the scripted recording replaces the
    // local progress and has none in flight.
    const QList<Case> cases{
            {"accepted", Answer::success, false, true, true},
            {"refused", Answer::errorBody, false, false, false},
            {"connection dropped", Answer::dropped, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answerWith(c.answer);
        // A new user id for each case gives the store a place of its own, so a copy left by an
        // earlier case cannot be found.
        std::shared_ptr<DataStoreService> store
                = makeDataStoreService(QStringLiteral("user-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        auto followUps = std::make_shared<RecordingsFollowUpLog>();
        auto model = makeModel(store, followUps);
        const Authorized::MurvaneRecording recording = makeServerRecording(QStringLiteral("r1"), operationsBase);
        model->upsertRecording(recording);
        runTask(store->saveRecordingDetail(recording));
        // Proves that the copy was there to begin with; otherwise its absence at the end would say
        // nothing about the removal.
        ASSERT_TRUE(runTask(store->loadRecordingDetail(QStringLiteral("r1"))).has_value());
        const auto before = model->recordingList()->item(QStringLiteral("r1"))->progress();

        std::optional<bool> outcome;
        model->reanalyseRecording(QStringLiteral("r1"), {}, {}, {}, {}, {}, [&](bool ok) { outcome = ok; });
        ASSERT_TRUE(recordingsWaitUntil([&] { return outcome.has_value(); }));
        recordingsDrainEvents();

        // The cache writes one after the other: once a later write is in, the removal is too.
        runTask(store->saveRecordingDetail(makeServerRecording(QStringLiteral("later"), operationsBase)));
        // Expected in all three cases: even a refusal, which restores the progress in the model,
        // does not bring the cached copy back.
        EXPECT_FALSE(runTask(store->loadRecordingDetail(QStringLiteral("r1"))).has_value()) << "the cached notes went";
        const auto after = model->recordingList()->item(QStringLiteral("r1"))->progress();
        // The reanalysis stage is optional, so its presence is tested before its status is read.
        const bool reanalysing = after.summary.reanalysis
                && after.summary.reanalysis->status == Authorized::MurvaneRecording::StageStatus::inFlight;
        EXPECT_EQ(reanalysing, c.reanalysingShown);
        // Equality is asked of the refusal alone, as the other two answers do not promise the old
        // progress: one brings the backend's and the other leaves the reanalysis running.
        if (c.answer == Answer::errorBody) {
            EXPECT_EQ(after, before) << "the old summary is back";
        }
        EXPECT_EQ(model->recentlyUploadedRecordings().contains(QStringLiteral("r1")), c.followed);
        // The set is not a copy of what is shown. After a dropped connection the progress is in
        // flight but the id is not in the set; after an acceptance it is the other way round.
        EXPECT_EQ(model->ids(Recordings::Model::IdSet::reanalysingSummaryIds).contains(QStringLiteral("r1")),
                  c.answer == Answer::success)
                << "the follow-ups end an accepted reanalysis";
        EXPECT_EQ(followUps->events.contains(QStringLiteral("progress:r1")), c.handedToFollowUps)
                << followUps->events.join(u' ').toStdString();
    }
}

// A transcript reanalysis sends only what the user chose, reports it, hands an accepted request to
// the progress follow-ups with a toast, and on any refusal puts the old progress back; the known
// refusals have their own toast and the quiet server codes none.
TEST_F(RecordingOperationsTest, TranscriptReanalysisSendsTheChoiceAndRestoresOnRefusal)
{
    LoopbackAnalytics analytics;
    struct Case
    {
        const char *name;
        std::optional<ApiLang> language;
        std::optional<Authorized::ReanalysisReason> reason;
        std::optional<int> speakers;
        std::optional<HttpReply> refusal; // nothing: accepted
        // Holds the choices the user made and no keys for the others, so the automatic case
        // expects an empty object.
        QJsonObject body;
        std::optional<QString> toastTitle; // nothing: no toast
    };
    // Two cases are accepted, once with no choice and once with all three. The two refusals differ
    // in their toast: a reanalysis already in progress has its own title, while a blocked user is
    // told nothing.
    const QList<Case> cases{
            {"automatic", {}, {}, {}, {}, {}, QStringLiteral("The transcript is being made again")},
            {"speaker errors",
             ApiLang::de,
             Authorized::ReanalysisReason::speaker_errors,
             3,
             {},
             {{QStringLiteral("language"), QStringLiteral("de")},
              {QStringLiteral("reason"), QStringLiteral("speaker_errors")},
              {QStringLiteral("expected_speakers"), 3}},
             QStringLiteral("The transcript is being made again")},
            {"already running",
             {},
             {},
             {},
             HttpReply::json(409, errorBody(1002, "reanalysis_in_progress")),
             {},
             QStringLiteral("Already transcribing")},
            {"blocked user", {}, {}, {}, HttpReply::json(403, errorBody(1003, "blocked_user")), {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<HttpRequest> seen;
        // Every request is noted before it is answered, so refused ones can be inspected too.
        server.setFallback([&seen, refusal = c.refusal](const HttpRequest &request) {
            seen.append(request);
            if (refusal)
                return *refusal;
            return HttpReply::json(
                    200, recordingsEnvelope(makeServerRecording(QStringLiteral("r1"), operationsBase, 3).encode()));
        });
        toasts->toasts.clear();
        auto followUps = std::make_shared<RecordingsFollowUpLog>();
        // No data store is passed: this test is about the request, the progress and the
        // follow-ups, not the cache.
        auto model = makeModel(nullptr, followUps);
        model->upsertRecording(makeServerRecording(QStringLiteral("r1"), operationsBase));
        const auto before = model->recordingList()->item(QStringLiteral("r1"))->progress();
        analytics.clear();
        std::optional<bool> outcome;
        model->reanalyseTranscription(QStringLiteral("r1"), c.language, c.reason, c.speakers,
                                      [&](bool ok) { outcome = ok; });
        // Read before any events run, so the backend cannot have answered yet and the reanalysis
        // seen here was set locally. This holds for the refusals too, which makes the later
        // comparison a real rollback.
        const auto during = model->recordingList()->item(QStringLiteral("r1"))->progress();
        EXPECT_TRUE(during.transcript.reanalysis.has_value()) << "the transcript shows as reanalysing at once";
        ASSERT_TRUE(recordingsWaitUntil([&] { return outcome.has_value(); }));
        recordingsDrainEvents();

        // Exactly one request, also after a refusal: the 409 and the 403 are not tried again.
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen.first().method, QByteArray("POST"));
        EXPECT_EQ(seen.first().path, QStringLiteral("/api/recording/r1/transcription/reanalyse"));
        // Compared as parsed objects, so the order of keys does not matter. A request with no body
        // at all would pass for the empty object as well.
        EXPECT_EQ(QJsonDocument::fromJson(seen.first().body).object(), c.body)
                << "sent " << seen.first().body.toStdString();

        // Expected once in every case: the event reports what the user asked for, whatever the
        // backend says to it.
        const QList<LoopbackAnalytics::Event> asked = analytics.withInfo(QStringLiteral("Reanalyse Transcription"));
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked.first().properties.value(QStringLiteral("placement")).toString(), QStringLiteral("recording"));
        EXPECT_EQ(asked.first().properties.value(QStringLiteral("feature")).toString(),
                  QStringLiteral("recording_reanalyse"));
        // An absent property also reads as an empty string, so the cases without a language accept
        // either. The "de" is written out because a single case sets a language; another one would
        // need its own value here.
        EXPECT_EQ(asked.first().properties.value(QStringLiteral("config_language")).toString(),
                  c.language ? QStringLiteral("de") : QString());

        const bool accepted = !c.refusal;
        EXPECT_EQ(*outcome, accepted);
        EXPECT_EQ(followUps->events.contains(QStringLiteral("progress:r1")), accepted)
                << followUps->events.join(u' ').toStdString();
        // The id is still in the set after the completion has reported success, so that completion
        // is not what takes it out.
        EXPECT_EQ(model->ids(Recordings::Model::IdSet::reanalysingTranscriptIds).contains(QStringLiteral("r1")),
                  accepted)
                << "the follow-ups end an accepted reanalysis";
        EXPECT_EQ(model->recentlyUploadedRecordings().contains(QStringLiteral("r1")), accepted);
        if (!accepted) {
            EXPECT_EQ(model->recordingList()->item(QStringLiteral("r1"))->progress(), before) << "progress restored";
        }
        // Comparing the complete list of titles checks the number of toasts too: one where a title
        // is expected, none for the blocked user.
        QStringList titles;
        for (const RecordedToast &toast : toasts->toasts)
            titles.append(toast.title);
        EXPECT_EQ(titles, c.toastTitle ? QStringList{*c.toastTitle} : QStringList()) << titles.join(u'|').toStdString();
        // The titles are checked with an expectation, which lets the test go on, so the list may
        // still be empty here and has to be tested before its first toast is read.
        if (c.toastTitle && !toasts->toasts.isEmpty()) {
            EXPECT_EQ(toasts->toasts.first().style,
                      accepted ? Recordings::ToastStyle::success : Recordings::ToastStyle::failure);
        }
    }
}

// An export names the connected account only when one is picked, keeps the backend's answer in the
// cache, shows the page's link (none for a webhook), and a refusal's toast carries the error for its
// copy-log action; the backend call is measured either way.
TEST_F(RecordingOperationsTest, SummaryExportShowsTheLinkAndKeepsTheRefusal)
{
    LoopbackAnalytics analytics;
    using P = Authorized::MeetingSummaryExportProvider;
    struct Case
    {
        const char *name;
        P provider;
        // Nothing means that no account was picked, and the request must then leave out the
        // "connector" item altogether.
        std::optional<QString> account;
        Answer answer;
        // The message is compared for successes alone. For the refusal the entry leaves it empty,
        // and the check looks for the server's words instead.
        RecordedToast toast;
        std::optional<QUrl> link;
    };
    // Must stay the same address as the one in the answer scripted by answerWith.
    const QUrl page(QStringLiteral("https://notion.example/page"));
    // The webhook case gets the same scripted recording, Notion link included, and still expects
    // no link: which link is shown depends on the provider asked for and not on what the answer
    // happens to carry.
    const QList<Case> cases{
            {"notion with an account",
             P::notion,
             QStringLiteral("acc-1"),
             Answer::success,
             {Recordings::ToastStyle::success, QStringLiteral("Export successful to Notion"), page.toString()},
             page},
            {"webhook",
             P::webhook,
             std::nullopt,
             Answer::success,
             {Recordings::ToastStyle::success, QStringLiteral("Export successful to Webhook"), std::nullopt},
             std::nullopt},
            {"refused",
             P::google_docs,
             std::nullopt,
             Answer::errorBody,
             {Recordings::ToastStyle::failure, QStringLiteral("Failed to export to Google Docs"), std::nullopt},
             std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answerWith(c.answer);
        toasts->toasts.clear();
        analytics.clear();
        std::shared_ptr<DataStoreService> store
                = makeDataStoreService(QStringLiteral("user-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        auto model = makeModel(store);
        model->upsertRecording(makeServerRecording(QStringLiteral("r1"), operationsBase));
        // Two levels are needed: the outer one tells that the completion has run, the inner one
        // whether it brought a link. With a single optional the webhook's empty link would look
        // like no answer, and the wait would run out.
        std::optional<std::optional<QUrl>> outcome;
        model->exportSummary(QStringLiteral("r1"), c.provider, c.account,
                             [&](std::optional<QUrl> link) { outcome = link; });
        ASSERT_TRUE(recordingsWaitUntil([&] { return outcome.has_value(); }));
        recordingsDrainEvents();

        const HttpRequest sent = server.requests().last();
        EXPECT_EQ(sent.method, QByteArray("PATCH"));
        // The provider's raw value is the last part of the path, so this also pins the name the
        // backend knows it by.
        EXPECT_EQ(sent.path, QStringLiteral("/api/recording/r1/") + rawValue(c.provider));
        EXPECT_EQ(sent.query.hasQueryItem(QStringLiteral("connector")), c.account.has_value())
                << sent.query.toString().toStdString();
        if (c.account) {
            EXPECT_EQ(sent.query.queryItemValue(QStringLiteral("connector")), *c.account);
        }
        EXPECT_EQ(*outcome, c.link);
        ASSERT_EQ(toasts->toasts.size(), 1);
        const RecordedToast &shown = toasts->toasts.first();
        EXPECT_EQ(shown.style, c.toast.style);
        EXPECT_EQ(shown.title, c.toast.title);
        // Success and refusal share the checks on style and title, then part: the first must carry
        // no error, the second must.
        if (c.answer == Answer::success) {
            EXPECT_EQ(shown.message, c.toast.message);
            EXPECT_FALSE(shown.error.has_value());
            // Polled instead of read once, because the write to the cache may finish after the
            // completion has been called.
            EXPECT_TRUE(recordingsWaitUntil([&] {
                return runTask(store->loadRecordingDetail(QStringLiteral("r1"))).has_value();
            })) << "the answer is kept in the cache";
        } else {
            ASSERT_TRUE(shown.error.has_value()) << "the failure toast can copy the error's log";
            // "Refused" is the message in the scripted error body, so the toast has to pass on the
            // server's own words.
            EXPECT_TRUE(shown.message && shown.message->contains(QStringLiteral("Refused")));
        }
        // Looks for the call among the events instead of comparing the whole list, so other
        // reports from the export do not matter here.
        EXPECT_TRUE(analytics.infos().contains(QStringLiteral("api_called:export_recording")))
                << analytics.infos().join(u' ').toStdString();
    }
}

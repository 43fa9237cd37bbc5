// The user's transcript and notes corrections against the loopback backend: what each edit shows
// at once, what it sends, and that a speaker edit stays on screen whatever the backend answers.
#include "RecordingsTestSupport.h"

#include "../Support/EventCapturingTool.h"

#include "MurvaneTestSupport/LogCapture.h"

#include <QSignalSpy>

using namespace murvane;
using namespace murvane::test;

namespace {

// A fixed UTC instant, so the recordings built here depend on neither the clock nor the machine's
// time zone.
const QDateTime editsBase(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);

using Block = Authorized::MurvaneAnalysis::Block;

// Builds a transcript block with the same times, 1.0 and 2.0, on every call, so tests tell
// utterances apart by block id and never by position in time.
Block editsUtterance(const QString &id, const QString &speakerId, const QString &text)
{
    Block block;
    block.id = id;
    block.kind = Authorized::MurvaneAnalysis::BlockKind::transcript;
    // The alternative stored here has to agree with the kind set above. editsSpeakerOf decides
    // what is an utterance from this variant and does not look at the kind.
    block.content.value = Authorized::MurvaneAnalysis::Content::Transcript{{speakerId, 1.0, 2.0, text}};
    return block;
}

// Builds a note block that carries text only; the other three note fields stay empty. It serves
// both as a stray block inside a transcript and as an entry of the note list.
Block editsNote(const QString &id, const QString &text)
{
    Block block;
    block.id = id;
    block.kind = Authorized::MurvaneAnalysis::BlockKind::note;
    block.content.value = Authorized::MurvaneAnalysis::Content::Note{{text, std::nullopt, std::nullopt, std::nullopt}};
    return block;
}

// r1 with two speakers, two utterances (both by s1) and a note block sitting among them.
Authorized::MurvaneRecording editsRecording()
{
    Authorized::MurvaneRecording recording = makeServerRecording(QStringLiteral("r1"), editsBase);
    Authorized::MurvaneRecording::Transcript transcript;
    // The first id is longer than eight characters because the log test expects it shortened to
    // "chunk-00". The note in the middle lets tests check that edits and logging pass over blocks
    // that are not utterances.
    transcript.blocks = {editsUtterance(QStringLiteral("chunk-0001-abcdef"), QStringLiteral("s1"), QStringLiteral("hi")),
                         editsNote(QStringLiteral("not-an-utterance"), QStringLiteral("odd")),
                         editsUtterance(QStringLiteral("c2"), QStringLiteral("s1"), QStringLiteral("bye"))};
    using NameSource = Authorized::MurvaneAnalysis::Speaker::NameSource;
    // Both names start as placeholders with an index, which gives the rename tests an unnamed
    // speaker to turn into a named one. No utterance refers to s2, so seeing it on a block means
    // an edit put it there.
    transcript.speakers = QList<Authorized::MurvaneAnalysis::Speaker>{
            {QStringLiteral("s1"), QStringLiteral("Speaker 1"), NameSource::placeholder, 0},
            {QStringLiteral("s2"), QStringLiteral("Speaker 2"), NameSource::placeholder, 1}};
    recording.transcript = transcript;
    return recording;
}

// Reads the assignment back through the model's own list, so it shows what the local copy holds
// and not what the backend answered. The two bracketed texts keep a block of another kind and an
// absent block apart from an utterance without a speaker, which gives an empty string. r1 must be
// in the list with an analysis, since both pointers are followed unchecked.
QString editsSpeakerOf(const Recordings::Model &model, const QString &chunkId)
{
    for (const Block &block : model.recordingList()->item(QStringLiteral("r1"))->analysis()->transcript()) {
        if (block.id != chunkId)
            continue;
        // get_if gives null when the content holds another alternative, so a note ends in the
        // marker text instead of an exception.
        const auto *utterance = std::get_if<Authorized::MurvaneAnalysis::Content::Transcript>(&block.content.value);
        return utterance ? utterance->value.speakerId.value_or(QString()) : QStringLiteral("<not an utterance>");
    }
    return QStringLiteral("<missing>");
}

// A body that is not a JSON object parses to an empty object, so a malformed request shows up as a
// failed comparison in the test.
QJsonObject editsBody(const HttpRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

class SpeakerEditsTest : public RecordingsBackendTest
{
public:
    // The backend answers with the recording as it was: its own old assignment.
    void answerWithUnchangedRecording()
    {
        // The recording is built anew for each request and c2 still belongs to s1 in it. Merging
        // such an answer would visibly undo a speaker change, which is what the tests watch for.
        server.setFallback([](const HttpRequest &) {
            return HttpReply::json(200, recordingsEnvelope(editsRecording().encode()));
        });
    }

    // Expects exactly one request since the last clear. The checks are EXPECT because gtest's
    // ASSERT macros need a function returning void. The reference points into the server's list,
    // so copy it if the list may change.
    const HttpRequest &onlyRequest()
    {
        EXPECT_TRUE(server.waitForRequests(1));
        EXPECT_EQ(server.requests().size(), 1);
        return server.requests().constFirst();
    }

    // An edit first raises an animated toast and later one in another style; the wait ends when
    // the newest toast is no longer animated. Clear the toasts before the edit, or the outcome of
    // an earlier edit ends the wait at once.
    bool waitForToastOutcome()
    {
        return recordingsWaitUntil([&] {
            return !toasts->toasts.isEmpty() && toasts->toasts.constLast().style != Recordings::ToastStyle::animate;
        });
    }
};

TEST_F(SpeakerEditsTest, EachEditSendsOnlyItsFieldsAndShowsTheUpdateToast)
{
    struct Case
    {
        const char *name;
        std::function<void(Recordings::Model &)> edit;
        QJsonObject body;
    };
    // The index 2 given here appears nowhere in the expected body: only the id and the name of a
    // new speaker are sent.
    auto newSpeaker = std::make_shared<MurvaneModelsUI::Speaker>(QStringLiteral("new-speaker-uuid"),
                                                                 QStringLiteral("Dana"), 2);
    // Creating a speaker sends two parts, the speaker and the chunk that moves to it, while the
    // other edits send one. The deleted id b7 matches no block of the recording, so that case also
    // shows that the request does not depend on a local match.
    const QList<Case> cases{
            {"change speaker",
             [](Recordings::Model &model) {
                 model.changeSpeaker(QStringLiteral("r1"), {QStringLiteral("c2"), QStringLiteral("s2")});
             },
             QJsonObject{{QStringLiteral("speakingChunk"),
                          QJsonObject{{QStringLiteral("chunkId"), QStringLiteral("c2")},
                                      {QStringLiteral("speakerId"), QStringLiteral("s2")}}}}},
            {"create speaker",
             [newSpeaker](Recordings::Model &model) {
                 model.createSpeaker(QStringLiteral("r1"), newSpeaker, QStringLiteral("c2"));
             },
             QJsonObject{{QStringLiteral("speaker"),
                          QJsonObject{{QStringLiteral("speakerId"), QStringLiteral("new-speaker-uuid")},
                                      {QStringLiteral("name"), QStringLiteral("Dana")}}},
                         {QStringLiteral("speakingChunk"),
                          QJsonObject{{QStringLiteral("chunkId"), QStringLiteral("c2")},
                                      {QStringLiteral("speakerId"), QStringLiteral("new-speaker-uuid")}}}}},
            {"rename speaker",
             [](Recordings::Model &model) {
                 // The map holds shared pointers, so setting the name below changes the stored
                 // speaker itself. Passing a separate record is covered by the renaming test.
                 auto speaker = model.recordingList()->item(QStringLiteral("r1"))->analysis()->speakers().value(
                         QStringLiteral("s1"));
                 speaker->name = QStringLiteral("Ann");
                 model.renameSpeaker(QStringLiteral("r1"), speaker);
             },
             QJsonObject{{QStringLiteral("speaker"), QJsonObject{{QStringLiteral("speakerId"), QStringLiteral("s1")},
                                                                 {QStringLiteral("name"), QStringLiteral("Ann")}}}}},
            {"delete block",
             [](Recordings::Model &model) { model.deleteBlock(QStringLiteral("r1"), QStringLiteral("b7")); },
             QJsonObject{{QStringLiteral("deleteBlockId"), QStringLiteral("b7")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The server and the toast list outlive one round of the loop, and both onlyRequest and
        // waitForToastOutcome would otherwise count what the previous case left behind.
        server.clearRequests();
        toasts->toasts.clear();
        answerWithUnchangedRecording();
        auto model = makeModel();
        model->upsertRecording(editsRecording());
        c.edit(*model);
        // Nothing has waited on the network yet, so the progress toast must be raised inside the
        // edit call itself.
        ASSERT_FALSE(toasts->toasts.isEmpty());
        EXPECT_EQ(toasts->toasts.constFirst().title, QStringLiteral("Updating recording.."));
        const HttpRequest request = onlyRequest();
        EXPECT_EQ(request.method, QByteArray("PUT"));
        EXPECT_TRUE(request.path.endsWith(QStringLiteral("/recording/r1"))) << request.path.toStdString();
        // Whole objects are compared, so an extra field fails the test just as a missing one does.
        // Key order plays no part.
        EXPECT_EQ(editsBody(request), c.body);
        ASSERT_TRUE(waitForToastOutcome());
        EXPECT_EQ(toasts->toasts.constLast().style, Recordings::ToastStyle::success);
    }
}

TEST_F(SpeakerEditsTest, ASpeakerChangeStaysOnScreenWhateverTheBackendAnswers)
{
    // Both answers could undo the edit, one by carrying the old assignment and the other by
    // refusing it. The toast style is the one result that may differ between the rounds.
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "accepted with the old assignment");
        toasts->toasts.clear();
        if (refused)
            server.setFallback([](const HttpRequest &) {
                return HttpReply::json(400, errorBody(1002, "invalid_request", "No"));
            });
        else
            answerWithUnchangedRecording();
        auto model = makeModel();
        model->upsertRecording(editsRecording());
        // The spy is attached after the upsert so that it counts only the signal caused by the
        // edit.
        QSignalSpy transcriptChanged(model->recordingList()->item(QStringLiteral("r1"))->analysis(),
                                     &MurvaneModelsUI::Analysis::transcriptChanged);
        model->changeSpeaker(QStringLiteral("r1"), {QStringLiteral("c2"), QStringLiteral("s2")});
        // Checked before any waiting: the change and its single signal happen within the call,
        // ahead of the answer.
        EXPECT_EQ(transcriptChanged.size(), 1);
        EXPECT_EQ(editsSpeakerOf(*model, QStringLiteral("c2")), QStringLiteral("s2"));
        ASSERT_TRUE(waitForToastOutcome());
        EXPECT_EQ(toasts->toasts.constLast().style,
                  refused ? Recordings::ToastStyle::failure : Recordings::ToastStyle::success);
        // Work still queued when the toast appears gets its chance to run here, so a late merge of
        // the answer would be caught by the checks that follow.
        recordingsDrainEvents();
        EXPECT_EQ(editsSpeakerOf(*model, QStringLiteral("c2")), QStringLiteral("s2"));
        // The other utterance of s1 stays put: the edit moves one chunk, not everything that
        // speaker said.
        EXPECT_EQ(editsSpeakerOf(*model, QStringLiteral("chunk-0001-abcdef")), QStringLiteral("s1"));
    }
}

// A speaker edit's answer is not merged; what it says is logged beside the local copy: the speakers,
// and who speaks the utterances among the first ten blocks on each side.
TEST_F(SpeakerEditsTest, ASpeakerEditsAnswerIsLoggedBesideTheLocalAssignments)
{
    answerWithUnchangedRecording();
    auto model = makeModel();
    model->upsertRecording(editsRecording());
    LogCapture log;
    model->changeSpeaker(QStringLiteral("r1"), {QStringLiteral("c2"), QStringLiteral("s2")});
    // The outcome toast marks that the answer has been handled, so the log is read only after
    // this.
    ASSERT_TRUE(waitForToastOutcome());
    const QStringList lines = log.texts().filter(QStringLiteral("Speaker op ["));
    ASSERT_EQ(lines.size(), 1) << log.texts().join(u'|').toStdString();
    // The two lists differ only at c2: the answer still says s1 and the local copy already says
    // s2. Ids are cut to eight characters, so chunk-0001-abcdef appears as chunk-00 and c2 stays
    // whole. The note block is left out of both lists.
    EXPECT_EQ(lines.first(),
              QStringLiteral("Speaker op [change_speaker] response v%1: speakers=[s1:Speaker 1, s2:Speaker 2] "
                             "apiTranscript=[chunk-00\u2192s1, c2\u2192s1] "
                             "localTranscript=[chunk-00\u2192s1, c2\u2192s2]")
                      .arg(editsRecording().version));
}

// A refused update is reported as its own error grouped by the edit's source, with the backend's
// error under it.
TEST_F(SpeakerEditsTest, ARefusedUpdateIsReportedUnderItsSource)
{
    // Error reports go to a server of their own, apart from the one that receives the edits, and
    // it has to be in place before the edit fails.
    LoopbackErrorReports reports;
    server.setFallback(
            [](const HttpRequest &) { return HttpReply::json(400, errorBody(1002, "invalid_request", "No")); });
    auto model = makeModel();
    model->upsertRecording(editsRecording());
    model->changeSpeaker(QStringLiteral("r1"), {QStringLiteral("c2"), QStringLiteral("s2")});
    // Goes through all reports received so far on each call and picks one by the start of its
    // message, so unrelated reports do not disturb the test. An empty object means it has not
    // arrived yet, which lets the wait below poll it.
    const auto report = [&reports]() -> QJsonObject {
        for (const HttpRequest &request : reports.server.requests()) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            if (body[QStringLiteral("message")].toObject()[QStringLiteral("formatted")].toString().startsWith(
                        QStringLiteral("Error updating recording folder")))
                return body;
        }
        return {};
    };
    ASSERT_TRUE(recordingsWaitUntil([&] { return !report().isEmpty(); })) << "no report of the refused update";
    const QJsonObject sent = report();
    // The last part is the edit's source, the same change_speaker that the log line shows in
    // brackets. It keeps refusals of different edits in separate groups.
    EXPECT_EQ(sent[QStringLiteral("fingerprint")].toArray(),
              (QJsonArray{QStringLiteral("app"), QStringLiteral("recordings"), QStringLiteral("update"),
                          QStringLiteral("change_speaker")}));
    // The whole report is searched as text, so the test does not fix where in it the backend's
    // error sits.
    EXPECT_TRUE(QJsonDocument(sent).toJson().contains("invalid_request")) << "the backend's error goes with it";
}

TEST_F(SpeakerEditsTest, ChunksThatAreNotUtterancesAndRecordingsWithoutAnalysisChangeNothingButStillSend)
{
    answerWithUnchangedRecording();
    auto model = makeModel();
    model->upsertRecording(editsRecording());
    QSignalSpy transcriptChanged(model->recordingList()->item(QStringLiteral("r1"))->analysis(),
                                 &MurvaneModelsUI::Analysis::transcriptChanged);
    // One id belongs to a note and the next to no block at all. Neither may touch the transcript
    // or raise its signal, yet each edit still sends its request.
    model->changeSpeaker(QStringLiteral("r1"), {QStringLiteral("not-an-utterance"), QStringLiteral("s2")});
    model->changeSpeaker(QStringLiteral("r1"), {QStringLiteral("no-such-chunk"), QStringLiteral("s2")});
    EXPECT_EQ(transcriptChanged.size(), 0);
    EXPECT_EQ(editsSpeakerOf(*model, QStringLiteral("not-an-utterance")), QStringLiteral("<not an utterance>"));
    // A recording the list does not hold: only the request.
    model->changeSpeaker(QStringLiteral("elsewhere"), {QStringLiteral("c9"), QStringLiteral("s2")});
    // Three edits, three requests. The path check at index 2 relies on them arriving in the order
    // of the calls.
    ASSERT_TRUE(server.waitForRequests(3));
    EXPECT_TRUE(server.requests().at(2).path.endsWith(QStringLiteral("/recording/elsewhere")));
}

TEST_F(SpeakerEditsTest, CreatingASpeakerWithAKnownIdReplacesTheEntryAndMovesTheUtterance)
{
    answerWithUnchangedRecording();
    auto model = makeModel();
    model->upsertRecording(editsRecording());
    MurvaneModelsUI::Analysis *analysis = model->recordingList()->item(QStringLiteral("r1"))->analysis();
    auto replacement = std::make_shared<MurvaneModelsUI::Speaker>(QStringLiteral("s2"), QStringLiteral("Bo"), 2);
    model->createSpeaker(QStringLiteral("r1"), replacement, QStringLiteral("chunk-0001-abcdef"));
    // Pointers are compared: the object passed in becomes the entry itself. With the size still 2,
    // this shows that s2 was replaced and not added a second time.
    EXPECT_EQ(analysis->speakers().value(QStringLiteral("s2")), replacement);
    EXPECT_EQ(analysis->speakers().size(), 2);
    EXPECT_EQ(editsSpeakerOf(*model, QStringLiteral("chunk-0001-abcdef")), QStringLiteral("s2"));
    ASSERT_TRUE(server.waitForRequests(1));
}

TEST_F(SpeakerEditsTest, RenamingMarksTheHandedInSpeakerNamedBeforeTheRequestAndAddsUnknownSpeakers)
{
    answerWithUnchangedRecording();
    auto model = makeModel();
    model->upsertRecording(editsRecording());
    MurvaneModelsUI::Analysis *analysis = model->recordingList()->item(QStringLiteral("r1"))->analysis();
    QSignalSpy speakersChanged(analysis, &MurvaneModelsUI::Analysis::speakersChanged);

    // A separate record of a known speaker: the stored entry takes its name.
    auto copy = std::make_shared<MurvaneModelsUI::Speaker>(Authorized::MurvaneAnalysis::Speaker{
            QStringLiteral("s1"), QStringLiteral("Speaker 1"),
            Authorized::MurvaneAnalysis::Speaker::NameSource::placeholder, 0}, 0);
    // Guards the checks below: the record has to start out unnamed for the later change to mean
    // anything.
    ASSERT_TRUE(copy->isUnnamed());
    copy->name = QStringLiteral("Ann");
    model->renameSpeaker(QStringLiteral("r1"), copy);
    // renameSpeaker changes the record it is given, clearing the placeholder index as well, so a
    // caller holding that record sees the speaker as named.
    EXPECT_FALSE(copy->isUnnamed());
    EXPECT_FALSE(copy->placeholderIndex.has_value());
    const auto stored = analysis->speakers().value(QStringLiteral("s1"));
    // The passed record is not adopted for a known id. The existing entry keeps its identity and
    // takes over the name, so others holding that pointer see the new name too.
    EXPECT_NE(stored, copy);
    EXPECT_EQ(stored->name, QStringLiteral("Ann"));
    EXPECT_FALSE(stored->isUnnamed());
    EXPECT_EQ(speakersChanged.size(), 1);

    // A speaker the analysis does not know is added; also when the recording is not in the list,
    // the record is marked named and the request goes out.
    auto stranger = std::make_shared<MurvaneModelsUI::Speaker>(QStringLiteral("s9"), QStringLiteral("Cy"), 9);
    model->renameSpeaker(QStringLiteral("r1"), stranger);
    // For an unknown id the passed object itself is stored, unlike the known speaker above, and
    // this raises a second signal.
    EXPECT_EQ(analysis->speakers().value(QStringLiteral("s9")), stranger);
    EXPECT_EQ(speakersChanged.size(), 2);
    auto elsewhere = std::make_shared<MurvaneModelsUI::Speaker>(Authorized::MurvaneAnalysis::Speaker{
            QStringLiteral("x"), QStringLiteral("Speaker 3"),
            Authorized::MurvaneAnalysis::Speaker::NameSource::placeholder, 2}, 2);
    model->renameSpeaker(QStringLiteral("missing"), elsewhere);
    EXPECT_FALSE(elsewhere->isUnnamed());
    // One request for each of the three renames, including the one for a recording the list does
    // not hold.
    ASSERT_TRUE(server.waitForRequests(3));
}

TEST_F(SpeakerEditsTest, DismissingTheInviteeSuggestionIsTracked)
{
    auto tool = std::make_shared<EventCapturingTool>();
    // The tracker is shared by the whole process, so the capturing one is installed before the
    // model is created and used.
    AnalyticsTracker::setShared(std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{tool}, true));
    auto model = makeModel();
    model->dismissSpeakerInviteeGuess(QStringLiteral("r1"));
    // Reset before the first assertion, because a failing ASSERT leaves the test at once and would
    // keep this tracker in place for later tests.
    AnalyticsTracker::setShared(nullptr);
    const auto events = tool->snapshot();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.at(0).first, QStringLiteral("app_recording"));
    const QVariantMap &properties = events.at(0).second;
    EXPECT_EQ(properties.value(QStringLiteral("meta.info")), QStringLiteral("Speaker Invite Guess Dismissed"));
    EXPECT_EQ(properties.value(QStringLiteral("meta.introduced_in")), QStringLiteral("3.5.1"));
    EXPECT_EQ(properties.value(QStringLiteral("feature")), QStringLiteral("transcript_speaker_invitee"));
    EXPECT_EQ(properties.value(QStringLiteral("screen")), QStringLiteral("recording"));
    EXPECT_EQ(properties.value(QStringLiteral("placement")), QStringLiteral("recording"));
    EXPECT_EQ(properties.value(QStringLiteral("action")), QStringLiteral("dismiss"));
    EXPECT_EQ(properties.value(QStringLiteral("recording_id")), QStringLiteral("r1"));
}

TEST_F(SpeakerEditsTest, NoteListOperationsTakeTheFirstMatchAndNotifyOnlyOnAChange)
{
    // The list is built directly, without model or server. Two notes share the id dup and differ
    // in text, b and c, so the text shows which of them an operation touched.
    MurvaneModelsUI::Analysis analysis(QStringLiteral("r1"), 1, std::nullopt, std::nullopt,
                                       Authorized::MurvaneRecording::Notes{
                                               {editsNote(QStringLiteral("n1"), QStringLiteral("a")),
                                                editsNote(QStringLiteral("dup"), QStringLiteral("b")),
                                                editsNote(QStringLiteral("dup"), QStringLiteral("c"))}});
    QSignalSpy notesChanged(&analysis, &MurvaneModelsUI::Analysis::notesChanged);
    const auto ids = [&] {
        QStringList list;
        for (const Block &note : analysis.notes())
            list.append(note.id);
        return list;
    };

    // Replacing an unknown id does not append, in contrast to upsertNote below, and a miss raises
    // no signal.
    analysis.replaceNote(QStringLiteral("nobody"), editsNote(QStringLiteral("x"), QStringLiteral("x")));
    EXPECT_EQ(notesChanged.size(), 0);
    EXPECT_FALSE(analysis.removeNote(QStringLiteral("nobody")).has_value());
    EXPECT_EQ(notesChanged.size(), 0);

    // No note is called temp, so the block is appended under its own id, server. The next call
    // finds that id and swaps the block in place, leaving server2 in the same last position.
    analysis.upsertNote(QStringLiteral("temp"), editsNote(QStringLiteral("server"), QStringLiteral("s")));
    EXPECT_EQ(ids(), (QStringList{"n1", "dup", "dup", "server"}));
    analysis.upsertNote(QStringLiteral("server"), editsNote(QStringLiteral("server2"), QStringLiteral("t")));
    EXPECT_EQ(ids(), (QStringList{"n1", "dup", "dup", "server2"}));
    // Only the first dup becomes B. The removal that follows returns B, so both operations picked
    // the same first match, and the later dup remains in the list.
    analysis.replaceNote(QStringLiteral("dup"), editsNote(QStringLiteral("dup"), QStringLiteral("B")));
    const std::optional<Block> removed = analysis.removeNote(QStringLiteral("dup"));
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(std::get<Authorized::MurvaneAnalysis::Content::Note>(removed->content.value).value.text,
              QStringLiteral("B"));
    EXPECT_EQ(ids(), (QStringList{"n1", "dup", "server2"}));
    // Two upserts, one replacement and one removal make four; the two misses at the start add
    // nothing.
    EXPECT_EQ(notesChanged.size(), 4);
}

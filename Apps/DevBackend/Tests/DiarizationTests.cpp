// A diarization the application uploads after a recording: the transcript's blocks and words go to
// the speakers of its turns, whether the transcript was done before the upload or after it.
#include "DevBackendTestSupport.h"

#include <QFile>

using namespace murvane;
using namespace murvane::test;
using namespace murvane::Authorized;

namespace {

// Two people at one microphone: every segment comes from the microphone channel.
OndeviceTranscript::Segment micSegment(const QString &id, const QString &text, double start, double end,
                                       std::optional<QString> words = std::nullopt)
{
    // The times are seconds on the recording's clock. When `words` is given, it holds one
    // "start-end word" entry per word, joined by '|'.
    OndeviceTranscript::Segment segment;
    segment.id = id;
    segment.text = text;
    segment.channel = AudioChannel::microphone;
    segment.startTime = start;
    segment.endTime = end;
    segment.words = std::move(words);
    return segment;
}

// The turns the application found, on the transcript's clock.
SubmitDiarizationRequest twoVoices()
{
    SubmitDiarizationRequest request;
    // The ids tie each turn below to its name, and the names come back as the prefix that
    // blocksOf() shows.
    request.speakers = {{QStringLiteral("speaker_0"), QStringLiteral("Speaker 0")},
                        {QStringLiteral("speaker_1"), QStringLiteral("Speaker 1")}};
    // Every word and segment that uploadTwoVoices() sends lies inside one of these turns: "Ann."
    // at 3.00-3.40 in 1.9-3.6, "Hello" at 4.00-4.30 in 3.8-6.0. Keep the turns in this order,
    // because a test below moves the edges of the first two by index.
    request.segments = {{QStringLiteral("speaker_0"), 1.9, 3.6},
                        {QStringLiteral("speaker_1"), 3.8, 6.0},
                        {QStringLiteral("speaker_0"), 6.8, 8.2},
                        {QStringLiteral("speaker_1"), 10.8, 13.0}};
    return request;
}

// The tests call these helpers in one order: uploadTwoVoices() makes the recording,
// readUntilDone() reads it until it is processed, and blocksOf() flattens its transcript into
// lines that can be compared at once. A diarization may be submitted before or after the reading.
class DevBackendDiarization : public DevBackendTest
{
protected:
    // A recording of two voices uploaded in two chunks and its full audio: in processing after this.
    QString uploadTwoVoices()
    {
        // An ASSERT macro cannot be used in a function that returns a value, so a failed step
        // returns an empty id instead. Callers must check the id before they use it.
        auto created = value(client->createRecording(CreateRecordingReq()), "create");
        if (!created || !created->uploadMediaLink)
            return {};
        const QUrl media(*created->uploadMediaLink);
        const auto chunk = [&](int index, bool last, QList<OndeviceTranscript::Segment> segments) {
            UploadRecordingReq body;
            body.index = index;
            body.isLast = last;
            // The duration is the total so far, not the chunk's own: chunk 0 sends 10 and chunk 1
            // sends 20, while chunkDuration stays 10 for both.
            body.duration = 10.0 * (index + 1);
            body.chunkDuration = 10;
            OndeviceTranscript transcript;
            transcript.segments = std::move(segments);
            body.ondeviceTranscript = transcript;
            return value(*client->uploadRecording(body, QByteArray("mic audio"), std::nullopt, std::nullopt, media), "chunk")
                    .has_value();
        };
        // The engine cut one utterance across the change of voice; it timed its words.
        const bool sent = chunk(0, false,
                                {micSegment(QStringLiteral("a"), QStringLiteral("Good morning, I am Ann. Hello Ann, I am Bo."), 2.0,
                                            5.3,
                                            QStringLiteral("2.00-2.30 Good|2.30-2.70 morning,|2.80-2.90 I|2.90-3.00 am|3.00-3.40 Ann.|"
                                                           "4.00-4.30 Hello|4.30-4.60 Ann,|4.70-4.80 I|4.80-4.90 am|4.90-5.30 Bo.")),
                                 micSegment(QStringLiteral("b"), QStringLiteral("Shall we start?"), 7.0, 8.0)})
                && chunk(1, true, {micSegment(QStringLiteral("c"), QStringLiteral("Yes, let us."), 11.0, 12.5)});
        // Segment "a" alone carries word times, because it alone has to be cut: Ann's last word
        // ends at 3.40 and Bo's first starts at 4.00. Segments "b" and "c" each lie within a
        // single turn, so their own start and end are enough.
        if (!sent)
            return {};
        const QString file = dir.filePath(QStringLiteral("full.m4a"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray(4096, 'a')) != 4096)
            return {};
        // QFile buffers its writes, and the upload below is given the path, not this object.
        // Without the close it could read a file that is still short.
        out.close();
        // The 14 seconds are stated here and not measured, since the file is 4096 filler bytes.
        // They reach past the last segment, which ends at 12.5.
        if (!value(*client->uploadMedia(media, file, 14, QStringLiteral("audio/m4a")), "media"))
            return {};
        return created->id;
    }

    std::optional<MurvaneRecording> readUntilDone(const QString &id)
    {
        // Reads at most six times and does not wait in between. A failed read does not end the
        // loop. The result can therefore be empty or still in processing, and callers check for
        // both before they use it.
        std::optional<MurvaneRecording> read;
        for (int i = 0; i < 6 && !(read && read->progress.isCompleted()); ++i)
            read = value(client->getRecording(id, GetRecordingSource::sync), "read");
        return read;
    }

    // Each block as "speaker name: text @start".
    static QStringList blocksOf(const MurvaneRecording &recording)
    {
        QStringList shown;
        if (!recording.transcript)
            return shown;
        // Blocks carry a speaker's id and not the name, so the names are collected first. A block
        // whose speaker is missing from the list shows as "(unnamed)", which fails the comparison
        // instead of hiding the gap.
        QHash<QString, QString> names;
        for (const auto &speaker : recording.transcript->speakers.value_or(QList<MurvaneAnalysis::Speaker>()))
            names.insert(speaker.id, speaker.name);
        for (const auto &block : recording.transcript->blocks) {
            // Blocks that hold another kind of content have no speaker or start time to show, so
            // they are passed over.
            const auto *transcript = std::get_if<MurvaneAnalysis::Content::Transcript>(&block.content.value);
            if (!transcript)
                continue;
            const MurvaneAnalysis::TranscriptContent *content = &transcript->value;
            // QString::number() drops trailing zeros, so a block that starts at 4.00 ends in "@4".
            // The expected lines in the tests rely on that.
            shown.append(names.value(content->speakerId.value_or(QString()), QStringLiteral("(unnamed)")) + QStringLiteral(": ")
                         + content->text + QStringLiteral(" @") + QString::number(content->startTime));
        }
        return shown;
    }
};

} // namespace

TEST_F(DevBackendDiarization, theUploadedTurnsPutEveryBlockAndWordOnItsSpeaker)
{
    ASSERT_TRUE(opened);
    // Three segments were uploaded but four blocks are expected: the first segment is split where
    // the voice changes, and its second half starts at 4, the time of "Hello".
    const QStringList expected{QStringLiteral("Speaker 0: Good morning, I am Ann. @2"),
                               QStringLiteral("Speaker 1: Hello Ann, I am Bo. @4"),
                               QStringLiteral("Speaker 0: Shall we start? @7"),
                               QStringLiteral("Speaker 1: Yes, let us. @11")};
    // Each round uploads a recording of its own, so the second does not see what the first one
    // submitted.
    for (const bool beforeTheTranscript : {false, true}) {
        SCOPED_TRACE(beforeTheTranscript ? "uploaded while the transcript is in processing" : "uploaded after it was done");
        const QString id = uploadTwoVoices();
        ASSERT_FALSE(id.isEmpty());
        if (beforeTheTranscript) {
            ASSERT_TRUE(value(client->submitDiarization(id, twoVoices()), "diarization"));
        }
        std::optional<MurvaneRecording> read = readUntilDone(id);
        ASSERT_TRUE(read && read->progress.isCompleted());
        if (!beforeTheTranscript) {
            // Without the upload the microphone's owner says everything.
            EXPECT_EQ(read->transcript->speakers->size(), 1);
            const std::optional<MurvaneRecording> answered = value(client->submitDiarization(id, twoVoices()), "diarization");
            ASSERT_TRUE(answered);
            EXPECT_EQ(blocksOf(*answered), expected) << "the answer shows the speakers at once";
            // The answer to the upload was checked above. This separate read shows that the
            // speakers were also kept.
            read = value(client->getRecording(id, GetRecordingSource::sync), "read");
            ASSERT_TRUE(read);
        }
        EXPECT_EQ(blocksOf(*read), expected);
        QStringList speakers;
        for (const auto &speaker : *read->transcript->speakers)
            speakers.append(speaker.id);
        EXPECT_EQ(speakers, (QStringList{QStringLiteral("speaker_0"), QStringLiteral("speaker_1")}))
                << "no speaker is left that no block names";
        // The word timings the blocks keep are the backend's own.
        const RawAnswer sent = raw("GET", QStringLiteral("recording/") + id);
        EXPECT_EQ(sent.status, 200);
        // The raw bytes are searched because a parsed recording shows only the fields its type
        // has, and an extra key in the answer would go unnoticed.
        EXPECT_FALSE(sent.bytes.contains("_words"));
        EXPECT_FALSE(sent.bytes.contains("_diarization"));
    }
}

TEST_F(DevBackendDiarization, aBodyThatIsNoDiarizationIsRefusedAndChangesNothing)
{
    ASSERT_TRUE(opened);
    const QString id = uploadTwoVoices();
    ASSERT_FALSE(id.isEmpty());
    const std::optional<MurvaneRecording> done = readUntilDone(id);
    ASSERT_TRUE(done && done->progress.isCompleted());
    const QStringList before = blocksOf(*done);
    // In turn: no segments at all, a start time that is text, a turn that ends at 2 before it
    // starts at 5, and a speaker without an id. That "a" is not among the speakers is no reason
    // for refusal, as turns with unlisted speakers are accepted in the last test below.
    for (const QByteArray &body : {QByteArray(R"({"speakers": []})"),
                                   QByteArray(R"({"speakers": [], "segments": [{"speakerId": "a", "startTime": "x", "endTime": 2}]})"),
                                   QByteArray(R"({"speakers": [], "segments": [{"speakerId": "a", "startTime": 5, "endTime": 2}]})"),
                                   QByteArray(R"({"speakers": [{"name": "Ann"}], "segments": []})")}) {
        const RawAnswer answer = raw("POST", QStringLiteral("recording/") + id + QStringLiteral("/diarization"), body);
        EXPECT_EQ(answer.status, 400) << body.constData();
    }
    const std::optional<MurvaneRecording> after = value(client->getRecording(id, GetRecordingSource::sync), "read");
    ASSERT_TRUE(after);
    EXPECT_EQ(blocksOf(*after), before);
}

// Turns whose speakers the upload does not name: the person who speaks first reads "Speaker 1",
// the next "Speaker 2", whatever number their labels carry.
// The second voice's turn found late, after the first word of its sentence: that word goes with
// its sentence, not with the turn before.
TEST_F(DevBackendDiarization, aSentencesFirstWordOutsideEveryTurnGoesWithItsSentence)
{
    ASSERT_TRUE(opened);
    const QString id = uploadTwoVoices();
    ASSERT_FALSE(id.isEmpty());
    SubmitDiarizationRequest request = twoVoices();
    // With these edges "Hello" at 4.00-4.30 lies in no turn, and "Ann," at 4.30-4.60 starts just
    // before the second one. "Ann." at 3.00-3.40 still ends inside the first turn.
    request.segments[0].endTime = 3.5;
    request.segments[1].startTime = 4.35;
    ASSERT_TRUE(value(client->submitDiarization(id, request), "diarization"));
    const std::optional<MurvaneRecording> read = readUntilDone(id);
    ASSERT_TRUE(read && read->progress.isCompleted());
    const QStringList shown = blocksOf(*read);
    // Stops the test here if the split did not happen, since the lines below index the first two
    // entries.
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown[0], QStringLiteral("Speaker 0: Good morning, I am Ann. @2"));
    // The block starts at 4, the time of its first word, and not at 4.35, where the turn starts.
    EXPECT_EQ(shown[1], QStringLiteral("Speaker 1: Hello Ann, I am Bo. @4"));
}

TEST_F(DevBackendDiarization, unnamedSpeakersAreNumberedInTheOrderTheyFirstSpeak)
{
    ASSERT_TRUE(opened);
    const QString id = uploadTwoVoices();
    ASSERT_FALSE(id.isEmpty());
    SubmitDiarizationRequest request = twoVoices();
    request.speakers.clear();
    // The labels are crossed on purpose: the voice heard first, at 1.9, becomes "S2" and the other
    // "S1". Numbering by label would then give the opposite of the expected names. The third block
    // is "Speaker 1" again, because the number belongs to the person and not to the block.
    for (auto &segment : request.segments)
        segment.speakerId = segment.speakerId == u"speaker_0" ? QStringLiteral("S2") : QStringLiteral("S1");
    ASSERT_TRUE(value(client->submitDiarization(id, request), "diarization"));
    const std::optional<MurvaneRecording> read = readUntilDone(id);
    ASSERT_TRUE(read && read->progress.isCompleted());
    EXPECT_EQ(blocksOf(*read), (QStringList{QStringLiteral("Speaker 1: Good morning, I am Ann. @2"),
                                            QStringLiteral("Speaker 2: Hello Ann, I am Bo. @4"),
                                            QStringLiteral("Speaker 1: Shall we start? @7"),
                                            QStringLiteral("Speaker 2: Yes, let us. @11")}))
            << "an unnamed speaker reads its label's number or the wrong order";
}

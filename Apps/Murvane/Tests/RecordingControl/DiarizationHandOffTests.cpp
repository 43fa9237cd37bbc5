// The diarization hand-off: the request made of a diarizer's output, when it runs at all, and the
// upload to a loopback backend with its two retries.
#include "../../../../Packages/MurvaneAnalytics/Tests/AnalyticsTestSupport.h"
#include "../Recordings/RecordingsTestSupport.h"

#include "Murvane/RecordingControl/DiarizationHandOff.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <coroutine>
#include <stdexcept>

using namespace murvane;
using namespace murvane::test;
using Recordings::DiarizationHandOff;

namespace {

// One fixed diarizer result shared by the tests below: four back-to-back turns from 0 to 15 s
// under three labels, with speaker_2 speaking twice. The expected counts (3 speakers, 4 segments),
// names and times further down derive from these values, so a change here must be carried into
// them.
DiarizationOutput handOffOutput(bool withQuality)
{
    DiarizationOutput output;
    // The labels are picked for their edge cases: speaker_10 sorts before speaker_2 as text,
    // though 10 is greater than 2, and alpha carries no number at all.
    output.segments = {{QStringLiteral("speaker_2"), 0, 4}, {QStringLiteral("speaker_10"), 4, 9},
                       {QStringLiteral("alpha"), 9, 12}, {QStringLiteral("speaker_2"), 12, 15}};
    if (withQuality)
        output.qualitySignal = DiarizationQualitySignal{3, 3, 0.42, false};
    // Resurfaces as "absorbed=1" in the metadata of the "Diarization Finished" event.
    output.absorbedLabels = 1;
    return output;
}

} // namespace

// Calls the static functions directly, so neither a model nor a server takes part.
TEST(DiarizationHandOffRequest, SpeakersInIdOrderNamedAfterTheirNumber)
{
    const Authorized::SubmitDiarizationRequest request = DiarizationHandOff::makeRequest(handOffOutput(true));
    QStringList names;
    for (const auto &speaker : request.speakers)
        names.append(speaker.speakerId + u'=' + speaker.name);
    // The order is that of the id as text, not of the number or of who spoke first. The name takes
    // the number after the underscore, while a label without one is kept whole, as in "Speaker
    // alpha".
    EXPECT_EQ(names, (QStringList{"alpha=Speaker alpha", "speaker_10=Speaker 10", "speaker_2=Speaker 2"}));
    // An assertion that ends the test, because the next line indexes into the list.
    ASSERT_EQ(request.segments.size(), 4);
    EXPECT_EQ(request.segments[1].speakerId, QStringLiteral("speaker_10"));
    EXPECT_EQ(request.qualityScore, 0.42);
    EXPECT_EQ(request.achievedSpeakers, 3);
    // Without a quality signal none of the four fields is sent.
    const QJsonObject bare = DiarizationHandOff::makeRequest(handOffOutput(false)).encode().toObject();
    // The keys must be missing altogether; a key sent with a null value would fail here too.
    for (const char *key : {"qualityScore", "requestedSpeakers", "achievedSpeakers", "lowConfidence"})
        EXPECT_FALSE(bare.contains(QLatin1String(key))) << key;

    // This device's diarizers label speakers "S1", "S2", ...: the names count in the order the
    // speakers first speak, whatever their labels' numbers, and never read "Speaker S2".
    DiarizationOutput own;
    // S2 speaks first at 0.5 s, S3 at 4 s and S1 at 6 s, which makes them Speaker 1, 2 and 3. S2's
    // second turn at 9 s gives it no new number.
    own.segments = {{QStringLiteral("S2"), 0.5, 4}, {QStringLiteral("S3"), 4, 6}, {QStringLiteral("S1"), 6, 9},
                    {QStringLiteral("S2"), 9, 12}};
    names.clear();
    for (const auto &speaker : DiarizationHandOff::makeRequest(own).speakers)
        names.append(speaker.speakerId + u'=' + speaker.name);
    // Only the numbering follows the order of speaking; the list itself is still sorted by id, so
    // S1 comes first although it is named Speaker 3.
    EXPECT_EQ(names, (QStringList{"S1=Speaker 3", "S2=Speaker 1", "S3=Speaker 2"}));

    struct Case
    {
        bool tuned;
        std::optional<int> participants;
        std::optional<int> expected;
    };
    // With production tuning a participant count is passed on from 2 to 10 inclusive; 1, 11 and an
    // unknown count give no expectation. Tuned settings give none even for 4, a count production
    // would accept.
    for (const Case &c : {Case{false, 1, {}}, Case{false, 2, 2}, Case{false, 10, 10}, Case{false, 11, {}},
                          Case{false, {}, {}}, Case{true, 4, {}}}) {
        const DiarizationTuning tuning = c.tuned ? DiarizationTuning::tuned(5) : DiarizationTuning::production();
        // The -1 in the failure message stands for an unknown participant count.
        EXPECT_EQ(DiarizationHandOff::expectedSpeakers(tuning, c.participants), c.expected)
                << c.tuned << c.participants.value_or(-1);
    }
}

class DiarizationHandOffTest : public RecordingsBackendTest
{
protected:
    // What one hand-off did, as seen from outside.
    struct Run
    {
        // Stays empty until runFinished is emitted, so "never ran" can be told from "ran without
        // uploading" (false).
        std::optional<bool> uploaded;
        int diarizations = 0;
    };
    // Runs one hand-off with the given diarizer result and answers, and waits until it ended.
    Run handOff(std::function<DiarizationOutput()> diarizer, bool flag = true, bool preference = true,
                double fileStart = 0)
    {
        // Declared before the hand-off, which gets only a raw pointer to it, so that the model is
        // destroyed after it. The same order keeps the Run alive for the lambdas that hold a
        // reference to it.
        auto model = makeModel();
        Run run;
        DiarizationHandOff::Environment environment;
        environment.flagEnabled = [flag] { return flag; };
        environment.preferenceEnabled = [preference] { return preference; };
        environment.tuning = [] { return DiarizationTuning::production(); };
        // A coroutine lambda keeps its captures in the lambda object, not in the coroutine's
        // frame, so the function stored in the environment has to outlive a running diarization.
        environment.diarize = [&run, diarizer](QString, std::optional<int>,
                                               DiarizationTuning) -> QCoro::Task<DiarizationOutput> {
            ++run.diarizations;
            // If the diarizer throws, the task carries the exception to whoever awaits it, as a
            // failing real diarizer would; the "diarizer failed" case relies on this.
            co_return diarizer();
        };
        // Copied at this moment: a test that wants its own relabel must assign it before calling
        // handOff.
        environment.relabel = relabel;
        // Very short delays, so that a test going through both retries does not wait for real
        // ones.
        environment.firstRetryDelay = 0.01;
        environment.secondRetryDelay = 0.02;
        DiarizationHandOff handOff(model.get(), environment);
        // Connected before the trigger, so that a run which ends quickly is not missed.
        QObject::connect(&handOff, &DiarizationHandOff::runFinished,
                         [&run](const QString &, bool uploaded) { run.uploaded = uploaded; });
        // The path need not exist, because the injected diarizer ignores its arguments and returns
        // its prepared result.
        handOff.triggerDiarizationIfNeeded(QStringLiteral("rec-9"), QUuid::createUuid(), QStringLiteral("/none.m4a"), 3,
                                           fileStart);
        // With either switch off no run starts and no signal comes, so waiting would only use up
        // the 60 s limit.
        if (flag && preference)
            recordingsWaitUntil([&] { return run.uploaded.has_value(); }, 60000);
        // Handles what is still queued, so that late events and requests are counted before the
        // hand-off is destroyed.
        recordingsDrainEvents();
        return run;
    }
    // The tracked events since the fixture was made, oldest first. The list is never reset, so a
    // test with several runs has to skip the earlier ones itself.
    QStringList infos() const
    {
        QStringList found;
        for (const auto &call : tracker.tool->calls())
            found.append(call.properties.value(QStringLiteral("meta.info")).toString());
        return found;
    }
    // Counts attempts, not successes: a refused upload and its retries each add one. Only
    // clearRequests starts the count again.
    int diarizationPosts() const
    {
        const QList<HttpRequest> requests = server.requests();
        return int(std::count_if(requests.cbegin(), requests.cend(), [](const HttpRequest &request) {
            return request.method == "POST" && request.path == QStringLiteral("/api/recording/rec-9/diarization");
        }));
    }
    ScopedRecordingTracker tracker;
    // The names of the meeting application, when a test gives them.
    std::function<std::optional<SpeakerNamesController::Relabel>(const QUuid &, const QString &,
                                                                 const DiarizationOutput &)>
            relabel = [](const QUuid &, const QString &, const DiarizationOutput &) {
                // No relabel: the speakers keep the names made from their labels.
                return std::optional<SpeakerNamesController::Relabel>();
            };
};

// The answers are given in order, one per attempt: 500, 503, then 200, so only the second and last
// retry succeeds.
TEST_F(DiarizationHandOffTest, UploadsAfterTwoRefusalsAndNamesTheSpeakers)
{
    const QByteArray recording = recordingsEnvelope(
            makeServerRecording(QStringLiteral("rec-9"), QDateTime::currentDateTimeUtc(), 2).encode());
    server.on("POST", QStringLiteral("/api/recording/rec-9/diarization"),
              QList<HttpReply>{HttpReply::json(500, errorBody(1000, "internal")),
                               HttpReply::json(503, errorBody(1000, "busy")), HttpReply::json(200, recording)});
    const Run run = handOff([] { return handOffOutput(true); });
    EXPECT_EQ(run.uploaded, true);
    EXPECT_EQ(diarizationPosts(), 3);
    // The body of the last attempt, the one the backend accepted: three speakers for four
    // segments, since speaker_2 is listed once.
    const QJsonObject sent = QJsonDocument::fromJson(server.requests().last().body).object();
    EXPECT_EQ(sent.value(QStringLiteral("speakers")).toArray().size(), 3);
    // The whole list is compared, so the two refusals in between must not be tracked as events of
    // their own.
    EXPECT_EQ(infos(), (QStringList{"Diarization Started", "Diarization Finished"}));
    const QVariantMap finished = tracker.tool->calls().back().properties;
    EXPECT_EQ(finished.value(QStringLiteral("metadata")).toString(),
              QStringLiteral("3 speakers, 4 segments, vbx=production absorbed=1"));
    EXPECT_EQ(finished.value(QStringLiteral("feature")).toString(), QStringLiteral("diarization"));
    EXPECT_EQ(finished.value(QStringLiteral("recording_id")).toString(), QStringLiteral("rec-9"));
}

TEST_F(DiarizationHandOffTest, EndingsThatUploadNothing)
{
    // One way for a hand-off to end without an upload, with the events and posts it must leave
    // behind.
    struct Case
    {
        const char *name;
        bool flag;
        bool preference;
        bool throws;
        bool empty;
        int refusals;
        QStringList events;
        int posts;
    };
    const QList<Case> cases{
            {"flag off", false, true, false, false, 0, {}, 0},
            {"preference off", true, false, false, false, 0, {}, 0},
            {"diarizer failed", true, true, true, false, 0, {"Diarization Started", "Diarization Failed"}, 0},
            {"no segments", true, true, false, true, 0, {"Diarization Started", "Diarization Empty"}, 0},
            {"refused three times", true, true, false, false, 3,
             {"Diarization Started", "Diarization Upload Failed"}, 3},
    };
    for (const Case &c : cases) {
        server.clearRequests();
        // The refusing answer is registered in the cases that should post nothing as well, so an
        // unexpected upload is counted as a post.
        server.on("POST", QStringLiteral("/api/recording/rec-9/diarization"),
                  HttpReply::json(500, errorBody(1000, "internal")));
        // The tracker is shared by the cases, so the events already there are cut off below. The
        // "no segments" case, for example, begins at 2, after the two events of "diarizer failed".
        const size_t before = tracker.tool->calls().size();
        const Run run = handOff(
                [&c]() -> DiarizationOutput {
                    if (c.throws)
                        throw std::runtime_error("the audio could not be read");
                    return c.empty ? DiarizationOutput{} : handOffOutput(false);
                },
                c.flag, c.preference);
        // One diarization even when the upload is refused three times: a retry sends the result
        // again and does not compute it anew.
        EXPECT_EQ(run.diarizations, c.flag && c.preference ? 1 : 0) << c.name;
        EXPECT_EQ(diarizationPosts(), c.posts) << c.name;
        // Accepts both an empty value, where nothing ran, and false, where the run ended without
        // an upload.
        EXPECT_NE(run.uploaded, std::optional(true)) << c.name;
        QStringList events = infos();
        events = events.mid(qsizetype(before));
        EXPECT_EQ(events, c.events) << c.name;
    }
}

// The single refusal before the success shows that a retry reuses the names already obtained.
TEST_F(DiarizationHandOffTest, NamesFromTheMeetingApplicationRenameAndMergeSpeakersOnceUploaded)
{
    const QByteArray recording = recordingsEnvelope(
            makeServerRecording(QStringLiteral("rec-9"), QDateTime::currentDateTimeUtc(), 2).encode());
    server.on("POST", QStringLiteral("/api/recording/rec-9/diarization"),
              QList<HttpReply>{HttpReply::json(500, errorBody(1000, "internal")), HttpReply::json(200, recording)});
    int asked = 0;
    int applied = 0;
    // Receives the diarizer's own output, with its four segments and original labels, before any
    // merge.
    relabel = [&](const QUuid &, const QString &recordingId, const DiarizationOutput &output) {
        ++asked;
        EXPECT_EQ(recordingId, QStringLiteral("rec-9"));
        EXPECT_EQ(output.segments.size(), 4);
        // Three parts: new names by speaker id, merges from one id into another, and a callback
        // that is to run only once the backend has accepted the upload.
        return std::optional(SpeakerNamesController::Relabel{
                {{QStringLiteral("speaker_2"), QStringLiteral("Ann Lee")}},
                {{QStringLiteral("speaker_10"), QStringLiteral("speaker_2")}},
                [&applied] { ++applied; }});
    };
    const Run run = handOff([] { return handOffOutput(true); });
    EXPECT_EQ(run.uploaded, true);
    EXPECT_EQ(asked, 1) << "asked once, not again for the retry";
    EXPECT_EQ(applied, 1);
    const QJsonObject sent = QJsonDocument::fromJson(server.requests().last().body).object();
    QStringList speakers;
    for (const QJsonValue &speaker : sent.value(QStringLiteral("speakers")).toArray())
        speakers.append(speaker[QStringLiteral("speakerId")].toString() + u'=' + speaker[QStringLiteral("name")].toString());
    // speaker_10 is merged away and no longer listed, speaker_2 takes the given name, and alpha,
    // which the relabel does not mention, keeps its derived one.
    EXPECT_EQ(speakers, (QStringList{"alpha=Speaker alpha", "speaker_2=Ann Lee"}));
    QStringList segmentSpeakers;
    for (const QJsonValue &segment : sent.value(QStringLiteral("segments")).toArray())
        segmentSpeakers.append(segment[QStringLiteral("speakerId")].toString());
    // The second turn was speaker_10's and now belongs to speaker_2; the number and order of the
    // turns do not change.
    EXPECT_EQ(segmentSpeakers, (QStringList{"speaker_2", "speaker_2", "alpha", "speaker_2"}));

    // Refused three times: the names are never marked applied.
    server.clearRequests();
    server.on("POST", QStringLiteral("/api/recording/rec-9/diarization"), HttpReply::json(500, errorBody(1000, "x")));
    // Reset because the successful run above already counted one.
    applied = 0;
    EXPECT_NE(handOff([] { return handOffOutput(true); }).uploaded, std::optional(true));
    EXPECT_EQ(applied, 0);
}

TEST_F(DiarizationHandOffTest, TheTurnsAreSentOnTheTranscriptsClock)
{
    // The full-session file began 1.9 s after the recording: its turns reach the backend 1.9 s
    // later, where the transcript has their words; the meeting application's names are matched
    // on the file's own times.
    const QByteArray recording = recordingsEnvelope(
            makeServerRecording(QStringLiteral("rec-9"), QDateTime::currentDateTimeUtc(), 2).encode());
    server.on("POST", QStringLiteral("/api/recording/rec-9/diarization"), HttpReply::json(200, recording));
    QList<double> relabelStarts;
    // Records the start times as the name matching sees them, to compare with those sent.
    relabel = [&](const QUuid &, const QString &, const DiarizationOutput &output) {
        for (const DiarizationSegment &segment : output.segments)
            relabelStarts.append(segment.startTime);
        return std::optional<SpeakerNamesController::Relabel>();
    };
    EXPECT_EQ(handOff([] { return handOffOutput(false); }, true, true, 1.9).uploaded, true);
    const QJsonObject sent = QJsonDocument::fromJson(server.requests().last().body).object();
    QStringList times;
    for (const QJsonValue &segment : sent.value(QStringLiteral("segments")).toArray())
        times.append(QString::number(segment[QStringLiteral("startTime")].toDouble()) + u'-'
                     + QString::number(segment[QStringLiteral("endTime")].toDouble()));
    // Both ends of a turn move by the same 1.9 s: 4 to 9 becomes 5.9 to 10.9. QString::number
    // prints six significant digits, which hides the rounding of the floating-point sums.
    EXPECT_EQ(times, (QStringList{"1.9-5.9", "5.9-10.9", "10.9-13.9", "13.9-16.9"}));
    EXPECT_EQ(relabelStarts, (QList<double>{0, 4, 9, 12}));

    // A start that is no time moves nothing.
    for (const double start : {0.0, -2.0, std::nan("")}) {
        // NaN is a case of its own, because it compares false with any number and would slip past
        // a plain test for zero or less.
        const Authorized::SubmitDiarizationRequest request = DiarizationHandOff::makeRequest(handOffOutput(false), start);
        EXPECT_EQ(request.segments.first().startTime, 0) << start;
        EXPECT_EQ(request.segments.last().endTime, 15) << start;
    }
}

namespace {

// A diarizer the end of the program interrupts: it never answers.
struct NeverAnswers
{
    // Returning false makes the awaiting coroutine suspend.
    bool await_ready() const noexcept { return false; }
    // The handle is dropped, so nothing can ever resume the coroutine.
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    // Never reached, but its return type is what lets the diarizer below co_return the awaited
    // value.
    DiarizationOutput await_resume() const noexcept { return {}; }
};

} // namespace

// The program ends while the speakers are told apart: the next start runs that diarization again,
// over the same audio and with the same speaker count and start, and its result reaches the
// backend. A run that ended is not run again.
TEST_F(DiarizationHandOffTest, ARunTheProgramsEndCutOffRunsAgainAtTheNextStart)
{
    QTemporaryDir dir;
    const QString audio = dir.filePath(QStringLiteral("full_session.m4a"));
    QFile file(audio);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The diarizers in this test never decode the content; only the path is compared later.
    file.write("audio");
    file.close();
    server.on("POST", QStringLiteral("/api/recording/rec-9/diarization"),
              HttpReply::json(200, recordingsEnvelope(makeServerRecording(QStringLiteral("rec-9"),
                                                                          QDateTime::currentDateTimeUtc(), 2)
                                                              .encode())));
    auto model = makeModel();
    DiarizationHandOff::Environment environment;
    environment.flagEnabled = [] { return true; };
    environment.preferenceEnabled = [] { return true; };
    environment.tuning = [] { return DiarizationTuning::production(); };
    environment.relabel = relabel;
    {
        // Leaving this block destroys the hand-off in the middle of its run, which stands in for
        // the end of the program. The model and the store live on outside it.
        DiarizationHandOff::Environment cutOff = environment;
        cutOff.diarize = [](QString, std::optional<int>, DiarizationTuning) -> QCoro::Task<DiarizationOutput> {
            co_return co_await NeverAnswers{};
        };
        DiarizationHandOff atTheQuit(model.get(), cutOff);
        atTheQuit.triggerDiarizationIfNeeded(QStringLiteral("rec-9"), QUuid::createUuid(), audio, 3, 1.5);
        // Lets the run get going before the block ends.
        recordingsDrainEvents();
    }
    // Read after the hand-off is gone, so its destruction must not have removed the entry.
    EXPECT_TRUE(store.value(DiarizationHandOff::interruptedDiarizationsKey).isValid()) << "the run is remembered";
    EXPECT_EQ(diarizationPosts(), 0);

    // The next start.
    QStringList heard;
    environment.diarize = [&heard](QString path, std::optional<int> expected,
                                   DiarizationTuning) -> QCoro::Task<DiarizationOutput> {
        // Notes the path and the speaker count of each run; a lost count would show as 0 instead
        // of 3.
        heard.append(path + QStringLiteral(" ") + QString::number(expected.value_or(0)));
        co_return handOffOutput(false);
    };
    // A fresh object that never saw the trigger: what it resumes has to come from what outlived
    // the first one.
    DiarizationHandOff atTheStart(model.get(), environment);
    std::optional<bool> uploaded;
    QObject::connect(&atTheStart, &DiarizationHandOff::runFinished,
                     [&uploaded](const QString &, bool done) { uploaded = done; });
    atTheStart.resumeInterruptedDiarizations();
    ASSERT_TRUE(recordingsWaitUntil([&] { return uploaded.has_value(); }, 60000));
    recordingsDrainEvents();
    EXPECT_EQ(uploaded, true);
    EXPECT_EQ(heard, QStringList{audio + QStringLiteral(" 3")});
    ASSERT_EQ(diarizationPosts(), 1);
    const QJsonArray segments
            = QJsonDocument::fromJson(server.requests().last().body).object().value(QStringLiteral("segments")).toArray();
    ASSERT_FALSE(segments.isEmpty());
    // The fixed output starts at 0, so 1.5 can come only from the file start given to the
    // interrupted run.
    EXPECT_DOUBLE_EQ(segments.first().toObject().value(QStringLiteral("startTime")).toDouble(), 1.5)
            << "moved by the file's start, as the run at the quit would have";
    EXPECT_FALSE(store.value(DiarizationHandOff::interruptedDiarizationsKey).isValid()) << "the run ended";

    // Another start runs nothing.
    atTheStart.resumeInterruptedDiarizations();
    // Gives a wrongly repeated run the chance to show up before the count is checked.
    recordingsDrainEvents();
    EXPECT_EQ(heard.size(), 1);
}

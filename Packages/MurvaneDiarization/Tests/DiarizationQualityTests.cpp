// Diarization quality on conversations made in the test: espeak-ng voices taking turns, and read
// speech of different readers joined together, scored by diarization error rate.
#include "ConversationFixture.h"
#include "DiarizationErrorRate.h"
#include "KtuberlingVoices.h"

#include "MurvaneDiarization/DiarizationModelManager.h"
#include "MurvaneTestSupport/RunTask.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;

namespace {

DiarizationOutput diarizeConversation(const Conversation &conversation, std::optional<int> hint = std::nullopt)
{
    DiarizationModelManager manager;
    return runTask(manager.diarize(conversation.path, hint, DiarizationTuning::production()), std::chrono::seconds(60));
}

double reportScore(const char *name, const Conversation &conversation, const DiarizationOutput &output,
                   double collar = 0.25)
{
    const DiarizationScore score = scoreDiarization(conversation.reference, output.segments, collar);
    std::printf("[diarization quality] %s: %.1f s, DER %.1f %% (missed %.2f s, false alarm %.2f s, confusion %.2f s), "
                "%d speakers found, avg quality %.2f\n",
                name, conversation.duration, 100 * score.errorRate(), score.missed, score.falseAlarm, score.confusion,
                output.qualitySignal ? output.qualitySignal->achievedSpeakers : 0,
                output.qualitySignal ? output.qualitySignal->silhouette.value_or(0) : 0);
    return score.errorRate();
}

// `lines` spoken by `voices` as the import benchmark speaks them, in a 44.1 kHz WAV file as a
// user's file comes; nothing when espeak-ng or ffmpeg cannot run.
std::optional<Conversation> spokenUserFile(const QStringList &voices, const QStringList &lines, const QString &folder,
                                           const std::vector<int> &order = {})
{
    std::optional<Conversation> spoken = speakLines(voices, lines, folder, 3, order);
    const QString wav = QDir(folder).filePath(QStringLiteral("meeting.wav"));
    if (!spoken || !writeUserWav(spoken->path, wav))
        return std::nullopt;
    spoken->path = wav;
    return spoken;
}

} // namespace

TEST(DiarizationQuality, TwoVoicesTakingTurns)
{
    QTemporaryDir folder;
    const std::optional<Conversation> conversation
            = voiceConversation({QStringLiteral("en-us"), QStringLiteral("en+f3")}, folder.path());
    if (!conversation)
        GTEST_SKIP() << "espeak-ng is not available";
    const DiarizationOutput output = diarizeConversation(*conversation);
    EXPECT_LE(reportScore("two espeak-ng voices", *conversation, output), 0.10);
    EXPECT_EQ(output.qualitySignal->achievedSpeakers, 2);
    EXPECT_FALSE(output.qualitySignal->lowConfidence);
}

// Two voices of like pitch, cleanly told apart by their timbre: the pitch cannot vouch for the
// split, but the count the diarizer found on its own can, and a clean meeting is not flagged.
TEST(DiarizationQuality, TwoVoicesOfLikePitchAreNotFlaggedAsDoubtful)
{
    for (const QStringList &voices : {QStringList{"en-us", "en+m7"}, QStringList{"en+f3", "en+f5"}}) {
        SCOPED_TRACE(voices.join(' ').toStdString());
        QTemporaryDir folder;
        const std::optional<Conversation> conversation = voiceConversation(voices, folder.path());
        if (!conversation)
            GTEST_SKIP() << "espeak-ng is not available";
        const DiarizationOutput output = diarizeConversation(*conversation);
        EXPECT_LE(reportScore(qPrintable(voices.join(" with ")), *conversation, output), 0.05);
        ASSERT_TRUE(output.qualitySignal);
        EXPECT_EQ(output.qualitySignal->achievedSpeakers, 2);
        EXPECT_FALSE(output.qualitySignal->lowConfidence);
    }
}

// Quick exchanges: the pause between turns is shorter than a pause between words, so the speech
// activity joins them and the speaker change has to come from the embeddings.
TEST(DiarizationQuality, TwoVoicesWithoutPausesBetweenTurns)
{
    QTemporaryDir folder;
    const std::optional<Conversation> conversation
            = voiceConversation({QStringLiteral("en-us"), QStringLiteral("en+f3")}, folder.path(), 0.1);
    if (!conversation)
        GTEST_SKIP() << "espeak-ng is not available";
    const DiarizationOutput output = diarizeConversation(*conversation);
    EXPECT_LE(reportScore("two espeak-ng voices, no pauses", *conversation, output), 0.15);
    EXPECT_EQ(output.qualitySignal->achievedSpeakers, 2);
}

TEST(DiarizationQuality, ThreeVoicesTakingTurns)
{
    QTemporaryDir folder;
    const std::optional<Conversation> conversation = voiceConversation(
            {QStringLiteral("en-us"), QStringLiteral("en+f3"), QStringLiteral("en+m7")}, folder.path());
    if (!conversation)
        GTEST_SKIP() << "espeak-ng is not available";
    const DiarizationOutput output = diarizeConversation(*conversation);
    EXPECT_LE(reportScore("three espeak-ng voices", *conversation, output), 0.15);
    EXPECT_EQ(output.qualitySignal->achievedSpeakers, 3);
    EXPECT_FALSE(output.qualitySignal->lowConfidence);
}

// One reader alone: an automatic run may not find fewer than two speakers, so it splits the reader
// by what each sentence sounds like; the two "speakers" share one pitch, and the result must say
// it is in doubt.
TEST(DiarizationQuality, OneReaderAloneIsFlaggedAsDoubtful)
{
    const QString data
            = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-");
    QList<ConversationTurn> turns;
    for (int round = 0; round < 3; ++round) {
        for (const char *clip : {"0870", "0880", "0890", "0920", "0930"}) {
            std::optional<std::vector<float>> samples = readClip(data + QLatin1String(clip) + QStringLiteral(".wav"));
            if (!samples || samples->empty())
                GTEST_SKIP() << "pocketsphinx-testdata is not installed";
            turns.append({QStringLiteral("reader"), std::move(*samples)});
        }
    }
    QTemporaryDir folder;
    const Conversation conversation = joinTurns(turns, folder.filePath(QStringLiteral("reader.wav")));
    const DiarizationOutput output = diarizeConversation(conversation);
    reportScore("one reader alone", conversation, output);
    ASSERT_TRUE(output.qualitySignal);
    EXPECT_GE(output.qualitySignal->achievedSpeakers, 2);
    EXPECT_TRUE(output.qualitySignal->lowConfidence);
}

TEST(DiarizationQuality, ReadSpeechOfDifferentReaders)
{
    const QString data = QStringLiteral("/usr/share/pocketsphinx/test/data/");
    const QStringList readerA = {
            QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0870.wav"),
            QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0880.wav"),
            QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0890.wav"),
            QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0920.wav"),
    };
    const QStringList readerB = {
            QStringLiteral("goforward.raw"),
            QStringLiteral("numbers.raw"),
            QStringLiteral("something.raw"),
            QStringLiteral("tidigits/dhd.2934z.raw"),
    };
    QList<ConversationTurn> turns;
    for (qsizetype i = 0; i < readerA.size(); ++i) {
        for (const auto &[speaker, clip] :
             {std::pair{QStringLiteral("A"), readerA[i]}, std::pair{QStringLiteral("B"), readerB[i]}}) {
            std::optional<std::vector<float>> samples = readClip(data + clip);
            if (!samples || samples->empty())
                GTEST_SKIP() << "pocketsphinx-testdata is not installed";
            turns.append({speaker, std::move(*samples)});
        }
    }
    QTemporaryDir folder;
    const Conversation conversation = joinTurns(turns, folder.filePath(QStringLiteral("readers.wav")));
    const DiarizationOutput output = diarizeConversation(conversation);
    EXPECT_LE(reportScore("read speech of two readers", conversation, output), 0.15);
}

// Replies of a word or two going back and forth: turns of 0.6 to 1.5 s (a shorter word is said
// twice), most of them too short for an embedding of their own, and no speaker made of the pauses
// or of odd pieces.
TEST(DiarizationQuality, ShortRepliesOfTwoVoices)
{
    QTemporaryDir folder;
    const QStringList replies = {QStringLiteral("yes"),        QStringLiteral("right"),       QStringLiteral("okay"),
                                 QStringLiteral("sure"),       QStringLiteral("I see"),       QStringLiteral("exactly"),
                                 QStringLiteral("got it"),     QStringLiteral("no, wait"),    QStringLiteral("of course"),
                                 QStringLiteral("fine by me"), QStringLiteral("sounds good"), QStringLiteral("maybe later")};
    QList<ConversationTurn> turns;
    for (int round = 0; round < 4; ++round) {
        for (qsizetype i = 0; i < replies.size(); ++i) {
            const QString voice = (i + round) % 2 ? QStringLiteral("en+f3") : QStringLiteral("en-us");
            std::optional<std::vector<float>> samples
                    = synthesise(voice, replies[(i * 5 + round * 7) % replies.size()], folder.path());
            if (!samples || samples->empty())
                GTEST_SKIP() << "espeak-ng is not available";
            if (samples->size() < 9600) {
                const std::vector<float> once = *samples;
                samples->resize(samples->size() + 1600, 0.0f);
                samples->insert(samples->end(), once.begin(), once.end());
            }
            samples->resize(std::min<std::size_t>(samples->size(), 24000));
            turns.append({voice, std::move(*samples)});
        }
    }
    const Conversation conversation = joinTurns(turns, folder.filePath(QStringLiteral("replies.wav")), 0.3);
    const DiarizationOutput output = diarizeConversation(conversation);
    // No collar: with turns this short, a collar would leave little speech to score. Two espeak-ng
    // voices differ in little but their pitch, so which reply is whose is still often wrong here;
    // the count must hold.
    reportScore("short replies of two espeak-ng voices, no collar", conversation, output, 0.0);
    EXPECT_EQ(output.qualitySignal->achievedSpeakers, 2);
}

// Short clips of real read speech (1 to 4 s each, as quick turns are): the pieces at a clip's start
// and end sound alike whoever reads, and one reader was split by them into three or four speakers,
// a reader and another speaker into three. The reader alone is one speaker or two, in doubt.
TEST(DiarizationQuality, ShortClipsOfRealSpeechAreNotSplitByWhereEachPieceSits)
{
    const QString data = QStringLiteral("/usr/share/pocketsphinx/test/data/");
    std::vector<std::vector<float>> reader, other;
    for (int i = 1; i <= 5; ++i)
        if (auto clip = readClip(data + QStringLiteral("cards/%1.wav").arg(i, 3, 10, QLatin1Char('0'))))
            reader.push_back(std::move(*clip));
    for (const char *name : {"goforward.raw", "numbers.raw", "something.raw"})
        if (auto clip = readClip(data + QLatin1String(name)))
            other.push_back(std::move(*clip));
    if (reader.size() != 5 || other.size() != 3)
        GTEST_SKIP() << "pocketsphinx-testdata is not installed";
    for (const bool withAnother : {false, true}) {
        SCOPED_TRACE(withAnother ? "reader and another speaker" : "one reader");
        QList<ConversationTurn> turns;
        for (int round = 0; round < 15; ++round) {
            for (int i = 0; i < 5; ++i) {
                turns.append({QStringLiteral("reader"), reader[std::size_t((i + 2 * round) % 5)]});
                if (withAnother)
                    turns.append({QStringLiteral("other"), other[std::size_t((i + round) % 3)]});
            }
        }
        QTemporaryDir folder;
        const Conversation conversation = joinTurns(turns, folder.filePath(QStringLiteral("clips.wav")), 0.4);
        const DiarizationOutput output = diarizeConversation(conversation);
        reportScore(withAnother ? "short clips of a reader and another speaker" : "short clips of one reader",
                    conversation, output);
        ASSERT_TRUE(output.qualitySignal);
        if (withAnother) {
            EXPECT_EQ(output.qualitySignal->achievedSpeakers, 2);
        } else {
            EXPECT_LE(output.qualitySignal->achievedSpeakers, 2);
            EXPECT_TRUE(output.qualitySignal->lowConfidence);
        }
    }
}

// A memo of one voice. Found on its own it may come back cut by what it says, lopsided, with no
// pitch between the parts: that result is flagged; found as one speaker, it is sure. Told
// one speaker, it is one speaker, and nothing is in doubt (its turns scored 0.11-0.15 by their
// spread around the one centroid, and a memo told one speaker was flagged as mixed up).
TEST(DiarizationQuality, AOneVoiceMemoIsFlaggedWhenSplitAndSureWhenToldOneSpeaker)
{
    for (const char *voice : {"en-us", "en+f3"}) {
        SCOPED_TRACE(voice);
        QTemporaryDir folder;
        const std::optional<Conversation> memo = voiceConversation({QString::fromLatin1(voice)}, folder.path());
        if (!memo)
            GTEST_SKIP() << "espeak-ng is not available";
        const DiarizationOutput automatic = diarizeConversation(*memo);
        reportScore("one-voice memo", *memo, automatic);
        ASSERT_TRUE(automatic.qualitySignal);
        EXPECT_EQ(automatic.qualitySignal->lowConfidence, automatic.qualitySignal->achievedSpeakers != 1)
                << automatic.qualitySignal->achievedSpeakers << " speakers found";
        const DiarizationOutput told = diarizeConversation(*memo, 1);
        EXPECT_LE(reportScore("one-voice memo told one speaker", *memo, told), 0.01);
        ASSERT_TRUE(told.qualitySignal);
        EXPECT_EQ(told.speakerIds(), QStringList{QStringLiteral("S1")});
        EXPECT_FALSE(told.qualitySignal->lowConfidence);
        EXPECT_GE(*told.qualitySignal->silhouette, 0.9);
    }
}

// A short memo of one voice, found on its own: one speaker, not two or three taking turns inside
// its sentences (the speakers of one voice cut by its sounds changed 47 times inside the speech
// and 4 times at a pause, and the import showed S1 and S2 on alternate words). The join stays in
// doubt: two alike voices whose split failed the same way are joined too.
TEST(DiarizationQuality, AShortOneVoiceMemoIsOneSpeakerFoundOnItsOwn)
{
    QTemporaryDir folder;
    QList<ConversationTurn> turns;
    for (const QString &sentence : kMemoSentences) {
        std::optional<std::vector<float>> speech = synthesise(QStringLiteral("en-us"), sentence, folder.path());
        if (!speech || speech->empty())
            GTEST_SKIP() << "espeak-ng is not available";
        turns.append({QStringLiteral("en-us"), std::move(*speech)});
    }
    const Conversation memo = joinTurns(turns, folder.filePath(QStringLiteral("memo.wav")));
    const DiarizationOutput output = diarizeConversation(memo);
    EXPECT_LE(reportScore("short one-voice memo", memo, output), 0.01);
    ASSERT_TRUE(output.qualitySignal);
    EXPECT_EQ(output.speakerIds(), QStringList{QStringLiteral("S1")});
    EXPECT_TRUE(output.qualitySignal->lowConfidence);
}

// A memo of one female voice in short sentences (the import bench's), found on its own: one
// speaker. Cut by sentence, 80/20 % of the speech, its speakers changed 5 times inside the speech
// and 4 times at a pause, too few for the join, and one sentence in five showed another speaker.
// Its sentences, split in two, sit together as one voice's: the result is sure (it was flagged as
// a mix-up of speakers it did not have).
TEST(DiarizationQuality, AOneVoiceMemoOfShortSentencesIsOneSpeakerFoundOnItsOwn)
{
    QTemporaryDir folder;
    // As the user's file comes: the split depends on the encoding (at 16 kHz it is cut 90/10 %).
    const std::optional<Conversation> memo
            = spokenUserFile({QStringLiteral("en+f3")}, kShortLines.mid(0, 20), folder.path());
    if (!memo)
        GTEST_SKIP() << "espeak-ng or ffmpeg is not available";
    const DiarizationOutput output = diarizeConversation(*memo);
    EXPECT_LE(reportScore("one-voice memo of short sentences", *memo, output), 0.01);
    ASSERT_TRUE(output.qualitySignal);
    EXPECT_EQ(output.speakerIds(), QStringList{QStringLiteral("S1")});
    EXPECT_FALSE(output.qualitySignal->lowConfidence) << "one voice, found as one speaker, was flagged";
}

// Two alike male voices in long turns, in the import's AAC export (the import bench's): the split
// cut inside the speech as a memo's does, and the voices may be joined as one. Joined, the count
// is wrong, and the whole turns, split in two, stand apart: the result stays flagged.
TEST(DiarizationQuality, TwoAlikeVoicesJoinedAsOneStayFlagged)
{
    QTemporaryDir folder;
    std::optional<Conversation> meeting
            = spokenUserFile({QStringLiteral("en-us"), QStringLiteral("en+m3")}, kMeetingSentences, folder.path());
    const QString exported = folder.filePath(QStringLiteral("meeting.m4a"));
    if (!meeting || !writeExportedAac(meeting->path, exported))
        GTEST_SKIP() << "espeak-ng or ffmpeg is not available";
    meeting->path = exported;
    const DiarizationOutput output = diarizeConversation(*meeting);
    reportScore("two alike male voices, the import's AAC export", *meeting, output);
    ASSERT_TRUE(output.qualitySignal);
    EXPECT_TRUE(output.qualitySignal->achievedSpeakers == 2 || output.qualitySignal->lowConfidence)
            << output.qualitySignal->achievedSpeakers << " speakers found, not flagged";
}

// Three voices in 31 short turns (the import bench's), two of them male and alike (en-us, en+m7),
// found on their own: the file's spread is the female voice's, and standardised over it the two
// male voices sat together as one speaker (two speakers, DER 14.9 %, not flagged). Looked at
// alone, that speaker's speech splits evenly with every change at a pause: two voices.
TEST(DiarizationQuality, ThreeVoicesInShortTurnsAreThreeSpeakers)
{
    QTemporaryDir folder;
    const std::optional<Conversation> meeting
            = spokenUserFile({QStringLiteral("en-us"), QStringLiteral("en+f3"), QStringLiteral("en+m7")}, kShortLines,
                             folder.path(), wanderingOrder(31, 3, 17));
    if (!meeting)
        GTEST_SKIP() << "espeak-ng or ffmpeg is not available";
    const DiarizationOutput output = diarizeConversation(*meeting);
    EXPECT_LE(reportScore("three voices in short turns", *meeting, output), 0.05);
    ASSERT_TRUE(output.qualitySignal);
    EXPECT_EQ(output.qualitySignal->achievedSpeakers, 3);
}

// The same three voices in the import's own AAC export (44.1 kHz, 128 kb/s), which the import
// diarizes when the picked file is gone. The re-encoding blurs the two male voices more: looked at
// alone, their speaker's speech splits lopsided (32/68 %), though every change but one is at a
// pause, and they stayed one speaker (two found, DER 14.9 %, not flagged).
TEST(DiarizationQuality, ThreeVoicesInShortTurnsAreThreeSpeakersInTheImportsAacExport)
{
    QTemporaryDir folder;
    std::optional<Conversation> meeting
            = spokenUserFile({QStringLiteral("en-us"), QStringLiteral("en+f3"), QStringLiteral("en+m7")}, kShortLines,
                             folder.path(), wanderingOrder(31, 3, 17));
    const QString exported = folder.filePath(QStringLiteral("meeting.m4a"));
    if (!meeting || !writeExportedAac(meeting->path, exported))
        GTEST_SKIP() << "espeak-ng or ffmpeg is not available";
    meeting->path = exported;
    const DiarizationOutput output = diarizeConversation(*meeting);
    EXPECT_LE(reportScore("three voices in short turns, the import's AAC export", *meeting, output), 0.05);
    ASSERT_TRUE(output.qualitySignal);
    EXPECT_EQ(output.qualitySignal->achievedSpeakers, 3);
}

// Two readers of pocketsphinx-testdata in ten turns (the card reader, then the audiobook reader,
// pauses of 0.6 s), as a meeting recorded at one microphone heard them: the meeting's 44.1 kHz
// WAV file played by paplay into a null sink and recorded from its monitor at 48 kHz, kept as
// Opus at 16 kHz, 20 kb/s (recordings/two-readers-recorded.opus). The recording is the file to
// within half a decibel per band and starts 0.242 s into it. The start of the audiobook reader's
// turns, left to a third speaker for a moment (0.3-0.4 s, or a blip and a pause), counted as
// turns of that speaker, and the reader's last two turns were kept as a third speaker; the file
// itself was two. Each encoding of the recording is two speakers, each reader one of them.
TEST(DiarizationQuality, TwoReadersRecordedAtOneMicrophoneAreTwoSpeakers)
{
    const QString data = QStringLiteral("/usr/share/pocketsphinx/test/data/");
    const char *audiobook[] = {"0870", "0880", "0890", "0920", "0930"};
    QList<ConversationTurn> turns;
    for (int i = 0; i < 5; ++i) {
        auto card = readClip(data + QStringLiteral("cards/%1.wav").arg(i + 1, 3, 10, QLatin1Char('0')));
        auto read = readClip(data
                             + QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-%1.wav")
                                       .arg(QLatin1String(audiobook[i])));
        if (!card || !read || card->empty() || read->empty())
            GTEST_SKIP() << "pocketsphinx-testdata is not installed";
        turns.append({QStringLiteral("cards"), std::move(*card)});
        turns.append({QStringLiteral("audiobook"), std::move(*read)});
    }
    QTemporaryDir folder;
    const Conversation meeting = joinTurns(turns, folder.filePath(QStringLiteral("meeting-16k.wav")));
    constexpr double kRecordingStartsAt = 0.242; // seconds into the meeting
    Conversation recording;
    recording.path = QDir(qEnvironmentVariable("MURVANE_TEST_DATA"))
                             .filePath(QStringLiteral("recordings/two-readers-recorded.opus"));
    ASSERT_TRUE(QFileInfo::exists(recording.path)) << qPrintable(recording.path);
    recording.duration = meeting.duration - kRecordingStartsAt;
    for (DiarizationSegment turn : meeting.reference) {
        turn.startTime -= kRecordingStartsAt;
        turn.endTime -= kRecordingStartsAt;
        recording.reference.append(turn);
    }
    // As the recording writes it (AAC at 44.1 kHz, 128 kb/s), and as a user's file comes.
    Conversation written = recording, wav = recording;
    written.path = folder.filePath(QStringLiteral("recorded.m4a"));
    wav.path = folder.filePath(QStringLiteral("recorded.wav"));
    if (!writeExportedAac(recording.path, written.path) || !writeUserWav(recording.path, wav.path))
        GTEST_SKIP() << "ffmpeg is not available";
    for (const Conversation *conversation : {&recording, &written, &wav}) {
        SCOPED_TRACE(qPrintable(QFileInfo(conversation->path).fileName()));
        const DiarizationOutput output = diarizeConversation(*conversation);
        EXPECT_EQ(output.speakerIds().size(), 2) << "each reader is one speaker";
        EXPECT_LE(reportScore("two readers recorded at one microphone", *conversation, output), 0.05);
    }
}

// A person who only answers briefly between another's long turns: an audiobook's reader
// (pocketsphinx-testdata) reads five clips round and round, a reader of ktuberling-data's words
// answers each with one word. The reader's voice came back cut in two beside the answerer, a third
// speaker the count check added at the most it could look at, and the result was not flagged.
TEST(DiarizationQuality, ABriefAnswerersTalkerCutInTwoIsFlagged)
{
    const QString data
            = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-");
    std::vector<std::vector<float>> reader;
    for (const char *clip : {"0870", "0880", "0890", "0920", "0930"}) {
        std::optional<std::vector<float>> samples = readClip(data + QLatin1String(clip) + QStringLiteral(".wav"));
        if (!samples || samples->empty())
            GTEST_SKIP() << "pocketsphinx-testdata is not installed";
        reader.push_back(std::move(*samples));
    }
    const std::map<QString, std::vector<std::vector<float>>> words = ktuberlingVoices({QStringLiteral("fr-1")});
    if (words.empty())
        GTEST_SKIP() << "ktuberling-data is not installed";
    const std::vector<std::vector<float>> &answers = words.begin()->second;
    QList<ConversationTurn> turns;
    for (std::size_t i = 0; i < 10; ++i) {
        turns.append({QStringLiteral("reader"), reader[i % reader.size()]});
        turns.append({QStringLiteral("answerer"), answers[i % answers.size()]});
    }
    QTemporaryDir folder;
    const Conversation meeting = joinTurns(turns, folder.filePath(QStringLiteral("answers-16k.wav")));
    const DiarizationOutput output = diarizeConversation(meeting);
    reportScore("a reader and a person who only answers briefly", meeting, output);
    ASSERT_TRUE(output.qualitySignal);
    if (output.qualitySignal->achievedSpeakers != 2) {
        EXPECT_TRUE(output.qualitySignal->lowConfidence)
                << output.qualitySignal->achievedSpeakers << " speakers found for two people, quality "
                << output.qualitySignal->silhouette.value_or(0) << ", and the result not in doubt";
    }
}

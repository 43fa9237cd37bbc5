// The audio-file importer against real media files made by espeak-ng, sox and ffmpeg: preparation,
// limits, errors, transcription fallbacks, speakers, and what is left on disk afterwards.
#include "ConversationFixture.h"
#include "ImportFixtures.h"

#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Speech/SpeechAssetInventory.h"
#include "MurvaneRecording/ChunkTranscripts.h"
#include "MurvaneRecording/ImportTranscriptMerger.h"
#include "MurvaneTranscription/SystemSpeechProvider.h"
#include "MurvaneTranscription/TranscriberManager.h"
#include "MurvaneTranscription/WhisperProvider.h"

#include <MurvaneTestSupport/DownloadedWhisperModel.h>
#include <MurvaneTestSupport/HangGuard.h>
#include <MurvaneTestSupport/LogCapture.h>
#include <MurvaneTestSupport/Printers.h>
#include <MurvaneTestSupport/RunTask.h>
#include <MurvaneTestSupport/SpeechFixtures.h>
#include <MurvaneWhisper/Parallel.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace murvane;
using namespace murvane::test;
using Kind = ImportError::Kind;
using StateKind = AudioFileImporter::State::Kind;

namespace {

// Media made once for the whole suite: a few seconds of synthetic speech in every format.
class ImportMedia
{
public:
    static ImportMedia &shared()
    {
        static ImportMedia media;
        return media;
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    bool ok = false;

private:
    ImportMedia()
    {
        const QString wav = path("speech.wav");
        ok = espeak("hello world, this file is imported as a recording", wav)
                && ffmpegTool({"-i", wav, "-c:a", "libmp3lame", path("speech.mp3")})
                && ffmpegTool({"-i", wav, "-c:a", "libvorbis", path("speech.ogg")})
                && ffmpegTool({"-i", wav, "-c:a", "aac", path("speech.m4a")})
                && runTool("sox", {wav, path("speech.flac")})
                && ffmpegTool({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-i", wav, "-shortest", "-c:v",
                               "mpeg4", "-c:a", "aac", path("clip.mp4")})
                && ffmpegTool({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "2", "-c:v", "mpeg4",
                               path("silent-video.mp4")})
                && ffmpegTool(
                        {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000", "-t", "0.05", path("blip.wav")});
    }
    QTemporaryDir m_dir;
};

class AudioFileImporterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!ImportMedia::shared().ok)
            GTEST_SKIP() << "espeak-ng, sox or ffmpeg is missing";
        workDir = m_dir.filePath("Import");
        toolkit = std::make_shared<ScriptedToolkit>();
        diarizer = std::make_unique<DiarizationModelManager>(toolkit);
        provider = std::make_shared<ScriptedProvider>();
        importer = std::make_unique<AudioFileImporter>(AudioFileImporter::Options{
                .diarizer = diarizer.get(),
                .makeWhisperProvider = [this] { return whisper ? whisper : std::make_shared<ScriptedProvider>(); },
                .workingDirectory = workDir});
        QObject::connect(importer.get(), &AudioFileImporter::stateChanged,
                         [this] { states.append(importer->state().kind); });
    }

    // A copy of a suite file in this test's own folder, so the test may look at it afterwards.
    QString copyOf(const QString &name, const QString &as = {})
    {
        const QString target = m_dir.filePath(as.isEmpty() ? name : as);
        QFile::copy(ImportMedia::shared().path(name), target);
        return target;
    }

    ImportResult import(const QString &path, std::optional<int> speakers = std::nullopt)
    {
        auto task = importer->importFile(path, QStringLiteral("en"), provider, speakers);
        return runTask(std::move(task), std::chrono::seconds(60));
    }

    // The error kind the import ends with; fails the test when it succeeds or throws something else.
    std::optional<Kind> importError(const QString &path)
    {
        try {
            import(path);
            ADD_FAILURE() << "import of " << path.toStdString() << " succeeded";
        } catch (const ImportError &error) {
            lastError = error.localizedDescription();
            return error.kind();
        } catch (const std::exception &error) {
            ADD_FAILURE() << "unexpected error " << error.what();
        }
        return std::nullopt;
    }

    QStringList workFiles() const { return QDir(workDir).entryList(QDir::Files); }

    QTemporaryDir m_dir;
    QString workDir;
    std::shared_ptr<ScriptedToolkit> toolkit;
    std::unique_ptr<DiarizationModelManager> diarizer;
    std::shared_ptr<ScriptedProvider> provider;
    std::shared_ptr<TranscriptionProvider> whisper;
    std::unique_ptr<AudioFileImporter> importer;
    QList<StateKind> states;
    QString lastError;
};

} // namespace

TEST(ImportErrorTest, DescriptionsFollowTheirNumberRules)
{
    const struct
    {
        ImportError error;
        const char *text;
    } cases[] = {
            {ImportError::fileTooLarge(200000000, 131072000), "File size (190 MB) exceeds 125 MB upload limit"},
            {ImportError::sourceFileTooLarge(600000000, 524288000),
             "File is too large (572 MB). Maximum supported: 500 MB."},
            {ImportError::sourceFileTooLarge(524288001, 524288000),
             "File is too large (500 MB). Maximum supported: 500 MB."},
            {ImportError::durationTooLong(6000, 90), "Audio duration (100 min) exceeds 90 min limit"},
            {ImportError::durationTooLong(5400.5, 90), "Audio duration (90 min) exceeds 90 min limit"},
            {ImportError::durationTooLong(std::nan(""), 90), "Audio duration (unknown) exceeds 90 min limit"},
            {ImportError::durationTooShort(0.05), "Audio is too short to transcribe (0.05 s)."},
            {ImportError::durationTooShort(0.104), "Audio is too short to transcribe (0.10 s)."},
            {ImportError::unsupportedFormat(""), "Unsupported file format: "},
            {ImportError::fileNotFound("/home/someone/private/talk.mp3"), "File not found: talk.mp3"},
            {ImportError::fileEmpty(), "File is empty and cannot be processed."},
            {ImportError::noAudioTrack(), "No audio track found in video file"},
            {ImportError::noSpeechDetected(), "No speech detected — the file appears to be silent"},
            {ImportError::cancelled(), "Import cancelled"},
            {ImportError::transcriptionFailed(makeErrorPtr(TranscriberError::modelNotDownloaded())),
             "Transcription failed: "},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(c.error.localizedDescription().startsWith(QString::fromUtf8(c.text)))
                << c.error.localizedDescription().toStdString();
        EXPECT_EQ(QString::fromUtf8(c.error.what()), c.error.localizedDescription());
    }
    EXPECT_GT(ImportError::transcriptionFailed(makeErrorPtr(TranscriberError::modelNotDownloaded()))
                      .localizedDescription()
                      .size(),
              QString("Transcription failed: ").size());
}

TEST(ImportPreparationTest, SupportedExtensionsIgnoreCase)
{
    for (const char *ext : {"MP3", "wav", "aiff", "aif", "flac", "m4a", "aac", "ogg", "mp4", "MOV"})
        EXPECT_TRUE(AudioFileImporter::isSupported(ext)) << ext;
    for (const char *ext : {"txt", "", "mkv", "webm", "opus"})
        EXPECT_FALSE(AudioFileImporter::isSupported(ext)) << ext;
}

TEST(ImportPreparationTest, SignaturesNameTheContentType)
{
    QTemporaryDir dir;
    const struct
    {
        QByteArray head;
        const char *type; // nullptr: none
    } cases[] = {
            {QByteArray("\0\0\0\x20"
                        "ftypM4A ",
                        12),
             "m4a"},
            {QByteArray("ID3\x04\0\0\0\0\0\0\0\0", 12), "mp3"},
            {QByteArray("RIFF\0\0\0\0WAVE", 12), "wav"},
            {QByteArray("fLaC\0\0\0\0\0\0\0\0", 12), "flac"},
            {QByteArray("\xFF\xFB\x90\0\0\0\0\0\0\0\0\0", 12), "mp3"},
            {QByteArray("\xFF\xDF\x90\0\0\0\0\0\0\0\0\0", 12), nullptr},
            {QByteArray("fLaX\0\0\0\0\0\0\0\0", 12), nullptr},
            {QByteArray("ID3\x04\0\0\0\0\0\0\0", 11), nullptr},
            {QByteArray("OggS\0\0\0\0\0\0\0\0", 12), nullptr},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::number(n++));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.head);
        file.close();
        const auto type = AudioFileImporter::sniffedExtension(path);
        if (c.type)
            EXPECT_EQ(type, QString(c.type)) << n;
        else
            EXPECT_FALSE(type.has_value()) << n;
    }
    EXPECT_FALSE(AudioFileImporter::sniffedExtension(dir.filePath("missing")).has_value());
}

TEST(ImportTranscriptMergerTest, LongestSingleTurnWins)
{
    const auto seg = [](double s, double e) { return ScriptedProvider::segment("words", s, e); };
    const auto turn = [](const char *id, double s, double e) { return DiarizationSegment{id, s, e}; };
    const struct
    {
        TranscriptSegment segment;
        QList<DiarizationSegment> turns;
        std::optional<QString> speaker;
    } cases[] = {
            {seg(10, 12), {turn("A", 9, 10.5), turn("B", 10.5, 13)}, "B"},
            {seg(0, 2), {turn("A", 0, 2), turn("B", 0, 2)}, "A"},
            {seg(5, 6), {turn("A", 6, 8)}, std::nullopt},
            // Per turn, not per speaker: A twice 1.0 s, B once 1.5 s.
            {seg(0, 4), {turn("A", 0, 1), turn("B", 1.2, 2.7), turn("A", 3, 4)}, "B"},
            {seg(1, 2), {}, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto merged = ImportTranscriptMerger::merge({c.segment}, DiarizationOutput{.segments = c.turns});
        ASSERT_EQ(merged.size(), 1);
        EXPECT_EQ(merged[0].speakerId, c.speaker);
        EXPECT_EQ(merged[0].startTime, c.segment.startTime);
    }
}

// Utterances run across turns: every word takes the speaker at its midpoint and a segment is cut
// where the speaker changes, with the engine's word times where it gives them and the segment's
// span shared out by word length where it does not.
TEST(ImportTranscriptMergerTest, EveryWordTakesTheSpeakerAtItsMidpointAndSegmentsAreCutAtChanges)
{
    const auto turn = [](const char *id, double s, double e) { return DiarizationSegment{id, s, e}; };
    const auto timed = [](const QString &text, double s, double e, QList<WordTimingInfo> words) {
        TranscriptSegment segment = ScriptedProvider::segment(text, s, e);
        segment.words = std::move(words);
        return segment;
    };
    struct Part
    {
        QString text;
        double start, end;
        std::optional<QString> speaker;
        qsizetype words; // -1: no word timings
    };
    const struct
    {
        const char *name;
        TranscriptSegment segment;
        QList<DiarizationSegment> turns;
        QList<Part> parts;
    } cases[] = {
            // Four words of one second each; the longest overlap would give all of them to A.
            {"shared out by length",
             ScriptedProvider::segment("aa bb cc dd", 0, 4),
             {turn("A", 0, 2.2), turn("B", 2.2, 4)},
             {{"aa bb", 0, 2, "A", -1}, {"cc dd", 2, 4, "B", -1}}},
            {"engine word times",
             timed("hello there general kenobi", 0.2, 2.6,
                   {{"hello", 0.2, 0.6, 0.9f}, {"there", 0.7, 1.3, 0.9f}, {"general", 1.7, 2.2, 0.8f},
                    {"kenobi", 2.3, 2.6, 0.7f}}),
             {turn("A", 0, 1.5), turn("B", 1.5, 3)},
             {{"hello there", 0.2, 1.3, "A", 2}, {"general kenobi", 1.7, 2.6, "B", 2}}},
            // Whisper's tokens: leading spaces, punctuation on the word; the text keeps its own.
            {"tokens with spaces and punctuation",
             timed(" Yes, I agree. Thanks.", 0, 3,
                   {{" Yes,", 0, 0.5, {}}, {" I", 0.5, 0.8, {}}, {" agree.", 0.8, 1.6, {}}, {" Thanks.", 2.2, 3, {}}}),
             {turn("A", 0, 1.9), turn("B", 1.9, 3)},
             {{"Yes, I agree.", 0, 1.6, "A", 3}, {"Thanks.", 2.2, 3, "B", 1}}},
            // Shared out over the speech only: the pause between the turns takes no word.
            {"shared out over the speech",
             ScriptedProvider::segment("aa bb cc dd", 0, 6),
             {turn("A", 0, 1), turn("B", 3, 6)},
             {{"aa", 0, 1, "A", -1}, {"bb cc dd", 3, 6, "B", -1}}},
            {"back and forth",
             ScriptedProvider::segment("aa bb cc", 0, 3),
             {turn("A", 0, 1), turn("B", 1, 2), turn("A", 2, 3)},
             {{"aa", 0, 1, "A", -1}, {"bb", 1, 2, "B", -1}, {"cc", 2, 3, "A", -1}}},
            // A word in a pause of the diarization stays with the utterance around it.
            {"word in a pause",
             timed("we will ship", 0, 3, {{"we", 0, 0.8, {}}, {"will", 1.2, 1.6, {}}, {"ship", 2, 3, {}}}),
             {turn("A", 0, 1), turn("A", 1.8, 3)},
             {{"we will ship", 0, 3, "A", 3}}},
            {"pause at the start",
             ScriptedProvider::segment("aa bb", 0, 2),
             {turn("B", 1.5, 4)},
             {{"aa bb", 0, 2, "B", -1}}},
            // A sentence's first word that no turn holds at its midpoint goes with its sentence, not
            // with the turn before it: "It" once stayed with A, cut from "can. I just need a file."
            {"a sentence begun before its turn",
             timed(" Right. It can. I just need a file.", 0, 3.2,
                   {{" Right.", 0, 0.5, {}},
                    {" It", 0.9, 1.2, {}},
                    {" can.", 1.3, 1.7, {}},
                    {" I", 1.9, 2.0, {}},
                    {" just", 2.0, 2.3, {}},
                    {" need", 2.3, 2.6, {}},
                    {" a", 2.6, 2.7, {}},
                    {" file.", 2.7, 3.2, {}}}),
             {turn("A", 0, 1.0), turn("B", 1.2, 4)},
             {{"Right.", 0, 0.5, "A", 1}, {"It can. I just need a file.", 0.9, 3.2, "B", 7}}},
            {"a sentence begun in a pause",
             timed(" Right. It can.", 0, 1.7,
                   {{" Right.", 0, 0.5, {}}, {" It", 0.9, 1.2, {}}, {" can.", 1.3, 1.7, {}}}),
             {turn("A", 0, 0.8), turn("B", 1.25, 4)},
             {{"Right.", 0, 0.5, "A", 1}, {"It can.", 0.9, 1.7, "B", 2}}},
            // Words the text does not hold are joined as the engine spelled them.
            {"words not in the text",
             timed("hi there", 0, 2, {{"hey", 0, 1, {}}, {"they're", 1, 2, {}}}),
             {turn("A", 0, 1), turn("B", 1, 2)},
             {{"hey", 0, 1, "A", 1}, {"they're", 1, 2, "B", 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto merged = ImportTranscriptMerger::merge({c.segment}, DiarizationOutput{.segments = c.turns});
        ASSERT_EQ(merged.size(), c.parts.size());
        for (qsizetype i = 0; i < merged.size(); ++i) {
            EXPECT_EQ(merged[i].text, c.parts[i].text) << i;
            EXPECT_NEAR(merged[i].startTime, c.parts[i].start, 1e-9) << i;
            EXPECT_NEAR(merged[i].endTime, c.parts[i].end, 1e-9) << i;
            EXPECT_EQ(merged[i].speakerId, c.parts[i].speaker) << i;
            EXPECT_EQ(merged[i].language, c.segment.language) << i;
            EXPECT_EQ(merged[i].words ? merged[i].words->size() : -1, c.parts[i].words) << i;
        }
        if (merged.size() == 1) {
            EXPECT_EQ(merged[0].words, c.segment.words); // one speaker: passed through untouched
        }
    }
}

// Whisper cuts its segments by length too: a segment that ends inside a sentence is one piece with
// the next again, as long as the next follows at once and the two stay within 30 s; an engine
// that punctuates nothing, a pause, a full stop or a closing quote after one keep their cut.
TEST(ImportTranscriptMergerTest, ASentenceCutByLengthIsJoinedAgain)
{
    const auto seg = [](const char *text, double s, std::optional<double> e) { return ScriptedProvider::segment(text, s, e); };
    const struct
    {
        const char *name;
        QList<TranscriptSegment> transcript;
        QStringList texts;
    } cases[] = {
            {"cut inside a sentence",
             {seg("because this is the", 9, 13.8), seg("second time it happened.", 13.8, 16), seg("Next.", 16, 17)},
             {"because this is the second time it happened.", "Next."}},
            {"a run of cuts", {seg("we also", 0, 2), seg("have to hire", 2, 4), seg("two people.", 4.2, 6)},
             {"we also have to hire two people."}},
            {"sentence ends", {seg("Done?", 0, 2), seg("Yes!", 2, 3), seg("\u201CQuite.\u201D", 3, 4), seg("Go", 4, 5)},
             {"Done?", "Yes!", "\u201CQuite.\u201D", "Go"}},
            {"a pause between", {seg("and then", 0, 2), seg("later on.", 3.5, 5)}, {"and then", "later on."}},
            {"longer than 30 s together", {seg("a long run", 0, 20), seg("of words.", 20, 31)},
             {"a long run", "of words."}},
            {"an engine without punctuation", {seg("good morning", 0, 2), seg("everyone", 2, 3)},
             {"good morning", "everyone"}},
            {"a segment without times", {seg("no end", 0, std::nullopt), seg("here.", 1, 2)}, {"no end", "here."}},
    };
    for (const auto &c : cases) {
        const QList<TranscriptSegment> joined = ImportTranscriptMerger::joinedSentences(c.transcript);
        QStringList texts;
        for (const TranscriptSegment &segment : joined)
            texts << segment.text;
        EXPECT_EQ(texts, c.texts) << c.name;
    }

    // Times and words of the pieces become the joined segment's.
    TranscriptSegment first = seg("have been waiting", 38.9, 43.9);
    first.words = QList<WordTimingInfo>{{" have", 38.9, 39.2, 0.9f}, {" been", 39.2, 39.5, 0.9f}, {" waiting", 39.5, 43.9, 0.8f}};
    TranscriptSegment second = seg("since Monday.", 43.9, 45.7);
    second.words = QList<WordTimingInfo>{{" since", 43.9, 44.6, 0.9f}, {" Monday.", 44.6, 45.7, 0.9f}};
    const QList<TranscriptSegment> joined = ImportTranscriptMerger::joinedSentences({first, second});
    ASSERT_EQ(joined.size(), 1);
    EXPECT_EQ(joined[0].startTime, std::optional(38.9));
    EXPECT_EQ(joined[0].endTime, std::optional(45.7));
    EXPECT_NEAR(joined[0].duration, 6.8, 1e-9);
    ASSERT_TRUE(joined[0].words.has_value());
    EXPECT_EQ(joined[0].words->size(), 5);
    EXPECT_EQ(joined[0].words->last().word, QStringLiteral(" Monday."));
    // A piece without word times leaves the joined segment without them (the merger shares its
    // span out over the words instead of losing the piece's text).
    second.words.reset();
    EXPECT_FALSE(ImportTranscriptMerger::joinedSentences({first, second})[0].words.has_value());
}

TEST(ImportTranscriptMergerTest, DropsSegmentsWithoutTimesOrTextAndKeepsWordTimings)
{
    TranscriptSegment timed = ScriptedProvider::segment("kept", 0, 1);
    timed.words = QList<WordTimingInfo>{{"kept", 0.1, 0.9, 0.8f}};
    const QList<TranscriptSegment> transcript{timed, ScriptedProvider::segment("no end", 1, std::nullopt),
                                              ScriptedProvider::segment("", 2, 3)};
    const auto merged = ImportTranscriptMerger::merge(transcript, DiarizationOutput{});
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0].words, timed.words);
    EXPECT_FALSE(merged[0].speakerId.has_value());
    const auto plain = ImportTranscriptMerger::withoutSpeakers(transcript);
    EXPECT_EQ(plain.size(), 2); // the empty text is the importer's to drop, not this conversion's
    const DiarizationOutput output{.segments = {{"s2", 0, 1}, {"s1", 1, 2}, {"s2", 2, 3}}};
    EXPECT_EQ(output.speakerIds(), QStringList({"s1", "s2"}));
}

TEST_F(AudioFileImporterTest, ImportsEveryFormatIntoAnM4aAndLeavesTheSourceAlone)
{
    const struct
    {
        const char *file;
        const char *as;
        bool inPlace;
        const char *relabelledAs = nullptr;
    } cases[] = {
            {"speech.wav", "talk.WAV", false},
            {"speech.mp3", "talk.mp3", false},
            {"speech.ogg", "talk.ogg", false},
            {"speech.flac", "talk.flac", false},
            {"speech.m4a", "talk.m4a", true},
            {"clip.mp4", "clip.mp4", false, ".m4a"},
            // An mp3 named .wav is read as what it is.
            {"speech.mp3", "mislabelled.wav", false, ".mp3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.as);
        const QString source = copyOf(c.file, c.as);
        const QByteArray digest = fileDigest(source);
        states.clear();
        const ImportResult result = import(source, 2);
        EXPECT_EQ(fileDigest(source), digest);
        EXPECT_NEAR(result.audioDuration, 3.3, 1.5);
        EXPECT_EQ(result.engine, QString("scripted"));
        if (c.inPlace) {
            EXPECT_EQ(result.audioURL, source);
            EXPECT_FALSE(states.contains(StateKind::extractingAudio));
        } else {
            EXPECT_EQ(QFileInfo(result.audioURL).absolutePath(), QFileInfo(workDir).absoluteFilePath());
            EXPECT_TRUE(result.audioURL.endsWith(".m4a"));
            // Only the result is left: the relabelled copy is gone.
            EXPECT_EQ(workFiles(), QStringList{QFileInfo(result.audioURL).fileName()});
            EXPECT_EQ(AudioFileImporter::sniffedExtension(result.audioURL), QString("m4a"));
            EXPECT_TRUE(states.contains(StateKind::extractingAudio));
        }
        // The transcription hears the picked file (or its relabelled copy), beside the export.
        const QString heard = provider->transcribedFiles.last();
        if (c.relabelledAs) {
            EXPECT_EQ(QFileInfo(heard).absolutePath(), QFileInfo(workDir).absoluteFilePath()) << heard.toStdString();
            EXPECT_TRUE(heard.endsWith(c.relabelledAs)) << heard.toStdString();
            EXPECT_NE(heard, result.audioURL);
        } else {
            EXPECT_EQ(heard, source);
        }
        EXPECT_EQ(states.first(), StateKind::validating);
        EXPECT_EQ(states.last(), StateKind::completed);
        EXPECT_EQ(importer->state().kind, StateKind::completed);
        ASSERT_TRUE(toolkit->lastConfig);
        EXPECT_EQ(toolkit->lastConfig->numSpeakers, 2);
    }
}

// The export runs beside the transcription: a slow export that waits for the transcription to
// start would never end if the import awaited it first. A failed export fails the import with its
// own error as before; a failed transcription stops the export. Nothing stays behind either way.
TEST_F(AudioFileImporterTest, TheTranscriptionRunsBesideTheExportAndEitherFailureEndsTheImport)
{
    enum class Outcome { completes, exportFails, transcriptionFails };
    const struct
    {
        const char *name;
        Outcome outcome;
    } cases[] = {
            {"completes", Outcome::completes},
            {"export fails", Outcome::exportFails},
            {"transcription fails", Outcome::transcriptionFails},
    };
    const auto waitFor = [](const std::function<bool()> &condition) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition() && std::chrono::steady_clock::now() < guard)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return condition();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> transcribing = false;
        std::atomic<bool> exportEnded = false;
        std::atomic<bool> heardBeforeExportEnded = false;
        std::atomic<bool> exportStopped = false;
        const QString m4a = ImportMedia::shared().path("speech.m4a");
        importer = std::make_unique<AudioFileImporter>(AudioFileImporter::Options{
                .diarizer = diarizer.get(),
                .workingDirectory = workDir,
                .exportAudio = [&](const QString &, const QString &output, const std::atomic<bool> &stop) {
                    const auto ended = qScopeGuard([&] { exportEnded = true; });
                    if (c.outcome == Outcome::transcriptionFails) {
                        exportStopped = waitFor([&] { return stop.load(); });
                        throw CancellationError();
                    }
                    heardBeforeExportEnded = waitFor([&] { return transcribing.load(); });
                    if (c.outcome == Outcome::exportFails)
                        throw ImportError::audioExtractionFailed(
                                makeErrorPtr(std::runtime_error("No space left on device")));
                    QFile::copy(m4a, output);
                }});
        QObject::connect(importer.get(), &AudioFileImporter::stateChanged,
                         [this] { states.append(importer->state().kind); });
        provider->onTranscribe = [&](const QString &) -> QList<TranscriptSegment> {
            transcribing = true;
            if (c.outcome == Outcome::transcriptionFails)
                throw std::runtime_error("The engine broke");
            return {ScriptedProvider::segment("hello there", 0.2, 1.4)};
        };
        states.clear();
        const QString source = copyOf("speech.wav", QStringLiteral("beside-%1.wav").arg(int(c.outcome)));
        const QByteArray digest = fileDigest(source);
        const int stopsBefore = provider->stops;
        if (c.outcome == Outcome::completes) {
            const ImportResult result = import(source);
            EXPECT_TRUE(heardBeforeExportEnded) << "the transcription started only after the export ended";
            EXPECT_EQ(fileDigest(result.audioURL), fileDigest(m4a)) << "the upload is not the export's file";
            EXPECT_EQ(workFiles(), QStringList{QFileInfo(result.audioURL).fileName()});
            EXPECT_NEAR(result.audioDuration, 3.3, 1.5);
            EXPECT_EQ(states.mid(0, 3),
                      QList<StateKind>({StateKind::validating, StateKind::extractingAudio, StateKind::transcribing}));
            EXPECT_EQ(states.mid(states.size() - 3),
                      QList<StateKind>({StateKind::diarizing, StateKind::merging, StateKind::completed}));
        } else if (c.outcome == Outcome::exportFails) {
            EXPECT_EQ(importError(source), Kind::audioExtractionFailed) << lastError.toStdString();
            EXPECT_EQ(lastError, "Failed to extract audio: No space left on device");
            EXPECT_TRUE(heardBeforeExportEnded);
            EXPECT_NE(importer->state().kind, StateKind::failed) << "an export's failure is not the transcription's";
            EXPECT_EQ(provider->stops, stopsBefore + 1) << "the provider started beside the export was not stopped";
        } else {
            EXPECT_EQ(importError(source), Kind::transcriptionFailed) << lastError.toStdString();
            EXPECT_TRUE(exportStopped) << "the export ran on after the transcription failed";
            EXPECT_EQ(importer->state().kind, StateKind::failed);
        }
        EXPECT_TRUE(exportEnded) << "the import ended before its export";
        if (c.outcome != Outcome::completes) {
            EXPECT_EQ(workFiles(), QStringList());
        }
        EXPECT_EQ(fileDigest(source), digest);
    }
}

TEST_F(AudioFileImporterTest, TheNextImportRemovesThePreviousExportAndTwoExportsNeverShareAName)
{
    const QString source = copyOf("speech.wav");
    const ImportResult first = import(source);
    const QString firstFile = first.audioURL;
    EXPECT_TRUE(QFile::exists(firstFile));
    const ImportResult second = import(source);
    EXPECT_NE(second.audioURL, firstFile);
    EXPECT_FALSE(QFile::exists(firstFile));
    EXPECT_TRUE(QFile::exists(second.audioURL));
    importer.reset();
    EXPECT_FALSE(QFile::exists(second.audioURL));
}

TEST_F(AudioFileImporterTest, BrokenAndUnusableFilesGiveTheirErrorsAndLeaveNothingBehind)
{
    QFile::copy(ImportMedia::shared().path("clip.mp4"), m_dir.filePath("cut.mp4"));
    ASSERT_TRUE(truncateTo(m_dir.filePath("cut.mp4"), 0.5));
    QFile::copy(ImportMedia::shared().path("speech.m4a"), m_dir.filePath("cut.m4a"));
    ASSERT_TRUE(truncateTo(m_dir.filePath("cut.m4a"), 0.4));
    // With the index first, a cut file still opens and announces its whole length.
    for (const char *name : {"cut-indexed.m4a", "cut-indexed.mp4"})
        ASSERT_TRUE(ffmpegTool({"-i", ImportMedia::shared().path("clip.mp4"), "-c", "copy", "-movflags", "+faststart",
                                m_dir.filePath(name)})
                    && truncateTo(m_dir.filePath(name), 0.5));
    QFile garbage(m_dir.filePath("noise.mp3"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    QFile text(m_dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not audio");
    text.close();
    QFile(m_dir.filePath("empty.wav")).open(QIODevice::WriteOnly);
    // A picture given an audio file's name.
    ASSERT_TRUE(ffmpegTool({"-f", "lavfi", "-i", "color=c=red:s=16x16", "-frames:v", "1", "-c:v", "png", "-f", "image2",
                            m_dir.filePath("picture.mp3")}));
    ASSERT_TRUE(QFile::copy(m_dir.filePath("picture.mp3"), m_dir.filePath("picture.m4a")));

    const struct
    {
        QString path;
        Kind kind;
        StateKind state;
    } cases[] = {
            {copyOf("silent-video.mp4"), Kind::noAudioTrack, StateKind::extractingAudio},
            {copyOf("blip.wav"), Kind::noAudioTrack, StateKind::extractingAudio},
            {m_dir.filePath("cut.mp4"), Kind::audioExtractionFailed, StateKind::extractingAudio},
            {m_dir.filePath("cut.m4a"), Kind::audioExtractionFailed, StateKind::validating},
            {m_dir.filePath("cut-indexed.m4a"), Kind::audioExtractionFailed, StateKind::validating},
            {m_dir.filePath("cut-indexed.mp4"), Kind::audioExtractionFailed, StateKind::extractingAudio},
            {m_dir.filePath("noise.mp3"), Kind::audioExtractionFailed, StateKind::extractingAudio},
            {m_dir.filePath("notes.txt"), Kind::unsupportedFormat, StateKind::validating},
            {m_dir.filePath("picture.mp3"), Kind::unsupportedFormat, StateKind::validating},
            {m_dir.filePath("picture.m4a"), Kind::unsupportedFormat, StateKind::validating},
            {m_dir.filePath("missing.wav"), Kind::fileNotFound, StateKind::validating},
            {m_dir.filePath("empty.wav"), Kind::fileEmpty, StateKind::idle},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        importer = std::make_unique<AudioFileImporter>(
                AudioFileImporter::Options{.diarizer = diarizer.get(), .workingDirectory = workDir});
        const QByteArray digest = fileDigest(c.path);
        EXPECT_EQ(importError(c.path), c.kind) << lastError.toStdString();
        EXPECT_EQ(importer->state().kind, c.state);
        EXPECT_EQ(workFiles(), QStringList());
        EXPECT_EQ(fileDigest(c.path), digest);
        if (c.path.contains("picture")) {
            EXPECT_EQ(lastError, "Unsupported file format: PNG image, not audio or video");
        }
        if (c.path.contains("cut-indexed")) {
            // What is in the file against the whole it announces.
            const QRegularExpressionMatch match
                    = QRegularExpression("^Failed to extract audio: The file is cut short: only ([0-9.]+) s of its "
                                         "([0-9.]+) s of audio are in it$")
                              .match(lastError);
            ASSERT_TRUE(match.hasMatch()) << lastError.toStdString();
            EXPECT_LT(match.captured(1).toDouble(), match.captured(2).toDouble() * 0.75);
            EXPECT_GT(match.captured(2).toDouble(), 2.5);
        }
    }
    EXPECT_EQ(provider->starts, 0);
}

TEST_F(AudioFileImporterTest, SizeLimitsAreCheckedOnSparseFiles)
{
    const QString overSource = m_dir.filePath("huge.wav");
    ASSERT_TRUE(sparseFile(overSource, AudioFileImporter::maxSourceFileBytes + 1));
    EXPECT_EQ(importError(overSource), Kind::sourceFileTooLarge);
    EXPECT_EQ(lastError, "File is too large (500 MB). Maximum supported: 500 MB.");
    EXPECT_EQ(importer->state().kind, StateKind::idle);

    // Exactly at the limit passes the source check (the zeros then are no media).
    const QString atSource = m_dir.filePath("limit.wav");
    ASSERT_TRUE(sparseFile(atSource, AudioFileImporter::maxSourceFileBytes));
    EXPECT_EQ(importError(atSource), Kind::audioExtractionFailed);

    // A real .m4a (index first) padded with sparse zeros past the upload limit.
    const QString big = m_dir.filePath("big.m4a");
    ASSERT_TRUE(ffmpegTool(
            {"-i", ImportMedia::shared().path("speech.wav"), "-c:a", "aac", "-movflags", "+faststart", big}));
    ASSERT_TRUE(QFile(big).resize(AudioFileImporter::maxUploadFileBytes + 1));
    states.clear();
    EXPECT_EQ(importError(big), Kind::fileTooLarge);
    EXPECT_TRUE(lastError.startsWith("File size (125 MB) exceeds 125 MB upload limit")) << lastError.toStdString();
    EXPECT_FALSE(states.contains(StateKind::extractingAudio));
    EXPECT_EQ(QFileInfo(big).size(), AudioFileImporter::maxUploadFileBytes + 1);
}

TEST_F(AudioFileImporterTest, AudioLongerThanNinetyMinutesIsRefused)
{
    const QString longFile = m_dir.filePath("long.m4a");
    ASSERT_TRUE(ffmpegTool(
            {"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "5401", "-c:a", "aac", "-b:a", "8k", longFile}));
    EXPECT_EQ(importError(longFile), Kind::durationTooLong);
    EXPECT_EQ(lastError, "Audio duration (90 min) exceeds 90 min limit");
}

// A file's own length decides before any of it is transcoded: nothing is written to the working
// folder for a file that is refused as too long.
TEST_F(AudioFileImporterTest, TwoHourFilesAreRefusedBeforeAnyOfThemIsTranscoded)
{
    // Two hours of 8 kHz 16-bit silence: a real WAV header over sparse zeros.
    const quint32 dataBytes = 7200u * 16000u;
    QByteArray header;
    const auto put = [&](const char *tag) { header.append(tag, 4); };
    const auto u32 = [&](quint32 v) { header.append(reinterpret_cast<const char *>(&v), 4); };
    const auto u16 = [&](quint16 v) { header.append(reinterpret_cast<const char *>(&v), 2); };
    put("RIFF"), u32(36 + dataBytes), put("WAVE"), put("fmt "), u32(16);
    u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16); // PCM, mono, 8 kHz, 16 bits
    put("data"), u32(dataBytes);
    const QString wav = m_dir.filePath("two-hours.wav");
    ASSERT_TRUE(sparseFile(wav, header.size() + dataBytes, header));
    const QString mp3 = m_dir.filePath("two-hours.mp3");
    ASSERT_TRUE(ffmpegTool({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "7200", "-c:a", "libmp3lame", "-b:a",
                            "8k", mp3}));
    // The same WAV whose header gives no data size (as a streaming writer leaves it): its length
    // is reckoned from the file's size.
    QByteArray unsized = header;
    unsized.replace(unsized.size() - 4, 4, QByteArray(4, '\xff'));
    const QString streamedWav = m_dir.filePath("two-hours-unsized.wav");
    ASSERT_TRUE(sparseFile(streamedWav, unsized.size() + dataBytes, unsized));
    // A VBR MP3 without its Xing header that starts loud: guessed from its first frames' bit rate,
    // its length comes out at a fraction of the two hours it holds.
    const QString vbr = m_dir.filePath("two-hours-vbr.mp3");
    ASSERT_TRUE(ffmpegTool({"-f", "lavfi", "-i", "anoisesrc=r=22050:a=0.5:d=60", "-f", "lavfi", "-i",
                            "anullsrc=r=22050:cl=mono", "-filter_complex", "[0][1]concat=n=2:v=0:a=1,atrim=0:7200",
                            "-c:a", "libmp3lame", "-q:a", "0", "-write_xing", "0", vbr}));
    ASSERT_TRUE(QDir().mkpath(workDir));
    for (const QString &path : {wav, streamedWav, mp3, vbr}) {
        SCOPED_TRACE(path.toStdString());
        QFileSystemWatcher watcher({workDir});
        QSignalSpy changes(&watcher, &QFileSystemWatcher::directoryChanged);
        EXPECT_EQ(importError(path), Kind::durationTooLong);
        if (path == vbr) {
            // Counted to the limit, the rest reckoned at the pace of the quiet part.
            const QRegularExpressionMatch minutes
                    = QRegularExpression("^Audio duration \\(([0-9]+) min\\) exceeds 90 min limit$").match(lastError);
            ASSERT_TRUE(minutes.hasMatch()) << lastError.toStdString();
            EXPECT_GE(minutes.captured(1).toInt(), 110);
            EXPECT_LE(minutes.captured(1).toInt(), 125);
        } else {
            EXPECT_EQ(lastError, "Audio duration (120 min) exceeds 90 min limit");
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(changes.count(), 0) << "the file was transcoded before it was refused";
        EXPECT_EQ(provider->starts, 0);
    }
}

TEST_F(AudioFileImporterTest, SilentTranscriptFailsWithNoSpeech)
{
    provider->onTranscribe
            = [](const QString &) { return QList<TranscriptSegment>{ScriptedProvider::segment("  \n ", 0, 1)}; };
    EXPECT_EQ(importError(copyOf("speech.m4a")), Kind::noSpeechDetected);
    EXPECT_EQ(importer->state().kind, StateKind::failed);
    const auto *error = dynamic_cast<const ImportError *>(importer->state().error.get());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::noSpeechDetected);
    EXPECT_EQ(provider->stops, 1);
}

TEST_F(AudioFileImporterTest, SpeakersComeFromTheDiarizationAndItsFailureOnlyLosesThem)
{
    toolkit->onRun = [](const QString &) {
        return std::vector<RawDiarizationSegment>{{"S2", 0, 1.5, 0.9f}, {"S1", 1.5, 3, 0.8f}};
    };
    const QString source = copyOf("speech.m4a");
    ImportResult result = import(source);
    ASSERT_EQ(result.segments.size(), 2);
    EXPECT_EQ(result.segments[0].speakerId, QString("S2"));
    EXPECT_EQ(result.segments[1].speakerId, QString("S1"));
    EXPECT_EQ(result.speakers, QStringList({"S1", "S2"}));
    ASSERT_TRUE(result.diarizationQualitySignal);
    EXPECT_EQ(result.diarizationQualitySignal->achievedSpeakers, 2);

    LogCapture log;
    toolkit->onRun = [](const QString &) -> std::vector<RawDiarizationSegment> {
        throw CommonError("The diarizer broke", {.domain = Log::Domain::recording});
    };
    result = import(source);
    EXPECT_EQ(result.segments.size(), 2);
    EXPECT_FALSE(result.segments[0].speakerId.has_value());
    EXPECT_TRUE(result.speakers.isEmpty());
    EXPECT_FALSE(result.diarizationQualitySignal);
    EXPECT_EQ(importer->state().kind, StateKind::completed);
    const QString texts = log.texts().join('\n');
    EXPECT_TRUE(texts.contains("Import diarization failed"));
    EXPECT_TRUE(texts.contains("Import diarization: nil — no speaker info"));
}

// The speakers need nothing of the transcript: they are told apart while the words are still being
// transcribed, on the diarizer's one thread (the engine's workers left to the transcription), and
// the import ends with both.
TEST_F(AudioFileImporterTest, TheSpeakersAreToldApartBesideTheWords)
{
    std::atomic<bool> diarizing{false};
    std::atomic<int> piecesElsewhere{0};
    toolkit->onRun = [&](const QString &) {
        diarizing = true;
        const std::thread::id self = std::this_thread::get_id();
        whisper::parallelFor(
                64,
                [&](int, int) {
                    if (std::this_thread::get_id() != self)
                        ++piecesElsewhere;
                },
                1);
        return std::vector<RawDiarizationSegment>{{"S2", 0, 1.5, 0.9f}, {"S1", 1.5, 3, 0.8f}};
    };
    bool heardDuringTranscription = false;
    provider->onTranscribe = [&](const QString &) {
        heardDuringTranscription = test::waitUntil([&] { return diarizing.load(); });
        return QList<TranscriptSegment>{ScriptedProvider::segment("hello there", 0.2, 1.4),
                                        ScriptedProvider::segment("general kenobi", 1.6, 2.6)};
    };
    const ImportResult result = import(copyOf("speech.wav"));
    EXPECT_TRUE(heardDuringTranscription) << "the diarizer did not run while the words were transcribed";
    EXPECT_EQ(piecesElsewhere.load(), 0) << "the diarizer beside the transcription took the engine's workers";
    EXPECT_EQ(result.speakers, QStringList({"S1", "S2"}));
    ASSERT_EQ(result.segments.size(), 2);
    EXPECT_EQ(result.segments[0].speakerId, QString("S2"));
}

// A transcription that fails while the speakers are still being told apart fails the import as
// before, and the diarizer is stopped and done with the file before the import returns.
TEST_F(AudioFileImporterTest, AFailedTranscriptionStopsTheSpeakersBesideIt)
{
    std::atomic<bool> running{false}, stopped{false}, ended{false};
    toolkit->onRun = [&](const QString &) -> std::vector<RawDiarizationSegment> {
        running = true;
        const CancellationFlag flag = toolkit->lastCancellation;
        // Until told to stop (given up after the hang guard, where nothing tells it).
        QElapsedTimer waited;
        waited.start();
        while (!(flag && flag->isCancelled()) && waited.elapsed() < test::hangGuard(0))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stopped = flag && flag->isCancelled();
        ended = true;
        throw CancellationError();
    };
    provider->onTranscribe = [&](const QString &) -> QList<TranscriptSegment> {
        EXPECT_TRUE(test::waitUntil([&] { return running.load(); }));
        throw TranscriberError::modelNotDownloaded();
    };
    EXPECT_EQ(importError(copyOf("speech.wav")), Kind::transcriptionFailed) << lastError.toStdString();
    EXPECT_TRUE(stopped.load()) << "the diarizer was not told to stop";
    EXPECT_TRUE(ended.load()) << "the import returned while the diarizer still ran";
}

// The diarizer hears the picked file decoded, not the AAC export made of it for the upload (the
// speakers found moved with the export's encoding); a picked .m4a is both. A file gone by the time
// of the diarization leaves the export to stand in.
TEST_F(AudioFileImporterTest, TheDiarizerHearsThePickedFileNotItsExport)
{
    QString heard;
    toolkit->onRun = [&heard](const QString &path) {
        heard = path;
        return std::vector<RawDiarizationSegment>{{"S1", 0, 3, 0.9f}};
    };
    for (const char *name : {"speech.wav", "speech.mp3", "speech.flac", "clip.mp4", "speech.m4a"}) {
        const QString source = copyOf(QString::fromLatin1(name));
        const ImportResult result = import(source);
        EXPECT_EQ(heard, source) << name;
        EXPECT_EQ(result.speakers, QStringList{"S1"}) << name;
    }
    // A diarizer new to this import prepares its models first, beside the export and the words:
    // the file goes then, once the export has read it (it writes as it reads), and the export is
    // heard in its place.
    const QString gone = copyOf("speech.wav", "gone.wav");
    auto preparing = std::make_shared<ScriptedToolkit>();
    preparing->onRun = toolkit->onRun;
    const QString work = workDir;
    const QStringList before = workFiles();
    preparing->onPrepare = [gone, work, before] {
        QElapsedTimer waited;
        waited.start();
        const auto exportWritten = [&] {
            for (const QFileInfo &file : QDir(work).entryInfoList(QDir::Files))
                if (!before.contains(file.fileName()) && file.size() > 0)
                    return true;
            return false;
        };
        while (!exportWritten() && waited.elapsed() < test::kHangGuardMs)
            QThread::msleep(10);
        QFile::remove(gone);
    };
    DiarizationModelManager fresh(preparing);
    importer = std::make_unique<AudioFileImporter>(
            AudioFileImporter::Options{.diarizer = &fresh, .workingDirectory = workDir});
    const ImportResult result = import(gone);
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_EQ(heard, result.audioURL);
    EXPECT_NE(heard, gone);
    EXPECT_EQ(result.speakers, QStringList{"S1"});
    importer.reset();
}

// Our own diarizer end to end: two espeak-ng voices taking turns, as an MP3, imported; the
// transcript's turns take the speakers the diarizer found in the exported audio.
TEST_F(AudioFileImporterTest, TwoVoicesTakingTurnsBecomeTwoSpeakersWithTheRealDiarizer)
{
    const std::optional<Conversation> conversation
            = voiceConversation({QStringLiteral("en-us"), QStringLiteral("en+f3")}, m_dir.path());
    if (!conversation)
        GTEST_SKIP() << "espeak-ng is not available";
    const QString source = m_dir.filePath("meeting.mp3");
    ASSERT_TRUE(ffmpegTool({"-i", conversation->path, "-c:a", "libmp3lame", "-b:a", "64k", source}));
    provider->onTranscribe = [&](const QString &) {
        QList<TranscriptSegment> transcript;
        for (qsizetype i = 0; i < conversation->reference.size(); ++i)
            transcript.append(ScriptedProvider::segment(kMeetingSentences[i], conversation->reference[i].startTime,
                                                        conversation->reference[i].endTime));
        return transcript;
    };
    DiarizationModelManager ourDiarizer;
    AudioFileImporter realImporter({.diarizer = &ourDiarizer, .workingDirectory = workDir});
    auto task = realImporter.importFile(source, QStringLiteral("en"), provider, std::nullopt);
    const ImportResult result = runTask(std::move(task), std::chrono::seconds(120));

    EXPECT_EQ(result.speakers.size(), 2) << result.speakers.join(' ').toStdString();
    ASSERT_TRUE(result.diarizationQualitySignal);
    EXPECT_EQ(result.diarizationQualitySignal->achievedSpeakers, 2);
    ASSERT_EQ(result.segments.size(), conversation->reference.size());
    // Every turn has a speaker; the turns of one voice share theirs, the two voices differ.
    QMap<QString, QString> speakerOfVoice;
    for (qsizetype i = 0; i < result.segments.size(); ++i) {
        const ImportedSegment &segment = result.segments[i];
        ASSERT_TRUE(segment.speakerId) << "turn " << i << " has no speaker";
        EXPECT_TRUE(result.speakers.contains(*segment.speakerId));
        const QString &voice = conversation->reference[i].speakerId;
        if (!speakerOfVoice.contains(voice))
            speakerOfVoice.insert(voice, *segment.speakerId);
        EXPECT_EQ(*segment.speakerId, speakerOfVoice.value(voice)) << "turn " << i << " of " << voice.toStdString();
    }
    ASSERT_EQ(speakerOfVoice.size(), 2);
    EXPECT_NE(speakerOfVoice.first(), speakerOfVoice.last());
    EXPECT_EQ(QFileInfo(result.audioURL).suffix(), "m4a");
    EXPECT_EQ(realImporter.state().kind, StateKind::completed);
}

// A transcript whose utterances run across the speaker changes, as an engine's do (it cuts at
// lengths and pauses, not at voices): seven words a segment, each word timed inside its turn. The
// real diarizer on two and on three espeak-ng voices; every word must end with its own voice's
// speaker, and a clean meeting of voices this far apart is not flagged as doubtful.
TEST_F(AudioFileImporterTest, WordsOfUtterancesAcrossTurnsTakeTheirOwnVoicesSpeaker)
{
    const QList<QStringList> meetings{{"en-us", "en+f3"}, {"en-us", "en+f3", "en+m7"}};
    for (const QStringList &voices : meetings) {
        SCOPED_TRACE(voices.join(' ').toStdString());
        const QString folder = m_dir.filePath(voices.join('_'));
        QDir().mkpath(folder);
        const std::optional<Conversation> conversation = voiceConversation(voices, folder);
        if (!conversation)
            GTEST_SKIP() << "espeak-ng is not available";
        const QString source = QDir(folder).filePath("meeting.m4a");
        ASSERT_TRUE(ffmpegTool({"-i", conversation->path, "-c:a", "aac", "-b:a", "64k", source}));

        // The sentences' words spread over their turns by length; the voice of each word is its turn's.
        QList<WordTimingInfo> words;
        QMap<double, QString> voiceOfWord; // by start time
        for (qsizetype t = 0; t < conversation->reference.size(); ++t) {
            const DiarizationSegment &turn = conversation->reference[t];
            const QStringList sentence = kMeetingSentences[t].split(' ');
            const double perChar = (turn.endTime - turn.startTime) / double(kMeetingSentences[t].size() + 1);
            double at = turn.startTime;
            for (const QString &word : sentence) {
                const double end = at + perChar * double(word.size() + 1);
                words.append({word, at, end, 0.9f});
                voiceOfWord.insert(at, turn.speakerId);
                at = end;
            }
        }
        provider->onTranscribe = [&](const QString &) {
            QList<TranscriptSegment> transcript;
            for (qsizetype i = 0; i < words.size(); i += 7) {
                const QList<WordTimingInfo> group = words.mid(i, 7);
                QStringList texts;
                for (const WordTimingInfo &word : group)
                    texts.append(word.word);
                TranscriptSegment segment
                        = ScriptedProvider::segment(texts.join(' '), group.first().start, group.last().end);
                segment.words = group;
                transcript.append(segment);
            }
            return transcript;
        };
        DiarizationModelManager ourDiarizer;
        AudioFileImporter realImporter({.diarizer = &ourDiarizer, .workingDirectory = workDir});
        auto task = realImporter.importFile(source, QStringLiteral("en"), provider, std::nullopt);
        const ImportResult result = runTask(std::move(task), std::chrono::seconds(120));
        ASSERT_EQ(result.speakers.size(), voices.size()) << result.speakers.join(' ').toStdString();

        // Each voice's speaker is the one most of its words carry; words elsewhere are wrong.
        QMap<QString, QMap<QString, int>> votes;
        qsizetype total = 0;
        QString joined;
        for (const ImportedSegment &segment : result.segments) {
            ASSERT_TRUE(segment.words);
            joined += segment.text + ' ';
            for (const WordTimingInfo &word : *segment.words) {
                ++votes[voiceOfWord.value(word.start)][segment.speakerId.value_or("none")];
                ++total;
            }
        }
        EXPECT_EQ(total, words.size());
        QStringList allWords;
        for (const WordTimingInfo &word : words)
            allWords.append(word.word);
        EXPECT_EQ(joined.trimmed(), allWords.join(' ')); // nothing lost, nothing doubled
        qsizetype right = 0;
        QSet<QString> speakersOfVoices;
        for (const auto &voteOfVoice : votes) {
            const auto best = std::max_element(voteOfVoice.begin(), voteOfVoice.end());
            right += *best;
            speakersOfVoices.insert(best.key());
        }
        EXPECT_EQ(speakersOfVoices.size(), voices.size());
        EXPECT_LE(double(total - right) / double(total), 0.03) << total - right << " of " << total << " words";
        ASSERT_TRUE(result.diarizationQualitySignal);
        EXPECT_FALSE(result.diarizationQualitySignal->lowConfidence)
                << "quality " << result.diarizationQualitySignal->silhouette.value_or(-1);
    }
}

TEST_F(AudioFileImporterTest, WarmingProviderFallsBackToWhisperAndAMissingModelFails)
{
    provider->onStart = [] { throw TranscriberError::providerWarmingUp("Scripted"); };
    auto replacement = std::make_shared<ScriptedProvider>();
    replacement->engine = QStringLiteral("whisper_tiny");
    whisper = replacement;
    const QString source = copyOf("speech.m4a");
    ImportResult result = import(source);
    EXPECT_EQ(result.engine, QString("whisper_tiny"));
    EXPECT_EQ(replacement->transcribedFiles.size(), 1);
    EXPECT_EQ(replacement->stops, 1);
    EXPECT_TRUE(provider->transcribedFiles.isEmpty());

    replacement->onStart = [] { throw TranscriberError::providerWarmingUp("Whisper"); };
    EXPECT_EQ(importError(source), Kind::transcriptionFailed);
    EXPECT_EQ(importer->state().kind, StateKind::failed);

    provider->onStart = [] { throw TranscriberError::modelNotDownloaded(); };
    EXPECT_EQ(importError(source), Kind::transcriptionFailed);
    const auto *error = dynamic_cast<const TranscriberError *>(importer->state().error.get());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TranscriberError::Kind::modelNotDownloaded);

    // Another start error passes through as it is.
    provider->onStart = [] { throw TranscriberStartError::localeNotSupported("xx"); };
    EXPECT_THROW(import(source), TranscriberStartError);
    EXPECT_EQ(importer->state().kind, StateKind::transcribing);
}

TEST_F(AudioFileImporterTest, LanguageUnknownMeansAutomaticAndOtherCodesPassUnchanged)
{
    const QString source = copyOf("speech.m4a");
    auto task = importer->importFile(source, QStringLiteral("unknown"), provider);
    static_cast<void>(runTask(std::move(task), std::chrono::seconds(30)));
    EXPECT_FALSE(provider->startLanguage.has_value());
    auto second = importer->importFile(source, QStringLiteral("EN-gb"), provider);
    static_cast<void>(runTask(std::move(second), std::chrono::seconds(30)));
    EXPECT_EQ(provider->startLanguage, QString("EN-gb"));
}

TEST_F(AudioFileImporterTest, CancelStopsTheImportAndRemovesWhatItWrote)
{
    const QString source = copyOf("clip.mp4");
    const QByteArray digest = fileDigest(source);
    auto task = importer->importFile(source, std::nullopt, provider);
    importer->cancel();
    EXPECT_THROW(runTask(std::move(task), std::chrono::seconds(30)), CancellationError);
    QCoreApplication::processEvents();
    EXPECT_EQ(importer->state().kind, StateKind::idle);
    EXPECT_EQ(workFiles(), QStringList());
    EXPECT_EQ(fileDigest(source), digest);
    EXPECT_EQ(provider->starts, 0);
}

TEST_F(AudioFileImporterTest, TranscribesRealSpeechWithThePocketsphinxProvider)
{
    Speech::PocketSphinxAssetInventory inventory{{QStringLiteral("/usr/share/pocketsphinx/model")}};
    if (!inventory.isTranscriberAvailable())
        GTEST_SKIP() << "no pocketsphinx model";
    auto sphinx = std::make_shared<SystemSpeechProvider>(inventory);
    QList<float> progress;
    QObject::connect(importer.get(), &AudioFileImporter::stateChanged, [&] {
        if (importer->state().kind == StateKind::transcribing)
            progress.append(importer->state().progress);
    });
    // Read speech ("he was not an ill disposed young man") in a video with a picture track.
    const QString clip = m_dir.filePath("reader.mov");
    ASSERT_TRUE(ffmpegTool({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-i",
                            "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav",
                            "-shortest", "-c:v", "mpeg4", "-c:a", "aac", "-f", "mov", clip}));
    auto task = importer->importFile(clip, QStringLiteral("en-US"), sphinx);
    const ImportResult result = runTask(std::move(task), std::chrono::seconds(60));
    ASSERT_FALSE(result.segments.isEmpty());
    QString text;
    for (const ImportedSegment &segment : result.segments)
        text += segment.text + ' ';
    int heard = 0;
    for (const char *word : {"he", "was", "not", "ill", "disposed", "young", "man"})
        heard += text.split(' ').contains(word);
    EXPECT_GE(heard, 4) << text.toStdString();
    EXPECT_NEAR(result.audioDuration, 2.99, 0.3);
    EXPECT_EQ(result.engine, sphinx->engineIdentifier());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), 0.0f);
    EXPECT_EQ(progress.last(), 1.0f);
}

namespace {
// The import as a user runs it after downloading whisper-tiny: the importer's own Whisper provider
// over the installed model.
class RealWhisperImport : public AudioFileImporterTest
{
protected:
    void SetUp() override
    {
        MURVANE_REQUIRE_DOWNLOADED_WHISPER_TINY();
        AudioFileImporterTest::SetUp();
    }
};
} // namespace

TEST_F(RealWhisperImport, AMemoHeardByWhisperTinyGivesItsWordsInsideTheFile)
{
    DownloadedWhisperTiny model;
    ASSERT_TRUE(model.load());
    auto tiny = std::make_shared<WhisperProvider>(model.manager());
    const QString memo = copyOf("speech.m4a");
    auto task = importer->importFile(memo, QStringLiteral("en"), tiny);
    const ImportResult result = runTask(std::move(task), std::chrono::minutes(5));
    EXPECT_EQ(result.engine, std::optional(QStringLiteral("whisper_tiny")));
    QStringList texts;
    for (const ImportedSegment &segment : result.segments) {
        texts << segment.text;
        EXPECT_GE(segment.startTime, 0.0) << segment.text.toStdString();
        EXPECT_LE(segment.endTime, result.audioDuration + 1e-3) << segment.text.toStdString();
    }
    EXPECT_LE(wordErrors(words(QStringLiteral("hello world, this file is imported as a recording")),
                         words(texts.join(u' '))),
              2)
            << texts.join(u' ').toStdString();
}

// A dictated memo of one voice, imported with whisper-tiny as a user does after downloading it:
// its rows are sentences, not the pieces of 3 to 5 s that the model cuts (it cut "the job
// descriptions have been waiting" from "for my review since Monday."), and every word is still
// there, timed inside its row.
TEST_F(RealWhisperImport, AMemosRowsAreWholeSentences)
{
    const QString script = QStringLiteral(
            "Note to self about the quarterly review. The numbers for the third quarter came in lower than we expected, "
            "mostly because two of the larger orders slipped into October. I want to talk to the sales team about "
            "how we forecast those orders, because this is the second time it has happened this year. "
            "For the product side, the new onboarding flow is finally ready for testing, and I would like "
            "at least five customers to try it before we release it to everyone. "
            "Remember to book the meeting room for Thursday afternoon and to invite the design team. "
            "Also ask Maria whether the budget for the conference trip was approved. "
            "If it was not, we should decide by next week whether we go at all. "
            "The last thing is the hiring plan. We still need two engineers and one designer, "
            "and the job descriptions have been waiting for my review since Monday. "
            "I will do that tomorrow morning before the stand up meeting.");
    DownloadedWhisperTiny model;
    ASSERT_TRUE(model.load());
    static const QRegularExpression sentenceEnd(QStringLiteral("[.?!][\"')\u201D]*$"));
    for (const char *voice : {"en-us", "en+f3"}) {
        const QString wav = m_dir.filePath(QStringLiteral("memo-%1.wav").arg(QString::fromLatin1(voice)));
        ASSERT_TRUE(runTool(QStringLiteral("espeak-ng"), {"-v", voice, "-w", wav, script}));
        const QString memo = wav + QStringLiteral(".m4a");
        ASSERT_TRUE(ffmpegTool({"-i", wav, "-c:a", "aac", memo}));
        auto tiny = std::make_shared<WhisperProvider>(model.manager());
        auto task = importer->importFile(memo, QStringLiteral("en"), tiny);
        const ImportResult result = runTask(std::move(task), std::chrono::minutes(5));
        ASSERT_GE(result.segments.size(), 2) << voice;
        QStringList rows;
        for (const ImportedSegment &segment : result.segments)
            rows << QStringLiteral("%1-%2 %3").arg(segment.startTime).arg(segment.endTime).arg(segment.text);
        const std::string shown = rows.join(u'\n').toStdString();
        QStringList texts;
        for (qsizetype i = 0; i < result.segments.size(); ++i) {
            const ImportedSegment &row = result.segments[i];
            texts << row.text;
            if (i + 1 < result.segments.size()) {
                const ImportedSegment &next = result.segments[i + 1];
                // Only a pause or a row that would last over 30 s leaves a sentence open.
                EXPECT_TRUE(sentenceEnd.match(row.text.trimmed()).hasMatch() || next.startTime - row.endTime > 1.0
                            || next.endTime - row.startTime > 30.0)
                        << voice << ": a row ends inside a sentence that the next one goes on with:\n" << shown;
            }
            ASSERT_TRUE(row.words.has_value()) << voice << ": " << row.text.toStdString();
            for (const WordTimingInfo &word : *row.words) {
                EXPECT_GE(word.start, row.startTime - 1e-6) << voice << ": " << word.word.toStdString();
                EXPECT_LE(word.end, row.endTime + 1e-6) << voice << ": " << word.word.toStdString();
            }
        }
        // The model's own mishearings aside, the memo is all there.
        const QStringList reference = words(script);
        EXPECT_LE(wordErrors(reference, words(texts.join(u' '))), reference.size() / 5) << voice << ":\n" << shown;
    }
}

// The import frees the model once its transcription is done, while the speakers told apart beside
// the words may still run, unless something else still uses it: a recording's transcriber started
// meanwhile keeps it. The next use loads it again.
TEST_F(RealWhisperImport, TheModelIsFreedBeforeTheSpeakersUnlessARecordingStillUsesIt)
{
    DownloadedWhisperTiny model;
    ASSERT_TRUE(model.load());
    const QString memo = copyOf("speech.m4a");
    std::weak_ptr<whisper::WhisperRecognizer> loaded = model.manager().currentRecognizer();
    std::atomic<int> diarized{0};
    std::atomic<bool> heldWhileDiarizing{false};
    toolkit->onRun = [&](const QString &) {
        heldWhileDiarizing = !loaded.expired();
        ++diarized;
        return std::vector<RawDiarizationSegment>{{QStringLiteral("S1"), 0.0f, 3.0f, 1.0f}};
    };
    const auto importWith = [&](const std::shared_ptr<WhisperProvider> &tiny) {
        auto task = importer->importFile(memo, QStringLiteral("en"), tiny);
        return runTask(std::move(task), std::chrono::minutes(5));
    };

    // A recording's transcriber holds the model through the import: it stays.
    auto recording = std::make_shared<WhisperProvider>(model.manager());
    runTask(recording->start(QStringLiteral("en")), std::chrono::seconds(30));
    EXPECT_FALSE(importWith(std::make_shared<WhisperProvider>(model.manager())).segments.isEmpty());
    ASSERT_EQ(diarized.load(), 1);
    EXPECT_TRUE(heldWhileDiarizing) << "the model was freed while a recording's transcriber used it";
    EXPECT_EQ(model.manager().currentRecognizer(), loaded.lock());
    runTask(recording->stop(), std::chrono::seconds(30));

    // The import alone: freed once its words are heard, not after the quiet spell.
    EXPECT_FALSE(importWith(std::make_shared<WhisperProvider>(model.manager())).segments.isEmpty());
    ASSERT_EQ(diarized.load(), 2);
    EXPECT_TRUE(loaded.expired()) << "the model was still in memory when the import ended";

    // The next use loads it again.
    auto next = std::make_shared<WhisperProvider>(model.manager());
    EXPECT_THROW(runTask(next->start(QStringLiteral("en")), std::chrono::seconds(30)), TranscriberError);
    ASSERT_TRUE(waitUntil([&] { return model.manager().currentRecognizer() != nullptr; }, 120000))
            << "the model was not loaded again";
    runTask(next->start(QStringLiteral("en")), std::chrono::seconds(30));
    auto again = next->transcribeAudioFile(memo, AudioChannel::system, 0);
    EXPECT_FALSE(runTask(std::move(again), std::chrono::minutes(2)).isEmpty());
    runTask(next->stop(), std::chrono::seconds(30));
}

namespace {
// The words a transcript holds, joined.
template<typename Segments>
QStringList wordsOf(const Segments &segments)
{
    QStringList texts;
    for (const auto &segment : segments)
        texts << segment.text;
    return words(texts.join(u' '));
}
} // namespace

// The import before let the model go: the next import's start finds it loading again and waits for
// the load (it failed with "Transcription failed" when it did not), and each hears its own file.
TEST_F(RealWhisperImport, AnImportRightAfterOneThatFreedTheModelWaitsForItsLoadAndHearsItsWords)
{
    DownloadedWhisperTiny model;
    ASSERT_TRUE(model.load());
    std::weak_ptr<whisper::WhisperRecognizer> loaded = model.manager().currentRecognizer();
    const QString spoken = QStringLiteral("Remember to book the meeting room for Thursday afternoon.");
    const QString wav = m_dir.filePath(QStringLiteral("reminder.wav"));
    ASSERT_TRUE(runTool(QStringLiteral("espeak-ng"), {"-v", "en-us", "-w", wav, spoken}));
    const QString reminder = wav + QStringLiteral(".m4a");
    ASSERT_TRUE(ffmpegTool({"-i", wav, "-c:a", "aac", reminder}));
    const QList<std::pair<QString, QString>> files{
            {copyOf("speech.m4a"), QStringLiteral("hello world, this file is imported as a recording")},
            {reminder, spoken}};
    for (qsizetype i = 0; i < files.size(); ++i) {
        const auto &[file, said] = files[i];
        auto task = importer->importFile(file, QStringLiteral("en"), std::make_shared<WhisperProvider>(model.manager()));
        const ImportResult result = runTask(std::move(task), std::chrono::minutes(5));
        EXPECT_EQ(result.engine, std::optional(QStringLiteral("whisper_tiny")));
        const QStringList heard = wordsOf(result.segments);
        EXPECT_LE(wordErrors(words(said), heard), 2) << "import " << i + 1 << ": " << heard.join(u' ').toStdString();
        if (i == 0) {
            ASSERT_TRUE(loaded.expired()) << "the first import kept the model: the second had nothing to wait for";
        }
    }
}

// A recording started once an import let the model go: its transcriber waits for the load, and its
// first chunk, finished while the model still loads, is heard by Whisper with its words.
TEST_F(RealWhisperImport, ARecordingStartedRightAfterAnImportHearsItsFirstChunkOnceTheModelIsBack)
{
    DownloadedWhisperTiny model;
    ASSERT_TRUE(model.load());
    std::weak_ptr<whisper::WhisperRecognizer> loaded = model.manager().currentRecognizer();
    const QString memo = copyOf("speech.m4a");
    auto imported = importer->importFile(memo, QStringLiteral("en"), std::make_shared<WhisperProvider>(model.manager()));
    EXPECT_FALSE(runTask(std::move(imported), std::chrono::minutes(5)).segments.isEmpty());
    ASSERT_TRUE(loaded.expired()) << "the import kept the model: the recording had nothing to wait for";

    // The recording's transcriber as a session starts it: Whisper only, so no other engine hears it.
    auto transcriber = TranscriberManager::create(TranscriptionProviderOption::whisper);
    transcriber->registerProvider(std::make_shared<WhisperProvider>(model.manager()), TranscriptionTier::system);
    auto started = transcriber->start(QStringLiteral("en"));
    const TranscriberManager::StartResult start = runTask(std::move(started), std::chrono::seconds(30));
    EXPECT_NE(start.kind, TranscriberManager::StartResult::Kind::noProvider);
    const CancellationFlag cancellation = std::make_shared<TranscriptionCancellation>();
    auto chunk = ChunkTranscripts::transcribeChannel(transcriber, memo, AudioChannel::microphone, 0,
                                                     QStringLiteral("en"), 0, cancellation);
    const ChannelTranscript heard = runTask(std::move(chunk), std::chrono::minutes(2));
    const QStringList said = words(QStringLiteral("hello world, this file is imported as a recording"));
    EXPECT_LE(wordErrors(said, wordsOf(heard.segments)), 2) << wordsOf(heard.segments).join(u' ').toStdString();
    EXPECT_EQ(transcriber->activeEngineIdentifier(), std::optional(QStringLiteral("whisper_tiny")));
    runTask(transcriber->stop(), std::chrono::seconds(30));
}

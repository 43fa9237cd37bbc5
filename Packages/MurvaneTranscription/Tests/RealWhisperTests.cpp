// The real whisper-tiny of the suite's download hearing a known spoken sentence, alone and as the
// provider the transcriber manager picks.
#include "MurvaneTestSupport/DownloadedWhisperModel.h"
#include "MurvaneTestSupport/Printers.h"
#include "MurvaneTestSupport/RunTask.h"
#include "MurvaneTestSupport/SpeechFixtures.h"
#include "MurvaneTranscription/SpeechAnalyzerProvider.h"
#include "MurvaneTranscription/SystemSpeechProvider.h"
#include "MurvaneTranscription/TranscriberManager.h"
#include "MurvaneTranscription/WhisperProvider.h"

#include <MurvanePlatform/AudioCapture/AudioFileReader.h>
#include <MurvanePlatform/Fakes/ManualScheduler.h>
#include <MurvaneWhisper/LogMel.h>

#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <set>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;

namespace {

const QString kSentence = QStringLiteral("Good morning everyone. Let us review the budget for the new project today.");

QString joined(const QList<TranscriptSegment> &segments)
{
    QStringList texts;
    for (const TranscriptSegment &segment : segments)
        texts << segment.text;
    return texts.join(u' ');
}

class RealWhisperTiny : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MURVANE_REQUIRE_DOWNLOADED_WHISPER_TINY();
        if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
            GTEST_SKIP() << "needs espeak-ng";
        m_speech = m_dir.filePath(QStringLiteral("sentence.wav"));
        ASSERT_TRUE(synthesize(kSentence, m_speech));
        m_model = std::make_unique<DownloadedWhisperTiny>(m_center);
    }

    // Few words wrong, and every time inside the file's stretch of the recording, in order.
    void expectTheSentence(const QList<TranscriptSegment> &segments, double start, double duration)
    {
        const QStringList reference = words(kSentence);
        const QStringList heard = words(joined(segments));
        EXPECT_LE(wordErrors(reference, heard), 2) << joined(segments).toStdString();
        double previous = start;
        for (const TranscriptSegment &segment : segments) {
            EXPECT_GE(segment.timestamp, previous - 1e-6) << segment.text.toStdString();
            ASSERT_TRUE(segment.endTime.has_value());
            EXPECT_LE(*segment.endTime, start + duration + 1e-3) << segment.text.toStdString();
            EXPECT_GE(*segment.endTime, segment.timestamp);
            previous = segment.timestamp;
        }
    }

    QTemporaryDir m_dir;
    NotificationCenter m_center;
    QString m_speech;
    std::unique_ptr<DownloadedWhisperTiny> m_model;
};

} // namespace

TEST_F(RealWhisperTiny, TheProviderHearsAKnownSentence)
{
    ASSERT_TRUE(m_model->load());
    auto provider = std::make_shared<WhisperProvider>(m_model->manager());
    runTask(provider->start(QStringLiteral("en")));
    const double duration = double(QFileInfo(m_speech).size() - 44) / (22050 * 2);
    auto transcription = provider->transcribeAudioFile(m_speech, AudioChannel::microphone, 25);
    const QList<TranscriptSegment> segments = runTask(std::move(transcription), std::chrono::minutes(5));
    expectTheSentence(segments, 25, duration);
    for (const TranscriptSegment &segment : segments)
        EXPECT_EQ(segment.language, std::optional(QStringLiteral("en")));
}

// Nothing loads the model before a recording or an import needs it; once nothing has used it for
// the quiet spell it is freed, and the next use loads it again.
TEST_F(RealWhisperTiny, TheModelLoadsOnFirstUseAndIsFreedAfterAQuietSpell)
{
    ManualScheduler scheduler;
    ScopedScheduler scoped(scheduler);
    WhisperModelManager &manager = m_model->manager();
    const double quiet = WhisperModelManager::idleReleaseSeconds;
    const double duration = double(QFileInfo(m_speech).size() - 44) / (22050 * 2);
    auto provider = std::make_shared<WhisperProvider>(manager);
    for (int use = 0; use < 2; ++use) {
        SCOPED_TRACE(use);
        EXPECT_EQ(manager.currentRecognizer(), nullptr);
        EXPECT_THROW(runTask(provider->start(QStringLiteral("en"))), TranscriberError); // warming up
        ASSERT_TRUE(waitUntil([&] { return manager.currentRecognizer() != nullptr; }));
        const std::weak_ptr<whisper::WhisperRecognizer> loaded = manager.currentRecognizer();
        runTask(provider->start(QStringLiteral("en")));
        // A started provider keeps it however long the recording lasts.
        scheduler.advance(2 * quiet);
        auto transcription = provider->transcribeAudioFile(m_speech, AudioChannel::microphone, 0);
        expectTheSentence(runTask(std::move(transcription), std::chrono::minutes(5)), 0, duration);
        scheduler.advance(2 * quiet);
        EXPECT_NE(manager.currentRecognizer(), nullptr);
        runTask(provider->stop());
        // The transcription's worker lets its copy go a moment after the transcription ends; the
        // spell is counted from the stop once only the manager holds the model.
        ASSERT_TRUE(waitUntil([&] { return loaded.use_count() == 1; }));
        scheduler.advance(quiet - 1);
        EXPECT_NE(manager.currentRecognizer(), nullptr);
        scheduler.advance(1);
        EXPECT_EQ(manager.currentRecognizer(), nullptr);
        EXPECT_TRUE(waitUntil([&] { return loaded.expired(); }));
    }
}

// A load nobody takes (the selection changed, a download of the selected model ended) is freed after
// the quiet spell as well; each use that ends starts the spell again.
TEST_F(RealWhisperTiny, ALoadNobodyUsesIsFreedAndEachUseStartsTheSpellAgain)
{
    ManualScheduler scheduler;
    ScopedScheduler scoped(scheduler);
    WhisperModelManager &manager = m_model->manager();
    const double quiet = WhisperModelManager::idleReleaseSeconds;
    ASSERT_TRUE(m_model->load());
    scheduler.advance(quiet / 2);
    auto provider = std::make_shared<WhisperProvider>(manager);
    runTask(provider->start(QStringLiteral("en")));
    runTask(provider->stop());
    scheduler.advance(quiet - 1);
    EXPECT_NE(manager.currentRecognizer(), nullptr);
    scheduler.advance(1);
    EXPECT_EQ(manager.currentRecognizer(), nullptr);
}

TEST_F(RealWhisperTiny, WithTheModelInstalledEveryOptionThatOffersWhisperRunsIt)
{
    ASSERT_TRUE(m_model->load());
    TranscriberManager::ProviderFactories factories = TranscriberManager::ProviderFactories::standard();
    factories.whisper = [this] { return std::make_shared<WhisperProvider>(m_model->manager()); };
    for (TranscriptionProviderOption option :
         {TranscriptionProviderOption::auto_, TranscriptionProviderOption::whisper}) {
        SCOPED_TRACE(rawValue(option).toStdString());
        auto manager = TranscriberManager::withDefaultProviders(option, factories, m_center);
        EXPECT_EQ(runTask(manager->start(QStringLiteral("en"))), TranscriberManager::StartResult::started());
        EXPECT_EQ(manager->activeEngineIdentifier(), std::optional(QStringLiteral("whisper_tiny")));
        EXPECT_EQ(manager->activeEngine(), std::optional(ClientTranscriptionEngine::whisperTiny));
        auto transcription = manager->transcribeAudioFile(m_speech, AudioChannel::microphone, 0);
        expectTheSentence(runTask(std::move(transcription), std::chrono::minutes(5)), 0, 60);
        runTask(manager->stop());
    }
}

namespace {

// espeak-ng's words at 16 kHz without the silence it puts around them, in its default voice or
// the one named.
std::vector<float> spokenTurn(const QTemporaryDir &dir, const QString &text, const QString &voice = {})
{
    const QString path = dir.filePath(QStringLiteral("turn.wav"));
    if (voice.isEmpty() ? !synthesize(text, path)
                        : runProgram(QStringLiteral("espeak-ng"),
                                     {QStringLiteral("-v"), voice, QStringLiteral("-w"), path, text})
                        != 0)
        return {};
    std::vector<float> samples = readMonoAudioFile(path, WhisperProvider::sampleRate).samples;
    const auto loud = [](float s) { return std::fabs(s) > 1e-3f; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    return first < last ? std::vector<float>(first, last) : std::vector<float>{};
}

// 0.3 s of silence, one voice's sentence about the budget, then `pause` seconds of silence;
// `sentenceEnd` is where its speech ends. Empty when espeak-ng did not speak.
std::vector<float> sentenceThenPause(const QTemporaryDir &dir, double pause, double &sentenceEnd)
{
    const auto rate = static_cast<size_t>(WhisperProvider::sampleRate);
    const std::vector<float> sentence
            = spokenTurn(dir, QStringLiteral("Good morning, shall we start with the budget."), QStringLiteral("en-us"));
    if (sentence.empty())
        return {};
    std::vector<float> audio(3 * rate / 10, 0.0f);
    audio.insert(audio.end(), sentence.begin(), sentence.end());
    sentenceEnd = static_cast<double>(audio.size()) / WhisperProvider::sampleRate;
    audio.resize(audio.size() + static_cast<size_t>(pause * WhisperProvider::sampleRate), 0.0f);
    return audio;
}

// Turns one after the other with `pause` seconds between them (0.15 s: as people answer each other;
// after a second tiny makes a short turn a segment of its own).
std::vector<float> turnsWithPauses(const QTemporaryDir &dir, const QStringList &texts,
                                   std::vector<std::pair<double, double>> &at, double pause = 0.15)
{
    std::vector<float> audio(static_cast<size_t>(0.3 * WhisperProvider::sampleRate), 0.0f);
    for (const QString &text : texts) {
        const std::vector<float> turn = spokenTurn(dir, text);
        at.emplace_back(audio.size() / WhisperProvider::sampleRate,
                        (audio.size() + turn.size()) / WhisperProvider::sampleRate);
        audio.insert(audio.end(), turn.begin(), turn.end());
        audio.resize(audio.size() + static_cast<size_t>(pause * WhisperProvider::sampleRate), 0.0f);
    }
    return audio;
}

whisper::TranscriptionSegment thanksOver(double start, double end)
{
    whisper::TranscriptionSegment segment;
    segment.text = QStringLiteral(" Thank you.");
    segment.start = static_cast<float>(start);
    segment.end = static_cast<float>(end);
    segment.avgLogprob = -0.3f;
    segment.noSpeechProb = 0.1f;
    segment.compressionRatio = 0.8f;
    return segment;
}

} // namespace

TEST_F(RealWhisperTiny, AThanksTurnIsKeptAndNothingIsHeardOverTheSilenceAfterIt)
{
    ASSERT_TRUE(m_model->load());
    std::vector<std::pair<double, double>> at;
    std::vector<float> audio
            = turnsWithPauses(m_dir,
                              {QStringLiteral("Good morning, let us look at the budget first."),
                               QStringLiteral("Thank you."), QStringLiteral("Moving on, sales grew last month.")},
                              at, 1.0);
    const double speechEnd = at.back().second;
    audio.resize(audio.size() + static_cast<size_t>(8 * WhisperProvider::sampleRate), 0.0f);
    const QString path = m_dir.filePath(QStringLiteral("turns.wav"));
    ASSERT_TRUE(writeWave16(path, audio));

    auto provider = std::make_shared<WhisperProvider>(m_model->manager());
    runTask(provider->start(QStringLiteral("en")));
    auto transcription = provider->transcribeAudioFile(path, AudioChannel::system, 0);
    const QList<TranscriptSegment> segments = runTask(std::move(transcription), std::chrono::minutes(5));
    const QStringList heard = words(joined(segments));
    EXPECT_TRUE(heard.contains(QStringLiteral("thank"))) << joined(segments).toStdString();
    EXPECT_TRUE(heard.contains(QStringLiteral("moving"))) << joined(segments).toStdString();
    for (const TranscriptSegment &segment : segments)
        EXPECT_LT(segment.timestamp, speechEnd + 0.5) << segment.text.toStdString();

    // The check itself, on the real recognizer: the spoken "thank you" holds speech, the silence
    // after the turns none.
    const VADFilter vad(WhisperProvider::vadConfig());
    const auto speechUnder = WhisperProvider::speechUnder(*m_model->manager().currentRecognizer(),
                                                          std::make_shared<whisper::SamplesInMemory>(audio), vad);
    EXPECT_TRUE(speechUnder(thanksOver(at[1].first, at[1].second)));
    EXPECT_FALSE(speechUnder(thanksOver(speechEnd + 2, speechEnd + 4)));
    whisper::TranscriptionSegment unsure = thanksOver(at[1].first, at[1].second);
    unsure.avgLogprob = -1.4f;
    EXPECT_FALSE(speechUnder(unsure));
}

TEST_F(RealWhisperTiny, EachSegmentCarriesTheScoresOfItsOwnTokens)
{
    ASSERT_TRUE(m_model->load());
    std::vector<std::pair<double, double>> at;
    const std::vector<float> audio = turnsWithPauses(
            m_dir,
            {QStringLiteral("The first item is the budget for the next quarter."), QStringLiteral("Thank you."),
             QStringLiteral("The second item is the new web site for the spring.")},
            at, 1.5);
    // A recognizer of its own on the tiny model, whose window steps the test runs again one by one.
    const auto model = m_model->loadModel();
    const auto recognizer = std::make_shared<const whisper::WhisperRecognizer>(model);
    WhisperProvider provider(m_model->manager());
    whisper::DecodingOptions options = provider.decodingOptions();
    options.language = QStringLiteral("en");
    options.temperatureFallbackCount = 0;
    const auto results = recognizer->transcribe(audio, options);
    // The window's decoding again, token by token (greedy: the same tokens).
    const whisper::LogMel mel = whisper::LogMel::compute(audio.data(), static_cast<int>(audio.size()), 80);
    const auto prompt = recognizer->prompt(options, model->config().languageToId.value("en"));
    whisper::WhisperModel::DecoderState state = model->startDecoder(model->encode(mel.window(0).data()));
    const whisper::WindowDecoding window = recognizer->decodeWindow(state, prompt, options, 0.0f, 1234u);
    ASSERT_GE(results[0].segments.size(), 2u) << results[0].text.toStdString();
    auto cursor = window.tokens.begin();
    std::set<float> scores;
    for (const whisper::TranscriptionSegment &segment : results[0].segments) {
        cursor = std::search(cursor, window.tokens.end(), segment.tokens.begin(), segment.tokens.end());
        ASSERT_NE(cursor, window.tokens.end());
        const auto from = static_cast<size_t>(cursor - window.tokens.begin()), to = from + segment.tokens.size();
        double sum = 0;
        size_t count = to - from;
        for (size_t i = from; i < to; ++i)
            sum += window.tokenLogprobs[i];
        if (to == window.tokens.size() && window.endLogprob) {
            sum += *window.endLogprob;
            ++count;
        }
        EXPECT_NEAR(segment.avgLogprob, sum / static_cast<double>(count), 1e-4) << segment.text.toStdString();
        EXPECT_EQ(segment.compressionRatio,
                  whisper::WhisperRecognizer::compressionRatio(model->tokenizer().decodeBytes(segment.tokens, true)));
        scores.insert(segment.avgLogprob);
        cursor += static_cast<std::ptrdiff_t>(segment.tokens.size());
    }
    EXPECT_GT(scores.size(), 1u) << "every segment had the window's figure";
}

// One voice's sentence, five seconds of silence, then another voice's five short turns, all in the
// first 30 s window: tiny closes the sentence's segment and says no more, and the turns after the
// silence must still be heard (a window ended there once skipped the rest of its 30 s with them).
TEST_F(RealWhisperTiny, TheTurnsAfterASilenceInTheWindowOfAClosedSentenceAreHeard)
{
    ASSERT_TRUE(m_model->load());
    const auto rate = static_cast<size_t>(WhisperProvider::sampleRate);
    double sentenceEnd = 0;
    std::vector<float> audio = sentenceThenPause(m_dir, 5.3, sentenceEnd);
    ASSERT_FALSE(audio.empty());
    const double silenceEnd = static_cast<double>(audio.size()) / WhisperProvider::sampleRate;
    const QStringList after = {QStringLiteral("Next we have to plan the summer party."),
                               QStringLiteral("The park is free on the last Friday of June."),
                               QStringLiteral("Please ask the team who wants to come."),
                               QStringLiteral("I will send an email this afternoon."), QStringLiteral("Thanks a lot.")};
    for (const QString &text : after) {
        const std::vector<float> turn = spokenTurn(m_dir, text, QStringLiteral("en-us+f3"));
        ASSERT_FALSE(turn.empty());
        audio.insert(audio.end(), turn.begin(), turn.end());
        audio.resize(audio.size() + 15 * rate / 100, 0.0f);
    }
    audio.resize(audio.size() + rate, 0.0f);
    const QString path = m_dir.filePath(QStringLiteral("turns.wav"));
    ASSERT_TRUE(writeWave16(path, audio));

    auto provider = std::make_shared<WhisperProvider>(m_model->manager());
    runTask(provider->start(QStringLiteral("en")));
    auto transcription = provider->transcribeAudioFile(path, AudioChannel::microphone, 0);
    const QList<TranscriptSegment> segments = runTask(std::move(transcription), std::chrono::minutes(5));
    QStringList heardAfter;
    for (const TranscriptSegment &segment : segments)
        if (segment.endTime.value_or(segment.timestamp) > silenceEnd)
            heardAfter << words(segment.text);
    EXPECT_LE(wordErrors(words(after.join(u' ')), heardAfter), 6) << joined(segments).toStdString();
}

// A sentence, a pause of 2.5 s, another voice's sentence: the first sentence's last word ends where
// its speech does, not where the model put the closing timestamp in the pause or where the next
// sentence begins (the window resumes and the chunk's seam is cut from there).
TEST_F(RealWhisperTiny, TheLastWordOfASegmentEndsWhereItsSpeechEnds)
{
    ASSERT_TRUE(m_model->load());
    const auto rate = static_cast<size_t>(WhisperProvider::sampleRate);
    double firstEnd = 0;
    std::vector<float> audio = sentenceThenPause(m_dir, 2.5, firstEnd);
    const std::vector<float> second
            = spokenTurn(m_dir, QStringLiteral("Yes, the numbers came in late last night."), QStringLiteral("en-us+f3"));
    ASSERT_FALSE(audio.empty());
    ASSERT_FALSE(second.empty());
    audio.insert(audio.end(), second.begin(), second.end());
    const double secondEnd = static_cast<double>(audio.size()) / WhisperProvider::sampleRate;
    audio.resize(audio.size() + rate, 0.0f);

    WhisperProvider provider(m_model->manager());
    whisper::DecodingOptions options = provider.decodingOptions();
    options.language = QStringLiteral("en");
    const std::vector<whisper::TranscriptionResult> results
            = m_model->manager().currentRecognizer()->transcribe(audio, options);
    ASSERT_EQ(results.size(), 1u);
    // The last word of the last segment before the pause, and of the last segment of all (tiny
    // mishears "budget" now and then: the times are what is tested).
    std::optional<double> beforePause, atEnd;
    QString seen;
    for (const whisper::TranscriptionSegment &segment : results[0].segments) {
        seen += QStringLiteral("[%1-%2] %3 ").arg(segment.start).arg(segment.end).arg(segment.text);
        ASSERT_TRUE(segment.words.has_value()) << segment.text.toStdString();
        for (const whisper::WordTiming &word : *segment.words)
            seen += QStringLiteral("%1(%2-%3)").arg(word.word).arg(word.start).arg(word.end);
        EXPECT_LE(segment.words->back().end, segment.end + 1e-4);
        if (segment.start < firstEnd)
            beforePause = segment.words->back().end;
        atEnd = segment.words->back().end;
    }
    seen += QStringLiteral(" spoken until %1 and %2").arg(firstEnd).arg(secondEnd);
    ASSERT_TRUE(beforePause && atEnd) << seen.toStdString();
    EXPECT_NEAR(*beforePause, firstEnd, 0.35) << seen.toStdString();
    EXPECT_NEAR(*atEnd, secondEnd, 0.35) << seen.toStdString();
}

namespace {

// A window's decoding written out: "<4.00>" a timestamp, words as tiny's vocabulary has them (each
// with its leading space, a sentence's mark a piece of its own). Empty when a piece is not in it.
std::vector<int> decodedTokens(const whisper::Tokenizer &tokenizer, const QString &text)
{
    const int timestampBegin = tokenizer.id(QStringLiteral("<|0.00|>")).value_or(-1);
    std::vector<int> tokens;
    static const QRegularExpression piece(QStringLiteral("<(\\d+\\.\\d+)>|([\\w']+)|([.,?!])"));
    for (QRegularExpressionMatchIterator it = piece.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        std::optional<int> id;
        if (!match.captured(1).isEmpty())
            id = timestampBegin + static_cast<int>(std::lround(match.captured(1).toDouble() / 0.02));
        else if (!match.captured(2).isEmpty())
            id = tokenizer.id(QStringLiteral("\u0120") + match.captured(2));
        else
            id = tokenizer.id(match.captured(3));
        if (!id || timestampBegin < 0)
            return {};
        tokens.push_back(*id);
    }
    return tokens;
}

} // namespace

// Where the next window starts after each way a window's decoding can end: a sentence the model
// closed and left open, said nothing after, is heard again from its opening (a window once resumed
// after "...it would be almost", skipped the rest of the sentence and put later turns 14 s early).
TEST_F(RealWhisperTiny, AWindowResumesAtTheOpeningOfASentenceItsModelLeftOpen)
{
    ASSERT_TRUE(m_model->load());
    const auto recognizer = m_model->manager().currentRecognizer();
    const auto model = m_model->loadModel();
    struct Case
    {
        const char *what;
        QString decoded;
        int windowFrames;
        bool lastWindow;
        size_t kept; // segments kept
        double resume; // seconds into the window
        bool textEnded = true; // the decoding ended its text, not cut by the token limit
    } cases[] = {
            {"a sentence closed, nothing after", "<0.00> We need a plan. <4.00><4.00> Let us start today. <8.00>",
             3000, false, 2, 8.0},
            {"a sentence left open, nothing after", "<0.00> We need a plan. <4.00><4.00> It would be almost <8.00>",
             3000, false, 1, 4.0},
            {"left open, then the next opened and nothing said",
             "<0.00> We need a plan. <4.00><4.00> It would be almost <8.00><8.00>", 3000, false, 1, 4.0},
            {"closed, then the next opened and nothing said",
             "<0.00> We need a plan. <4.00><4.00> Let us start today. <8.00><8.00>", 3000, false, 2, 8.0},
            {"left open where the window opens: heard from there it is the same", "<0.40> It would be almost <3.00>",
             3000, false, 1, 3.0},
            {"a question closes a sentence too", "<0.00> We need a plan. <4.00><4.00> Can we start today? <8.00>",
             3000, false, 2, 8.0},
            {"a segment the window's end cuts is heard again, as before",
             "<0.00> We need a plan. <4.00><4.00> It would be", 3000, false, 1, 4.0},
            {"the end of the audio: too short a tail after it to hear again",
             "<0.00> We need a plan. <4.00><4.00> It would be almost <8.00>", 900, true, 2, 9.0},
            {"the end of the audio: closed, the next opened and nothing said, under a second after it",
             "<0.00> We need a plan. <4.00><4.00> Let us start today. <8.00><8.00>", 850, true, 2, 8.5},
            {"the end of the audio: closed, the next opened and nothing said, a second after it is heard again",
             "<0.00> We need a plan. <4.00><4.00> Let us start today. <8.00><8.00>", 900, true, 2, 8.0},
            {"the end of the audio: left open, nothing after, still heard again from its opening",
             "<0.00> We need a plan. <4.00><4.00> It would be almost <8.00><8.00>", 900, true, 1, 4.0},
            {"the end of the audio cuts a segment and the text ends there: kept, no window would hear more of it",
             "<0.00> We need a plan. <4.00><4.00> It would be", 900, true, 2, 9.0},
            {"the end of the audio cuts a segment where the tokens ran out: heard again",
             "<0.00> We need a plan. <4.00><4.00> It would be", 900, true, 1, 4.0, false},
    };
    for (const Case &c : cases) {
        const std::vector<int> tokens = decodedTokens(model->tokenizer(), c.decoded);
        ASSERT_FALSE(tokens.empty()) << c.what;
        const whisper::WhisperRecognizer::WindowCut cut
                = recognizer->cutWindow(tokens, c.windowFrames, c.lastWindow, c.textEnded);
        EXPECT_EQ(cut.segments.size(), c.kept) << c.what;
        EXPECT_NEAR(cut.advance / 100.0, c.resume, 1e-6) << c.what;
    }
}

// What a decoding loop would add, judged by the text alone: a run of words said three times over,
// a short run said until its copies make twelve words, one sentence three times in a row (the copy
// after a first that began otherwise included, as tiny loops on noisy speech). What people say twice
// stays: an instruction read back, a sentence heard again from its middle, short turns said again,
// sentences a word apart.
TEST_F(RealWhisperTiny, OnlyWhatADecodingLoopAddsCountsAsARepeat)
{
    ASSERT_TRUE(m_model->load());
    const auto recognizer = m_model->manager().currentRecognizer();
    const auto model = m_model->loadModel();
    const whisper::Tokenizer &tokenizer = model->tokenizer();
    struct Case
    {
        const char *what;
        QString decoded;
        QString repeated; // the text of the repeated tokens, in order
    } cases[] = {
            {"a run of words three times", "<0.00> we can do it, we can do it, we can do it now <5.00>",
             " we can do it, we can do it"},
            {"a short run until its copies make twelve words",
             "<0.00> and the earth and the earth and the earth and the earth and the earth <5.00>",
             " and the earth and the earth and the earth and the earth"},
            {"a short run three times is speech", "<0.00> no, no, no, we can start now <3.00>", ""},
            {"a sentence three times in a row, the first begun otherwise",
             "<0.00> So hard again, we learned how to prepare for the war. <4.00><4.00> And we learned how to prepare "
             "for the war. <8.00><8.00> And we learned how to prepare for the war. <12.00>",
             " And we learned how to prepare for the war. And we learned how to prepare for the war."},
            {"a sentence said twice: an instruction read back", "<0.00> I will ask them tomorrow. <3.00><3.00> I will ask them tomorrow. <6.00>",
             ""},
            {"a read-back and what follows it",
             "<0.00> The client meeting moved to Monday at ten. <3.00><3.00> The client meeting moved to Monday at ten. I "
             "will be there. <7.00>",
             ""},
            {"a sentence heard again from its middle",
             "<0.00> The second item is the new website that we want to launch. <5.00><5.00> new website that we "
             "want to launch. <7.00>",
             ""},
            {"a sentence said again after another", "<0.00> I will ask them tomorrow. <2.00><2.00> Thank you. <3.00><3.00> I will ask them tomorrow. <5.00>",
             ""},
            {"short turns said three times", "<0.00> Thank you. <1.00><1.00> Thank you. <2.00><2.00> Thank you. <3.00>", ""},
            {"sentences a word apart",
             "<0.00> We need a date for the party. <2.00><2.00> We need a room for the party. <4.00><4.00> We need a band "
             "for the party. <6.00>",
             ""},
    };
    for (const Case &c : cases) {
        const std::vector<int> tokens = decodedTokens(tokenizer, c.decoded);
        ASSERT_FALSE(tokens.empty()) << c.what;
        QString repeated;
        for (const auto &[from, to] : recognizer->repeatedText(tokens))
            repeated += tokenizer.decode(std::vector<int>(tokens.begin() + std::ptrdiff_t(from),
                                                          tokens.begin() + std::ptrdiff_t(to)),
                                         true);
        EXPECT_EQ(repeated.toStdString(), c.repeated.toStdString()) << c.what;
    }
}

// Repeated text is a loop only where the decoder shows one: the window's tokens ran out (in this
// attempt or an earlier one at the same window), a low average log-probability, or a copy in a run
// of text whose timestamps give its words no time. The same copies said at the pace of speech and
// decoded with confidence are what was said.
TEST_F(RealWhisperTiny, RepeatedTextIsALoopOnlyWhereTheDecoderShowsOne)
{
    ASSERT_TRUE(m_model->load());
    const auto recognizer = m_model->manager().currentRecognizer();
    const auto model = m_model->loadModel();
    const whisper::Tokenizer &tokenizer = model->tokenizer();
    const QString count
            = QStringLiteral("<0.00> One, two, three, four, one, two, three, four, one, two, three, four. <6.00>");
    const QString turns = QStringLiteral("<0.00> We ship it on Friday. <1.60><2.00> We ship it on Friday. <3.60><4.00> "
                                         "We ship it on Friday. <5.60>");
    struct Case
    {
        const char *what;
        QString decoded;
        float logprob; // of every token
        bool ended; // with an end of text
        bool windowLooped;
        QString looped; // the text of the looped tokens, in order
    } cases[] = {
            {"a count said three times", count, -0.2f, true, false, ""},
            {"a sentence said by three in turn", turns, -0.2f, true, false, ""},
            {"a count whose tokens ran out", count, -0.2f, false, false,
             " one, two, three, four, one, two, three, four."},
            {"a count on a window that looped before", count, -0.2f, true, true,
             " one, two, three, four, one, two, three, four."},
            {"a count heard without confidence", count, -1.3f, true, false,
             " one, two, three, four, one, two, three, four."},
            {"a count given half a second",
             QStringLiteral("<0.00> One, two, three, four, one, two, three, four, one, two, three, four. <0.50>"),
             -0.2f, true, false, " one, two, three, four, one, two, three, four."},
            {"turns heard without confidence", turns, -1.3f, true, false,
             " We ship it on Friday. We ship it on Friday."},
    };
    const whisper::DecodingOptions options;
    for (const Case &c : cases) {
        whisper::WindowDecoding decoding;
        decoding.tokens = decodedTokens(tokenizer, c.decoded);
        ASSERT_FALSE(decoding.tokens.empty()) << c.what;
        decoding.tokenLogprobs.assign(decoding.tokens.size(), c.logprob);
        decoding.avgLogprob = c.logprob;
        if (c.ended)
            decoding.endLogprob = -0.1f;
        QString looped;
        for (const auto &[from, to] : recognizer->loopedText(decoding, options, c.windowLooped))
            looped += tokenizer.decode(std::vector<int>(decoding.tokens.begin() + std::ptrdiff_t(from),
                                                        decoding.tokens.begin() + std::ptrdiff_t(to)),
                                       true);
        EXPECT_EQ(looped.toStdString(), c.looped.toStdString()) << c.what;
    }
}

namespace {

// Turns of the voices named (voice, text) one after the other with 0.15 s between them, and 1 s
// of silence after; under white noise `snrDb` below the speech when given. A turn whose voice
// starts with "+" is spoken over the turn before it, from that turn's start.
std::vector<float> spokenMeeting(const QTemporaryDir &dir, const std::vector<std::pair<QString, QString>> &turns,
                                 std::optional<double> snrDb = std::nullopt)
{
    const auto rate = static_cast<size_t>(WhisperProvider::sampleRate);
    std::vector<float> audio(3 * rate / 10, 0.0f);
    size_t lastStart = 0;
    for (const auto &[voice, text] : turns) {
        const bool over = voice.startsWith(u'+');
        const std::vector<float> turn = spokenTurn(dir, text, over ? voice.mid(1) : voice);
        if (turn.empty())
            return {};
        if (over) {
            audio.resize(std::max(audio.size(), lastStart + turn.size()), 0.0f);
            for (size_t i = 0; i < turn.size(); ++i)
                audio[lastStart + i] += turn[i];
            continue;
        }
        lastStart = audio.size();
        audio.insert(audio.end(), turn.begin(), turn.end());
        audio.resize(audio.size() + 15 * rate / 100, 0.0f);
    }
    audio.resize(audio.size() + rate, 0.0f);
    if (snrDb) {
        double power = 0;
        for (float s : audio)
            power += static_cast<double>(s) * s;
        const double scale = std::sqrt(power / static_cast<double>(audio.size())) / std::pow(10.0, *snrDb / 20);
        std::mt19937 random(95);
        std::normal_distribution<float> white(0.0f, 1.0f);
        for (float &s : audio)
            s += static_cast<float>(scale * white(random));
    }
    return audio;
}

QList<TranscriptSegment> transcribedByTheProvider(DownloadedWhisperTiny &model, const QTemporaryDir &dir,
                                                  const std::vector<float> &audio)
{
    const QString path = dir.filePath(QStringLiteral("meeting.wav"));
    if (!writeWave16(path, audio))
        return {};
    auto provider = std::make_shared<WhisperProvider>(model.manager());
    runTask(provider->start(QStringLiteral("en")));
    auto transcription = provider->transcribeAudioFile(path, AudioChannel::microphone, 0);
    return runTask(std::move(transcription), std::chrono::minutes(10));
}

} // namespace

// One voice gives instructions, the other reads each back word for word: every read-back is kept
// (the repetition guard once took each for a loop and kept "I won't be there." of "...Monday at
// ten. I will be there.").
TEST_F(RealWhisperTiny, AnInstructionReadBackIsKept)
{
    ASSERT_TRUE(m_model->load());
    const QString a = QStringLiteral("en-us"), b = QStringLiteral("en-us+f3");
    const std::vector<std::pair<QString, QString>> turns = {
            {a, QStringLiteral("Please book the large room on the third floor for Thursday.")},
            {b, QStringLiteral("Book the large room on the third floor for Thursday.")},
            {a, QStringLiteral("Send the signed contract to the legal team before noon tomorrow.")},
            {b, QStringLiteral("Send the signed contract to the legal team before noon tomorrow.")},
            {a, QStringLiteral("The client meeting moved to Monday at ten.")},
            {b, QStringLiteral("The client meeting moved to Monday at ten. I will be there.")},
            {a, QStringLiteral("Call the supplier and ask for the delivery date of the chairs.")},
            {b, QStringLiteral("Call the supplier and ask for the delivery date of the chairs.")},
            {a, QStringLiteral("Move the budget review to the first week of March.")},
            {b, QStringLiteral("Move the budget review to the first week of March.")},
    };
    const std::vector<float> audio = spokenMeeting(m_dir, turns);
    ASSERT_FALSE(audio.empty());
    const QList<TranscriptSegment> segments = transcribedByTheProvider(*m_model, m_dir, audio);
    const QStringList heard = words(joined(segments));
    // A word of each instruction, heard in the instruction and in its read-back (one may be misheard).
    int readBack = 0;
    for (const char *word : {"thursday", "contract", "monday", "supplier", "march"})
        readBack += heard.count(QLatin1String(word)) >= 2;
    EXPECT_GE(readBack, 4) << joined(segments).toStdString();
    EXPECT_TRUE(heard.join(u' ').contains(QStringLiteral("i will be there"))) << joined(segments).toStdString();
    QStringList reference;
    for (const auto &turn : turns)
        reference << turn.second;
    EXPECT_LE(wordErrors(words(reference.join(u' ')), heard), 10) << joined(segments).toStdString();
}

// Things said three times on purpose: a count said three times by one voice, and one sentence
// said by three voices in turn. Each copy is kept (the guard once kept one copy of the sentence, and
// the result filter dropped the count's segment whole as a hallucination).
TEST_F(RealWhisperTiny, ACountSaidThreeTimesAndASentenceSaidByThreeVoicesAreKept)
{
    ASSERT_TRUE(m_model->load());
    const QString a = QStringLiteral("en-us"), b = QStringLiteral("en-us+f3"), c = QStringLiteral("en-gb-x-rp");
    const std::vector<std::pair<QString, QString>> turns = {
            {a, QStringLiteral("Let us check the microphones before we start.")},
            {a, QStringLiteral("One, two, three, four.")},
            {a, QStringLiteral("One, two, three, four.")},
            {a, QStringLiteral("One, two, three, four.")},
            {b, QStringLiteral("I can hear you well.")},
            {a, QStringLiteral("We ship it on Friday.")},
            {b, QStringLiteral("We ship it on Friday.")},
            {c, QStringLiteral("We ship it on Friday.")},
            {c, QStringLiteral("Good, then the release is settled.")},
    };
    const std::vector<float> audio = spokenMeeting(m_dir, turns);
    ASSERT_FALSE(audio.empty());
    const QList<TranscriptSegment> segments = transcribedByTheProvider(*m_model, m_dir, audio);
    const QString text = joined(segments);
    const QStringList heard = words(text);
    static const QRegularExpression four(QStringLiteral("\\b(?:4|four)\\b"), QRegularExpression::CaseInsensitiveOption);
    EXPECT_EQ(text.count(four), 3) << "the count: " << text.toStdString();
    EXPECT_EQ(heard.count(QStringLiteral("friday")), 3) << "the sentence: " << text.toStdString();
}

// Two voices taking turns: tiny wraps the turns of the first window in quotation marks, unbalanced
// where a turn runs over two segments ("Thanks for having me. | ... evening."). Nobody said them:
// no text and no word keeps one.
TEST_F(RealWhisperTiny, NoQuotationMarkIsAddedAroundTheTurns)
{
    ASSERT_TRUE(m_model->load());
    const QString a = QStringLiteral("en-us"), b = QStringLiteral("en-us+f3");
    const std::vector<std::pair<QString, QString>> turns = {
            {a, QStringLiteral("Morning, shall we look at the new app?")},
            {b, QStringLiteral("Thanks for having me. I looked at the numbers from last quarter yesterday evening.")},
            {a, QStringLiteral("The support queue grew by almost twenty percent since the new release went out.")},
            {b, QStringLiteral("Right.")},
            {a, QStringLiteral("Is the test server still running?")},
            {b, QStringLiteral("That matches what I heard from the sales team during the customer calls.")},
            {a, QStringLiteral("We should move two engineers to the reliability work for the next sprint.")},
    };
    const std::vector<float> audio = spokenMeeting(m_dir, turns);
    ASSERT_FALSE(audio.empty());
    const QList<TranscriptSegment> segments = transcribedByTheProvider(*m_model, m_dir, audio);
    ASSERT_FALSE(segments.isEmpty());
    static const QRegularExpression quote(QStringLiteral("[\"\u201C\u201D]"));
    for (const TranscriptSegment &segment : segments) {
        EXPECT_FALSE(segment.text.contains(quote)) << segment.text.toStdString();
        for (const WordTimingInfo &word : segment.words.value_or(QList<WordTimingInfo>()))
            EXPECT_FALSE(word.word.contains(quote)) << "a word of \"" << segment.text.toStdString() << "\"";
    }
}

// Two voices at once under noise at 5 dB: tiny loops on it (greedy, one phrase until the window's
// tokens run out; warmer, one sentence three times in a row, each under the 2.4 compression ratio).
// The transcript holds no sentence three times in a row.
TEST_F(RealWhisperTiny, ADecodingLoopOnNoisySpeechIsCaught)
{
    ASSERT_TRUE(m_model->load());
    const QString a = QStringLiteral("en-us"), b = QStringLiteral("+en-us+f3");
    const std::vector<float> audio = spokenMeeting(
            m_dir,
            {{a, QStringLiteral("Good morning everyone, shall we start with the budget for the next quarter.")},
             {b, QStringLiteral("Yes, the numbers came in late last night and they look better than we hoped.")},
             {a, QStringLiteral("What about the new office near the station, is the rent any lower.")},
             {b, QStringLiteral("The rent is lower but the rooms are small and there is no parking at all.")},
             {a, QStringLiteral("Then we should visit it before we decide anything about the move.")},
             {b, QStringLiteral("I can book a visit for Monday morning if the agent is free then.")}},
            5.0);
    ASSERT_FALSE(audio.empty());
    const QList<TranscriptSegment> segments = transcribedByTheProvider(*m_model, m_dir, audio);
    // Sentences as the transcript has them, each by its last four words.
    QStringList endings;
    static const QRegularExpression sentenceEnd(QStringLiteral("[.!?]+"));
    for (const QString &sentence : joined(segments).split(sentenceEnd, Qt::SkipEmptyParts)) {
        const QStringList said = words(sentence);
        if (said.size() >= 4)
            endings << said.mid(said.size() - 4).join(u' ');
    }
    for (qsizetype i = 2; i < endings.size(); ++i)
        EXPECT_FALSE(endings[i] == endings[i - 1] && endings[i] == endings[i - 2])
                << "\"" << endings[i].toStdString() << "\" three times in: " << joined(segments).toStdString();
}

// A phone number read out, read back and written down by three voices, where a window ends in
// the sentence after the second: tiny aligns that number to half a second of the four it is spoken
// over, and the next window, begun there, heard its rest again and kept it as a fourth number.
// Each hearing is kept once: the transcript holds the three numbers' digits and no more.
TEST_F(RealWhisperTiny, ANumberSpokenOverAResumeIsKeptOnce)
{
    ASSERT_TRUE(m_model->load());
    const QString number = QStringLiteral("5 5 5, 8 6 7, 5 3 0 9");
    const std::vector<std::pair<QString, QString>> turns = {
            {QStringLiteral("en-us"), QStringLiteral("Good morning everyone, thanks for joining the call today.")},
            {QStringLiteral("en-us+f3"), QStringLiteral("Before we start, can you give me the number for the help desk?")},
            {QStringLiteral("en-us"), QStringLiteral("Sure, the number is %1.").arg(number)},
            {QStringLiteral("en-us+f3"), QStringLiteral("So that is %1.").arg(number)},
            {QStringLiteral("en-gb"), QStringLiteral("Let me write it down, %1.").arg(number)},
            {QStringLiteral("en-us"), QStringLiteral("Good, now let us look at the budget for the next quarter.")},
            {QStringLiteral("en-us+f3"), QStringLiteral("The budget is the same as last year, with a small increase for travel.")},
            {QStringLiteral("en-gb"), QStringLiteral("Thank you, that sounds fine to me.")},
    };
    const std::vector<float> meeting = spokenMeeting(m_dir, turns);
    ASSERT_FALSE(meeting.empty());
    const auto recognizer = m_model->manager().currentRecognizer();
    WhisperProvider provider(m_model->manager());
    // Where the meeting starts moves the window's end over the turns after the second number; with
    // the provider's voice filter, and without one (where a word's end cannot be judged by the audio).
    for (const double lead : {5.0, 7.0}) {
        std::vector<float> audio(static_cast<size_t>(lead * WhisperProvider::sampleRate), 0.0f);
        audio.insert(audio.end(), meeting.begin(), meeting.end());
        whisper::DecodingOptions withoutFilter = provider.decodingOptions();
        withoutFilter.language = QStringLiteral("en");
        withoutFilter.hearsVoice = {};
        const std::vector<whisper::TranscriptionResult> results = recognizer->transcribe(audio, withoutFilter);
        static const QRegularExpression special(QStringLiteral("<\\|[^|]*\\|>"));
        QString unfiltered;
        for (const whisper::TranscriptionSegment &segment : results[0].segments)
            unfiltered += QString(segment.text).remove(special);
        for (const QString &said : {joined(transcribedByTheProvider(*m_model, m_dir, audio)), unfiltered}) {
            static const QRegularExpression digit(QStringLiteral("\\d"));
            const qsizetype digits = said.count(digit);
            // Three numbers of ten digits, one misheard now and then: a number heard again adds five or more.
            EXPECT_LE(digits, 31) << "the meeting " << lead << " s in: " << said.toStdString();
            EXPECT_GE(digits, 24) << "the meeting " << lead << " s in: " << said.toStdString();
            const QStringList heard = words(said);
            EXPECT_TRUE(heard.contains(QStringLiteral("write")) && heard.contains(QStringLiteral("budget")))
                    << "the meeting " << lead << " s in: " << said.toStdString();
        }
    }
}

// The loaded recognizer: windowed decoding of 16 kHz mono audio into timed segments.
#pragma once

#include "SampleSource.h"
#include "WhisperModel.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace murvane::whisper {

// What the callers fix for one transcription. Thresholds that are absent switch their test off.
struct DecodingOptions
{
    enum class Task { transcribe, translate };
    Task task = Task::transcribe;
    std::optional<QString> language; // language code ("de"); none = detect or leave open
    bool detectLanguage = true; // used when no language is given
    float temperature = 0.0f;
    float temperatureIncrementOnFallback = 0.2f;
    int temperatureFallbackCount = 5;
    int sampleLength = 224; // tokens per window
    int topK = 5; // candidates when sampling above temperature 0
    bool usePrefillPrompt = true; // start each window with start, language and task tokens
    bool skipSpecialTokens = false; // keep timestamp and end markers in segment texts
    bool withoutTimestamps = false;
    bool wordTimestamps = false;
    std::optional<float> maxInitialTimestamp; // seconds
    bool suppressBlank = true;
    std::vector<int> suppressTokens;
    std::optional<float> compressionRatioThreshold = 2.4f;
    std::optional<float> logProbThreshold = -1.0f;
    std::optional<float> firstTokenLogProbThreshold = -1.5f;
    std::optional<float> noSpeechThreshold = 0.6f;
    // Whether a stretch of the samples holds voice (the caller's voice filter). A window whose words
    // end before the point it would resume from is heard again from the end of its last word when
    // voice follows that word; without a filter, whenever that is so.
    std::function<bool(std::span<const float>)> hearsVoice;
    // Asked before every window, attempt and decoder step: true ends the run at once with
    // CancellationError (a caller that no longer waits frees the processor for the work after it,
    // not only at the next window's progress).
    std::function<bool()> shouldStop;
    // Whether what a decoding loop adds is caught (`repeatedText`); off only to measure the guard.
    bool loopGuard = true;
};

// Where a word the alignment stretched over a pause ends, cut to `longest` seconds from its
// `start`: where its voice stops within 0.3 s after the cut (not past `limit`), or where a pause
// began before a later word's voice reached the cut; at the cut otherwise. `voiceGoesOn` where the
// word's own voice goes on past the cut (its end is then not known), judged by `hearsVoice`.
struct LongWordEnd
{
    float end = 0;
    bool voiceGoesOn = false;
};
LongWordEnd longWordEnd(const SampleSource &samples, float start, float longest, float limit,
                        const DecodingOptions &options);

// Whether a text is only descriptions of sounds, as Whisper writes them over a tone, a chime or
// music: between asterisks ("*outro music*"), brackets ("[BEEP]") or parentheses ("(soft music)"),
// or music notes, with nothing but spaces and punctuation around them. Only the whole text counts:
// a word between asterisks in a sentence is the speaker's.
bool isOnlySoundDescription(const QString &text);

struct WordTiming
{
    QString word;
    float start = 0, end = 0; // seconds from the first sample
    float probability = 0;
};

// Whether a segment's word times collapsed onto its ends: three words or more, every one starting
// and ending at the segment's start or end. The alignment found no audio for any of them (the
// decoder invented the text over a tone), and where speech was heard each word has its own time.
bool wordTimesCollapsed(const std::vector<WordTiming> &words, float segmentStart, float segmentEnd);

// A segment's scores are its own: the average log-probability of its tokens (the window's end
// token counted with its last segment) and the compression ratio of its own text. The no-speech
// probability is read once per window, where the start token predicts what follows, so every
// segment of a window carries the window's (`noSpeechProbability` asks it for a stretch alone).
struct TranscriptionSegment
{
    int id = 0;
    int seek = 0; // first mel frame of the window it came from
    float start = 0, end = 0; // seconds from the first sample
    QString text;
    std::vector<int> tokens;
    float temperature = 0;
    float avgLogprob = 0;
    float compressionRatio = 0;
    float noSpeechProb = 0;
    std::optional<std::vector<WordTiming>> words;
};

struct TranscriptionResult
{
    QString text;
    std::vector<TranscriptionSegment> segments;
    QString language;
};

// Reported before each 30 s window is decoded; windowId counts the windows from 0.
struct TranscriptionProgress
{
    int windowId = 0;
    int windowCount = 0;
};

// One window's decoding, kept for tests and the benchmark.
struct WindowDecoding
{
    std::vector<int> tokens; // sampled tokens, without the final end-of-text
    float sumLogprob = 0, avgLogprob = 0, firstLogprob = 0;
    float noSpeechProb = 0;
    float compressionRatio = 0;
    float temperature = 0;
    std::vector<float> tokenProbabilities;
    std::vector<float> tokenLogprobs; // of each sampled token
    std::optional<float> endLogprob; // of the end-of-text token, when the window ended with one
    std::vector<float> alignment; // per fed token [heads][1500]
};

class WhisperRecognizer
{
public:
    struct Configuration
    {
        QString modelName;
        QString modelFolder;
        std::optional<ExpectedDimensions> expectedDimensions;
    };
    // Loads the model folder; throws ModelDamagedError for missing, damaged or mismatched files,
    // CommonError for anything else.
    static std::shared_ptr<WhisperRecognizer> create(const Configuration &configuration);
    explicit WhisperRecognizer(std::shared_ptr<const WhisperModel> model);

    // Transcribes the samples window by window. The progress function answers whether to go on;
    // false ends the run with CancellationError. Safe to call from several threads at once.
    std::vector<TranscriptionResult> transcribe(const std::vector<float> &samples, const DecodingOptions &options,
                                                const std::function<bool(const TranscriptionProgress &)> &progress
                                                = {}) const;
    // The same, reading each window's samples from the source as it comes to them (an import's
    // hour is not held in memory).
    std::vector<TranscriptionResult> transcribe(const SampleSource &samples, const DecodingOptions &options,
                                                const std::function<bool(const TranscriptionProgress &)> &progress
                                                = {}) const;

    // The no-speech probability of the stretch [start, end) seconds of the samples heard alone
    // (as one window of its own, the rest silence).
    float noSpeechProbability(const std::vector<float> &samples, float start, float end) const;
    float noSpeechProbability(const SampleSource &samples, float start, float end) const;

    // The building blocks, public for the numerical tests.
    std::vector<int> prompt(const DecodingOptions &options, std::optional<int> languageToken) const;
    int detectLanguage(const std::vector<float> &encoderStates) const;
    // One window's decoding on a decoder state started on the window's encoder states, decoded from
    // its start whatever it was fed before: the attempts at one window share its keys and values.
    // With `continued` (the tokens of an earlier decoding of the window), those are fed as they are
    // and the decoding goes on after them, not ending its text at once; the result holds them with
    // the scores of their own decoding, its sums and average over every token. With
    // `stateHoldsContinued` the state was last fed that decoding itself, and only its last step runs again.
    WindowDecoding decodeWindow(WhisperModel::DecoderState &state, const std::vector<int> &prompt,
                                const DecodingOptions &options, float temperature, unsigned seed,
                                const WindowDecoding *continued = nullptr, bool stateHoldsContinued = false) const;
    static float compressionRatio(const QByteArray &text);
    // How a window's decoded tokens are kept: the token ranges of its segments, and how many of its
    // `windowFrames` mel frames the next window moves on by.
    struct WindowCut
    {
        std::vector<std::pair<size_t, size_t>> segments;
        int advance = 0;
        bool resumesAfterASegment = false; // the next window starts after a kept segment, not the window
        bool closedEarly = false; // the model closed its last segment before the window's end
    };
    // `textEnded`: the decoding ended its text (not cut by the window's token limit).
    WindowCut cutWindow(const std::vector<int> &tokens, int windowFrames, bool lastWindow, bool textEnded = false) const;
    // The runs of text tokens ([from, to) in `tokens`) that a decoding loop would add, judged by the
    // text alone: every copy after the first of a run of words said three times or more back to
    // back (a run of four words or more, or shorter runs whose copies make twelve words), and every
    // sentence after the first of three or more in a row that each say the one before again. A
    // sentence said twice, or said again later, is speech. Empty when nothing repeats.
    std::vector<std::pair<size_t, size_t>> repeatedText(const std::vector<int> &tokens) const;
    // The repeated text of the decoding that the decoder shows to be a loop: it ran until the
    // window's tokens ran out, an earlier attempt at the same window did (`windowLooped`), its
    // average log-probability (or the copy's own) is below the options' threshold, or the
    // timestamps around a copy stop advancing (its run of text spans less time than its words
    // take). People say a thing three times at the pace of speech, and the model hears it with
    // confidence. Empty with the options' `loopGuard` off.
    std::vector<std::pair<size_t, size_t>> loopedText(const WindowDecoding &decoding, const DecodingOptions &options,
                                                      bool windowLooped = false) const;

private:
    void suppress(std::vector<float> &logits, const std::vector<int> &sampled, const DecodingOptions &options) const;

    std::shared_ptr<const WhisperModel> m_model;
    int m_eot = 0, m_sot = 0;
    std::optional<int> m_noSpeech, m_noTimestamps, m_space;
    int m_timestampBegin = 0; // first timestamp token, or vocab size when the model has none
    std::vector<int> m_controlTokens; // special tokens before the timestamps, other than end-of-text
};

} // namespace murvane::whisper

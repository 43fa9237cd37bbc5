// The on-device speech recognizer: pocketsphinx's incremental decoder over 16 kHz mono 16-bit audio,
// cut into utterances by its own voice-activity detection. Partial hypotheses are volatile results;
// the end of an utterance gives its final result.
#pragma once

#include "SpeechAssetInventory.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>

namespace murvane::Speech {

struct RecognizedWord
{
    QString word;
    double start = 0; // seconds since the first sample fed
    double duration = 0;
    friend bool operator==(const RecognizedWord &, const RecognizedWord &) = default;
};

struct RecognitionResult
{
    QString text; // the words joined with single spaces
    QList<RecognizedWord> words;
    double rangeStart = 0;
    double rangeDuration = 0;
    bool isFinal = false;
};

// The recognizer could not be made from its model.
class SpeechRecognizerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class SpeechRecognizer
{
public:
    static constexpr int sampleRate = 16000;

    struct Options
    {
        // Report the partial hypothesis of the running utterance whenever it changes.
        bool volatileResults = false;
    };
    using ResultHandler = std::function<void(const RecognitionResult &)>;

    // Loads the model (the slow part). Throws SpeechRecognizerError.
    [[nodiscard]] static std::unique_ptr<SpeechRecognizer> create(const SpeechModel &model, Options options);
    ~SpeechRecognizer();
    SpeechRecognizer(const SpeechRecognizer &) = delete;
    SpeechRecognizer &operator=(const SpeechRecognizer &) = delete;

    // Feeds audio; results come through the handler before this returns.
    void process(std::span<const int16_t> samples, const ResultHandler &handler);
    // Ends the input: the running utterance gives its final result. The recognizer is then ready
    // for a new input whose times start at zero again.
    void finish(const ResultHandler &handler);
    // Forgets the running input without results.
    void reset();

    const SpeechModel &model() const { return m_model; }

private:
    struct Decoder;
    SpeechRecognizer(SpeechModel model, Options options, std::unique_ptr<Decoder> decoder);
    void processBlock(const int16_t *samples, size_t count, const ResultHandler &handler);
    RecognitionResult currentResult(bool isFinal) const;
    void startUtterance();
    void beginInput();

    SpeechModel m_model;
    Options m_options;
    std::unique_ptr<Decoder> m_decoder;
    int64_t m_samplesFed = 0; // of the current input
    int64_t m_samplesSinceCreation = 0;
    int64_t m_inputOriginFrame = 0; // the decoder's frame number of the current input's first sample
    bool m_inUtterance = false;
    bool m_utteranceOpen = false;
    QString m_lastPartial;
};

// The spoken word of a decoder token: nothing for silences, fillers and sentence marks; the
// alternate-pronunciation mark ("read(2)") is dropped.
[[nodiscard]] QString spokenWord(const char *token);

} // namespace murvane::Speech

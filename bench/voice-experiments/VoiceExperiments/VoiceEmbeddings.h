// Speaker embeddings from the Whisper encoder the program already runs: the hidden states of one
// of its middle layers over the recording, pooled per piece of speech. The middle layers carry who
// speaks as well as what is said; pooled over a piece and centred over the recording, the words
// average out and the voice stays.
#pragma once

#include "VoiceExperiments/LearnedDiarization.h"

#include <functional>
#include <mutex>
#include <vector>

namespace murvane::whisper {
class WhisperModel;
}

namespace murvane::diarization {

inline constexpr int kVoiceStatesPerSecond = 50; // the encoder's positions: 20 ms each

// One layer's hidden states over a whole recording, row-major [rows][dims], 50 rows a second.
struct VoiceStates
{
    int dims = 0;
    std::vector<float> rows;

    [[nodiscard]] std::size_t count() const { return dims > 0 ? rows.size() / std::size_t(dims) : 0; }
};

// The states after `layers` encoder layers of `samples` (16 kHz mono), encoded in 30 s windows.
// Throws CancellationError once `cancelled` says so (checked between windows).
[[nodiscard]] VoiceStates encodeVoiceStates(const whisper::WhisperModel &model, const std::vector<float> &samples,
                                            int layers, const std::function<bool()> &cancelled = {});

enum class VoicePooling {
    mean, // the mean of a piece's rows
    meanAndSpread, // the mean and the standard deviation, side by side
};

[[nodiscard]] int pooledDims(const VoiceStates &states, VoicePooling pooling);

// One unit-length embedding per piece (pieces in frames of kFrameRate a second): its rows pooled,
// each dimension standardised over the pieces (less what every voice of the recording shares),
// normalised.
[[nodiscard]] std::vector<float> poolVoiceStates(const VoiceStates &states, const std::vector<SpeechPiece> &pieces,
                                                 VoicePooling pooling);

// The pieces of turns (in seconds, labelled by speaker) of at most 1.5 s, in frames, with each
// piece's speaker index (in order of first appearance).
[[nodiscard]] std::vector<SpeechPiece> piecesOfSegments(const std::vector<RawDiarizationSegment> &segments,
                                                        std::vector<int> &speakerOfPiece);

// How far a split of the speech is from what the voices say: the share of the pieces, by length,
// whose embedding lies nearer another speaker's centroid than its own (its own without it). A
// split into the voices leaves almost none; a split that cut one voice by what it said, or that
// put two voices into one speaker beside a third, leaves many. 0 for fewer than two speakers.
[[nodiscard]] double voiceDisagreement(const std::vector<float> &embeddings, int dims,
                                       const std::vector<SpeechPiece> &pieces, const std::vector<int> &speakerOfPiece);

} // namespace murvane::diarization

namespace murvane {

// Our diarizer with a learned voice: the classical front end, speech regions and turns, with the
// pieces clustered and scored by a Whisper encoder's middle layer in place of the cepstra. The
// model folder (a Whisper checkpoint: the hub's openai/whisper-base or a folder the user chose) is
// asked for at every run, loaded for the run and freed after it, as the transcriber frees its
// model. Without a folder, or with one that does not load, the run is the classical one.
class WhisperVoiceDiarizerToolkit : public ClassicalDiarizerToolkit
{
public:
    enum class Encoder {
        whisper, // a Whisper checkpoint's encoder on the log-mel
        wav2vec2, // a wav2vec 2.0 checkpoint on the samples (Wav2Vec2VoiceModel)
    };
    struct Options
    {
        int layer = 3; // encoder layers run; their last hidden states are pooled
        diarization::VoicePooling pooling = diarization::VoicePooling::meanAndSpread;
        Encoder encoder = Encoder::whisper;
        // Each piece's cepstral embedding and its learned one side by side, each of half the weight.
        bool besideClassical = false;
    };
    WhisperVoiceDiarizerToolkit(std::function<std::optional<QString>()> modelFolder, Options options);

    [[nodiscard]] std::vector<RawDiarizationSegment> run(const OfflineDiarizerConfig &config,
                                                         const OfflineDiarizerModels &models,
                                                         const QString &audioFilePath,
                                                         const CancellationFlag &cancellation) override;

    // What the last run's check measured (for the benchmark): the disagreement of the split found
    // and of the split at one speaker more, -1 where not measured.
    struct Check
    {
        int found = 0;
        double disagreement = -1, disagreementAbove = -1;
    };
    [[nodiscard]] Check lastCheck() const;

private:
    std::function<std::optional<QString>()> m_modelFolder;
    mutable std::mutex m_mutex;
    Check m_lastCheck;
    Options m_options;
};

} // namespace murvane

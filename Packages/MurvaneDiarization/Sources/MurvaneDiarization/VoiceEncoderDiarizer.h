// Our diarizer with a trained voice encoder: the classical front end finds the speech runs and the
// speaker changes; windows of 1.6 s slide over each stretch between them (never across a change),
// each set to one level and embedded by the encoder; the windows of a second or more are clustered
// by average linkage on the cosine with one threshold, clusters holding too little of the speech
// are given to the nearest speaker, and an HMM over all the windows in time reassigns each to a
// speaker; each frame takes its nearest window's speaker; the result is flagged from the evidence
// left once every window has a speaker. Each stage is a function of its own, so that another
// encoder can take this one's place without touching the rest.
#pragma once

#include "MurvaneDiarization/ClassicalDiarizer.h"
#include "MurvaneDiarization/VoiceEncoder.h"

#include <MurvaneWhisper/SampleSource.h>

#include <functional>
#include <optional>
#include <vector>

namespace murvane::diarization {

inline constexpr double kPieceLevelDbfs = -25.0; // every stretch's level before the mel
inline constexpr float kVoiceMergeDistance = 0.36f; // cosine distance below which two clusters are one voice
inline constexpr int kShortestClusteredFrames = 100; // a window under 1 s is assigned a speaker, never clustered into one
inline constexpr double kLeastSpeakerShare = 0.02; // a speaker holds at least this share of the speech...
inline constexpr double kLeastSpeakerSeconds = 3.0; // ...and at least this much of it
inline constexpr int kReassignmentRounds = 4;
inline constexpr int kWindowStepFrames = 40; // windows of 1.6 s start every 0.4 s

// Stage 1, speech runs: the speech regions of the recording; `heard` (when given) receives for every
// frame whether the voice itself was heard there.
[[nodiscard]] std::vector<SpeechRegion> speechRuns(const FrameFeatures &features, const OfflineDiarizerConfig &config,
                                                   std::vector<char> *heard = nullptr);

// Stage 2, stretches: each run cut at the speaker changes found in it; each stretch is one voice as
// far as the change detector hears.
[[nodiscard]] std::vector<SpeechPiece> speakerStretches(const FrameFeatures &features,
                                                        const std::vector<SpeechRegion> &runs);

// Stage 3, encoder: windows of 1.6 s every 0.4 s inside each stretch (a shorter stretch is one
// window of its own frames), the stretch's samples set to -25 dBFS; one unit-length embedding per
// window. Each window owns the frames of its stretch nearer its centre than any other window's.
struct VoiceWindows
{
    std::vector<FrameSpan> spans; // in time order
    std::vector<int> stretch; // the stretch each window lies in
    std::vector<FrameSpan> owned; // the frames each window speaks for
    std::vector<float> embeddings; // [windows][256]
    [[nodiscard]] std::size_t size() const { return spans.size(); }
};
// The windows go to the encoder `windowsAtOnce` at a time (a multiple of its batch of 32), each
// stretch's samples read and its mel made for the first of them and freed after its last.
inline constexpr std::size_t kWindowsEncodedAtOnce = 32 * 40;
[[nodiscard]] VoiceWindows encodeWindows(const VoiceEncoderModel &model, const whisper::SampleSource &samples,
                                         const std::vector<SpeechPiece> &stretches,
                                         std::size_t windowsAtOnce = kWindowsEncodedAtOnce);

// Stage 4, clustering: average linkage on the cosine distance, merging while the closest pair of
// clusters lies nearer than `threshold` (or down to an exact count, or no further than the most
// allowed); labels 0.. in order of first row.
[[nodiscard]] std::vector<int> averageLinkage(const std::vector<float> &embeddings, int dims, float threshold,
                                              std::optional<int> exactCount, std::optional<int> mostCount);

// Clusters whose rows own less than `leastFrames` frames are no speakers: their rows go to the
// nearest remaining speaker's centroid (where no cluster is large enough, the largest stays).
// Labels are compacted.
void keepSizableClusters(const std::vector<float> &embeddings, int dims, const std::vector<int> &ownedFrames,
                         int leastFrames, std::vector<int> &labels);

// Stage 5, reassignment: an HMM over the windows in time, one state per speaker. A window's
// emission is its cosine to the speaker's centroid (weighed by its length: a short window says
// less); a speaker is kept across windows of one stretch and changes freely where a stretch
// ends. Posteriors by forward-backward; centroids and the speakers' shares re-estimated from
// them for `kReassignmentRounds` rounds; a speaker whose windows own less than `leastFrames`
// frames is dropped (unless `keepEvery`, an exact count). `initial` holds a speaker for each
// clustered window, -1 for the rest.
struct Reassignment
{
    std::vector<int> labels; // each window's speaker, 0.. in order of first window
    std::vector<double> movedShare; // each speaker's share of frames whose window the HMM moved from its cluster
    int dropped = 0; // speakers the reassignment dropped
};
[[nodiscard]] Reassignment reassignWindows(const VoiceWindows &windows, const std::vector<int> &initial,
                                           int leastFrames, bool keepEvery);

// Every frame of a window's owned frames takes the window's speaker; -1 elsewhere.
[[nodiscard]] std::vector<int> windowFrameLabels(const FrameFeatures &features, const VoiceWindows &windows,
                                                 const std::vector<int> &labels);

// The turns of the frame labels: a pause inside one speaker's speech shorter than `bridgeSeconds`
// joins its turn; turns widened into the sound around their voice.
struct EncoderTurn
{
    int speaker = 0;
    FrameSpan span;
};
[[nodiscard]] std::vector<EncoderTurn> assignTurns(const FrameFeatures &features, const std::vector<int> &frameLabels,
                                                   double bridgeSeconds);

// Stage 6, flag: whether the result is in doubt, weighed once every window has its speaker: the
// HMM moved some of one speaker's windows away from the cluster they came from (where the voices
// are told apart, every window stays where the clustering put it).
inline constexpr double kMovedShare = 0.05;
struct DoubtEvidence
{
    int speakers = 0; // the count found
    double movedShare = 0; // the largest share of one speaker's frames the HMM moved
    double closestSpeakers = 2; // cosine distance between the two nearest speakers' centroids (2: one speaker)
    bool countGiven = false;
    [[nodiscard]] bool inDoubt() const { return !countGiven && movedShare >= kMovedShare; }
};

// The stretches of a recording and their windows' embeddings (stages 1 to 3): what the clustering
// starts from.
struct EncodedSpeech
{
    std::vector<SpeechRegion> runs;
    std::vector<char> heard;
    std::vector<SpeechPiece> stretches;
    VoiceWindows windows;
};
[[nodiscard]] EncodedSpeech encodeSpeech(const VoiceEncoderModel &model, const FrameFeatures &features,
                                         const whisper::SampleSource &samples, const OfflineDiarizerConfig &config);

// Stages 4 to 6 over encoded speech, clustered at `threshold`. Turns scored 1, or 0.2 throughout
// when in doubt.
[[nodiscard]] std::vector<RawDiarizationSegment> diarizeEncodedSpeech(const EncodedSpeech &speech,
                                                                     const FrameFeatures &features,
                                                                     const OfflineDiarizerConfig &config,
                                                                     float threshold = kVoiceMergeDistance,
                                                                     DoubtEvidence *doubt = nullptr);

// What the stages after the stretches read of the features: the frame count and each frame's
// level (the turns' edges). The cepstra, bands and pitch are freed.
void keepFrameLevelsOnly(FrameFeatures &features);

// Every stage over one recording; the features are freed down to their levels once the stretches
// are found (keepFrameLevelsOnly).
[[nodiscard]] std::vector<RawDiarizationSegment>
diarizeWithVoiceEncoder(const VoiceEncoderModel &model, FrameFeatures features, const whisper::SampleSource &samples,
                        const OfflineDiarizerConfig &config, DoubtEvidence *doubt = nullptr);

} // namespace murvane::diarization

namespace murvane {

// The diarizer the program runs: with the voice encoder where a checkpoint is chosen (asked for at
// every run, loaded for the run and freed after it), the classical diarizer, unchanged, where none
// is or where it does not load.
class VoiceEncoderDiarizerToolkit : public ClassicalDiarizerToolkit
{
public:
    explicit VoiceEncoderDiarizerToolkit(std::function<std::optional<QString>()> modelLocation);

    [[nodiscard]] std::vector<RawDiarizationSegment> run(const OfflineDiarizerConfig &config,
                                                         const OfflineDiarizerModels &models,
                                                         const QString &audioFilePath,
                                                         const CancellationFlag &cancellation) override;

private:
    std::function<std::optional<QString>()> m_modelLocation;
};

// Which speaker recognition a run uses with the checkpoint at `location` (none: none chosen), and
// why, in the words the settings show. Loads the checkpoint to tell, and frees it.
struct SpeakerRecognitionInUse
{
    bool voiceEncoder = false;
    QString description;
};
[[nodiscard]] SpeakerRecognitionInUse speakerRecognitionInUse(const std::optional<QString> &location);

} // namespace murvane

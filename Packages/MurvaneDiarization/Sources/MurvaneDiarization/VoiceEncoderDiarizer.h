// Our diarizer with a trained voice encoder: the classical front end finds the speech runs and the
// speaker changes; each piece between them is set to one level and embedded by the encoder; the
// pieces are clustered by average linkage on the cosine with one threshold; each frame takes its
// piece's speaker; the result is flagged from the encoder's own evidence. Each stage is a function
// of its own, so that another encoder can take this one's place without touching the rest.
#pragma once

#include "MurvaneDiarization/ClassicalDiarizer.h"
#include "MurvaneDiarization/VoiceEncoder.h"

#include <functional>
#include <optional>
#include <vector>

namespace murvane::diarization {

inline constexpr double kPieceLevelDbfs = -25.0; // every piece's level before the mel
inline constexpr float kVoiceMergeDistance = 0.36f; // cosine distance below which two clusters are one voice
inline constexpr int kFewestWindowsOfASpeaker = 3;
inline constexpr double kVoiceMergeMargin = 0.010; // a count decided this near the threshold is in doubt

// Stage 1, speech runs: the speech regions of the recording; `heard` (when given) receives for every
// frame whether the voice itself was heard there.
[[nodiscard]] std::vector<SpeechRegion> speechRuns(const FrameFeatures &features, const OfflineDiarizerConfig &config,
                                                   std::vector<char> *heard = nullptr);

// Stage 2, pieces: each run cut at the speaker changes found in it, the stretches between into pieces
// of about 1.5 s; no piece runs across a change.
[[nodiscard]] std::vector<SpeechPiece> speakerPieces(const FrameFeatures &features,
                                                     const std::vector<SpeechRegion> &runs);

// Stage 3, encoder: one unit-length embedding per piece, [pieces][256]: the piece's samples set to
// -25 dBFS, their mel, and the mean of its windows' embeddings (each on its own frames); `windows`
// receives each piece's window count.
[[nodiscard]] std::vector<float> encodePieces(const VoiceEncoderModel &model, const std::vector<float> &samples,
                                              const std::vector<SpeechPiece> &pieces, std::vector<int> &windows);

// What the clustering leaves as evidence for the doubt flag.
struct MergeEvidence
{
    double lastMerge = 0; // distance of the last merge made (0: none)
    double nextMerge = 2; // distance of the merge refused next (2: none left)
    bool countGiven = false; // the count was given, not found
};

// Stage 4, clustering: average linkage on the cosine distance, merging while the closest pair of
// clusters lies nearer than `threshold` (or down to an exact count, or no further than the most
// allowed); labels 0.. in order of first piece.
[[nodiscard]] std::vector<int> averageLinkage(const std::vector<float> &embeddings, int dims, float threshold,
                                              std::optional<int> exactCount, std::optional<int> mostCount,
                                              MergeEvidence *evidence = nullptr);

// Clusters holding fewer than `fewestWindows` encoder windows are no speakers: their pieces go to the
// nearest remaining speaker's centroid (unless no cluster is large enough). Labels are compacted.
void absorbSmallClusters(const std::vector<float> &embeddings, int dims, const std::vector<int> &windows,
                         int fewestWindows, std::vector<int> &labels);

// Stage 5, assignment: every frame of a piece takes its piece's speaker (-1 outside the pieces);
// then each speaker's voice is modelled over its own frames (a Gaussian mixture of the cepstra and
// the pitch) and every frame of the speech runs is reassigned to the most likely speaker, changes
// costing evidence, so that a turn ends where its voice ends rather than at a piece's edge. Where a
// speaker would lose every frame, the pieces' labels stay.
[[nodiscard]] std::vector<int> pieceFrameLabels(const FrameFeatures &features, const std::vector<SpeechPiece> &pieces,
                                                const std::vector<int> &labels);
[[nodiscard]] std::vector<int> reassignFrames(const FrameFeatures &features, const std::vector<SpeechRegion> &runs,
                                              const std::vector<char> &heard, const std::vector<int> &frameLabels);
// The turns of the frame labels: a pause inside one speaker's speech shorter than `bridgeSeconds`
// joins its turn; turns widened into the sound around their voice.
struct EncoderTurn
{
    int speaker = 0;
    FrameSpan span;
};
[[nodiscard]] std::vector<EncoderTurn> assignTurns(const FrameFeatures &features, const std::vector<int> &frameLabels,
                                                   double bridgeSeconds);

// Stage 6, flag: whether the result is in doubt by the encoder's own evidence: the last merge or the
// next one within kVoiceMergeMargin of the threshold (a count the threshold barely decided), a speaker with a
// quarter or more of its pieces nearer another speaker's centroid than its own, or a speaker held by
// fewer than five pieces.
struct DoubtEvidence
{
    double margin = 1; // how far the last merge made and the next one refused lie from the threshold
    bool nearThreshold = false;
    bool misplacedPieces = false;
    bool thinSpeaker = false;
    [[nodiscard]] bool inDoubt() const { return nearThreshold || misplacedPieces || thinSpeaker; }
};
[[nodiscard]] DoubtEvidence weighDoubt(const std::vector<float> &embeddings, int dims, const std::vector<int> &labels,
                                       const MergeEvidence &merges, float threshold);

// The pieces of a recording and their embeddings (stages 1 to 3): what the clustering starts from.
struct EncodedSpeech
{
    std::vector<SpeechRegion> runs;
    std::vector<char> heard;
    std::vector<SpeechPiece> pieces;
    std::vector<float> embeddings; // [pieces][256]
    std::vector<int> windows; // each piece's encoder windows
};
[[nodiscard]] EncodedSpeech encodeSpeech(const VoiceEncoderModel &model, const FrameFeatures &features,
                                         const std::vector<float> &samples, const OfflineDiarizerConfig &config);

// The turns of frame labels inside the speech runs, cut into pieces of about 1.5 s.
[[nodiscard]] std::vector<SpeechPiece> piecesOfTurns(const std::vector<int> &frameLabels,
                                                     const std::vector<SpeechRegion> &runs);

// With it, the turns of the first clustering are cut into pieces, embedded and clustered again:
// a first piece that ran across a change of speaker no longer holds two voices.
struct SecondPass
{
    const VoiceEncoderModel &model;
    const std::vector<float> &samples;
};

// Stages 4 to 6 over encoded speech, clustered at `threshold`; turns scored 1, or 0.2 throughout
// when in doubt.
[[nodiscard]] std::vector<RawDiarizationSegment> diarizeEncodedSpeech(const EncodedSpeech &speech,
                                                                     const FrameFeatures &features,
                                                                     const OfflineDiarizerConfig &config,
                                                                     float threshold = kVoiceMergeDistance,
                                                                     DoubtEvidence *doubt = nullptr,
                                                                     const SecondPass *secondPass = nullptr);

// Every stage over one recording.
[[nodiscard]] std::vector<RawDiarizationSegment> diarizeWithVoiceEncoder(const VoiceEncoderModel &model,
                                                                        const FrameFeatures &features,
                                                                        const std::vector<float> &samples,
                                                                        const OfflineDiarizerConfig &config,
                                                                        DoubtEvidence *doubt = nullptr);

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

// The stages of our classical diarizer, exposed for tests and the benchmark. The diarizer is one
// pipeline of six stages; the voice encoder's (VoiceEncoderDiarizer.h) starts from the same first
// one, and this file's are the alternatives of the others where no encoder runs:
//   1. speech runs (`speechRuns`, SpeechRuns.h): the stage both diarizers start from;
//   2. pieces: the runs cut where the voice changes (`findSpeakerChanges`), the stretches between
//      into pieces (`cutPieces`), in place of windows sliding over the runs;
//   3. embedding: each piece's cepstral means and spreads and its pitch (`embedPieces`), in place
//      of the encoder;
//   4. clustering: agglomerative over centroids, the count by the silhouette and the eigengap
//      (`clusterEmbeddings`), checked on the turns found and settled at the count;
//   5. reassignment: the speech taken frame by frame by a mixture per speaker (SpeakerModels.h),
//      speakers with almost no speech left out, one voice cut by its sounds joined, two alike
//      voices beside an unlike one told apart;
//   6. flag: each turn scored by how clearly it sits with its speaker, every score lowered by
//      the doubt over the count (the manager raises the flag from the scores).
// `diarizeFeatures` runs them all.
#pragma once

#include "MurvaneDiarization/OfflineDiarizer.h"
#include "MurvaneDiarization/SpeakerTurns.h"
#include "MurvaneDiarization/SpectralFeatures.h"
#include "MurvaneDiarization/SpeechRuns.h"

#include <functional>
#include <optional>
#include <vector>

namespace murvane::diarization {

inline constexpr int kEmbeddingDims = 2 * kCepstra + 1; // cepstral means and spreads, and the voice's pitch

// The frames heard, less the quiet ends of each region: the frames at a region's start and end that
// are not heard or lie more than 15 dB below its loud frames (the 90th percentile of their energy)
// are the breath, the decay and the room of the voice next to them, not a voice of their own.
[[nodiscard]] std::vector<char> withoutQuietRegionEnds(const FrameFeatures &features,
                                                       const std::vector<SpeechRegion> &regions,
                                                       const std::vector<char> &heard);

// Inside each region, a turn (a run of one speaker's frames) with less than 0.3 s of `voice` joins
// the turn next to it, the one with more voice where it lies between two: no one takes the floor
// for that little, and such a stretch is the decay, the breath or the last consonant of the turn it
// ends, or the room before the one it starts, which the speakers' mixtures may give to the other voice.
void joinBriefTurns(const std::vector<SpeechRegion> &regions, const std::vector<char> &voice,
                    std::vector<int> &frameLabels);

// Where the voice changes inside a region (frames, ascending): peaks of a likelihood ratio between
// the cepstra before and after each candidate point, at least 0.4 s from each other and the ends.
[[nodiscard]] std::vector<int> findSpeakerChanges(const FrameFeatures &features, const SpeechRegion &region);

// Regions cut at speaker changes, and the stretches between into pieces of about 1.5 s (a shorter
// stretch stays whole).
[[nodiscard]] std::vector<SpeechPiece> cutPieces(const FrameFeatures &features,
                                                 const std::vector<SpeechRegion> &regions);

// One unit-length embedding of kEmbeddingDims per piece, row-major: the means and spreads of the
// cepstra and the median pitch of the voiced frames, each standardised over the pieces.
[[nodiscard]] std::vector<float> embedPieces(const FrameFeatures &features, const std::vector<SpeechPiece> &pieces);

// Rows of `dims` (row-major): each dimension standardised over the rows (where there are two or
// more), then each row unit length.
void standardiseRows(std::vector<float> &embeddings, int dims);

struct ClusteringOptions
{
    float threshold = 0.6f; // largest cosine distance between two clusters that still merge
    std::optional<int> minSpeakers;
    std::optional<int> maxSpeakers;
    std::optional<int> exactSpeakers;
};

struct SpeakerCountChoice
{
    int speakers = 1;
    double margin = 1.0; // 0..1: how far the chosen count stood out from the next best
    bool mostAllowed = false; // the count is the most the options allowed
    bool weighed = false; // the count was chosen among several the options allowed
};

// The mean silhouette of a partition of rows, given their distances (n×n, row-major) and each row's
// label (0..): for each row, how much nearer its own cluster's rows lie on average than the nearest
// other cluster's, from -1 to 1. A row alone in its cluster counts 0; one cluster scores 0.
[[nodiscard]] double meanSilhouette(const std::vector<float> &distance, const std::vector<int> &labels);

// Agglomerative clustering of unit vectors; labels 0.. in order of first piece. Where the options
// leave a range of counts, `countChoice` (when given) receives how the count was chosen.
[[nodiscard]] std::vector<int> clusterEmbeddings(const std::vector<float> &embeddings, int dims,
                                                 const ClusteringOptions &options,
                                                 SpeakerCountChoice *countChoice = nullptr);

// The speaker count in [lowest, highest] after which the eigenvalues of the normalised, pruned
// cosine affinity matrix of the pieces drop the most (the eigengap).
[[nodiscard]] SpeakerCountChoice chooseSpeakerCount(const std::vector<float> &embeddings, int dims, int lowest,
                                                    int highest);

// The eigenvalues of a symmetric n×n matrix (row-major), in no particular order.
[[nodiscard]] std::vector<double> symmetricEigenvalues(std::vector<double> matrix, int n);

// Moves pieces to their nearest centroid (k-means steps), never emptying a cluster.
void refineAssignments(const std::vector<float> &embeddings, int dims, std::vector<int> &labels, int iterations);

// Of each speaker's turns in `before` (runs of its frames), the share, by length, that `after`
// divides between two speakers (a second speaker holds at least a quarter of the turn's labelled
// frames); the largest over the speakers. A voice split inside its own turns divides nearly all of
// them; two alike voices that `before` joined keep most of their turns whole, since they take turns.
[[nodiscard]] double dividedTurnShare(const std::vector<int> &before, const std::vector<int> &after);

// Every stage over a recording's frame features (everything after the front end).
[[nodiscard]] std::vector<RawDiarizationSegment> diarizeFeatures(const FrameFeatures &features,
                                                                 const OfflineDiarizerConfig &config);

} // namespace murvane::diarization

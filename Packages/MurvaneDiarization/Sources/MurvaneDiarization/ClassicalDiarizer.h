// The stages of our classical diarizer, exposed for tests and the benchmark.
#pragma once

#include "MurvaneDiarization/OfflineDiarizer.h"
#include "MurvaneDiarization/SpectralFeatures.h"

#include <optional>
#include <vector>

namespace murvane::diarization {

inline constexpr int kEmbeddingDims = 2 * kCepstra; // cepstral means and spreads

struct SpeechRegion
{
    int startFrame = 0;
    int endFrame = 0; // exclusive
};

struct SpeechActivityOptions
{
    double windowSeconds = 10.0;
    double stepRatio = 0.2;
    float onset = 0.5f;
    float offset = 0.5f;
    double minSpeechSeconds = 0;
    double minSilenceSeconds = 0;
};

// Speech regions from frame energies: every sliding window judges its frames against its own
// noise floor and loud level; a frame's speech probability is the mean of its windows' verdicts.
[[nodiscard]] std::vector<SpeechRegion> detectSpeech(const std::vector<float> &energyDb,
                                                     const SpeechActivityOptions &options);

struct SpeechPiece
{
    int startFrame = 0;
    int endFrame = 0;
    int region = 0;
};

// Regions cut into pieces of about 1.5 s (a shorter region stays whole).
[[nodiscard]] std::vector<SpeechPiece> cutPieces(const std::vector<SpeechRegion> &regions);

// One unit-length embedding of kEmbeddingDims per piece, row-major.
[[nodiscard]] std::vector<float> embedPieces(const FrameFeatures &features, const std::vector<SpeechPiece> &pieces);

struct ClusteringOptions
{
    float threshold = 0.6f; // largest cosine distance between two clusters that still merge
    std::optional<int> minSpeakers;
    std::optional<int> maxSpeakers;
    std::optional<int> exactSpeakers;
};

// Agglomerative clustering of unit vectors; labels 0.. in order of first piece.
[[nodiscard]] std::vector<int> clusterEmbeddings(const std::vector<float> &embeddings, int dims,
                                                 const ClusteringOptions &options);

// Moves pieces to their nearest centroid (k-means steps), never emptying a cluster.
void refineAssignments(const std::vector<float> &embeddings, int dims, std::vector<int> &labels, int iterations);

// Everything after the front end.
[[nodiscard]] std::vector<RawDiarizationSegment> diarizeFeatures(const FrameFeatures &features,
                                                                 const OfflineDiarizerConfig &config);

} // namespace murvane::diarization

// The classical diarizer's stages with the pieces embedded by a learned voice model (its hidden
// states pooled over each piece) in place of their cepstra: the voice experiments the diarization
// benchmark weighs against the program's encoder.
#pragma once

#include "MurvaneDiarization/ClassicalDiarizer.h"

#include <functional>
#include <vector>

namespace murvane::diarization {

// Embeddings of `dims` per piece, unit length, row-major, from something other than the frames'
// cepstra (a learned voice model's hidden states).
struct PieceEmbedding
{
    std::function<std::vector<float>(const std::vector<SpeechPiece> &)> embed;
    int dims = 0;
};

// Every classical stage over a recording's frame features, the pieces clustered and scored by
// `learned`'s embeddings in place of the cepstral ones.
[[nodiscard]] std::vector<RawDiarizationSegment> diarizeFeaturesLearned(const FrameFeatures &features,
                                                                        const OfflineDiarizerConfig &config,
                                                                        const PieceEmbedding &learned);

} // namespace murvane::diarization

/*
 * Runs the classical diarizer's stages on a recording's features while a function given by the
 * caller embeds the pieces, by wrapping that function in the small adapter the stages expect.
 */
#include "VoiceExperiments/LearnedDiarization.h"

#include "MurvaneDiarization/ClassicalStages.h"

namespace murvane::diarization {

namespace {

// A piece embedding in the form the stages take.
struct LearnedEmbedding
{
    // Held by reference, so the caller's embedding must outlive the adapter.
    const PieceEmbedding &learned;

    [[nodiscard]] int dims() const { return learned.dims; }
    [[nodiscard]] std::vector<float> embed(const FrameFeatures &, const std::vector<SpeechPiece> &pieces) const
    {
        return learned.embed(pieces);
    }
};

} // namespace

std::vector<RawDiarizationSegment> diarizeFeaturesLearned(const FrameFeatures &features,
                                                          const OfflineDiarizerConfig &config,
                                                          const PieceEmbedding &learned)
{
    return classical::diarizeSpeech(features, config, LearnedEmbedding{learned}, nullptr);
}

} // namespace murvane::diarization

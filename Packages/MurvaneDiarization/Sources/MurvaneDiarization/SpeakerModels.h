// Speaker models over the frames of the diarizer: Gaussian mixtures per speaker, and the
// resegmentation of the speech into speaker turns frame by frame.
#pragma once

#include "MurvaneDiarization/SpectralFeatures.h"

#include <vector>

namespace murvane::diarization {

struct SpeechRegion;

// A diagonal Gaussian mixture of one speaker's cepstra, and a Gaussian of the pitch (in semitones)
// of the speaker's voiced frames.
class SpeakerMixture
{
public:
    // Trained by expectation-maximisation on the frames given (an even sample of at most a few
    // thousand of them).
    SpeakerMixture(const FrameFeatures &features, const std::vector<int> &frames, int components);

    [[nodiscard]] double logLikelihood(const float *cepstra) const;
    // How well a voiced frame's pitch fits the speaker (natural log, with room for the tracker's
    // octave slips); 0 for a frame without pitch, whatever the speaker.
    [[nodiscard]] double pitchLogLikelihood(float pitchHz) const;
    [[nodiscard]] bool empty() const { return m_components == 0; }

private:
    int m_components = 0;
    std::vector<double> m_logWeights; // log weight plus the Gaussian's normalisation
    std::vector<double> m_means;
    std::vector<double> m_precisions;
    double m_pitchMean = 0; // semitones above 1 Hz
    double m_pitchPrecision = 0; // 0: too few voiced frames for a pitch model
    double m_pitchLogNorm = 0;
};

// A speaker label for every speech frame (-1 outside speech): the most likely sequence of speakers
// under their mixtures, where changing speaker inside a region costs `switchPenalty` (natural log).
// With `heard`, the frames not heard (pauses inside a region) score alike for every speaker.
// More than 65535 speakers leave every frame at -1.
[[nodiscard]] std::vector<int> resegmentFrames(const FrameFeatures &features, const std::vector<SpeechRegion> &regions,
                                               const std::vector<SpeakerMixture> &speakers, double switchPenalty,
                                               const std::vector<char> *heard = nullptr);

} // namespace murvane::diarization

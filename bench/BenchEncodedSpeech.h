// The diarizer's first stages over a whole recording, run apart from its clustering: the windows
// placed over the speech, then their embeddings, as the diarizer itself runs them.
#pragma once

#include "MurvaneDiarization/VoiceEncoderDiarizer.h"

namespace bench {

inline murvane::diarization::EncodedSpeech encodeSpeech(const murvane::diarization::VoiceEncoderModel &model,
                                                        const murvane::diarization::FrameFeatures &features,
                                                        const murvane::whisper::SampleSource &samples,
                                                        const murvane::OfflineDiarizerConfig &config)
{
    murvane::diarization::EncodedSpeech speech = murvane::diarization::windowsOf(features, config);
    murvane::diarization::encodePlacedWindows(model, samples, speech);
    return speech;
}

} // namespace bench

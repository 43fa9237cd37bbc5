// Speaker embeddings from wav2vec 2.0 (the hub's facebook/wav2vec2-base-960h or a checkpoint of the
// same shape in a folder the user chose): the convolutional feature encoder, its projection, the
// positional convolution and the first transformer layers, run on the raw 16 kHz samples. Its early
// layers still carry who speaks; the later ones, trained for the words, lose it.
#pragma once

#include "VoiceExperiments/VoiceEmbeddings.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace murvane::whisper {
class SafeTensors;
}

namespace murvane::diarization {

class Wav2Vec2VoiceModel
{
public:
    // The shape config.json declares (the base layout: group norm on the first convolution,
    // layer norm after each block, no convolution bias).
    struct Config
    {
        std::vector<int> convDims, convKernels, convStrides;
        int hidden = 0, heads = 0, ffn = 0, posKernel = 0, posGroups = 0, layers = 0;
        float layerNormEps = 1e-5f;
    };

    // Reads config.json and memory-maps model.safetensors of `folder`; `layers` transformer layers
    // are run (0: the states after the positional convolution). Throws ModelDamagedError naming the
    // file and the fault for a checkpoint that is missing, malformed or of another layout.
    static std::shared_ptr<const Wav2Vec2VoiceModel> load(const QString &folder, int layers);
    ~Wav2Vec2VoiceModel();

    // The hidden states of one stretch of samples (normalised to zero mean and unit variance as the
    // model was trained), one row per 20 ms: floor((count - receptive field) / 320) + 1 rows.
    [[nodiscard]] VoiceStates encodeWindow(const float *samples, std::size_t count) const;

    // The states of a whole recording, 50 rows a second, run in windows of 20 s (a rest under a
    // second joins the window before); each window's rows are placed at its start, its last row
    // repeated to fill the window's 20 ms steps. Throws CancellationError once `cancelled` says so
    // (checked between windows).
    [[nodiscard]] VoiceStates encode(const std::vector<float> &samples,
                                     const std::function<bool()> &cancelled = {}) const;

private:
    Wav2Vec2VoiceModel() = default;

    struct Layer
    {
        std::vector<float> q, k, v, out, up, down; // weights [out][in]
        std::vector<float> qBias, kBias, vBias, outBias, upBias, downBias;
        std::vector<float> norm, normBias, finalNorm, finalNormBias;
    };
    Config m_config;
    std::vector<std::vector<float>> m_conv; // each [out][kernel][in]
    std::vector<float> m_groupNorm, m_groupNormBias;
    std::vector<float> m_projectionNorm, m_projectionNormBias, m_projection, m_projectionBias;
    std::vector<float> m_position; // [kernel][hidden][in of the group], the weight norm applied
    std::vector<float> m_positionBias, m_encoderNorm, m_encoderNormBias;
    std::vector<Layer> m_layers;
};

} // namespace murvane::diarization

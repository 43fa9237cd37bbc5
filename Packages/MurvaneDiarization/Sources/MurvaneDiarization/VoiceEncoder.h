// A voice encoder trained to tell speakers apart (GE2E: the Resemblyzer package's pretrained.pt):
// 40 mel bands of the 16 kHz samples, 25 ms windows every 10 ms, through three LSTM layers of 256,
// the last state through a linear layer of 256, ReLU, unit length. Two windows of one voice lie
// close by cosine, of two voices far apart, whatever is said.
#pragma once

#include "MurvaneDiarization/TorchCheckpoint.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

namespace murvane::diarization {

inline constexpr int kVoiceEncoderMelBands = 40;
inline constexpr int kVoiceEncoderDims = 256;
inline constexpr int kVoiceEncoderHop = 160; // samples between mel frames (10 ms)
inline constexpr int kVoiceEncoderWindowFrames = 160; // the frames of one window the encoder was trained on (1.6 s)

// The mel power spectrum (not its log) of `count` samples at 16 kHz, [frames][40] row-major: a
// 400-point Hann window every 160 samples, centred on each frame (zeros beyond the ends), power
// through 40 Slaney-normalised triangular bands from 0 to 8 kHz: 1 + count / 160 frames.
[[nodiscard]] std::vector<float> voiceEncoderMel(const float *samples, std::size_t count);
// The frames voiceEncoderMel makes of `count` samples.
[[nodiscard]] inline std::size_t voiceEncoderMelFrames(std::size_t count)
{
    return 1 + count / kVoiceEncoderHop;
}

// The samples scaled so that their level (the root mean square) is `dbfs` below full scale; silence
// stays as it is.
void setLevel(std::vector<float> &samples, double dbfs);

class VoiceEncoderModel
{
public:
    // The checkpoint at `location`: pretrained.pt itself, the package's wheel holding it
    // (resemblyzer/pretrained.pt), or a folder holding either file (the unpacked package or the
    // wheel as downloaded; the first of them that loads, a refused one named in the log). Throws
    // whisper::ModelDamagedError naming each file refused and its fault.
    static std::shared_ptr<const VoiceEncoderModel> load(const QString &location);
    // From a state dictionary of the network's tensors (lstm.weight_ih_l0 ... linear.bias).
    static std::shared_ptr<const VoiceEncoderModel> fromStateDict(const std::map<QString, CheckpointTensor> &tensors);

    // A stretch of mel frames ([frames][40]) the encoder runs over as one window.
    struct Window
    {
        const float *mel = nullptr;
        int frames = 0;
    };
    // One unit-length embedding of 256 per window, [windows][256] row-major. Windows of any length
    // are run on their own frames (a short one is not padded), in batches on the engine's workers.
    [[nodiscard]] std::vector<float> embedWindows(const std::vector<Window> &windows) const;

    // The windows of a stretch of `frames` mel frames: one over all of them when they are no more
    // than a trained window, otherwise windows of 160 frames every `step` (77 by default: 1.3 a
    // second), the last ending at the last frame. Each as (first frame, frames).
    [[nodiscard]] static std::vector<std::pair<int, int>> windowsOf(int frames, int step = 77);

    // The floats the weights hold (their memory is the model's).
    [[nodiscard]] std::size_t weightCount() const;

private:
    static std::shared_ptr<const VoiceEncoderModel> loadFile(const QString &file);
    VoiceEncoderModel() = default;

    struct Layer
    {
        int in = 0;
        std::vector<float> inputWeights; // [64 panels][in][16]: [1024][in] a panel of 16 gates at a time
        std::vector<float> stateWeights; // [64 panels][256][16]: [1024][256] a panel of 16 gates at a time
        std::vector<float> bias; // [1024]: both biases summed
    };
    Layer m_layers[3];
    std::vector<float> m_linear; // [256][256]
    std::vector<float> m_linearBias;

    void embedBatch(const Window *windows, int count, float *out) const;
};

// How the model places voices the program makes itself (three voices, each saying two things, none
// of them heard in its training): the least cosine of one voice saying two things, and the greatest
// of any voice to another (0 where an embedding is nothing); and how alike it makes two real people
// (a man and a woman of recorded speech, two windows of each: the cosine of their mean voices).
struct VoiceEncoderJudgement
{
    double sameVoice = 0;
    double otherVoice = 0;
    double otherPerson = 1;
};
[[nodiscard]] VoiceEncoderJudgement judgeVoiceEncoder(const VoiceEncoderModel &model);

} // namespace murvane::diarization

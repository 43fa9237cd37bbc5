// The Whisper network: a loaded checkpoint with its encoder and its cached-state decoder.
#pragma once

#include "Checkpoint.h"
#include "Tokenizer.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace murvane::whisper {

class WhisperModel
{
public:
    // Loads a model folder (config.json, generation_config.json, tokenizer.json,
    // model.safetensors). With `expected`, a checkpoint of another shape is refused. Throws
    // ModelDamagedError for a folder that cannot load as it stands, CommonError otherwise.
    static std::shared_ptr<const WhisperModel> load(const QString &folder,
                                                    std::optional<ExpectedDimensions> expected = std::nullopt,
                                                    const QString &variantName = {});

    const ModelConfig &config() const { return m_config; }
    const Tokenizer &tokenizer() const { return m_tokenizer; }
    // The loaded tensors (what was rounded to half precision while loading, and how long it took).
    const SafeTensors &weights() const { return *m_weights; }

    // The encoder's positions of one 30 s window.
    static constexpr int kSourcePositions = 1500;
    // One 30 s window of log-mel frames, row-major [melBins][3000], to the encoder's states,
    // row-major [positions][dModel]: the first `positions` of them (2 frames a position), as the
    // network does for audio shorter than a window when it is given that many positions only.
    // The decoder's cross-attention then reads that many. With `layers` (0 up to the encoder's
    // layer count), only that many layers run and their last hidden states come back, without the
    // final norm: the middle layers carry the voice (speaker embeddings for diarization), the last
    // ones the words.
    std::vector<float> encode(const float *mel, int positions = kSourcePositions,
                              std::optional<int> layers = std::nullopt) const;

    // The decoder's growing state for one window: its self-attention cache and the keys and values
    // of the encoder's states, computed once per window. Keys are stored by head and dimension, so
    // that a query's scores are read along contiguous positions; values by position.
    struct DecoderState
    {
        int length = 0;
        int sourcePositions = kSourcePositions; // the encoder's states it attends to
        int capacity = 0; // the positions its self-attention cache holds (`room` below)
        std::vector<std::vector<float>> selfKeys; // per layer [heads][headDim][room]
        std::vector<std::vector<float>> selfValues; // per layer [room][dModel]
        // Every step reads all of the encoder's keys and values: each head's lie in one run of
        // memory, read front to back. Keys in blocks of 64 positions, each block by dimension
        // (the last block padded with zeros); values by position. Sizes below for a full window
        // (`sourcePositions` in place of 1500 otherwise).
        // Kept in half precision, as the decoder's weights are: they are read once per token, and
        // are the largest thing a step reads after the weights.
        std::vector<std::vector<float>> crossKeys; // per layer [heads][24 blocks][headDim][64], or empty
        std::vector<std::vector<float>> crossValues; // per layer [heads][1500][headDim], or empty
        std::vector<std::vector<uint16_t>> crossKeysHalf, crossValuesHalf; // the same, or empty
        // With `pickOnly`, a step's logits are exact where a greedy pick and the timestamp rule read
        // them, and coarse elsewhere: every token after the text tokens (the end of text, the
        // control tokens, the timestamps), every text token that may be the largest of those not in
        // `neverPicked` (found from a coarse copy of the output projection, a byte a weight, with
        // each row's error bounded), and the tokens in `neverPicked`. The others are within that
        // bound of their value and below the largest, so a log-sum-exp over them all is within a
        // small fraction of the exact one. Half the reading of the output projection.
        bool pickOnly = false;
        std::vector<int> neverPicked; // text tokens the caller always suppresses
        // A step's working rows, kept from step to step so that a step allocates nothing.
        std::vector<float> x, normed, q, k, attended, ffn, logits, logitLower;
        std::vector<int32_t> logitSums;
        std::vector<int16_t> inputSteps;
        std::vector<int> exactRows; // the text tokens whose logits the last pick-only step made exact
        // The text tokens' rows of the output projection this window has read from the model file
        // (the model holds only their coarse copy): a slot per token (-1 for none) into `readRows`.
        // Once a second step reads every logit exactly (a temperature's attempt), every row is read
        // into `allTextRows` for the rest of the window.
        std::vector<int> rowSlot;
        std::vector<uint16_t> readRows, allTextRows;
        int exactSteps = 0;
    };
    // `positions` is the most tokens it will be fed (the prompt and what a window may pick), up to
    // the model's maximum (0: that maximum); a cache for no more is all the state holds.
    DecoderState startDecoder(const std::vector<float> &encoderStates, int positions = 0) const;
    // Feeds tokens after those already in the state and returns the logits of the last one (held
    // in the state until its next step). With `alignment`, appends for each fed token the
    // cross-attention weights of the alignment heads, [heads][1500] per token (zero past the
    // positions the state attends to).
    const std::vector<float> &decode(DecoderState &state, const std::vector<int> &tokens,
                              std::vector<float> *alignment = nullptr) const;
    // The (layer, head) pairs whose cross-attention follows the audio in time.
    const std::vector<std::pair<int, int>> &alignmentHeads() const { return m_alignmentHeads; }

private:
    struct Linear
    {
        const float *weight = nullptr; // [out][in], or null when the weight is kept as halves
        const uint16_t *half = nullptr; // [out][in] in half precision (every matrix of the network)
        const float *bias = nullptr; // [out] or none
        int in = 0, out = 0;
    };
    struct Norm
    {
        const float *weight = nullptr, *bias = nullptr;
    };
    struct Attention
    {
        Linear q, k, v, out;
    };
    struct Layer
    {
        Norm selfNorm;
        Attention self;
        Norm crossNorm; // decoder only
        Attention cross; // decoder only
        Norm ffnNorm;
        Linear fc1, fc2;
    };

    WhisperModel() = default;
    // The weight is kept in half precision, rounded once if the checkpoint holds another type.
    Linear linear(const QString &prefix, int in, int out, bool bias = true) const;
    Norm norm(const QString &prefix) const;
    Attention attention(const QString &prefix) const;
    // What follows a product, on each piece while it is in the cache: nothing, GELU, or adding to
    // what `y` holds (the residual connection).
    enum class Epilogue { None, Gelu, Accumulate };
    // `widened` (room for out x in floats) lets a product of many rows over a weight kept in halves
    // run through the float matrix library, on a processor whose kernels cannot widen halves in
    // registers (elsewhere it is not needed).
    void apply(const Linear &l, const float *x, int rows, float *y, Epilogue epilogue = Epilogue::None,
               float *widened = nullptr) const;
    // Room for the widest weight of the products over a window's encoder positions.
    size_t widenedRoom() const;
    // Several products of one input row each, as one job over all their outputs.
    struct Product
    {
        const Linear *l;
        const float *x;
        float *y;
        Epilogue epilogue = Epilogue::None;
    };
    void applyRow(std::initializer_list<Product> products) const;
    void layerNorm(const Norm &n, const float *x, int rows, float *y) const;
    void buildCoarseText();
    // A row of the output projection (the token's embedding) in half precision: held, or read from
    // the file into the state's rows. The pointer holds until the next call on the state.
    const uint16_t *textRow(DecoderState &state, int token) const;
    // Every logit exactly, as a product over the whole projection.
    void exactLogits(DecoderState &state, const float *last) const;
    // The output projection of a pick-only step (see DecoderState::pickOnly).
    void pickableLogits(DecoderState &state, const float *last) const;

    ModelConfig m_config;
    Tokenizer m_tokenizer;
    std::unique_ptr<SafeTensors> m_weights;
    Linear m_conv1, m_conv2; // weights [d][mel][3] and [d][d][3], as products over unfolded input
    const float *m_encoderPositions = nullptr; // [1500][d]
    const float *m_tokenEmbedding = nullptr; // [vocab][d], also the output projection
    // The same in half precision, used instead; null where the text tokens' rows are read from the
    // file (see textRow): the model then holds the rows of the tokens after them only.
    const uint16_t *m_tokenEmbeddingHalf = nullptr;
    SafeTensors::HalfRows m_embeddingRows;
    std::vector<uint16_t> m_otherRowsHalf; // [vocab - coarse rows][d]: the end of text, controls, timestamps
    // The text tokens' rows of the output projection in bytes, each row times its step.
    std::vector<int8_t> m_coarseText; // [coarse rows][d]
    std::vector<float> m_coarseScales; // each row's step
    std::vector<float> m_coarseMass; // each row's step times the sum of its bytes' magnitudes
    float m_coarseLargest = 0.0f; // the largest magnitude of those rows' weights
    int m_coarseRows = 0;
    const float *m_decoderPositions = nullptr; // [maxTarget][d]
    std::vector<Layer> m_encoderLayers, m_decoderLayers;
    Norm m_encoderNorm, m_decoderNorm;
    std::vector<std::pair<int, int>> m_alignmentHeads;
};

// Sets the worker threads of the matrix library and of the engine's own loops.
void setThreadCount(int threads);

} // namespace murvane::whisper

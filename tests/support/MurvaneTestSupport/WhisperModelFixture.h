// A Whisper checkpoint with random weights in the public hub layout, small enough for tests.
#pragma once

#include <QString>
#include <QStringList>

namespace murvane::test {

struct TinyWhisperModel
{
    int dModel = 64;
    int encoderLayers = 2;
    int decoderLayers = 2;
    int heads = 4;
    int ffnDim = 128;
    int melBins = 80;
    int maxTargetPositions = 448;
    int vocabSize = 0; // 0: the byte alphabet, a few merges, the control and timestamp tokens
    bool float16 = false;
    unsigned seed = 1;
};

// Writes config.json, generation_config.json, tokenizer.json, tokenizer_config.json and
// model.safetensors into `folder` (created when missing); returns the file names written.
QStringList writeTinyWhisperModel(const QString &folder, const TinyWhisperModel &options = {});

} // namespace murvane::test

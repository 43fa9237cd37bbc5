// Whisper checkpoint configurations (config.json, then generation_config.json after the first
// line "----"): refused with the engine's error, or every dimension and token id the engine will
// index with lies within the model.
#include "FuzzSupport.h"
#include "WhisperFolder.h"

#include <MurvaneLog/MurvaneError.h>
#include <MurvaneWhisper/Checkpoint.h>

using namespace murvane;

// Splits one input into up to two files in the shared whisper folder, loads a configuration from
// that folder, then holds the loaded values to the ranges below. Only CommonError counts as a
// refusal; another exception type leaves the function and ends the run as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QByteArray input = fuzz::bytes(data, size);
    // The separator is six bytes with both its newlines, and neither part keeps them: in
    // "{}\n----\n[]" it is found at 2, so the first file gets "{}" and the second starts at 8 with
    // "[]". Without a separator the second file is removed, or one written for an earlier input
    // would be loaded with this one.
    const qsizetype split = input.indexOf("\n----\n");
    fuzz::writeWhisperFile(QStringLiteral("config.json"), split < 0 ? input : input.left(split));
    if (split < 0)
        fuzz::removeWhisperFile(QStringLiteral("generation_config.json"));
    else
        fuzz::writeWhisperFile(QStringLiteral("generation_config.json"), input.mid(split + 6));

    whisper::ModelConfig c;
    try {
        c = whisper::ModelConfig::load(fuzz::whisperFolder());
    } catch (const CommonError &) {
        return 0;
    }
    const QString shown = fuzz::text(data, size);
    fuzz::check(c.dModel > 0 && c.encoderLayers > 0 && c.decoderLayers > 0 && c.encoderFfnDim > 0
                        && c.decoderFfnDim > 0 && c.numMelBins > 0 && c.vocabSize > 0,
                "dimensions are positive", shown);
    // The tests for positive head counts come first in the chain, so the remainders never divide
    // by zero. A width of 512 with 8 heads passes, at 64 per head.
    fuzz::check(c.encoderHeads > 0 && c.decoderHeads > 0 && c.dModel % c.encoderHeads == 0
                        && c.dModel % c.decoderHeads == 0,
                "the width splits into the heads", shown);
    fuzz::check(c.maxSourcePositions == 1500 && c.maxTargetPositions >= 8, "positions fit a 30 s window", shown);
    // The upper bound is exclusive: with a vocabSize of 100, 99 passes while 100 and -1 fail.
    const auto inVocabulary = [&](int id) { return id >= 0 && id < c.vocabSize; };
    fuzz::check(inVocabulary(c.decoderStartTokenId) && inVocabulary(c.eosTokenId)
                        && (!c.noTimestampsTokenId || inVocabulary(*c.noTimestampsTokenId)),
                "special tokens lie in the vocabulary", shown);
    for (int id : c.languageToId)
        fuzz::check(inVocabulary(id), "language tokens lie in the vocabulary", shown);
    for (int id : c.taskToId)
        fuzz::check(inVocabulary(id), "task tokens lie in the vocabulary", shown);
    for (int id : c.beginSuppressTokens)
        fuzz::check(inVocabulary(id), "suppressed tokens lie in the vocabulary", shown);
    // Both indices count from zero and are held to the decoder's sizes: with 6 layers and 8 heads
    // the last valid pair is 5, 7.
    for (const auto &[layer, head] : c.alignmentHeads)
        fuzz::check(layer >= 0 && layer < c.decoderLayers && head >= 0 && head < c.decoderHeads,
                    "alignment heads exist", shown);
    // A configuration of another shape is refused with the engine's error, never more.
    try {
        whisper::checkDimensions(c, {.dModel = 512, .encoderLayers = 6, .decoderLayers = 6, .heads = 8, .numMelBins = 80},
                                 QStringLiteral("base"));
    } catch (const CommonError &) {
    }
    return 0;
}

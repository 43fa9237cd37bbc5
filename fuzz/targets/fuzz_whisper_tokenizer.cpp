// Whisper vocabularies (tokenizer.json): refused with the engine's error, or every id decodes and
// looking a token up by its own spelling finds a token of that spelling (ids the file skips have
// none).
#include "FuzzSupport.h"
#include "WhisperFolder.h"

#include <MurvaneLog/MurvaneError.h>
#include <MurvaneWhisper/Tokenizer.h>

using namespace murvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    fuzz::writeWhisperFile(QStringLiteral("tokenizer.json"), fuzz::bytes(data, size));
    std::optional<whisper::Tokenizer> tokenizer;
    try {
        tokenizer = whisper::Tokenizer::load(fuzz::whisperFolder());
    } catch (const CommonError &) {
        return 0;
    }
    const QString shown = fuzz::text(data, size);
    std::vector<int> all;
    for (int id = 0; id < tokenizer->size(); ++id) {
        all.push_back(id);
        const QString piece = tokenizer->piece(id);
        if (piece.isEmpty())
            continue;
        const std::optional<int> found = tokenizer->id(piece);
        fuzz::check(found && tokenizer->piece(*found) == piece, "a token is found by its own spelling", shown);
    }
    // Ids outside the vocabulary among them: decoding never reads past it.
    all.push_back(-1);
    all.push_back(tokenizer->size());
    const QByteArray withSpecial = tokenizer->decodeBytes(all, false);
    const QByteArray withoutSpecial = tokenizer->decodeBytes(all, true);
    fuzz::check(withoutSpecial.size() <= withSpecial.size(), "skipping special tokens adds nothing", shown);
    (void)tokenizer->decode(all, true);
    return 0;
}

// Whisper weights files (model.safetensors): a file is refused whole with the engine's error, or
// every tensor its header names can be read in full at the shape the header gives.
#include "FuzzSupport.h"
#include "WhisperFolder.h"

#include <MurvaneLog/MurvaneError.h>
#include <MurvaneWhisper/Checkpoint.h>

#include <QDir>

#include <cmath>

using namespace murvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QByteArray file = fuzz::bytes(data, size);
    fuzz::writeWhisperFile(QStringLiteral("model.safetensors"), file);
    std::unique_ptr<whisper::SafeTensors> tensors;
    try {
        tensors = std::make_unique<whisper::SafeTensors>(
                QDir(fuzz::whisperFolder()).filePath(QStringLiteral("model.safetensors")));
    } catch (const CommonError &) {
        return 0; // refused with the engine's error
    }
    fuzz::check(tensors->fileSize() == file.size(), "the mapped size is the file's size");

    // The header as the format defines it: 8 bytes of length, then a JSON object.
    quint64 headerLength = 0;
    for (int i = 7; i >= 0; --i)
        headerLength = headerLength << 8 | uchar(file.at(i));
    const QJsonObject header = QJsonDocument::fromJson(file.mid(8, qsizetype(headerLength))).object();
    for (auto it = header.begin(); it != header.end(); ++it) {
        if (it.key() == QLatin1String("__metadata__"))
            continue;
        std::vector<int64_t> shape;
        int64_t count = 1;
        for (const QJsonValue &dimension : it.value().toObject().value(QLatin1String("shape")).toArray()) {
            shape.push_back(dimension.toInteger());
            count *= shape.back();
        }
        const float *values = nullptr;
        const uint16_t *halves = nullptr;
        try {
            // As halves first, as the decoder asks for its weights: the floats are still readable after.
            halves = tensors->halfTensor(it.key(), shape);
            values = tensors->tensor(it.key(), shape);
        } catch (const CommonError &) {
            fuzz::fail("an accepted file's tensor can be read at its own shape", it.key());
        }
        // Every element is readable (the sanitizers watch the reads).
        double sum = 0;
        for (int64_t i = 0; i < count; ++i)
            sum += (std::isfinite(values[i]) ? 0.0 : 1.0) + (halves[i] == 0x7c00 ? 1.0 : 0.0);
        (void)sum;
    }
    return 0;
}

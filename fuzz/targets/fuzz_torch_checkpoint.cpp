// Voice encoder checkpoints (torch's legacy pretrained.pt): a file is refused whole with the
// engine's error, or every tensor of its state dictionary holds as many values as its shape says.
#include "FuzzSupport.h"

#include <MurvaneDiarization/TorchCheckpoint.h>
#include <MurvaneWhisper/WhisperError.h>

using namespace murvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file = fuzz::bytes(data, size);
    std::map<QString, diarization::CheckpointTensor> tensors;
    try {
        tensors = diarization::readTorchStateDict(file);
    } catch (const whisper::ModelDamagedError &) {
        return 0; // refused as damaged
    }
    fuzz::check(!tensors.empty(), "an accepted checkpoint holds tensors");
    for (const auto &[name, tensor] : tensors) {
        std::size_t count = 1;
        for (int64_t dimension : tensor.shape) {
            fuzz::check(dimension >= 0, "a tensor's sizes are counts", name);
            count *= std::size_t(dimension);
        }
        fuzz::check(count == tensor.values.size(), "a tensor holds the values its shape says", name);
        // No tensor holds more values than the file has bytes for.
        fuzz::check(tensor.values.size() * sizeof(float) <= std::size_t(file.size()), "a tensor's values come from the file", name);
    }
    return 0;
}

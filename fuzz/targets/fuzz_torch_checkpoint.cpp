// Voice encoder checkpoints (torch's legacy pretrained.pt, or the package's wheel holding it): a
// file is refused whole with the engine's error, or every tensor of its state dictionary holds as
// many values as its shape says, each from the file, and the values of all of them together no
// more than the file's storages hold and a few megabytes (a tensor under many names, views that
// overlap). A wheel (a zip archive) is written to a scratch file and loaded as a person's choice is.
#include "FuzzSupport.h"

#include <MurvaneDiarization/TorchCheckpoint.h>
#include <MurvaneDiarization/VoiceEncoder.h>
#include <MurvaneWhisper/WhisperError.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace murvane;

namespace {

void loadAsWheel(const QByteArray &file)
{
    static QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("Resemblyzer-0.1.4-py3-none-any.whl"));
    QFile wheel(path);
    if (!wheel.open(QIODevice::WriteOnly | QIODevice::Truncate) || wheel.write(file) != file.size())
        std::abort();
    wheel.close();
    try {
        const auto model = diarization::VoiceEncoderModel::load(path);
        fuzz::check(model->weightCount() > 0, "a loaded encoder holds weights");
    } catch (const whisper::ModelDamagedError &) {
        // refused as damaged, with the archive's or the entry's reason
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file = fuzz::bytes(data, size);
    if (file.startsWith("PK\x03\x04")) {
        loadAsWheel(file);
        return 0;
    }
    std::map<QString, diarization::CheckpointTensor> tensors;
    try {
        tensors = diarization::readTorchStateDict(file);
    } catch (const whisper::ModelDamagedError &) {
        return 0; // refused as damaged
    }
    fuzz::check(!tensors.empty(), "an accepted checkpoint holds tensors");
    std::size_t values = 0;
    for (const auto &[name, tensor] : tensors) {
        std::size_t count = 1;
        for (int64_t dimension : tensor.shape) {
            fuzz::check(dimension >= 0, "a tensor's sizes are counts", name);
            count *= std::size_t(dimension);
        }
        fuzz::check(count == tensor.values.size(), "a tensor holds the values its shape says", name);
        // No tensor holds more values than the file has bytes for.
        fuzz::check(tensor.values.size() * sizeof(float) <= std::size_t(file.size()), "a tensor's values come from the file", name);
        values += tensor.values.size();
    }
    fuzz::check(values <= std::size_t(file.size()) / sizeof(float) + (1 << 20),
                "the tensors together hold no more values than the file and a few megabytes");
    // The encoder takes the tensors or refuses them as damaged (a shape of another network, weights
    // that are not numbers).
    try {
        (void)diarization::VoiceEncoderModel::fromStateDict(tensors);
    } catch (const whisper::ModelDamagedError &) {
    }
    return 0;
}

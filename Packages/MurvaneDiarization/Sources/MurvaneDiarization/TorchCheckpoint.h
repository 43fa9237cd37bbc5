// A checkpoint as torch.save wrote it in its legacy form (a run of pickles followed by the raw
// storages): the float tensors of its state dictionary, and nothing else. The pickles are read by a
// machine of our own that knows only plain values (numbers, strings, lists, tuples, dictionaries)
// and the three names a state dictionary is made of (collections.OrderedDict,
// torch._utils._rebuild_tensor_v2 and torch's storage types); every other name, call or object
// refuses the file, so a checkpoint can never make the program run anything.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

namespace murvane::diarization {

struct CheckpointTensor
{
    std::vector<int64_t> shape;
    std::vector<float> values; // row-major
};

// The tensors of the state dictionary of `bytes`: the pickled object itself when it is one, or the
// one it holds under "model_state". Throws whisper::ModelDamagedError naming the fault for anything
// else (another format, a name or call outside the state dictionary's, a tensor other than float32,
// a tensor or storage beyond the file's end).
[[nodiscard]] std::map<QString, CheckpointTensor> readTorchStateDict(const QByteArray &bytes);

} // namespace murvane::diarization

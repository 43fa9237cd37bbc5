#!/usr/bin/env python3
"""A numpy reference of the GE2E voice encoder (the Resemblyzer package's network and front end),
and a writer of small checkpoints in torch's legacy format, for the tests of the C++ encoder.

    ge2e_ref.py write <checkpoint.pt> [seed] [fill]
                                                  random weights of the network's shapes, saved as
                                                  torch.save did before its zip format (with an
                                                  optimizer's state beside the model's, as the
                                                  package's file has); with a fill ("nan", "inf",
                                                  "0", "3e38", ...), every weight is that value
                                                  instead; "sines": small sines of the index
    ge2e_ref.py altered <checkpoint> <out.pt> permuted|scaled|transposed
                                                  the weights of a checkpoint with each tensor's
                                                  values shuffled, or multiplied by 1000, or the
                                                  projection (linear.weight, square) transposed
    ge2e_ref.py forward <checkpoint> <samples.f32> <mel.f32> <embeddings.f32> start:frames ...
                                                  the mel of the samples and one embedding per window
                                                  (first frame and frames), float32 little-endian

<checkpoint> is pretrained.pt or the package's wheel. Needs numpy only: no torch, no librosa.
"""
import collections
import io
import pickle
import struct
import sys
import types
import zipfile

import numpy as np

RATE = 16000
FFT = 400
HOP = 160
BANDS = 40
HIDDEN = 256
MAGIC = 0x1950A86A20F9469CFC6C


# --- the legacy format -------------------------------------------------------------------------

def _stand_ins():
    """Modules named as torch's, so that pickle writes the globals torch's own files hold."""
    torch = types.ModuleType("torch")
    utils = types.ModuleType("torch._utils")

    class FloatStorage:
        pass

    def _rebuild_tensor_v2(*args):
        raise RuntimeError("never called")

    FloatStorage.__module__ = "torch"
    FloatStorage.__qualname__ = "FloatStorage"
    _rebuild_tensor_v2.__module__ = "torch._utils"
    _rebuild_tensor_v2.__qualname__ = "_rebuild_tensor_v2"
    torch.FloatStorage = FloatStorage
    torch._utils = utils
    utils._rebuild_tensor_v2 = _rebuild_tensor_v2
    sys.modules.setdefault("torch", torch)
    sys.modules.setdefault("torch._utils", utils)
    return sys.modules["torch"], sys.modules["torch._utils"]


class _Storage:
    def __init__(self, key, values):
        self.key = key
        self.values = np.ascontiguousarray(values, dtype="<f4").ravel()


class _Tensor:
    def __init__(self, storage, offset, shape):
        self.storage, self.offset, self.shape = storage, offset, tuple(shape)

    def __reduce__(self):
        _, utils = _stand_ins()
        strides, step = [], 1
        for size in reversed(self.shape):
            strides.insert(0, step)
            step *= size
        return (utils._rebuild_tensor_v2,
                (self.storage, self.offset, self.shape, tuple(strides), False, collections.OrderedDict()))


def random_state(seed):
    random = np.random.default_rng(seed)
    shapes = []
    for layer in range(3):
        inputs = BANDS if layer == 0 else HIDDEN
        shapes += [(f"lstm.weight_ih_l{layer}", (4 * HIDDEN, inputs)), (f"lstm.weight_hh_l{layer}", (4 * HIDDEN, HIDDEN)),
                   (f"lstm.bias_ih_l{layer}", (4 * HIDDEN,)), (f"lstm.bias_hh_l{layer}", (4 * HIDDEN,))]
    shapes += [("linear.weight", (HIDDEN, HIDDEN)), ("linear.bias", (HIDDEN,))]
    return [(name, (random.standard_normal(shape) * 0.08).astype(np.float32)) for name, shape in shapes]


def write_checkpoint(path, seed, fill=None):
    state = random_state(seed)
    if fill == "sines":
        state = [(name, (1e-3 * np.sin(np.arange(values.size) * 0.37)).astype(np.float32).reshape(values.shape))
                 for name, values in state]
    elif fill is not None:
        state = [(name, np.full_like(values, float(fill))) for name, values in state]
    write_state(path, state)


def write_altered(source, path, how):
    """The weights of `source` in the wrong places ("permuted": each tensor's values shuffled;
    "transposed": the projection read across its rows, as a writer that swapped its axes leaves it)
    or at the wrong size ("scaled": each multiplied by 1000), written as a checkpoint of its own."""
    random = np.random.default_rng(5)
    state = []
    for name, values in read_checkpoint(source).items():
        if how == "permuted":
            values = random.permutation(values.ravel()).reshape(values.shape)
        elif how == "transposed":
            values = np.ascontiguousarray(values.T) if name == "linear.weight" else values
        else:
            values = values * np.float32(1000)
        state.append((name, values.astype(np.float32)))
    write_state(path, state)


def write_state(path, state):
    torch, _ = _stand_ins()
    # The LSTM's weights share one storage, each at its offset, as the package's file has them.
    lstm = [values for name, values in state if name.startswith("lstm.")]
    flat = np.concatenate([v.ravel() for v in lstm])
    shared = _Storage("1000", flat)
    storages = [shared]
    model = collections.OrderedDict()
    offset = 0
    for name, values in state:
        if name.startswith("lstm."):
            model[name] = _Tensor(shared, offset, values.shape)
            offset += values.size
        else:
            storage = _Storage(str(2000 + len(storages)), values)
            storages.append(storage)
            model[name] = _Tensor(storage, 0, values.shape)
    moment = _Storage("3000", np.zeros(16, np.float32))
    storages.append(moment)
    checkpoint = {"step": 12, "model_state": model,
                  "optimizer_state": {"state": {1: {"exp_avg": _Tensor(moment, 0, (16,)), "step": 3}},
                                      "param_groups": [{"lr": 1e-4, "betas": (0.9, 0.999), "params": [1]}]}}

    out = io.BytesIO()

    def dump(value):
        pickle.dump(value, out, protocol=2)

    dump(MAGIC)
    dump(1001)
    dump({"protocol_version": 1001, "little_endian": True, "type_sizes": {"short": 2, "int": 4, "long": 4}})
    pickler = pickle.Pickler(out, protocol=2)
    pickler.persistent_id = lambda obj: (("storage", torch.FloatStorage, obj.key, "cpu", obj.values.size, None)
                                         if isinstance(obj, _Storage) else None)
    pickler.dump(checkpoint)
    dump([s.key for s in storages])
    for s in storages:
        out.write(struct.pack("<q", s.values.size))
        out.write(s.values.tobytes())
    with open(path, "wb") as f:
        f.write(out.getvalue())


def read_checkpoint(path):
    """The state dictionary of a legacy checkpoint (or of the wheel's), by a restricted unpickler."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] == b"PK\x03\x04":
        data = zipfile.ZipFile(io.BytesIO(data)).read("resemblyzer/pretrained.pt")
    stream = io.BytesIO(data)
    storages = {}

    def rebuild(storage, offset, size, stride, *_):
        return (storage, offset, tuple(size), tuple(stride))

    class Restricted(pickle.Unpickler):
        def find_class(self, module, name):
            if (module, name) == ("collections", "OrderedDict"):
                return collections.OrderedDict
            if (module, name) == ("torch._utils", "_rebuild_tensor_v2"):
                return rebuild
            if module == "torch" and name == "FloatStorage":
                return "float32"
            raise pickle.UnpicklingError(f"{module}.{name} is not allowed")

        def persistent_load(self, pid):
            _, kind, key, _, size, _ = pid
            storages.setdefault(key, {"kind": kind, "size": size})
            return key

    for _ in range(3):
        pickle.load(stream)
    root = Restricted(stream).load()
    keys = pickle.load(stream)
    raw = {}
    for key in keys:
        (count,) = struct.unpack("<q", stream.read(8))
        raw[key] = np.frombuffer(stream.read(4 * count), dtype="<f4")
    state = root["model_state"] if "model_state" in root else root
    tensors = {}
    for name, (key, offset, size, stride) in state.items():
        values = np.lib.stride_tricks.as_strided(raw[key][offset:], shape=size, strides=[4 * s for s in stride])
        tensors[name] = np.array(values, dtype=np.float32)
    return tensors


# --- the network -------------------------------------------------------------------------------

def hz_to_mel(hz):
    hz = np.asarray(hz, dtype=np.float64)
    step = 200.0 / 3
    log_step = np.log(6.4) / 27.0
    return np.where(hz < 1000, hz / step, 1000 / step + np.log(np.maximum(hz, 1e-10) / 1000) / log_step)


def mel_to_hz(mel):
    mel = np.asarray(mel, dtype=np.float64)
    step = 200.0 / 3
    log_step = np.log(6.4) / 27.0
    return np.where(mel < 1000 / step, mel * step, 1000 * np.exp(log_step * (mel - 1000 / step)))


def mel_filters():
    freqs = np.arange(FFT // 2 + 1) * RATE / FFT
    edges = mel_to_hz(np.linspace(hz_to_mel(0), hz_to_mel(RATE / 2), BANDS + 2))
    weights = np.zeros((BANDS, len(freqs)))
    for m in range(BANDS):
        rising = (freqs - edges[m]) / (edges[m + 1] - edges[m])
        falling = (edges[m + 2] - freqs) / (edges[m + 2] - edges[m + 1])
        weights[m] = np.maximum(0, np.minimum(rising, falling)) * 2.0 / (edges[m + 2] - edges[m])
    return weights


def mel_spectrogram(samples):
    padded = np.pad(samples.astype(np.float64), FFT // 2)
    frames = 1 + len(samples) // HOP
    window = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(FFT) / FFT)
    framed = np.stack([padded[f * HOP:f * HOP + FFT] * window for f in range(frames)])
    power = np.abs(np.fft.rfft(framed, axis=1)) ** 2
    return (power @ mel_filters().T).astype(np.float32)


def sigmoid(x):
    return 1 / (1 + np.exp(-x))


def embed(tensors, mel):
    x = mel.astype(np.float64)
    for layer in range(3):
        w_ih = tensors[f"lstm.weight_ih_l{layer}"].astype(np.float64)
        w_hh = tensors[f"lstm.weight_hh_l{layer}"].astype(np.float64)
        bias = (tensors[f"lstm.bias_ih_l{layer}"] + tensors[f"lstm.bias_hh_l{layer}"]).astype(np.float64)
        h = np.zeros(HIDDEN)
        c = np.zeros(HIDDEN)
        out = []
        for t in range(len(x)):
            g = w_ih @ x[t] + w_hh @ h + bias
            i, f, z, o = sigmoid(g[:HIDDEN]), sigmoid(g[HIDDEN:2 * HIDDEN]), np.tanh(g[2 * HIDDEN:3 * HIDDEN]), \
                sigmoid(g[3 * HIDDEN:])
            c = f * c + i * z
            h = o * np.tanh(c)
            out.append(h)
        x = np.stack(out)
    e = np.maximum(0, tensors["linear.weight"].astype(np.float64) @ x[-1] + tensors["linear.bias"])
    return (e / np.linalg.norm(e)).astype(np.float32)


def main(argv):
    if len(argv) >= 2 and argv[0] == "write":
        write_checkpoint(argv[1], int(argv[2]) if len(argv) > 2 else 1, argv[3] if len(argv) > 3 else None)
        return 0
    if len(argv) == 4 and argv[0] == "altered":
        write_altered(argv[1], argv[2], argv[3])
        return 0
    if len(argv) >= 5 and argv[0] == "forward":
        tensors = read_checkpoint(argv[1])
        samples = np.fromfile(argv[2], dtype="<f4")
        mel = mel_spectrogram(samples)
        mel.astype("<f4").tofile(argv[3])
        rows = []
        for spec in argv[5:]:
            start, frames = (int(v) for v in spec.split(":"))
            rows.append(embed(tensors, mel[start:start + frames]))
        np.array(rows, dtype="<f4").tofile(argv[4])
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

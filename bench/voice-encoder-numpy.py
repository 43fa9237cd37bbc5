#!/usr/bin/env python3
"""The voice encoder's forward in numpy, as a person without our program would run the package's
network the way ours runs it: each piece of speech the diarizer embeds set to -25 dBFS and made
into its mel, then the windows in it, longest first, through the three LSTM layers in batches of 32
windows in float32 (the size a step's product of states and weights stays in the caches at), the
last state through the linear layer, ReLU, unit length. bench_voice_encoder times it beside ours:
the same pieces and windows in the same batches, so the two do the same work the same way.

    voice-encoder-numpy.py <checkpoint or wheel> <samples.f32> <runs> <embeddings.f32> <windows.i32>

windows.i32: int32, the piece count and the window count, then each piece's first and end sample,
then each window's piece, first frame in the piece's mel and length.

Prints the kernels its OpenBLAS chose ("openblas_core=<name>", OpenBLAS's own choice unless
OPENBLAS_CORETYPE names one), then one "forward_ms=<ms>" line per run (the mel and the network; the
checkpoint's reading is not timed) and writes the last run's embeddings, [windows][256] float32.
"""
import ctypes
import os
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Packages", "MurvaneDiarization",
                                "Tests", "reference"))
import ge2e_ref  # noqa: E402

BATCH = 32


def mel_of(samples, filters, window):
    padded = np.pad(samples, ge2e_ref.FFT // 2)
    frames = 1 + len(samples) // ge2e_ref.HOP
    framed = np.lib.stride_tricks.as_strided(padded, shape=(frames, ge2e_ref.FFT),
                                             strides=(padded.strides[0] * ge2e_ref.HOP, padded.strides[0]))
    spectrum = np.fft.rfft(framed * window, axis=1)
    power = (spectrum.real ** 2 + spectrum.imag ** 2).astype(np.float32)
    return power @ filters


def sigmoid(x):
    return 1 / (1 + np.exp(-x))


def lstm(layers, x):
    """The last state of every window of x ([windows][frames][40], all of one length)."""
    hidden = ge2e_ref.HIDDEN
    for w_ih, w_hh, bias in layers:
        inputs = x @ w_ih.T + bias  # every step's input share at once
        h = np.zeros((len(x), hidden), np.float32)
        c = np.zeros((len(x), hidden), np.float32)
        out = np.empty((len(x), x.shape[1], hidden), np.float32)
        for t in range(x.shape[1]):
            g = inputs[:, t] + h @ w_hh.T
            i, f = sigmoid(g[:, :hidden]), sigmoid(g[:, hidden:2 * hidden])
            z, o = np.tanh(g[:, 2 * hidden:3 * hidden]), sigmoid(g[:, 3 * hidden:])
            c = f * c + i * z
            h = o * np.tanh(c)
            out[:, t] = h
        x = out
    return x[:, -1]


def read_windows(path):
    values = np.fromfile(path, dtype="<i4")
    pieces, windows = int(values[0]), int(values[1])
    if len(values) != 2 + 2 * pieces + 3 * windows:
        raise ValueError(f"{path}: {pieces} pieces and {windows} windows counted, {len(values)} values given")
    bounds = values[2:2 + 2 * pieces].reshape(-1, 2)
    spans = values[2 + 2 * pieces:].reshape(-1, 3)
    return [tuple(b) for b in bounds], [tuple(s) for s in spans]


def set_level(samples, dbfs=-25.0):
    rms = np.sqrt(np.mean(samples.astype(np.float64) ** 2)) if len(samples) else 0
    return samples if rms < 1e-6 else samples * np.float32(10 ** (dbfs / 20) / rms)


def forward(layers, linear, linear_bias, filters, window, samples, pieces):
    bounds, spans = pieces
    mels = [mel_of(set_level(samples[first:last]), filters, window) for first, last in bounds]
    return embed(layers, linear, linear_bias, mels, spans)


def embed(layers, linear, linear_bias, mels, spans):
    # Longest first, in time among equals, as ours orders them; batches of windows of one length.
    order = sorted(range(len(spans)), key=lambda w: -spans[w][2])
    last = np.empty((len(spans), ge2e_ref.HIDDEN), np.float32)
    for first in range(0, len(order), BATCH):
        batch = order[first:first + BATCH]
        for length in sorted({spans[w][2] for w in batch}, reverse=True):
            members = [w for w in batch if spans[w][2] == length]
            x = np.stack([mels[spans[w][0]][spans[w][1]:spans[w][1] + length] for w in members])
            last[members] = lstm(layers, x)
    e = np.maximum(0, last @ linear.T + linear_bias)
    return e / np.linalg.norm(e, axis=1, keepdims=True)


def openblas_core():
    """The core OpenBLAS picked in this process, read from the library numpy loaded."""
    with open("/proc/self/maps") as maps:
        libraries = {line.split()[-1] for line in maps if "openblas" in line.lower() and line.split()[-1].startswith("/")}
    for library in sorted(libraries):
        for name in ("openblas_get_corename", "openblas_get_corename64_", "scipy_openblas_get_corename64_"):
            try:
                function = getattr(ctypes.CDLL(library), name)
            except (OSError, AttributeError):
                continue
            function.restype = ctypes.c_char_p
            return function().decode()
    return "unknown"


def main(argv):
    if len(argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    np.dot(np.ones((2, 2), np.float32), np.ones((2, 2), np.float32))
    print(f"openblas_core={openblas_core()}", flush=True)
    tensors = ge2e_ref.read_checkpoint(argv[0])
    layers = [(tensors[f"lstm.weight_ih_l{l}"], tensors[f"lstm.weight_hh_l{l}"],
               tensors[f"lstm.bias_ih_l{l}"] + tensors[f"lstm.bias_hh_l{l}"]) for l in range(3)]
    filters = ge2e_ref.mel_filters().T.astype(np.float32)
    window = (0.5 - 0.5 * np.cos(2 * np.pi * np.arange(ge2e_ref.FFT) / ge2e_ref.FFT)).astype(np.float32)
    samples = np.fromfile(argv[1], dtype="<f4")
    pieces = read_windows(argv[4])
    embeddings = None
    for _ in range(int(argv[2])):
        start = time.perf_counter()
        embeddings = forward(layers, tensors["linear.weight"], tensors["linear.bias"], filters, window, samples, pieces)
        print(f"forward_ms={1000 * (time.perf_counter() - start):.3f}", flush=True)
    embeddings.astype("<f4").tofile(argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""The voice encoder's forward in numpy, as a person without our program would run the package's
network: the mel of the samples, every window of 160 frames (every 77 frames, the last ending at
the last frame) through the three LSTM layers at once in float32, as the package batches its
partial utterances, the last state through the linear layer, ReLU, unit length. bench_voice_encoder
times it beside ours.

    voice-encoder-numpy.py <checkpoint or wheel> <samples.f32> <runs> <embeddings.f32>

Prints one "forward_ms=<ms>" line per run (the mel and the network; the checkpoint's reading is not
timed) and writes the last run's embeddings, [windows][256] float32.
"""
import os
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Packages", "MurvaneDiarization",
                                "Tests", "reference"))
import ge2e_ref  # noqa: E402

WINDOW = 160
STEP = 77


def windows_of(frames):
    if frames <= WINDOW:
        return [(0, frames)]
    starts = list(range(0, frames - WINDOW, STEP))
    return [(s, WINDOW) for s in starts] + [(frames - WINDOW, WINDOW)]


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


def forward(layers, linear, linear_bias, filters, window, samples):
    mel = mel_of(samples, filters, window)
    spans = windows_of(len(mel))
    x = np.stack([mel[s:s + n] for s, n in spans])  # [windows][frames][40]
    hidden = ge2e_ref.HIDDEN
    for w_ih, w_hh, bias in layers:
        inputs = x @ w_ih.T + bias  # every step's input share at once
        h = np.zeros((len(spans), hidden), np.float32)
        c = np.zeros((len(spans), hidden), np.float32)
        out = np.empty((len(spans), x.shape[1], hidden), np.float32)
        for t in range(x.shape[1]):
            g = inputs[:, t] + h @ w_hh.T
            i, f = sigmoid(g[:, :hidden]), sigmoid(g[:, hidden:2 * hidden])
            z, o = np.tanh(g[:, 2 * hidden:3 * hidden]), sigmoid(g[:, 3 * hidden:])
            c = f * c + i * z
            h = o * np.tanh(c)
            out[:, t] = h
        x = out
    e = np.maximum(0, x[:, -1] @ linear.T + linear_bias)
    return e / np.linalg.norm(e, axis=1, keepdims=True)


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    tensors = ge2e_ref.read_checkpoint(argv[0])
    layers = [(tensors[f"lstm.weight_ih_l{l}"], tensors[f"lstm.weight_hh_l{l}"],
               tensors[f"lstm.bias_ih_l{l}"] + tensors[f"lstm.bias_hh_l{l}"]) for l in range(3)]
    filters = ge2e_ref.mel_filters().T.astype(np.float32)
    window = (0.5 - 0.5 * np.cos(2 * np.pi * np.arange(ge2e_ref.FFT) / ge2e_ref.FFT)).astype(np.float32)
    samples = np.fromfile(argv[1], dtype="<f4")
    embeddings = None
    for _ in range(int(argv[2])):
        start = time.perf_counter()
        embeddings = forward(layers, tensors["linear.weight"], tensors["linear.bias"], filters, window, samples)
        print(f"forward_ms={1000 * (time.perf_counter() - start):.3f}", flush=True)
    embeddings.astype("<f4").tofile(argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""Writes Sources/MurvaneDiarization/VoiceEncoderProbe.h: two people's voices the program judges the
voice encoder's weights by, as the encoder's own mel frames (ge2e_ref.py's front end, which the
tests hold equal to the C++ one), two windows of each, quantised to a byte on a log scale.

The people are pocketsphinx-testdata's (Debian's package of CMU Sphinx's test data, BSD-2): the
reader of its "cards" clips, and the LibriVox reader of Sense and Sensibility (a public-domain
recording). Each clip is set to -25 dBFS, as the program's made voices are.

    make_voice_probe.py <header.h>
"""
import os
import sys
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ge2e_ref  # noqa: E402

DATA = "/usr/share/pocketsphinx/test/data/"
WINDOW = 160


def clip(path):
    with wave.open(path) as w:
        assert w.getframerate() == 16000 and w.getnchannels() == 1 and w.getsampwidth() == 2
        samples = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768
    return samples


def level(samples, dbfs=-25.0):
    rms = np.sqrt(np.mean(samples ** 2))
    return samples * (10 ** (dbfs / 20) / rms)


def loudest(mel, frames=WINDOW):
    """The window of `frames` frames with the most energy."""
    if len(mel) <= frames:
        return mel
    energy = np.convolve(mel.sum(axis=1), np.ones(frames), mode="valid")
    start = int(np.argmax(energy))
    return mel[start:start + frames]


def main(argv):
    people = [
        [[DATA + "cards/001.wav", DATA + "cards/002.wav"], [DATA + "cards/003.wav", DATA + "cards/004.wav"]],
        [[DATA + "librivox/sense_and_sensibility_01_austen_64kb-0870.wav"],
         [DATA + "librivox/sense_and_sensibility_01_austen_64kb-0890.wav"]],
    ]
    windows = []
    for person in people:
        for paths in person:
            samples = level(np.concatenate([clip(p) for p in paths]))
            windows.append(loudest(ge2e_ref.mel_spectrogram(samples)))
    logs = [np.log(np.maximum(w.astype(np.float64), 1e-12)) for w in windows]
    low = min(float(l.min()) for l in logs)
    high = max(float(l.max()) for l in logs)
    step = (high - low) / 255
    out = []
    out.append("// Two people's voices the voice encoder's weights are judged by (made by")
    out.append("// Tests/reference/make_voice_probe.py, which says whose they are): the encoder's mel frames of two")
    out.append("// windows of each person, each value q standing for exp(kLogLow + q * kLogStep).")
    out.append("#pragma once")
    out.append("")
    out.append("namespace murvane::diarization::voice_probe {")
    out.append("")
    out.append(f"inline constexpr double kLogLow = {low!r};")
    out.append(f"inline constexpr double kLogStep = {step!r};")
    out.append(f"inline constexpr int kPeople = 2, kWindowsEach = 2;")
    out.append("inline constexpr int kFrames[kPeople][kWindowsEach] = {"
               + ", ".join("{" + ", ".join(str(len(windows[2 * p + w])) for w in range(2)) + "}" for p in range(2))
               + "};")
    out.append(f"inline constexpr unsigned char kMel[kPeople][kWindowsEach][{WINDOW} * {ge2e_ref.BANDS}] = {{")
    for p in range(2):
        out.append("    {")
        for w in range(2):
            q = np.clip(np.round((logs[2 * p + w] - low) / step), 0, 255).astype(int).ravel()
            q = np.concatenate([q, np.zeros(WINDOW * ge2e_ref.BANDS - len(q), dtype=int)])
            out.append("        {")
            for row in range(0, len(q), 40):
                out.append("            " + ",".join(str(v) for v in q[row:row + 40]) + ",")
            out.append("        },")
        out.append("    },")
    out.append("};")
    out.append("")
    out.append("} // namespace murvane::diarization::voice_probe")
    with open(argv[0], "w") as f:
        f.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

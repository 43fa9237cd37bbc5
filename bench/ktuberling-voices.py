#!/usr/bin/env python3
"""The evidence behind bench/ktuberling-voices.tsv: which person reads each of ktuberling-data's
words, without listening. One language's words can be read by several people (its themes were
recorded years apart), so each file gets the voice encoder's embedding (the package's network, by
the numpy reference of it: Packages/MurvaneDiarization/Tests/reference/ge2e_ref.py) and its median
pitch. Per language, the themes (the file name's prefix: "egypt", "moon", "tux", ...; the potato's
parts are "body") are joined into one person by average linkage over the mean cosine of their
files' pairs; then each file goes to the voice its own pairs are closest to, leaving its theme's
voice only where another is clearly closer (a theme's words can be read by two people). The table
is written from what this prints and checked in; the script is rerun only to check it.

    ktuberling-voices.py <checkpoint or wheel> [languages...] [--table] [--join=<least mean cosine>]

With --table, prints the table's lines: "language/file<TAB>voice<TAB>median pitch (Hz)<TAB>mean
cosine to the voice's other files", voice "?" where no voice is near (left out); otherwise, per
language, the mean cosine of the themes' pairs of files and the voices found, each with its cut in
two (average linkage over its files down to two parts: one person's parts stay near the join, or
one part is a stray file or two). Themes are joined into one person while their files' pairs average --join or more (default 0.63: within one person's
theme the pairs average 0.61-0.78 here, between two people who are plainly two, as Danish's
original reader and the reader of its later traffic words at 139 Hz against 155, 0.44-0.62).
Needs numpy and ffmpeg.
"""
import collections
import os
import subprocess
import sys

import numpy as np

np.seterr(over="ignore")  # the sigmoid of a large negative gate is 0 all the same

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Packages", "MurvaneDiarization",
                                "Tests", "reference"))
import ge2e_ref  # noqa: E402

ROOT = "/usr/share/ktuberling/sounds"
MARGIN = 0.05  # how much closer another voice must be for a file to leave its theme's
NEAREST = 0.5  # the least mean cosine of a file to its voice's other files
LANGUAGES = ["en", "fr", "de", "lt", "uk", "da", "nl", "fi", "sr"]


def decode(path):
    out = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", path, "-ac", "1", "-ar", "16000", "-f", "f32le", "-"],
                         check=True, capture_output=True).stdout
    samples = np.frombuffer(out, dtype="<f4").astype(np.float64)
    # Trimmed to the frames 30 dB under the loudest (10 ms frames).
    frames = len(samples) // 160
    if frames == 0:
        return samples
    energy = np.array([np.mean(samples[f * 160:(f + 1) * 160] ** 2) for f in range(frames)])
    loud = np.nonzero(energy > energy.max() * 1e-3)[0]
    return samples[loud[0] * 160:(loud[-1] + 1) * 160]


def pitch(samples):
    """The median fundamental (Hz) over the voiced 40 ms frames, by normalised autocorrelation
    between 70 and 400 Hz; 0 where no frame is voiced."""
    size, hop = 640, 160
    found = []
    peak = np.max(np.abs(samples)) if len(samples) else 0
    for start in range(0, len(samples) - size, hop):
        frame = samples[start:start + size]
        if np.sqrt(np.mean(frame ** 2)) < 0.05 * peak:
            continue
        frame = frame - frame.mean()
        ac = np.correlate(frame, frame, "full")[size - 1:]
        if ac[0] <= 0:
            continue
        ac = ac / ac[0]
        low, high = 16000 // 400, 16000 // 70
        lag = low + int(np.argmax(ac[low:high]))
        if ac[lag] > 0.5:
            found.append(16000 / lag)
    return float(np.median(found)) if found else 0.0


def theme(name):
    stem = os.path.splitext(name)[0]
    for mark in ("_", "-"):
        if mark in stem:
            head = stem.split(mark)[0]
            if head in ("tux", "egypt", "egypte", "moon", "lune", "pizzeria", "pizza", "tv", "xmas", "noel", "robin",
                        "robot", "patate", "papillons", "butterflies", "train"):
                return head
    if stem.endswith("-tux"):
        return "tux"
    return "body"  # the potato's parts: eye, nose, hat...


def themes_of(names):
    themes = collections.defaultdict(list)
    for i, name in enumerate(names):
        themes[theme(name)].append(i)
    return themes


def pair_mean(similarity, a, b):
    """The mean cosine over pairs of files, one of `a` and one of `b` (two apart where they are one set)."""
    block = similarity[np.ix_(a, b)]
    if a == b:
        n = len(a)
        return (block.sum() - n) / max(1, n * n - n)
    return block.mean()


def average_linkage(similarity, groups, join=-2.0, least=1):
    """The groups of files joined two at a time, the closest first (the mean cosine of their files'
    pairs), while more than `least` are left and the closest average `join` or more."""
    groups = [list(g) for g in groups]
    while len(groups) > least:
        best, pair = -2, None
        for a in range(len(groups)):
            for b in range(a + 1, len(groups)):
                s = pair_mean(similarity, groups[a], groups[b])
                if s > best:
                    best, pair = s, (a, b)
        if best < join:
            break
        a, b = pair
        groups[a] += groups[b]
        del groups[b]
    return groups


def voices_of(similarity, themes, join):
    """Themes of one person: average linkage over the themes (of two files or more) by the mean
    cosine of their pairs of files, joined while that stays at `join` or more; then every file goes
    to the voice its own pairs are closest to (a theme's files can be read by two people)."""
    groups = average_linkage(similarity, [members for members in themes.values() if len(members) > 1], join)
    groups.sort(key=len, reverse=True)
    home = {}
    for members in themes.values():
        # A theme's voice: the group that holds most of its files (a theme of one file has none).
        holding = [sum(m in g for m in members) for g in groups]
        for m in members:
            home[m] = int(np.argmax(holding)) if max(holding) > 0 else None
    voice, closeness = [], []
    for i in range(len(similarity)):
        scores = [pair_mean(similarity, [i], [j for j in g if j != i]) for g in groups]
        best = int(np.argmax(scores))
        # A file leaves its theme's voice only where another is clearly closer, and belongs to
        # none where no voice is near (-1).
        if home[i] is not None and scores[best] < scores[home[i]] + MARGIN:
            best = home[i]
        voice.append(best if scores[best] >= NEAREST else -1)
        closeness.append(scores[best])
    return voice, closeness


def main(argv):
    table = "--table" in argv
    join = 0.63
    for a in argv:
        if a.startswith("--join="):
            join = float(a.split("=", 1)[1])
    rest = [a for a in argv if not a.startswith("--")]
    tensors = ge2e_ref.read_checkpoint(rest[0])
    for language in rest[1:] or LANGUAGES:
        folder = os.path.join(ROOT, language)
        names = sorted(n for n in os.listdir(folder) if n.endswith((".ogg", ".wav")))
        embeddings, pitches = [], []
        for name in names:
            samples = decode(os.path.join(folder, name))
            embeddings.append(ge2e_ref.embed(tensors, ge2e_ref.mel_spectrogram(samples)))
            pitches.append(pitch(samples))
        embeddings = np.array(embeddings, dtype=np.float64)
        similarity = embeddings @ embeddings.T
        themes = themes_of(names)
        voice, closeness = voices_of(similarity, themes, join)
        if table:
            for i, name in enumerate(names):
                print(f"{language}/{name}\t{language}-{voice[i] + 1 if voice[i] >= 0 else '?'}\t{pitches[i]:.0f}\t{closeness[i]:.2f}")
            continue
        print(f"== {language}: {len(names)} files")
        keys = sorted(themes)
        print("theme          files  pitch  " + " ".join(f"{k[:6]:>6}" for k in keys))
        for k in keys:
            row = " ".join(f"{pair_mean(similarity, themes[k], themes[j]):6.2f}" for j in keys)
            print(f"{k:14} {len(themes[k]):5} {np.median([pitches[i] for i in themes[k]]):6.0f}  {row}")
        print(f"voices, themes joined at {join}:")
        for c in range(-1, max(voice) + 1):
            members = [i for i in range(len(names)) if voice[i] == c]
            if not members:
                continue
            counts = collections.Counter(theme(names[i]) for i in members)
            split = ""
            if c >= 0 and len(members) >= 4:
                # The voice cut in two by average linkage over its files: how alike the two parts
                # are (a voice of two people would part at a cosine under the join).
                parts = average_linkage(similarity, [[m] for m in members], least=2)
                split = (f", cut in two: {len(parts[0])} and {len(parts[1])} files "
                         f"{pair_mean(similarity, parts[0], parts[1]):.2f} apart")
            print(f"  {language}-{c + 1 if c >= 0 else '? (left out)'}{split}: {len(members)} files, pitch {np.median([pitches[i] for i in members]):.0f}, "
                  f"closeness {np.median([closeness[i] for i in members]):.2f}; "
                  + ", ".join(f"{k} {n}" for k, n in counts.most_common()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

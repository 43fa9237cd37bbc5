#!/usr/bin/env python3
"""Speaks lines in a Piper voice, for the benchmark's meetings of neural voices.

    piper-lines.py <voices folder> <voice> <lines file> <output folder>

<voice> is a name the model hub serves in rhasspy/piper-voices (en_US-ljspeech-medium,
en_US-john-medium, en_GB-cori-high); its model is downloaded into <voices folder> once, from the hub
at HF_ENDPOINT (default https://huggingface.co). Each line of <lines file> becomes
<output folder>/line-NNN.wav; lines already spoken are kept.
"""
import os
import sys
import urllib.request
import wave


def voice_path(name):
    language, speaker, quality = name.split("-")
    return f"{language.split('_')[0]}/{language}/{speaker}/{quality}/{name}"


def fetch(folder, name):
    os.makedirs(folder, exist_ok=True)
    hub = os.environ.get("HF_ENDPOINT", "https://huggingface.co").rstrip("/")
    for suffix in (".onnx", ".onnx.json"):
        target = os.path.join(folder, name + suffix)
        if os.path.exists(target):
            continue
        url = f"{hub}/rhasspy/piper-voices/resolve/main/{voice_path(name)}{suffix}"
        partial = target + ".part"
        with urllib.request.urlopen(url, timeout=120) as answer, open(partial, "wb") as out:
            while True:
                block = answer.read(1 << 20)
                if not block:
                    break
                out.write(block)
        os.replace(partial, target)
    return os.path.join(folder, name + ".onnx")


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    voices, name, lines_file, out = argv
    from piper import PiperVoice

    model = fetch(voices, name)
    with open(lines_file, encoding="utf-8") as f:
        lines = [line.strip() for line in f if line.strip()]
    os.makedirs(out, exist_ok=True)
    voice = None
    for index, line in enumerate(lines):
        target = os.path.join(out, f"line-{index:03d}.wav")
        if os.path.exists(target):
            continue
        if voice is None:
            voice = PiperVoice.load(model)
        partial = target + ".part.wav"
        with wave.open(partial, "wb") as w:
            voice.synthesize_wav(line, w)
        os.replace(partial, target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

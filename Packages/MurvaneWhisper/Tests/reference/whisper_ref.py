#!/usr/bin/python3
"""Numerical reference for the Whisper engine's tests: the same forward pass in plain numpy.

usage: whisper_ref.py MODEL_DIR SAMPLES_F32 OUT_DIR [LANGUAGE [TOKENS]]
       whisper_ref.py --bench MODEL_DIR SAMPLES_F32 TOKENS RUNS

Writes mel.f32 (first window, [mel][3000]), encoder.f32 ([1500][d]), encoder-layer1.f32 (after the
first layer, before the final norm), logits.f32 (after the prompt) and tokens.json (greedy tokens of the first window, without the end token); and
encoder_short.f32 ([64][d]) and logits_short.f32, the same over the window's first 64 positions. The decoder
recomputes every position at each step (no cache), so the engine's cache is checked too.
"""
import json
import math
import os
import sys

import numpy as np


DTYPE = np.float64


def load_safetensors(path):
    with open(path, "rb") as f:
        raw = f.read()
    n = int.from_bytes(raw[:8], "little")
    header = json.loads(raw[8:8 + n])
    base = 8 + n
    tensors = {}
    for name, info in header.items():
        if name == "__metadata__":
            continue
        begin, end = info["data_offsets"]
        dtype = {"F32": np.float32, "F16": np.float16}[info["dtype"]]
        weights = np.frombuffer(raw[base + begin:base + end], dtype=dtype).reshape(info["shape"])
        if kept_in_halves(name):
            weights = weights.astype(np.float16)
        tensors[name] = weights.astype(DTYPE)
    return tensors


def kept_in_halves(name):
    """The matrices the engine keeps in half precision whatever the file's type (rounded to nearest
    even, as numpy rounds): the convolutions' kernels, the token embedding and every projection of
    the encoder's and the decoder's layers."""
    if name in ("model.encoder.conv1.weight", "model.encoder.conv2.weight", "model.decoder.embed_tokens.weight"):
        return True
    return (name.startswith(("model.encoder.layers.", "model.decoder.layers.")) and name.endswith(".weight")
            and "layer_norm" not in name)


def mel_filterbank(n_mels, sr=16000, n_fft=400):
    def hz_to_mel(f):
        f = np.asarray(f, dtype=np.float64)
        lin = f / (200.0 / 3)
        log = 15.0 + np.log(np.maximum(f, 1e-12) / 1000.0) / (np.log(6.4) / 27.0)
        return np.where(f >= 1000.0, log, lin)

    def mel_to_hz(m):
        m = np.asarray(m, dtype=np.float64)
        lin = m * (200.0 / 3)
        log = 1000.0 * np.exp((np.log(6.4) / 27.0) * (m - 15.0))
        return np.where(m >= 15.0, log, lin)

    freqs = np.linspace(0, sr / 2, n_fft // 2 + 1)
    mels = mel_to_hz(np.linspace(0, hz_to_mel(sr / 2), n_mels + 2))
    fdiff = np.diff(mels)
    ramps = mels[:, None] - freqs[None, :]
    lower = -ramps[:-2] / fdiff[:-1, None]
    upper = ramps[2:] / fdiff[1:, None]
    weights = np.maximum(0, np.minimum(lower, upper))
    weights *= (2.0 / (mels[2:n_mels + 2] - mels[:n_mels]))[:, None]
    return weights


def log_mel(samples, n_mels):
    audio = np.concatenate([samples.astype(np.float64), np.zeros(480000)])
    padded = np.pad(audio, 200, mode="reflect")
    frames = len(audio) // 160
    window = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(400) / 400)
    idx = np.arange(400)[None, :] + 160 * np.arange(frames)[:, None]
    spectrum = np.fft.rfft(padded[idx] * window, axis=1)
    power = np.abs(spectrum) ** 2
    mel = mel_filterbank(n_mels) @ power.T
    logs = np.log10(np.maximum(mel, 1e-10))
    logs = np.maximum(logs, logs.max() - 8.0)
    return (logs + 4.0) / 4.0


def erf(x):
    # Abramowitz and Stegun 7.1.26 (error below 1.5e-7), vectorised.
    sign = np.sign(x)
    a = np.abs(x)
    t = 1.0 / (1.0 + 0.3275911 * a)
    poly = t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))))
    return sign * (1.0 - poly * np.exp(-a * a))


def gelu(x):
    return 0.5 * x * (1.0 + erf(x / math.sqrt(2.0)))


def layer_norm(x, w, b):
    mean = x.mean(-1, keepdims=True)
    var = ((x - mean) ** 2).mean(-1, keepdims=True)
    return (x - mean) / np.sqrt(var + 1e-5) * w + b


def softmax(x):
    e = np.exp(x - x.max(-1, keepdims=True))
    return e / e.sum(-1, keepdims=True)


def attention(t, p, xq, xkv, heads, causal, kv=None):
    q = xq @ t[p + "q_proj.weight"].T + t[p + "q_proj.bias"]
    if kv is None:
        k = xkv @ t[p + "k_proj.weight"].T
        v = xkv @ t[p + "v_proj.weight"].T + t[p + "v_proj.bias"]
    else:
        k, v = kv
    n, d = q.shape
    hd = d // heads
    out = np.zeros_like(q)
    for h in range(heads):
        s = q[:, h * hd:(h + 1) * hd] @ k[:, h * hd:(h + 1) * hd].T / math.sqrt(hd)
        if causal:
            s = s + np.triu(np.full(s.shape, -np.inf), 1)
        out[:, h * hd:(h + 1) * hd] = softmax(s) @ v[:, h * hd:(h + 1) * hd]
    return out @ t[p + "out_proj.weight"].T + t[p + "out_proj.bias"]


def conv1d(x, w, b, stride):
    # x [in][T], w [out][in][3], padding 1
    xp = np.pad(x, ((0, 0), (1, 1)))
    T = (x.shape[1] + 2 - 3) // stride + 1
    cols = np.stack([xp[:, k:k + stride * T:stride] for k in range(3)], axis=-1)  # [in][T][3]
    return np.einsum("itk,oik->ot", cols, w) + b[:, None]


def encode(t, cfg, mel, layers=None):
    """The encoder's states; with `layers`, those after that many layers, without the final norm."""
    x = gelu(conv1d(mel, t["model.encoder.conv1.weight"], t["model.encoder.conv1.bias"], 1))
    x = gelu(conv1d(x, t["model.encoder.conv2.weight"], t["model.encoder.conv2.bias"], 2)).T
    x = x + t["model.encoder.embed_positions.weight"][:x.shape[0]]
    for i in range(cfg["encoder_layers"]):
        if layers is not None and i == layers:
            return x
        p = "model.encoder.layers.%d." % i
        h = layer_norm(x, t[p + "self_attn_layer_norm.weight"], t[p + "self_attn_layer_norm.bias"])
        x = x + attention(t, p + "self_attn.", h, h, cfg["encoder_attention_heads"], False)
        h = layer_norm(x, t[p + "final_layer_norm.weight"], t[p + "final_layer_norm.bias"])
        x = x + gelu(h @ t[p + "fc1.weight"].T + t[p + "fc1.bias"]) @ t[p + "fc2.weight"].T + t[p + "fc2.bias"]
    return layer_norm(x, t["model.encoder.layer_norm.weight"], t["model.encoder.layer_norm.bias"])


def cross_kv(t, cfg, enc):
    out = []
    for i in range(cfg["decoder_layers"]):
        p = "model.decoder.layers.%d.encoder_attn." % i
        out.append((enc @ t[p + "k_proj.weight"].T, enc @ t[p + "v_proj.weight"].T + t[p + "v_proj.bias"]))
    return out


def decode(t, cfg, enc, tokens, kv=None):
    x = t["model.decoder.embed_tokens.weight"][tokens] + t["model.decoder.embed_positions.weight"][:len(tokens)]
    for i in range(cfg["decoder_layers"]):
        p = "model.decoder.layers.%d." % i
        h = layer_norm(x, t[p + "self_attn_layer_norm.weight"], t[p + "self_attn_layer_norm.bias"])
        x = x + attention(t, p + "self_attn.", h, h, cfg["decoder_attention_heads"], True)
        h = layer_norm(x, t[p + "encoder_attn_layer_norm.weight"], t[p + "encoder_attn_layer_norm.bias"])
        x = x + attention(t, p + "encoder_attn.", h, enc, cfg["decoder_attention_heads"], False, kv[i] if kv else None)
        h = layer_norm(x, t[p + "final_layer_norm.weight"], t[p + "final_layer_norm.bias"])
        x = x + gelu(h @ t[p + "fc1.weight"].T + t[p + "fc1.bias"]) @ t[p + "fc2.weight"].T + t[p + "fc2.bias"]
    x = layer_norm(x[-1], t["model.decoder.layer_norm.weight"], t["model.decoder.layer_norm.bias"])
    return t["model.decoder.embed_tokens.weight"] @ x


def log_softmax(x):
    finite = x[np.isfinite(x)]
    m = finite.max()
    return x - (m + np.log(np.exp(finite - m).sum()))


def filter_logits(logits, sampled, special, eot, ts_begin, space):
    """Greedy timestamp decoding rules, as the engine documents them."""
    logits = logits.copy()
    vocab = len(logits)
    for i in special:
        if i != eot and i < ts_begin:
            logits[i] = -np.inf
    if not sampled:
        logits[eot] = -np.inf
        if space is not None:
            logits[space] = -np.inf
    last_ts = len(sampled) >= 1 and sampled[-1] >= ts_begin
    pen_ts = len(sampled) < 2 or sampled[-2] >= ts_begin
    if last_ts:
        if pen_ts:
            logits[ts_begin:] = -np.inf
        else:
            logits[:eot] = -np.inf
    previous = [s for s in sampled if s >= ts_begin]
    if previous:
        lowest = previous[-1] if (last_ts and not pen_ts) else previous[-1] + 1
        logits[ts_begin:lowest] = -np.inf
    if not sampled:
        logits[:ts_begin] = -np.inf
    lp = log_softmax(logits)
    ts = lp[ts_begin:]
    ts = ts[np.isfinite(ts)]
    if len(ts):
        mass = ts.max() + np.log(np.exp(ts - ts.max()).sum())
        text = lp[:ts_begin]
        text_max = text[np.isfinite(text)].max() if np.isfinite(text).any() else -np.inf
        if mass > text_max:
            logits[:ts_begin] = -np.inf
    return logits


SHORT_POSITIONS = 64


def main():
    folder, samples_path, out = sys.argv[1:4]
    language = sys.argv[4] if len(sys.argv) > 4 else "en"
    cfg = json.load(open(os.path.join(folder, "config.json")))
    gen = json.load(open(os.path.join(folder, "generation_config.json")))
    tok = json.load(open(os.path.join(folder, "tokenizer.json")))
    t = load_safetensors(os.path.join(folder, "model.safetensors"))
    special = [a["id"] for a in tok["added_tokens"] if a["special"]]
    names = {a["content"]: a["id"] for a in tok["added_tokens"]}
    eot, sot = cfg["eos_token_id"], cfg["decoder_start_token_id"]
    ts_begin = names["<|0.00|>"]
    space = tok["model"]["vocab"].get("\u0120")

    samples = np.fromfile(samples_path, dtype=np.float32)
    mel = log_mel(samples, cfg["num_mel_bins"])
    window = np.zeros((cfg["num_mel_bins"], 3000))
    window[:, :min(3000, mel.shape[1])] = mel[:, :3000]
    enc = encode(t, cfg, window)
    prompt = [sot, gen["lang_to_id"]["<|%s|>" % language], gen["task_to_id"]["transcribe"]]
    logits = decode(t, cfg, enc, prompt)
    os.makedirs(out, exist_ok=True)
    window.astype(np.float32).tofile(os.path.join(out, "mel.f32"))
    enc.astype(np.float32).tofile(os.path.join(out, "encoder.f32"))
    encode(t, cfg, window, 1).astype(np.float32).tofile(os.path.join(out, "encoder-layer1.f32"))
    logits.astype(np.float32).tofile(os.path.join(out, "logits.f32"))
    # The window's first SHORT_POSITIONS positions alone (two frames each), as for audio that ends
    # early in its window, and the prompt's logits over them.
    short = encode(t, cfg, window[:, :2 * SHORT_POSITIONS])
    short.astype(np.float32).tofile(os.path.join(out, "encoder_short.f32"))
    decode(t, cfg, short, prompt).astype(np.float32).tofile(os.path.join(out, "logits_short.f32"))

    kv = cross_kv(t, cfg, enc)
    sampled = []
    step_logits = logits
    limit = int(sys.argv[5]) if len(sys.argv) > 5 else 224
    for _ in range(limit):
        filtered = filter_logits(step_logits, sampled, special, eot, ts_begin, space)
        pick = int(np.argmax(filtered))
        if pick == eot:
            break
        sampled.append(pick)
        step_logits = decode(t, cfg, enc, prompt + sampled, kv)
    json.dump({"tokens": sampled}, open(os.path.join(out, "tokens.json"), "w"))


def bench():
    """Times one 30 s window in float32: log-mel, encoder, and greedy steps with a key-value cache."""
    global DTYPE
    import time
    DTYPE = np.float32
    folder, samples_path, tokens, runs = sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
    cfg = json.load(open(os.path.join(folder, "config.json")))
    t = load_safetensors(os.path.join(folder, "model.safetensors"))
    samples = np.fromfile(samples_path, dtype=np.float32)
    heads = cfg["decoder_attention_heads"]
    times = {"mel": [], "encoder": [], "decoder": []}
    for _ in range(runs):
        start = time.perf_counter()
        mel = log_mel(samples, cfg["num_mel_bins"]).astype(np.float32)[:, :3000]
        times["mel"].append(time.perf_counter() - start)
        start = time.perf_counter()
        enc = encode(t, cfg, mel)
        times["encoder"].append(time.perf_counter() - start)
        start = time.perf_counter()
        kv = cross_kv(t, cfg, enc)
        cache = [([], []) for _ in range(cfg["decoder_layers"])]
        token = cfg["decoder_start_token_id"]
        for position in range(tokens):
            x = t["model.decoder.embed_tokens.weight"][token] + t["model.decoder.embed_positions.weight"][position]
            x = x[None, :]
            for i in range(cfg["decoder_layers"]):
                p = "model.decoder.layers.%d." % i
                h = layer_norm(x, t[p + "self_attn_layer_norm.weight"], t[p + "self_attn_layer_norm.bias"])
                a = p + "self_attn."
                cache[i][0].append(h @ t[a + "k_proj.weight"].T)
                cache[i][1].append(h @ t[a + "v_proj.weight"].T + t[a + "v_proj.bias"])
                k, v = np.concatenate(cache[i][0]), np.concatenate(cache[i][1])
                x = x + attention(t, a, h, None, heads, False, (k, v))
                h = layer_norm(x, t[p + "encoder_attn_layer_norm.weight"], t[p + "encoder_attn_layer_norm.bias"])
                x = x + attention(t, p + "encoder_attn.", h, enc, heads, False, kv[i])
                h = layer_norm(x, t[p + "final_layer_norm.weight"], t[p + "final_layer_norm.bias"])
                x = x + gelu(h @ t[p + "fc1.weight"].T + t[p + "fc1.bias"]) @ t[p + "fc2.weight"].T + t[p + "fc2.bias"]
            x = layer_norm(x[-1], t["model.decoder.layer_norm.weight"], t["model.decoder.layer_norm.bias"])
            logits = t["model.decoder.embed_tokens.weight"] @ x
            token = int(np.argmax(logits))
        times["decoder"].append(time.perf_counter() - start)
    print(json.dumps(times))


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--bench":
        bench()
    else:
        main()

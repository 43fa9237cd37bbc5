"""The wav2vec 2.0 encoder (base layout) in numpy, for checking the engine: the convolutional
feature encoder with group norm, the feature projection, the positional convolution with its
weight norm and the first transformer layers.

    wav2vec2_ref.py make <folder> <seed>                  a small checkpoint with random weights
    wav2vec2_ref.py states <folder> <samples.f32> <layers> <out.f32>
"""
import json
import math
import os
import struct
import sys

import numpy as np

_erf = np.vectorize(math.erf, otypes=[np.float64])


def gelu(x):
    return (0.5 * x * (1.0 + _erf(x / math.sqrt(2.0)))).astype(np.float32)


def layer_norm(x, w, b, eps):
    m = x.mean(axis=-1, keepdims=True)
    v = x.var(axis=-1, keepdims=True)
    return ((x - m) / np.sqrt(v + eps) * w + b).astype(np.float32)


def load_safetensors(path):
    with open(path, "rb") as f:
        size = struct.unpack("<Q", f.read(8))[0]
        header = json.loads(f.read(size))
        data = f.read()
    tensors = {}
    for name, info in header.items():
        if name == "__metadata__":
            continue
        begin, end = info["data_offsets"]
        tensors[name] = np.frombuffer(data[begin:end], dtype=np.float32).reshape(info["shape"])
    return tensors


def save_safetensors(path, tensors):
    header, blobs, offset = {}, [], 0
    for name, value in tensors.items():
        raw = np.ascontiguousarray(value, dtype=np.float32).tobytes()
        header[name] = {"dtype": "F32", "shape": list(value.shape), "data_offsets": [offset, offset + len(raw)]}
        blobs.append(raw)
        offset += len(raw)
    text = json.dumps(header).encode()
    text += b" " * ((8 - len(text) % 8) % 8)
    with open(path, "wb") as f:
        f.write(struct.pack("<Q", len(text)))
        f.write(text)
        for raw in blobs:
            f.write(raw)


def make(folder, seed):
    rng = np.random.default_rng(seed)
    cfg = {
        "model_type": "wav2vec2", "conv_dim": [16, 16, 16, 16, 16, 16, 16],
        "conv_kernel": [10, 3, 3, 3, 3, 2, 2], "conv_stride": [5, 2, 2, 2, 2, 2, 2], "conv_bias": False,
        "feat_extract_norm": "group", "do_stable_layer_norm": False, "hidden_size": 32,
        "num_attention_heads": 4, "intermediate_size": 64, "num_conv_pos_embeddings": 16,
        "num_conv_pos_embedding_groups": 4, "num_hidden_layers": 2, "layer_norm_eps": 1e-5,
    }
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "config.json"), "w") as f:
        json.dump(cfg, f)
    t = {}
    r = lambda *shape, s=0.3: rng.normal(0, s, shape).astype(np.float32)
    c_in = 1
    for i, (d, k) in enumerate(zip(cfg["conv_dim"], cfg["conv_kernel"])):
        t[f"wav2vec2.feature_extractor.conv_layers.{i}.conv.weight"] = r(d, c_in, k, s=1.0 / math.sqrt(c_in * k))
        c_in = d
    t["wav2vec2.feature_extractor.conv_layers.0.layer_norm.weight"] = 1 + r(16, s=0.1)
    t["wav2vec2.feature_extractor.conv_layers.0.layer_norm.bias"] = r(16, s=0.1)
    H, F = cfg["hidden_size"], cfg["intermediate_size"]
    t["wav2vec2.feature_projection.layer_norm.weight"] = 1 + r(16, s=0.1)
    t["wav2vec2.feature_projection.layer_norm.bias"] = r(16, s=0.1)
    t["wav2vec2.feature_projection.projection.weight"] = r(H, 16, s=0.25)
    t["wav2vec2.feature_projection.projection.bias"] = r(H, s=0.1)
    K, G = cfg["num_conv_pos_embeddings"], cfg["num_conv_pos_embedding_groups"]
    t["wav2vec2.encoder.pos_conv_embed.conv.weight_g"] = np.abs(r(1, 1, K, s=1.0)) + 0.5
    t["wav2vec2.encoder.pos_conv_embed.conv.weight_v"] = r(H, H // G, K)
    t["wav2vec2.encoder.pos_conv_embed.conv.bias"] = r(H, s=0.1)
    t["wav2vec2.encoder.layer_norm.weight"] = 1 + r(H, s=0.1)
    t["wav2vec2.encoder.layer_norm.bias"] = r(H, s=0.1)
    for l in range(cfg["num_hidden_layers"]):
        p = f"wav2vec2.encoder.layers.{l}."
        for n in ("q_proj", "k_proj", "v_proj", "out_proj"):
            t[p + f"attention.{n}.weight"] = r(H, H, s=1.0 / math.sqrt(H))
            t[p + f"attention.{n}.bias"] = r(H, s=0.1)
        t[p + "feed_forward.intermediate_dense.weight"] = r(F, H, s=1.0 / math.sqrt(H))
        t[p + "feed_forward.intermediate_dense.bias"] = r(F, s=0.1)
        t[p + "feed_forward.output_dense.weight"] = r(H, F, s=1.0 / math.sqrt(F))
        t[p + "feed_forward.output_dense.bias"] = r(H, s=0.1)
        for n in ("layer_norm", "final_layer_norm"):
            t[p + f"{n}.weight"] = 1 + r(H, s=0.1)
            t[p + f"{n}.bias"] = r(H, s=0.1)
    save_safetensors(os.path.join(folder, "model.safetensors"), t)


def conv(x, w, stride):
    # x: (C, T), w: (O, C, K)
    out, c, k = w.shape
    n = (x.shape[1] - k) // stride + 1
    idx = np.arange(k)[None, :] + stride * np.arange(n)[:, None]
    cols = x[:, idx].transpose(1, 0, 2).reshape(n, c * k)
    return (cols @ w.reshape(out, -1).T).T.astype(np.float32)


def states(folder, samples, layers):
    with open(os.path.join(folder, "config.json")) as f:
        cfg = json.load(f)
    t = load_safetensors(os.path.join(folder, "model.safetensors"))
    eps = cfg.get("layer_norm_eps", 1e-5)
    x = samples.astype(np.float64)
    x = ((x - x.mean()) / np.sqrt(x.var() + 1e-7)).astype(np.float32)
    h = x[None, :]
    for i, s in enumerate(cfg["conv_stride"]):
        h = conv(h, t[f"wav2vec2.feature_extractor.conv_layers.{i}.conv.weight"], s)
        if i == 0:
            m = h.mean(axis=1, keepdims=True)
            v = h.var(axis=1, keepdims=True)
            h = (h - m) / np.sqrt(v + 1e-5)
            h = h * t["wav2vec2.feature_extractor.conv_layers.0.layer_norm.weight"][:, None] \
                + t["wav2vec2.feature_extractor.conv_layers.0.layer_norm.bias"][:, None]
        h = gelu(h)
    f = layer_norm(h.T, t["wav2vec2.feature_projection.layer_norm.weight"],
                   t["wav2vec2.feature_projection.layer_norm.bias"], eps)
    h = f @ t["wav2vec2.feature_projection.projection.weight"].T + t["wav2vec2.feature_projection.projection.bias"]
    T, H = h.shape
    K, G = cfg["num_conv_pos_embeddings"], cfg["num_conv_pos_embedding_groups"]
    g = t["wav2vec2.encoder.pos_conv_embed.conv.weight_g"].astype(np.float64)
    v = t["wav2vec2.encoder.pos_conv_embed.conv.weight_v"].astype(np.float64)
    w = g * v / np.sqrt((v ** 2).sum(axis=(0, 1), keepdims=True))
    padded = np.pad(h, ((K // 2, K // 2), (0, 0)))
    n = padded.shape[0] - K + 1
    pos = np.zeros((n, H))
    size = H // G
    idx = np.arange(K)[None, :] + np.arange(n)[:, None]
    for gi in range(G):
        cols = padded[:, gi * size:(gi + 1) * size][idx].transpose(0, 2, 1).reshape(n, size * K)
        pos[:, gi * size:(gi + 1) * size] = cols @ w[gi * size:(gi + 1) * size].reshape(size, -1).T
    pos = pos[:T] + t["wav2vec2.encoder.pos_conv_embed.conv.bias"]
    h = layer_norm(h + gelu(pos), t["wav2vec2.encoder.layer_norm.weight"], t["wav2vec2.encoder.layer_norm.bias"], eps)
    heads = cfg["num_attention_heads"]
    d = H // heads
    lin = lambda x, name: x @ t[name + ".weight"].T + t[name + ".bias"]
    for l in range(layers):
        p = f"wav2vec2.encoder.layers.{l}."
        q = (lin(h, p + "attention.q_proj") * d ** -0.5).reshape(T, heads, d).transpose(1, 0, 2)
        k = lin(h, p + "attention.k_proj").reshape(T, heads, d).transpose(1, 0, 2)
        vv = lin(h, p + "attention.v_proj").reshape(T, heads, d).transpose(1, 0, 2)
        a = q @ k.transpose(0, 2, 1)
        a = np.exp(a - a.max(axis=-1, keepdims=True))
        a /= a.sum(axis=-1, keepdims=True)
        c = (a @ vv).transpose(1, 0, 2).reshape(T, H)
        h = layer_norm(h + lin(c, p + "attention.out_proj"), t[p + "layer_norm.weight"], t[p + "layer_norm.bias"], eps)
        ff = lin(gelu(lin(h, p + "feed_forward.intermediate_dense")), p + "feed_forward.output_dense")
        h = layer_norm(h + ff, t[p + "final_layer_norm.weight"], t[p + "final_layer_norm.bias"], eps)
    return h.astype(np.float32)


def main():
    if sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]))
    else:
        samples = np.fromfile(sys.argv[3], dtype=np.float32)
        states(sys.argv[2], samples, int(sys.argv[4])).tofile(sys.argv[5])


if __name__ == "__main__":
    main()

# python3-torch on the language model's epoch of bench_ai_lm: the same transformer (RMS norms,
# tanh GELU, causal attention, weights stored [out, in]) from the same initial weights over the
# same tokens, 140 steps of one window each, gradients clamped to ±1, Adam (0.9, 0.999, 1e-8)
# at 0.004. Window starts are drawn here, not copied: they change what is learnt, not the work.
# Prints "lm_epoch NS", the best of 3 epochs on the faster of 8 threads and 1 (a busy machine
# can make torch's threads slower than one), and "lm_epoch_t8", "lm_epoch_t1".
import json
import math
import os
import random
import sys
import time

import torch
import torch.nn.functional as F

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "veskai-core"))
from st_torch import load  # noqa: E402

STEPS = 140


def rms(x, g):
    return x * torch.rsqrt((x * x).mean(-1, keepdim=True) + 1e-5) * g


def gelu(u):
    return 0.5 * u * (1.0 + torch.tanh(0.7978846 * (u + 0.044715 * u * u * u)))


def forward(p, cfg, ids):
    t = ids.shape[0]
    d, h, layers = cfg["d_model"], cfg["n_heads"], cfg["n_layers"]
    hd = d // h
    x = p["tok_emb"][ids] + p["pos_emb"][:t]
    mask = torch.ones(t, t, dtype=torch.bool).tril()
    for i in range(layers):
        b = "b%d" % i
        n = rms(x, p[b + ".ln1.g"])
        q = F.linear(n, p[b + ".wq"]).view(t, h, hd).transpose(0, 1)
        k = F.linear(n, p[b + ".wk"]).view(t, h, hd).transpose(0, 1)
        v = F.linear(n, p[b + ".wv"]).view(t, h, hd).transpose(0, 1)
        e = (q @ k.transpose(1, 2)) / math.sqrt(hd)
        a = torch.softmax(e.masked_fill(~mask, float("-inf")), -1) @ v
        x = x + F.linear(a.transpose(0, 1).reshape(t, d), p[b + ".wo"])
        n = rms(x, p[b + ".ln2.g"])
        x = x + F.linear(gelu(F.linear(n, p[b + ".w1"], p[b + ".b1"])), p[b + ".w2"], p[b + ".b2"])
    return F.linear(rms(x, p["ln_f.g"]), p["lm_head.w"], p["lm_head.b"])


def epoch(weights, cfg, tokens):
    p = {n: w.clone().requires_grad_() for n, w in weights.items()}
    adam = torch.optim.Adam(list(p.values()), lr=0.004, betas=(0.9, 0.999), eps=1e-8)
    s = cfg["max_seq_len"]
    rng = random.Random(42)
    for _ in range(STEPS):
        start = rng.randrange(len(tokens) - s - 1)
        loss = F.cross_entropy(forward(p, cfg, tokens[start:start + s]), tokens[start + 1:start + s + 1])
        adam.zero_grad()
        loss.backward()
        for w in p.values():
            w.grad.clamp_(-1.0, 1.0)
        adam.step()


def main():
    folder = sys.argv[1]
    weights = load(os.path.join(folder, "weights.st"))
    tokens = load(os.path.join(folder, "tokens.st"))["tokens"].long()
    with open(os.path.join(folder, "config.json")) as f:
        cfg = json.load(f)
    best = {}
    for threads in (8, 1):
        torch.set_num_threads(threads)
        times = []
        for _ in range(3):
            started = time.perf_counter_ns()
            epoch(weights, cfg, tokens)
            times.append(time.perf_counter_ns() - started)
        best[threads] = min(times)
    print("lm_epoch", min(best.values()))
    print("lm_epoch_t8", best[8])
    print("lm_epoch_t1", best[1])


if __name__ == "__main__":
    main()

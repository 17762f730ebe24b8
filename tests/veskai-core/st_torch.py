# safetensors files (F32) as torch tensors, for the PyTorch references of the tests and
# benchmarks.
import json
import struct

import numpy as np
import torch


def load(path):
    with open(path, "rb") as f:
        data = f.read()
    (n,) = struct.unpack("<Q", data[:8])
    header = json.loads(data[8:8 + n])
    out = {}
    for name, info in header.items():
        if name == "__metadata__":
            continue
        start, end = info["data_offsets"]
        values = np.frombuffer(data[8 + n + start:8 + n + end], dtype="<f4")
        out[name] = torch.tensor(values.reshape(info["shape"]).copy())
    return out

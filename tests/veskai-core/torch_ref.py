# PyTorch on the same model, weights and batch as tolva-ai grad and adam: the loss, the logits,
# every parameter's gradient, and the parameters after STEPS Adam steps, as JSON on stdout.
#
#   torch_ref.py GRAPH.json WEIGHTS.st BATCH.st LR STEPS
#
# The graph is a chain of the operations tolva-ai reads (Input, InputImage, Linear, Conv2d,
# MaxPool2d, AvgPool2d, Flatten, Relu, Sigmoid, ActivationScale, Output); the batch holds "x"
# and "targets". Exit 3 when torch is not installed.
import json
import sys

try:
    import torch
    import torch.nn.functional as F
except ImportError:
    sys.exit(3)

from st_torch import load as load_safetensors


def chain(graph):
    nodes = {n["id"]: n for n in graph["nodes"]}
    after = {e["from_node"]: e["to_node"] for e in graph["edges"]}
    current = next(n["id"] for n in graph["nodes"] if n["kind"]["op"] in ("Input", "InputImage"))
    order = [current]
    while current in after:
        current = after[current]
        order.append(current)
    return [nodes[i] for i in order]


def forward(steps, params, x):
    for node in steps:
        k, op = node["kind"], node["kind"]["op"]
        w, b = params.get(node["id"] + ".weight"), params.get(node["id"] + ".bias")
        if op == "Linear":
            x = F.linear(x, w, b)
        elif op == "Conv2d":
            x = F.conv2d(x, w, b, stride=k["stride"], padding=k["padding"])
        elif op == "MaxPool2d":
            x = F.max_pool2d(x, k["kernel_size"], k["stride"])
        elif op == "AvgPool2d":
            x = F.avg_pool2d(x, k["kernel_size"], k["stride"])
        elif op == "Flatten":
            x = x.reshape(x.shape[0], -1)
        elif op == "Relu":
            x = F.relu(x)
        elif op == "Sigmoid":
            x = torch.sigmoid(x)
        elif op == "ActivationScale":
            if k.get("neuron_index") is None:
                x = x * k["factor"]
            else:
                scale = torch.ones(x.shape[1])
                scale[k["neuron_index"]] = k["factor"]
                x = x * scale.reshape([1, -1] + [1] * (x.dim() - 2))
        elif op not in ("Input", "InputImage", "Output"):
            raise SystemExit("unsupported op " + op)
    return x


def flat(t):
    return [float(v) for v in t.detach().reshape(-1)]


def main():
    graph = json.load(open(sys.argv[1]))
    params = {n: t.requires_grad_() for n, t in load_safetensors(sys.argv[2]).items()}
    batch = load_safetensors(sys.argv[3])
    lr, steps = float(sys.argv[4]), int(sys.argv[5])
    x, targets = batch["x"], batch["targets"].long()
    chain_steps = chain(graph)

    logits = forward(chain_steps, params, x)
    loss = F.cross_entropy(logits, targets)
    loss.backward()
    out = {"loss": float(loss), "logits": flat(logits),
           "grads": {n: flat(p.grad) for n, p in params.items()}}

    names = sorted(params)
    adam = torch.optim.Adam([params[n] for n in names], lr=lr, betas=(0.9, 0.999), eps=1e-8)
    for _ in range(steps):
        adam.zero_grad()
        F.cross_entropy(forward(chain_steps, params, x), targets).backward()
        adam.step()
    out["adam"] = {n: flat(params[n]) for n in names}
    json.dump(out, sys.stdout)


main()

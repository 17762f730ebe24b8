# python3-torch on the epochs of bench_ai_train: the same model from the same initial
# weights, the same data order, batch 32, Adam (0.9, 0.999, 1e-8), then the validation pass.
# Prints "mlp_epoch NS" and "cnn_epoch NS": the best of 3 epochs on 8 threads and on 1 (on a
# busy machine torch's 8 threads can be far slower than one), with each setting's own best as
# "mlp_epoch_t8", "mlp_epoch_t1", …, and each model's mean batch loss of the epoch as
# "mlp_loss L", "cnn_loss L".
import sys
import time

import torch
import torch.nn.functional as F

from st_torch import load


def mlp(p, x):
    x = F.relu(F.linear(x, p["fc1.weight"], p["fc1.bias"]))
    x = F.relu(F.linear(x, p["fc2.weight"], p["fc2.bias"]))
    x = F.relu(F.linear(x, p["fc3.weight"], p["fc3.bias"]))
    return F.linear(x, p["head.weight"], p["head.bias"])


def cnn(p, x):
    x = F.max_pool2d(F.relu(F.conv2d(x, p["conv1.weight"], p["conv1.bias"], padding=1)), 2, 2)
    x = F.max_pool2d(F.relu(F.conv2d(x, p["conv2.weight"], p["conv2.bias"], padding=1)), 2, 2)
    return F.linear(x.reshape(x.shape[0], -1), p["head.weight"], p["head.bias"])


def epoch(model, weights, data, lr):
    p = {n: t.clone().requires_grad_() for n, t in weights.items()}
    names = sorted(p)
    adam = torch.optim.Adam([p[n] for n in names], lr=lr, betas=(0.9, 0.999), eps=1e-8)
    x, y, order = data["x_train"], data["y_train"].long(), data["order"].long()
    losses = []
    for first in range(0, len(order), 32):
        idx = order[first:first + 32]
        loss = F.cross_entropy(model(p, x[idx]), y[idx])
        adam.zero_grad()
        loss.backward()
        adam.step()
        losses.append(float(loss))
    with torch.no_grad():
        F.cross_entropy(model(p, data["x_val"]), data["y_val"].long())
    return sum(losses) / len(losses)


folder = sys.argv[1]
for name, model, lr in (("mlp", mlp, 0.015), ("cnn", cnn, 0.005)):
    weights = load(folder + "/" + name + "_weights.st")
    data = load(folder + "/" + name + "_data.st")
    best, loss = {}, 0.0
    for threads in (8, 1):
        torch.set_num_threads(threads)
        for _ in range(3):
            start = time.perf_counter_ns()
            loss = epoch(model, weights, data, lr)
            ns = time.perf_counter_ns() - start
            best[threads] = min(best.get(threads, ns), ns)
        print("%s_epoch_t%d %d" % (name, threads, best[threads]))
    print("%s_epoch %d" % (name, min(best.values())))
    print("%s_loss %.6f" % (name, loss))

#!/usr/bin/env python3
"""Writes a CIFAR-10 binary batch for the tests: RECORDS records of 3073 bytes, each a label
byte and 3072 pixel bytes (1024 red, 1024 green, 1024 blue).

    make_cifar.py OUT RECORDS [--first-label L] [--bad-label-at I] [--extra N]

Record i has label (L + i) % 10 (255 for record I when --bad-label-at is given) and pixel j
the byte (7 * i + j) % 256; --extra appends N zero bytes, which breaks the record size.
"""
import argparse

parser = argparse.ArgumentParser()
parser.add_argument("out")
parser.add_argument("records", type=int)
parser.add_argument("--first-label", type=int, default=0)
parser.add_argument("--bad-label-at", type=int, default=-1)
parser.add_argument("--extra", type=int, default=0)
args = parser.parse_args()

pixels = bytes(range(256)) * 13  # 3328 bytes, enough for any offset below 256
with open(args.out, "wb") as f:
    for i in range(args.records):
        label = 255 if i == args.bad_label_at else (args.first_label + i) % 10
        start = (7 * i) % 256
        f.write(bytes([label]) + pixels[start:start + 3072])
    f.write(bytes(args.extra))

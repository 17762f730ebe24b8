#!/usr/bin/env python3
"""Writes a runtime executable that carries a Studio library image.

    make_studio_image.py RUNTIME LIB OUT --version N [--digest HEX]

OUT is RUNTIME's bytes, the payload and the 52-byte trailer: "TOLVASTD", the version (u32),
the payload length (u64) and the SHA-256 of LIB (or HEX), little-endian. Version 1 stores LIB,
2 stores it as one raw DEFLATE stream, 3 as zstd with RUNTIME as reference prefix (the zstd
command's --patch-from); any other version stores LIB, for tests of refused versions.
"""
import argparse
import hashlib
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def payload_of(runtime, lib, version):
    data = open(lib, "rb").read()
    if version == 2:
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        return data, c.compress(data) + c.flush()
    if version == 3:
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "lib.zst")
            subprocess.run(["zstd", "-q", "-f", "--patch-from=" + runtime, lib, "-o", out], check=True)
            return data, open(out, "rb").read()
    return data, data


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("runtime")
    parser.add_argument("lib")
    parser.add_argument("out")
    parser.add_argument("--version", type=int, required=True)
    parser.add_argument("--digest")
    args = parser.parse_args()
    library, payload = payload_of(args.runtime, args.lib, args.version)
    digest = bytes.fromhex(args.digest) if args.digest else hashlib.sha256(library).digest()
    if len(digest) != 32:
        sys.exit("make_studio_image: the digest must be 32 bytes")
    trailer = b"TOLVASTD" + struct.pack("<IQ", args.version, len(payload)) + digest
    tmp = args.out + ".tmp"
    with open(args.runtime, "rb") as src, open(tmp, "wb") as dst:
        while True:
            chunk = src.read(1 << 20)
            if not chunk:
                break
            dst.write(chunk)
        dst.write(payload)
        dst.write(trailer)
    os.chmod(tmp, 0o755)
    os.replace(tmp, args.out)


if __name__ == "__main__":
    main()

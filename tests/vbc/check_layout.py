#!/usr/bin/env python3
"""Independent check of the VBC layout, with nothing but struct and zlib.

Runs the sample writer, then reads each image it wrote byte by byte and checks the header
(magic, version, reserved fields, capability mask), the lengths (body_len, every section),
the section order and flags, the FNV-1a interface hash of the PORTS body and the CRC-32
trailer against what the writer reports. The smallest image is also checked against its
known constants.

usage: check_layout.py SAMPLE_WRITER OUT_DIR
       check_layout.py IMAGE.vbc      check one image on its own; prints
                                      "ok BYTES caps=0x… debug_id=0x…" when it holds
"""
import json
import struct
import subprocess
import sys
import zlib

VALID_MASK = 0x7FBF


def fnv1a(data):
    h = 0x811C9DC5
    for b in data:
        h ^= b
        h = (h * 0x01000193) & 0xFFFFFFFF
    return h


def check(expect):
    errors = []

    def agree(what, ours, theirs):
        if ours != theirs:
            errors.append(f"{what}: python {ours!r}, writer {theirs!r}")

    with open(expect["file"], "rb") as f:
        data = f.read()
    agree("file size", len(data), expect["size"])
    magic, major, minor, layout, caps, r1, r2, ihash, debug_id, frames, slots, body_len = struct.unpack_from(
        "<4sBBHIHHIIHHI", data, 0)
    agree("magic", magic, b"VBC\0")
    agree("version", (major, minor, layout), (0, 1, 1))
    agree("reserved", (r1, r2), (0, 0))
    agree("capabilities", caps, expect["capabilities"])
    agree("capabilities within mask", caps & ~VALID_MASK, 0)
    agree("debug_id", debug_id, expect["debug_id"])
    agree("max_frames", frames, expect["max_frames"])
    agree("max_slots", slots, expect["max_slots"])
    agree("total length", len(data), body_len + 36)
    (trailer,) = struct.unpack_from("<I", data, 32 + body_len)
    agree("crc32", zlib.crc32(data[:32 + body_len]) & 0xFFFFFFFF, trailer)

    pos, end, kinds, ports_body = 32, 32 + body_len, [], None
    while pos < end:
        kind, flags, reserved, length = struct.unpack_from("<BBHI", data, pos)
        body = data[pos + 8:pos + 8 + length]
        agree(f"section {kind} length within body", pos + 8 + length <= end, True)
        agree(f"section {kind} flags", flags, 1 if kind == 13 else 0)
        agree(f"section {kind} reserved", reserved, 0)
        (count,) = struct.unpack_from("<H", body, 0)
        if kind == 1:
            ports_body = body
            agree("port count", count, expect["ports"])
        if kind == 3:
            agree("function count", count, expect["functions"])
        kinds.append(kind)
        pos += 8 + length
    agree("sections end at body_len", pos, end)
    agree("section kinds", kinds, expect["sections"])
    agree("interface_hash of PORTS", fnv1a(ports_body or b""), ihash)
    agree("interface_hash of the writer", ihash, expect["interface_hash"])

    if expect["file"].endswith("/minimal.vbc"):
        agree("minimal size", len(data), 85)
        agree("minimal body_len", body_len, 49)
        agree("minimal interface_hash", ihash, 0x117697CD)
        agree("minimal crc", trailer, 0x65660CCB)
        agree("minimal frames", (frames, slots), (1, 0))
    return errors


def check_file(path):
    """The layout rules that hold for every image, without a writer's report."""
    with open(path, "rb") as f:
        data = f.read()
    errors = []
    if len(data) < 36:
        print(f"FAILED {path}: {len(data)} bytes, shorter than header and trailer")
        return 1
    magic, major, minor, layout, caps, r1, r2, ihash, debug_id, frames, slots, body_len = struct.unpack_from(
        "<4sBBHIHHIIHHI", data, 0)
    if magic != b"VBC\0":
        errors.append(f"magic {magic!r}")
    if (major, minor, layout) != (0, 1, 1):
        errors.append(f"version {(major, minor, layout)}")
    if (r1, r2) != (0, 0):
        errors.append(f"reserved {(r1, r2)}")
    if caps & ~VALID_MASK:
        errors.append(f"capabilities 0x{caps:x} outside 0x{VALID_MASK:x}")
    if len(data) != body_len + 36:
        errors.append(f"total length {len(data)}, body_len {body_len}")
    else:
        (trailer,) = struct.unpack_from("<I", data, 32 + body_len)
        if zlib.crc32(data[:32 + body_len]) & 0xFFFFFFFF != trailer:
            errors.append("crc32 differs from the trailer")
        pos, end, kinds, ports_body = 32, 32 + body_len, [], b""
        while pos + 8 <= end:
            kind, flags, reserved, length = struct.unpack_from("<BBHI", data, pos)
            if pos + 8 + length > end:
                errors.append(f"section {kind} runs past the body")
                break
            if flags != (1 if kind == 13 else 0) or reserved != 0:
                errors.append(f"section {kind} flags {flags} reserved {reserved}")
            if kind == 1:
                ports_body = data[pos + 8:pos + 8 + length]
            kinds.append(kind)
            pos += 8 + length
        if pos != end:
            errors.append(f"sections end at {pos}, body ends at {end}")
        if kinds != sorted(kinds) or len(set(kinds)) != len(kinds):
            errors.append(f"section order {kinds}")
        if fnv1a(ports_body) != ihash:
            errors.append("interface_hash differs from the PORTS body")
    if errors:
        print(f"FAILED {path}")
        for e in errors:
            print("  " + e)
        return 1
    print(f"ok {len(data)} caps=0x{caps:x} debug_id=0x{debug_id:08x}")
    return 0


def main():
    if len(sys.argv) == 2:
        return check_file(sys.argv[1])
    writer, out_dir = sys.argv[1], sys.argv[2]
    run = subprocess.run([writer, out_dir], capture_output=True, text=True, check=True)
    images = [json.loads(line) for line in run.stdout.splitlines() if line.strip()]
    if not any(i["file"].endswith("/minimal.vbc") for i in images):
        print("no minimal.vbc among the samples")
        return 1
    failed = 0
    for expect in images:
        errors = check(expect)
        status = "ok" if not errors else "FAILED"
        print(f"{expect['file']}: {status}")
        for e in errors:
            print("  " + e)
        failed += bool(errors)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Writes TFLite flatbuffer models and .task bundles for the vision tests and benchmarks.

  make_tflite.py model DESC.json OUT.tflite     one model from a JSON description
  make_tflite.py models DESC.json OUTDIR        {"name": description, ...}: OUTDIR/name.tflite each
  make_tflite.py bundle OUT.task NAME=FILE...   a ZIP with stored entries (NAME:deflate=FILE deflates)

A description: {"tensors": [{"shape": [...], "type": "float32"|"float16"|"int32"|"int8",
"data": [...] | "half_bits": [...] | "fill": {"size": N, "value": v, "set": [[i, v], ...]}
| "raw_hex": "..."}], "inputs": [...], "outputs": [...], "operators": [{"op": "ADD" | code,
"inputs": [...], "outputs": [...], "options": {name: value}, "opcode_index": k}] ("op": "CUSTOM:Name"
is a custom operator of that name),
"opcodes": [code, ...] (default: each operator's code in order), "subgraphs": false (none),
"deprecated_codes": true (old one-byte code field only)}. Run with /usr/bin/python3 (Debian's
python3-flatbuffers).
"""
import json
import os
import struct
import sys
import zipfile

import flatbuffers

CODES = {"ADD": 0, "AVERAGE_POOL_2D": 1, "CONCATENATION": 2, "CONV_2D": 3,
         "DEPTHWISE_CONV_2D": 4, "DEQUANTIZE": 6, "FULLY_CONNECTED": 9, "LOGISTIC": 14,
         "MAX_POOL_2D": 17, "MUL": 18, "RESHAPE": 22, "RESIZE_BILINEAR": 23, "SOFTMAX": 25,
         "TANH": 28, "PAD": 34, "MEAN": 40, "SUB": 41, "PRELU": 54}
TYPES = {"float32": 0, "float16": 1, "int32": 2, "uint8": 3, "int8": 9}
# Option tables: name -> (field slot, flatbuffer kind) per operator.
POOL = {"padding": (0, "u8"), "stride_w": (1, "i32"), "stride_h": (2, "i32"),
        "filter_width": (3, "i32"), "filter_height": (4, "i32"), "fused_activation": (5, "u8")}
OPTIONS = {
    "ADD": {"fused_activation": (0, "u8")},
    "MUL": {"fused_activation": (0, "u8")},
    "SUB": {"fused_activation": (0, "u8")},
    "FULLY_CONNECTED": {"fused_activation": (0, "u8")},
    "AVERAGE_POOL_2D": POOL,
    "MAX_POOL_2D": POOL,
    "CONCATENATION": {"axis": (0, "i32"), "fused_activation": (1, "u8")},
    "CONV_2D": {"padding": (0, "u8"), "stride_w": (1, "i32"), "stride_h": (2, "i32"),
                "fused_activation": (3, "u8")},
    "DEPTHWISE_CONV_2D": {"padding": (0, "u8"), "stride_w": (1, "i32"), "stride_h": (2, "i32"),
                          "depth_multiplier": (3, "i32"), "fused_activation": (4, "u8")},
    "RESIZE_BILINEAR": {"align_corners": (2, "u8"), "half_pixel_centers": (3, "u8")},
}


def tensor_bytes(t):
    kind = t.get("type", "float32")
    if "raw_hex" in t:
        return bytes.fromhex(t["raw_hex"])
    if "half_bits" in t:
        return struct.pack("<%dH" % len(t["half_bits"]), *t["half_bits"])
    values = t.get("data")
    if "fill" in t:
        f = t["fill"]
        values = [f.get("value", 0)] * f["size"]
        for i, v in f.get("set", []):
            values[i] = v
    if values is None:
        return None
    if kind == "float32":
        return struct.pack("<%df" % len(values), *values)
    if kind == "float16":
        return struct.pack("<%de" % len(values), *values)
    if kind == "int32":
        return struct.pack("<%di" % len(values), *values)
    if kind == "int8":
        return struct.pack("<%db" % len(values), *values)
    raise SystemExit("no data format for type " + kind)


def int_vector(b, values):
    b.StartVector(4, len(values), 4)
    for v in reversed(values):
        b.PrependInt32(v)
    return b.EndVector()


def table_vector(b, offsets):
    b.StartVector(4, len(offsets), 4)
    for o in reversed(offsets):
        b.PrependUOffsetTRelative(o)
    return b.EndVector()


def build(desc):
    b = flatbuffers.Builder(1024)
    b.ForceDefaults(True)
    tensors = desc.get("tensors", [])
    # Buffer 0 stays empty, as converters write it.
    buffer_offsets, tensor_buffer = [], []
    b.StartObject(1)
    buffer_offsets.append(b.EndObject())
    for t in tensors:
        data = tensor_bytes(t)
        if data is None:
            tensor_buffer.append(0)
            continue
        vec = b.CreateByteVector(data)
        b.StartObject(1)
        b.PrependUOffsetTRelativeSlot(0, vec, 0)
        buffer_offsets.append(b.EndObject())
        tensor_buffer.append(len(buffer_offsets) - 1)

    tensor_offsets = []
    for t, buf in zip(tensors, tensor_buffer):
        shape = int_vector(b, t.get("shape", []))
        b.StartObject(4)
        b.PrependUOffsetTRelativeSlot(0, shape, 0)
        b.PrependInt8Slot(1, TYPES[t.get("type", "float32")], 0)
        b.PrependUint32Slot(2, buf, 0)
        tensor_offsets.append(b.EndObject())

    ops = desc.get("operators", [])

    def code_key(op):
        # A builtin's code, or the "CUSTOM:Name" text of a custom operator.
        if isinstance(op, str) and op.startswith("CUSTOM:"):
            return op
        return CODES[op] if isinstance(op, str) else op

    codes = desc.get("opcodes")
    if codes is None:
        codes = []
        for op in ops:
            c = code_key(op["op"])
            if c not in codes:
                codes.append(c)
    op_offsets = []
    for op in ops:
        name = op["op"] if isinstance(op["op"], str) else None
        code = code_key(op["op"])
        options_table = None
        if "options" in op and op["options"] is not None:
            fields = OPTIONS.get(name, {})
            slots = [(fields[k][0], fields[k][1], v) for k, v in op["options"].items()]
            b.StartObject(8)
            for slot, kind, v in slots:
                if kind == "u8":
                    b.PrependUint8Slot(slot, v, 0)
                else:
                    b.PrependInt32Slot(slot, v, 0)
            options_table = b.EndObject()
        ins = int_vector(b, op.get("inputs", []))
        outs = int_vector(b, op.get("outputs", []))
        b.StartObject(5)
        b.PrependUint32Slot(0, op.get("opcode_index", codes.index(code) if code in codes else 0), 0)
        b.PrependUOffsetTRelativeSlot(1, ins, 0)
        b.PrependUOffsetTRelativeSlot(2, outs, 0)
        if options_table is not None:
            b.PrependUint8Slot(3, 1, 0)
            b.PrependUOffsetTRelativeSlot(4, options_table, 0)
        op_offsets.append(b.EndObject())

    subgraphs = []
    if desc.get("subgraphs", True):
        tv = table_vector(b, tensor_offsets)
        iv = int_vector(b, desc.get("inputs", []))
        ov = int_vector(b, desc.get("outputs", []))
        opv = table_vector(b, op_offsets)
        b.StartObject(5)
        b.PrependUOffsetTRelativeSlot(0, tv, 0)
        b.PrependUOffsetTRelativeSlot(1, iv, 0)
        b.PrependUOffsetTRelativeSlot(2, ov, 0)
        b.PrependUOffsetTRelativeSlot(3, opv, 0)
        subgraphs.append(b.EndObject())

    code_offsets = []
    for c in codes:
        custom = None
        if isinstance(c, str):
            custom = b.CreateString(c[len("CUSTOM:"):])
            c = 32
        b.StartObject(4)
        if custom is not None:
            b.PrependUOffsetTRelativeSlot(1, custom, 0)
        if desc.get("deprecated_codes"):
            b.PrependInt8Slot(0, c, 0)
        else:
            b.PrependInt8Slot(0, min(c, 127), 0)
            b.PrependInt32Slot(3, c, 0)
        code_offsets.append(b.EndObject())

    cv = table_vector(b, code_offsets)
    sv = table_vector(b, subgraphs)
    bv = table_vector(b, buffer_offsets)
    b.StartObject(5)
    b.PrependUint32Slot(0, 3, 0)
    b.PrependUOffsetTRelativeSlot(1, cv, 0)
    b.PrependUOffsetTRelativeSlot(2, sv, 0)
    b.PrependUOffsetTRelativeSlot(4, bv, 0)
    model = b.EndObject()
    b.Finish(model, file_identifier=b"TFL3")
    return bytes(b.Output())


def main(argv):
    if len(argv) >= 4 and argv[1] == "model":
        with open(argv[2], encoding="utf-8") as f:
            desc = json.load(f)
        with open(argv[3], "wb") as f:
            f.write(build(desc))
    elif len(argv) >= 4 and argv[1] == "models":
        with open(argv[2], encoding="utf-8") as f:
            descs = json.load(f)
        os.makedirs(argv[3], exist_ok=True)
        for name, desc in descs.items():
            with open(os.path.join(argv[3], name + ".tflite"), "wb") as f:
                f.write(build(desc))
    elif len(argv) >= 3 and argv[1] == "bundle":
        with zipfile.ZipFile(argv[2], "w") as z:
            for spec in argv[3:]:
                name, path = spec.split("=", 1)
                method = zipfile.ZIP_STORED
                if name.endswith(":deflate"):
                    name, method = name[: -len(":deflate")], zipfile.ZIP_DEFLATED
                with open(path, "rb") as f:
                    z.writestr(zipfile.ZipInfo(name), f.read(), compress_type=method)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

"""Oracle for the format differential test: reads a JSON list of cases, answers each with the
text CPython gives (or "Kind: message" for an exception), as a JSON list in the same order."""
import json
import struct
import sys


def value(j):
    (kind, x), = j.items()
    if kind == "int":
        return int(x)
    if kind == "float":
        return struct.unpack("<d", struct.pack("<Q", int(x, 16)))[0]
    if kind == "str":
        return x
    if kind == "bool":
        return bool(x)
    if kind == "none":
        return None
    if kind == "tuple":
        return tuple(value(i) for i in x)
    if kind == "dict":
        return {value(k): value(v) for k, v in x}
    raise ValueError(kind)


def run(case):
    op = case["op"]
    try:
        if op == "format":
            return format(value(case["v"]), case["spec"])
        if op == "percent":
            return case["fmt"] % value(case["args"])
        if op == "int":
            return repr(int(case["text"]))
        if op == "int_base":
            return repr(int(case["text"], case["base"]))
        if op == "float":
            return repr(float(case["text"]))
        if op == "round":
            if "nd" in case:
                return repr(round(value(case["v"]), case["nd"]))
            return repr(round(value(case["v"])))
        raise ValueError(op)
    except Exception as e:  # the oracle's answer is the exception's class and text
        return type(e).__name__ + ": " + str(e)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        cases = json.load(f)
    out = [run(c) for c in cases]
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        json.dump({"version": list(sys.version_info[:2]), "results": out}, f)


main()

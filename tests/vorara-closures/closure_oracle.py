#!/usr/bin/env python3
"""Checks the closure cells and free names of every named function that vorarac compiles
against CPython's symtable: the cells (slots that MAKE_CELL wraps) are the locals some child
frees (comprehensions inlined), the free names (slots never stored as plain locals and never made cells) are
get_frees(). Lambdas are left out (their names differ)."""
import re
import subprocess
import symtable
import sys


COMPREHENSIONS = ("listcomp", "setcomp", "dictcomp", "genexpr")


def inlined_children(t):
    for child in t.get_children():
        if child.get_type() == "class" or child.get_name() in COMPREHENSIONS:
            yield from inlined_children(child)
        else:
            yield child


def oracle(path):
    table = symtable.symtable(open(path, encoding="utf-8").read(), path, "exec")
    out = {}

    # `base` is the prefix outside any class: a class inside a class names its methods
    # "Inner.m", as a class of its own would.
    def walk(t, prefix, in_function, base=""):
        for child in t.get_children():
            name = child.get_name()
            if child.get_type() == "class":
                walk(child, base + name + ".", False, base)
                continue
            if child.get_type() != "function" or name == "lambda" or name.endswith("comp") or name == "genexpr":
                continue
            qual = prefix + name
            frees = set(child.get_frees()) - {"__class__"}
            # Comprehensions are inlined into their function (no scope of their own), and the
            # methods of a class inside a function reach the function's cells through it.
            inner = list(inlined_children(child))
            cells = {s.get_name() for s in child.get_symbols() if s.is_local() and any(
                s.get_name() in g.get_frees() for g in inner)}
            out[qual] = (cells, frees)
            walk(child, qual + ".<locals>.", True, qual + ".<locals>.")

    walk(table, "", False)
    return out


def compiled(vorarac, path):
    run = subprocess.run([vorarac, "--dump", path], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("vorarac failed:\n" + run.stdout + run.stderr)
    out = {}
    for block in re.split(r"^(?=func \d+ )", run.stdout, flags=re.M):
        head = re.match(r"func \d+ (\S+) params=(\d+)", block)
        if not head or head.group(1) == "<module>" or "<lambda>" in head.group(1):
            continue
        params = int(head.group(2))
        slots = {}
        m = re.search(r"^\s+locals:(.*)$", block, flags=re.M)
        for item in (m.group(1).split() if m else []):
            index, rest = item.split("=", 1)
            slots[int(index)] = rest.rsplit(":", 1)[0]
        made = {int(s) for s in re.findall(r"MAKE_CELL (\d+)", block)}
        stored = {int(s) for s in re.findall(r"STORE_LOCAL (\d+)", block)}
        cells = {slots[s] for s in made if not slots[s].startswith("$")}
        frees = {n for i, n in slots.items()
                 if i >= params and i not in made and i not in stored and not n.startswith("$")}
        out[head.group(1)] = (cells, frees)
    return out


def main():
    vorarac, files = sys.argv[1], sys.argv[2:]
    failures = 0
    checked = 0
    for path in files:
        want, got = oracle(path), compiled(vorarac, path)
        for name, (cells, frees) in want.items():
            checked += 1
            if got.get(name) != (cells, frees):
                failures += 1
                print(f"{path}: {name}: expected cells {sorted(cells)} frees {sorted(frees)}, got {got.get(name)}")
    print(f"checked {checked} functions, {failures} differ")
    return 1 if failures or checked == 0 else 0


sys.exit(main())

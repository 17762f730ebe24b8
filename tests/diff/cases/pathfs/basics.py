# Concrete paths in a temporary folder: tests, stat sizes, mkdir, unlink, bytes, rename and
# listing. Names and results are printed, never path texts (whose separator is the flavour's).
import os
from pathlib import Path

base = Path("/tmp") / ("tolva-diff-pathfs-" + str(os.getpid()))
base.mkdir()
try:
    print(base.exists(), base.is_dir(), base.is_file(), base.stat().st_size >= 0)
    f = base / "a.bin"
    print(f.exists(), f.write_bytes(b"hello\r\n"), f.exists(), f.is_file(), f.is_dir())
    print(f.read_bytes(), f.stat().st_size, f.name, f.suffix, f.stem)
    print(f.write_bytes(bytearray(b"xy")), f.read_bytes())
    sub = base / "d" / "e"
    try:
        sub.mkdir()
    except FileNotFoundError as e:
        print("FileNotFoundError")
    print(sub.mkdir(parents=True), sub.is_dir(), sub.mkdir(exist_ok=True))
    for call in [lambda: sub.mkdir(), lambda: f.mkdir(exist_ok=True)]:
        try:
            call()
        except FileExistsError:
            print("FileExistsError")
    g = f.rename(base / "b.bin")
    print(g.name, g.read_bytes(), f.exists(), (base / "b.bin").exists())
    (base / "c.bin").write_bytes(b"old")
    h = g.replace(base / "c.bin")
    print(h.name, h.read_bytes(), g.exists())
    print(sorted(p.name for p in base.iterdir()), list((base / "d" / "e").iterdir()))
    print(sorted(p.name for p in base.glob("*.bin")), sorted(p.name for p in base.rglob("*")))
    print(h.unlink(), h.exists(), h.unlink(missing_ok=True))
    try:
        h.unlink()
    except FileNotFoundError:
        print("FileNotFoundError")
    try:
        h.read_bytes()
    except FileNotFoundError:
        print("FileNotFoundError")
    print(sub.rmdir(), sub.exists(), (base / "d").rmdir())
    try:
        (base / "d").rmdir()
    except FileNotFoundError:
        print("FileNotFoundError")
    try:
        f.write_bytes("x")
    except TypeError as e:
        print(e)
finally:
    for p in sorted(base.rglob("*"), key=lambda q: -len(q.parts)):
        p.rmdir() if p.is_dir() else p.unlink()
    base.rmdir()
print(base.exists())

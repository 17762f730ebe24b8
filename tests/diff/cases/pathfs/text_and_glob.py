# Where VoraRa's concrete paths deliberately differ: write_text stores CR LF, read_text keeps a
# byte-order mark unless the encoding is exactly 'utf-8-sig', only UTF-8 is accepted, and glob
# matches hidden names and, on the Windows flavour, ignores case.
import os
from pathlib import Path

base = Path("/tmp") / ("tolva-diff-pathtext-" + str(os.getpid()))
base.mkdir()
try:
    f = base / "t.txt"
    print(f.write_text("a\nb"), f.read_bytes())
    f.write_bytes(b"\xef\xbb\xbfx")
    print(len(f.read_text()), len(f.read_text(encoding="UTF-8-SIG")), len(f.read_text(encoding="utf-8-sig")))
    try:
        f.read_text(encoding="latin-1")
    except LookupError as e:
        print("LookupError")
    (base / ".hidden.txt").write_bytes(b"")
    (base / "UP.TXT").write_bytes(b"")
    print(sorted(p.name for p in base.glob("*.txt")))
finally:
    for p in base.iterdir():
        p.unlink()
    base.rmdir()

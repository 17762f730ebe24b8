# Text and binary files in a temporary folder: LF texts, reads by size and line, the BOM,
# append and exclusive create, and iteration.
import os

T = "/tmp/tolva-diff-files-" + str(os.getpid())
os.makedirs(T, exist_ok=True)

with open(T + "/a.txt", "w") as f:
    print(f.write("one\ntwo\n"), f.write("三\n"), f.closed)
print(f.closed)

f = open(T + "/a.txt")
print(repr(f.read(2)), repr(f.readline()), repr(f.readline()), repr(f.read(1)), repr(f.read()))
f.close()
print(open(T + "/a.txt").readlines())
print([line for line in open(T + "/a.txt")])

with open(T + "/a.txt", "a") as f:
    f.writelines(["x", "y\n"])
print(repr(open(T + "/a.txt", encoding="utf-8").read()))

with open(T + "/bom.txt", "wb") as f:
    print(f.write(b"\xef\xbb\xbfhi\n"))
print(repr(open(T + "/bom.txt", encoding="utf-8-sig").read()), repr(open(T + "/bom.txt", encoding="UTF_8_sig").read()))
print(open(T + "/bom.txt", "rb").read())

with open(T + "/b.bin", "wb") as f:
    f.write(bytearray(b"\x00\x01\n\x02"))
f = open(T + "/b.bin", "rb")
print(f.read(1), f.readline(), f.readlines())

try:
    open(T + "/a.txt", "x")
except FileExistsError as e:
    print("FileExistsError", str(e).replace(T, "T"))
with open(T + "/new.txt", "x") as f:
    f.write("n")
print(open(T + "/new.txt").read())

for name in sorted(os.listdir(T)):
    os.remove(T + "/" + name)
os.rmdir(T)
print(os.path.exists(T))

# csv, configparser, pprint, logging and codecs with real files in a temporary folder.
import codecs
import configparser
import csv
import logging
import os
import pprint

T = "/tmp/tolva-diff-lib2-" + str(os.getpid())
os.makedirs(T, exist_ok=True)
with open(T + "/t.csv", "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(["id", "note"])
    w.writerows([[1, "a,b"], [2, 'say "x"'], [3, "two\nlines"]])
with open(T + "/t.csv", newline="") as f:
    print(list(csv.reader(f)))
with open(T + "/t.csv", newline="") as f:
    print([row["note"] for row in csv.DictReader(f)])
with open(T + "/t.ini", "w") as f:
    f.write("[panel]\ntitle = Pump 3\nlimit = 42\n")
cp = configparser.ConfigParser()
print(cp.read([T + "/t.ini", T + "/missing.ini"]) == [T + "/t.ini"], cp.getint("panel", "limit"))
cp.set("panel", "limit", "43")
with open(T + "/t.ini", "w") as f:
    cp.write(f)
with open(T + "/t.ini") as f:
    print(repr(f.read()))
with open(T + "/pp.txt", "w") as f:
    pprint.pprint({"values": list(range(12)), "name": "x" * 70}, stream=f)
with open(T + "/pp.txt") as f:
    print(f.read(), end="")
h = logging.FileHandler(T + "/app.log", mode="w")
h.setFormatter(logging.Formatter("%(levelname)s:%(name)s:%(message)s"))
lg = logging.getLogger("files")
lg.addHandler(h)
lg.warning("first")
lg.error("second %d", 2)
h.close()
with open(T + "/app.log") as f:
    print(repr(f.read()))
with codecs.open(T + "/u16.txt", "w", encoding="utf-16-le") as f:
    f.write("héllo\n")
with open(T + "/u16.txt", "rb") as f:
    print(f.read())
with codecs.open(T + "/u16.txt", encoding="utf-16-le") as f:
    print(repr(f.read()))
for name in ("t.csv", "t.ini", "pp.txt", "app.log", "u16.txt"):
    os.remove(T + "/" + name)
os.rmdir(T)

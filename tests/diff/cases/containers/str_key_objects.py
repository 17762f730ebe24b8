# Text keys found by the very object stored and by equal texts made anew: every length of key
# (short names compared word by word, long texts byte by byte), near misses at the first, the
# middle and the last byte, str subclasses with their own __eq__ and __hash__, keys of other
# kinds in the same table, removed entries, and tables that grow between lookups.

def fresh(text):
    # An equal text that is a distinct object.
    return "".join(list(text))

lengths = [0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 24, 33, 70]
keys = ["".join(chr(97 + (i * 7 + n) % 26) for i in range(n)) for n in lengths]
d = {k: len(k) for k in keys}
s = set(keys)
for k in keys:
    f = fresh(k)
    misses = []
    for at in sorted({0, len(k) // 2, len(k) - 1}):
        if k:
            misses.append(k[:at] + ("Z" if k[at] != "Z" else "Y") + k[at + 1:])
    misses.append(k + "q")
    if k:
        misses.append(k[:-1])
    print(len(k), d[k], d[f], k in d, f in d, f in s, [m in d for m in misses],
          [m in s for m in misses], [d.get(m, -1) for m in misses])

# Chinese and mixed texts: equal bytes of other lengths never match.
zh = ["温度", "温度1", "压力", "压力表", "配方_甲乙", "流量计_" + "丙" * 5, "é", "e"]
dz = {k: i for i, k in enumerate(zh)}
print([dz.get(fresh(k)) for k in zh], "温" in dz, "温度2" in dz, fresh("é") in dz)

# The stored object, an equal distinct object, and stores through both.
base = "A" + "1"
same = base
other = fresh(base)
t = {base: 0}
t[same] += 1
t[other] += 10
print(t, len(t), t[base] is t[other], list(t)[0] is base)
ks = {"A1": 1}
ks[other] = 2
print(ks, len(ks))


# str subclasses: one with its own __eq__ and __hash__, one that only keeps str's.
class Loose(str):
    def __eq__(self, other):
        return str(self).lower() == str(other).lower()

    def __hash__(self):
        return hash(str(self).lower())


class Plain(str):
    pass


m = {"ab": 1, "cd": 2}
print(m.get(Plain("ab")), Plain("cd") in m)
m[Loose("ef")] = 3
print(Loose("EF") in m, "ef" in m, m.get(Loose("eF")), len(m))
m[Plain("ab")] = 10
print(m["ab"], len(m), type(list(m)[0]).__name__)
sub_set = {Loose("Key"), "plain"}
print(Loose("KEY") in sub_set, "plain" in sub_set, Plain("plain") in sub_set)

# Keys of every kind in one table, looked up by equal values made anew.
mixed = {1: "int", "1": "str", b"1": "bytes", ("1",): "tuple", None: "none", 2.5: "float"}
for probe in [1, 1.0, True, "1", fresh("1"), b"1", bytes([49]), ("1",), (fresh("1"),), None,
              2.5, "2.5", 2, (1,), "None"]:
    print(repr(probe), mixed.get(probe, "-"), probe in mixed)

# Removed entries: lookups after deletions, pops and re-insertions of equal and same objects.
names = [c + str(n) for c in "ABCDEFGHI" for n in range(1, 10)]
g = {n: i for i, n in enumerate(names)}
for n in names[::3]:
    del g[fresh(n)]
print(len(g), [g.get(n, -1) for n in names[:12]], all((n in g) == (i % 3 != 0) for i, n in enumerate(names)))
for n in names[::6]:
    g[n] = -1
print(len(g), list(g)[-3:], [g.get(fresh(n)) for n in names[:7]])
g2 = dict(g)
for n in list(g2):
    if g2[n] % 2 == 0:
        g2.pop(n)
print(len(g2), sorted(g2.items())[:5], "A1" in g2, fresh("A4") in g2)

# Tables growing between lookups: every key stays findable by its object and an equal one.
grow = {}
ok = True
for i, n in enumerate(names * 2):
    key = n + str(i // len(names))
    grow[key] = i
    if grow.get(fresh(key)) != i or key not in grow:
        ok = False
    if fresh(names[i // 2] + "0") not in grow:
        ok = False
print(ok, len(grow))

# Sets of such keys combined: the same objects, equal distinct objects, and numbers that are
# equal across kinds.
peers = set(names[:20])
again = {fresh(n) for n in names[10:30]}
print(sorted(peers - again)[:5], len(peers & again), len(peers | again), len(peers ^ again))
print((peers - {names[0]}) == set(names[1:20]), len(peers - set(names)), peers.isdisjoint(again),
      set(names[:5]).issubset(peers), {fresh(n) for n in names[:5]}.issubset(peers),
      peers.issuperset(again))
nums = {1, 2.0, "1", "2"}
both = nums & {1.0, 2, fresh("1"), "3"}
print(len(both), sorted(x for x in both if isinstance(x, str)), sorted(map(str, nums - {True, "2"})))
p = {"x": 1, "y": 2}
q = {fresh("y"): 20, "z": 30}
print({**p, **q}, {**q, **p}, dict(p, **q))

# Texts inside texts: a one-byte needle in texts of every length, at either end or nowhere.
for n in [0, 1, 2, 9, 15, 16, 17, 31, 40]:
    hay = "".join(str((i * 3) % 7) for i in range(n))
    print(n, ["7" in hay, "0" in hay, "6" in hay, hay[-1:] in hay, "" in hay, "x" not in hay,
              (hay[-1:] + "9") in hay if hay else None])
print("5" in "123456789", "0" in "123456789", "度" in "温度计", "温计" in "温度计", "a" in "温度a",
      "\x00" in "a\x00b", "\x00" in "ab", "b" in "a" * 40 + "b", "b" in "a" * 40)

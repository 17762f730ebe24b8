# for loops straight over texts, dicts and sets: the items, the order, the end, a size
# change under the loop, and the same iterators stepped by next() and by consumers.

# Texts: ASCII, mixed with multi-byte characters, empty, and a str subclass.
for t in ["abc", "a\u00e9b\u4e2dc\U0001f600", "", "\u00e9", "x" * 20]:
    out = []
    for ch in t:
        out.append(ch)
    print(repr(t), out, len(out))


class S(str):
    pass


print([c for c in S("hi\u00e9")], list(iter("q\u00e9z")))
it = iter("ab\u00e9")
print(next(it), next(it), next(it), next(it, "end"))

# One-character items are plain strs equal to indexing's.
seen = [c for c in "hello"]
print(seen == [("hello")[i] for i in range(5)], type(seen[0]).__name__)

# Dicts: keys in insertion order, after deletions and re-insertion.
d = {k: i for i, k in enumerate("pqrstu")}
del d["q"]
del d["t"]
d["q"] = 9
print([k for k in d], sum(1 for _ in d))
for k in d:
    if k == "s":
        break
print(k)

# Sets: every element once (the order of small ints is the same in both).
s = {3, 1, 2, 10, 7}
print(sorted(x for x in s), len([x for x in s]))
s.discard(2)
total = 0
for x in s:
    total += x
print(total)

# A size change under the loop raises; a change of value only does not.
for name, make, grow in [
    ("dict", lambda: {1: 1, 2: 2}, lambda c, i: c.__setitem__(i + 10, 0)),
    ("set", lambda: {1, 2}, lambda c, i: c.add(i + 10)),
    ("dict-del", lambda: {1: 1, 2: 2, 3: 3}, lambda c, i: c.pop(i)),
    ("set-del", lambda: {1, 2, 3}, lambda c, i: c.discard(i)),
]:
    c = make()
    try:
        for i in c:
            grow(c, i)
        print(name, "no error", sorted(c))
    except RuntimeError as e:
        print(name, type(e).__name__, e)

d = {"a": 1, "b": 2}
for k in d:
    d[k] = d[k] * 10
print(d)

# The loop variable survives the loop; an exhausted iterator stays exhausted.
it = iter({"x": 1})
print(list(it), list(it))
it = iter({5, 6})
print(sorted(it), list(it))
it = iter("zz")
for c in it:
    pass
print(c, list(it))

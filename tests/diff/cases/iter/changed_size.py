# A dict or set whose size changes while a for loop walks it ends the loop with RuntimeError
# (growth would otherwise go on for ever); a store to a key it has, and walks of a snapshot,
# are fine, and a deque walked while it grows keeps its own rules.
def grow_dict(d):
    seen = []
    try:
        for k in d:
            seen.append(k)
            d[k + 1] = 1
    except RuntimeError as e:
        print("dict:", e, seen, len(d))


grow_dict({1: 1})
grow_dict({1: 1, 5: 2, 9: 3})

s = {1}
try:
    for k in s:
        s.add(k + 1)
except RuntimeError as e:
    print("set:", e, sorted(s))

# Removing keys, from the first step and after the last item was given.
d = {"a": 1, "b": 2, "c": 3}
try:
    for k in d:
        del d[k]
except RuntimeError as e:
    print("del:", e, d)
d = {"a": 1, "b": 2}
try:
    for k in d:
        if k == "b":
            d.pop("a")
except RuntimeError as e:
    print("pop last:", e, d)
s = {3, 4}
try:
    for x in s:
        s.discard(x)
except RuntimeError as e:
    print("discard:", e, len(s))

# Same size: values replaced, keys kept; walks over copies and lists of keys may change it.
d = {1: "a", 2: "b"}
for k in d:
    d[k] = d[k] * 2
print(d)
for k in list(d):
    d[k + 10] = k
print(sorted(d))
for k in d.copy():
    del d[k]
print(d)

# Comprehensions, next() and a collecting builtin on an iterator made before the change.
d = {1: 1}
try:
    print([d.setdefault(k + 1, 0) for k in d])
except RuntimeError as e:
    print("comprehension:", e)
d = {1: 1, 2: 2}
it = iter(d)
print(next(it))
d[3] = 3
for attempt in (lambda: next(it), lambda: list(it)):
    try:
        print(attempt())
    except RuntimeError as e:
        print("stale iterator:", e)
s = {1, 2}
it = iter(s)
s.clear()
try:
    next(it)
except RuntimeError as e:
    print("cleared set:", e)

# An exception handler around the loop sees a usable dict afterwards.
d = {0: 0}
try:
    for k in d:
        d[k + 1] = k
except RuntimeError:
    pass
print(d, len(d))

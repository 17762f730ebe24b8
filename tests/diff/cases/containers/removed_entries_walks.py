# Sets and dicts walked after removals left gaps among their entries: a for loop, list(),
# sorted(), two iterators interleaved over one set, walks interleaved with lookups, growth
# after the gaps, and the walk of a dict's keys, values and items. Every walk of a set sees
# each remaining element once (compared sorted: a set's order is its own); a dict's walk
# keeps insertion order.
import random

rng = random.Random(7)


def walks(s):
    a = [x for x in s]
    b = list(s)
    assert sorted(a, key=repr) == sorted(b, key=repr) and len(a) == len(s), (a, b)
    return sorted(a, key=repr)


s = set(range(64))
for x in range(0, 64, 3):
    s.remove(x)
print(walks(s) == sorted(s, key=repr), len(s), sum(s))

# Two iterators over one set, stepped in turn and at different speeds, each seeing all.
i1, i2 = iter(s), iter(s)
got1, got2 = [], []
for _ in range(21):
    got1 += [next(i1), next(i1)]
    got2.append(next(i2))
got2 += list(i2)
print(sorted(got1) == sorted(s), sorted(got2) == sorted(s), list(i1))

# Lookups between the steps of a walk move no step.
seen = []
for x in s:
    seen.append((x, x + 1 in s, x - 1 in s, (x * 7) % 64 in s))
print(len(seen), sorted(seen)[:4], sorted(seen)[-1])

# Removing and adding again while walking a copy; then walking the set itself.
t = set(s)
for x in list(t):
    if x % 4 == 1:
        t.discard(x)
        t.add(x + 1000)
print(walks(t)[:8], walks(t)[-4:], len(t))

# Random churn, as a search that takes rows out and puts them back: each walk agrees with
# a list kept beside the set.
u = set()
order = []
for step in range(3000):
    k = (rng.randrange(40), "r%d" % rng.randrange(5))
    if k in u and rng.random() < 0.6:
        u.remove(k)
        order.remove(k)
    elif k not in u:
        u.add(k)
        order.append(k)
    if step % 100 == 0:
        assert walks(u) == sorted(order, key=repr), step
print(walks(u) == sorted(order, key=repr), len(u), sorted(u)[:3])

# A walk stopped halfway and taken up again after lookups; a walk after a removal.
it = iter(u)
half = [next(it) for _ in range(len(u) // 2)]
probe = [k in u for k in order[::3]]
rest = list(it)
print(sorted(half + rest) == sorted(order), len(half + rest), sum(probe))
u.discard(order[0])
print(sorted(u) == sorted(order[1:]))

# Dicts: keys, values and items after deletions, then new keys after the gaps.
d = {i: i * i for i in range(50)}
for i in range(0, 50, 2):
    del d[i]
for i in range(5, 50, 10):
    d.pop(i)
d[100] = "x"
d["k"] = None
print(list(d)[:6], list(d.values())[-3:], list(d.items())[-3:], len(d))
print([k for k in d if isinstance(k, int) and k % 3 == 0])
ks = iter(d)
print(next(ks), next(ks), d.get(next(ks)), next(ks), 7 in d, next(ks))
churn = {}
for step in range(2000):
    k = rng.randrange(60)
    if k in churn:
        del churn[k]
    else:
        churn[k] = step
print(list(churn.items())[:5], len(churn), sum(churn.values()))

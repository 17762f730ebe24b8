# Results of the combinatoric iterators stay what they were, whether the loop unpacks and
# drops them, keeps some, or uses them as keys.
from itertools import combinations, combinations_with_replacement, permutations, product

kept = []
for a, b in permutations("abc", 2):
    kept.append((a, b))
print(kept)

held = []
it = permutations(range(3), 2)
for a, b in it:
    if a == 1:
        held.append(next(it))
print(held)

firsts = []
for p in combinations(range(5), 3):
    if p[0] == 1:
        firsts.append(p)
print(firsts)

seen = {}
for x, y in product((1, 2), "ab"):
    seen[(x, y)] = len(seen)
for p in product((1, 2), "ab"):
    seen[p] = seen.get(p, 0) + 10
print(seen)

s = set()
for p in combinations_with_replacement("xy", 2):
    s.add(p)
for a, b in combinations_with_replacement("xy", 2):
    s.add((b, a))
print(sorted(s))

it = permutations(range(4))
a = next(it)
for x, y, z, w in it:
    pass
print(a, list(it), next(it, "done"))

last = None
for p in permutations(range(4), 2):
    last = p
print(last, hash(last) == hash((3, 2)), last == (3, 2))

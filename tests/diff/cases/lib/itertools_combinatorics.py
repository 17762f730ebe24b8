# The combinatoric iterators: their orders, the edge lengths (r = 0, r > n, empty pools,
# repeat = 0), bad arguments, and iterators that are consumed, resumed and consumed again.
from itertools import combinations, combinations_with_replacement, permutations, product

cases = [
    ("perm 3", lambda: permutations(range(3))),
    ("perm str 2", lambda: permutations("abcd", 2)),
    ("perm r=0", lambda: permutations([1, 2], 0)),
    ("perm empty r=0", lambda: permutations([], 0)),
    ("perm empty", lambda: permutations([])),
    ("perm r>n", lambda: permutations([1, 2], 3)),
    ("perm r=True", lambda: permutations(range(4), True)),
    ("comb 5,3", lambda: combinations(range(5), 3)),
    ("comb r=0", lambda: combinations("abc", 0)),
    ("comb empty", lambda: combinations([], 0)),
    ("comb r>n", lambda: combinations("ab", 3)),
    ("comb r=n", lambda: combinations("abc", 3)),
    ("cwr 3,2", lambda: combinations_with_replacement("abc", 2)),
    ("cwr r=0", lambda: combinations_with_replacement("abc", 0)),
    ("cwr empty r=0", lambda: combinations_with_replacement([], 0)),
    ("cwr empty r=2", lambda: combinations_with_replacement([], 2)),
    ("cwr r>n", lambda: combinations_with_replacement([7], 3)),
    ("prod 2", lambda: product("ab", range(2))),
    ("prod none", lambda: product()),
    ("prod repeat=0", lambda: product("ab", repeat=0)),
    ("prod repeat=2", lambda: product([1, 2], repeat=2)),
    ("prod empty pool", lambda: product("ab", [], "c")),
    ("prod gen pools", lambda: product((x for x in "xy"), iter([1, 2, 3]))),
    ("perm of dict", lambda: permutations({"k": 1, "j": 2})),
    ("perm not iterable", lambda: permutations(5)),
    ("perm r<0", lambda: permutations([1], -1)),
    ("comb r float", lambda: combinations([1], 1.5)),
    ("comb not iterable", lambda: combinations(None, 1)),
    ("cwr r<0", lambda: combinations_with_replacement("ab", -2)),
    ("prod repeat<0", lambda: product([1], repeat=-1)),
    ("prod not iterable", lambda: product([1], 3)),
]
for name, make in cases:
    try:
        print(name, list(make()))
    except Exception as e:
        print(name, type(e).__name__, e)

# Consumed twice: the second pass finds nothing; next after the end raises StopIteration.
for make in (lambda: permutations("abc"), lambda: combinations(range(4), 2),
             lambda: combinations_with_replacement("ab", 2), lambda: product("ab", "cd")):
    it = make()
    print(next(it), next(it), list(it), list(it), iter(it) is it, next(it, "end"))
    try:
        next(it)
    except StopIteration:
        print("StopIteration")

# Results are new tuples whose items are the pool's own objects; the pool is read once.
pool = [[1], [2], [3]]
first = next(permutations(pool, 2))
print(first, first[0] is pool[0], type(first).__name__)
src = [1, 2, 3]
it = combinations(src, 2)
src.append(4)
print(list(it))

# Counts over larger inputs and the consumers that take them whole.
print(len(list(permutations(range(8)))), sum(1 for _ in combinations(range(20), 4)))
print(sum(len(p) for p in product(range(5), repeat=4)), max(permutations(range(5))))
print(sorted(combinations_with_replacement("cba", 2))[:3], tuple(combinations(range(4), 4)))
print(len(list(combinations(range(30), 28))), list(permutations(range(20), 1))[-1])
seen = set(permutations([1, 1, 2]))
print(sorted(seen), {k: i for i, k in enumerate(product("ab", repeat=2))})
for a, b in combinations("wxyz", 2):
    print(a + b, end=" ")
print()

# The deque offers its fifteen methods and no others: no concatenation or repetition, no
# ordering, no insert or del by index, no in-place extension through +=, no slices.
from collections import deque


def attempt(label, f):
    try:
        print(label, "->", f())
    except Exception as e:
        print(label, "->", type(e).__name__)


a = deque([1, 2])
b = deque([1, 3])
attempt("a + b", lambda: a + b)
attempt("a * 2", lambda: a * 2)
attempt("a < b", lambda: a < b)
attempt("a.insert(0, 9)", lambda: a.insert(0, 9))
attempt("a[0:1]", lambda: a[0:1])


def extend_in_place():
    d = deque([1])
    d += [2]
    return d


def delete_first():
    d = deque([1, 2])
    del d[0]
    return d


attempt("d += [2]", extend_in_place)
attempt("del d[0]", delete_first)
print(a, b)

# The truth of Match and Pattern objects and of other library objects beside them, in every
# place a truth is taken: if, while, not, and/or, bool(), any/all, a filter and a sort key.
import re
from collections import deque, OrderedDict
import io

p = re.compile(r"(\d+)")
m = p.search("ab12")
none = p.search("ab")
objs = [p, m, none, re.compile(""), re.match("", ""), deque(), deque([0]), io.StringIO(""), OrderedDict(), iter([])]
names = ["pattern", "match", "none", "empty pattern", "empty match", "deque", "deque 1", "StringIO", "OrderedDict", "iterator"]
for name, o in zip(names, objs):
    print(name, bool(o), not o, (o and 1) == 1, o or "alt" if not o else "self")
    if o:
        print("  if")
    n = 0
    while o and n < 2:
        n += 1
    print("  while", n)
print(any([none, m]), all([m, p]), all([m, none]), list(filter(None, [m, none, p])) == [m, p])
print(sorted([m, none, p], key=bool)[0] is none, [bool(re.match(r"\d", s)) for s in ("1", "a", "")])
print([x for x in (re.search(r"b", s) for s in ("abc", "xyz", "b")) if x][1].span())

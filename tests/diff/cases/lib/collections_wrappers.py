# UserDict, UserList and UserString: the wrapped data, overridden hooks (__missing__,
# __setitem__) seen by the inherited methods, and their operators.
from collections import UserDict, UserList, UserString, OrderedDict, Counter, defaultdict


class Lower(UserDict):
    def __setitem__(self, key, value):
        super().__setitem__(key.lower(), value)

    def __missing__(self, key):
        return "?" + key


d = Lower({"A": 1}, B=2)
d.update(C=3)
print(d, d["a"], d["zz"], len(d), "b" in d, sorted(d.keys()), d.get("q", 0), d.pop("c"), d.data)
print(d | {"x": 9}, d.copy() == d, type(d.copy()).__name__, Lower.fromkeys("pq", 0))
u = UserList([3, 1, 2])
u.append(5)
u.sort()
u.insert(0, 0)
print(u, u[1:3], type(u[1:3]).__name__, u + [9], [8] + u, u * 2, len(u), u.count(1), u.index(2),
      u == [0, 1, 2, 3, 5], u < [0, 2], 5 in u, u.pop(), list(reversed(u)))
u.extend(UserList([7]))
u += (8,)
del u[0]
print(u, u.data, u.copy())
s = UserString("Hello")
print(s + " there", "say " + s, s * 2, s.upper(), s.lower(), s[1:3], len(s), "ell" in s, s == "Hello",
      s.replace("l", "L"), s.split("l"), s.startswith("He"), s.find("o"), s.center(9, "*"),
      str(s), repr(s), s < "World", s.zfill(7), "%s!" % s.data, hash(s) == hash("Hello"))
nested = defaultdict(lambda: defaultdict(int))
nested["a"]["x"] += 1
nested["a"]["y"] += 2
nested["b"]["x"] += 3
print({k: dict(v) for k, v in nested.items()})
od = OrderedDict()
od["z"] = 1
od["a"] = 2
od["z"] = 3
print(od, od == OrderedDict([("z", 3), ("a", 2)]), od != OrderedDict([("a", 2), ("z", 3)]),
      od | {"n": 0}, {"q": 1} | od)
c = Counter(a=2, b=3)
c += Counter(a=-5, c=1)
print(c, Counter("aab") <= Counter("aabb"), Counter("ab") < Counter("ab"), Counter(a=1) >= Counter(),
      sorted(Counter("hello").elements()), Counter({"x": 2}).most_common(0))

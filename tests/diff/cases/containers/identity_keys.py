# Dicts keyed by classes, builtins, functions and None, as registries and signal tables keep
# them: stores, reads, misses, deletes and order, in plain dicts and in a dict subclass.


class Alarm(Exception):
    pass


class Warn(Alarm):
    pass


def handler():
    return "h"


class Flags(dict):
    def __repr__(self):
        return "Flags(" + ", ".join(k.__name__ + "=" + str(v) for k, v in self.items()) + ")"


keys = [Alarm, Warn, int, str, len, handler, None, ValueError, 0, "x"]
plain = {}
flags = Flags()
for i, k in enumerate(keys):
    plain[k] = i
    if isinstance(k, type):
        flags[k] = False
for k in keys:
    plain[k] = plain[k] * 10
for k in (Alarm, Warn, int, str, ValueError):
    flags[k] = not flags[k]
    print(flags[k], plain[k], k in flags, plain.get(k))
print(list(plain.values()), len(plain), flags)
for missing in (float, print, lambda: 0, Exception):
    for table in (plain, flags):
        try:
            print(table[missing])
        except KeyError:
            print("KeyError")
del plain[Warn]
del flags[int]
plain[Warn] = "back"
print([k is None or isinstance(k, (type, int, str)) for k in plain], plain[Warn], plain[None],
      plain[handler], sorted(k.__name__ for k in flags))
# The same key through type(): a table of handlers by exact type.
by_type = {int: "integer", str: "text", list: "list", type(None): "none"}
print([by_type.get(type(v), "other") for v in (1, "s", [], None, 2.5, True)])
counts = {}
for v in (1, "a", 2, "b", 3.0, None, [1]):
    counts[type(v)] = counts.get(type(v), 0) + 1
print([(t is type(None) or t.__name__, n) for t, n in counts.items()])

# Methods read from builtin values know their receiver and their names, as introspecting
# code (decorators, registries, loggers) expects.
a = [3]
d = {"k": 1}
t = "温度ab"
for m, owner in [(a.append, a), (t.upper, t), (d.get, d), (a.__len__, a), ({1}.add, None)]:
    if owner is not None:
        print(m.__self__ is owner, end=" ")
    print(m.__name__, m.__qualname__)

# The receiver read back is the very object: calling through it changes the list.
push = a.append
push.__self__.append(4)
print(a, push.__self__ == [3, 4])

# Method descriptors of the classes keep their names.
for m in [list.append, str.upper, dict.get]:
    print(m.__name__, m.__qualname__)

# A wrapper of a special method names its receiver too.
w = "温度".__len__
print(w.__self__, w.__name__, w.__qualname__, w())

try:
    a.append.__nothing__
except AttributeError as e:
    print(type(e).__name__, e)

# Builtin functions and types: their qualified name is their name.
import math
for f in [len, sorted, int, str, dict, math.sqrt, isinstance, ValueError, object]:
    print(f.__name__, f.__qualname__)

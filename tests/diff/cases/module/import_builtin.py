# __import__ gives the named module itself; globals, locals, fromlist and level change nothing.
# A name that is not a str is refused with the dialect's own text.
import math

m = __import__("math", None, None, ["sqrt"], 0)
print(m is math, m.sqrt(16), __import__("math", globals(), {}) is math)
for bad in ((5,), (None, None, None, ["x"]), ()):
    try:
        __import__(*bad)
    except TypeError as e:
        print("TypeError:", e)

# An exception's text is made of its arguments' texts, also when they come from script methods.
class S:
    def __str__(self): return "s-str"
    def __repr__(self): return "s-repr"

class R:
    def __repr__(self): return "r-repr"

class Loud(Exception):
    def __str__(self): return "loud"

class MyKey(KeyError):
    pass

cases = [
    ValueError(S()),
    ValueError(R()),
    ValueError(S(), 2),
    ValueError([S(), (R(),)]),
    KeyError(S()),
    MyKey(R()),
    RuntimeError(ValueError(S())),
    Loud(S()),
    TypeError(),
    ValueError("plain", 1),
]
for e in cases:
    print(str(e), "|", repr(e), "|", f"{e}", "|", "%s" % e, "|", [e])
    print(e)

def text_fails():
    class Bad:
        def __str__(self): raise ZeroDivisionError("inside")
    try:
        str(ValueError(Bad()))
    except ZeroDivisionError as z:
        print("raised", z)
text_fails()

try:
    raise IndexError(S())
except IndexError as e:
    print("caught", e, e.args)

items = [S()]
looped = ValueError(items)
items.append(looped)
print(str(looped), "|", repr(looped))

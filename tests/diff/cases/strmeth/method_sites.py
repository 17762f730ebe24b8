# Method calls on str values from one call site each, as a loop or a helper makes them: the
# answers, the errors of wrong argument counts and types, and sites that see other receivers.


def show(label, f):
    try:
        print(label, repr(f()))
    except Exception as e:
        print(label, type(e).__name__)


texts = ["12.50", "", "  Mixed Case  ", "Straße 中文", "a,b,,c", "Tab\tbed", "x" * 40, "١٢٣", "Ab_9"]
for s in texts:
    print(repr(s))
    show(" partition", lambda: s.partition("."))
    show(" rpartition", lambda: s.rpartition(","))
    show(" isdigit", lambda: s.isdigit())
    show(" isdecimal", lambda: s.isdecimal())
    show(" isascii", lambda: s.isascii())
    show(" isalpha", lambda: s.isalpha())
    show(" isalnum", lambda: s.isalnum())
    show(" isspace", lambda: s.isspace())
    show(" isupper", lambda: s.isupper())
    show(" islower", lambda: s.islower())
    show(" istitle", lambda: s.istitle())
    show(" isidentifier", lambda: s.isidentifier())
    show(" isprintable", lambda: s.isprintable())
    show(" strip", lambda: s.strip())
    show(" lstrip", lambda: s.lstrip(" 1"))
    show(" rstrip", lambda: s.rstrip("0 "))
    show(" upper", lambda: s.upper())
    show(" lower", lambda: s.lower())
    show(" title", lambda: s.title())
    show(" swapcase", lambda: s.swapcase())
    show(" capitalize", lambda: s.capitalize())
    show(" casefold", lambda: s.casefold())
    show(" find", lambda: s.find("b"))
    show(" rfind", lambda: s.rfind("x", 2))
    show(" index", lambda: s.index("5"))
    show(" rindex", lambda: s.rindex("文"))
    show(" count", lambda: s.count(","))
    show(" startswith", lambda: s.startswith(("1", "中", "  ")))
    show(" endswith", lambda: s.endswith("c"))
    show(" zfill", lambda: s.zfill(7))
    show(" center", lambda: s.center(9, "*"))
    show(" ljust", lambda: s.ljust(6))
    show(" rjust", lambda: s.rjust(6, "-"))
    show(" replace", lambda: s.replace(",", ";", 2))
    show(" removeprefix", lambda: s.removeprefix("12"))
    show(" removesuffix", lambda: s.removesuffix("c"))
    show(" expandtabs", lambda: s.expandtabs(4))
    show(" splitlines", lambda: s.splitlines())
    show(" split", lambda: s.split(","))
    show(" rsplit", lambda: s.rsplit(",", 1))
    show(" join", lambda: s.join(["p", "q"]))
    show(" encode", lambda: s.encode())
    show(" format", lambda: s.format())

# Wrong counts and types of arguments.
s = "abc"
show("partition()", lambda: s.partition())
show("partition(1)", lambda: s.partition(1))
show("partition('')", lambda: s.partition(""))
show("zfill()", lambda: s.zfill())
show("replace(1)", lambda: s.replace("a"))
show("find(None)", lambda: s.find(None))
show("startswith(1)", lambda: s.startswith(1))
show("join(3)", lambda: s.join(3))
show("join([1])", lambda: s.join(["a", 1]))
show("strip(1, 2)", lambda: s.strip(" ", "x"))
show("no_such", lambda: s.no_such())
show("upper(kw)", lambda: s.upper(x=1))
show("split(kw)", lambda: "a-b-c".split(sep="-", maxsplit=1))
show("encode(kw)", lambda: "é".encode(encoding="latin-1"))


# One site, many receivers: str, list, tuple, a str subclass and a class of the same method.
class Tag(str):
    def upper(self):
        return "tag:" + str.upper(self)


class Counter:
    def count(self, x):
        return "counted " + repr(x)


for r in ["a1a", ["a", 1, "a"], ("a",), Tag("a1a"), Counter(), "", "中a"]:
    show("count", lambda: r.count("a"))
for r in ["a1a", Tag("a1a"), "x", Tag("")]:
    show("upper", lambda: r.upper())
for r in ["a1a", ["a", 1, "a"], ("b", "a"), Tag("ba"), "b"]:
    show("index", lambda: r.index("a"))


# Iterables that join must walk itself: a generator and a class with __iter__.
class Letters:
    def __iter__(self):
        return iter(["x", "y", "z"])


print("-".join(c for c in "abc"))
print("+".join(Letters()))
print(",".join({"k": 1, "j": 2}))
print("".join(("1", "2")))
words = "one two  three".split()
print([w.capitalize() for w in words], [w.find("e") for w in words])
upper = "bound".upper
print(upper(), str.upper("plain"), getattr("got", "title")())

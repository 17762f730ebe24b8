# Exceptions raised by script code and caught in script code, in the same frame, frames
# below, and through native code calling back (str(), sorted's key, dict lookups, list() of a
# generator, properties, __getattr__): the texts and types the handlers and the callers see.
class AppError(Exception):
    def __init__(self, code, text):
        super().__init__(f"code {code}: {text}")
        self.code = code


class Quiet(Exception):
    def __str__(self):
        return "quiet " + str(len(self.args))


def inner(n):
    try:
        if n == 0:
            raise AppError(7, "bottom")
        return inner(n - 1)
    finally:
        trail.append(n)


trail = []
try:
    inner(4)
except AppError as e:
    print("caught", type(e).__name__, e, e.code, e.args, trail)

for exc in (ValueError("v"), KeyError("k"), KeyError(), Quiet(1, 2), AppError(1, "x"), OSError(2, "gone")):
    try:
        raise exc
    except Exception as e:
        print(type(e).__name__, repr(str(e)), repr(e), e is exc)

try:
    try:
        raise KeyError("first")
    except KeyError as e:
        raise ValueError("second") from e
except ValueError as e:
    print(e, repr(e.__cause__), e.__suppress_context__)

try:
    try:
        int("x1")
    except ValueError:
        raise
except ValueError as e:
    print("reraised", e)


class Bad:
    def __str__(self):
        raise AppError(3, "no text")

    def __eq__(self, other):
        raise Quiet("eq")

    def __hash__(self):
        return 1


for thunk in (lambda: str(Bad()),
              lambda: sorted([3, 1, 2], key=lambda x: 1 / (x - 2)),
              lambda: {Bad(): 1, Bad(): 2},
              lambda: list(x if x < 2 else [][x] for x in range(4)),
              lambda: "%s" % Bad(),
              lambda: max([1, 2], key=lambda x: {}[x])):
    try:
        print(thunk())
    except Exception as e:
        print(type(e).__name__, str(e))


class Lazy:
    @property
    def value(self):
        raise AppError(5, "property")

    def __getattr__(self, name):
        if name == "missing":
            raise AttributeError("no " + name)
        raise LookupError(name)


lz = Lazy()
print(hasattr(lz, "missing"), getattr(lz, "missing", "dflt"))
for name in ("value", "other"):
    try:
        getattr(lz, name)
    except Exception as e:
        print(type(e).__name__, e)


class Res:
    def __enter__(self):
        return self

    def __exit__(self, et, ev, tb):
        print("exit", et.__name__ if et else None, ev)
        return et is ZeroDivisionError


for i in range(3):
    with Res():
        if i == 1:
            1 / 0
        if i == 2:
            try:
                with Res():
                    raise AppError(i, "inner")
            except AppError as e:
                print("outer got", e)

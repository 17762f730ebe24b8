# Parsing with exceptions as control flow: raise from, re-raise through recursion, context managers that swallow errors.
class ParseError(ValueError):
    def __init__(self, line, msg):
        super().__init__(f"line {line}: {msg}")
        self.line = line

def parse(lines):
    out = []
    errors = 0
    for n, line in enumerate(lines, 1):
        try:
            try:
                key, _, value = line.partition("=")
                if not key:
                    raise ParseError(n, "empty key")
                out.append((key.strip(), int(value)))
            except ValueError as e:
                if isinstance(e, ParseError):
                    raise
                raise ParseError(n, "bad number") from e
        except ParseError as e:
            errors += 1
            if e.line % 997 == 0:
                print(e, type(e.__cause__).__name__ if e.__cause__ else None)
        finally:
            pass
    return out, errors

lines = []
for i in range(60000):
    if i % 7 == 0:
        lines.append("=5")
    elif i % 5 == 0:
        lines.append("k%d=x%d" % (i, i))
    else:
        lines.append("k%d = %d" % (i, i * 3))
out, errors = parse(lines)
print(len(out), errors, out[-1])
def deep(n):
    if n == 0:
        raise KeyError("bottom")
    try:
        return deep(n - 1)
    except KeyError:
        raise
caught = 0
for _ in range(2000):
    try:
        deep(20)
    except LookupError as e:
        caught += 1
print(caught, repr(e) if False else "ok")
import contextlib
class Res:
    opened = 0
    def __enter__(self):
        Res.opened += 1
        return self
    def __exit__(self, et, ev, tb):
        Res.opened -= 1
        return et is ZeroDivisionError
for i in range(20000):
    with Res() as r:
        if i % 3 == 0:
            1 / 0
with contextlib.suppress(KeyError):
    {}["x"]
print(Res.opened)

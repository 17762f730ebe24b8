# traceback: exception lines, causes, groups and notes; headers of handled exceptions (frames left out).
import traceback
import io


def fail(n):
    if n == 0:
        raise ValueError("bottom")
    return fail(n - 1)


try:
    fail(2)
except ValueError:
    text = traceback.format_exc()
lines = text.splitlines()
print(lines[0], "|", lines[-1])
print(traceback.format_exception_only(KeyError("k")), traceback.format_exception_only(ValueError()))
e = RuntimeError("plain")
print(traceback.format_exception(e))
print("".join(traceback.format_exception(type(e), e, None)), end="")
try:
    try:
        {}["missing"]
    except KeyError as inner:
        raise ValueError("outer") from inner
except ValueError as outer:
    parts = traceback.format_exception(outer)
    got = "".join(parts).splitlines()
    print([l for l in got if not l.startswith("  ")])
try:
    raise OSError("quiet") from None
except OSError as q:
    print([l for l in traceback.format_exc().splitlines() if not l.startswith("  ")])
buf = io.StringIO()
try:
    raise IndexError("to buffer")
except IndexError:
    traceback.print_exc(file=buf)
print(buf.getvalue().splitlines()[-1])
eg = ExceptionGroup("many", [ValueError("a"), TypeError("b")])
print("".join(traceback.format_exception(eg)), end="")
nested = ExceptionGroup("outer", [ValueError(1), ExceptionGroup("inner", [KeyError(2)])])
print("".join(traceback.format_exception(nested)), end="")
class Noted(Exception):
    pass
err = Noted("noted")
err.__notes__ = ["first note"]
print(traceback.format_exception_only(err))
te = traceback.TracebackException.from_exception(ValueError("te"))
print(list(te.format_exception_only()), str(te))
class Custom(Exception):
    pass
print(traceback.format_exception_only(Custom("c")))

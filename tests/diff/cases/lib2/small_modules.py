# atexit's registry, signal handlers run by raise_signal, weak references (which keep their
# object here), array's typed lists, and locale's C conventions.
import atexit
import signal
import weakref
import array
import locale

calls = []
atexit.register(calls.append, "first")
atexit.register(calls.append, "second")
atexit._run_exitfuncs()
atexit._run_exitfuncs()
print(calls)


def handler(signum, frame):
    calls.append(("handled", signum))


previous = signal.signal(signal.SIGUSR1, handler)
print(previous == signal.SIG_DFL, callable(signal.getsignal(signal.SIGUSR1)))
signal.raise_signal(signal.SIGUSR1)
signal.signal(signal.SIGUSR1, signal.SIG_IGN)
signal.raise_signal(signal.SIGUSR1)
print(calls[-1], signal.getsignal(signal.SIGUSR1) == signal.SIG_IGN)
try:
    signal.raise_signal(signal.SIGINT)
except KeyboardInterrupt:
    print("KeyboardInterrupt")
for bad in [lambda: signal.signal(signal.SIGUSR1, 5), lambda: signal.signal(0, handler),
            lambda: signal.getsignal(1000)]:
    try:
        bad()
    except (TypeError, ValueError) as e:
        print(type(e).__name__, e)
print(int(signal.SIGTERM), signal.strsignal(signal.SIGTERM), signal.NSIG)


class Thing:
    pass


t = Thing()
r = weakref.ref(t)
print(r() is t, r == weakref.ref(t))
d = weakref.WeakValueDictionary()
d["k"] = t
print(d["k"] is t, len(d), "k" in d)
ws = weakref.WeakSet()
ws.add(t)
print(len(ws), t in ws)
fin = weakref.finalize(t, calls.append, "finalized")
print(fin.alive, fin(), fin.alive, fin(), calls[-1])

a = array.array("i", [1, 2, 3])
a.append(4)
a.extend([5, 6])
print(a, len(a), a[1], a[1:3], a.tolist(), a.typecode, a.itemsize)
print(a.tobytes()[:8], array.array("i", a.tobytes()) == a)
b = array.array("d", [1.5, 2])
print(b, b.tobytes()[:8], sum(b))
h = array.array("H", [1, 258])
h.byteswap()
print(h, array.array("b"), array.array("u", "hi"), array.array("B", b"\x01\x02"))
for bad in [lambda: array.array("x"), lambda: array.array("b", [200]),
            lambda: array.array("B", [-1]), lambda: array.array("i", [1.5]),
            lambda: a.append("s"), lambda: array.array("i", b"\x00")]:
    try:
        bad()
    except (TypeError, ValueError, OverflowError) as e:
        print(type(e).__name__, e)

print(locale.setlocale(locale.LC_ALL, "C"), locale.setlocale(locale.LC_NUMERIC))
conv = locale.localeconv()
print(conv["decimal_point"], repr(conv["thousands_sep"]), conv["grouping"])
print(locale.atof("1.5"), locale.atoi("42"), locale.strcoll("a", "b"), locale.strxfrm("x"))
try:
    locale.setlocale(locale.LC_ALL, "xx_NOPE.UTF-8")
except locale.Error as e:
    print("locale.Error", e)

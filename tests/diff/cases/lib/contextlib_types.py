# contextlib: generator context managers (normal exit, exceptions caught and passed on),
# suppress, closing, nullcontext, ExitStack ordering and suppression, redirect_stdout; types:
# SimpleNamespace, MappingProxyType and the run-time type names.
import types
from contextlib import (contextmanager, suppress, closing, nullcontext, ExitStack, redirect_stdout,
                        AbstractContextManager)

log = []


@contextmanager
def step(name, swallow=False):
    log.append("enter " + name)
    try:
        yield name.upper()
    except ValueError as e:
        log.append("caught " + str(e))
        if not swallow:
            raise
    finally:
        log.append("exit " + name)


with step("a") as v:
    log.append("body " + v)
with step("b", swallow=True):
    raise ValueError("boom")
try:
    with step("c"):
        raise ValueError("again")
except ValueError as e:
    log.append("outer " + str(e))
try:
    with step("d"):
        raise KeyError("k")
except KeyError:
    log.append("key passed")
print(log)


@contextmanager
def no_yield():
    if False:
        yield


try:
    with no_yield():
        pass
except RuntimeError as e:
    print("RuntimeError", e)


@contextmanager
def twice():
    yield 1
    yield 2


try:
    with twice():
        pass
except RuntimeError as e:
    print("RuntimeError", e)


@step("deco")
def decorated():
    log.append("inside")
    return 5


log.clear()
print(decorated(), log)

with suppress(KeyError, IndexError):
    {}["x"]
print("after suppress")
try:
    with suppress(KeyError):
        [][1]
except IndexError:
    print("IndexError passed")


class Resource:
    def __init__(self, name):
        self.name = name

    def close(self):
        print("closed", self.name)


with closing(Resource("r1")) as r:
    print("using", r.name)
with nullcontext(42) as x:
    print("null", x)

order = []


class Tracked:
    def __init__(self, name, swallow=False):
        self.name = name
        self.swallow = swallow

    def __enter__(self):
        order.append("in " + self.name)
        return self.name

    def __exit__(self, *exc):
        order.append("out " + self.name + (" " + exc[0].__name__ if exc[0] else ""))
        return self.swallow


with ExitStack() as stack:
    names = [stack.enter_context(Tracked(n)) for n in ("x", "y")]
    stack.callback(order.append, "callback")
    order.append("body " + ",".join(names))
print(order)
order.clear()
with ExitStack() as stack:
    stack.enter_context(Tracked("s", swallow=True))
    stack.enter_context(Tracked("t"))
    raise ValueError("hidden")
print(order)
order.clear()
stack = ExitStack()
stack.enter_context(Tracked("kept"))
moved = stack.pop_all()
stack.close()
order.append("between")
moved.close()
print(order)
try:
    with ExitStack() as stack:
        stack.enter_context(5)
except TypeError as e:
    print("TypeError", e)

class Buffer:
    def __init__(self):
        self.parts = []

    def write(self, text):
        self.parts.append(text)

    def getvalue(self):
        return "".join(self.parts)


buf = Buffer()
with redirect_stdout(buf):
    print("captured", 1)
    print("line two")
print(repr(buf.getvalue()))


class Managed(AbstractContextManager):
    def __exit__(self, *exc):
        return None


with Managed() as mm:
    print(type(mm).__name__)

ns = types.SimpleNamespace(a=1, b="x")
ns.c = [2]
print(ns, ns.a, ns == types.SimpleNamespace(a=1, b="x", c=[2]), types.SimpleNamespace())
proxy = types.MappingProxyType({"k": 1})
print(proxy["k"], "k" in proxy, len(proxy), list(proxy), proxy.get("z", 0), proxy)
try:
    proxy["k"] = 2
except TypeError:
    print("read-only")


def fn():
    pass


def gen():
    yield 1


print(isinstance(fn, types.FunctionType), isinstance(len, types.FunctionType),
      isinstance(len, types.BuiltinFunctionType), isinstance(gen(), types.GeneratorType),
      isinstance(fn, types.GeneratorType), isinstance(types, types.ModuleType),
      isinstance(None, types.NoneType), isinstance(Resource("q").close, types.MethodType),
      isinstance(lambda: 0, types.LambdaType))

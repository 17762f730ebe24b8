# logging to a stream: levels and the logger tree, the three format styles, filters, adapters, exceptions, basicConfig.
import logging
import sys
class Out:
    def __init__(self):
        self.parts = []
    def write(self, s):
        self.parts.append(s)
    def flush(self):
        pass
out = Out()
h = logging.StreamHandler(out)
h.setFormatter(logging.Formatter("%(levelname)s|%(name)s|%(message)s"))
lg = logging.getLogger("app")
lg.addHandler(h)
lg.setLevel(logging.DEBUG)
lg.debug("debug %d", 1)
lg.info("info %s and %s", "a", "b")
lg.warning("warn")
child = logging.getLogger("app.sub")
child.error("from child %r", [1, 2])
child.setLevel("ERROR")
child.warning("dropped")
child.critical("kept")
print("".join(out.parts), end="")
print(child.parent is lg, logging.getLogger("app.sub") is child, lg.getEffectiveLevel(), child.getEffectiveLevel())
print(logging.getLevelName(30), logging.getLevelName("INFO"), logging.getLevelName(25), lg.isEnabledFor(5))
out.parts.clear()
h.setFormatter(logging.Formatter("{levelname:<8}{name}: {message}", style="{"))
lg.info("brace %s", "style")
h.setFormatter(logging.Formatter("$levelname ${name} $message", style="$"))
lg.info("dollar")
h.setFormatter(logging.Formatter("%(levelname)-7s[%(levelno)2d] %(message)s"))
lg.warning("padded")
class OnlyOdd(logging.Filter):
    def filter(self, record):
        return record.args[0] % 2 == 1
h.addFilter(OnlyOdd())
for i in range(4):
    lg.info("n=%d", i)
h.removeFilter(h.filters[0])
lg.propagate = False
lg.info("dict %(a)s-%(b)s", {"a": 1, "b": 2})
adapter = logging.LoggerAdapter(lg, {"user": "bob"})
h.setFormatter(logging.Formatter("%(user)s %(message)s"))
adapter.info("adapted")
print("".join(out.parts), end="")
out.parts.clear()
h.setFormatter(logging.Formatter("%(message)s"))
try:
    1 / 0
except ZeroDivisionError:
    lg.exception("failed")
text = "".join(out.parts)
print(text.splitlines()[0], text.splitlines()[-1])
root_out = Out()
logging.basicConfig(stream=root_out, level=logging.INFO, format="%(levelname)s:%(message)s")
logging.info("root info")
logging.debug("root debug")
logging.getLogger("other").warning("other warn")
logging.basicConfig(level=logging.DEBUG)
print("".join(root_out.parts), end="")
print(logging.root.level, len(logging.root.handlers))
logging.basicConfig(stream=root_out, force=True, format="%(name)s %(message)s")
logging.warning("forced")
print(root_out.parts[-1], end="")
logging.disable(logging.WARNING)
logging.warning("disabled")
logging.error("enabled")
logging.disable(logging.NOTSET)
print(root_out.parts[-1], end="")
try:
    lg.setLevel("NOPE")
except ValueError as e:
    print("ValueError", e)
print(repr(lg), repr(logging.getLogger()), logging.WARN, logging.FATAL)

# Logging through loggers, handlers, filters and formatters into in-memory streams.
import io
import logging

class ListHandler(logging.Handler):
    def __init__(self):
        super().__init__()
        self.records = []
    def emit(self, record):
        self.records.append(self.format(record))

class OnlyOdd(logging.Filter):
    def filter(self, record):
        a = record.args
        return bool(a) and isinstance(a, tuple) and isinstance(a[0], int) and a[0] % 2 == 1

root_stream = io.StringIO()
app = logging.getLogger("plant")
app.setLevel(logging.DEBUG)
app.propagate = False
sh = logging.StreamHandler(root_stream)
sh.setFormatter(logging.Formatter("%(levelname)-8s|%(name)s|%(message)s"))
sh.setLevel(logging.INFO)
app.addHandler(sh)
lh = ListHandler()
lh.setFormatter(logging.Formatter("{levelname}:{name}:{message}", style="{"))
lh.addFilter(OnlyOdd())
app.addHandler(lh)
child = logging.getLogger("plant.pump.3")
child.setLevel(logging.WARNING)

for i in range(3000):
    level = [logging.DEBUG, logging.INFO, logging.WARNING, logging.ERROR][i % 4]
    app.log(level, "tick %d value=%.2f", i, i * 0.25)
    if i % 100 == 0:
        child.warning("pump %d pressure %s", i, "high" if i % 200 == 0 else "ok")
        child.info("never shown %d", i)
try:
    1 / 0
except ZeroDivisionError:
    app.error("division failed: %s", "zero")
lines = root_stream.getvalue().splitlines()
print(len(lines), lines[:3], lines[-2:])
print(len(lh.records), lh.records[:2], lh.records[-1])
print(app.isEnabledFor(logging.DEBUG), child.getEffectiveLevel(), child.parent.name)
adapter = logging.LoggerAdapter(app, {"unit": "U7"})
adapter.warning("adapted %s", "msg")
print(root_stream.getvalue().splitlines()[-1])
print(logging.getLevelName(logging.ERROR), logging.getLevelName(35))

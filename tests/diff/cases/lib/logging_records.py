# logging: custom levels, handler levels, the logger tree with placeholders, filters by name, records, defaults, custom handlers, extra fields.
import logging
import io
s = io.StringIO()
h = logging.StreamHandler(s)
lg = logging.getLogger("svc")
lg.addHandler(h)
lg.setLevel(logging.INFO)
lg.propagate = False
logging.addLevelName(25, "NOTICE")
lg.log(25, "custom %s", "level")
h.setLevel(logging.ERROR)
lg.warning("below handler level")
lg.error("at handler level")
h.setLevel(logging.NOTSET)
print(repr(s.getvalue()))
print(logging.getLevelName("NOTICE"), logging.getLevelName(25), lg.getChild("x").name, logging.getLogger("svc.x").parent.name)
mid = logging.getLogger("a.b.c")
top = logging.getLogger("a")
print(mid.parent.name, logging.getLogger("a.b").parent.name, mid.parent.name)
f = logging.Filter("svc.sub")
r1 = logging.LogRecord("svc.sub.x", logging.INFO, "p.py", 1, "m", (), None)
r2 = logging.LogRecord("svc.subway", logging.INFO, "p.py", 1, "m", (), None)
print(f.filter(r1), f.filter(r2), r1.getMessage(), r1.levelname, r1.filename, r1.module)
rec = logging.makeLogRecord({"msg": "made %d", "args": (3,), "levelno": 40})
print(rec.getMessage(), rec.levelno)
fmt = logging.Formatter("%(name)s|%(message)s|%(custom)s", defaults={"custom": "dflt"})
print(fmt.format(logging.LogRecord("n", 20, "p", 1, "hello", (), None)))
try:
    logging.Formatter("%(message)s", style="?")
except ValueError as e:
    print("ValueError", e)
class Collect(logging.Handler):
    def __init__(self):
        super().__init__()
        self.records = []
    def emit(self, record):
        self.records.append(self.format(record))
c = Collect()
c.setFormatter(logging.Formatter("%(levelname)s %(message)s"))
lg2 = logging.getLogger("collect")
lg2.addHandler(c)
lg2.setLevel(logging.DEBUG)
lg2.debug("d")
lg2.info("i %(k)s", {"k": "v"})
lg2.critical("c")
try:
    lg2.info("bad extra", extra={"message": 1})
except KeyError as e:
    print("KeyError", e)
lg2.info("extra %s", "ok", extra={"user": "u"})
print(c.records, lg2.hasHandlers(), logging.getLogger("nohandler").hasHandlers())

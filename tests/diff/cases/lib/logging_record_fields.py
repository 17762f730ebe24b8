# What a % format reads from a record: its attributes only (a name the record's class answers
# is not a field), defaults under the record's own values, extra attributes, a format changed
# after the formatter was made, records of a factory's subclass, fields with no key, and the
# file and module names taken from several source paths and from none.
import logging

record = logging.LogRecord("站", logging.INFO, "C:\\plant\\pump.py", 3, "转速 %d", (5,), None)
for fmt in ["%(getMessage)s", "%(name)s %(__init__)s", "%(name)s %(missing)s %(other)s"]:
    try:
        print(logging.Formatter(fmt).format(record))
    except ValueError as e:
        print("ValueError", e)
print(logging.Formatter("%(name)s|%(site)s|%(levelname)s", defaults={"name": "默认", "site": "厂"}).format(record))
record.site = "二车间"
print(logging.Formatter("%(name)s|%(site)s|%(site)s", defaults={"site": "厂"}).format(record))
for fmt in ["%(name)s %s", "%(name)s %%s %(lineno)d", "%(name"]:
    try:
        print(repr(logging.Formatter(fmt, validate=False).format(record)[:40]))
    except (ValueError, TypeError) as e:
        print(type(e).__name__)
f = logging.Formatter("%(name)s")
print(f.format(record))
f._style._fmt = "%(levelname)s/%(lineno)d"
print(f.format(record))


class Tagged(logging.LogRecord):
    tag = "类属性"

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.serial = 42


old = logging.getLogRecordFactory()
logging.setLogRecordFactory(Tagged)
tagged = logging.makeLogRecord({"name": "n", "msg": "m"})
print(logging.Formatter("%(name)s %(serial)d %(message)s").format(tagged))
try:
    print(logging.Formatter("%(tag)s").format(tagged))
except ValueError as e:
    print("ValueError", e)
logging.setLogRecordFactory(old)

logger = logging.getLogger("fields")
logger.propagate = False
seen = []


class Keep(logging.Handler):
    def emit(self, record):
        seen.append(self.format(record))


h = Keep()
h.setFormatter(logging.Formatter("%(levelname)s %(unit)s %(message)s"))
logger.addHandler(h)
logger.warning("值 %s", 1, extra={"unit": "kPa"})
logger.warning("值 %s", 2, extra={"unit": "℃"})
print(seen)
for path in ["/a/b/泵站.py", "noext", "dir/.hidden", "..x.py", "a.", "a.b.c", "", "/a/b/泵站.py"]:
    r = logging.LogRecord("p", 20, path, 1, "m", None, None)
    print(repr(r.filename), repr(r.module), r.pathname == path)
r = logging.LogRecord("p", 20, None, 1, "m", None, None)
print(r.filename, r.module)

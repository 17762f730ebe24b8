# Formatters of the % style over records whose attributes are of every kind: extra values
# that are numbers, None, bools, big ints, texts and objects with their own str, attributes
# changed after the record was made, record classes of the program's own, literal percent
# signs around keys, repeated keys, times with a fixed clock, and conversions that fail.
import io
import logging
import time


class Temp:
    def __str__(self):
        return "温度对象"

    def __repr__(self):
        return "Temp()"


class Tag(str):
    def __str__(self):
        return "tag!"


def show(fmt, record, **kwargs):
    try:
        print(repr(logging.Formatter(fmt, validate=False, **kwargs).format(record)))
    except (ValueError, TypeError, KeyError) as e:
        print(type(e).__name__, e)


record = logging.LogRecord("plant.泵", logging.ERROR, "/srv/app/pump.py", 42, "压力 %d %s", (3, "高"), None, "run")
record.unit = "kPa"
record.count = 7
record.ratio = 0.125
record.huge = 2 ** 80
record.flag = True
record.nothing = None
record.obj = Temp()
record.tag = Tag("raw")
record.items = [1, "二"]
for fmt in ["%(unit)s %(count)d %(ratio).2f %(huge)d %(flag)s %(nothing)s",
            "%(count)5d|%(count)-5d|%(count)05d|%(ratio)8.3e|%(ratio)r|%(huge)x",
            "%(obj)s %(obj)r", "%(tag)s %(tag)r", "%(items)s %(items)r",
            "%%(name)s %%%(name)s %(name)s%(name)s %% %(levelname)5.3s|",
            "%(funcName)s@%(filename)s:%(lineno)d %(module)s %(pathname)s",
            "%(message)s", "%(name)x", "%(count)s %(name)", "%(nope)s and %(count)d",
            "%(count)c%(count)i", "%(levelno)s%(levelno)d%(levelno)r%(levelno).1f"]:
    show(fmt, record)
show("%(site)s %(unit)s %(count)d", record, defaults={"site": "厂区", "unit": "ignored"})

record.msg = "100%(done)s and 50%"
record.args = None
show("%(message)s|%(msg)s|%(args)s", record)
record.name = 12
record.levelname = None
show("%(name)s %(name)03d %(levelname)s", record)

# The clock fixed, so asctime, msecs and created read the same everywhere.
record.created = 1700000000.25
record.msecs = 250.0
fixed = logging.Formatter("%(asctime)s.%(msecs)03d %(created)f %(created).0f", datefmt="%Y-%m-%d %H:%M:%S")
fixed.converter = time.gmtime
print(fixed.format(record))
plain = logging.Formatter("%(asctime)s %(message)s")
plain.converter = time.gmtime
print(plain.format(record))


class MyRecord(logging.LogRecord):
    @property
    def site(self):
        return "property site"


old = logging.getLogRecordFactory()
logging.setLogRecordFactory(MyRecord)
stream = io.StringIO()
handler = logging.StreamHandler(stream)
handler.setFormatter(logging.Formatter("%(levelname)s %(name)s %(message)s %(user)s", defaults={"user": "无名"}))
log = logging.getLogger("formats")
log.propagate = False
log.addHandler(handler)
log.setLevel(logging.DEBUG)
log.info("阀门 %s", "开", extra={"user": "张三"})
log.warning("no user")
log.error("obj %s", Temp(), extra={"user": Temp()})
logging.setLogRecordFactory(old)
log.debug("dict args %(a)s %(b)d", {"a": "甲", "b": 2})
made = logging.makeLogRecord({"name": "made", "levelname": "INFO", "msg": "从字典 %s", "args": ("来",), "extra": 1.5})
print(logging.Formatter("%(name)s %(levelname)s %(message)s %(extra)s").format(made))
print(stream.getvalue(), end="")

# The same records through formatters of the { and $ styles; a missing name is a ValueError
# in each.
record.levelname = "ERROR"
for fmt in ["{levelname:<8}|{name!r}|{levelno:03d}|{message}|{lineno:>5}",
            "{{literal}} {name} {{{levelname}}}", "{unit!s:>6} {count:+d} {ratio:.1%} {huge:,}",
            "{flag} {nothing} {obj} {obj!r} {tag} {tag!r}", "{items} {args}",
            "{0}", "{missing}", "{count:q}", "{count!x}", "{name}}",
            "{count}{count}{count}"]:
    try:
        print(repr(logging.Formatter(fmt, style="{", validate=False).format(record)))
    except (ValueError, TypeError, KeyError, IndexError) as e:
        print(type(e).__name__, e)
print(logging.Formatter("{site}/{unit}", style="{", defaults={"site": "厂"}).format(record))
print(logging.Formatter("${unit} $count $$ ${site}", style="$", defaults={"site": "厂"}).format(record))
try:
    logging.Formatter("$nope", style="$").format(record)
except ValueError as e:
    print("ValueError", e)

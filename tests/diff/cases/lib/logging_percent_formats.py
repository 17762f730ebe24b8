# Formatters of the % style: widths, alignment, numbers, a literal %, repr, defaults for
# extra names, a name the record lacks, and a bad conversion.
import logging

record = logging.LogRecord("plant.泵", logging.WARNING, "x.py", 7, "压力 %d %s", (3, "高"), None)
for fmt in ["%(levelname)-8s|%(name)10s|%(levelno)03d|%%|%(message)r",
            "%(name)s:%(lineno)d:%(message)s", "%(levelname).3s %(msg)s %(args)s",
            "plain text, no fields"]:
    print(logging.Formatter(fmt, validate=False).format(record))
print(logging.Formatter("%(site)s/%(message)s", defaults={"site": "厂区"}).format(record))
try:
    logging.Formatter("%(missing)s").format(record)
except ValueError as e:
    print("ValueError", e)
try:
    logging.Formatter("%(name)q", validate=False).format(record)
except ValueError:
    print("ValueError")

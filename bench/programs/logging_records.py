# Records through the logging module: a logger tree with levels, two handlers on string
# streams with their own formatters and a filter, propagation to the parent, %-style
# arguments and records below the level that are dropped early.
import io
import logging

plant = logging.getLogger("plant")
plant.setLevel(logging.DEBUG)
plant.propagate = False
pumps = logging.getLogger("plant.pumps")
valves = logging.getLogger("plant.valves")
valves.setLevel(logging.WARNING)

full = io.StringIO()
short = io.StringIO()
h1 = logging.StreamHandler(full)
h1.setFormatter(logging.Formatter("%(levelname)s:%(name)s:%(message)s"))
h2 = logging.StreamHandler(short)
h2.setLevel(logging.ERROR)
h2.setFormatter(logging.Formatter("[%(levelname)-8s] %(levelno)d %(name)s %(message)s"))


class OnlyOdd(logging.Filter):
    def filter(self, record):
        return record.args is None or not record.args or record.args[0] % 2 == 1


h2.addFilter(OnlyOdd())
plant.addHandler(h1)
plant.addHandler(h2)


def cycle(n):
    for i in range(n):
        pumps.debug("泵 %d 转速 %d", i, i * 3)
        pumps.info("pump %d started", i)
        valves.info("valve %d opened", i)
        valves.warning("阀门 %d 压力 %.1f", i, i * 0.5)
        if i % 5 == 0:
            pumps.error("pump %d fault %s", i, "过热")
        if i % 50 == 0:
            plant.critical("plant check %d", i)


cycle(10000)
print(len(full.getvalue()), full.getvalue().count("\n"))
print(len(short.getvalue()), short.getvalue().splitlines()[-1])

# Command lines through argparse: a parser with positionals, typed options, choices, counts,
# appends, flags, defaults and a subcommand, built once and built anew, over many argument
# lists, with the errors of bad input caught.
import argparse
import sys


def build():
    p = argparse.ArgumentParser(prog="plantctl", description="控制 工厂 设备")
    p.add_argument("-v", "--verbose", action="count", default=0)
    p.add_argument("--port", type=int, default=502)
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--mode", choices=["auto", "manual", "off"], default="auto")
    p.add_argument("--tag", action="append", default=[])
    p.add_argument("--dry-run", action="store_true")
    sub = p.add_subparsers(dest="command")
    r = sub.add_parser("read")
    r.add_argument("address", type=int)
    r.add_argument("count", type=int, nargs="?", default=1)
    w = sub.add_parser("write")
    w.add_argument("address", type=int)
    w.add_argument("values", type=int, nargs="+")
    return p


lines = []
for i in range(40):
    lines.append(["-v", "--port", str(500 + i), "read", str(i)])
    lines.append(["--mode", "manual", "--tag", "泵%d" % i, "--tag", "b", "-vv", "write", str(i), "1", "2", str(i)])
    lines.append(["--host=10.0.0.%d" % i, "--dry-run", "read", str(i * 2), "5"])

class Quiet(argparse.ArgumentParser):
    def error(self, message):
        raise ValueError(message)


total = 0
parser = build()
for rep in range(40):
    for args in lines:
        ns = parser.parse_args(args)
        total += ns.verbose + ns.port + len(ns.tag) + (1 if ns.dry_run else 0)
        if ns.command == "write":
            total += sum(ns.values)
        else:
            total += ns.address + ns.count
for rep in range(30):
    total += len(build()._actions)
bad = Quiet(prog="q")
bad.add_argument("--n", type=int)
errors = 0
for s in ["x", "1", "2.5", "7"] * 50:
    try:
        bad.parse_args(["--n", s])
    except ValueError:
        errors += 1
print(total, errors)

# argparse: positionals with nargs, optionals and actions, types and choices, groups, sub-commands, defaults, help and usage texts, errors.
import argparse


class Parser(argparse.ArgumentParser):
    def error(self, message):
        print("error:", message)
        raise SystemExit(2)


def run(p, argv):
    try:
        print(p.parse_args(argv))
    except SystemExit as e:
        print("exit", e.args)


p = Parser(prog="tool", description="Process some integers and write them out in a tidy way for the panel.", epilog="See the manual.")
p.add_argument("integers", metavar="N", type=int, nargs="+", help="an integer for the accumulator")
p.add_argument("--sum", dest="accumulate", action="store_const", const=sum, default=max, help="sum the integers (default: find the max)")
p.add_argument("-v", "--verbose", action="count", default=0, help="more output")
p.add_argument("-o", "--output", default="out.txt", help="where to write (default: %(default)s)")
p.add_argument("--mode", choices=["fast", "slow"], default="fast")
p.add_argument("--tag", action="append", help="tags")
p.add_argument("-q", action="store_true")
p.add_argument("--ratio", type=float, metavar="R")
p.add_argument("--pair", nargs=2, metavar=("A", "B"))
p.add_argument("--level", nargs="?", const=5, type=int)
p.print_help()
p.print_usage()
for argv in (["1", "2", "3"], ["1", "--sum", "4", "-vv", "-o", "x.txt"], ["--mode", "slow", "7", "--tag", "a", "--tag=b", "-qv"],
             ["5", "--ratio", "0.5", "--pair", "x", "y", "--level"], ["5", "--level", "9", "--out", "y"], ["5", "-oz.txt"],
             [], ["x"], ["1", "--mode", "medium"], ["1", "--ratio"], ["1", "--bogus"], ["1", "--pair", "a"], ["--", "-3"]):
    r = None
    try:
        r = p.parse_args(argv)
    except SystemExit as e:
        print("exit", e.args)
    if r is not None:
        print(r.integers, r.accumulate(r.integers), r.verbose, r.output, r.mode, r.tag, r.q, r.ratio, r.pair, r.level)
q = Parser(prog="pos")
q.add_argument("src")
q.add_argument("rest", nargs="*")
q.add_argument("--flag", action="store_true")
q.add_argument("opt", nargs="?", default="dflt")
run(q, ["a"])
run(q, ["a", "b", "c"])
run(q, ["a", "--flag", "b"])
g = Parser(prog="grp")
mx = g.add_mutually_exclusive_group()
mx.add_argument("--on", action="store_true")
mx.add_argument("--off", action="store_true")
grp = g.add_argument_group("network", "connection settings")
grp.add_argument("--host", default="localhost")
grp.add_argument("--port", type=int, default=80)
g.add_argument("--no-color", dest="color", action="store_false")
g.add_argument("--items", action="extend", nargs="+", type=int)
g.set_defaults(extra=42)
g.print_help()
run(g, ["--on", "--port", "8080", "--items", "1", "2", "--items", "3"])
run(g, ["--on", "--off"])
run(g, ["--no-color", "--ho", "h"])
s = Parser(prog="git")
s.add_argument("--debug", action="store_true")
sub = s.add_subparsers(dest="command", help="sub-command help")
c = sub.add_parser("commit", help="record changes")
c.add_argument("-m", "--message", required=True)
c.add_argument("--amend", action="store_true")
pu = sub.add_parser("push", help="update remote")
pu.add_argument("remote", nargs="?", default="origin")
s.print_help()
run(s, ["commit", "-m", "fix"])
run(s, ["--debug", "push"])
run(s, ["push", "upstream"])
run(s, ["pull"])
d = argparse.ArgumentParser(prog="d", formatter_class=argparse.ArgumentDefaultsHelpFormatter, add_help=False)
d.add_argument("--size", type=int, default=3, help="the size")
d.add_argument("name", nargs="?", default="n", help="a name")
d.print_help()
e = argparse.ArgumentParser(prog="e", exit_on_error=False)
e.add_argument("--n", type=int)
try:
    e.parse_args(["--n", "x"])
except argparse.ArgumentError as err:
    print("ArgumentError", err)
ns = argparse.Namespace(a=1, b="x")
print(ns, ns == argparse.Namespace(a=1, b="x"), "a" in ns)
known = argparse.ArgumentParser(prog="k")
known.add_argument("--a")
print(known.parse_known_args(["--a", "1", "--b", "2", "pos"]))
bo = argparse.ArgumentParser(prog="bo")
bo.add_argument("--feature", action=argparse.BooleanOptionalAction, default=True, help="toggle")
print(bo.parse_args(["--no-feature"]), bo.parse_args([]))
bo.print_help()

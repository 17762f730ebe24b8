# argparse: wrapped usage and help, required options, choices, abbreviations, negative numbers, prefix chars, parents, version, metavar tuples, raw formatters, aliased sub-commands, hidden options.
import argparse


class P(argparse.ArgumentParser):
    def error(self, message):
        print("error:", message)
        raise SystemExit(2)


def run(p, argv):
    try:
        print(p.parse_args(argv))
    except SystemExit as e:
        print("exit", e.args)


p = P(prog="long-program-name", description="%(prog)s does many things; this description is long enough that it has to wrap over more than one line of help.")
for i in range(6):
    p.add_argument("--option-number-" + str(i), metavar="VALUE", help="the option with number " + str(i) + " which has a long help text that wraps")
p.add_argument("--required-thing", required=True)
p.add_argument("-x", type=int, choices=[1, 2, 3])
p.add_argument("files", nargs="*", help="input files")
p.print_help()
run(p, ["--required-thing", "r", "-x", "2", "a", "b"])
run(p, ["-x", "2"])
run(p, ["--required-thing", "r", "-x", "7"])
run(p, ["--required-thing=r", "--option-number", "v"])
run(p, ["--required-thing", "r", "--option-number-1", "v", "--", "-x"])
n = P(prog="neg")
n.add_argument("-n", type=int)
n.add_argument("vals", nargs="*", type=float)
run(n, ["-n", "-3", "-1.5", "2"])
m = P(prog="plus", prefix_chars="-+")
m.add_argument("+v", action="store_true")
m.add_argument("-q", action="store_true")
run(m, ["+v"])
parent = argparse.ArgumentParser(add_help=False)
parent.add_argument("--common", default="c")
child = P(prog="child", parents=[parent])
child.add_argument("--own")
run(child, ["--common", "z", "--own", "o"])
v = P(prog="ver")
v.add_argument("--version", action="version", version="%(prog)s 1.2")
run(v, ["--version"])
t = P(prog="tuple")
t.add_argument("--point", nargs=2, type=int, metavar=("X", "Y"))
t.add_argument("--opt", nargs="*", default=["d"])
t.add_argument("--one", nargs=1)
t.print_usage()
run(t, ["--point", "1", "2", "--opt", "--one", "z"])
run(t, ["--point", "1", "x"])
raw = argparse.ArgumentParser(prog="raw", formatter_class=argparse.RawDescriptionHelpFormatter, description="line one\n  indented two\n\nafter blank")
raw.add_argument("--a", help="keeps\nlines? no")
raw.print_help()
rt = argparse.ArgumentParser(prog="rt", formatter_class=argparse.RawTextHelpFormatter)
rt.add_argument("--a", help="keeps\n  these lines")
rt.print_help()
sp = P(prog="app")
subs = sp.add_subparsers(title="commands", dest="cmd", required=True)
a = subs.add_parser("add", aliases=["a"], help="add things")
a.add_argument("n", type=int)
subs.add_parser("list", help="list things")
sp.print_help()
run(sp, ["a", "3"])
run(sp, [])
hidden = P(prog="hid")
hidden.add_argument("--secret", help=argparse.SUPPRESS)
hidden.add_argument("--shown", help="visible")
hidden.print_help()
print(hidden.get_default("shown"), p.get_default("files"))

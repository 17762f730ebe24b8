# difflib and graphlib: matching blocks and opcodes, ratios, close matches, unified/context/ndiff output; topological orders and cycles.
import difflib
import graphlib
s = difflib.SequenceMatcher(None, "abxcd", "abcd")
print(s.get_matching_blocks(), s.get_opcodes(), round(s.ratio(), 6), s.quick_ratio(), s.real_quick_ratio())
s = difflib.SequenceMatcher(lambda c: c == " ", "private Thread currentThread;", "private volatile Thread currentThread;")
print(round(s.ratio(), 6), s.get_opcodes())
print(s.find_longest_match(0, 29, 0, 38))
print(difflib.get_close_matches("appel", ["ape", "apple", "peach", "puppy"]), difflib.get_close_matches("wheel", ["while", "wheat", "steel", "wheels"], n=2, cutoff=0.5))
a = ["one\n", "two\n", "three\n", "four\n", "five\n", "six\n", "seven\n", "eight\n", "nine\n", "ten\n"]
b = ["zero\n", "one\n", "two\n", "3\n", "four\n", "five\n", "six\n", "seven\n", "eight\n", "nine\n", "ten\n", "eleven\n"]
print("".join(difflib.unified_diff(a, b, fromfile="a.txt", tofile="b.txt")), end="")
print("".join(difflib.unified_diff(a, b, n=1, lineterm="\n")), end="")
print("".join(difflib.context_diff(a, b, fromfile="a", tofile="b")), end="")
print("".join(difflib.ndiff(["one\n", "two\n", "three\n"], ["ore\n", "tree\n", "emu\n"])), end="")
diff = list(difflib.ndiff(["abcDefghiJkl\n"], ["abcdefGhijkl\n"]))
print("".join(diff), end="")
print("".join(difflib.restore(diff, 1)), end="")
print(list(difflib.unified_diff(["same\n"], ["same\n"])), list(difflib.SequenceMatcher(None, "", "").get_grouped_opcodes()))
long_a = "x" * 300 + "y"
long_b = "x" * 299 + "zy"
print(difflib.SequenceMatcher(None, long_a, long_b).get_opcodes()[:3], difflib.SequenceMatcher(None, long_a, long_b, autojunk=False).get_opcodes())
ts = graphlib.TopologicalSorter({"d": {"b", "c"}, "b": {"a"}, "c": {"a"}})
order = list(ts.static_order())
print(order[0], order[-1], sorted(order[1:3]))
ts = graphlib.TopologicalSorter()
ts.add("build", "compile", "link")
ts.add("compile", "fetch")
ts.add("link", "compile")
print(list(ts.static_order()))
ts = graphlib.TopologicalSorter({"b": ["a"], "c": ["a"], "d": ["b", "c"]})
ts.prepare()
rounds = []
while ts.is_active():
    ready = ts.get_ready()
    rounds.append(ready)
    ts.done(*ready)
print(rounds)
try:
    graphlib.TopologicalSorter({"a": ["b"], "b": ["c"], "c": ["a"]}).prepare()
except graphlib.CycleError as e:
    print("CycleError", e.args[0], e.args[1])
ts = graphlib.TopologicalSorter({1: [2]})
for step in (lambda: ts.get_ready(), lambda: ts.prepare(), lambda: ts.prepare(), lambda: ts.add(3), lambda: ts.done(1), lambda: ts.done(9)):
    try:
        print(step())
    except ValueError as e:
        print("ValueError", e)

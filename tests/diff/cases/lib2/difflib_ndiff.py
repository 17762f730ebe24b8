# difflib: ndiff of pretty-printed structures and of prose lines with character hints, a dated zero-context unified diff, grouped opcodes, junk predicates.
import difflib
import pprint
a = pprint.pformat({"alpha": 1, "beta": [1, 2, 3], "gamma": "text value", "delta": None}, width=30).splitlines()
b = pprint.pformat({"alpha": 2, "beta": [1, 2, 4], "gamma": "text values", "epsilon": 0}, width=30).splitlines()
print("\n".join(difflib.ndiff(a, b)))
x = "The quick brown fox jumps over the lazy dog.\nSecond line stays.\nThird line changes here.\n".splitlines(True)
y = "The quick brown cat jumps over the lazy dog!\nSecond line stays.\nThird line changed there.\nFourth line added.\n".splitlines(True)
print("".join(difflib.ndiff(x, y)), end="")
print("".join(difflib.unified_diff(x, y, "old", "new", "2024-01-01", "2024-01-02", n=0)), end="")
sm = difflib.SequenceMatcher(None, [1, 2, 3, 4, 5, 6], [1, 3, 4, 7, 6])
for g in sm.get_grouped_opcodes(1):
    print(g)
print(difflib.IS_LINE_JUNK("  #  \n"), difflib.IS_LINE_JUNK("x\n"), difflib.IS_CHARACTER_JUNK(" "), difflib.IS_CHARACTER_JUNK("x"))
print(list(difflib.ndiff(["a\n"], ["a\n", "b\n"], linejunk=difflib.IS_LINE_JUNK)))

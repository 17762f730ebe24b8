# == and != of a text against numbers, bools and None at one site, in conditions and as
# values, with either side on the left; a class whose __eq__ answers for texts or numbers is
# still asked, from either side, and a str subclass keeps its own __eq__ and __ne__.
class Any:
    def __eq__(self, other):
        return "eq:%r" % (other,)

    def __ne__(self, other):
        return "ne:%r" % (other,)


class Loud(str):
    def __eq__(self, other):
        return "loud=" + repr(other)

    def __ne__(self, other):
        return "loud!=" + repr(other)

    __hash__ = str.__hash__


row = ["F", 12, 0, "名", 3.0, True, None, -7, "", 2**70, 0.0, False, Loud("F"), Any()]
same, differ, pairs = 0, 0, []
for k in row:
    for j in row:
        if k != j:
            differ += 1
        if k == j:
            same += 1
        if isinstance(k, str) != isinstance(j, str) and not isinstance(k, (Any, Loud)) and not isinstance(j, (Any, Loud)):
            pairs.append((k == j, k != j))
print(same, differ, len(pairs), set(pairs))
print(["F" == x for x in row[:12]], [x != "F" for x in row[:12]])
print([Loud("a") == x for x in (1, "a", None)], [x != Loud("a") for x in (1, "a", None)])
print([Any() == x for x in ("s", 1, None)], [x == Any() for x in ("s", 1, None)], [x != Any() for x in ("s", 2)])
print("1" == 1, 1 == "1", "" != 0, 0 != "", "None" == None, None != "None", "True" == True, 1.5 != "1.5")
cols = ["F", 1, 2, "X", 3]
print([c for c in cols if c != "X"], [c for c in cols if 2 != c], [c for c in cols if "F" == c])

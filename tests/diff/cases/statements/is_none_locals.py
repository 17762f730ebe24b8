# x is None and x is not None of locals as conditions: None against values that equal it, are
# false or define __eq__ (never called), in if, elif and while, and a local not yet bound.
class Eq:
    def __eq__(self, other):
        print("eq called")
        return True


def which(x):
    if x is None:
        return "none"
    elif x is not None:
        return "some"


def count_links(node):
    n = 0
    while node is not None:
        n += 1
        node = node[1]
    return n


def late(flag):
    if flag:
        y = 1
    if y is None:
        return "none"
    return "bound"


for v in (None, 0, False, "", [], Eq(), "None"):
    print(which(v))
print(count_links(None), count_links((1, None)), count_links((1, (2, (3, None)))))
print(late(True))
try:
    late(False)
except UnboundLocalError as e:
    print("UnboundLocalError", e)

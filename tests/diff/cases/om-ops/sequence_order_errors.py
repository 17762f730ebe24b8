# Ordering two lists or two tuples whose first differing items cannot be ordered: the TypeError
# names the operator the comparison was written with and the items in their own order, at any
# depth of nesting.
import operator

ops = [("<", operator.lt), ("<=", operator.le), (">", operator.gt), (">=", operator.ge)]
pairs = [((1, 2), (1, "a")), ([1, 2], [1, "a"]), (("a",), (1,)), ((1, (2,)), (1, (None,))),
         ([[1]], [["a"]]), ((1, [2]), (1, (2,))), ((0, 1.5), (0, b"x"))]
for a, b in pairs:
    for symbol, f in ops:
        try:
            print(a, symbol, b, f(a, b))
        except TypeError as e:
            print(a, symbol, b, "TypeError", e)
# Decided before the items that cannot be ordered: no error.
print((1, 2) > (0, "a"), [1, "a"] >= [1], (1, "a") <= (1, "a"))
try:
    (2, 1) >= (2, None)
except TypeError as e:
    print("TypeError", e)

# == and != of tuples from one site many times: equal and unequal keys of ints, floats, texts
# and nested tuples, lengths that differ, int against float, text against number, big
# integers, bools and None.
pairs = [((1, "a"), (1, "a")), ((1, "a"), (1, "b")), ((1, "a"), (1, "a", 2)), ((1, 2.0), (1.0, 2)),
         (("1",), (1,)), ((1, (2, "x")), (1, (2, "x"))), ((1, (2, "x")), (1, (2, "y"))),
         ((2 ** 80,), (2 ** 80,)), ((2 ** 80, 1), (2 ** 80, 2)), ((0.5, "a"), (0.25, "a")),
         ((True, 0), (1, False)), ((), ()), ((None, 1), (None, 1)), ((None,), (0,))]
for i in range(3):
    print([(a == b, a != b) for a, b in pairs])
last = None
kept = 0
for i in range(400):
    key = (i // 3, "s" + str(i % 2))
    if key != last:
        kept += 1
    last = key
print(kept)

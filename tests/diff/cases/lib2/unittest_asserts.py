# The assert family: what passes, and the message of what fails.
import unittest


class T(unittest.TestCase):
    def runTest(self):
        pass


t = T()
checks = [
    ("assertEqual", (1, 1)), ("assertEqual", (1, 2)), ("assertEqual", ("a", "b")),
    ("assertEqual", ([1, 2], [1, 3])), ("assertEqual", ([1, 2], [1, 2, 3])),
    ("assertEqual", ((1,), (2,))), ("assertEqual", ({"a": 1}, {"a": 2})),
    ("assertEqual", ({1, 2}, {2, 3})), ("assertNotEqual", (1, 1)), ("assertNotEqual", (1, 2)),
    ("assertTrue", (0,)), ("assertTrue", ([1],)), ("assertFalse", ("x",)),
    ("assertIs", (None, False)), ("assertIsNot", (None, None)), ("assertIsNone", (0,)),
    ("assertIsNotNone", (None,)), ("assertIn", (3, [1, 2])), ("assertNotIn", ("a", "abc")),
    ("assertIsInstance", (1, str)), ("assertIsInstance", (1, (int, str))),
    ("assertNotIsInstance", (1, int)), ("assertGreater", (1, 2)),
    ("assertGreaterEqual", (1, 2)), ("assertLess", (2, 1)), ("assertLessEqual", (2, 1)),
    ("assertAlmostEqual", (1.0, 1.00000001)), ("assertAlmostEqual", (1.0, 1.1)),
    ("assertAlmostEqual", (1.0, 1.1, 0)), ("assertNotAlmostEqual", (1.0, 1.0)),
    ("assertCountEqual", ([1, 2, 2], [2, 1, 2])), ("assertCountEqual", ([1, 1], [1])),
    ("assertSequenceEqual", ([1], (1,))), ("assertListEqual", ([], [0])),
    ("assertMultiLineEqual", ("a", "a")),
]
for name, args in checks:
    try:
        getattr(t, name)(*args)
        print(name, args, "passes")
    except AssertionError as e:
        print(name, args, "->", str(e).split("\n")[0])

try:
    t.assertAlmostEqual(1.0, 1.5, delta=0.1)
except AssertionError as e:
    print(e)
try:
    t.assertEqual(1, 2, "custom")
except AssertionError as e:
    print(e)
t.longMessage = False
try:
    t.assertEqual(1, 2, "only custom")
except AssertionError as e:
    print(e)
t.longMessage = True
try:
    t.fail("plain")
except AssertionError as e:
    print(e)

# assertRaises as a call, as a context manager (the exception is kept), and failing.
t.assertRaises(ZeroDivisionError, lambda: 1 / 0)
with t.assertRaises(KeyError) as cm:
    {}["missing"]
print(type(cm.exception).__name__, cm.exception.args)
with t.assertRaises((ValueError, TypeError)):
    int("x")
try:
    with t.assertRaises(ValueError):
        pass
except AssertionError as e:
    print(e)
try:
    with t.assertRaises(ValueError):
        raise TypeError("other")
except TypeError as e:
    print("passed through:", e)

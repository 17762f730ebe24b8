# A KeyError raised by a dict lookup, pop or del carries the missing key itself: tuples
# (nested, of strs with quotes and escapes, big ints), None, bools and floats; strs that
# look like those stay strs. The uncaught one's last line shows the tuple as CPython does.
keys = [
    (1, 2),
    (1,),
    (),
    ("a", ("b'\n", None), (True,), 2**70, -3, 1.5),
    None,
    False,
    1.5,
    -2e-300,
    float("-inf"),
    "(1, 2)",
    "None",
    "k",
    7,
]
for key in keys:
    for lookup in (lambda d: d[key], lambda d: d.pop(key), lambda d: d.__delitem__(key)):
        try:
            lookup({0: 0})
        except KeyError as e:
            got = e.args[0]
            print(repr(got), str(e), got == key, isinstance(got, str), isinstance(got, tuple))
try:
    {}[float("nan")]
except KeyError as e:
    print(repr(e), e.args[0] != e.args[0])

{"x": 1}[("pump", 3)]

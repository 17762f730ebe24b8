# format(v, spec) and f-string fields of plain values: ints, big ints, floats and strs, and
# specs their types refuse.
numbers = [0, -7, 255, 2**70, -(2**64), 3.14159, -0.0, 1e300, 0.000123]
number_specs = ["", ">6", "<6", "^7", "*^9", "+", " ", ",", "_", "08", "e", ".2f", "10.3f", ".1%", "g", ".3"]
int_specs = ["#x", "x", "X", "o", "#b", "d", "c"]
for v in numbers:
    row = []
    for s in number_specs + int_specs:
        try:
            row.append(format(v, s))
        except (ValueError, TypeError, OverflowError) as e:
            row.append(type(e).__name__)
    print(repr(v), row)
for v in ["泵站", "", "ab"]:
    print(repr(v), [format(v, s) for s in ["", ">6", "<6", "^7", "*^9", ".1", "s", ".3s"]])
n, v, name = 42, 2.5, "中"
print(f"{n:>6d}|{v:10.3f}|{name:<4}|{n:#x}|{v:.2e}|{2**80:,}|{name!r:>5}|{n!s:^6}|{v}|{n}")
for v, s in [(None, ""), ("a", "d"), (1.5, "d"), ("ab", "x")]:
    try:
        print(repr(format(v, s)))
    except (ValueError, TypeError) as e:
        print(type(e).__name__, e)

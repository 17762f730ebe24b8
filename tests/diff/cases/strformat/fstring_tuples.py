# A replacement field holding an expression list is a tuple, with or without a last comma,
# before a conversion or a format spec, and nested.
x, y = 3, "q"
print(f"{x,}", f"{x, y}", f"{x,y,}", f"{x, y!r}", f"{x,!s}")
print(f"{x, y}" == str((x, y)), f"{(x,)}", f"{*[1, 2], x}")
print(f"{x, y!r:>14}|", f"{x,!r:>8}|", f"{ {x: y}, [x] }")
print(f"{'a', f'{x, x}'}")

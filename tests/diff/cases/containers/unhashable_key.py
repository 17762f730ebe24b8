# An unhashable dict key or set element: hash() gives CPython's text, while building or
# changing a dict or set names the role the value would take.
for make in (lambda: hash([1]), lambda: {[1]: 2}, lambda: {[1]}, lambda: {}.get({}),
             lambda: set([bytearray()])):
    try:
        make()
    except TypeError as e:
        print("TypeError", "unhashable type" in str(e))
{(1, [2]): "x"}

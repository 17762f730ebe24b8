# str() and repr() of builtin values, nested and self-containing containers.
print(repr("it's"), repr('say "hi"'), repr("tab\tnew\nline\\"), repr(""), str("x"))
print([1, "a", 2.5, None, True], (1,), (), {"k": [1, (2, 3)]}, {1, 2, 3})
print(repr([["x"]]), str(("a", "b")), [[], [[]]], {"a": {}}, set())
loop = [1, 2]
loop.append(loop)
print(loop, repr(loop))
d = {"self": None}
d["self"] = d
print(d)
print(str(10 ** 20), repr(-0.0), str(1e22), str(1.0), repr(True), str(None))

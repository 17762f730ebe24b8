# == and != between strs, str subclasses, numbers, None, bytes and containers holding strs,
# and `in` over lists of mixed values.
class S(str):
    pass


vals = ["a", "", "泵", S("a"), 1, 1.0, True, None, b"a", ("a",), ["a"], {"a": 1}, 2**70, str, len]
print([[x == y for y in vals] for x in vals])
print([[x != y for y in vals] for x in vals])
print("a" in ["b", S("a")], S("a") in ["a"], "a" in (None, 1, "a"), ["x", "y"] == ["x", "y"], ("a", 1) == ("a", 1.0))
print({"k": 1} == {"k": 1.0}, {"a"} == {S("a")}, "a" == S("b"), "泵站" == "泵" + "站", "ab" < "b")

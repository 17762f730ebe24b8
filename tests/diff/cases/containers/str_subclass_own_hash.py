# A str subclass with its own __hash__ and __eq__ is found in dicts and sets by them, with `in`
# as with get() and item reads; a plain str subclass is found by its text.
class NoCase(str):
    def __hash__(self):
        return hash(self.lower())

    def __eq__(self, other):
        return isinstance(other, str) and self.lower() == other.lower()

    def __ne__(self, other):
        return not self.__eq__(other)


d = {NoCase("Abc"): 1}
for probe in [NoCase("ABC"), NoCase("abc"), NoCase("abd")]:
    print(probe, probe in d, probe not in d, d.get(probe), probe in {NoCase("aBc")})
d[NoCase("ABC")] = 2
print(len(d), list(d.values()))
s = {NoCase("x"), NoCase("X"), NoCase("y")}
print(len(s), NoCase("Y") in s, NoCase("z") in s)
print(NoCase("q") in [NoCase("Q")], NoCase("q") in ("a", NoCase("Q")), NoCase("B") in {NoCase("b"): 0})


class Plain(str):
    pass


print(Plain("a") in {"a": 1}, "a" in {Plain("a")}, Plain("b") in {"a"}, {Plain("k"): 1}["k"])
print(Plain("ab") in "xaby", NoCase("ab") in "xaby")

# str, repr, format and print of builtin values and of instances inside containers.
class P:
    def __repr__(self):
        return "P!"


class S:
    def __str__(self):
        return "S-str"

    def __repr__(self):
        return "S-repr"


print(repr([P(), 1]), str((P(),)))
print(1, "a", sep="-", end="!\n")
print([S()], S(), str(S()), repr(S()))
print({1: P(), "k": [P(), (S(),)]})
print(format(3.5), format(3.5, ""), format("ab", ""), format(12, ">5"))
print(ascii("é€"), ascii([P()]))
print(str(), repr("it's"), str(b"x"), repr(None))
print(1, 2, sep=None)
print("x", end="")
print()
nested = [P()]
for _ in range(5):
    nested = [nested]
print(nested)

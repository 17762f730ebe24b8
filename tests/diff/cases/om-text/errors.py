# Special text methods that return something other than a str, or raise.
class Five:
    def __str__(self):
        return 5


class Boom:
    def __repr__(self):
        raise ValueError("boom")


try:
    str(Five())
except TypeError as e:
    print("TypeError", str(e).startswith("__str__ returned non-string"))
try:
    print([Boom()])
except ValueError as e:
    print("ValueError", e)


class OnlyStr:
    def __str__(self):
        return "only"


print(str(OnlyStr()), [str(OnlyStr())])

# pprint's item formatting: a subclass whose format sees every scalar, underscore_numbers in
# nested containers, readability and recursion flags beside scalars, numeric keys,
# dict subclasses and None among the items.
import pprint


class Upper(pprint.PrettyPrinter):
    def format(self, object, context, maxlevels, level):
        if isinstance(object, str):
            return (object.upper(), False, False)
        return pprint.PrettyPrinter.format(self, object, context, maxlevels, level)


class Keys(dict):
    pass


data = {"b": ["x", 1, 2.5, None, True], "a": {"k": "v", 3: (b"by", 1j)}}
print(Upper().pformat(data))
print(Upper(width=20).pformat(data))
print(Upper().isreadable(data), pprint.isreadable(data))
big = {"n": [10 ** 6, 1234567, -98765], "m": {"x": 2 ** 40}}
print(pprint.pformat(big, underscore_numbers=True))
print(pprint.pformat(big, underscore_numbers=True, width=12))
loop = [1, "a"]
loop.append(loop)
print(pprint.isrecursive(loop), pprint.isreadable(loop), pprint.isreadable([1, "a", None]))
print(pprint.isreadable([1, object()]), pprint.isrecursive({"a": 1, "b": [2]}))
print(pprint.pformat({1: "i", 2.5: 2, True: 3, -4: 4}, width=20))
print(pprint.pformat(Keys(b=2, a=1, c=[None] * 3)))
print(pprint.pformat(Keys(b=2, a=1, c=list(range(30)))))
print(pprint.pformat({"t": [None, None], "u": [None, 1.0, "十"] * 6}, width=30))
print(pprint.saferepr({2: None, 1: [True, 2 ** 70, -0.0]}))


class Row(list):
    pass


class Shown(dict):
    def __repr__(self):
        return "Shown()"


print(pprint.pformat([Row([3, 2]), Shown(a=1), (Row(), Keys())]))
print(pprint.pformat({"r": Row(range(12)), "s": Shown(z=1)}, width=20))

# A __str__ or __repr__ that returns something other than a str.
class Five:
    def __str__(self):
        return 5


class NoneRepr:
    def __repr__(self):
        return None


class Gen:
    def __str__(self):
        yield "x"


for obj in [Five(), NoneRepr(), Gen()]:
    for call in [str, repr]:
        try:
            print(call(obj) if call is str or not isinstance(obj, (Five, Gen)) else "-")
        except TypeError as e:
            print("TypeError", e)

# The method helpers of functools: partialmethod, cached_property computed once per instance,
# singledispatch on classes and singledispatchmethod.
from functools import partialmethod, cached_property, singledispatch, singledispatchmethod


class Cell:
    def __init__(self):
        self.state = None

    def set_state(self, value, source="user"):
        self.state = (value, source)
        return self.state

    set_on = partialmethod(set_state, True)
    set_off = partialmethod(set_state, False, source="auto")

    @cached_property
    def heavy(self):
        print("computing")
        return [1, 2, 3]

    @singledispatchmethod
    def show(self, arg):
        return "object " + repr(arg)

    @show.register(int)
    def _show_int(self, arg):
        return "int " + str(arg + 1)

    @show.register(list)
    def _show_list(self, arg):
        return "list of " + str(len(arg))


c = Cell()
print(c.set_on(), c.set_off(), c.set_on(source="x"), c.heavy, c.heavy is c.heavy, Cell().heavy)
print(c.show(1), c.show([1, 2]), c.show("s"))


class Base:
    pass


class Child(Base):
    pass


@singledispatch
def kind(x):
    return "default"


@kind.register(Base)
def _kind_base(x):
    return "base"


@kind.register(str)
def _kind_str(x):
    return "text"


print(kind(Child()), kind(Base()), kind("s"), kind(3.5), kind.dispatch(str) is not kind.dispatch(int))

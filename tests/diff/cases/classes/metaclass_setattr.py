# A store on a class goes straight into the class: its metaclass's __setattr__, and a setter of
# a property on the metaclass, are not called (CPython calls both). Reads through a
# metaclass's property and methods work as in CPython.
class Meta(type):
    def __setattr__(cls, name, value):
        print("Meta.__setattr__", name, value)
        super().__setattr__(name, value * 10)

    @property
    def label(cls):
        return "label of " + cls.__name__

    def where(cls):
        return "class " + cls.__name__


class C(metaclass=Meta):
    pass


C.x = 5
print(C.x)
setattr(C, "y", 2)
print(C.y)
print(C.label)
print(C.where())

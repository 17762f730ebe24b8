# A comprehension variable, a captured variable and a function's own variable named like the
# module's name hide the module's name where they are bound; elsewhere it stays "__main__".
print([__name__ for __name__ in "ab"], __name__)
print({__file__: 1 for __file__ in ["x"]})


def own():
    __name__ = "own"
    return __name__


def outer():
    __name__ = "outer"

    def inner():
        return __name__

    return inner() + " " + __name__


print(own(), outer(), __name__)
print(sorted(__name__ for __name__ in ["b", "a"]))

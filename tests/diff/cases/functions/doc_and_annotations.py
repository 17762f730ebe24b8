# Docstrings and annotations are not kept: a function's __doc__ is None and its
# __annotations__ an empty dict; a class has no __doc__, and its __annotations__ hold the
# annotations' source texts. CPython keeps the docstrings and evaluates the annotations.
def area(width: float, height: "float" = 1.0) -> float:
    """The area of a rectangle."""
    return width * height


def plain(x):
    return x


class Shape:
    """A shape."""

    sides: int = 0
    name: str

    def describe(self) -> str:
        """What the shape is."""
        return "shape"


print(repr(area.__doc__), area.__annotations__)
print(repr(plain.__doc__), plain.__annotations__)
print(repr(Shape.describe.__doc__))
print(getattr(Shape, "__doc__", "no __doc__"))
print(Shape.__annotations__)

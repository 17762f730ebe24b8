# An annotated attribute whose value uses the class's own attributes reads them from the class
# body, not from the scope around the class, at module level and inside a function.
x = "module"


class C:
    x = 1
    y: int = x + 1
    w = y * 10


print(C.x, C.y, C.w, sorted(C.__annotations__))


def make():
    x = "local"

    class D:
        x = 2
        y: int = x + 1

    return D.y, x


print(make())

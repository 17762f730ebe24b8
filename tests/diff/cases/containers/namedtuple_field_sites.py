# One field read site seeing many kinds of records in turn: namedtuples of two classes with the
# field at different places, a subclass whose instances carry their own attributes, a class
# whose field is replaced after the site has read it, and a record holding fewer items.
import collections

A = collections.namedtuple("A", "x y")
B = collections.namedtuple("B", "y x")


class C(A):
    def total(self):
        return self.x + self.y


def read_x(r):
    return r.x


def read_y(r):
    return r.y


records = [A(1, 2), B(3, 4), A(5, 6), C(7, 8), B(9, 10)]
for _ in range(3):
    print([read_x(r) for r in records], [read_y(r) for r in records])

c = C(11, 12)
c.extra = "own"
print(read_x(c), read_y(c), c.extra, c.total())

# A new property in the field's place answers from then on, at a site that read the field.
print([read_x(r) for r in records[:2]])
A.x = property(lambda self: "replaced " + str(tuple.__getitem__(self, 0)))
print([read_x(r) for r in records], read_x(c))
print(read_x(B(1, 2)), read_y(A(1, 2)))

short = tuple.__new__(B, (1,))
for _ in range(2):
    try:
        print(read_y(short), read_x(short))
    except IndexError as e:
        print("IndexError", e)

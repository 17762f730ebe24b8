point = (3, 4)
x, y = point
print(point, x, y, point + (5,), point * 2, len(point))
first, *rest = [1, 2, 3, 4]
print(first, rest)
print((1, 2) < (1, 3), (2,) == (2,), tuple([7, 8]))

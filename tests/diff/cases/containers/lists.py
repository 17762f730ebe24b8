values = [5, 3, 8, 1]
values.append(7)
values.sort()
print(values, len(values), values[0], values[-1], values[1:3])
values.reverse()
print(values, 8 in values, 2 in values)
squares = [x * x for x in range(6) if x % 2 == 0]
print(squares, sum(squares), min(squares), max(squares))
nested = [[1, 2], [3], []]
print(nested, [len(n) for n in nested])

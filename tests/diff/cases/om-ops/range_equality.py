# Ranges compare by start, stop and step, not by the items they hold.
print(range(0) == range(1, 1))
print(range(0, 3) == range(0, 3))
print(range(0, 3, 2) == range(0, 4, 2))
print(range(5) != range(0, 5))
print([range(2)] == [range(0, 2, 1)])

readings = [3, 5, 8]
print(readings.index(5))
print(readings.index(7))

# abs, divmod and pow over ints, big ints, bools and floats.
print(abs(-3), abs(3), abs(-2**80), abs(True), abs(-0.0), abs(-1.5), abs(float("-inf")))
print(divmod(7, 2), divmod(7, -2), divmod(-7, 2), divmod(-7, -2), divmod(0, 5))
print(divmod(7.5, 2), divmod(-7.5, 2), divmod(2**70, 3), divmod(-2**70, 7), divmod(True, 2))
print(pow(2, 10), pow(2, -1), pow(2.0, 3), pow(-8, 3), pow(2, 100), pow(0, 0))
print(pow(2, 10, 1000), pow(3, 2, -5), pow(-3, 3, 5), pow(7, 0, 1), pow(2, 200, 10**9 + 7))
print(pow(True, True, 7), pow(3, 3, -7), pow(10**30, 3, 97))

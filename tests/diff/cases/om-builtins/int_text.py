# int() and float() of ASCII text, with bases and signs.
print(int("0"), int("-12"), int("+7"), int("  42  "), int("1_000_000"), int("007"))
print(int("ff", 16), int("FF", 16), int("0xff", 16), int("0xff", 0), int("0o17", 0), int("0b101", 0))
print(int("z", 36), int("-10", 2), int("  1_0  ", 8), int("123456789012345678901234567890"))
print(int(3.99), int(-3.99), int(True), int(1e20), int(-0.0))
print(float("1.5"), float("  -2e3 "), float("inf"), float("-Infinity"), float("nan"), float("1_0.5"))
print(float(" 0.1 "), float("1e-320"), float("1e400"), float("-1e400"), float(10**20), float(True))
print(int("ff", base=16), int("12", 10), bool(), bool(0), bool(0.5), bool(""), bool("x"), bool([]))

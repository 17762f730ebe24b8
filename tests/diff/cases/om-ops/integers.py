# Small and big integers: arithmetic across the 64-bit edge, floor division and modulo signs,
# powers, shifts and bit operations.
edge = 9223372036854775807
values = [0, 1, -1, 7, -7, edge, -edge - 1, edge + 1, 2 ** 100, -(3 ** 70)]
for a in values:
    for b in [1, -1, 3, -3, 2 ** 64 + 1]:
        print(a + b, a - b, a * b, a // b, a % b, divmod(a, b))
print(2 ** 64, (-2) ** 63, 10 ** 30 // 7, -(10 ** 30) // 7, 10 ** 30 % -7)
print(1 << 70, -1 << 3, (2 ** 100) >> 90, -5 >> 1, 5 & 3, 5 | 8, 5 ^ 1, ~5, ~(2 ** 70))
print(edge * edge, -edge * edge, abs(-edge - 1), -(-edge - 1))
print(7 / 2, -7 / 2, 2 ** 53 + 3 + 0.0, 2 ** -2, 0 ** 0)
print(True + True, True * 3, False - 1, 3 // True)

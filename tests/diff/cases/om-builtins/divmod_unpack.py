# q, r = divmod(x, y) run many times from one place: signs, the smallest small int, big
# ints, floats, bools and a class's __divmod__ unpack as the tuple would; the tuple itself
# when it is kept; a zero divisor and a non-number still raise.
class D:
    def __divmod__(self, other):
        return ("q", other)


pairs = [(7, 2), (-7, 2), (7, -2), (-7, -2), (0, 5), (6, 3), (-(2 ** 47), -1), (-(2 ** 47), 1),
         (2 ** 47 - 1, -7), (10 ** 20, 7), (7, 10 ** 20), (7.5, 2), (-7.5, 2.0), (True, 2), (9, True),
         (D(), 4)]
total = 0
seen = []
for i in range(300):
    x, y = pairs[i % len(pairs)]
    q, r = divmod(x, y)
    if i < len(pairs):
        seen.append((q, r))
    if isinstance(q, int):
        total += q % 1000 + r
print(total)
print(seen)
t = divmod(17, 5)
print(t, type(t).__name__)
for x, y in [(1, 0), (1.0, 0), ("a", 1)]:
    try:
        q, r = divmod(x, y)
        print(q, r)
    except (ZeroDivisionError, TypeError) as e:
        print(type(e).__name__)
try:
    a, b, c = divmod(5, 2)
except ValueError:
    print("ValueError")

# Shifts, bitwise operators and @ that numbers do not have: the message names each operand's
# own type, in its own order, and an augmented assignment names its augmented operator.
def attempt(a, b):
    out = []
    for name, f in (("<<", lambda: a << b), (">>", lambda: a >> b), ("&", lambda: a & b),
                    ("|", lambda: b | a), ("^", lambda: a ^ b), ("@", lambda: a @ b)):
        try:
            out.append(f())
        except TypeError as e:
            out.append(str(e))
    return out


def augmented(a, b):
    out = []
    for op in range(6):
        c = a
        try:
            if op == 0:
                c <<= b
            elif op == 1:
                c >>= b
            elif op == 2:
                c &= b
            elif op == 3:
                c |= b
            elif op == 4:
                c ^= b
            else:
                c @= b
            out.append(c)
        except TypeError as e:
            out.append(str(e))
    return out


for a, b in [(3.5, 1), (3.5, True), (1, 2.5), (2**80, 2.5), (1.5, 2.5), (6, 3), (2**70, 3), (True, 2)]:
    print(attempt(a, b))
    print(augmented(a, b))
x = 1.5
try:
    x <<= 2
except TypeError as e:
    print(e)

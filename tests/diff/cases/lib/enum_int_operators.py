# IntEnum members in arithmetic, bitwise and shift operators on either side, with ints and with
# each other, and as indexes, sort keys and sum terms.
import enum
class P(enum.IntEnum):
    A = 1
    B = 2
    C = 6
print(P.A | P.B, P.C & P.B, P.C ^ P.A, 8 | P.A, 7 & P.B, 1 ^ P.C, P.A << 3, P.C >> 1)
print(P.C - P.A, 10 - P.C, 3 * P.B, P.C / P.B, P.C // 4, P.C % 4, P.B ** 3, -P.B, ~P.A, abs(P.A), bool(P.A))
print(sorted([P.C, P.A, P.B]), max(P), sum([P.A, P.B]), P.A + P.B, [10, 20, 30][P.B])
print(12 / P.C, 13 // P.C, 13 % P.C, 2 ** P.B, 1 << P.B, 64 >> P.B, P.C / P.B, P.C // P.B, P.C % P.B, P.B ** P.B)

# decimal: operands made by every constructor path (their slots in different orders) mixed in
# one step, contexts of a subclass and copied ones, and the flags and traps a rounded step sets.
import copy
from decimal import (Decimal, Context, Inexact, Rounded, localcontext, getcontext, ROUND_HALF_UP,
                     ROUND_DOWN, ROUND_05UP)


class Money(Decimal):
    pass


made = [Decimal("12.34"), Decimal(7), Decimal(-3), Decimal((1, (4, 5, 6), -2)), Decimal(2.5),
        copy.copy(Decimal("0.125")), -Decimal("9.99"), abs(Decimal("-1.1")), +Decimal("3.000"),
        Decimal(Money("4.2")), Decimal("1E+2"), Decimal("-0.0"), Decimal(10 ** 17), Decimal("0.3") * 1]
for a in made:
    row = []
    for b in made:
        row.append(str(a * b))
        row.append(str(a + b))
        row.append(str(a - b))
        row.append(repr(a < b) + repr(a == b) + repr(a >= b))
        if b:
            row.append(str(a / b))
        row.append(str(a.quantize(Decimal("0.01"))))
    print(" ".join(row))

m = Money("2.50")
print(type(m * Decimal(2)).__name__, type(Decimal(2) * m).__name__, m * Decimal(2), Decimal(2) * m)
print(type(m + m).__name__, m + m, type(m.quantize(Decimal("0.1"))).__name__)


class LedgerContext(Context):
    note = "ledger"


for ctx in (LedgerContext(prec=6), LedgerContext(prec=3, rounding=ROUND_DOWN), Context(prec=2, rounding=ROUND_05UP).copy()):
    ctx.clear_flags()
    print(ctx.multiply(Decimal("1.23456"), Decimal(7)), ctx.add(Decimal("999.9"), Decimal("0.15")),
          ctx.divide(Decimal(1), Decimal(7)), Decimal("2.675").quantize(Decimal("0.1"), context=ctx),
          sorted(k.__name__ for k, v in ctx.flags.items() if v), getattr(ctx, "note", None))

with localcontext(LedgerContext(prec=4, rounding=ROUND_HALF_UP)) as ctx:
    print(Decimal("1.23456") * Decimal(1), Decimal("1") / Decimal(3), Decimal("5.5555") + Decimal(0),
          sorted(k.__name__ for k, v in ctx.flags.items() if v))
    ctx.clear_flags()
    print(Decimal("1.5") * Decimal("2"), sorted(k.__name__ for k, v in ctx.flags.items() if v))
    ctx.traps[Inexact] = True
    for step in (lambda: Decimal(1) / Decimal(3), lambda: Decimal("1.23456") * 1, lambda: Decimal("1.2") * 2,
                 lambda: Decimal("1.23456").quantize(Decimal("0.01"))):
        try:
            print(step())
        except Inexact as e:
            print("Inexact", type(e).__name__)
    ctx.traps[Inexact] = False
    ctx.traps[Rounded] = True
    for step in (lambda: Decimal("1.20000") * 1, lambda: Decimal("4.5") + Decimal("0.5"),
                 lambda: Decimal("1.5").quantize(Decimal("0.1")), lambda: Decimal("1.55").quantize(Decimal("0.1"))):
        try:
            print(step())
        except Rounded as e:
            print("Rounded", type(e).__name__)

print(getcontext().prec, sorted(k.__name__ for k, v in getcontext().flags.items() if v))

# Every rounding mode, as the context's and as quantize's own, on steps that round.
from decimal import ROUND_UP, ROUND_CEILING, ROUND_FLOOR, ROUND_HALF_EVEN, ROUND_HALF_DOWN
for mode in (ROUND_DOWN, ROUND_HALF_UP, ROUND_HALF_EVEN, ROUND_CEILING, ROUND_FLOOR, ROUND_UP,
             ROUND_HALF_DOWN, ROUND_05UP):
    ctx = Context(prec=4, rounding=mode)
    row = []
    for a, b in (("1.2345", "1"), ("-1.2345", "1"), ("2.5005", "1"), ("-0.05555", "1"), ("123.45", "-1.01")):
        ctx.clear_flags()
        row.append(str(ctx.multiply(Decimal(a), Decimal(b))))
        row.append(str(ctx.add(Decimal(a), Decimal("0.00001"))))
        row.append(str(ctx.divide(Decimal(a), Decimal(3))))
        row.append(str(Decimal(a).quantize(Decimal("0.01"), rounding=mode)))
        row.append("".join(k.__name__[0] for k, v in ctx.flags.items() if v))
    print(mode, " ".join(row))

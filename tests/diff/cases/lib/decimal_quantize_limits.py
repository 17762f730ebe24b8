# quantize against a context's Emax: values whose digits reach past it are InvalidOperation,
# those just inside are rounded to the target exponent, at small and wide Emax alike.
from decimal import Decimal, Context, InvalidOperation, ROUND_HALF_UP, ROUND_HALF_EVEN

for emax in (3, 5, 13, 14, 15, 40):
    ctx = Context(prec=28, Emax=emax, Emin=-emax, traps=[])
    for text in ("1", "99999", "123456", "1e3", "9.99e2", "12345678901234", "123456789012345", "0.5"):
        for target in ("1", "0.01", "1e1"):
            ctx.clear_flags()
            r = Decimal(text).quantize(Decimal(target), rounding=ROUND_HALF_UP, context=ctx)
            print(emax, text, target, r, ctx.flags[InvalidOperation])

wide = Context(prec=50, traps=[])
for text in ("1" * 30, "9" * 20 + ".5", "-" + "7" * 16 + ".125"):
    print(Decimal(text).quantize(Decimal("0.1"), rounding=ROUND_HALF_EVEN, context=wide))
try:
    Decimal("1e5").quantize(Decimal("1"), context=Context(Emax=3, Emin=-3))
except InvalidOperation as e:
    print("InvalidOperation", type(e).__name__)

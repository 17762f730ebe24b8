# Integral powers under a context of the widest precision and exponent range: exact results,
# whatever the working precision the general power would take.
from decimal import (Decimal, Context, getcontext, setcontext, Inexact, Rounded, Overflow,
                     InvalidOperation, MAX_PREC, MAX_EMAX, MIN_EMIN)

SIGNALS = [Inexact, Rounded, Overflow, InvalidOperation]


def flags(ctx):
    return "".join(s.__name__[0:3] for s in SIGNALS if ctx.flags[s])


D = Decimal

# Powers at the widest precision give their exact value.
wide = Context(prec=MAX_PREC, Emax=MAX_EMAX, Emin=MIN_EMIN)
setcontext(wide)
r = D(3) ** 2000
print(len(str(r)), str(r)[:30], str(r)[-30:], flags(wide))
r = D(-3) ** 2001
print(len(str(r)), str(r)[:30], flags(wide))
r = D("1.5") ** 300
print(len(str(r)), str(r)[:30], str(r)[-10:], flags(wide))
r = wide.power(D(7), 500)
print(len(str(r)), str(r)[-20:], flags(wide))
print(D(10) ** 100 == D(10 ** 100), D(2) ** 0, D(0) ** 5)
setcontext(Context())
print(getcontext().prec, D(3) ** 2000)

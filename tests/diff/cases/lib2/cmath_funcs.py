# cmath: the complex functions on ordinary and branch-cut arguments, polar/rect, classification and isclose.
import cmath
def show(z):
    return "(%.12g%+.12gj)" % (z.real, z.imag)
values = [complex(1, 2), complex(-3, 0.5), complex(0.5, -0.25), complex(2, 0), complex(-2, 0), complex(0, 1)]
for name in ("sqrt", "exp", "log", "log10", "sin", "cos", "tan", "asin", "acos", "atan", "sinh", "cosh", "tanh", "asinh", "acosh", "atanh"):
    f = getattr(cmath, name)
    print(name, " ".join(show(f(v)) for v in values if not (name == "atan" and v == complex(0, 1))))
print(show(cmath.log(8, 2)), round(cmath.phase(complex(-1, 0)), 12), [round(x, 12) for x in cmath.polar(complex(3, 4))], show(cmath.rect(2, cmath.pi / 2)))
print(cmath.isfinite(complex(1, 2)), cmath.isinf(complex(float("inf"), 0)), cmath.isnan(complex(0, float("nan"))), cmath.isclose(complex(1, 1), complex(1, 1.0000000001)))
print(round(cmath.pi, 10), round(cmath.e, 10), round(cmath.tau, 10), cmath.inf, show(cmath.sqrt(-4)), show(cmath.sqrt(4)))
try:
    cmath.log(0)
except ValueError as e:
    print("ValueError", e)

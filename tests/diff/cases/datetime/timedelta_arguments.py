# None counts as 0; fractions are summed and rounded once; a NaN factor gives a zero duration.
from datetime import timedelta


def attempt(label, f):
    try:
        print(label, "->", repr(f()))
    except Exception as e:
        print(label, "->", type(e).__name__)


attempt("days=None", lambda: timedelta(days=None))
attempt("microseconds=1.5", lambda: timedelta(microseconds=1.5))
attempt("seconds=0.5, microseconds=0.5", lambda: timedelta(seconds=0.5, microseconds=0.5))
attempt("* nan", lambda: timedelta(days=1) * float("nan"))

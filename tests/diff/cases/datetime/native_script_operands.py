# The datetime module's values beside instances of script classes: a script operand's own
# method, the reflected one a native class lacks the operator for, and != asking both __ne__
# before any __eq__.
from datetime import date, datetime, timedelta


class Right:
    def __radd__(self, other):
        return ("radd", type(other).__name__)

    def __rsub__(self, other):
        return ("rsub", type(other).__name__)

    def __rmul__(self, other):
        return ("rmul", type(other).__name__)

    def __gt__(self, other):
        return ("gt", type(other).__name__)

    def __eq__(self, other):
        return ("eq", type(other).__name__)


class Left:
    def __add__(self, other):
        return ("add", type(other).__name__)

    def __lt__(self, other):
        return ("lt", type(other).__name__)


class Ne:
    def __init__(self):
        self.calls = []

    def __ne__(self, other):
        self.calls.append("ne")
        return NotImplemented

    def __eq__(self, other):
        self.calls.append("eq")
        return NotImplemented


def show(f):
    try:
        return repr(f())
    except TypeError as e:
        return "TypeError"


td = timedelta(hours=5)
for v in (td, date(2024, 5, 1), datetime(2024, 5, 1, 6)):
    r, l = Right(), Left()
    print(type(v).__name__, show(lambda: v * r) if type(v) is not timedelta else "-")
    print("  ", show(lambda: l + v), show(lambda: l < v), show(lambda: l * v))
    n = Ne()
    print("  ", v != n, n.calls, n != v, n.calls, v == n, n.calls)

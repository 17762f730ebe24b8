# Calls of a script module's functions through the module, positional and with keywords, from
# one call site again and again: the site must see a rebinding of the name at once (by the
# module's own function or from outside), keep the argument errors, and give the same results
# as `from m import f`.
import pkg_calls
from pkg_calls import with_defaults as wd


def show(label, f):
    try:
        print(label, f())
    except TypeError:
        print(label, "TypeError")


for i in range(3):
    print(pkg_calls.plain(i), pkg_calls.with_defaults(i), pkg_calls.with_defaults(i, 9),
          pkg_calls.with_defaults(i, c=8), pkg_calls.with_defaults(c=i, a=1), wd(i, c=4))
    print(pkg_calls.keyword_only(i), pkg_calls.keyword_only(i, rev=True),
          pkg_calls.keyword_only(x=i, key=len))
    print(pkg_calls.positional_only(i), pkg_calls.positional_only(i, 6, c=1),
          pkg_calls.positional_only(i, 6, 2))
    print(pkg_calls.star(i), pkg_calls.star(i, 1, 2), pkg_calls.star(i, 3, z=1, a=2),
          pkg_calls.star(first=i, k=5))
    print(pkg_calls.counted(), pkg_calls.calls, pkg_calls.replaced(i))
    p = pkg_calls.Point(i, y=2)
    print(p.x, p.y, pkg_calls.Point(i).y, pkg_calls.root(16.0), pkg_calls.length("abc"))

# One site, the name rebound between its calls: by the module's own function, then from here.
results = []
for i in range(6):
    results.append(pkg_calls.plain(i))
    if i == 1:
        pkg_calls.swap_plain()
    if i == 3:
        pkg_calls.plain = lambda x, k=1: -x * k
print(results)
print([pkg_calls.plain(2, k=3) for _ in range(2)])
pkg_calls.plain = pkg_calls.keyword_only
print([pkg_calls.plain(n, rev=n) for n in range(2)], wd(0))


def site(f_name):
    # The same source site reaches different functions of the module.
    return [getattr(pkg_calls, f_name)(1), pkg_calls.star(1, x=f_name)]


print(site("keyword_only"), site("with_defaults"))

# The argument errors, on the first call from a site and on later ones.
for _ in range(2):
    show("missing", lambda: pkg_calls.keyword_only())
    show("unexpected", lambda: pkg_calls.keyword_only(1, nope=2))
    show("duplicate", lambda: pkg_calls.positional_only(1, 2, 3, c=4))
    show("too many", lambda: pkg_calls.counted(1))
    show("positional-only by name", lambda: pkg_calls.positional_only(a=1))
    show("keyword given twice", lambda: pkg_calls.star(1, first=2))
    show("not callable", lambda: pkg_calls.calls(1))
try:
    pkg_calls.absent(1)
except AttributeError as e:
    print("AttributeError:", e)

def g(a, *args, b, **kw):
    return a, args, b, kw


def h(*, k=3):
    return k


def gather(*nums):
    return nums


print(g(1, 2, 3, b=4, c=5))
print(g(1, b=2))
print(h(), h(k=4))
print(gather(), gather(1, 2, 3))
call = h  # called as a value, so the arguments are bound when the call runs
try:
    call(1)
except TypeError:
    print("TypeError")

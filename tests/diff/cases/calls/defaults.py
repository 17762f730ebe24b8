def f(a, b=5, c=6):
    return (a, b, c)


print(f(1), f(1, 2), f(1, 2, 3))
print(f(1, c=9), f(a=2), f(c=1, b=2, a=3))
call = f  # called as a value, so the arguments are bound when the call runs
try:
    call()
except TypeError:
    print("TypeError")
try:
    call(1, a=2)
except TypeError:
    print("TypeError again")

# A top-level function keeps the defaults its def gave: a store to __defaults__ or
# __kwdefaults__ on it is not used by VoraRa's calls (function objects made inside functions,
# methods and lambdas do use it).
def f(a, b=1, *, c=2):
    return (a, b, c)


f.__defaults__ = (10,)
f.__kwdefaults__ = {"c": 20}
g = f
print(f(0), g(0), f.__defaults__, f.__kwdefaults__)
try:
    f.__defaults__ = [1]
except TypeError as e:
    print("TypeError:", e)

# warnings: filters and actions, once/default registries, catch_warnings(record=True), showwarning hooks.
import warnings
with warnings.catch_warnings(record=True) as log:
    warnings.simplefilter("always")
    warnings.warn("first")
    warnings.warn("dep", DeprecationWarning)
    warnings.warn(RuntimeWarning("as instance"))
    print([(str(w.message), w.category.__name__) for w in log])
with warnings.catch_warnings(record=True) as log:
    warnings.simplefilter("ignore")
    warnings.warn("hidden")
    warnings.filterwarnings("always", message="show")
    warnings.warn("show me")
    warnings.warn("not me")
    print([str(w.message) for w in log])
with warnings.catch_warnings():
    warnings.simplefilter("error", UserWarning)
    try:
        warnings.warn("boom")
    except UserWarning as e:
        print("raised", e)
    warnings.simplefilter("error")
    try:
        warnings.warn("x", DeprecationWarning)
    except DeprecationWarning as e:
        print("raised dep", e)
with warnings.catch_warnings(record=True) as log:
    warnings.simplefilter("once")
    for i in range(3):
        warnings.warn("again")
    print(len(log))
with warnings.catch_warnings(record=True) as log:
    warnings.simplefilter("default")
    for i in range(3):
        warnings.warn("same place")
    print(len(log))
seen = []
def show(message, category, filename, lineno, file=None, line=None):
    seen.append(str(message))
old = warnings.showwarning
warnings.showwarning = show
warnings.warn("to hook", UserWarning)
warnings.showwarning = old
print(seen)
print(warnings.formatwarning("msg", UserWarning, "f.py", 3, "x = 1"))
try:
    warnings.simplefilter("bogus")
except AssertionError as e:
    print("AssertionError", e)
try:
    warnings.warn("x", int)
except TypeError as e:
    print("TypeError")

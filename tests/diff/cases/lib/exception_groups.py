# Exception groups: construction errors, str/repr, split by type, tuple and predicate, nested groups.
eg = ExceptionGroup("g", [ValueError(1), TypeError(2), ExceptionGroup("inner", [ValueError(3), KeyError(4)])])
print(str(eg))
print(repr(eg))
print(eg.message, len(eg.exceptions))
m, r = eg.split(ValueError)
print(repr(m))
print(repr(r))
m, r = eg.split((KeyError, TypeError))
print(repr(m), repr(r))
m, r = eg.split(lambda e: isinstance(e, ValueError) and e.args[0] == 3)
print(repr(m))
print(eg.split(Exception)[0] is eg, eg.split(OSError)[0])
print(repr(eg.subgroup(KeyError)))
print(isinstance(eg, Exception), isinstance(eg, BaseExceptionGroup))
for bad in ([1], [], "x"):
    try:
        ExceptionGroup("bad", bad)
    except (TypeError, ValueError) as e:
        print(type(e).__name__, e)
try:
    ExceptionGroup("bad", [KeyboardInterrupt()])
except TypeError as e:
    print("TypeError", e)
print(repr(BaseExceptionGroup("b", [KeyboardInterrupt()])))
try:
    raise ExceptionGroup("raised", [OSError("disk")])
except ExceptionGroup as e:
    print("caught", repr(e.exceptions))

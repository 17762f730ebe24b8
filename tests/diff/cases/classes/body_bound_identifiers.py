# A class body that runs statements binds its except-clause and import names in the class
# namespace, never in the enclosing scope.
e = "outer"
os = "outer os"
tau = "outer tau"


class Handler:
    try:
        raise ValueError("x")
    except ValueError as e:
        print("caught", e)
    y = 1


print(Handler.y, hasattr(Handler, "e"), e)


class Nested:
    for i in range(2):
        try:
            raise KeyError(i)
        except KeyError as e:
            print("loop", repr(e))
            if i:
                del e
    done = True


print(Nested.done, hasattr(Nested, "e"), e)


class Star:
    try:
        raise ExceptionGroup("eg", [ValueError(1)])
    except* ValueError as e:
        print("star", type(e).__name__, len(e.exceptions))
    w = 1


print(Star.w, hasattr(Star, "e"), e)


class Imports:
    if True:
        import os
        from math import tau
    name = os.__name__
    half = tau / 2


print(Imports.name, Imports.half, Imports.os.__name__, os, tau)


def inside():
    e = "local"

    class Local:
        try:
            raise KeyError("k")
        except KeyError as e:
            print("local", repr(e))
        z = 2

    print(Local.z, hasattr(Local, "e"), e)


inside()

a = "outer a"
rest = "outer rest"


class Match:
    for item in [(1, 2), {"k": 3, "m": 4}, [5, 6, 7], 8]:
        match item:
            case (a, b):
                pair = a + b
            case {"k": k, **rest}:
                keys = sorted(rest)
            case [first, *others] if first > 4 and len(others) == 2:
                tail = others
            case int(n) | n if n > 7:
                number = n


print(Match.pair, Match.a, Match.b, Match.keys, Match.rest, Match.k)
print(Match.tail, Match.first, Match.number, Match.n, a, rest)


class Guarded:
    match 3:
        case n if n > 5:
            big = True
        case _:
            big = False


print(Guarded.big, Guarded.n)

q = "outer q"
Inner = "outer Inner"


class Scopes:
    for q in range(2):
        pass
    doubled = [q * 2 for q in range(3)]
    pairs = {k: v for k, v in zip("ab", range(q, q + 2))}

    class Inner:
        v = 1

    if True:
        class Deep:
            w = 2


print(Scopes.q, Scopes.doubled, Scopes.pairs, Scopes.Inner.v, Scopes.Deep.w, Inner, q)

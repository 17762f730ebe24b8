for v in range(3):
    try:
        if v == 0:
            raise ValueError("zero")
        if v == 1:
            raise KeyError("one")
        print("value", v)
    except ValueError as e:
        print("caught", e)
    except (KeyError, IndexError) as e:
        print("lookup", e)
    else:
        print("no error")
    finally:
        print("finally", v)

i = 0
while True:
    try:
        i += 1
        if i == 3:
            break
    finally:
        print("leaving", i)
print("after", i)

try:
    try:
        raise ValueError("inner")
    except ValueError:
        print("handling")
        raise
except ValueError as outer:
    print("re-raised", outer)

try:
    try:
        raise KeyError("k")
    except ValueError:
        print("not here")
except KeyError as e:
    print("passed through", e)

try:
    x = 1 // 0
except ZeroDivisionError:
    x = -1
print(x)


def guarded(v):
    try:
        if v:
            return "early"
    finally:
        print("cleanup", v)
    return "late"


def first_even(limit):
    for n in range(1, limit):
        try:
            if n % 2 == 0:
                return n
        finally:
            print("checked", n)
    return None


print(guarded(True), guarded(False))
print(first_even(6))

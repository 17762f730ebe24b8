# A return, break or continue in a finally block that runs on the way out of a return takes
# the place of that return; one that is not reached leaves the return as it was.
def replaced():
    try:
        return "try"
    finally:
        return "finally"


def maybe(k):
    try:
        return ["try", k]
    finally:
        if k:
            return "finally"


def broken():
    while True:
        try:
            return "try"
        finally:
            break
    return "after the loop"


def continued():
    seen = []
    for i in range(3):
        try:
            seen.append(i)
            return seen
        finally:
            continue
    return ["after", seen]


def nested(k):
    for i in range(2):
        try:
            try:
                return ["inner", i]
            finally:
                if k == i:
                    break
        finally:
            print("outer finally", i)
    return "broke at " + str(k)


def typed(n: int) -> int:
    try:
        return n + 1
    finally:
        if n > 5:
            return n * 2


def in_loop():
    out = []
    for i in range(4):
        try:
            if i % 2:
                return out
        finally:
            if i < 3:
                out.append(i)
                continue
    return out


def handled():
    try:
        return 1
    finally:
        try:
            raise ValueError("v")
        except ValueError:
            return 2


def through_inner_finally():
    for i in range(3):
        try:
            return i
        finally:
            try:
                pass
            finally:
                if i < 2:
                    continue
    return "end"


print(replaced())
print(maybe(0), maybe(1))
print(broken())
print(continued())
print(nested(0), nested(1), nested(5))
print(typed(1), typed(10))
print(in_loop())
print(handled(), through_inner_finally())

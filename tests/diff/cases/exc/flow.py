# try/except/else/finally with return, break and continue passing through finally.
def f(kind):
    log = []
    try:
        log.append("try")
        if kind == 1:
            raise ValueError("v")
        if kind == 2:
            return log + ["returned"]
    except ValueError as e:
        log.append("except " + str(e))
    else:
        log.append("else")
    finally:
        log.append("finally")
    return log


for k in range(3):
    print(f(k))


def g():
    try:
        return "try"
    finally:
        print("finally runs before the return")


print(g())

out = []
for i in range(5):
    try:
        if i == 1:
            continue
        if i == 3:
            break
        out.append(i)
    finally:
        out.append("f" + str(i))
print(out)


def h():
    for i in range(3):
        try:
            try:
                raise KeyError(i)
            finally:
                print("inner finally", i)
        except KeyError as e:
            print("caught", e)
    return "done"


print(h())

def counter():
    n = 0

    def inc():
        nonlocal n
        n += 1
        return n

    def get():
        return n

    return inc, get


inc, get = counter()
inc()
inc()
print(get(), inc(), get())


def late():
    def f():
        return x

    try:
        f()
    except NameError:
        print("NameError")
    x = 1
    return f()


print(late())

# A name bound by a comprehension or a match case is called as that value, also where a module
# function or a builtin of the same name exists.
def f():
    return "module f"


fs = [lambda: "loop f"]
print([f() for f in fs])


def in_function():
    return [f() for f in fs]


print(in_function())
print({f() for f in fs})
print({f(): 1 for f in fs})
print(list(f() for f in fs))
print([len("abc") for len in [lambda s: "own " + s]])
print([len(*["abc"]) for len in [lambda s: "own " + s]])
print([print() for print in [lambda: "not printed"]])


def by_case(v):
    match v:
        case f:
            return f()


print(by_case(lambda: "case f"))

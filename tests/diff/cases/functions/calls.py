# Module functions called directly: recursion, keywords in any order, literal and evaluated
# defaults (evaluated once, when the def runs), functions without a return value.
def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)


def place(a, b, c=5):
    return a * 100 + b * 10 + c


def order(tag):
    print("evaluated", tag)
    return tag


def remember(item, seen=order("default")):
    return seen + item


def shout(text, end="!"):
    print(text + end)


print(fib(15))
print(place(1, 2), place(1, c=3, b=2), place(c=9, b=8, a=7))
print(place(order(1), c=order(3), b=order(2)))
print(remember("a"), remember("b"))
shout("hi")
shout("bye", end=".")

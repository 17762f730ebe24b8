# A __next__ (or a method a loop calls for it) whose receiver leaves with its result: returned
# through the loop variable, stored in a global, handed to a generator. The iterator must live
# on as long as those hold it, after the loop that made it is gone and other objects were made.
G = None


def gen(o):
    yield o


class It:
    def __init__(self, kind):
        self.kind = kind
        self.n = 0
        self.tag = "it%d" % kind

    def __iter__(self):
        return self

    def __next__(self):
        global G
        self.n += 1
        if self.kind == 0:
            return self
        if self.kind == 1:
            G = self
            if self.n > 2:
                raise StopIteration
            return self.n
        if self.kind == 2:
            return gen(self)
        x = self
        y = x
        return y


def first(kind):
    for x in It(kind):
        return x


def churn():
    return [[i] * 3 for i in range(300)]


r0 = first(0)
churn()
print(r0.tag, r0.n)
for v in It(1):
    print("item", v)
churn()
print(G.tag, G.n)
g = first(2)
churn()
print(next(g).tag)
r3 = first(3)
churn()
print(r3.tag)

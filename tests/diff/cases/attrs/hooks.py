class G:
    def __getattr__(self, name):
        return "missing:" + name


class A:
    def __getattribute__(self, name):
        if name == "secret":
            raise AttributeError(name)
        return "attr:" + name

    def __getattr__(self, name):
        return "fallback:" + name


class S:
    def __setattr__(self, name, value):
        print("setattr", name, value)
        object.__setattr__(self, name, value * 2)


g = G()
g.x = 1
print(g.x, g.y)
a = A()
print(a.foo, a.secret)
s = S()
s.v = 4
print(s.v)

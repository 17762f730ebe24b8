# A method call on instances of a warmed class: an instance that holds an attribute of the
# method's name calls that instead, however the attribute got there.
import copy


class K:
    def m(self):
        return "class"


class J:
    pass


def call(o):
    return o.m()


ks = [K() for _ in range(3)]
for j in range(80):  # many attributes, none of them "m"
    setattr(ks[1], "a%d" % j, j)
t = 0
for i in range(300):
    t += len(call(ks[i % 3]))
a = K()
setattr(a, "m", lambda: "setattr")
c = K()
object.__setattr__(c, "m", lambda: "object")
d = copy.copy(a)
e = J()
e.m = lambda: "moved"
e.__class__ = K
f = copy.deepcopy(e)
print(t, call(a), call(c), call(d), call(e), call(f), call(ks[1]))
del a.m
print(call(a), call(d))
ks[0].m = lambda: "later"
print([call(k) for k in ks])
setattr(ks[2], "m", lambda: "third")
print([call(k) for k in ks])

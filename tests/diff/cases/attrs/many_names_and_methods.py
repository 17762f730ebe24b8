# Instances holding more attribute names than a summary word has bits, so that some of them
# share a bit with the method names called on them: every call still finds the method, and an
# instance attribute of a method's name, set late or deleted again, is what the call takes.


class Wide:
    def ping(self):
        return "ping"

    def pong(self, x):
        return x + 1


def fill(obj, count, prefix):
    for k in range(count):
        setattr(obj, prefix + str(k), k)


objs = [Wide() for _ in range(3)]
fill(objs[0], 70, "a")
fill(objs[1], 130, "b")
fill(objs[2], 5, "c")

total = 0
for round_ in range(3):
    for o in objs:
        total += o.pong(round_)
        assert o.ping() == "ping"
print(total)

# A method name shadowed on one instance only, then uncovered again.
objs[1].ping = lambda: "own"
for o in objs:
    print(o.ping())
del objs[1].ping
for o in objs:
    print(o.ping())

# Attributes read and stored through the same sites across instances of different layouts.
def read_all(o, names):
    return sum(getattr(o, n) for n in names)


print(read_all(objs[0], ["a0", "a63", "a64", "a69"]), read_all(objs[1], ["b1", "b65", "b129"]))
for o in objs:
    o.z = 1
    o.z += 2
    print(o.z, len(vars(o)))

# Script methods named like the containers' own (get, append) on instances, lists and dicts
# at the same call site, with the instance's own attribute of that name, a subclass of a
# builtin container, and a method replaced on the class between calls.
class Store:
    def __init__(self):
        self.items = {}
        self.log = []

    def get(self, key, default=None):
        return self.items.get(key, default)

    def append(self, item):
        self.log.append(item)
        return len(self.log)


class Stack(list):
    def append(self, item):
        list.append(self, item * 2)


class Lookup(dict):
    def get(self, key, default="none"):
        return "sub:" + str(dict.get(self, key, default))


def fetch(obj, key):
    return obj.get(key)


def add(obj, item):
    return obj.append(item)


s = Store()
s.items["a"] = 1
receivers = [s, {"a": 2}, Lookup(a=3), s]
print([fetch(r, "a") for r in receivers], [fetch(r, "b") for r in receivers])
lists = [s, [], Stack(), s]
print([add(r, 5) for r in lists], s.log, lists[1], lists[2])

s.get = lambda key: "own:" + key
print(fetch(s, "a"))
del s.get
print(fetch(s, "a"))
Store.get = lambda self, key: "patched:" + key
print(fetch(s, "a"), fetch(Store(), "z"))
Store.append = 7
try:
    add(s, 1)
except TypeError as e:
    print("TypeError", e)

total = 0
for i in range(50):
    total += fetch(s, "k") == "patched:k"
print(total)

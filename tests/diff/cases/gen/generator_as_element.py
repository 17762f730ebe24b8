# A generator handed to a container method that takes one element is stored as it is, not
# run into a list; the methods that take iterables still consume it.
def count(n):
    for i in range(n):
        yield i


items = []
items.append(count(2))
items.insert(0, count(3))
print([list(g) for g in items])
made = [count(i) for i in range(3)]
print([list(g) for g in made])
s = set()
g = count(1)
s.add(g)
print(g in s, len(s))
d = {}
h = count(2)
print(d.setdefault("k", h) is h, d.get("missing", h) is h)
print(items.count(h), [h].index(h))
items.extend(count(3))
print(items[2:])
seen = set()
seen.update(count(4))
print(sorted(seen), "-".join(str(i) for i in count(3)))

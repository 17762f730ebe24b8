class P:
    def __init__(self, key, tag):
        self.key = key
        self.tag = tag
    def __lt__(self, other):
        return self.key < other.key
    def __repr__(self):
        return f"P({self.key}{self.tag})"
items = [P(2, "a"), P(1, "b"), P(2, "c"), P(1, "d"), P(3, "e"), P(3, "f")]
print(sorted(items))
print(sorted(items, reverse=True))
print(max(items), min(items))
lst = list(items)
lst.sort()
print(lst)
print(sorted(items, key=lambda p: -p.key))
many = [P(i % 10, i) for i in range(100)]
out = sorted(many)
print([p.tag for p in out][:12], out[-1])

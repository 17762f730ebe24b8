# Slices of texts with every kind of bound a loop gives them: positive, negative, past either
# end, empty and reversed ranges, steps, on ASCII and other texts; the pieces go on as texts.

texts = ["", "a", "12.375", "-0.0825", "abcdefghij", "中文abc", "x" * 100]
bounds = [None, 0, 1, 2, -1, -3, 5, 50, -50]
for s in texts:
    pieces = []
    for a in bounds:
        for b in bounds:
            pieces.append(s[a:b])
    for step in (1, 2, 3, -1, -2):
        pieces.append(s[::step])
        pieces.append(s[1::step])
        pieces.append(s[:-1:step])
        pieces.append(s[-2:0:step])
    print(repr(s[:12]), len(pieces), sum(len(p) for p in pieces), hash(tuple(pieces)) == hash(tuple(pieces)))
    print(pieces[:12], pieces[-10:])
    # The pieces are texts like any other: their methods, their own slices, joins and keys.
    joined = "|".join(p for p in pieces if p)
    print(joined[:60], joined.isascii(), joined.upper()[:20], pieces[5][::-1] + pieces[7][1:])
    counts = {}
    for p in pieces:
        counts[p] = counts.get(p, 0) + 1
    print(len(counts), max(counts.values()))

s = "0123456789"
i = 3
print(s[i:], s[:i], s[i:i + 2], s[-i:], s[i:-i], s[i::i], s[True:], s[:False])
try:
    print(s[::0])
except ValueError as e:
    print("ValueError", e)
try:
    print(s["1":])
except TypeError as e:
    print("TypeError")
big = 10**20
print(s[-big:big], s[big:], s[:-big] == "")

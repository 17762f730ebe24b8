seed = 12345
def rand(n):
    global seed
    seed = (seed * 1103515245 + 12345) % 2147483648
    return seed % n
def first(t):
    return t[0]
for n in (0, 1, 2, 31, 32, 33, 64, 65, 100, 1000):
    data = []
    for i in range(n):
        data.append(rand(n // 3 + 2))
    tagged = []
    for i in range(n):
        tagged.append((data[i], i))
    by_key = sorted(tagged, key=first)
    rev = sorted(tagged, key=first, reverse=True)
    expected = []
    for x in sorted(set(data), reverse=True):
        for t in tagged:
            if t[0] == x:
                expected.append(t)
    ascending = sorted(data)
    descending = sorted(data, reverse=True)
    backwards = sorted(descending)
    shuffled = list(data)
    shuffled.sort()
    print(n, by_key == sorted(tagged), rev == expected, ascending == backwards == shuffled,
          descending == ascending[::-1], sum(data))
strings = []
for x in range(20):
    strings.append(str(x))
print(sorted(strings), sorted(strings, key=len))
mods = []
for x in range(40):
    mods.append(x % 7)
print(sorted(mods, reverse=True))

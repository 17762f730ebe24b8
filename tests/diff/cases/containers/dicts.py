tags = {"温度": 21.5, "压力": 1.2}
tags["流量"] = 3
print(tags, len(tags))
for name, value in tags.items():
    print(name, value)
print(tags.get("液位"), tags.get("液位", 0), "温度" in tags)
del tags["压力"]
print(list(tags.keys()), sorted(tags))
counts = {}
for word in "a b a c b a".split():
    counts[word] = counts.get(word, 0) + 1
print(counts)

# The builtin types at scale: 10^6 s[i] on a 1 MB non-ASCII str (and on 10 MB, which must cost
# the same per access), 10^6 dict set/get with int and with str keys, del of 10^5 keys, sorted
# of 10^6 ints with and without a key, sorted of 10^4 objects ordered by __lt__, and
# enumerate and zip over 10^6 items. Prints a checksum of each part.


class Item:
    def __init__(self, key):
        self.key = key

    def __lt__(self, other):
        return self.key < other.key


def positions(n, length):
    out = []
    x = 1
    for _ in range(n):
        x = (x * 1103515245 + 12345) % 2147483648
        out.append(x % length)
    return out


def index_text(text, idx):
    count = 0
    for i in idx:
        if text[i] == "a":
            count += 1
    return count


text1 = "温度a压力" * ((1 << 20) // 13)
text10 = text1 * 10
print(index_text(text1, positions(1000000, len(text1))), index_text(text10, positions(1000000, len(text10))))

int_keys = positions(1000000, 1 << 40)
str_keys = []
for k in int_keys:
    str_keys.append("k" + str(k))
for keys in (int_keys, str_keys):
    table = {}
    for k in keys:
        table[k] = 1
    total = 0
    for k in keys:
        total += table[k]
    print(len(table), total)

small = {}
for k in range(100000):
    small[k] = k
for k in range(100000):
    del small[k]
print(len(small))

ints = positions(1000000, 1 << 30)
ordered = sorted(ints)
by_key = sorted(ints, key=abs)
print(ordered[0], ordered[-1], ordered == by_key)

items = []
for k in positions(10000, 1 << 30):
    items.append(Item(k))
ranked = sorted(items)
print(ranked[0].key, ranked[-1].key)

count = 0
for i, x in enumerate(ints):
    count += i & 1
for x, y in zip(ints, int_keys):
    count += 1
print(count)

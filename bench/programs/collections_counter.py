# Word counting with collections: Counter over 2 * 10^5 generated words (built from an
# iterable, then updated word by word), most_common, Counter arithmetic, and a defaultdict
# grouping by first letter.
from collections import Counter, defaultdict

syllables = ["ka", "lo", "mi", "ne", "ru", "sa", "to", "vi"]
words = []
seed = 12345
for i in range(200000):
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    words.append(syllables[seed % 8] + syllables[(seed >> 8) % 8] + syllables[(seed >> 16) % 3])

counts = Counter(words)
running = Counter()
for w in words:
    running[w] += 1
groups = defaultdict(list)
for w in words[:50000]:
    groups[w[0]].append(w)
half = Counter(words[:100000])
rest = counts - half
both = counts & half
print(len(counts), counts.most_common(3), running == counts, sorted((k, len(v)) for k, v in groups.items()),
      rest.total(), both.total(), (half + rest) == counts)

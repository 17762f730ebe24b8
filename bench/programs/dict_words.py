# Counts pseudo-random words (built by a linear congruential generator) in a dict, then
# prints the most frequent ones and the number of distinct words.
def words(n):
    out = []
    seed = 12345
    letters = "abcdefghij"
    for _ in range(n):
        seed = (seed * 1103515245 + 12345) % 2147483648
        length = 2 + seed % 3
        w = ""
        k = seed
        for _ in range(length):
            k = k // 7
            w += letters[k % 10]
        out.append(w)
    return out


def main(n):
    counts = {}
    for w in words(n):
        if w in counts:
            counts[w] += 1
        else:
            counts[w] = 1
    top = sorted(counts.items(), key=lambda kv: (-kv[1], kv[0]))
    for w, c in top[:5]:
        print(w, c)
    print(len(counts))


main(700000)

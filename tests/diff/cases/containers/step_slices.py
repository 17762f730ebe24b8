# Extended slices of lists and tuples holding objects: every step, both directions, empty and
# out-of-range bounds, and the copies outliving or dying before their source.
words = ["w%d" % i for i in range(12)]
nested = [[i] for i in range(7)]
for seq in (words, tuple(words), nested, tuple(nested), []):
    for sl in (slice(None, None, -1), slice(1, None, 3), slice(None, 2, -2), slice(10, 1, -3),
               slice(-100, 100, 5), slice(5, 5, 2), slice(None, None, 100)):
        print(seq[sl])
copies = [words[::2], words[::-1], nested[1::2]]
del words
nested.clear()
print(copies)
for c in copies:
    c.reverse()
print(copies, [x[0] for x in copies[2]])
t = tuple("abcdef")
print(t[::-1], t[::1] is t, t[1:5:2])

# Deleting slices: runs in both directions, single items by step, empty and clipped bounds.
for sl in (slice(3, 9), slice(9, 3, -1), slice(None, None, -1), slice(2, 3, 5), slice(5, 2),
           slice(-3, None), slice(-100, 2), slice(1, None, 2), slice(None, None, -3), slice(4, 4)):
    a = ["v%d" % i for i in range(12)]
    keep = a[:]
    del a[sl]
    print(a, len(keep))

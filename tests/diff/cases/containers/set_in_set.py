print({1} in set(), {1} not in set())
print(frozenset({1}) in {frozenset({1}): 2})
s = {frozenset({1, 2}), frozenset(), 3}
print({1, 2} in s, {2, 1} in s, {3} in s, set() in s, {1, 2} not in s)
s.discard({1, 2})
print(len(s), {1, 2} in s)
s.remove(set())
print(len(s))
try:
    s.remove({9})
except KeyError as e:
    print('KeyError', e)
d = {frozenset('ab'): 1}
print(d[frozenset('ba')], frozenset('ab') in d)
for probe in ({'a', 'b'}, [1]):
    try:
        d[probe]
        print('found')
    except TypeError as e:
        print("TypeError")
try:
    print({1} in {1: 2})
except TypeError as e:
    print("TypeError")

# An instance keyed by its own __hash__ and __eq__ meets builtin keys of the same hash: CPython
# asks __eq__ and finds them; VoraRa keeps such keys apart from numbers, texts and tuples.
class K:
    def __init__(self, v):
        self.v = v

    def __eq__(self, other):
        return self.v == (other.v if isinstance(other, K) else other)

    def __hash__(self):
        return hash(self.v)


class T(tuple):
    def __hash__(self):
        return tuple.__hash__(self)


print(K(3) in {K(1), 3}, 3 in {K(3)}, {3: "a"}.get(K(3)), (1, 2) in {(K(1), 2)})
print(T((1, 2)) in {(1, 2): 0}, (1, 2) in {T((1, 2))})
print(K(1) in {K(1)}, K(2) in {K(1)}, T((1,)) in {T((1,))}, len({K(1), K(1), 3}))

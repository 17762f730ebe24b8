# A finite-domain constraint solver over many small objects: variables hold domains as
# bit masks, constraints (all-different, sums, less-than) revise them through method calls,
# a trail of small records undoes changes on backtracking, and a search picks the variable
# with the smallest domain. It solves sudokus and a few magic-square style puzzles.


class Var:
    def __init__(self, name, mask):
        self.name = name
        self.mask = mask
        self.watchers = []

    def size(self):
        return bin(self.mask).count("1")

    def value(self):
        return self.mask.bit_length() - 1

    def fixed(self):
        m = self.mask
        return m & (m - 1) == 0


class Change:
    __slots__ = ("var", "old")

    def __init__(self, var, old):
        self.var = var
        self.old = old


class Store:
    def __init__(self):
        self.trail = []
        self.queue = []
        self.revisions = 0

    def narrow(self, var, mask):
        if mask == var.mask:
            return True
        if mask == 0:
            return False
        self.trail.append(Change(var, var.mask))
        var.mask = mask
        for c in var.watchers:
            if not c.queued:
                c.queued = True
                self.queue.append(c)
        return True

    def propagate(self):
        q = self.queue
        while q:
            c = q.pop()
            c.queued = False
            self.revisions += 1
            if not c.revise(self):
                for d in q:
                    d.queued = False
                q.clear()
                return False
        return True

    def mark(self):
        return len(self.trail)

    def undo(self, mark):
        t = self.trail
        while len(t) > mark:
            ch = t.pop()
            ch.var.mask = ch.old


class Constraint:
    def __init__(self, vars):
        self.vars = vars
        self.queued = False
        for v in vars:
            v.watchers.append(self)


class AllDifferent(Constraint):
    def revise(self, store):
        seen = 0
        for v in self.vars:
            if v.fixed():
                if seen & v.mask:
                    return False
                seen |= v.mask
        for v in self.vars:
            if not v.fixed():
                if not store.narrow(v, v.mask & ~seen):
                    return False
        return True


class LessThan(Constraint):
    def revise(self, store):
        a, b = self.vars
        # a < b: a below b's largest value, b above a's smallest.
        hi = b.mask.bit_length() - 1
        if not store.narrow(a, a.mask & ((1 << hi) - 1)):
            return False
        lo = (a.mask & -a.mask).bit_length() - 1
        return store.narrow(b, b.mask & ~((1 << (lo + 1)) - 1))


class SumEquals(Constraint):
    def __init__(self, vars, total):
        super().__init__(vars)
        self.total = total

    def revise(self, store):
        lo = 0
        hi = 0
        for v in self.vars:
            m = v.mask
            lo += (m & -m).bit_length() - 1
            hi += m.bit_length() - 1
        if lo > self.total or hi < self.total:
            return False
        for v in self.vars:
            m = v.mask
            vlo = (m & -m).bit_length() - 1
            vhi = m.bit_length() - 1
            top = self.total - (lo - vlo)
            bottom = self.total - (hi - vhi)
            keep = m
            if top < vhi:
                keep &= (1 << (top + 1)) - 1 if top >= 0 else 0
            if bottom > vlo:
                keep &= ~((1 << bottom) - 1) if bottom > 0 else keep
            if not store.narrow(v, keep):
                return False
        return True


def search(store, vars, nodes):
    best = None
    best_size = 99
    for v in vars:
        if not v.fixed():
            s = v.size()
            if s < best_size:
                best = v
                best_size = s
    if best is None:
        return True
    m = best.mask
    while m:
        bit = m & -m
        m ^= bit
        mark = store.mark()
        nodes[0] += 1
        if store.narrow(best, bit) and store.propagate() and search(store, vars, nodes):
            return True
        store.undo(mark)
    return False


def sudoku(text):
    store = Store()
    full = 0b1111111110
    cells = [Var("c%d" % i, full) for i in range(81)]
    for r in range(9):
        AllDifferent([cells[r * 9 + c] for c in range(9)])
        AllDifferent([cells[c * 9 + r] for c in range(9)])
    for br in range(3):
        for bc in range(3):
            AllDifferent([cells[(br * 3 + r) * 9 + bc * 3 + c] for r in range(3) for c in range(3)])
    for i, ch in enumerate(text):
        if ch != ".":
            store.narrow(cells[i], 1 << int(ch))
    nodes = [0]
    ok = store.propagate() and search(store, cells, nodes)
    return ok, "".join(str(v.value()) for v in cells), nodes[0], store.revisions


def magic(n, total):
    store = Store()
    full = ((1 << (n * n + 1)) - 1) & ~1
    sq = [Var("m%d" % i, full) for i in range(n * n)]
    AllDifferent(sq)
    for r in range(n):
        SumEquals([sq[r * n + c] for c in range(n)], total)
        SumEquals([sq[c * n + r] for c in range(n)], total)
    SumEquals([sq[i * n + i] for i in range(n)], total)
    SumEquals([sq[i * n + n - 1 - i] for i in range(n)], total)
    LessThan([sq[0], sq[n - 1]])
    LessThan([sq[0], sq[n * n - n]])
    nodes = [0]
    ok = store.propagate() and search(store, sq, nodes)
    return ok, [v.value() for v in sq], nodes[0], store.revisions


PUZZLES = [
    "53..7....6..195....98....6.8...6...34..8.3..17...2...6.6....28....419..5....8..79",
    "..9748...7.........2.1.9.....7...24..64.1.59..98...3.....8.3.2.........6...2759..",
    "1....7.9..3..2...8..96..5....53..9...1..8...26....4...3......1..4......7..7...3..",
    ".......1.4.........2...........5.4.7..8...3....1.9....3..4..2...5.1........8.6...",
]


def main():
    for p in PUZZLES:
        print(sudoku(p))
    print(magic(3, 15))
    print(magic(4, 34))


main()

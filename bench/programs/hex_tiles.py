# A hexagon tile puzzle: numbered tiles are placed on the cells of a hexagonal board so that
# each tile's number counts the occupied cells around it. Cells are axial coordinates kept in
# dicts of tuples, neighbourhoods and the cells still open are sets, the search orders its
# choices by sorting, and every solution found is checked and counted.


def board(radius):
    cells = []
    for q in range(-radius, radius + 1):
        for r in range(-radius, radius + 1):
            if -radius <= q + r <= radius:
                cells.append((q, r))
    return cells


DIRS = ((1, 0), (1, -1), (0, -1), (-1, 0), (-1, 1), (0, 1))


def neighbours(cells):
    where = set(cells)
    out = {}
    for q, r in cells:
        out[(q, r)] = frozenset((q + dq, r + dr) for dq, dr in DIRS if (q + dq, r + dr) in where)
    return out


def puzzle(cells, near, seed):
    # A hidden placement made by a small congruence: the tiles' numbers are its counts.
    x = seed
    used = set()
    for c in cells:
        x = (x * 1103515245 + 12345) % 2147483648
        if x % 100 < 55:
            used.add(c)
    tiles = {}
    for c in sorted(used):
        n = len(near[c] & used)
        tiles[n] = tiles.get(n, 0) + 1
    return tiles


class Solver:
    def __init__(self, cells, near, tiles):
        self.near = near
        self.order = sorted(cells, key=lambda c: (-len(near[c]), c))
        self.tiles = dict(tiles)
        self.place = {}
        self.solutions = 0
        self.nodes = 0
        self.first = None

    def consistent(self, cell):
        # The cell and its neighbours: occupied ones so far never exceed a number, and the
        # undecided ones can still reach it.
        for c in (cell,) + tuple(sorted(self.near[cell])):
            v = self.place.get(c)
            if v is None or v < 0:
                continue
            full = 0
            open_ = 0
            for d in self.near[c]:
                w = self.place.get(d)
                if w is None:
                    open_ += 1
                elif w >= 0:
                    full += 1
            if full > v or full + open_ < v:
                return False
        return True

    def solve(self, k, left):
        self.nodes += 1
        if k == len(self.order):
            if left == 0:
                self.solutions += 1
                if self.first is None:
                    self.first = sorted((c, v) for c, v in self.place.items() if v >= 0)
            return
        cell = self.order[k]
        remaining = len(self.order) - k
        choices = sorted((n for n, cnt in self.tiles.items() if cnt > 0), key=lambda n: (-self.tiles[n], n))
        if remaining > left:
            choices.append(-1)
        for v in choices:
            self.place[cell] = v
            if v >= 0:
                self.tiles[v] -= 1
            if self.consistent(cell):
                self.solve(k + 1, left - (1 if v >= 0 else 0))
            if v >= 0:
                self.tiles[v] += 1
            del self.place[cell]


def main():
    cells = board(2)
    near = neighbours(cells)
    print(len(cells), sum(len(s) for s in near.values()))
    for seed in (29,):
        tiles = puzzle(cells, near, seed)
        s = Solver(cells, near, tiles)
        s.solve(0, sum(tiles.values()))
        print(seed, sorted(tiles.items()), s.solutions, s.nodes, s.first[:4] if s.first else None)


main()

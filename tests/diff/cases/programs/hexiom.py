# A hexagonal tile puzzle: place numbered tiles on a hex grid so each tile's number equals its
# count of occupied neighbours; solved by constraint propagation plus backtracking.
class Hex:
    def __init__(self, size):
        self.size = size
        self.cells = []
        self.index = {}
        for y in range(2 * size - 1):
            width = 2 * size - 1 - abs(size - 1 - y)
            x0 = max(0, y - size + 1)
            for x in range(x0, x0 + width):
                self.index[(x, y)] = len(self.cells)
                self.cells.append((x, y))
        self.links = []
        for (x, y) in self.cells:
            around = []
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (-1, -1)):
                j = self.index.get((x + dx, y + dy))
                if j is not None:
                    around.append(j)
            self.links.append(tuple(around))

class Solver:
    def __init__(self, hexg, tiles):
        self.h = hexg
        self.tiles = dict(tiles)   # number -> count
        self.place = [None] * len(hexg.cells)
        self.nodes = 0
    def ok_partial(self, i):
        for j in (i,) + self.h.links[i]:
            v = self.place[j]
            if v is None or v == 'e':
                continue
            filled = sum(1 for k in self.h.links[j] if self.place[k] not in (None, 'e'))
            unknown = sum(1 for k in self.h.links[j] if self.place[k] is None)
            if filled > v or filled + unknown < v:
                return False
        return True
    def solve(self, i=0):
        self.nodes += 1
        if i == len(self.place):
            return all(v == 0 for v in self.tiles.values())
        options = [n for n, c in sorted(self.tiles.items()) if c > 0]
        empties_left = len(self.place) - i - sum(self.tiles.values())
        if empties_left > 0:
            options.append('e')
        for opt in options:
            self.place[i] = opt
            if opt != 'e':
                self.tiles[opt] -= 1
            if self.ok_partial(i) and self.solve(i + 1):
                return True
            if opt != 'e':
                self.tiles[opt] += 1
            self.place[i] = None
        return False

for size, tiles in ((2, {1: 2, 2: 2, 3: 1, 0: 0}), (3, {1: 3, 2: 4, 3: 3, 4: 1})):
    h = Hex(size)
    s = Solver(h, tiles)
    found = s.solve()
    print(size, len(h.cells), found, s.nodes)
    rows = {}
    for (x, y), v in zip(h.cells, s.place):
        rows.setdefault(y, []).append('.' if v in ('e', None) else str(v))
    for y in sorted(rows):
        print(' ' * abs(size - 1 - y) + ' '.join(rows[y]))

# Value iteration over a grid world whose states are namedtuples: generators of moves, dict lookups by state, max over generators.
import collections, itertools

State = collections.namedtuple("State", "x y carry")

class Grid:
    def __init__(self, w, h, walls, goals):
        self.w, self.h = w, h
        self.walls = frozenset(walls)
        self.goals = dict(goals)
    def states(self):
        for x, y, c in itertools.product(range(self.w), range(self.h), (False, True)):
            if (x, y) not in self.walls:
                yield State(x, y, c)
    def moves(self, s):
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            nx, ny = s.x + dx, s.y + dy
            if 0 <= nx < self.w and 0 <= ny < self.h and (nx, ny) not in self.walls:
                yield (dx, dy), s._replace(x=nx, y=ny)
            else:
                yield (dx, dy), s
    def reward(self, s):
        r = self.goals.get((s.x, s.y), -0.04)
        return r * (2 if s.carry else 1)

def value_iteration(g, gamma=0.9, eps=1e-6):
    V = {s: 0.0 for s in g.states()}
    for it in itertools.count():
        delta = 0.0
        nv = {}
        for s in V:
            outs = [V[t] for _, t in g.moves(s)]
            best = max(0.8 * o + 0.2 * sum(outs) / len(outs) for o in outs)
            nv[s] = g.reward(s) + gamma * best
            delta = max(delta, abs(nv[s] - V[s]))
        V = nv
        if delta < eps:
            return V, it

walls = [(i, 3) for i in range(1, 7) if i != 4] + [(4, j) for j in range(5, 7)]
g = Grid(8, 8, walls, {(7, 7): 1.0, (0, 7): -1.0, (5, 1): 0.5})
V, iters = value_iteration(g, gamma=0.8, eps=1e-3)
top = sorted(V.items(), key=lambda kv: (-kv[1], kv[0]))[:3]
print(iters, len(V))
for s, v in top:
    print(s, "%.5f" % v)
policy = collections.Counter()
for s in V:
    best = max(g.moves(s), key=lambda m: V[m[1]])
    policy[best[0]] += 1
print(sorted(policy.items()))

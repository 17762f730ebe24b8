# Shortest paths over a random graph with heapq, dataclass edges ordered by cost, an lru_cache recursion and bisect.
import heapq, functools, bisect
from dataclasses import dataclass, field

@dataclass(order=True)
class Edge:
    cost: float
    dst: int = field(compare=False)

def make_graph(n):
    g = {i: [] for i in range(n)}
    seed = 12345
    for i in range(n):
        for k in range(6):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            j = seed % n
            if j != i:
                g[i].append(Edge(((seed >> 8) % 1000) / 10.0 + 1.0, j))
    return g

def dijkstra(g, src):
    dist = {src: 0.0}
    pq = [(0.0, src)]
    seen = set()
    while pq:
        d, u = heapq.heappop(pq)
        if u in seen:
            continue
        seen.add(u)
        for e in g[u]:
            nd = d + e.cost
            if nd < dist.get(e.dst, float("inf")):
                dist[e.dst] = nd
                heapq.heappush(pq, (nd, e.dst))
    return dist

@functools.lru_cache(maxsize=None)
def paths(n, k):
    if k == 0 or n == 0:
        return 1
    return paths(n - 1, k) + paths(n, k - 1)

g = make_graph(3000)
total = 0.0
for s in (0, 17, 999):
    d = dijkstra(g, s)
    total += sum(d.values())
    far = sorted(d.items(), key=lambda kv: -kv[1])[:2]
    print(s, len(d), [(k, round(v, 1)) for k, v in far])
print(round(total, 3))
print(paths(60, 60) % 1000000007, paths.cache_info().hits > 0)
edges = sorted(e for u in range(200) for e in g[u])
cuts = [e.cost for e in edges]
print(len(edges), bisect.bisect_left(cuts, 50.0), edges[0] < edges[-1])

# deepcopy of object graphs: shared nodes, cycles, custom __deepcopy__ and __copy__.
import copy

class Node:
    def __init__(self, name):
        self.name = name
        self.edges = []
        self.meta = {"w": len(name)}
    def __repr__(self):
        return "Node(%s,%d)" % (self.name, len(self.edges))

class Tagged:
    def __init__(self, tag, payload):
        self.tag = tag
        self.payload = payload
    def __deepcopy__(self, memo):
        return Tagged(self.tag + "'", copy.deepcopy(self.payload, memo))

def graph(n):
    nodes = [Node("n%d" % i) for i in range(n)]
    for i, nd in enumerate(nodes):
        nd.edges = [nodes[(i * 3 + 1) % n], nodes[(i + 5) % n]]
    return nodes

g = graph(300)
for _ in range(5):
    g2 = copy.deepcopy(g)
print(len(g2), g2[0], g2[0].edges[0] is g2[1], g2[0] is not g[0], g2[1].edges[0] is g2[4])
shared = [1, 2]
outer = {"a": shared, "b": shared, "t": (shared, 3), "tag": Tagged("x", [shared])}
c = copy.deepcopy(outer)
print(c["a"] is c["b"], c["t"][0] is c["a"], c["tag"].tag, c["tag"].payload, c["a"] is shared)
cyc = [1]
cyc.append(cyc)
cc = copy.deepcopy(cyc)
print(cc[1] is cc, cc is not cyc)
sh = copy.copy(g[0])
print(sh.edges is g[0].edges, sh is not g[0])
total = 0
for nd in copy.deepcopy(g):
    total += sum(e.meta["w"] for e in nd.edges)
print(total)

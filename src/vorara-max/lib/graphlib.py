# Topological sorting of a graph given as node -> predecessors, all at once (static_order)
# or in rounds of ready nodes (prepare, get_ready, done).

__all__ = ["TopologicalSorter", "CycleError"]

_NODE_OUT = -1
_NODE_DONE = -2


class CycleError(ValueError):
    pass


class _NodeInfo:
    def __init__(self, node):
        self.node = node
        # Predecessors still pending; _NODE_OUT once handed out, _NODE_DONE once done.
        self.npredecessors = 0
        self.successors = []


class TopologicalSorter:
    def __init__(self, graph=None):
        self._node2info = {}
        self._ready_nodes = None
        self._npassedout = 0
        self._nfinished = 0
        if graph is not None:
            for node, predecessors in graph.items():
                self.add(node, *predecessors)

    def _get_nodeinfo(self, node):
        info = self._node2info.get(node)
        if info is None:
            info = _NodeInfo(node)
            self._node2info[node] = info
        return info

    def add(self, node, *predecessors):
        if self._ready_nodes is not None:
            raise ValueError("Nodes cannot be added after a call to prepare()")
        info = self._get_nodeinfo(node)
        info.npredecessors += len(predecessors)
        for pred in predecessors:
            self._get_nodeinfo(pred).successors.append(node)

    def prepare(self):
        if self._ready_nodes is not None:
            raise ValueError("cannot prepare() more than once")
        self._ready_nodes = [i.node for i in self._node2info.values() if i.npredecessors == 0]
        cycle = self._find_cycle()
        if cycle:
            raise CycleError("nodes are in a cycle", cycle)

    def get_ready(self):
        if self._ready_nodes is None:
            raise ValueError("prepare() must be called first")
        result = tuple(self._ready_nodes)
        for node in result:
            self._node2info[node].npredecessors = _NODE_OUT
        self._ready_nodes = []
        self._npassedout += len(result)
        return result

    def is_active(self):
        if self._ready_nodes is None:
            raise ValueError("prepare() must be called first")
        return self._nfinished < self._npassedout or bool(self._ready_nodes)

    def __bool__(self):
        return self.is_active()

    def done(self, *nodes):
        if self._ready_nodes is None:
            raise ValueError("prepare() must be called first")
        n2i = self._node2info
        for node in nodes:
            info = n2i.get(node)
            if info is None:
                raise ValueError("node " + repr(node) + " was not added using add()")
            stat = info.npredecessors
            if stat != _NODE_OUT:
                if stat >= 0:
                    raise ValueError("node " + repr(node) + " was not passed out (still not ready)")
                raise ValueError("node " + repr(node) + " was already marked done")
            info.npredecessors = _NODE_DONE
            for successor in info.successors:
                sinfo = n2i[successor]
                sinfo.npredecessors -= 1
                if sinfo.npredecessors == 0:
                    self._ready_nodes.append(successor)
            self._nfinished += 1

    def _find_cycle(self):
        # Depth-first walk over successors; meeting a node on the current path is a cycle.
        n2i = self._node2info
        seen = set()
        for start in n2i:
            if start in seen:
                continue
            stack = [start]
            positions = {start: 0}
            iters = [0]
            seen.add(start)
            while stack:
                node = stack[-1]
                succ = n2i[node].successors
                k = iters[-1]
                if k >= len(succ):
                    stack.pop()
                    iters.pop()
                    del positions[node]
                    continue
                iters[-1] = k + 1
                nxt = succ[k]
                if nxt in positions:
                    return stack[positions[nxt]:] + [nxt]
                if nxt in seen:
                    continue
                seen.add(nxt)
                positions[nxt] = len(stack)
                stack.append(nxt)
                iters.append(0)
        return None

    def static_order(self):
        self.prepare()
        while self.is_active():
            group = self.get_ready()
            for node in group:
                yield node
            self.done(*group)

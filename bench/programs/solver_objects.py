# A small constraint solver in the style of planners over many little objects: variables
# carry a value, a strength and the constraint that determines them; constraints of three
# kinds are added and removed, and each addition propagates values along a chain by method
# calls that read and write attributes.
REQUIRED = 0
STRONG = 1
MEDIUM = 2
WEAK = 3


class Variable:
    def __init__(self, name, value):
        self.name = name
        self.value = value
        self.constraints = []
        self.determined_by = None
        self.walk_strength = WEAK
        self.stay = True
        self.mark = 0

    def add_constraint(self, c):
        self.constraints.append(c)

    def remove_constraint(self, c):
        self.constraints.remove(c)
        if self.determined_by is c:
            self.determined_by = None


class Constraint:
    def __init__(self, strength):
        self.strength = strength
        self.satisfied = False

    def is_input(self):
        return False

    def weaker(self, other):
        return self.strength > other


class EditConstraint(Constraint):
    def __init__(self, var, strength):
        Constraint.__init__(self, strength)
        self.output = var
        var.add_constraint(self)

    def is_input(self):
        return True

    def inputs_known(self, mark):
        return True

    def execute(self):
        pass

    def outputs(self):
        return [self.output]


class EqualityConstraint(Constraint):
    def __init__(self, a, b, strength):
        Constraint.__init__(self, strength)
        self.a = a
        self.b = b
        self.forward = True
        a.add_constraint(self)
        b.add_constraint(self)

    def output(self):
        return self.b if self.forward else self.a

    def input(self):
        return self.a if self.forward else self.b

    def inputs_known(self, mark):
        i = self.input()
        return i.mark == mark or i.stay or i.determined_by is None

    def execute(self):
        self.output().value = self.input().value

    def outputs(self):
        return [self.output()]


class ScaleConstraint(EqualityConstraint):
    def __init__(self, a, b, scale, offset, strength):
        EqualityConstraint.__init__(self, a, b, strength)
        self.scale = scale
        self.offset = offset

    def execute(self):
        if self.forward:
            self.b.value = (self.a.value * self.scale + self.offset) % 100003
        else:
            self.a.value = (self.b.value - self.offset) // self.scale


class Planner:
    def __init__(self):
        self.mark = 0

    def new_mark(self):
        self.mark += 1
        return self.mark

    def satisfy(self, c):
        c.satisfied = True
        for v in c.outputs():
            v.determined_by = c
            v.walk_strength = c.strength
            v.stay = False

    def propagate_from(self, v):
        mark = self.new_mark()
        todo = [v]
        steps = 0
        while todo:
            v = todo.pop()
            v.mark = mark
            for c in v.constraints:
                if c is v.determined_by or not c.satisfied:
                    continue
                if c.inputs_known(mark):
                    c.execute()
                    steps += 1
                    for out in c.outputs():
                        if out.mark != mark:
                            todo.append(out)
        return steps


def chain(n, rounds):
    planner = Planner()
    vars = [Variable("v%d" % i, 0) for i in range(n)]
    cons = []
    for i in range(n - 1):
        if i % 3 == 2:
            c = ScaleConstraint(vars[i], vars[i + 1], 2, 1, STRONG)
        else:
            c = EqualityConstraint(vars[i], vars[i + 1], MEDIUM)
        planner.satisfy(c)
        cons.append(c)
    edit = EditConstraint(vars[0], REQUIRED)
    planner.satisfy(edit)
    total = 0
    for r in range(rounds):
        vars[0].value = r
        total += planner.propagate_from(vars[0])
        total += vars[-1].value % 1000
        if r % 10 == 0:
            c = cons[r % len(cons)]
            if not c.weaker(WEAK):
                vars[0].remove_constraint(edit) if c is edit else None
    for c in cons[::7]:
        c.a.remove_constraint(c)
        c.b.remove_constraint(c)
    return total + sum(len(v.constraints) for v in vars)


print(chain(60, 5000))
print(chain(400, 600))

# A small incremental constraint solver in the DeltaBlue manner: strengths, walkabout
# strengths, plans built by propagating from inputs.
REQUIRED, STRONG_PREFERRED, PREFERRED, STRONG_DEFAULT, NORMAL, WEAK_DEFAULT, WEAKEST = range(7)

class Strength:
    def __init__(self, v, name):
        self.v = v
        self.name = name
    @staticmethod
    def stronger(a, b): return a.v < b.v
    @staticmethod
    def weaker(a, b): return a.v > b.v
    @staticmethod
    def weakest_of(a, b): return a if Strength.weaker(a, b) else b
    def next_weaker(self): return STRENGTHS[min(self.v + 1, WEAKEST)]

STRENGTHS = [Strength(i, n) for i, n in enumerate(
    ["required", "strongPreferred", "preferred", "strongDefault", "normal", "weakDefault", "weakest"])]
S_REQUIRED = STRENGTHS[REQUIRED]
S_WEAKEST = STRENGTHS[WEAKEST]

class Variable:
    def __init__(self, name, value=0):
        self.name = name
        self.value = value
        self.constraints = []
        self.determined_by = None
        self.walk_strength = S_WEAKEST
        self.stay = True
        self.mark = 0
    def add_constraint(self, c): self.constraints.append(c)
    def remove_constraint(self, c):
        self.constraints.remove(c)
        if self.determined_by is c:
            self.determined_by = None

class Constraint:
    def __init__(self, strength):
        self.strength = strength
    def add_constraint(self, planner):
        self.add_to_graph()
        planner.incremental_add(self)
    def satisfy(self, mark, planner):
        self.choose_method(mark)
        if not self.is_satisfied():
            if self.strength is S_REQUIRED:
                raise RuntimeError("could not satisfy a required constraint")
            return None
        self.mark_inputs(mark)
        out = self.output()
        overridden = out.determined_by
        if overridden is not None:
            overridden.mark_unsatisfied()
        out.determined_by = self
        if not planner.add_propagate(self, mark):
            raise RuntimeError("cycle encountered")
        out.mark = mark
        return overridden
    def destroy_constraint(self, planner):
        if self.is_satisfied():
            planner.incremental_remove(self)
        else:
            self.remove_from_graph()
    def is_input(self): return False

class UnaryConstraint(Constraint):
    def __init__(self, v, strength, planner):
        super().__init__(strength)
        self.my_output = v
        self.satisfied = False
        self.add_constraint(planner)
    def add_to_graph(self):
        self.my_output.add_constraint(self)
        self.satisfied = False
    def choose_method(self, mark):
        self.satisfied = (self.my_output.mark != mark and
                          Strength.stronger(self.strength, self.my_output.walk_strength))
    def is_satisfied(self): return self.satisfied
    def mark_inputs(self, mark): pass
    def output(self): return self.my_output
    def recalculate(self):
        self.my_output.walk_strength = self.strength
        self.my_output.stay = not self.is_input()
        if self.my_output.stay:
            self.execute()
    def mark_unsatisfied(self): self.satisfied = False
    def inputs_known(self, mark): return True
    def remove_from_graph(self):
        if self.my_output is not None:
            self.my_output.remove_constraint(self)
        self.satisfied = False

class StayConstraint(UnaryConstraint):
    def execute(self): pass

class EditConstraint(UnaryConstraint):
    def is_input(self): return True
    def execute(self): pass

FORWARD, BACKWARD, NONE = 1, 0, -1

class BinaryConstraint(Constraint):
    def __init__(self, v1, v2, strength, planner):
        super().__init__(strength)
        self.v1, self.v2 = v1, v2
        self.direction = NONE
        self.add_constraint(planner)
    def choose_method(self, mark):
        if self.v1.mark == mark:
            self.direction = FORWARD if (self.v2.mark != mark and Strength.stronger(self.strength, self.v2.walk_strength)) else NONE
        if self.v2.mark == mark:
            self.direction = BACKWARD if (self.v1.mark != mark and Strength.stronger(self.strength, self.v1.walk_strength)) else NONE
        if Strength.weaker(self.v1.walk_strength, self.v2.walk_strength):
            self.direction = BACKWARD if Strength.stronger(self.strength, self.v1.walk_strength) else NONE
        else:
            self.direction = FORWARD if Strength.stronger(self.strength, self.v2.walk_strength) else BACKWARD
    def add_to_graph(self):
        self.v1.add_constraint(self)
        self.v2.add_constraint(self)
        self.direction = NONE
    def is_satisfied(self): return self.direction != NONE
    def mark_inputs(self, mark): self.input().mark = mark
    def input(self): return self.v1 if self.direction == FORWARD else self.v2
    def output(self): return self.v2 if self.direction == FORWARD else self.v1
    def recalculate(self):
        ihn, out = self.input(), self.output()
        out.walk_strength = Strength.weakest_of(self.strength, ihn.walk_strength)
        out.stay = ihn.stay
        if out.stay:
            self.execute()
    def mark_unsatisfied(self): self.direction = NONE
    def inputs_known(self, mark):
        i = self.input()
        return i.mark == mark or i.stay or i.determined_by is None
    def remove_from_graph(self):
        if self.v1 is not None: self.v1.remove_constraint(self)
        if self.v2 is not None: self.v2.remove_constraint(self)
        self.direction = NONE

class ScaleConstraint(BinaryConstraint):
    def __init__(self, src, scale, offset, dest, strength, planner):
        self.direction = NONE
        self.scale, self.offset = scale, offset
        super().__init__(src, dest, strength, planner)
    def add_to_graph(self):
        super().add_to_graph()
        self.scale.add_constraint(self)
        self.offset.add_constraint(self)
    def remove_from_graph(self):
        super().remove_from_graph()
        self.scale.remove_constraint(self)
        self.offset.remove_constraint(self)
    def mark_inputs(self, mark):
        super().mark_inputs(mark)
        self.scale.mark = self.offset.mark = mark
    def execute(self):
        if self.direction == FORWARD:
            self.v2.value = self.v1.value * self.scale.value + self.offset.value
        else:
            self.v1.value = (self.v2.value - self.offset.value) // self.scale.value
    def recalculate(self):
        ihn, out = self.input(), self.output()
        out.walk_strength = Strength.weakest_of(self.strength, ihn.walk_strength)
        out.stay = ihn.stay and self.scale.stay and self.offset.stay
        if out.stay:
            self.execute()

class EqualityConstraint(BinaryConstraint):
    def execute(self): self.output().value = self.input().value

class Plan(list):
    def execute(self):
        for c in self:
            c.execute()

class Planner:
    def __init__(self):
        self.current_mark = 0
    def new_mark(self):
        self.current_mark += 1
        return self.current_mark
    def incremental_add(self, c):
        mark = self.new_mark()
        overridden = c.satisfy(mark, self)
        while overridden is not None:
            overridden = overridden.satisfy(mark, self)
    def incremental_remove(self, c):
        out = c.output()
        c.mark_unsatisfied()
        c.remove_from_graph()
        unsatisfied = self.remove_propagate_from(out)
        strength = S_REQUIRED
        while True:
            for u in unsatisfied:
                if u.strength is strength:
                    self.incremental_add(u)
            strength = strength.next_weaker()
            if strength is S_WEAKEST:
                break
    def extract_plan_from_constraints(self, constraints):
        sources = [c for c in constraints if c.is_input() and c.is_satisfied()]
        return self.make_plan(sources)
    def make_plan(self, sources):
        mark = self.new_mark()
        plan = Plan()
        todo = list(sources)
        while todo:
            c = todo.pop(0)
            if c.output().mark != mark and c.inputs_known(mark):
                plan.append(c)
                c.output().mark = mark
                self.add_constraints_consuming_to(c.output(), todo)
        return plan
    def add_propagate(self, c, mark):
        todo = [c]
        while todo:
            d = todo.pop(0)
            if d.output().mark == mark:
                self.incremental_remove(c)
                return False
            d.recalculate()
            self.add_constraints_consuming_to(d.output(), todo)
        return True
    def remove_propagate_from(self, out):
        out.determined_by = None
        out.walk_strength = S_WEAKEST
        out.stay = True
        unsatisfied = []
        todo = [out]
        while todo:
            v = todo.pop(0)
            for c in v.constraints:
                if not c.is_satisfied():
                    unsatisfied.append(c)
            determining = v.determined_by
            for nxt in v.constraints:
                if nxt is not determining and nxt.is_satisfied():
                    nxt.recalculate()
                    todo.append(nxt.output())
        return unsatisfied
    def add_constraints_consuming_to(self, v, coll):
        determining = v.determined_by
        for c in v.constraints:
            if c is not determining and c.is_satisfied():
                coll.append(c)

def change(planner, v, new_value):
    edit = EditConstraint(v, STRENGTHS[PREFERRED], planner)
    plan = planner.extract_plan_from_constraints([edit])
    for _ in range(10):
        v.value = new_value
        plan.execute()
    edit.destroy_constraint(planner)

def chain_test(n):
    planner = Planner()
    prev = first = last = None
    for i in range(n + 1):
        v = Variable("v%d" % i)
        if prev is not None:
            EqualityConstraint(prev, v, S_REQUIRED, planner)
        if i == 0: first = v
        if i == n: last = v
        prev = v
    StayConstraint(last, STRENGTHS[STRONG_DEFAULT], planner)
    edit = EditConstraint(first, STRENGTHS[PREFERRED], planner)
    plan = planner.extract_plan_from_constraints([edit])
    bad = 0
    for i in range(100):
        first.value = i
        plan.execute()
        if last.value != i:
            bad += 1
    return bad, last.value

def projection_test(n):
    planner = Planner()
    scale = Variable("scale", 10)
    offset = Variable("offset", 1000)
    src = dst = None
    dests = []
    for i in range(n):
        src = Variable("src%d" % i, i)
        dst = Variable("dst%d" % i, i)
        dests.append(dst)
        StayConstraint(src, STRENGTHS[NORMAL], planner)
        ScaleConstraint(src, scale, offset, dst, S_REQUIRED, planner)
    change(planner, src, 17)
    r1 = dst.value
    change(planner, dst, 1050)
    r2 = src.value
    change(planner, scale, 5)
    r3 = [d.value for d in dests[:5]]
    change(planner, offset, 2000)
    r4 = [d.value for d in dests[:5]]
    return r1, r2, r3, r4

for rnd in range(20):
    res = chain_test(100), projection_test(100)
    if rnd % 5 == 0:
        print(rnd, res)
print("done")

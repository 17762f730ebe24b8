# A small arithmetic language: tokenizer, recursive-descent parser to an AST, evaluator.
import re
from collections import namedtuple
Tok = namedtuple("Tok", "kind text pos")
SPEC = [("NUM", r"\d+(?:\.\d*)?"), ("NAME", r"[A-Za-z_]\w*"), ("OP", r"\*\*|[-+*/%()=,<>]"), ("WS", r"\s+")]
RX = re.compile("|".join("(?P<%s>%s)" % p for p in SPEC))
def lex(src):
    out = []
    for m in RX.finditer(src):
        if m.lastgroup != "WS":
            out.append(Tok(m.lastgroup, m.group(), m.start()))
    out.append(Tok("EOF", "", len(src)))
    return out
class Num:
    __slots__ = ("v",)
    def __init__(self, v): self.v = v
    def ev(self, env): return self.v
class Var:
    __slots__ = ("n",)
    def __init__(self, n): self.n = n
    def ev(self, env): return env[self.n]
class Bin:
    __slots__ = ("op", "a", "b")
    OPS = {"+": lambda x, y: x + y, "-": lambda x, y: x - y, "*": lambda x, y: x * y,
           "/": lambda x, y: x / y, "%": lambda x, y: x % y, "**": lambda x, y: x ** y,
           "<": lambda x, y: float(x < y), ">": lambda x, y: float(x > y)}
    def __init__(self, op, a, b): self.op, self.a, self.b = op, a, b
    def ev(self, env): return Bin.OPS[self.op](self.a.ev(env), self.b.ev(env))
class Call:
    __slots__ = ("f", "args")
    def __init__(self, f, args): self.f, self.args = f, args
    def ev(self, env): return env[self.f](*[a.ev(env) for a in self.args])
class Parser:
    PREC = {"<": 1, ">": 1, "+": 2, "-": 2, "*": 3, "/": 3, "%": 3, "**": 4}
    def __init__(self, toks): self.toks, self.i = toks, 0
    def peek(self): return self.toks[self.i]
    def take(self, text=None):
        t = self.toks[self.i]
        if text is not None and t.text != text:
            raise SyntaxError("expected %r at %d, got %r" % (text, t.pos, t.text))
        self.i += 1
        return t
    def atom(self):
        t = self.take()
        if t.kind == "NUM": return Num(float(t.text))
        if t.kind == "NAME":
            if self.peek().text == "(":
                self.take("(")
                args = []
                if self.peek().text != ")":
                    args.append(self.expr())
                    while self.peek().text == ",":
                        self.take(","); args.append(self.expr())
                self.take(")")
                return Call(t.text, args)
            return Var(t.text)
        if t.text == "(":
            e = self.expr(); self.take(")"); return e
        if t.text == "-": return Bin("-", Num(0.0), self.atom())
        raise SyntaxError("unexpected %r at %d" % (t.text, t.pos))
    def expr(self, minp=1):
        lhs = self.atom()
        while True:
            op = self.peek().text
            p = self.PREC.get(op)
            if p is None or p < minp: return lhs
            self.take()
            rhs = self.expr(p + (0 if op == "**" else 1))
            lhs = Bin(op, lhs, rhs)
import math
env = {"x": 0.0, "sin": math.sin, "max": max, "sqrt": math.sqrt}
progs = ["x*x + 3*x - 2", "sin(x) ** 2 + (x % 7) / (1 + x)", "max(x, 10 - x) * sqrt(x + 1)", "(x > 50) * x - (x < 20) * 2 ** 3 ** 0.5"]
trees = [Parser(lex(p)).expr() for p in progs]
acc = [0.0] * len(trees)
for i in range(4000):
    env["x"] = i * 0.025
    for j, t in enumerate(trees):
        acc[j] += t.ev(env)
print([round(a, 4) for a in acc])
for bad in ["1 +", "(2", "3 $ 4"]:
    try:
        Parser(lex(bad)).expr()
        print("parsed", bad)
    except SyntaxError as e:
        print("SyntaxError", e)
print(len(lex(" ".join(progs) * 300)))

# A tokenizer, a Pratt parser and a tree-walking interpreter for a small expression language.
import re

TOKEN = re.compile(r"\s*(?:(\d+\.\d*|\d+)|([A-Za-z_]\w*)|(==|!=|<=|>=|[-+*/%()<>=,;{}]))")

def tokenize(src):
    pos, out = 0, []
    src = src.rstrip()
    while pos < len(src):
        m = TOKEN.match(src, pos)
        if not m:
            raise SyntaxError("bad char %r at %d" % (src[pos], pos))
        num, name, op = m.groups()
        if num:
            out.append(("num", float(num) if "." in num else int(num)))
        elif name:
            out.append(("kw" if name in ("let", "while", "if", "else", "print", "def", "return") else "name", name))
        else:
            out.append(("op", op))
        pos = m.end()
    out.append(("eof", None))
    return out

PREC = {"==": 1, "!=": 1, "<": 2, ">": 2, "<=": 2, ">=": 2, "+": 3, "-": 3, "*": 4, "/": 4, "%": 4}

class Parser:
    def __init__(self, toks):
        self.toks = toks
        self.i = 0
    def peek(self):
        return self.toks[self.i]
    def take(self, kind=None, value=None):
        t = self.toks[self.i]
        if (kind and t[0] != kind) or (value and t[1] != value):
            raise SyntaxError("expected %s %s, got %r" % (kind, value, t))
        self.i += 1
        return t
    def program(self):
        stmts = []
        while self.peek()[0] != "eof" and self.peek() != ("op", "}"):
            stmts.append(self.statement())
        return stmts
    def block(self):
        self.take("op", "{")
        body = self.program()
        self.take("op", "}")
        return body
    def statement(self):
        t = self.peek()
        if t == ("kw", "let"):
            self.take(); name = self.take("name")[1]; self.take("op", "=")
            e = self.expr(0); self.take("op", ";")
            return ("let", name, e)
        if t == ("kw", "while"):
            self.take(); c = self.expr(0)
            return ("while", c, self.block())
        if t == ("kw", "if"):
            self.take(); c = self.expr(0); body = self.block(); other = []
            if self.peek() == ("kw", "else"):
                self.take(); other = self.block()
            return ("if", c, body, other)
        if t == ("kw", "print"):
            self.take(); e = self.expr(0); self.take("op", ";")
            return ("print", e)
        if t == ("kw", "def"):
            self.take(); name = self.take("name")[1]; self.take("op", "(")
            params = []
            while self.peek() != ("op", ")"):
                params.append(self.take("name")[1])
                if self.peek() == ("op", ","):
                    self.take()
            self.take("op", ")")
            return ("def", name, params, self.block())
        if t == ("kw", "return"):
            self.take(); e = self.expr(0); self.take("op", ";")
            return ("return", e)
        e = self.expr(0); self.take("op", ";")
        return ("expr", e)
    def expr(self, minp):
        left = self.atom()
        while True:
            t = self.peek()
            if t[0] != "op" or t[1] not in PREC or PREC[t[1]] <= minp - 1 or PREC[t[1]] < minp:
                return left
            op = self.take()[1]
            right = self.expr(PREC[op] + 1)
            left = ("bin", op, left, right)
    def atom(self):
        t = self.take()
        if t[0] == "num":
            return ("num", t[1])
        if t[0] == "name":
            if self.peek() == ("op", "("):
                self.take(); args = []
                while self.peek() != ("op", ")"):
                    args.append(self.expr(0))
                    if self.peek() == ("op", ","):
                        self.take()
                self.take("op", ")")
                return ("call", t[1], args)
            return ("var", t[1])
        if t == ("op", "("):
            e = self.expr(0); self.take("op", ")")
            return e
        if t == ("op", "-"):
            return ("bin", "-", ("num", 0), self.atom())
        raise SyntaxError("unexpected %r" % (t,))

class Return(Exception):
    def __init__(self, value):
        self.value = value

OPS = {"+": lambda a, b: a + b, "-": lambda a, b: a - b, "*": lambda a, b: a * b,
       "/": lambda a, b: a / b, "%": lambda a, b: a % b, "<": lambda a, b: a < b,
       ">": lambda a, b: a > b, "<=": lambda a, b: a <= b, ">=": lambda a, b: a >= b,
       "==": lambda a, b: a == b, "!=": lambda a, b: a != b}

class Interp:
    def __init__(self):
        self.globals = {}
        self.funcs = {}
        self.out = []
    def run(self, stmts, env):
        for s in stmts:
            self.stmt(s, env)
    def stmt(self, s, env):
        kind = s[0]
        if kind == "let":
            env[s[1]] = self.eval(s[2], env)
        elif kind == "while":
            while self.eval(s[1], env):
                self.run(s[2], env)
        elif kind == "if":
            self.run(s[2] if self.eval(s[1], env) else s[3], env)
        elif kind == "print":
            self.out.append(self.eval(s[1], env))
        elif kind == "def":
            self.funcs[s[1]] = (s[2], s[3])
        elif kind == "return":
            raise Return(self.eval(s[1], env))
        else:
            self.eval(s[1], env)
    def eval(self, e, env):
        kind = e[0]
        if kind == "num":
            return e[1]
        if kind == "var":
            return env[e[1]] if e[1] in env else self.globals[e[1]]
        if kind == "bin":
            return OPS[e[1]](self.eval(e[2], env), self.eval(e[3], env))
        if kind == "call":
            params, body = self.funcs[e[1]]
            local = dict(zip(params, [self.eval(a, env) for a in e[2]]))
            try:
                self.run(body, local)
            except Return as r:
                return r.value
            return 0
        raise RuntimeError(kind)

SRC = """
def fib(n) { if n < 2 { return n; } return fib(n - 1) + fib(n - 2); }
def gcd(a, b) { while b != 0 { let t = b; let b = a % b; let a = t; } return a; }
let i = 0; let acc = 0;
while i < 300 { let acc = acc + gcd(i * 7 + 3, 91) * (i % 5); let i = i + 1; }
print acc; print fib(16); print 7 / 2; print 2 + 3 * 4 - -1;
"""
interp = Interp()
prog = Parser(tokenize(SRC)).program()
interp.run(prog, interp.globals)
print(interp.out, len(tokenize(SRC)))
for bad in ("let = 3;", "print 1 $ 2;"):
    try:
        Parser(tokenize(bad)).program()
    except SyntaxError as e:
        print("SyntaxError:", e)

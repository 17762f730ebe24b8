# A small interpreter: a tokenizer, a recursive-descent parser building node objects, and a
# tree-walking evaluator with environments, functions and recursion, running a few programs
# of its own language (loops, recursion, closures over a counter) and printing their output.
from enum import IntEnum

class Tok(IntEnum):
    NUM = 1
    NAME = 2
    OP = 3
    KEYWORD = 4
    END = 5

KEYWORDS = {"let", "fn", "if", "else", "while", "return", "print"}
OPS2 = {"==", "!=", "<=", ">="}

class Token:
    __slots__ = ("kind", "text", "line")

    def __init__(self, kind, text, line):
        self.kind = kind
        self.text = text
        self.line = line

def tokenize(src):
    tokens = []
    line = 1
    i = 0
    n = len(src)
    while i < n:
        c = src[i]
        if c.isspace():
            line += c == "\n"
            i += 1
        elif c == "#":
            while i < n and src[i] != "\n":
                i += 1
        elif c.isdigit():
            j = i
            while j < n and src[j].isdigit():
                j += 1
            tokens.append(Token(Tok.NUM, src[i:j], line))
            i = j
        elif c.isalpha() or c == "_":
            j = i
            while j < n and (src[j].isalnum() or src[j] == "_"):
                j += 1
            word = src[i:j]
            tokens.append(Token(Tok.KEYWORD if word in KEYWORDS else Tok.NAME, word, line))
            i = j
        elif src[i:i + 2] in OPS2:
            tokens.append(Token(Tok.OP, src[i:i + 2], line))
            i += 2
        else:
            tokens.append(Token(Tok.OP, c, line))
            i += 1
    tokens.append(Token(Tok.END, "", line))
    return tokens

class Num:
    def __init__(self, value): self.value = value
class Var:
    def __init__(self, name): self.name = name
class BinOp:
    def __init__(self, op, left, right): self.op, self.left, self.right = op, left, right
class Call:
    def __init__(self, fn, args): self.fn, self.args = fn, args
class Let:
    def __init__(self, name, expr): self.name, self.expr = name, expr
class Assign:
    def __init__(self, name, expr): self.name, self.expr = name, expr
class If:
    def __init__(self, cond, then, other): self.cond, self.then, self.other = cond, then, other
class While:
    def __init__(self, cond, body): self.cond, self.body = cond, body
class Return:
    def __init__(self, expr): self.expr = expr
class Print:
    def __init__(self, args): self.args = args
class FnDef:
    def __init__(self, name, params, body): self.name, self.params, self.body = name, params, body
class ExprStmt:
    def __init__(self, expr): self.expr = expr

class ParseError(Exception): pass

class Parser:
    PREC = {"==": 1, "!=": 1, "<": 2, ">": 2, "<=": 2, ">=": 2, "+": 3, "-": 3, "*": 4, "/": 4, "%": 4}

    def __init__(self, tokens):
        self.toks = tokens
        self.pos = 0

    def peek(self): return self.toks[self.pos]

    def take(self, text=None):
        t = self.toks[self.pos]
        if t.kind == Tok.END:
            raise ParseError(f"line {t.line}: unexpected end")
        if text is not None and t.text != text:
            raise ParseError(f"line {t.line}: expected {text!r}, found {t.text!r}")
        self.pos += 1
        return t

    def program(self):
        stmts = []
        while self.peek().kind != Tok.END:
            stmts.append(self.statement())
        return stmts

    def ended(self):
        e = self.expr(0)
        self.take(";")
        return e

    def listed(self, item, close):
        items = []
        while self.peek().text != close:
            items.append(item())
            if self.peek().text == ",":
                self.take()
        self.take(close)
        return items

    def block(self):
        self.take("{")
        stmts = []
        while self.peek().text != "}":
            stmts.append(self.statement())
        self.take("}")
        return stmts

    def statement(self):
        t = self.peek()
        if t.kind == Tok.KEYWORD:
            if t.text == "let":
                self.take()
                name = self.take().text
                self.take("=")
                return Let(name, self.ended())
            if t.text == "fn":
                self.take()
                name = self.take().text
                self.take("(")
                params = self.listed(lambda: self.take().text, ")")
                return FnDef(name, params, self.block())
            if t.text == "if":
                self.take()
                cond = self.expr(0)
                then = self.block()
                other = []
                if self.peek().text == "else":
                    self.take()
                    other = self.block()
                return If(cond, then, other)
            if t.text == "while":
                self.take()
                return While(self.expr(0), self.block())
            if t.text == "return":
                self.take()
                return Return(self.ended())
            if t.text == "print":
                self.take()
                return Print(self.listed(lambda: self.expr(0), ";"))
        if t.kind == Tok.NAME and self.toks[self.pos + 1].text == "=":
            self.take()
            self.take("=")
            return Assign(t.text, self.ended())
        return ExprStmt(self.ended())

    def expr(self, min_prec):
        left = self.atom()
        while True:
            op = self.peek().text
            prec = self.PREC.get(op)
            if prec is None or prec <= min_prec:
                return left
            self.take()
            left = BinOp(op, left, self.expr(prec))

    def atom(self):
        t = self.take()
        if t.kind == Tok.NUM:
            return Num(int(t.text))
        if t.text == "(":
            e = self.expr(0)
            self.take(")")
            return e
        if t.text == "-":
            return BinOp("-", Num(0), self.atom())
        if t.kind == Tok.NAME:
            if self.peek().text == "(":
                self.take()
                return Call(t.text, self.listed(lambda: self.expr(0), ")"))
            return Var(t.text)
        raise ParseError(f"line {t.line}: unexpected {t.text!r}")

class ReturnSignal(Exception):
    def __init__(self, value):
        self.value = value

class Env:
    def __init__(self, parent=None):
        self.vars = {}
        self.parent = parent

    def lookup(self, name):
        env = self
        while env is not None:
            if name in env.vars:
                return env
            env = env.parent
        raise NameError(name)

class Interpreter:
    def __init__(self):
        self.globals = Env()
        self.out = []
        self.calls = 0
        self.ops = {"+": lambda a, b: a + b, "-": lambda a, b: a - b, "*": lambda a, b: a * b,
                    "/": lambda a, b: a // b, "%": lambda a, b: a % b,
                    "==": lambda a, b: int(a == b), "!=": lambda a, b: int(a != b),
                    "<": lambda a, b: int(a < b), ">": lambda a, b: int(a > b),
                    "<=": lambda a, b: int(a <= b), ">=": lambda a, b: int(a >= b)}

    def run(self, stmts, env):
        for s in stmts:
            self.execute(s, env)

    def execute(self, s, env):
        kind = type(s)
        if kind is ExprStmt:
            self.eval(s.expr, env)
        elif kind is Let:
            env.vars[s.name] = self.eval(s.expr, env)
        elif kind is Assign:
            env.lookup(s.name).vars[s.name] = self.eval(s.expr, env)
        elif kind is If:
            self.run(s.then if self.eval(s.cond, env) else s.other, env)
        elif kind is While:
            while self.eval(s.cond, env):
                self.run(s.body, env)
        elif kind is Return:
            raise ReturnSignal(self.eval(s.expr, env))
        elif kind is Print:
            self.out.append(" ".join(str(self.eval(a, env)) for a in s.args))
        elif kind is FnDef:
            env.vars[s.name] = (s, env)

    def eval(self, e, env):
        kind = type(e)
        if kind is Num:
            return e.value
        if kind is Var:
            return env.lookup(e.name).vars[e.name]
        if kind is BinOp:
            return self.ops[e.op](self.eval(e.left, env), self.eval(e.right, env))
        if kind is Call:
            fn, closure = env.lookup(e.fn).vars[e.fn]
            local = Env(closure)
            for p, a in zip(fn.params, e.args):
                local.vars[p] = self.eval(a, env)
            self.calls += 1
            try:
                self.run(fn.body, local)
            except ReturnSignal as r:
                return r.value
            return 0
        raise TypeError(type(e).__name__)

PROGRAM = """
fn fib(n) { if n < 2 { return n; } return fib(n - 1) + fib(n - 2); }
fn gcd(a, b) { while b != 0 { let t = b; b = a % b; a = t; } return a; }
fn collatz(n) { let steps = 0; while n != 1 { if n % 2 == 0 { n = n / 2; } else { n = 3 * n + 1; }
  steps = steps + 1; } return steps; }
fn is_prime(n) { if n < 2 { return 0; } let d = 2;
  while d * d <= n { if n % d == 0 { return 0; } d = d + 1; } return 1; }
let i = 0; let primes = 0; let longest = 0; let at = 0;
while i < 900 { primes = primes + is_prime(i); let c = collatz(i + 1);
  if c > longest { longest = c; at = i + 1; } i = i + 1; }
print primes, longest, at;
print fib(17), gcd(1071, 462), gcd(2 * 3 * 5 * 7 * 11, 3 * 7 * 13);
let total = 0; let k = 1;
while k <= 300 { total = total + (k * k) % 7 - (k / 3); k = k + 1; }
print total, -total, (total + 5) * 2 - 1;
"""

tokens = tokenize(PROGRAM)
print(len(tokens), [(t.kind.name, t.text) for t in tokens[:4]], tokens[-2].kind, tokens[-1].kind.name)
tree = Parser(tokens).program()
print(len(tree), sorted({type(s).__name__ for s in tree}))
interp = Interpreter()
interp.run(tree, interp.globals)
for line in interp.out:
    print(line)
print("calls", interp.calls)
for bad in ["let = 3;", "print (1 + ;", "fn f( { }"]:
    try:
        Parser(tokenize(bad)).program()
    except ParseError as e:
        print("error:", e)

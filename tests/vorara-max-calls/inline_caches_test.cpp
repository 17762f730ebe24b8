// The run loop's inline caches through vorara-run: each program warms one instruction on
// one receiver, changes what that instruction's answer rests on (the class, an instance's
// attributes, a base class, __init__, __class__, a special method of a subclass, the class
// of an operator's right operand), and runs the same instruction again (a builtin shadowed
// by a module name counts too); what it prints is what CPython prints for it. Stats of one
// program show that the caches are used at all.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace {

// One row of the table that the first test walks. The members point at string literals, which live
// for the whole run, so nothing is owned or freed, and rows are filled positionally in the order
// what, program, expected. The stats tests further down do not use this type; they pass their code
// straight to run().
struct Case {
  // Appears only in failure messages, so it has to identify the case by itself: the loop gives no
  // row index. It names the change made after warming, not the instruction that is warmed.
  const char* what;
  // Python source with a single %s at the start of a line, directly before a body indented by four
  // spaces. The loop header goes in there, so consecutive lines with that indent all belong to the
  // warming loop. Other percent signs, as in i % 2 or 'a%d' % j, are left alone because only the
  // exact pair %s is searched for.
  const char* program;
  // The complete standard output, final newline included. Text printed by a hook comes before the
  // line of the print call that triggered it, because arguments are evaluated first: print(t,
  // rw(k, 5), k.last, rw(S(), 6)) gives "set 6 6" and only then "44850 -1 5 -1".
  const char* expected;
};

// Shared entry point of the tests in this file. Each call starts the runner anew with one program,
// so a case may replace type, len or a class's methods without affecting the next one. The result
// carries the exit code and the two output streams apart, which lets a test compare out exactly
// while it uses err for counters and diagnostics.
tolva_test::ProgramResult run(const std::string& code, bool stats = false) {
  // TOLVA_BIN_DIR has to be defined by the build, and the runner has to exist in that directory
  // before the tests run. Wrapping the macro in std::string makes the + a string concatenation.
  const std::string runner = std::string(TOLVA_BIN_DIR) + "/vorara-run";
  // The flag goes before -c because the argument after -c is the program text. The counters are
  // then looked up in err, so the program's own output in out can still be compared as it is.
  if (stats) return tolva_test::run_program(runner, {"--stats", "-c", code});
  // The code travels as one list element, newlines and quotes included, so the scripts need no
  // further escaping beyond that of the C++ literals.
  return tolva_test::run_program(runner, {"-c", code});
}

// A loop that runs the instruction under test often enough to warm its cache first.
constexpr const char* kWarm = "for i in range(300):\n";

// Most programs sum results in t while warming and print t beside the answer after the change, so
// one line shows that the warm runs were right and that the change was seen. Many then undo the
// change with del, since an answer dropped once must also come back correctly. Helpers such as op,
// rw, bump and check keep the instruction in one place, so the warmed expression and the one run
// after the change share a site.
TEST(InlineCaches, TheNextRunOfAWarmedInstructionSeesTheChange) {
  // Totals follow from 300 passes with i from 0 to 299. Adding 1 each time gives 300, and adding i
  // gives 299 * 300 / 2 = 44850. The alternating classes A, B and C return 1, 11 and 100 for 100
  // passes each, so 100 + 1100 + 10000 = 11200. In the condition case every pass yields 1 + 100,
  // and the 296 passes with i above 3 add 1000 more, so 30300 + 296000 = 326300. Changing the
  // warming count means recomputing these values.
  const Case cases[] = {
      {"method replaced on the class",
       "class K:\n    def m(self):\n        return 1\nk = K()\nt = 0\n%s    t += k.m()\n"
       "K.m = lambda self: 2\nprint(t, k.m())\n",
       "300 2\n"},
      {"method shadowed by an instance attribute, then uncovered",
       "class K:\n    def m(self):\n        return 1\nk = K()\n%s    k.m()\n"
       "k.m = lambda: 3\nprint(k.m())\ndel k.m\nprint(k.m())\n",
       "3\n1\n"},
      {"method shadowed by an instance attribute among many others, then uncovered",
       "class K:\n    def m(self):\n        return 1\nk = K()\nfor j in range(200):\n"
       "    setattr(k, 'a' + str(j), j)\nt = 0\n%s    t += k.m()\n"
       "k.m = lambda: 3\nprint(t, k.m())\ndel k.m\nprint(k.m(), k.a199)\n",
       "300 3\n1 199\n"},
      {"method replaced on a base class, then defined on the class",
       "class B:\n    def m(self):\n        return 1\nclass K(B):\n    pass\nk = K()\n%s    k.m()\n"
       "B.m = lambda self: 4\nprint(k.m())\nK.m = lambda self: 5\nprint(k.m())\n",
       "4\n5\n"},
      {"__class__ assigned",
       "class A:\n    def f(self):\n        return 'A'\nclass B:\n    def f(self):\n        return 'B'\n"
       "a = A()\n%s    a.f()\na.__class__ = B\nprint(a.f(), type(a).__name__, isinstance(a, B))\n",
       "B B True\n"},
      {"class attribute read through an instance, then stored on class and instance",
       "class K:\n    rate = 1\nk = K()\nt = 0\n%s    t += k.rate\nK.rate = 2\nprint(t, k.rate)\n"
       "k.rate = 3\nprint(k.rate, K.rate)\n",
       "300 2\n3 2\n"},
      {"new attribute stores after the class gains a property",
       "class K:\n    pass\n%s    k = K()\n    k.x = i\n"
       "K.x = property(lambda self: 7, lambda self, v: None)\nk2 = K()\nk2.x = 9\nprint(k2.x)\n",
       "7\n"},
      {"__init__ replaced",
       "class K:\n    def __init__(self):\n        self.v = 1\n%s    K()\n"
       "def other(self):\n    self.v = 2\nK.__init__ = other\nprint(K().v)\n",
       "2\n"},
      {"a list subclass given __getitem__",
       "class L(list):\n    pass\nl = L([1, 2, 3])\nt = 0\n%s    t += l[0]\n"
       "L.__getitem__ = lambda self, i: 42\nprint(t, l[0])\n",
       "300 42\n"},
      {"operator method replaced on the class",
       "class V:\n    def __add__(self, o):\n        return 1\ndef op(a, b):\n    return a + b\nv = V()\nt = 0\n%s"
       "    t += op(v, v)\nV.__add__ = lambda self, o: 2\nprint(t, op(v, v))\n",
       "300 2\n"},
      {"operator method replaced on a base, then defined on the class, then deleted",
       "class B:\n    def __sub__(self, o):\n        return 'b'\nclass K(B):\n    pass\ndef op(a, b):\n    return a - b\nk = K()\n%s"
       "    op(k, k)\nB.__sub__ = lambda self, o: 'b2'\nprint(op(k, k))\nK.__sub__ = lambda self, o: 'k'\nprint(op(k, k))\ndel K.__sub__\nprint(op(k, k))\n",
       "b2\nk\nb2\n"},
      {"comparison after __class__ assignment",
       "class A:\n    def __lt__(self, o):\n        return 'A'\nclass B:\n    def __lt__(self, o):\n        return 'B'\ndef op(a, b):\n    return a < b\na = A()\n%s"
       "    op(a, a)\na.__class__ = B\nprint(op(a, a), op(a, A()))\n",
       "B B\n"},
      {"reflected method of a right operand of another class than the warmed one",
       "class V:\n    def __rmul__(self, o):\n        return 'V'\nclass W:\n    def __rmul__(self, o):\n        return 'W'\n"
       "def op(a, b):\n    return a * b\nv = V()\n%s    op(2, v)\nprint(op(2, W()), op(2, v))\n",
       "W V\n"},
      {"reflected method alone on one class, after the class gains the forward one",
       "class R:\n    def __radd__(self, o):\n        return 'R.radd'\ndef op(a, b):\n    return a + b\nr = R()\n%s"
       "    op(r, r)\nprint(op(r, r))\nR.__add__ = lambda self, o: 'R.add'\nprint(op(r, r))\n",
       "R.radd\nR.add\n"},
      {"in-place method deleted from the class",
       "class K:\n    def __iadd__(self, o):\n        return self\n    def __add__(self, o):\n        return 'added'\ndef op(a, b):\n    a += b\n    return a\nk = K()\n%s"
       "    op(k, 1)\ndel K.__iadd__\nprint(op(k, 1), op(K(), 2))\n",
       "added added\n"},
      {"operator method named by an instance attribute",
       "class K:\n    def __mul__(self, o):\n        return 'class'\ndef op(a, b):\n    return a * b\nk = K()\n%s"
       "    op(k, 2)\nk.__mul__ = lambda o: 'instance'\nprint(op(k, 2), k.__mul__(2))\n",
       "class instance\n"},
      {"__eq__ replaced by one answering NotImplemented",
       "class A:\n    def __eq__(self, o):\n        return 'eq'\ndef op(a, b):\n    return a == b, a != b\na, b = A(), A()\n%s"
       "    op(a, b)\nA.__eq__ = lambda self, o: NotImplemented\nprint(op(a, a), op(a, b))\n",
       "(True, False) (False, True)\n"},
      {"operator method replaced by a callable object",
       "class C:\n    def __call__(self, o):\n        return ('call', o)\nclass K:\n    def __truediv__(self, o):\n        return 'div'\ndef op(a, b):\n    return a / b\nk = K()\n%s"
       "    op(k, 2)\nK.__truediv__ = C()\nprint(op(k, 3))\n",
       "('call', 3)\n"},
      {"!= of a class without __ne__, after it gains one",
       "class A:\n    def __eq__(self, o):\n        return True\ndef op(a, b):\n    return a != b\na = A()\n%s"
       "    op(a, a)\nA.__ne__ = lambda self, o: 'ne'\nprint(op(a, a))\n",
       "ne\n"},
      {"reflected operator method of the right operand, after it answers NotImplemented",
       "class V:\n    def __rmul__(self, o):\n        return 'r'\ndef op(a, b):\n    return a * b\nv = V()\n%s"
       "    op(2, v)\nV.__rmul__ = lambda self, o: NotImplemented\ntry:\n    op(2, v)\nexcept TypeError as e:\n"
       "    print(e)\nprint(op(2, 3))\n",
       "unsupported operand type(s) for *: 'int' and 'V'\n6\n"},
      {"keyword method call after the method is replaced",
       "class K:\n    def m(self, x, y=1):\n        return x + y\nk = K()\n%s    k.m(i, y=2)\n"
       "K.m = lambda self, x, y=10: x * y\nprint(k.m(3, y=2), k.m(3))\n",
       "6 30\n"},
      {"keyword method call after an instance attribute shadows the method, then uncovered",
       "class K:\n    def m(self, x, y=1):\n        return x + y\nk = K()\n%s    k.m(i, y=2)\n"
       "k.m = lambda x, y=0: -x\nprint(k.m(3, y=2))\ndel k.m\nprint(k.m(3, y=2))\n",
       "-3\n5\n"},
      {"keyword method call after __class__ assignment and a base-class change",
       "class B:\n    def m(self, x, y=1):\n        return 'B', x, y\nclass K(B):\n    pass\n"
       "class J:\n    def m(self, x, y=7):\n        return 'J', x, y\nk = K()\n%s    k.m(i, y=2)\n"
       "B.m = lambda self, x, y=3: ('B2', x, y)\nprint(k.m(1, y=4))\nk.__class__ = J\n"
       "print(k.m(1, y=5))\n",
       "('B2', 1, 4)\n('J', 1, 5)\n"},
      {"class call after the class gains a base-class __init__",
       "class B:\n    def __init__(self, v=5):\n        self.v = v\nclass K(B):\n    pass\n%s    K()\n"
       "def init(self, v=6):\n    self.v = v * 2\nB.__init__ = init\nprint(K().v, K(v=1).v)\n",
       "12 2\n"},
      {"method set and removed on the instance with setattr and delattr",
       "class K:\n    def m(self):\n        return 1\nk = K()\n%s    k.m()\n"
       "setattr(k, 'm', lambda: 7)\nprint(k.m())\ndelattr(k, 'm')\nprint(k.m())\n",
       "7\n1\n"},
      {"class attribute replaced on a base, shadowed and uncovered on the class",
       "class A:\n    x = 1\nclass B(A):\n    pass\nb = B()\nt = 0\n%s    t += b.x\n"
       "A.x = 2\nprint(t, b.x)\nB.x = 3\nprint(b.x)\ndel B.x\nprint(b.x)\n",
       "300 2\n3\n2\n"},
      {"a builtin shadowed by a module name, then uncovered by del",
       "def use():\n    return len('ab')\nt = 0\n%s    t += use()\n"
       "len = lambda x: 100\nprint(t, use())\ndel len\nprint(use())\n",
       "600 100\n2\n"},
      {"a dict subclass's base given __getitem__",
       "class D(dict):\n    pass\nclass E(D):\n    pass\ne = E(a=1)\nt = 0\n%s    t += e['a']\n"
       "D.__getitem__ = lambda self, k: 8\nprint(t, e['a'])\n",
       "300 8\n"},
      {"a dict subclass's reads and stores after its base gains __setitem__, __getitem__ and __missing__",
       "class D(dict):\n    pass\nclass E(D):\n    pass\ne = E(a=1)\n%s    e['a'] += 1\n    e[i % 2] = i\n"
       "D.__setitem__ = lambda self, k, v: dict.__setitem__(self, k, str(v))\ne['b'] = 5\ne[0] = 6\n"
       "print(e['a'], e['b'], e[0])\nD.__missing__ = lambda self, k: 'gone'\nprint(e['zz'])\n"
       "D.__getitem__ = lambda self, k: 9\nprint(e['a'], e[1])\n",
       "301 5 6\ngone\n9 9\n"},
      {"a list subclass given __setitem__",
       "class L(list):\n    pass\nl = L([1, 2])\n%s    l[0] = i\n"
       "def setit(self, i, v):\n    list.__setitem__(self, i, v * 2)\nL.__setitem__ = setit\n"
       "l[0] = 5\nprint(l[0])\n",
       "10\n"},
      {"type() of an instance after __class__ assignment",
       "class A:\n    pass\nclass B:\n    pass\na = A()\nt = 0\n%s    t += type(a) is A\n"
       "a.__class__ = B\nprint(t, type(a) is B, type(a).__name__)\n",
       "300 True B\n"},
      {"tuple unpacking of a list subclass with its own __iter__",
       "class L(list):\n    pass\nl = L([1, 2])\n%s    a, b = l\n"
       "L.__iter__ = lambda self: iter((8, 9))\na, b = l\nprint(a, b)\n",
       "8 9\n"},
      {"a function value with keyword-only defaults, defined again",
       "def f(a, *, k=1):\n    return a + k\nt = 0\n%s    t += f(1) + f(1, k=2)\n"
       "def f(a, *, k=10):\n    return a * k\nprint(t, f(2), f(2, k=3))\n",
       "1500 20 6\n"},
      {"an instance attribute read after the class gains a property of its name",
       "class K:\n    pass\nk = K()\nk.x = 1\nt = 0\n%s    t += k.x\n"
       "K.x = property(lambda self: 7)\nprint(t, k.x)\ndel K.x\nprint(k.x)\n",
       "300 7\n1\n"},
      {"own attributes of a class with a property elsewhere, after a base gains one of their name",
       "class B:\n    @property\n    def p(self):\n        return 0\nclass K(B):\n    pass\n"
       "k = K()\nk.x = 1\nt = 0\n%s    t += k.x\n    k.y = i\n"
       "B.x = property(lambda self: 7)\nB.y = property(lambda self: 8, lambda self, v: None)\n"
       "k.y = 5\nprint(t, k.x, k.y)\ndel B.x\nprint(k.x)\n",
       "300 7 8\n1\n"},
      {"builtins answered in the loop, replaced by module names and restored",
       "class K:\n    def __str__(self):\n        return 'k'\nk = K()\n"
       "def use(i):\n    return (type(i), str(i), repr('a'), int('7'), abs(-i), min(i, 3), max(i, 3.5),"
       " f'{k}', str(k), format(k, ''))\n"
       "%s    r = use(i)\n"
       "type = str = repr = int = abs = min = max = format = lambda *a: 0\n"
       "print(use(2))\ndel type, str, repr, int, abs, min, max, format\nprint(use(2))\n",
       "(0, 0, 0, 0, 0, 0, 0, 'k', 0, 0)\n(<class 'int'>, '2', \"'a'\", 7, 2, 2, 3.5, 'k', 'k', 'k')\n"},
      {"str(), f-string and format() of an instance after its class's text methods change",
       "class K:\n    def __str__(self):\n        return 's'\nk = K()\n"
       "def use():\n    return str(k) + f'{k}' + format(k, '') + repr(k)[:1]\n%s    r = use()\n"
       "K.__repr__ = lambda self: 'R'\ndel K.__str__\nprint(r, use())\n"
       "K.__format__ = lambda self, spec: 'F' + spec\nprint(use(), f'{k:x}')\n",
       "sss< RRRR\nRFFR Fx\n"},
      {"an instance attribute read after a base gains __getattribute__",
       "class B:\n    pass\nclass K(B):\n    pass\nk = K()\nk.x = 1\nt = 0\n%s    t += k.x\n"
       "B.__getattribute__ = lambda self, n: 9\nprint(t, k.x)\n",
       "300 9\n"},
      {"attribute stores after a base gains __setattr__, then loses it",
       "class B:\n    pass\nclass K(B):\n    pass\nk = K()\n%s    k.x = i\n"
       "def hook(self, n, v):\n    object.__setattr__(self, n, -v)\nB.__setattr__ = hook\n"
       "k.x = 4\nprint(k.x)\ndel B.__setattr__\nk.x = 5\nprint(k.x)\n",
       "-4\n5\n"},
      {"an attribute read at its cached position after an earlier one is deleted",
       "class K:\n    pass\nk = K()\nk.a = 1\nk.b = 2\nt = 0\n%s    t += k.b\n"
       "del k.a\nprint(t, k.b)\nk.a = 3\nprint(k.a, k.b)\n",
       "600 2\n3 2\n"},
      {"a[i] = v and a[i] = b[j] of locals after the list's class gains __setitem__",
       "class L(list):\n    pass\ndef put(a, i, b):\n    a[i] = b[i]\n    a[i + 1] = i\n"
       "l = L([0, 0, 0])\nsrc = [5, 6, 7]\n%s    put(l, 0, src)\n"
       "L.__setitem__ = lambda self, i, v: list.__setitem__(self, i, v * 10)\nput(l, 1, src)\nprint(l)\n",
       "[5, 60, 10]\n"},
      {"an instance attribute read and stored after __class__ names a class with a property of it",
       "class A:\n    pass\nclass B:\n    x = property(lambda self: 'p', lambda self, v: print('set', v))\n"
       "a = A()\na.x = 1\nt = 0\n%s    t += a.x\n"
       "a.__class__ = B\nprint(t, a.x, getattr(a, 'x'))\na.x = 2\nsetattr(a, 'x', 3)\n",
       "300 p p\nset 2\nset 3\n"},
      {"setattr() and getattr() of a held attribute after the class gains __setattr__, then a property",
       "class B:\n    pass\nclass K(B):\n    pass\nk = K()\nk.x = 0\nt = 0\n%s    setattr(k, 'x', i)\n    t += getattr(k, 'x')\n"
       "B.__setattr__ = lambda self, n, v: print('hook', n, v)\nsetattr(k, 'x', 1)\ndel B.__setattr__\n"
       "K.x = property(lambda self: 'p', lambda self, v: print('prop', v))\nsetattr(k, 'x', 2)\n"
       "print(t, getattr(k, 'x'))\n",
       "hook x 1\nprop 2\n44850 p\n"},
      {"a module function's site given another receiver with that name",
       "import math\nclass M:\n    @staticmethod\n    def floor(x):\n        return 'M'\n"
       "def f(mod, x):\n    return mod.floor(x)\nt = 0\n%s    t += f(math, 2.5)\n"
       "print(t, f(M, 2.5), f(M(), 2.5), f(math, -2.5))\n",
       "600 M M -3\n"},
      {"a module function's site given what plain numbers are not",
       "import math\nclass R:\n    def __floor__(self):\n        return 'own'\n"
       "def f(x):\n    return math.floor(x)\ndef g(x, y):\n    return math.pow(x, y)\nt = 0\n"
       "%s    t += f(i + 0.5) + g(i, 0)\n"
       "print(t, f(R()), f(10**20), f(2.0**60), g(2, 0.5), g(True, 3))\n"
       "for bad in (float('nan'), 'x'):\n    try:\n        f(bad)\n    except (ValueError, TypeError) as e:\n"
       "        print(type(e).__name__)\ntry:\n    math.sqrt(-1.0)\nexcept ValueError:\n    print('ValueError')\n",
       "45150.0 own 100000000000000000000 1152921504606846976 1.4142135623730951 1.0\nValueError\nTypeError\nValueError\n"},
      {"a native object's method site given objects of other native and script classes",
       "import datetime, collections\nclass Mine:\n    def isoformat(self):\n        return 'mine'\n"
       "def iso(x):\n    return x.isoformat()\ndef app(q, v):\n    q.append(v)\n    return len(q)\n"
       "d = datetime.date(2026, 1, 2)\ndq = collections.deque()\nt = 0\n%s    t += len(iso(d)) + app(dq, i)\n"
       "print(t, iso(datetime.datetime(2026, 1, 2, 3, 4)), iso(datetime.time(5, 6)), iso(Mine()), iso(d))\n"
       "print(app([], 1), app(dq, 0), app(collections.deque([1, 2]), 3))\n",
       "48150 2026-01-02T03:04:00 05:06:00 mine 2026-01-02\n1 301 3\n"},
      {"a for loop over an instance after the class's __next__ is replaced",
       "class It:\n    def __init__(self):\n        self.n = 0\n    def __iter__(self):\n        return self\n"
       "    def __next__(self):\n        self.n += 1\n        if self.n > 2:\n            raise StopIteration\n"
       "        return self.n\ndef run():\n    t = 0\n    for v in It():\n        t += v\n    return t\n"
       "t = 0\n%s    t += run()\ndef other(self):\n    self.n += 1\n    if self.n > 3:\n"
       "        raise StopIteration\n    return 10\nIt.__next__ = other\nprint(t, run())\n",
       "900 30\n"},
      {"a for loop over an instance after __class__ assignment and after the class loses __next__",
       "class B:\n    def __iter__(self):\n        return self\n    def __next__(self):\n        raise StopIteration\n"
       "class It(B):\n    def __init__(self):\n        self.n = 0\n    def __next__(self):\n        self.n += 1\n"
       "        if self.n > 2:\n            raise StopIteration\n        return self.n\nclass J(B):\n    pass\n"
       "def run(it):\n    t = 0\n    for v in it:\n        t += v\n    return t\nt = 0\n%s    t += run(It())\n"
       "j = It()\nj.__class__ = J\nprint(t, run(j))\ndel It.__next__\nprint(run(It()))\n",
       "900 0\n0\n"},
      {"subscript reads and stores of an instance after the class and a subclass change them",
       "class K:\n    def __getitem__(self, k):\n        return k\n    def __setitem__(self, k, v):\n        self.last = v\n"
       "class S(K):\n    pass\ndef rw(o, i):\n    o[i] = i\n    return o[i]\nk = K()\nt = 0\n%s    t += rw(k, i)\n"
       "K.__getitem__ = lambda self, key: -1\nS.__setitem__ = lambda self, key, v: print('set', key, v)\n"
       "print(t, rw(k, 5), k.last, rw(S(), 6))\n",
       "set 6 6\n44850 -1 5 -1\n"},
      {"subscripts of an instance after __class__ names a class without them",
       "class K:\n    def __getitem__(self, k):\n        return k\nclass J:\n    pass\nk = K()\nt = 0\n%s    t += k[i]\n"
       "k.__class__ = J\ntry:\n    k[0]\nexcept TypeError as e:\n    print(t, e)\n",
       "44850 'J' object is not subscriptable\n"},
      {"a for loop over an instance after the class's __iter__ is replaced",
       "class Bag:\n    def __init__(self, *items):\n        self.items = items\n    def __iter__(self):\n"
       "        return iter(self.items)\ndef run(b):\n    t = 0\n    for v in b:\n        t += v\n    return t\n"
       "b = Bag(1, 2)\nt = 0\n%s    t += run(b)\nBag.__iter__ = lambda self: iter([10])\nprint(t, run(b))\n",
       "900 10\n"},
      {"typed array subscripts after a subclass replaces __getitem__ and __setitem__",
       "from array import array\nclass A(array):\n    pass\na = A('d', [0.0, 1.0])\nt = 0.0\n"
       "%s    a[1] = a[1] + 1.0\n    t += a[0] + a[-1]\nA.__getitem__ = lambda self, i: -1\n"
       "A.__setitem__ = lambda self, i, v: print('set', i, v)\na[0] = 5\nprint(t, a[1], a.tolist())\n"
       "a[0] = 'x'\n",
       "set 0 5\n45450.0 -1 [0.0, 301.0]\nset 0 x\n"},
      {"a local's attribute stepped in place after a base gains __setattr__, the class a property of it, "
       "__class__ another class",
       "class B:\n    pass\nclass K(B):\n    pass\nclass J:\n    pass\n"
       "def bump(o):\n    o.n += 1\n    o.f -= 0.5\n    return o.n\nk = K()\nk.n = 0\nk.f = 0.0\nt = 0\n"
       "%s    t += bump(k)\nB.__setattr__ = lambda self, n, v: print('hook', n, v)\nprint(bump(k))\n"
       "del B.__setattr__\nprint(t, k.n, k.f)\nK.n = property(lambda self: 100, lambda self, v: print('prop', v))\n"
       "print(bump(k))\nk.__class__ = J\nprint(bump(k), k.f)\nk.n = 2 ** 62\nprint(bump(k))\n",
       "hook n 301\nhook f -150.5\n300\n45150 300 -150.0\nprop 101\n100\n301 -151.0\n4611686018427387905\n"},
      {"a local's attribute stored in place after a base gains __setattr__, the attribute is deleted, "
       "the class gains a property of it, an instance of another class comes",
       "class B:\n    pass\nclass K(B):\n    pass\nclass J:\n    pass\n"
       "def put(o, v):\n    o.a = v\n    o.b = None\n    o.c = True\n    return o.a\nk = K()\nt = 0\n"
       "%s    t += put(k, i)\nB.__setattr__ = lambda self, n, v: print('hook', n, v)\nprint(put(k, 'x'))\n"
       "del B.__setattr__\ndel k.a\nprint(t, put(k, 5), k.b, k.c)\n"
       "K.a = property(lambda self: 'p', lambda self, v: print('prop', v))\nprint(put(k, 6), put(J(), 7))\n",
       "hook a x\nhook b None\nhook c True\n299\n44850 5 None True\nprop 6\np 7\n"},
      {"a local's attribute as a condition and compared after its value, the global, the class change",
       "class K:\n    pass\nclass T:\n    def __bool__(self):\n        print('bool')\n        return False\n"
       "LIMIT = 3\ndef check(o, other):\n    r = 0\n    if o.flag:\n        r += 1\n    if o.v is None:\n"
       "        r += 10\n    if o.v == LIMIT:\n        r += 100\n    if o.v is not None and o.v < other:\n        r += 1000\n"
       "    return r\n"
       "k = K()\nk.flag = 1\nk.v = 3\nt = 0\n%s    t += check(k, i)\n"
       "k.flag = T()\nLIMIT = 4\nprint(t, check(k, 0))\nk.flag = ''\nk.v = 'a'\nprint(check(k, 'b'))\n"
       "K.flag = 7\ndel k.flag\nprint(check(k, 'b'))\nk.v = None\nprint(check(k, 'b'))\n"
       "del LIMIT\ntry:\n    check(k, 'b')\nexcept NameError as e:\n    print(e)\n"
       "LIMIT = 5\nK.__getattribute__ = lambda self, n: 5\nprint(check(k, 9))\n",
       "bool\n326300 0\n1000\n1001\n11\nname 'LIMIT' is not defined\n1101\n"},
      {"a local's attribute stepped in place on instances of two classes in turn and at two positions, "
       "then one class gains __setattr__ and an earlier attribute is deleted",
       "class A:\n    pass\nclass C:\n    pass\ndef bump(o):\n    o.n += 1\n    return o.n\n"
       "a = A()\na.n = 0\nc = C()\nc.z = 0\nc.n = 10\nb = A()\nb.q = 1\nb.n = 100\nt = 0\n"
       "%s    t += bump(a) + bump(c) + bump(b)\nC.__setattr__ = lambda self, n, v: print('hook', n, v)\n"
       "print(t, bump(a), bump(c), bump(c), bump(b))\ndel b.q\nprint(bump(b), b.n, hasattr(b, 'q'))\n",
       "hook n 311\nhook n 311\n168450 301 310 310 401\n402 402 False\n"},
      {"method call on instances of a warmed class, one of which then holds the method's name",
       "import copy\nclass K:\n    def m(self):\n        return 'k'\nclass J:\n    pass\n"
       "ks = [K(), K()]\nfor j in range(70):\n    setattr(ks[1], 'a%d' % j, j)\ndef call(o):\n    return o.m()\n"
       "%s    call(ks[i % 2])\nks[0].m = lambda: 'own'\na = K()\nsetattr(a, 'm', lambda: 'setattr')\n"
       "b = K()\nobject.__setattr__(b, 'm', lambda: 'object')\nc = copy.copy(b)\n"
       "j = J()\nj.m = lambda: 'moved'\nj.__class__ = K\n"
       "print(call(ks[0]), call(ks[1]), call(a), call(b), call(c), call(j))\ndel ks[0].m\nprint(call(ks[0]))\n",
       "own k setattr object object moved\nk\n"},
      {"for loops over lists, tuples and ranges after the loop warmed on another kind",
       "def walk(xs):\n    out = 0\n    for x in xs:\n        out += x\n    return out\n"
       "class L(list):\n    def __iter__(self):\n        return iter([100])\n"
       "t = 0\n%s    t += walk([i, 1])\nprint(t, walk((1, 2)), walk(range(4)), walk(L([5])), walk(x for x in [7]))\n",
       "45150 3 6 100 7\n"},
      {"type() and getattr() of a local instance and a closure-held name after the class changes",
       "class B:\n    pass\nclass K(B):\n    kind = 'k'\ndef make(name):\n    def use(o):\n"
       "        return type(o) is K, getattr(o, name), getattr(o, name, 0), getattr(o, 'kind', None)\n"
       "    return use\nuse = make('x')\nk = K()\nk.x = 1\n%s    r = use(k)\nprint(r)\n"
       "k.__class__ = B\nprint(use(k))\nk.__class__ = K\nK.kind = 'changed'\nprint(use(k))\n"
       "K.x = 'cls'\ndel k.x\nprint(use(k))\nK.x = property(lambda self: 'prop')\n"
       "print(use(k))\ndel K.x\nk.x = 2\nB.__getattribute__ = lambda self, n: 'ga:' + n\n"
       "print(use(k))\ndel B.__getattribute__\ntype = lambda o: B\ngetattr = lambda *a: 'g'\n"
       "print(use(k))\ndel type, getattr\nprint(use(k))\nuse = make('kind')\nprint(use(k))\n",
       "(True, 1, 1, 'k')\n(False, 1, 1, None)\n(True, 1, 1, 'changed')\n"
       "(True, 'cls', 'cls', 'changed')\n(True, 'prop', 'prop', 'changed')\n"
       "(True, 'ga:x', 'ga:x', 'ga:kind')\n(False, 'g', 'g', 'g')\n(True, 2, 2, 'changed')\n"
       "(True, 'changed', 'changed', 'changed')\n"},
      {"getattr() of a class attribute through an instance after the class and a base change",
       "class B:\n    v = 1\nclass K(B):\n    pass\nk = K()\nt = 0\n%s    t += getattr(k, 'v')\n"
       "B.v = 2\nprint(t, getattr(k, 'v'))\nK.v = 3\nprint(getattr(k, 'v'))\n"
       "K.v = lambda self: 4\nprint(getattr(k, 'v')())\nK.v = staticmethod(lambda: 5)\n"
       "print(getattr(k, 'v')())\ndel K.v\nB.__getattr__ = lambda self, n: 6\nprint(getattr(k, 'v'))\n"
       "del B.v\nprint(getattr(k, 'v'))\n",
       "300 2\n3\n4\n5\n2\n6\n"},
      {"a data class's generated comparisons after a field turns property, __class__ moves and __lt__ is replaced",
       "from dataclasses import dataclass\n@dataclass(order=True)\nclass K:\n    a: int\n    b: str = 'x'\n"
       "class J:\n    def __eq__(self, o):\n        return 'j'\n    def __lt__(self, o):\n        return 'jl'\n"
       "def eq(p, q):\n    return p == q\ndef lt(p, q):\n    return p < q\nx, y = K(1), K(2)\n"
       "%s    eq(x, y); lt(x, y); sorted([y, x])\n"
       "print(eq(x, y), lt(x, y), eq(x, K(1)), lt(K(1, 'a'), K(1, 'b')))\n"
       "K.a = property(lambda self: 0)\nprint(eq(x, y), lt(x, y), [v.a for v in sorted([y, x])])\n"
       "del K.a\nx.__class__ = J\nprint(eq(x, y), lt(x, y))\nx.__class__ = K\n"
       "K.__lt__ = lambda self, o: 'replaced'\nprint(lt(x, y), [v.a for v in sorted([y, x])])\n"
       "K.__lt__ = K.__gt__\nprint(lt(x, y), [v.a for v in sorted([x, y])])\n",
       "False True True True\nTrue False [0, 0]\nj jl\nreplaced [1, 2]\nFalse [2, 1]\n"},
      {"a method call filling every parameter after the method needs a default, takes *args, has a cell",
       "class K:\n    def m(self, x):\n        return x\nk = K()\nt = 0\n%s    t += k.m(1)\n"
       "def two(self, x, y=5):\n    return x + y\nK.m = two\na = k.m(1)\nK.m = lambda self, *r: len(r)\n"
       "b = k.m(1)\ndef outer():\n    c = 7\n    def inner(self, x):\n        return x + c\n    return inner\n"
       "K.m = outer()\nprint(t, a, b, k.m(1))\n",
       "300 6 1 8\n"},
      {"one method call site alternating between classes whose methods take other parameters",
       "class A:\n    def m(self, x):\n        return x\nclass B:\n    def m(self, x, y=10):\n        return x + y\n"
       "class C:\n    def m(self, *a):\n        return 100\nobjs = [A(), B(), C()]\nt = 0\n%s    t += objs[i % 3].m(1)\n"
       "print(t)\n",
       "11200\n"},
      {"next() of an instance after the class's __next__ is replaced",
       "class It:\n    def __next__(self):\n        return 1\nit = It()\nt = 0\n%s    t += next(it)\n"
       "It.__next__ = lambda self: 2\nprint(t, next(it))\n",
       "300 2\n"},
      {"a method read as a value after the class changes, an instance attribute shadows it and __class__ moves",
       "class K:\n    def m(self):\n        return 1\nclass J:\n    def m(self):\n        return 'j'\n"
       "k = K()\nt = 0\n%s    f = k.m\n    t += f()\nK.m = lambda self: 2\nf = k.m\nprint(t, f())\n"
       "k.m = lambda: 3\nf = k.m\nprint(f())\ndel k.m\nK.m = property(lambda self: lambda: 4)\nf = k.m\n"
       "print(f())\ndel K.m\nk.__class__ = J\nf = k.m\nprint(f())\n",
       "300 2\n3\n4\nj\n"},
      {"isinstance() against a script class after __class__ assignment and a metaclass check",
       "class A:\n    pass\nclass B:\n    pass\nclass C(A):\n    pass\nx = C()\nt = 0\n"
       "%s    t += isinstance(x, A)\nx.__class__ = B\nprint(t, isinstance(x, A), isinstance(x, B))\n"
       "class M(type):\n    def __instancecheck__(cls, v):\n        return True\nclass D(metaclass=M):\n    pass\n"
       "print(isinstance(x, D), isinstance(3, D), isinstance(3, A))\n",
       "300 False True\nTrue True False\n"},
      {"a positional call of a method with *args and a keyword-only default after an instance attribute shadows it",
       "class L:\n    def soon(self, cb, *args, context=None):\n        return len(args)\nl = L()\nt = 0\n"
       "%s    t += l.soon(1, 2, 3)\nl.soon = lambda *a, **k: 'inst'\nprint(t, l.soon(1, 2))\n"
       "del l.soon\nprint(l.soon(1))\n",
       "600 inst\n0\n"},
  };
  // Rows are independent, and the checks below are EXPECT ones, so a failing row is reported and
  // the remaining rows still run. A new row needs nothing beyond its three strings.
  for (const Case& c : cases) {
    // The literal cannot be edited in place, so each row gets its own mutable copy. The table
    // keeps its %s marker.
    std::string program = c.program;
    // Two characters are swapped for the loop header, so "%s    k.m()\n" becomes "for i in
    // range(300):\n    k.m()\n". Only the first %s is replaced. A row without one makes find
    // return npos, and replace then throws std::out_of_range, which ends this test before the
    // later rows run. The header ends in a newline, so the body must follow the marker on the same
    // source line with its indent. After the loop, i still exists and holds 299.
    program.replace(program.find("%s"), 2, kWarm);
    // Run without stats, since this test is about answers and not about speed. A program whose
    // cache is never filled would pass here too; the tests below are the ones that show the caches
    // being hit.
    const tolva_test::ProgramResult r = run(program);
    // Scripts that provoke an exception on purpose, such as the NameError after del LIMIT or the
    // TypeError for an unsupported operand, catch it themselves and print it. Zero is therefore
    // the right exit code for every row, and err is added to the message to show why a script
    // stopped early.
    EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
    // An exact comparison, so a stale answer shows up as a wrong value. In the case that replaces
    // K.m on the class, a cached method would print "300 1" where "300 2" is expected. The rows
    // also hold the language's precedence rules: a property on the class wins over an instance
    // attribute of that name, while an operator ignores an instance attribute named __mul__ and
    // uses the class's method.
    EXPECT_EQ(r.out, c.expected) << c.what;
  }
}

// Guards against the case where every answer is right because nothing is cached. Each of the 1000
// passes calls k.m(), which in turn reads self.v, so there are two attribute lookups per pass on a
// receiver whose class and attributes do not change during the loop.
TEST(InlineCaches, StatsCountHitsOfAWarmLoop) {
  // The second argument of run() turns on --stats; without it there would be no counter to look
  // for. The script prints nothing, so only err is of interest here.
  const tolva_test::ProgramResult r =
      run("class K:\n    def m(self):\n        return self.v\nk = K()\nk.v = 1\n"
          "for i in range(1000):\n    k.m()\n",
          true);
  // ASSERT and not EXPECT, because a failed run makes the counter checks below meaningless. It
  // returns from the test at once and shows what the script wrote to err.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Gives the position of the first letter of the key, not of the number. The key includes the
  // equals sign, so the digits start right behind it.
  const size_t at = r.err.find("inline_cache_hits=");
  // Has to come before the arithmetic on at. npos is the largest size_t, so npos + 18 wraps round
  // to 17 and substr would cut into unrelated text or throw when err is shorter than that.
  ASSERT_NE(at, std::string::npos) << r.err;
  // 18 is the length of "inline_cache_hits=" and must change together with that key. stoul reads
  // the digits and stops at the first other character, so whatever follows the number does no
  // harm. The bound of 900 is a floor, not an exact count: it leaves room for misses while
  // warming, yet is far out of reach if the loop's sites look everything up afresh each time.
  EXPECT_GT(std::stoul(r.err.substr(at + 18)), 900u) << r.err;
}

// A read of plain data through a class (a constant of the class or of its base) finds the
// entry where its site last found it, after the first run.
TEST(InlineCaches, ClassDataReadsHitAfterTheFirst) {
  // S defines no v, so S.v has to be found on the base class K. The receiver is the class itself
  // and not an instance, which is a different path from the k.rate and b.x reads in the table
  // above. There is a single such read in the loop, and it runs 1000 times.
  const tolva_test::ProgramResult r =
      run("class K:\n    v = 1\nclass S(K):\n    pass\nt = 0\n"
          "for i in range(1000):\n    t += S.v\nprint(t)\n",
          true);
  // Stops here on a failed script, so that the output and counter checks do not add follow-up
  // failures that hide the real cause.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The value is checked along with the counter, because a hit that returned something wrong would
  // still be counted as a hit. 1000 passes adding 1 give 1000.
  EXPECT_EQ(r.out, "1000\n");
  const size_t at = r.err.find("inline_cache_hits=");
  // Without the key there is no number to parse, so the test ends here and prints err in place of
  // failing inside stoul.
  ASSERT_NE(at, std::string::npos) << r.err;
  // Much tighter than the 900 of the previous test: of the 1000 reads of S.v just the first may
  // miss, which leaves 999. A site that needed a second run before it stored its answer could fall
  // below this bound.
  EXPECT_GE(std::stoul(r.err.substr(at + 18)), 999u) << r.err;
}

// Sites that see instances of two classes in turn keep an answer for each: after the first
// round the method call and both reads (an own attribute, a class attribute) hit.
TEST(InlineCaches, SitesOfTwoClassesMissOnlyWhileWarming) {
  // The list holds two objects, each referenced 500 times, so the loop meets A and B strictly in
  // turn and each __init__ runs once. B stores w before v, which gives v a different place among
  // the attributes than in A, so an answer learnt on one class does not fit the other. A site with
  // room for one class alone would be pushed out on every pass.
  const tolva_test::ProgramResult r =
      run("class A:\n    k = 1\n    def __init__(self):\n        self.v = 2\n    def m(self):\n        return 1\n"
          "class B:\n    k = 3\n    def __init__(self):\n        self.w = 0\n        self.v = 4\n"
          "    def m(self):\n        return 2\n"
          "xs = [A(), B()] * 500\nt = 0\nfor x in xs:\n    t += x.m() + x.v + x.k\nprint(t)\n",
          true);
  // As in the other stats tests, a script that failed would leave nothing useful to count, so the
  // test ends here with its error text.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // An A contributes 1 + 2 + 1 = 4 and a B contributes 2 + 4 + 3 = 9, so 500 pairs of 13 make
  // 6500. Mixing up the two classes' answers at any of the three sites would change this sum, for
  // instance by reading w where v is meant.
  EXPECT_EQ(r.out, "6500\n");
  // This test looks at misses and not hits: with 3000 lookups in the loop, a large hit count could
  // hide a site that keeps missing for one of its classes.
  const size_t at = r.err.find("inline_cache_misses=");
  // The same guard as for the hits, needed because npos + 20 would wrap round to 19.
  ASSERT_NE(at, std::string::npos) << r.err;
  // 20 is the length of "inline_cache_misses=", two more than for the hits key. Three sites
  // meeting two classes account for six first encounters, and the rest of the 50 is slack for
  // other lookups and warming. If even one site missed on every change of class, it would add
  // about 1000 and break the bound clearly.
  EXPECT_LT(std::stoul(r.err.substr(at + 20)), 50u) << r.err;
}

}  // namespace

// Differential check against the machine's python3 `ast` module: snippets where VoraRa means the
// same as Python must be accepted or rejected by both.
//
// Deliberate differences are kept out of this corpus: VoraRa accepts leading zeros in decimal
// integers (007), adjacent statements on one line (x = 1 y = 2), mixed string and bytes
// literals as separate statements, nested same-quote f-strings and any expression after `del`
// that is a primary; it rejects tuples as f-string fields ({a,}), parenthesised with-items,
// `*` annotations, non-`test` decorators (@a := b) and complex-number patterns (case 1+2j).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "vorara-parser/parser.h"

using namespace vorara_parser;

namespace {

const char* const kCorpus[] = {
    // accepted by both
    "x = 1\n",
    "def f(a, b=2, *args, c, d=4, **kw):\n    return a + b\n",
    "def f(a, /, b):\n    pass\n",
    "async def f():\n    async for x in y:\n        await x\n    async with a as b:\n        pass\n",
    "class C(A, B, metaclass=M):\n    x: int = 1\n    def m(self): ...\n",
    "@dec\n@dec2(1)\ndef f(): pass\n",
    "if a:\n    pass\nelif b:\n    pass\nelse:\n    pass\n",
    "while x:\n    break\nelse:\n    pass\n",
    "for i, (j, k) in enumerate(z):\n    continue\n",
    "try:\n    pass\nexcept (A, B) as e:\n    raise C from e\nelse:\n    pass\nfinally:\n    pass\n",
    "try:\n    pass\nexcept* E:\n    pass\n",
    "with open(f) as g, lock:\n    pass\n",
    "x = [i * 2 for i in range(10) if i % 2 for j in k]\n",
    "x = {k: v for k, v in d.items()}\n",
    "x = {a, b, *c}\n",
    "x = {**a, 'b': 1}\n",
    "x = (yield)\n",
    "def g():\n    x = yield from y\n    yield\n",
    "x = lambda a, *b, c=1, **d: a\n",
    "x = a if b else c\n",
    "x = not a and b or c\n",
    "x = a < b <= c != d is not e not in f\n",
    "x = -a ** -b\n",
    "x = a @ b // c % d\n",
    "x = a[1:2, ::3, ...]\n",
    "x[0] += 1\n",
    "a, *b = c\n",
    "[a, b] = c, d\n",
    "del a, b[0], c.d\n",
    "global a, b\n",
    "import a.b.c as d, e\n",
    "from ... import x\n",
    "from .a import (b, c as d,)\n",
    "from a import *\n",
    "assert x, 'msg'\n",
    "x = f'{a!r:>{w}} {{}} {b=}'\n",
    "x = rb'\\x00' b'a'\n",
    "x = 'a' 'b' f'c{d}'\n",
    "x = 0xFF + 0o17 + 0b101 + 1_000 + 1.5e-3 + 2j + .5\n",
    "x = \"\"\"multi\nline\"\"\"\n",
    "if (n := 10) > 5:\n    pass\n",
    "f(*a, **b, c=1)\n",
    "f(x for x in y)\n",
    ("match p:\n    case [1, *rest]:\n        pass\n    case {'k': v, **kw}:\n        pass\n"
     "    case Point(x=0, y=_) | None as m if m:\n        pass\n    case _:\n        pass\n"),
    "match = 1\nmatch(x)\ncase = 2\n",
    "x = (1,\n     2)\n",
    "x = 1 + \\\n    2\n",
    "if x:\n\tpass\n",
    "def f():\n    nonlocal_ = 1\n    return\n",
    "x = a.b.c(d)[e]\n",
    "x = ~a | b ^ c & d << e >> f\n",
    "print(*args, sep='')\n",
    "x: list[int]\n",
    "@property\ndef f(self): return 1\n",
    "class C: pass\n",
    // rejected by both
    "x = (1, 2\n",
    "x = [1, 2\n",
    "def f(:\n    pass\n",
    "if x\n    pass\n",
    "for x y:\n    pass\n",
    "x = 'abc\n",
    "x = f'{a'\n",
    "(a + 1) = c\n",
    "f() = 1\n",
    "f() += 1\n",
    "x = 1 +\n",
    "def f():\nx = 1\n",
    "if a:\n        b\n    c\n",
    "x = a if b\n",
    "x = lambda a 1\n",
    "@dec\nx = 1\n",
    "from a b\n",
    "x = a.if\n",
    "x = $\n",
    "class C\n    pass\n",
    "x = {1: 2\n",
    "while x\n    pass\n",
    "x = 1 \\ 2\n",
    "x = f'a}b'\n",
    "try:\n    pass\nexcept\n    pass\n",
    "match x:\n    case 1\n        pass\n",
    "return (\n",
    ")\n",
    "x = ]\n",
};

// Runs python3 once over the whole corpus and returns one verdict per snippet.
bool python_verdicts(std::vector<bool>& accepted) {
  std::string dir = ::testing::TempDir();
  std::string input = dir + "vorara_diff_corpus.txt";
  {
    std::ofstream out(input, std::ios::binary);
    for (const char* s : kCorpus) out << s << '\0';
  }
  std::string cmd =
      "python3 -c \"import ast,sys,warnings\nwarnings.simplefilter('ignore')\n"
      "for s in open(sys.argv[1],'rb').read().split(b'\\0')[:-1]:\n"
      "  try:\n    ast.parse(s); print(1)\n  except Exception: print(0)\n\" " + input;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return false;
  char line[16];
  while (std::fgets(line, sizeof line, p) != nullptr) accepted.push_back(line[0] == '1');
  return pclose(p) == 0 && accepted.size() == std::size(kCorpus);
}

TEST(PythonDifferential, SameVerdictAsPythonAst) {
  std::vector<bool> python;
  if (!python_verdicts(python)) GTEST_FAIL() << "python3 is not available (scripts/bootstrap installs it)";
  for (size_t i = 0; i < std::size(kCorpus); ++i) {
    ParsedModule m = parse_module(kCorpus[i]);
    EXPECT_EQ(m.errors.empty(), python[i])
        << kCorpus[i] << (m.errors.empty() ? "" : "first error: " + m.errors[0].message);
  }
}

}  // namespace

// copy: what is shared and what is rebuilt, the memo that keeps sharing and cycles, the
// methods a class supplies, the depth guard, and the companion's names.
#include "data_run.h"

namespace data_test {
namespace {

TEST(Copy, SharingAndCycles) {
  const struct {
    const char* code;
    const char* out;
  } cases[] = {
      {"t = (1, 'a'); print(copy.copy(t) is t, copy.deepcopy(t) is t)", "True True\n"},
      {"inner = [1]; t = (inner, 2); c = copy.deepcopy(t); print(c, c is t, c[0] is inner)", "([1], 2) False False\n"},
      {"l = [1]; l.append(l); m = copy.deepcopy(l); print(m[1] is m, m[1] is l, m)", "True False [1, [...]]\n"},
      {"s = {'k': 1}; p = copy.deepcopy([s, s]); print(p[0] is p[1], p[0] is s)", "True False\n"},
      {"d = {}; d['me'] = d; c = copy.deepcopy(d); print(c['me'] is c, c is d)", "True False\n"},
      // A cycle through a tuple: the inner visit makes its own copy of the tuple.
      {"l = []; t = (l,); l.append(t); c = copy.deepcopy(t); print(c[0][0] is c, c[0][0][0] is c[0], c[0] is l)",
       "False True False\n"},
      {"memo = {}; copy.deepcopy([1, [2]], memo); print(memo)", "{}\n"},
      {"b = bytearray(b'x'); c = copy.deepcopy([b, b]); print(c[0] is c[1], c[0] is b, copy.copy(b) is b)",
       "True False False\n"},
      {"e = ValueError('x'); print(copy.copy(e) is e, copy.deepcopy([e])[0] is e, copy.deepcopy(len) is len)",
       "True True True\n"},
      {"s = {1, (2, 3)}; print(copy.copy(s) == s, copy.copy(s) is s, copy.deepcopy(s) == s)", "True False True\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(output(std::string("import copy\n") + c.code), c.out) << c.code;
}

TEST(Copy, ClassInstancesAndTheirMethods) {
  const std::string classes =
      "import copy\n"
      "class P:\n"
      "    def __init__(self, v):\n"
      "        self.v = v\n"
      "class Own:\n"
      "    def __copy__(self):\n"
      "        return 'shallow'\n"
      "    def __deepcopy__(self, memo):\n"
      "        return ('deep', memo)\n"
      "class Bad:\n"
      "    def __deepcopy__(self, memo):\n"
      "        raise KeyError('no')\n";
  EXPECT_EQ(output(classes + "p = P([1]); s = copy.copy(p); d = copy.deepcopy(p)\n"
                             "print(type(s).__name__, s is p, s.v is p.v, d.v is p.v, d.v)"),
            "P False True False [1]\n");
  // __deepcopy__ gets a fresh empty dict, and its result is the copy whatever its type.
  EXPECT_EQ(output(classes + "o = Own(); print(copy.copy(o), copy.deepcopy(o), copy.deepcopy([o, o]))"),
            "shallow ('deep', {}) [('deep', {}), ('deep', {})]\n");
  EXPECT_EQ(output(classes + "g = copy.deepcopy({P(1), P(2)}); print(len(g), sorted(x.v for x in g))"),
            "2 [1, 2]\n");
  EXPECT_EQ(failure(classes + "copy.deepcopy({'a': [Bad()]})"), "KeyError: 'no'");
  // A subclass of a builtin container gets a container of its own from a shallow copy.
  EXPECT_EQ(output("import copy\nclass L(list):\n    pass\n"
                   "a = L([1, 2]); b = copy.copy(a); b.append(3); c = copy.deepcopy(a); c.append(4)\n"
                   "print(a, b, c, type(b).__name__)"),
            "[1, 2] [1, 2, 3] [1, 2, 4] L\n");
}

TEST(Copy, Deques) {
  EXPECT_EQ(output("import copy\nfrom collections import deque\n"
                   "d = deque([1, [2]], maxlen=3); d.append(d)\n"
                   "c = copy.deepcopy(d); s = copy.copy(d)\n"
                   "print(c.maxlen, c[2] is c, c[1] is d[1], s.maxlen, s[1] is d[1], s[2] is d)"),
            "3 True False 3 True True\n");
}

TEST(Copy, NestingDepthIsLimited) {
  const std::string nest = "import copy\nl = []\nfor i in range(N):\n    l = [l]\n";
  auto with = [&](const char* n) {
    std::string s = nest;
    s.replace(s.find('N'), 1, n);
    return s;
  };
  // 1,000 lists in all deep-copy; one more is too deep.
  EXPECT_EQ(output(with("999") + "c = copy.deepcopy(l)\nn = 0\nwhile c:\n    c = c[0]\n    n += 1\nprint(n)"), "999\n");
  EXPECT_EQ(failure(with("1000") + "copy.deepcopy(l)"), "RecursionError: maximum recursion depth exceeded");
  // Shallow copies do not descend.
  EXPECT_EQ(output(with("5000") + "print(copy.copy(l)[0] is l[0])"), "True\n");
}

TEST(Copy, CompanionNames) {
  EXPECT_EQ(output("import copy\n"
                   "class R:\n"
                   "    def __init__(self, a):\n"
                   "        self.a = a\n"
                   "    def __replace__(self, **changes):\n"
                   "        return R(changes.get('a', self.a))\n"
                   "print(copy.replace(R(1), a=5).a, copy.error is copy.Error, issubclass(copy.Error, Exception))"),
            "5 True True\n");
  // The object is positional only, so a change may be named obj like any other.
  EXPECT_EQ(output("import copy\n"
                   "class R:\n"
                   "    def __replace__(self, **changes):\n"
                   "        return sorted(changes.items())\n"
                   "print(copy.replace(R(), obj=3, x=1))"),
            "[('obj', 3), ('x', 1)]\n");
  EXPECT_EQ(failure("import copy\ncopy.replace(1)"), "TypeError: replace() does not support int objects");
  EXPECT_EQ(failure("import copy\ncopy.replace(obj=1)"),
            "TypeError: missing required argument: 'obj'");
  EXPECT_EQ(failure("import copy\ncopy.nothing"), "AttributeError: module 'copy' has no attribute 'nothing'");
}

}  // namespace
}  // namespace data_test

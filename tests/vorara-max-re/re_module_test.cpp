// The re module as scripts see it through vorara-run: functions, Pattern and Match objects,
// templates, argument rules and errors.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "run_program.h"

namespace {

// Runs small scripts through vorara-run and compares what they print, or how they fail, with the
// text in a table row. Each test holds one table and hands it to run_cases, which starts the
// program once per row, so a script sees no state from the row before it. Successful rows often
// pack several calls into one print to save runs, while a row that expects an uncaught error can
// hold just that one.
struct Case {
  // Backslashes pass through two readers. C++ halves them first, so r'\\q' here reaches the script
  // as r'\q'; in a script string without the r prefix they are halved again, which is why \w+ is
  // written with four.
  const char* code;
  const char* out;  // expected stdout, or the end of stderr when `fails`
  bool fails = false;
};

// A passing row needs exit code 0 and exactly the expected stdout, including the newline from
// print. A failing row needs exit code 1 and is matched against the end of stderr, so whatever
// comes before the final error text is left open. The checks are EXPECTs, so one bad row does not
// hide the others.
void run_cases(std::span<const Case> cases) {
  for (const Case& c : cases) {
    const tolva_test::ProgramResult r =
        tolva_test::run_program("vorara-run", {"-c", std::string("import re\n") + c.code});
    if (c.fails) {
      EXPECT_EQ(r.exit_code, 1) << c.code << "\n" << r.err;
      const std::string want = c.out;
      EXPECT_TRUE(r.err.size() >= want.size() && r.err.ends_with(want)) << c.code << "\n" << r.err;
    } else {
      EXPECT_EQ(r.exit_code, 0) << c.code << "\n" << r.err;
      EXPECT_EQ(r.out, c.out) << c.code;
    }
  }
}

// Negative maxsplit and count values set no limit. The replacement is not examined until something
// matches, so the bad escape \q and the number 5 pass when the text has no match. \0 in a template
// stands for the whole match, which turns ba into b[a]. An unset group is an empty string in
// findall but None in split.
TEST(ReModule, FunctionsAndTemplates) {
  const Case cases[] = {
      {"print(re.subn('a*', '-', 'bc'), re.sub('(a)', r'[\\0]', 'ba'), re.findall('(a)(b)?', "
       "'aab'), re.split('(-)|(\\\\+)', '1-2+3'), re.compile('a', re.X | re.I))",
       "('-b-c-', 3) b[a] [('a', ''), ('a', 'b')] ['1', '-', None, '2', None, '+', '3'] "
       "re.compile('a', re.IGNORECASE|re.VERBOSE)\n"},
      {"print(re.findall('a(b)?', 'a'), re.findall('x*', 'abc'), re.split('x*', 'ab'))",
       "[''] ['', '', '', ''] ['', 'a', 'b', '']\n"},
      {"print(re.split(',', 'a,b,c', maxsplit=1), re.split(',', 'a,b', -1), "
       "re.sub('a', 'b', 'aaa', count=-2))",
       "['a', 'b,c'] ['a', 'b'] bbb\n"},
      {"print(re.sub('x', r'\\q', 'abc'), re.sub('(a)', r'\\g<+1>\\g<1>', 'a'), "
       "re.sub('a', r'\\.', 'a'), re.sub('a', 5, 'xyz'))",
       "abc aa \\. xyz\n"},
      {"print(re.sub('(?P<w>\\\\w+)', lambda m: m['w'].upper(), '温度 ok'), "
       "re.sub('a', r'\\n\\t|', 'a') == '\\n\\t|')",
       "温度 OK True\n"},
      {"print(re.escape('a.b c'), re.escape('é'), re.purge())", "a\\.b\\ c é None\n"},
      {"print(re.match('(?i)é', 'É') is not None, re.search(r'\\d', '²').group())",
       "True ²\n"},
      {"print(re.I, re.IGNORECASE, re.M, re.S, re.X, re.A, re.U, re.L, re.NOFLAG, "
       "re.error is re.PatternError, issubclass(re.error, Exception))",
       "2 2 8 16 64 256 32 4 0 True True\n"},
      {"try:\n  re.compile('a)')\nexcept re.error as e:\n  print(e)",
       "unbalanced parenthesis at position 1\n"},
  };
  run_cases(cases);
}

// Bounds outside the text are clamped: -5 and 99 on xxab still find (2, 4), and a pos beyond
// endpos gives no match, not an error. The flags value 40 is 32 for str patterns plus 8 for
// MULTILINE, and repr leaves the 32 out. In re.search('(', 5) both arguments are wrong, and the
// pattern's error is the one reported.
TEST(ReModule, PatternObjects) {
  const Case cases[] = {
      {"p = re.compile('ab')\nprint(re.compile(p) is p, re.search(p, 'xab', 0).span(), "
       "p.search('xxab', 3), p.search('xxab', -5, 99).span(), p.search('xxab', 3, 1), "
       "p.findall('ab', 2, 1), list(p.finditer('ab', 2, 1)))",
       "True (1, 3) None (2, 4) None [] []\n"},
      {"p = re.compile('(?P<k>a)(b)', re.M)\nprint(p.pattern, p.flags, p.groups, repr(p), "
       "re.compile('a+'), re.compile('(?i)a').flags, re.compile('a', re.A).flags)",
       "(?P<k>a)(b) 40 2 re.compile('(?P<k>a)(b)', re.MULTILINE) re.compile('a+') 34 256\n"},
      {"p = re.compile('(\\\\d+)-')\nprint([m.span(1) for m in p.finditer('12-3-x-')], "
       "p.sub(r'<\\1>', '1-22-'), p.subn('', '1-2-', 1), p.split('1-2-3', 1))",
       "[(0, 2), (3, 4)] <1><22> ('2-', 1) ['', '1', '2-3']\n"},
      {"re.compile(re.compile('a'), re.I)",
       "ValueError: cannot process flags argument with a compiled pattern\n", true},
      {"re.compile(b'a')",
       "TypeError: first argument must be string or compiled pattern, not bytes\n", true},
      {"re.search('a', b'a')",
       "TypeError: search：expected string or bytes-like object, got 'bytes'\n", true},
      {"re.search('(', 5)", "re.error: missing ), unterminated subpattern at position 0\n", true},
      {"re.compile('a').search('a', 1.5)",
       "TypeError: 'float' object cannot be interpreted as an integer（search() 的参数 pos）\n",
       true},
      {"re.compile('a').search('a', 0, 'x')",
       "TypeError: 'str' object cannot be interpreted as an integer（endpos）\n", true},
      {"re.sub('a', 'b', 'a', 2 ** 70)", "OverflowError: sub() 的参数 count 太大\n", true},
      {"re.escape(1)", "TypeError: escape：expected string or bytes-like object, got 'int'\n",
       true},
      {"re.Pattern()", "TypeError: cannot create 're.Pattern' instances\n", true},
  };
  run_cases(cases);
}

// lastindex names the group that closed last, not the highest number: (a(b)) gives 1 because the
// outer group ends after the inner one, while (a)(b) gives 2. True works as index 1, but 1.0 and
// -1 are no such group. An unset group reports -1 for its positions, and endpos 99 on a
// two-character text reads back as 2.
TEST(ReModule, MatchObjects) {
  const Case cases[] = {
      {"m = re.search('(a)(?P<x>b)?', 'ca')\nprint(m.group(), m.group(1, 2), m.groups(), "
       "m.groups('-'), m.groupdict(), m.span(2), m.start('x'), m.lastindex, m.lastgroup, m[True])",
       "a ('a', None) ('a', None) ('a', '-') {'x': None} (-1, -1) -1 1 None a\n"},
      {"print(re.match('(a(b))', 'ab').lastindex, re.match('(a)(b)', 'ab').lastindex, "
       "re.match('(?P<p>a)(?P<q>b)', 'ab').lastgroup, re.search('b', 'abc'))",
       "1 2 q <re.Match object; span=(1, 2), match='b'>\n"},
      {"p = re.compile('b')\nm = p.search('abcb', 2)\nn = p.search('ab', 0, 99)\n"
       "s = 'xby'\nprint(m.pos, m.endpos, n.endpos, re.search('b', s).string is s, "
       "m.end(), m.start(0))",
       "2 4 2 True 4 3\n"},
      {"m = re.search('(?P<n>a)', 'a')\nprint(m.expand(r'<\\g<n>>'), m.groupdict('z'), "
       "re.search('(.)(.)', '温度').span(2), re.search('度', '温度'))",
       "<a> {'n': 'a'} (1, 2) <re.Match object; span=(1, 2), match='度'>\n"},
      {"re.match('(a)', 'a')[1.0]", "IndexError: no such group\n", true},
      {"re.match('(a)', 'a')[-1]", "IndexError: no such group\n", true},
      {"re.match('(a)', 'a').group('y')", "IndexError: no such group\n", true},
      {"re.match('(a)', 'a').expand(1)",
       "TypeError: expand：expected string or bytes-like object, got 'int'\n", true},
      {"re.Match()", "TypeError: cannot create 're.Match' instances\n", true},
  };
  run_cases(cases);
}

// Each text contains an a, so the replacement really is used. An unknown name in \g<x> is an
// IndexError, while a number out of range is an re.error. An exception raised inside the
// replacement function reaches the caller unchanged.
TEST(ReModule, TemplateAndReplacementErrors) {
  const Case cases[] = {
      {"re.sub('a', r'\\q', 'abc')", "re.error: bad escape \\q\n", true},
      {"re.sub('(a)', r'\\2', 'a')", "re.error: invalid group reference 2\n", true},
      {"re.sub('(a)', r'\\g<x>', 'a')", "IndexError: unknown group name 'x'\n", true},
      {"re.sub('(a)', r'\\g<3>', 'a')", "re.error: invalid group reference 3\n", true},
      {"re.sub('a', r'\\g', 'a')", "re.error: missing <\n", true},
      {"re.sub('a', r'\\g<1', 'a')", "re.error: missing >, unterminated name\n", true},
      {"re.sub('a', 'x\\\\', 'a')", "re.error: bad escape (end of pattern)\n", true},
      {"re.sub('a', lambda m: 1, 'a')",
       "TypeError: expected str instance（sub 的函数要返回 str）\n", true},
      {"re.sub('a', 5, 'bab')", "TypeError: 'int' object is not callable\n", true},
      {"def f(m):\n  raise KeyError('k')\nre.sub('a', f, 'a')", "KeyError: 'k'\n", true},
  };
  run_cases(cases);
}

// The 23 printed four times is the length of the step limit message in the first row. A bad
// reference to group 9 would give 25 characters, so the count also shows which error won. In that
// script the b matches at once and the thirty a's then exhaust the steps, which is how a match
// comes to exist before the failure.
TEST(ReModule, LimitsEndTheCallWithReError) {
  const Case cases[] = {
      {"re.search(r'(a*)*b', 'a' * 30)",
       "re.error: 正则表达式回溯太多（超过一千万步），换一种写法\n", true},
      {"print(re.fullmatch('(?:ab)*', 'ab' * 1000000) is not None)", "True\n"},
      // Matches found before the limit are dropped, and the limit wins over a bad template
      // that the first match would have read.
      {"s = 'b' + 'a' * 30\n"
       "for f in (re.findall, re.split, lambda p, t: re.sub(p, r'\\9', t), "
       "lambda p, t: re.subn(p, 'x', t)):\n"
       "  try:\n    print(f(r'b|(a*)*c', s))\n"
       "  except re.error as e:\n    print(len(str(e)))",
       "23\n23\n23\n23\n"},
      {"re.compile('(' * 5000 + ')' * 5000)", "re.error: 正则表达式嵌套太深（超过 1000 层）\n",
       true},
  };
  run_cases(cases);
}

}  // namespace

// The str methods: results and errors per method, by table.
#include <gtest/gtest.h>

#include "../vorara-max-ops/fixture.h"
#include "vorara-max/cont/str_methods.h"

namespace vorara_max::testing {
namespace {

// Calls the str methods by name on a text and compares the outcome with tables, grouped by kind of
// method. The helper makes a new str for the receiver, dispatches through call_str_method and
// renders the value or the error as text, so both kinds of result share a table. Cases don't
// depend on each other. Many use Chinese text to pin down that indexes, widths and single steps
// count characters and not UTF-8 bytes.
class str_methods : public OpsTest {
 protected:
  std::string call(std::string_view text, std::string_view name, std::vector<Value> args = {},
                   std::vector<ValueKeyword> kwargs = {}) {
    return show(call_str_method(m_, s(std::string(text)), name, args, kwargs));
  }
};

// The calls run while the table is being built, so both fields are plain text by the time they are
// compared.
struct Case {
  std::string got, want;
};

// The comparison goes on after a mismatch; the zero-based case number leads back to the row.
void check(const std::vector<Case>& cases) {
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

// Without a separator, runs of whitespace split the text and empty pieces are dropped, so "" gives
// an empty list; with one, empty pieces stay and "" gives one empty string. When the limit is
// reached, the rest loses its outer whitespace: "  a b  c  " with a limit of 1 leaves "b  c", and
// a limit of 0 still strips. U+3000 separates words, but \x1c does not.
TEST_F(str_methods, split) {
  check({
      {call("", "split"), "[]"},
      {call("   ", "split"), "[]"},
      {call("", "split", {s(",")}), "['']"},
      {call("a,,b", "split", {s(",")}), "['a', '', 'b']"},
      {call("a", "split", {s("")}), "ValueError: empty separator"},
      {call("a", "split", {i(1)}), "TypeError: sep must be str, not int"},
      {call("a b c", "rsplit", {none(), i(1)}), "['a', 'b c']"},
      {call("a,b,c", "rsplit", {s(","), i(1)}), "['a,b', 'c']"},
      {call("  a b  c  ", "split", {none(), i(1)}), "['a', 'b  c']"},
      {call("  x  ", "split", {none(), i(0)}), "['x']"},
      {call("a\x1c" "b", "split"), "['a\\x1cb']"},
      {call("a,b,c", "split", {}, {{"sep", s(",")}, {"maxsplit", i(1)}}), "['a', 'b,c']"},
      {call("中 文\u3000字", "split"), "['中', '文', '字']"},
      {call("a中b中c", "rsplit", {s("中"), i(1)}), "['a中b', 'c']"},
  });
}

// A start past the end is clamped when looking for an empty string, so find from 10 in "abc" gives
// 3, where the bytes method gives -1. Bounds count characters and negative ones count from the
// end: in "中文中文" an end of -1 leaves out the last character, and rindex finds 中 at 2. An empty
// needle counts once per gap, four times in "abc". An empty tuple of prefixes matches nothing.
TEST_F(str_methods, search_and_ranges) {
  check({
      {call("abc", "find", {s(""), i(10)}), "3"},
      {call("abc", "rfind", {s("")}), "3"},
      {call("abc", "count", {s("")}), "4"},
      {call("abc", "find", {s("c"), s("x")}), "2"},
      {call("abc", "index", {s("z")}), "ValueError: substring not found"},
      {call("abc", "find", {i(1)}), "TypeError: must be str, not int"},
      {call("abc", "find", {}), "TypeError: find() takes 1 to 3 arguments (0 given)"},
      {call("中文中文", "find", {s("文"), i(2)}), "3"},
      {call("中文中文", "rindex", {s("中"), i(0), i(-1)}), "2"},
      {call("中文中文", "count", {s("中"), i(1)}), "1"},
      {call("aaaa", "count", {s("aa")}), "2"},
      {call("abc", "startswith", {tuple({s("x"), s("a")})}), "True"},
      {call("abc", "startswith", {tuple({s("x"), i(1)})}), "TypeError: tuple item must be str, not int"},
      {call("abc", "startswith", {i(1)}), "TypeError: startswith must be str, not int"},
      {call("abc", "endswith", {s(""), i(3)}), "True"},
      {call("中文字", "endswith", {s("文"), i(0), i(2)}), "True"},
      {call("abc", "startswith", {tuple({})}), "False"},
  });
}

// When the padding of center is odd, the extra character goes left for an odd width and right for
// an even one: "ab" in 5 gets two and one, "abc" in 6 gets one and two. The fill is checked even
// if no padding is needed, as ljust to width 1 shows. Zfill puts its zeros after the sign.
TEST_F(str_methods, padding_strip_replace) {
  // A negative replace count means no limit, and an empty pattern matches around each character.
  // If the separator is missing, rpartition puts the text last. Tab stops default to 8 and the
  // column restarts after a newline: "a\tb" with 4 is at column 1 and needs three spaces, while
  // the tab after "\n" needs eight.
  check({
      {call("-42", "zfill", {i(5)}), "'-0042'"},
      {call("42", "zfill", {s("5")}), "'42'"},
      {call("a", "zfill", {i(1), i(2)}), "TypeError: zfill() takes 1 argument (2 given)"},
      {call("ab", "center", {i(5), s("*")}), "'**ab*'"},
      {call("abc", "center", {i(6)}), "' abc  '"},
      {call("中", "rjust", {i(3), s("文")}), "'文文中'"},
      {call("ab", "ljust", {i(1), s("xy")}), "TypeError: The fill character must be exactly one character long"},
      {call(" \u3000a b\t", "strip"), "'a b'"},
      {call("xxaxx", "lstrip", {s("x")}), "'axx'"},
      {call("xxaxx", "rstrip", {s("x")}), "'xxa'"},
      {call("a", "strip", {i(1)}), "TypeError: strip arg must be str, not int"},
      {call("a", "strip", {}, {{"chars", s("a")}}), "TypeError: strip() got an unexpected keyword argument 'chars'"},
      {call("aaa", "replace", {s("a"), s("b"), i(2)}), "'bba'"},
      {call("aaa", "replace", {s("a"), s("b"), i(-1)}), "'bbb'"},
      {call("中文", "replace", {s(""), s("-")}), "'-中-文-'"},
      {call("a", "replace", {i(1), s("b")}), "TypeError: replace() argument 1 must be str, not int"},
      {call("a", "replace", {s("a"), i(1)}), "TypeError: replace() argument 2 must be str, not int"},
      {call("a=b=c", "partition", {s("=")}), "('a', '=', 'b=c')"},
      {call("a=b=c", "rpartition", {s("=")}), "('a=b', '=', 'c')"},
      {call("abc", "rpartition", {s("=")}), "('', '', 'abc')"},
      {call("abc", "partition", {s("")}), "ValueError: empty separator"},
      {call("前缀abc", "removeprefix", {s("前缀")}), "'abc'"},
      {call("abc", "removesuffix", {s("")}), "'abc'"},
      {call("a\tb", "expandtabs", {i(4)}), "'a   b'"},
      {call("a\tb", "expandtabs", {i(0)}), "'ab'"},
      {call("ab\n\tc", "expandtabs"), "'ab\\n        c'"},
  });
}

// Case changes can lengthen the text, as ß becomes SS. Lowering Σ depends on its place: at the end
// of a word after a letter it is ς, at the start σ. Title starts a new word after anything that
// isn't a letter, so "3d" becomes "3D", but 中 is a letter and the "a" after it stays small.
TEST_F(str_methods, case_and_classes) {
  // For the empty string, isascii and isprintable are true while isalpha is false. Extra
  // positional arguments to upper are ignored. An unexpected keyword is reported before the
  // unknown method name, so "nope" gives a different error with and without one.
  check({
      {call("ß", "upper"), "'SS'"},
      {call("ΑΣ", "lower"), "'ας'"},
      {call("ΣΑ", "lower"), "'σα'"},
      {call("Straße", "casefold"), "'strasse'"},
      {call("hello world", "title"), "'Hello World'"},
      {call("中a", "title"), "'中a'"},
      {call("3d", "title"), "'3D'"},
      {call("hELLO", "capitalize"), "'Hello'"},
      {call("ΑΣ", "capitalize"), "'Ας'"},
      {call("aBß", "swapcase"), "'AbSS'"},
      {call("ab", "upper", {i(1), i(2)}), "'AB'"},
      {call("中", "islower"), "True"},
      {call("½", "isdecimal"), "True"},
      {call("²", "isdigit"), "True"},
      {call("", "isascii"), "True"},
      {call("", "isalpha"), "False"},
      {call("中文", "isalpha"), "True"},
      {call("a1中", "isalnum"), "True"},
      {call(" \u3000\u0085", "isspace"), "True"},
      {call("\x1c", "isspace"), "False"},
      {call("ABC1", "isupper"), "True"},
      {call("Hello World", "istitle"), "True"},
      {call("HeLlo", "istitle"), "False"},
      {call("a\u2028", "isprintable"), "False"},
      {call("", "isprintable"), "True"},
      {call("_变量1", "isidentifier"), "True"},
      {call("1a", "isidentifier"), "False"},
      {call("a", "nope"), "AttributeError: 'str' object has no attribute 'nope'"},
      {call("a", "nope", {}, {{"k", i(1)}}), "TypeError: nope() got an unexpected keyword argument 'k'"},
  });
}

// Join walks a str argument by character. Splitlines takes \r\n as one break and also breaks at
// \x1c, which split does not. Translate looks characters up by code point: None deletes, an int or
// str replaces, and 0x110000 is one past the last valid code point. Its table is examined only
// when there is a character to look up, so 5 passes for "" and fails for "x".
TEST_F(str_methods, join_lines_translate_encode) {
  check({
      {call(",", "join", {list({s("a"), s("b")})}), "'a,b'"},
      {call(",", "join", {s("中文")}), "'中,文'"},
      {call(",", "join", {list({s("a"), i(1)})}), "TypeError: sequence item 1: expected str instance, int found"},
      {call("a\r\nb\n", "splitlines", {b(true)}), "['a\\r\\n', 'b\\n']"},
      {call("a\r\nb\n", "splitlines"), "['a', 'b']"},
      {call("a\x1c" "b", "splitlines"), "['a', 'b']"},
      {call("", "splitlines"), "[]"},
      {call("xax", "translate", {dict({{i(120), none()}})}), "'a'"},
      {call("xa", "translate", {dict({{i(120), s("中")}, {i(97), i(98)}})}), "'中b'"},
      {call("x", "translate", {dict({{i(120), i(0x110000)}})}),
       "ValueError: character mapping must be in range(0x110000)"},
      {call("x", "translate", {dict({{i(120), f(1.5)}})}),
       "TypeError: character mapping must return integer, None or str"},
      {call("", "translate", {i(5)}), "''"},
      {call("x", "translate", {i(5)}), "TypeError: translate() 的表要是 dict（str.maketrans 的结果）"},
      {call("中", "encode", {s("gbk")}), "b'\\xd6\\xd0'"},
      {call("中", "encode"), "b'\\xe4\\xb8\\xad'"},
      {call("é", "encode", {}, {{"encoding", s("ascii")}, {"errors", s("replace")}}), "b'?'"},
      {call("x", "encode", {i(1)}), "TypeError: encode() argument 'encoding' must be str, not int"},
      {call("x", "encode", {s("utf-16")}), "LookupError: unknown encoding: utf-16"},
  });
}

}  // namespace
}  // namespace vorara_max::testing

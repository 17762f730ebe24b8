// str.format: fields, numbering, conversions and their errors.
#include <gtest/gtest.h>

#include "../vorara-max-ops/fixture.h"
#include "vorara-max/cont/str_methods.h"

namespace vorara_max::testing {
namespace {

// Formats templates through format_str and compares the shown result or error with a table. The
// cases cover how a field finds its argument, by automatic number, index or keyword, then the
// conversion and format spec applied to it, and the errors for stray braces and unknown codes.
class str_format : public OpsTest {
 protected:
  std::string fmt(std::string_view templ, std::vector<Value> args = {}, std::vector<ValueKeyword> kwargs = {}) {
    return show(format_str(m_, templ, args, kwargs));
  }
};

TEST_F(str_format, fields_and_errors) {
  // Explicit indexes don't move the automatic counter, so "{0}{}" uses the first argument twice.
  // "+1" is read as index 1, but "-1" and "0.real" are taken whole as keyword names and end in a
  // KeyError. Width counts characters, not bytes: 中 centred in 5 gets two stars on each side. A
  // conversion runs before the spec, so "!r" with ">6" pads the three characters 'a' with its
  // quotes.
  const std::pair<std::string, std::string> cases[] = {
      {fmt("{}-{}", {i(1), i(2)}), "'1-2'"},
      {fmt("{}{}", {i(1)}), "IndexError: Replacement index 1 out of range for positional args tuple"},
      {fmt("{0}{}", {s("a"), s("b")}), "'aa'"},
      {fmt("{+1}", {s("a"), s("b")}), "'b'"},
      {fmt("{-1}", {s("a")}), "KeyError: '-1'"},
      {fmt("{name}", {}, {{"name", i(5)}}), "'5'"},
      {fmt("{name}"), "KeyError: 'name'"},
      {fmt("{0.real}", {i(1)}), "KeyError: '0.real'"},
      {fmt("{{x}}"), "'{x}'"},
      {fmt("{"), "ValueError: Single '{' encountered in format string"},
      {fmt("a}b"), "ValueError: Single '}' encountered in format string"},
      // Fields do not nest: the format spec of "{0:{1}}" is "{1", refused before the lone "}" is read.
      {fmt("{0:{1}}", {s("a"), i(2)}), "ValueError: Invalid format specifier '{1'"},
      {fmt("{0:}}", {s("a")}), "ValueError: Single '}' encountered in format string"},
      {fmt("{!r:>6}", {s("a")}), "\"   'a'\""},
      {fmt("{0!r}", {s("a")}), "\"'a'\""},
      {fmt("{0!s:*^5}", {s("中")}), "'**中**'"},
      {fmt("{:>4}", {i(7)}), "'   7'"},
      {fmt("{:.2f}|{:,}", {f(3.14159), i(1234567)}), "'3.14|1,234,567'"},
      {fmt("{!a}", {s("a")}), "ValueError: Unknown conversion specifier a"},
      {fmt("{:x}", {s("a")}), "ValueError: Unknown format code 'x' for object of type 'str'"},
      {fmt("温度{}℃", {i(25)}), "'温度25℃'"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace vorara_max::testing

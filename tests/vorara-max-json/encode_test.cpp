// json.dumps: the text of each kind of value, the options, the depth limit and the argument
// errors, by table.
#include <gtest/gtest.h>

#include <cmath>

#include "../vorara-max-ops/fixture.h"
#include "modules/json_entries.h"
#include "vorara-max/machine/object_services.h"
#include "vorara-max/machine/calls.h"

namespace vorara_max::testing {
namespace {

// The row of the function in the module-function table.
constexpr uint16_t kJsonDumps = 30;

class json_dumps : public OpsTest {
 protected:
  // The text dumps gives (without its quotes' repr), or "Kind: message".
  std::string dumps(Value v, std::vector<KeywordArg> kwargs = {}) {
    const Value args[1] = {v};
    return text_of(*call_module_function(m_, kJsonDumps, args, kwargs));
  }
  std::string text_of(VmResult<Value> r) {
    if (!r) return std::string(r.error().kind) + ": " + r.error().message;
    keep(*r);
    return heap_get<StrObject>(heap(), *r)->text;
  }
  // n lists nested around the number 1.
  Value nested(int n) {
    Value v = Value::small_int(1);
    for (int k = 0; k < n; ++k) {
      incref(heap(), v);
      v = keep(heap_new_list(heap(), {v}));
    }
    return v;
  }
  Value builtin(Builtin b) { return keep(intern_builtin_object(m_, BuiltinId{b})); }
};

struct Case {
  std::string got, want;
};

void check(const std::vector<Case>& cases) {
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

TEST_F(json_dumps, scalars_and_containers) {
  const Value five = list({i(1), s("a"), none(), b(true), f(1.5)});
  check({
      {dumps(five), R"([1, "a", null, true, 1.5])"},
      {dumps(five, {{"indent", i(2)}}), "[\n  1,\n  \"a\",\n  null,\n  true,\n  1.5\n]"},
      {dumps(list({})), "[]"},
      {dumps(dict({}), {{"indent", i(4)}}), "{}"},
      {dumps(list({list({}), dict({})}), {{"indent", i(1)}}), "[\n [],\n {}\n]"},
      {dumps(tuple({i(1), i(2)})), "[1, 2]"},
      {dumps(dict({{s("a"), list({i(1)})}}), {{"indent", i(2)}}), "{\n  \"a\": [\n    1\n  ]\n}"},
      {dumps(b(false)), "false"},
      {dumps(i(-42)), "-42"},
      {dumps(big("-123456789012345678901234567890")), "-123456789012345678901234567890"},
      {dumps(f(1.0)), "1.0"},
      {dumps(f(1e16)), "1e+16"},
      {dumps(f(-0.0)), "-0.0"},
      {dumps(f(0.1)), "0.1"},
      {dumps(list({f(NAN), f(INFINITY), f(-INFINITY)})), "[NaN, Infinity, -Infinity]"},
  });
}

TEST_F(json_dumps, indent_forms) {
  const Value v = dict({{s("k"), list({i(1), i(2)})}});
  check({
      {dumps(v, {{"indent", i(0)}}), "{\n\"k\": [\n1,\n2\n]\n}"},
      {dumps(v, {{"indent", s("\t")}}), "{\n\t\"k\": [\n\t\t1,\n\t\t2\n\t]\n}"},
      {dumps(v, {{"indent", b(true)}}), "{\n \"k\": [\n  1,\n  2\n ]\n}"},
      {dumps(v, {{"indent", none()}}), R"({"k": [1, 2]})"},
      {dumps(v, {{"indent", i(-1)}}), "TypeError: indent：expected str, not int"},
      {dumps(v, {{"indent", f(2.0)}}), "TypeError: indent：expected str, not float"},
      {dumps(v, {{"indent", list({})}}), "TypeError: indent：expected str, not list"},
      {dumps(v, {{"indent", pow2(40)}}), "MemoryError: 字符串太长"},
      {dumps(v, {{"indent", pow2(64)}}), "TypeError: indent：expected str, not int"},
  });
}

TEST_F(json_dumps, strings) {
  const std::vector<KeywordArg> raw = {{"ensure_ascii", b(false)}};
  check({
      {dumps(s("é")), R"("\u00e9")"},
      {dumps(s("é"), raw), "\"é\""},
      {dumps(s("中文")), R"("\u4e2d\u6587")"},
      {dumps(s("\U0001F600")), R"("\ud83d\ude00")"},
      {dumps(s("\U0001F600"), raw), "\"\U0001F600\""},
      {dumps(s("\x7f")), R"("\u007f")"},
      {dumps(s("\x7f"), raw), "\"\x7f\""},
      {dumps(s("\"\\/\b\f\n\r\t\x1b\x01")), R"("\"\\/\b\f\n\r\t\u001b\u0001")"},
      {dumps(s("\x1b"), raw), R"("\u001b")"},
      {dumps(s("")), R"("")"},
      // A surrogate stored on its own is written as its escape.
      {dumps(s("\xed\xa0\x80")), R"("\ud800")"},
  });
}

TEST_F(json_dumps, keys) {
  const std::vector<KeywordArg> sorted = {{"sort_keys", b(true)}};
  check({
      {dumps(dict({{s("b"), i(1)}, {s("a"), i(2)}}), sorted), R"({"a": 2, "b": 1})"},
      {dumps(dict({{s("b"), i(1)}, {s("a"), i(2)}})), R"({"b": 1, "a": 2})"},
      // Key texts are compared, so 10 comes before 9.
      {dumps(dict({{i(9), i(0)}, {i(10), i(0)}}), sorted), R"({"10": 0, "9": 0})"},
      {dumps(dict({{f(1.5), i(0)}, {f(INFINITY), i(0)}, {none(), i(0)}, {b(true), i(0)}})),
       R"({"1.5": 0, "inf": 0, "null": 0, "true": 0})"},
      {dumps(dict({{big("100000000000000000000"), i(0)}})), R"({"100000000000000000000": 0})"},
      // Equal texts are both written and keep their order when sorted.
      {dumps(dict({{i(1), s("int")}, {s("1"), s("str")}}), sorted), R"({"1": "int", "1": "str"})"},
      {dumps(dict({{s("é"), i(0)}})), R"({"\u00e9": 0})"},
      {dumps(dict({{tuple({i(1)}), i(0)}})),
       "TypeError: keys must be str, int, float, bool or None, not tuple"},
      // Every key is checked before any value is written.
      {dumps(dict({{s("a"), set({i(1)})}, {tuple({}), i(0)}})),
       "TypeError: keys must be str, int, float, bool or None, not tuple"},
  });
}

TEST_F(json_dumps, unencodable_values_and_default) {
  const Value list_fn = builtin(Builtin::List);
  const Value repr_fn = builtin(Builtin::Repr);
  check({
      {dumps(set({i(1)})), "TypeError: Object of type set is not JSON serializable"},
      {dumps(list({bytes("x")})), "TypeError: Object of type bytes is not JSON serializable"},
      {dumps(set({i(3), i(1)}), {{"default", list_fn}}), "[3, 1]"},
      {dumps(list({bytes("x")}), {{"default", repr_fn}}), R"(["b'x'"])"},
      {dumps(set({}), {{"default", none()}}), "TypeError: Object of type set is not JSON serializable"},
      // A default that returns what it was given ends at the depth limit.
      {dumps(set({}), {{"default", builtin(Builtin::Set)}}),
       "RecursionError: maximum recursion depth exceeded while encoding a JSON object"},
  });
}

// The values held while a default callable runs are released, also when the walk fails.
TEST_F(json_dumps, leaves_nothing_behind) {
  const Value list_fn = builtin(Builtin::List);
  const Value set_fn = builtin(Builtin::Set);
  const Value doc = list({dict({{s("a"), list({i(1), set({i(1)})})}, {i(2), tuple({set({})})}}), bytes("x")});
  const size_t live = heap().live_count();
  EXPECT_EQ(dumps(doc, {{"default", list_fn}}), R"([{"a": [1, [1]], "2": [[]]}, [120]])");
  EXPECT_EQ(heap().live_count(), live + 1);  // the text, kept by the fixture
  // set() of a set is a set again: the walk fails deep inside, below held containers.
  EXPECT_EQ(dumps(doc, {{"default", set_fn}}),
            "RecursionError: maximum recursion depth exceeded while encoding a JSON object");
  EXPECT_EQ(heap().live_count(), live + 1);
}

TEST_F(json_dumps, depth_limit) {
  const std::string deep = "RecursionError: maximum recursion depth exceeded while encoding a JSON object";
  EXPECT_EQ(dumps(nested(200)), std::string(200, '[') + "1" + std::string(200, ']'));
  EXPECT_EQ(dumps(nested(201)), deep);
  // A list that holds itself.
  const Value self = list({});
  incref(heap(), self);
  heap_get<ListObject>(heap(), self)->items.push_back(self);
  EXPECT_EQ(dumps(self), deep);
  heap_get<ListObject>(heap(), self)->items.clear();
  value_decref(heap(), self);
}

TEST_F(json_dumps, arguments) {
  const Value two[2] = {i(1), i(2)};
  check({
      {text_of(json_dumps_entry(m_, {}, {})), "TypeError: json.dumps() 的参数个数不对（0 个）"},
      {text_of(json_dumps_entry(m_, two, {})), "TypeError: json.dumps() 的参数个数不对（2 个）"},
      {dumps(i(1), {{"separators", tuple({s(","), s(":")})}}),
       "TypeError: json.dumps() got an unexpected keyword argument 'separators'"},
      {dumps(list({s("é")}), {{"ensure_ascii", i(0)}, {"sort_keys", s("x")}}), "[\"é\"]"},
  });
}

}  // namespace
}  // namespace vorara_max::testing

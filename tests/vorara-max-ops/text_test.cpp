// str() and repr() of builtin values, quoting, float text and self-containing containers.
#include <cmath>

#include "fixture.h"
#include "vorara-max/exceptions.h"

namespace vorara_max::testing {
namespace {

// These tests build values on the fixture's heap and compare the text from str, repr and str_repr
// with exact expected strings. Objects that the helpers do not cover are assembled by hand with
// heap_alloc and then passed to keep, so reference counts matter: a value stored in a second place
// needs an incref of its own. The later tests push the printer on containers that hold themselves,
// very deep nesting and instances that wrap a builtin value.
class TextTest : public OpsTest {
 protected:
  // Makes an exception object straight on the heap, without raising anything. The index picks the
  // type name that repr prints: 1 gives Exception and 8 gives ValueError.
  Value exception(uint8_t index, std::initializer_list<Value> args) {
    auto r = std::make_unique<ExceptionRecord>();
    r->args = refs(args);
    r->exc_index = index;
    return keep(heap_alloc(heap(), ExceptionObject{std::move(r)}));
  }
};

// Pins where positional text turns into exponent text: 1e15 is written out with a trailing .0 but
// 1e16 is not, and 0.0001 is written out but 1e-5 becomes 1e-05. Negative zero keeps its sign.
TEST_F(TextTest, FloatText) {
  const std::pair<double, const char*> cases[] = {
      {1e16, "1e+16"},   {1e-5, "1e-05"},     {0.0001, "0.0001"}, {100.0, "100.0"},
      {-0.0, "-0.0"},    {0.0, "0.0"},        {1.5e16, "1.5e+16"}, {1e100, "1e+100"},
      {123.0, "123.0"},  {0.1, "0.1"},        {1e15, "1000000000000000.0"},
      {-2.5, "-2.5"},    {1.0 / 3, "0.3333333333333333"}, {INFINITY, "inf"},
      {-INFINITY, "-inf"}, {NAN, "nan"},      {5e-324, "5e-324"}, {123456.789, "123456.789"},
  };
  for (auto [x, text] : cases) EXPECT_EQ(str(f(x)), text) << x;
}

// Single quotes are the default. Double quotes are used when the text has a single quote and no
// double quote; with both present, single quotes stay and the inner one is escaped.
TEST_F(TextTest, StrRepr) {
  const std::pair<std::string, std::string> cases[] = {
      {"it's", "\"it's\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"both ' and \"", "'both \\' and \"'"},
      {"", "''"},
      {"\t", "'\\t'"},
      {"\x07", "'\\x07'"},
      {"\x1b", "'\\x1b'"},
      {"\x7f", "'\\x7f'"},
      {"a\\b\n\r", "'a\\\\b\\n\\r'"},
      {"é中", "'é中'"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(str_repr(text), expected) << text;
}

TEST_F(TextTest, BytesRepr) {
  // The explicit length keeps the leading zero byte, which would otherwise end the literal and
  // give an empty string.
  EXPECT_EQ(repr(bytes(std::string("\x00\xff", 2))), "b'\\x00\\xff'");
  EXPECT_EQ(repr(bytes("ab", true)), "bytearray(b'ab')");
  EXPECT_EQ(repr(bytes("it's")), "b\"it's\"");
  EXPECT_EQ(repr(bytes("\t\x7f")), "b'\\t\\x7f'");
}

TEST_F(TextTest, ContainersAndScalars) {
  EXPECT_EQ(repr(tuple({i(1)})), "(1,)");
  EXPECT_EQ(repr(tuple({})), "()");
  EXPECT_EQ(repr(tuple({i(1), s("a")})), "(1, 'a')");
  EXPECT_EQ(repr(set({})), "set()");
  // Elements print in the order they were given, not sorted.
  EXPECT_EQ(repr(set({i(2), i(1)})), "{2, 1}");
  EXPECT_EQ(repr(range(0, 5)), "range(0, 5)");
  EXPECT_EQ(repr(range(0, 5, 2)), "range(0, 5, 2)");
  EXPECT_EQ(repr(dict({{s("a"), list({i(1), none()})}, {i(2), b(true)}})), "{'a': [1, None], 2: True}");
  EXPECT_EQ(repr(slice(none(), i(3), none())), "slice(None, 3, None)");
  EXPECT_EQ(str(s("plain")), "plain");
  // Elements inside a container use their repr, so the quotes appear here but not in the plain
  // string above.
  EXPECT_EQ(str(list({s("q")})), "['q']");
  EXPECT_EQ(str(pow2(80)), "1208925819614629174706176");
  EXPECT_EQ(str(i(-(int64_t{1} << 47))), "-140737488355328");
}

// The text depends on the argument count: none gives an empty string, one gives that argument,
// several give a tuple. Index 7 differs by showing its single argument quoted.
TEST_F(TextTest, Exceptions) {
  EXPECT_EQ(str(exception(1, {})), "");
  EXPECT_EQ(repr(exception(1, {})), "Exception()");
  EXPECT_EQ(str(exception(8, {s("a"), i(1)})), "('a', 1)");
  EXPECT_EQ(str(exception(8, {s("bad")})), "bad");
  EXPECT_EQ(str(exception(7, {s("k")})), "'k'");
  EXPECT_EQ(repr(exception(8, {s("a")})), "ValueError('a')");
}

TEST_F(TextTest, BuiltinObjects) {
  Value print = keep(intern_builtin_object(m_, BuiltinId::of(Builtin::Print)));
  Value int_type = keep(intern_builtin_object(m_, BuiltinId::of(Builtin::Int)));
  Value ni = keep(intern_builtin_object(m_, BuiltinId::of(Builtin::NotImplemented)));
  Value sqrt = keep(intern_builtin_object(m_, BuiltinId::module_function(0)));
  EXPECT_EQ(str(print), "<built-in function print>");
  EXPECT_EQ(str(int_type), "<class 'int'>");
  EXPECT_EQ(repr(ni), "NotImplemented");
  EXPECT_EQ(str(sqrt), "<built-in function sqrt>");
}

TEST_F(TextTest, ASelfContainingContainerShowsDots) {
  Value l = list({});
  // The raw push_back below counts nothing, so the list's reference to itself is taken by hand.
  incref(heap(), l);
  heap_get<ListObject>(heap(), l)->items.push_back(l);
  EXPECT_EQ(repr(l), "[[...]]");
  Value outer = list({l, l});
  // The same list prints in full both times, because dots mark a container that is still being
  // printed, not one seen before.
  EXPECT_EQ(repr(outer), "[[[...]], [[...]]]");
  Value d = dict({});
  ASSERT_TRUE(dict_store(heap(), heap_get<DictObject>(heap(), d)->table, s("me"), d));
  EXPECT_EQ(repr(d), "{'me': {...}}");
  // The cycle is broken for the fixture's release.
  heap_get<ListObject>(heap(), l)->items.clear();
  // Clearing the items only drops the slots, so the self-reference taken above is given back here.
  value_decref(heap(), l);
  auto es = heap_get<DictObject>(heap(), d)->table.take_entries();
  for (auto& e : es) {
    value_decref(heap(), e.key);
    value_decref(heap(), e.value);
  }
}

TEST_F(TextTest, MillionDeepListNeedsNoNativeStack) {
  Value x = heap_new_list(heap(), {});
  for (int n = 0; n < 1'000'000; ++n) x = heap_new_list(heap(), {x});
  keep(x);
  std::string text = repr(x);
  // One million wrappers around an empty list make 1,000,001 lists, each adding two brackets. One
  // native call per level would need as many stack frames.
  EXPECT_EQ(text.size(), 2u * 1'000'001);
  EXPECT_EQ(text.substr(0, 3), "[[[");
}

TEST_F(TextTest, BuiltinSubclassInstanceShowsItsValue) {
  auto cls_rec = std::make_unique<ClassRecord>();
  cls_rec->name = "Name";
  Value cls = keep(heap_alloc(heap(), ClassObject{std::move(cls_rec)}));
  InstanceObject rec{Value{0}, {}, std::make_unique<InstanceRecord>()};
  rec.record->name = "Name";
  rec.cls = cls;
  // The instance holds its own reference to the class, beside the one given to keep.
  incref(heap(), cls);
  Value text = s("kept");
  incref(heap(), text);
  // This attribute carries the wrapped value. The second instance has the same class but lacks it,
  // and so prints as a plain object.
  rec.attrs.push_back({intern_attr_name(heap(), "__vp_value__"), text});
  Value inst = keep(heap_alloc(heap(), std::move(rec)));
  EXPECT_EQ(str(inst), "kept");
  EXPECT_EQ(repr(inst), "'kept'");
  InstanceObject plain{Value{0}, {}, std::make_unique<InstanceRecord>()};
  plain.record->name = "Name";
  plain.cls = cls;
  incref(heap(), cls);
  EXPECT_EQ(repr(keep(heap_alloc(heap(), std::move(plain)))), "<Name object>");
}

}  // namespace
}  // namespace vorara_max::testing

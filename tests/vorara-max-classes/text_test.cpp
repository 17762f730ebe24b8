// Text of values through __str__ and __repr__, inside containers too.
#include "classes_fixture.h"

#include "vorara-max/machine/text_special.h"

namespace classes_test {
namespace {

class Text : public ClassesTest {
 protected:
  Value returning(Value result) {
    return fn([result](Machine&, std::span<const Value>, Keywords) {
      return VmResult<Value>(result);
    });
  }
  Value text_fn(std::string text) {
    return fn([text](Machine& mm, std::span<const Value>, Keywords) {
      return VmResult<Value>(heap_new_str(mm.heap, text));
    });
  }
  Value obj(Value c) { return keep(new_instance(m(), c, {})); }
  std::string str(Value v) {
    VmResult<std::string> r = value_text_special(m(), calls(), v, false);
    return r ? *r : error_text(r);
  }
  std::string repr(Value v) {
    VmResult<std::string> r = value_text_special(m(), calls(), v, true);
    return r ? *r : error_text(r);
  }
};

TEST_F(Text, SpecialMethodsChooseTheText) {
  const Value only_repr = cls("R", {}, ns({{"__repr__", text_fn("R!")}}));
  const Value only_str = cls("S", {}, ns({{"__str__", text_fn("S!")}}));
  const Value both = cls("B", {}, ns({{"__str__", text_fn("str")}, {"__repr__", text_fn("repr")}}));
  EXPECT_EQ(str(obj(only_repr)), "R!");
  EXPECT_EQ(repr(obj(only_repr)), "R!");
  EXPECT_EQ(str(obj(only_str)), "S!");
  EXPECT_EQ(repr(obj(only_str)), "<S object>");
  EXPECT_EQ(str(obj(both)), "str");
  EXPECT_EQ(repr(obj(both)), "repr");
  EXPECT_EQ(str(obj(cls("Plain"))), "<Plain object>");
  EXPECT_EQ(str(s("a'b")), "a'b");
  EXPECT_EQ(repr(s("ab")), "'ab'");

  const Value five = cls("Five", {}, ns({{"__str__", returning(Value::small_int(5))}}));
  EXPECT_EQ(str(obj(five)), "TypeError: __str__ returned non-string");
  const Value none = cls("None_", {}, ns({{"__repr__", returning(Value::none())}}));
  EXPECT_EQ(repr(obj(none)), "TypeError: __repr__ returned non-string");
  const Value raising = cls("Raising", {}, ns({{"__repr__", fn([](Machine&, std::span<const Value>, Keywords) {
                                                 return VmResult<Value>(vesk_pal::fail(pyerr_new("ValueError", "boom")));
                                               })}}));
  EXPECT_EQ(repr(obj(raising)), "ValueError: boom");
  // An error deep inside a container ends the whole text.
  EXPECT_EQ(str(list({Value::small_int(1), list({obj(raising)})})), "ValueError: boom");
}

TEST_F(Text, ContainersUseTheirElementsRepr) {
  const Value p = cls("P", {}, ns({{"__repr__", text_fn("P!")}}));
  const Value q = cls("Q", {}, ns({{"__str__", text_fn("Q!")}}));
  const Value pv = obj(p);
  EXPECT_EQ(repr(list({pv, Value::small_int(1)})), "[P!, 1]");
  EXPECT_EQ(str(tuple({pv})), "(P!,)");
  EXPECT_EQ(repr(keep(*dict_from_pairs(heap(), std::vector<std::pair<Value, Value>>{{Value::small_int(1), pv}}))),
            "{1: P!}");
  EXPECT_EQ(repr(keep(*set_from_values(heap(), std::vector<Value>{pv}))), "{P!}");
  // Repr mode never uses __str__; plain contents keep the builtin text exactly.
  EXPECT_EQ(str(list({obj(q)})), "[<Q object>]");
  EXPECT_EQ(str(list({})), "[]");
  EXPECT_EQ(str(list({s("a"), Value::from_double(1.5), Value::none()})), "['a', 1.5, None]");
  EXPECT_TRUE(needs_special_text(m(), list({list({pv})})));
  EXPECT_FALSE(needs_special_text(m(), list({s("x")})));
}

TEST_F(Text, DepthAndCycles) {
  const Value p = cls("P", {}, ns({{"__repr__", text_fn("P!")}}));
  // 21 levels of nesting above the instance: deeper than 20 counts as plain.
  Value inner = obj(p);
  for (int i = 0; i < 21; ++i) inner = list({inner});
  EXPECT_FALSE(needs_special_text(m(), inner));
  Value shallow = obj(p);
  for (int i = 0; i < 20; ++i) shallow = list({shallow});
  EXPECT_TRUE(needs_special_text(m(), shallow));
  EXPECT_EQ(str(shallow), std::string(20, '[') + "P!" + std::string(20, ']'));

  // A list inside itself shows as [...] instead of its text repeated to the depth limit.
  const Value self = list({obj(p)});
  ListObject* l = heap_get<ListObject>(heap(), self);
  for (int i = 0; i < 3; ++i) {
    incref(heap(), self);
    l->items.push_back(self);
  }
  EXPECT_EQ(repr(self), "[P!, [...], [...], [...]]");
  // A value shared many times over is searched once per depth, not once per path.
  Value shared = list({s("x")});
  for (int i = 0; i < 20; ++i) shared = list({shared, shared, shared, shared});
  EXPECT_FALSE(needs_special_text(m(), shared));
  l->items.resize(1);  // the cycle is the test's to break
  value_decref(heap(), self);
  value_decref(heap(), self);
  value_decref(heap(), self);
}

}  // namespace
}  // namespace classes_test

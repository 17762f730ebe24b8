// The collection builtins, with their special-method steps.
#include "cont_fixture.h"
#include "vorara-max/cont/items.h"
#include "vorara-max/machine/collection_builtins.h"
#include "vorara-max/ops/collect.h"

namespace vorara_max::testing {
namespace {

using B = Builtin;

// Checks the collection builtins with plain values, native callback functions and instances that
// have special methods. Calls go through a helper that tries the special step and then the body,
// and turns the outcome into one string. The ordering test calls the special step directly, to
// prove that this step did the work. Results are handed to keep before they are shown.
class BuiltinsTest : public ContainerTest {
 protected:
  // Collected items arrive as separate values; each one is kept and the same vector is passed on
  // for printing.
  std::vector<Value> keep_all(std::vector<Value> values) {
    for (Value v : values) keep(v);
    return values;
  }
  // The pipeline's order: the special step, then the body.
  std::string run(B v, std::vector<Value> args, std::vector<ValueKeyword> kwargs = {}) {
    // An empty optional means the special step does not apply. An error from it is an answer too,
    // so the body is not tried after one.
    auto special = collection_builtin_special(m_, calls(), v, args, kwargs);
    auto r = special ? std::move(special) : call_collection_builtin(m_, calls(), v, args, kwargs);
    // Differs from an error: neither step recognised the builtin.
    if (!r) return "not handled";
    if (!r->has_value()) return std::string(r->error().kind) + ": " + r->error().message;
    Value out = keep(**r);
    // Iterators show the items they give.
    if (heap_kind(heap(), out) == HeapKind::Iterator) return "iter " + list_repr(keep_all(*collect_iterable(heap(), out)));
    return repr(out);
  }
};

TEST_F(BuiltinsTest, Bodies) {
  Value N = none();
  struct Case {
    B v;
    std::vector<Value> args;
    std::vector<ValueKeyword> kwargs;
    // Either the repr of the result, with "iter " in front for an iterator, or "Kind: message" for
    // an error.
    const char* expected;
  };
  // Some rows guard fine points. Ten times 0.1 must sum to 1.0, and 1e100 + 1.0 - 1e100 to 1.0,
  // where plain left-to-right addition gives 0.9999999999999999 and 0.0. Adding 1 to the largest
  // small integer must move to a big integer, not wrap. Sorting 1, True, 0, False gives 0, False,
  // 1, True because equal items keep their input order. Enumerate, Zip and Reversed return lists,
  // while Map and Filter return iterators.
  const Case cases[] = {
      {B::Len, {s("héllo")}, {}, "5"},
      {B::Len, {i(5)}, {}, "TypeError: object of type 'int' has no len()"},
      {B::Len, {}, {}, "TypeError: len() takes exactly one argument (0 given)"},
      {B::Len, {range(0, 10, 3)}, {}, "4"},
      {B::Next, {list({i(1)})}, {}, "TypeError: 'list' object is not an iterator"},
      {B::Iter, {i(5)}, {}, "TypeError: 'int' object is not iterable"},
      {B::Iter, {}, {}, "TypeError: iter expected 1 argument, got 0"},
      {B::List, {i(1), i(2)}, {}, "TypeError: list expected at most 1 argument, got 2"},
      {B::Set, {list({i(1), i(1), i(2)})}, {}, "{1, 2}"},
      {B::Tuple, {s("ab")}, {}, "('a', 'b')"},
      {B::Dict, {list({tuple({s("a"), i(1)})})}, {{"b", i(2)}}, "{'a': 1, 'b': 2}"},
      {B::Dict, {list({tuple({s("a"), i(1)})}), i(5)}, {}, "{'a': 1}"},
      {B::Dict, {list({tuple({i(1), i(2), i(3)})})}, {}, "ValueError: too many values to unpack (expected 2, got 3)"},
      {B::Range, {}, {}, "TypeError: range expected at least 1 argument, got 0"},
      {B::Range, {i(1), i(2), i(0)}, {}, "ValueError: range() arg 3 must not be zero"},
      {B::Range, {pow2(70)}, {}, "TypeError: 'int' object cannot be interpreted as an integer"},
      {B::Range, {i(5)}, {}, "range(0, 5)"},
      {B::Slice, {i(3)}, {}, "slice(None, 3, None)"},
      {B::Slice, {}, {}, "TypeError: slice expected at least 1 argument, got 0"},
      {B::Enumerate, {s("ab"), i(1)}, {}, "[(1, 'a'), (2, 'b')]"},
      {B::Enumerate, {s("ab"), i(1)}, {{"start", i(1)}}, "TypeError: enumerate() 需要一个可迭代对象（和可选的 start）"},
      {B::Enumerate, {s("a")}, {{"start", pow2(60)}}, "[(1152921504606846976, 'a')]"},
      {B::Zip, {list({i(1), i(2)}), s("abc")}, {}, "[(1, 'a'), (2, 'b')]"},
      {B::Zip, {list({i(1), i(2)}), s("abc")}, {{"strict", b(true)}}, "ValueError: zip() argument 2 is longer than argument 1"},
      {B::Zip, {list({i(1)}), list({i(1)}), list({})}, {{"strict", b(true)}}, "ValueError: zip() argument 3 is shorter than arguments 1-2"},
      {B::Zip, {}, {}, "[]"},
      {B::Filter, {N, list({i(0), i(1), s(""), s("a")})}, {}, "iter [1, 'a']"},
      {B::Map, {N}, {}, "TypeError: map() 的参数个数不对"},
      {B::All, {list({})}, {}, "True"},
      {B::Any, {list({})}, {}, "False"},
      {B::Any, {}, {}, "TypeError: any() takes exactly one argument (0 given)"},
      {B::Sum, {list({}), i(5)}, {}, "5"},
      {B::Sum, {list({s("a")}), s("b")}, {}, "TypeError: sum() can't sum strings [use ''.join(seq) instead]"},
      {B::Sum, {}, {}, "TypeError: sum() takes at least 1 positional argument (0 given)"},
      {B::Sum, {list({i(1), f(2.5)})}, {}, "3.5"},
      {B::Sum, {list({list({i(1)}), list({i(2)})}), list({})}, {}, "[1, 2]"},
      {B::Sum, {list({f(0.1), f(0.1), f(0.1), f(0.1), f(0.1), f(0.1), f(0.1), f(0.1), f(0.1), f(0.1)})}, {}, "1.0"},
      {B::Sum, {list({f(1e100), f(1.0), f(-1e100)})}, {}, "1.0"},
      {B::Sum, {list({i(Value::kSmallIntMax), i(1)})}, {}, "140737488355328"},
      {B::Reversed, {list({i(1), i(2), i(3)})}, {}, "[3, 2, 1]"},
      {B::Reversed, {i(5)}, {}, "TypeError: 'int' object is not iterable"},
      {B::Dez, {list({i(1), i(3), f(3.0)})}, {}, "3"},
      {B::Dez, {list({})}, {{"default", i(0)}}, "0"},
      {B::Dez, {}, {}, "TypeError: max expected at least 1 argument, got 0"},
      {B::Min, {list({})}, {}, "ValueError: min() iterable argument is empty"},
      {B::Min, {i(3), i(1), i(2)}, {}, "1"},
      {B::Min, {list({i(1), s("a")})}, {}, "TypeError: '<' not supported between instances of 'str' and 'int'"},
      {B::Sorted, {list({i(1), b(true), i(0), b(false)})}, {}, "[0, False, 1, True]"},
      {B::Sorted, {i(1), i(2)}, {}, "TypeError: sorted expected 1 argument, got 2"},
      {B::Sorted, {list({})}, {{"cmp", N}}, "TypeError: sorted() got an unexpected keyword argument 'cmp'"},
  };
  // Every row runs even after one fails, and the printed number tells which builtin the failing
  // row used.
  for (const Case& c : cases) EXPECT_EQ(run(c.v, c.args, c.kwargs), c.expected) << static_cast<int>(c.v);
}

TEST_F(BuiltinsTest, NextOnBuiltinIterators) {
  // One iterator serves all three calls, so each call starts where the last one stopped.
  Value it = keep(*make_iterator(heap(), list({i(7)})));
  EXPECT_EQ(run(B::Next, {it}), "7");
  // The only item is gone, so the default 9 is returned; without a default the next call ends in
  // StopIteration with an empty message.
  EXPECT_EQ(run(B::Next, {it, i(9)}), "9");
  EXPECT_EQ(run(B::Next, {it}), "StopIteration: ");
}

TEST_F(BuiltinsTest, KeyAndMapFunctionsAreCalledInOrder) {
  std::vector<std::string> seen;
  Value len_fn = fn([&](std::span<const Value> a) -> VmResult<Value> {
    seen.push_back(str(a[0]));
    return Value::small_int(static_cast<int64_t>(heap_get<StrObject>(heap(), a[0])->text.size()));
  });
  Value words = list({s("bb"), s("a"), s("cc")});
  EXPECT_EQ(run(B::Min, {words}, {{"key", len_fn}}), "'a'");
  // "bb" and "cc" both have length 2, and the first of them wins.
  EXPECT_EQ(run(B::Dez, {words}, {{"key", len_fn}}), "'bb'");
  // The key function runs exactly once per item and in input order: three calls for Min, then
  // three for Dez.
  EXPECT_EQ(seen, (std::vector<std::string>{"bb", "a", "cc", "bb", "a", "cc"}));
  Value twice = fn([&](std::span<const Value> a) -> VmResult<Value> {
    return Value::small_int(a[0].as_small_int() * 2 + (a.size() > 1 ? a[1].as_small_int() : 0));
  });
  // Stops at the shorter list: 1 * 2 + 10 = 12 and 2 * 2 + 20 = 24, and the 3 is left unused.
  EXPECT_EQ(run(B::Map, {twice, list({i(1), i(2), i(3)}), list({i(10), i(20)})}), "iter [12, 24]");
  Value boom = fn([&](std::span<const Value> a) -> VmResult<Value> {
    if (a[0].as_small_int() == 2) return vesk_pal::fail(PyErr{"no", "ValueError"});
    return Value::from_bool(true);
  });
  // The error for item 2 comes from the Filter call itself, which shows that the predicate runs at
  // once and not when the iterator is read.
  EXPECT_EQ(run(B::Filter, {boom, list({i(1), i(2), i(3)})}), "ValueError: no");
}

TEST_F(BuiltinsTest, SpecialMethodSteps) {
  Value sized = instance("Sized");
  method("Sized", "__len__", [&](Value, std::span<const Value>) -> VmResult<Value> { return Value::small_int(3); });
  EXPECT_EQ(run(B::Len, {sized}), "3");
  Value bad = instance("Bad");
  // A negative length is refused even though it is an integer.
  method("Bad", "__len__", [&](Value, std::span<const Value>) -> VmResult<Value> { return Value::small_int(-1); });
  EXPECT_EQ(run(B::Len, {bad}), "TypeError: __len__() should return an integer >= 0");
  Value counter = instance("Counter", i(0));
  method("Counter", "__next__", [&](Value, std::span<const Value>) -> VmResult<Value> {
    return vesk_pal::fail(PyErr{"", "StopIteration"});
  });
  // StopIteration raised by __next__ is replaced by the default, as it is for an exhausted builtin
  // iterator.
  EXPECT_EQ(run(B::Next, {counter, i(7)}), "7");
  // any() ignores __bool__: the instance counts as true.
  method("Counter", "__bool__", [&](Value, std::span<const Value>) -> VmResult<Value> { return Value::from_bool(false); });
  EXPECT_EQ(run(B::Any, {list({counter})}), "True");
}

// Items with only __lt__: sorted keeps equal items in input order, in both directions, and
// max returns the first of the equal greatest items.
TEST_F(BuiltinsTest, OrderingThroughLessThan) {
  class_named("P", {"__lt__"});
  method("P", "__lt__", [&](Value self, std::span<const Value> a) -> VmResult<Value> {
    // Integer division compares only the tens, so 21, 22 and 23 are equal to each other, as are 10
    // and 11, while the payload still shows which item is which.
    return Value::from_bool(payload(self).as_small_int() / 10 < payload(a[0]).as_small_int() / 10);
  });
  std::vector<Value> ps;
  for (int x : {21, 10, 22, 11, 23}) ps.push_back(instance("P", i(x)));
  Value items = keep(heap_new_list(heap(), refs({ps[0], ps[1], ps[2], ps[3], ps[4]})));
  // Skips the body on purpose, so the test fails if the special step leaves these instances to it.
  auto order = [&](B v, std::vector<ValueKeyword> kw = {}) {
    auto r = collection_builtin_special(m_, calls(), v, std::vector<Value>{items}, kw);
    EXPECT_TRUE(r && r->has_value());
    Value out = keep(**r);
    std::string text;
    // Sorted gives a list, shown with a space after each payload; Dez and Min give a single
    // instance.
    if (const auto* l = heap_get<ListObject>(heap(), out))
      for (Value p : l->items) text += std::to_string(payload(p).as_small_int()) + " ";
    else
      text = std::to_string(payload(out).as_small_int());
    return text;
  };
  EXPECT_EQ(order(B::Sorted), "10 11 21 22 23 ");
  // Reverse is not the ascending result read backwards, which would be 23 22 21 11 10. The groups
  // swap places, but items within each keep their input order.
  EXPECT_EQ(order(B::Sorted, {{"reverse", b(true)}}), "21 22 23 10 11 ");
  EXPECT_EQ(order(B::Dez), "21");
  EXPECT_EQ(order(B::Min), "10");
  // Plain integers need no special method, so the step returns an empty optional and the body
  // would handle them.
  EXPECT_FALSE(collection_builtin_special(m_, calls(), B::Dez, std::vector<Value>{list({i(1)})}, {}));
}

}  // namespace
}  // namespace vorara_max::testing

// unary_op, inplace_op, value_contains and collect_iterable / unpack_exact.
#include <cmath>

#include "fixture.h"
#include "vorara-max/ops/collect.h"
#include "vorara-max/ops/compare.h"
#include "vorara-max/ops/contains.h"
#include "vorara-max/ops/unary.h"

namespace vorara_max::testing {
namespace {

// The helpers here turn both results and errors into one string, so a table row can expect either
// a value's text or "Kind: message". Operators are passed as numeric codes, and the expected texts
// show which operator each code stands for. Tests that care about object identity call inplace_op
// directly and compare the returned Value with the operand, since equal text could come from a new
// object.
class UnaryTest : public OpsTest {
 protected:
  std::string un(int code, Value v) { return show(unary_op(heap(), code, v)); }
  std::string inplace(int code, Value l, Value r) { return show(inplace_op(m_, code, l, r)); }
  // Takes the item first, as in "x in y", while value_contains wants the container first.
  std::string in(Value item, Value container) {
    auto r = value_contains(heap(), container, item);
    if (!r) return std::string(r.error().kind) + ": " + r.error().message;
    return *r ? "True" : "False";
  }
  std::string collect(Value v) {
    auto items = collect_iterable(heap(), v);
    if (!items) return std::string(items.error().kind) + ": " + items.error().message;
    // The collected items are moved into a new list, which keep then holds, so no separate release
    // of them is written here.
    return repr(keep(heap_new_list(heap(), std::move(*items))));
  }
};

// Codes 0 to 3 are minus, plus, invert and not. Booleans count as integers, so minus true is -1.
TEST_F(UnaryTest, Unary) {
  EXPECT_EQ(un(0, b(true)), "-1");
  EXPECT_EQ(un(1, b(true)), "1");
  EXPECT_EQ(un(2, i(5)), "-6");
  // Inverting n gives -n-1, so 2^47-1 becomes -2^47. The next line negates that back to 2^47, one
  // above the starting value.
  EXPECT_EQ(un(2, i((int64_t{1} << 47) - 1)), "-140737488355328");
  EXPECT_EQ(un(0, i(-(int64_t{1} << 47))), "140737488355328");
  EXPECT_EQ(un(2, pow2(80)), "-1208925819614629174706177");
  EXPECT_EQ(un(0, f(0.0)), "-0.0");
  // NaN is unequal to itself, so the bits are compared. Negation must give the canonical pattern
  // and not one with the sign bit flipped.
  EXPECT_EQ(unary_op(heap(), 0, f(NAN))->bits, Value::kCanonicalNan);
  EXPECT_EQ(un(2, f(1.5)), "TypeError: bad operand type for unary ~: 'float'");
  EXPECT_EQ(un(0, s("a")), "TypeError: bad operand type for unary -: 'str'");
  EXPECT_EQ(un(3, list({})), "True");
  EXPECT_EQ(un(3, list({i(0)})), "False");
}

TEST_F(UnaryTest, InPlaceKeepsIdentityWhereThePolicySaysSo) {
  Value l = list({i(1)});
  Value got = keep(*inplace_op(m_, 0, l, tuple({i(2), i(3)})));
  EXPECT_EQ(got, l);
  EXPECT_EQ(repr(l), "[1, 2, 3]");
  // Adding to a list in place accepts an iterable such as the tuple above, so the error speaks of
  // iteration and not of operand types.
  EXPECT_EQ(inplace(0, l, i(5)), "TypeError: 'int' object is not iterable");
  Value l2 = list({i(1), i(2)});
  EXPECT_EQ(keep(*inplace_op(m_, 2, l2, i(2))), l2);
  EXPECT_EQ(repr(l2), "[1, 2, 1, 2]");
  Value t = tuple({i(1)});
  Value t2 = keep(*inplace_op(m_, 0, t, tuple({i(2)})));
  // A tuple cannot change, so a new object comes back and the old one keeps its single element.
  EXPECT_NE(t2, t);
  EXPECT_EQ(repr(t), "(1,)");
  Value st = set({i(1), i(2)});
  EXPECT_EQ(keep(*inplace_op(m_, 1, st, set({i(1)}))), st);
  EXPECT_EQ(repr(st), "{2}");
  EXPECT_EQ(inplace(0, st, set({i(3)})), "TypeError: unsupported operand type(s) for +=: 'set' and 'set'");
  Value d = dict({{s("a"), i(1)}});
  EXPECT_EQ(keep(*inplace_op(m_, 10, d, dict({{s("b"), i(2)}}))), d);
  EXPECT_EQ(repr(d), "{'a': 1, 'b': 2}");
  // In-place merge wants a dict on the right; a list of key and value pairs is refused.
  EXPECT_EQ(inplace(10, d, list({tuple({s("c"), i(3)})})),
            "TypeError: unsupported operand type(s) for |=: 'dict' and 'list'");
  Value ba = bytes("a", true);
  EXPECT_EQ(keep(*inplace_op(m_, 0, ba, bytes("b"))), ba);
  EXPECT_EQ(repr(ba), "bytearray(b'ab')");
  EXPECT_EQ(inplace(0, s("a"), i(1)), "TypeError: can only concatenate str (not \"int\") to str");
  EXPECT_EQ(inplace(0, i(1), s("a")), "TypeError: unsupported operand type(s) for +=: 'int' and 'str'");
  EXPECT_EQ(inplace(4, pow2(50), i(0)), "ZeroDivisionError: division by zero");
  // A list extended by itself doubles.
  Value self = list({i(7)});
  // Source and target are the same list, so the copy must stop at the original length of 1 and not
  // chase the items it appends.
  keep(*inplace_op(m_, 0, self, self));
  EXPECT_EQ(repr(self), "[7, 7]");
}

TEST_F(UnaryTest, Membership) {
  struct Case {
    Value item, container;
    const char* expected;
  };
  // Range membership follows the step and leaves out the stop: 4 is in range(0, 10, 2) and 5 is
  // not, while range(10, 0, -1) holds 10 but not 0. A float equal to an integer matches as a dict
  // key or list element but not in a range. An unhashable item is an error even against an empty
  // set.
  const Case cases[] = {
      {s(""), s("abc"), "True"},
      {s("bc"), s("abc"), "True"},
      {i(1), s("abc"), "TypeError: 'in <string>' requires string as left operand, not int"},
      {bytes(""), bytes("abc"), "True"},
      {i(98), bytes("abc"), "True"},
      {i(256), bytes("abc"), "ValueError: byte must be in range(0, 256)"},
      {s("a"), bytes("abc"), "TypeError: a bytes-like object is required, not 'str'"},
      {bytes("b", true), bytes("abc"), "True"},
      {list({i(1)}), dict({{i(1), i(2)}}), "TypeError: cannot use 'list' as a dict key (unhashable type: 'list')"},
      {list({i(1)}), set({}), "TypeError: cannot use 'list' as a set element (unhashable type: 'list')"},
      {f(1.0), dict({{i(1), i(2)}}), "True"},
      {i(4), range(0, 10, 2), "True"},
      {i(5), range(0, 10, 2), "False"},
      {f(2.0), range(0, 3), "False"},
      {i(10), range(10, 0, -1), "True"},
      {i(0), range(10, 0, -1), "False"},
      {i(1), i(5), "TypeError: argument of type 'int' is not iterable"},
      {f(NAN), list({f(NAN)}), "False"},
      {i(2), tuple({f(1.0), f(2.0)}), "True"},
      {list({i(1)}), list({list({f(1.0)})}), "True"},
  };
  for (const Case& c : cases) EXPECT_EQ(in(c.item, c.container), c.expected) << repr(c.item) << " in " << repr(c.container);
}

TEST_F(UnaryTest, CollectAndUnpack) {
  EXPECT_EQ(collect(s("ab")), "['a', 'b']");
  // Text is split by character, not by byte; each of these two takes three bytes in UTF-8.
  EXPECT_EQ(collect(s("中文")), "['中', '文']");
  EXPECT_EQ(collect(bytes("ab")), "[97, 98]");
  EXPECT_EQ(collect(dict({{s("x"), i(1)}})), "['x']");
  EXPECT_EQ(collect(range(5, 0, -2)), "[5, 3, 1]");
  // A range of 2^40 elements must be refused, not expanded.
  EXPECT_EQ(collect(range(0, int64_t{1} << 40)), "MemoryError: 序列太长");
  EXPECT_EQ(collect(i(5)), "TypeError: 'int' object is not iterable");
  auto bad = unpack_exact(heap(), list({i(1), i(2), i(3)}), 2);
  EXPECT_EQ(bad.error().message, "too many values to unpack (expected 2, got 3)");
  auto few = unpack_exact(heap(), list({i(1)}), 2);
  EXPECT_EQ(few.error().message, "not enough values to unpack (expected 2, got 1)");
  auto ok = unpack_exact(heap(), tuple({s("a"), i(2)}), 2);
  // Stops the test before the result is dereferenced if unpacking failed.
  ASSERT_TRUE(ok.has_value());
  for (Value v : *ok) keep(v);
  // A builtin iterator gives what it has left and is then exhausted.
  Value src = list({i(1), i(2), i(3)});
  incref(heap(), src);
  // Position 1 means the first item is already consumed, so the first collect yields 2 and 3 and
  // leaves the iterator empty for the second.
  Value it = keep(heap_alloc(heap(), IteratorObject{src, 1, 0}));
  EXPECT_EQ(collect(it), "[2, 3]");
  EXPECT_EQ(collect(it), "[]");
}

}  // namespace
}  // namespace vorara_max::testing
